/*
 * Picks the application image that starts the program, after filling in factory contents where
 * there are none. A wholly erased flash gets the images, boot table and identity; an EEPROM that
 * holds no boot table gets only the table and identity. The table is then read back from the
 * EEPROM and its entries are tried by priority until one points at an image that bootImageSize
 * accepts. The result goes back in a BootChoice, and the version text is also kept for
 * sysBootImageVersion. bootMakeAppImage and bootImageSize must agree on header offsets and
 * checksum, since the first builds what the second tests.
 */
#include "platform/boot_code.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/board_host.h"
#include "platform/board_i2c.h"
#include "platform/factory_identity.h"
#include "platform/flash_amd.h"
#include "platform/sys_lib.h"

namespace {

constexpr uint32_t kMagic = 0x424F4F54;          // "BOOT"
constexpr uint32_t kVersioned = 0x04C795BA;
constexpr int kTableOffset = 270;                // four big-endian entries in the NV store
constexpr int kBootValidOffset = 264;            // 0x69 0x96
constexpr uint32_t kMainApp = 0xFF800000;
constexpr uint32_t kRecoveryApp = 0xFFBE0000;
constexpr uint32_t kBootRom = 0xFFFF0000;
constexpr uint32_t kFactoryAppBytes = 0x10000;   // chosen: one sector each
// The top byte of an entry is its priority and the low 24 bits are the address below 0xFF000000's
// top byte: 0x02BE0000 is priority 2 at 0xFFBE0000, the recovery application. A zero entry has
// priority 0, which the boot loop never looks for.
constexpr uint32_t kFactoryTable[4] = {0x01800000, 0x02BE0000, 0, 0};

std::string startedVersion;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void put32(std::string& b, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(uint8_t(v >> (24 - 8 * i)));
}

bool wholeFlashErased(AmdFlash& flash) {
    for (uint32_t off = 0; off < AmdFlash::kSize; off += AmdFlash::kSectorSize)
        for (uint8_t b : flash.peek(off, AmdFlash::kSectorSize))
            if (b != 0xFF) return false;
    return true;
}

void writeFactoryTable(SerialEeprom& nv) {
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b) nv.poke(kTableOffset + 4 * i + b, uint8_t(kFactoryTable[i] >> (24 - 8 * b)));
    nv.poke(kBootValidOffset, 0x69);
    nv.poke(kBootValidOffset + 1, 0x96);
}

// An erased, zeroed or cut EEPROM image holds neither the boot-valid word
// nor a table entry of any priority.
bool holdsNoBootTable(SerialEeprom& nv) {
    if (nv.peek(kBootValidOffset) == 0x69 && nv.peek(kBootValidOffset + 1) == 0x96) return false;
    for (int i = 0; i < 4; ++i) {
        // Entries are big-endian, so the first byte of each is its priority.
        const uint8_t priority = nv.peek(kTableOffset + 4 * i);
        if (priority >= 1 && priority <= 4) return false;
    }
    return true;
}

void writeFactorySet(AmdFlash& flash, const std::string& buildVersion, const FactoryIdentity& identity) {
    auto place = [&flash](uint32_t address, const std::string& bytes) {
        // The flash is addressed by offset from its start, the constants by bus address.
        flash.poke(address - HOST_BOOT_FLASH_BASE, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    };
    place(kMainApp, bootMakeAppImage(buildVersion, kFactoryAppBytes, 1));
    place(kRecoveryApp, bootMakeAppImage(buildVersion, kFactoryAppBytes, 2));
    std::string rom(0x10000, '\0');
    const char text[] = "boot ROM (host-made)";   // chosen contents
    std::memcpy(rom.data(), text, sizeof text);
    place(kBootRom, rom);
    SerialEeprom& nv = boardEeprom();
    writeFactoryTable(nv);
    factoryIdentityWrite(nv, identity);
}

std::string hex(uint32_t v) {
    char t[16];
    std::snprintf(t, sizeof t, "0x%08X", unsigned(v));
    return t;
}

}  // namespace

std::string bootMakeAppImage(const std::string& version, uint32_t size, uint32_t seed) {
    std::string b(size, '\0');
    put32(b, 0, kMagic);
    put32(b, 4, kVersioned);
    put32(b, 8, 0x100);
    put32(b, 16, 0x100);
    // Offset of the last byte, inclusive: 0xFFFF for a size of 0x10000.
    put32(b, 20, size - 1);
    put32(b, 24, 1);   // word sum
    // At most 15 characters fill bytes 28 to 42, so byte 43 stays zero and ends the text.
    std::memcpy(b.data() + 28, version.data(), std::min<size_t>(version.size(), 15));
    uint32_t sum = 0;
    for (uint32_t i = 0x100; i + 4 <= size; i += 4) {
        const uint32_t w = (i + seed) * 2654435761u;
        put32(b, i, w);
        sum += w;
    }
    // The stored word brings the total to all ones: a sum of 5 stores 0xFFFFFFFA, and adding the
    // two gives 0xFFFFFFFF, the value bootImageSize looks for.
    put32(b, 12, 0xFFFFFFFFu - sum);
    return b;
}

uint32_t bootImageSize(const uint8_t* p, uint32_t room) {
    // The fields up to offset 23 are read below; a versioned header needs four bytes more for its
    // sum kind.
    if (room < 24 || be32(p) != kMagic) return 0;
    const uint32_t marker = be32(p + 4);
    if (marker != ~kMagic && marker != kVersioned) return 0;
    if (marker == kVersioned && room < 28) return 0;
    const uint32_t kind = marker == kVersioned ? be32(p + 24) : 0;
    const uint32_t word = be32(p + 12), start = be32(p + 16), end = be32(p + 20);
    // The end is inclusive, so it must lie below room; this also keeps end + 1 from wrapping to 0.
    if (end >= room || start > end) return 0;
    // A plain header with a zero checksum word and a zero start is accepted without summing.
    if (marker != kVersioned && word == 0 && start == 0) return end + 1;
    // The checksum word sits at offset 12. A range starting above it misses the word, so it is
    // added here; otherwise the loop starts at or before it and adding it here would count it
    // twice.
    uint32_t sum = start > 12 ? word : 0;
    if (kind == 0) {
        for (uint32_t i = start; i <= end; ++i) sum += p[i];
    } else {
        for (uint32_t i = start; i + 3 <= end; i += 4) sum += be32(p + i);
    }
    return sum == 0xFFFFFFFFu ? end + 1 : 0;
}

BootChoice bootCodeRun(const std::string& buildVersion) {
    BootChoice choice;
    AmdFlash& flash = hostBootFlash();
    if (wholeFlashErased(flash)) {
        // A factory.conf that is not sound stops the factory set before it
        // writes anything: the next start, on a mended file, sets it all.
        FactoryIdentity identity;
        if (!factoryIdentityRead(&identity, &choice.why)) return choice;
        writeFactorySet(flash, buildVersion, identity);
    }

    // An EEPROM image without a boot table is factory-set as a new one is:
    // the table and the identity.
    SerialEeprom& nv = boardEeprom();
    // After a factory set this finds the table just written, so the identity is not written a
    // second time.
    if (holdsNoBootTable(nv)) {
        FactoryIdentity identity;
        if (!factoryIdentityRead(&identity, &choice.why)) return choice;
        std::fprintf(stderr, "boot code: %s holds no boot table (erased or damaged): the factory table is written\n",
                     nv.path().c_str());
        writeFactoryTable(nv);
        factoryIdentityWrite(nv, identity);
    }
    factoryMacEnsure(nv);
    uint32_t table[4];
    for (int i = 0; i < 4; ++i) {
        table[i] = 0;
        for (int b = 0; b < 4; ++b) table[i] = table[i] << 8 | nv.peek(kTableOffset + 4 * i + b);
    }
    std::string tried;
    // Equal priorities are tried in table order, and a top byte of 0 or above 4 is never matched.
    for (uint32_t priority = 1; priority <= 4; ++priority) {
        for (int i = 0; i < 4; ++i) {
            if (table[i] >> 24 != priority) continue;
            const uint32_t address = 0xFF000000u | (table[i] & 0xFFFFFF);
            if (address < HOST_BOOT_FLASH_BASE) {
                tried += " " + hex(address) + " (outside the boot flash)";
                continue;
            }
            const uint32_t offset = address - HOST_BOOT_FLASH_BASE;
            // The image's length is known only from its header, so everything up to the end of the
            // flash is offered.
            const std::vector<uint8_t> image = flash.peek(offset, AmdFlash::kSize - offset);
            if (bootImageSize(image.data(), uint32_t(image.size())) == 0) {
                tried += " " + hex(address) + " (header or checksum not sound)";
                continue;
            }
            choice.started = true;
            choice.address = address;
            // The version field takes bytes 28 to 43, hence at least 44 bytes; strnlen stops at 16
            // if no zero ends the text.
            const bool versioned = be32(image.data() + 4) == kVersioned && image.size() >= 44;
            if (versioned) choice.version.assign(reinterpret_cast<const char*>(image.data() + 28),
                                                 strnlen(reinterpret_cast<const char*>(image.data() + 28), 16));
            startedVersion = choice.version;
            return choice;
        }
    }
    choice.why = tried.empty() ? "the boot table names no image" : "no image of the boot table starts:" + tried;
    return choice;
}

// The text is empty until an image with a version has started. The pointer refers to
// startedVersion's own storage, so a later bootCodeRun that starts an image can invalidate it.
const char* sysBootImageVersion() { return startedVersion.c_str(); }
