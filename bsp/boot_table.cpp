#include "bsp/boot_table.h"

#include "bsp/bsp_log.h"
#include <string>

#include "bsp/nv_store.h"
#include "platform/bus.h"

namespace {

constexpr uint32_t FLASH_BASE = 0xFF800000;
constexpr uint32_t FLASH_SIZE = 0x800000;
constexpr uint32_t APP_AREA_END = 0xFFFEFFFF;
constexpr uint32_t SECTOR_MASK = 0xFFFF;
constexpr uint32_t MAX_IMAGE = 0x7F0000;

// Header fields, by offset from the image start
constexpr uint32_t H_MARKER = 4;
constexpr uint32_t H_ENTRY = 8;
constexpr uint32_t H_CHECKSUM = 12;
constexpr uint32_t H_CSUM_START = 16;
constexpr uint32_t H_CSUM_END = 20;
constexpr uint32_t H_VERSION = 24;
constexpr uint32_t H_VERSION_TEXT = 28;
constexpr uint32_t H_DATE_TEXT = 44;
constexpr uint32_t H_DESCRIPTION = 76;

int priorityOf(uint32_t entry) { return static_cast<int>(entry >> 24); }
bool valid(uint32_t entry) { return priorityOf(entry) >= 1 && priorityOf(entry) <= 4; }

// Text of at most `max` bytes from the bus, up to its zero byte.
std::string busText(uint32_t addr, uint32_t max) {
    std::string s;
    for (uint32_t i = 0; i < max; ++i) {
        char c = static_cast<char>(busRead8(addr + i));
        if (c == '\0') break;
        s += c;
    }
    return s;
}

}  // namespace

int updTableGet(uint32_t* table) {
    char bytes[UPD_TABLE_BYTES + 1];
    if (sysNvRamGet(bytes, UPD_TABLE_BYTES, NV_BOOT_TABLE) != 0) return -1;
    for (int i = 0; i < UPD_TABLE_ENTRIES; ++i) {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b) v = (v << 8) | static_cast<uint8_t>(bytes[4 * i + b]);
        table[i] = v;
    }
    return 0;
}

int updTableSet(const uint32_t* table) {
    char bytes[UPD_TABLE_BYTES];
    for (int i = 0; i < UPD_TABLE_ENTRIES; ++i)
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<char>(table[i] >> (24 - 8 * b));
    return sysNvRamSet(bytes, UPD_TABLE_BYTES, NV_BOOT_TABLE) == 0 ? 0 : -1;
}

int updPriorityGet(int index, const uint32_t* table) { return priorityOf(table[index]); }

uint32_t updAddrGet(int index, const uint32_t* table) {
    if (!valid(table[index])) return 0;
    return table[index] | 0xFF000000u;
}

int updIndexGet(uint32_t address, const uint32_t* table) {
    int best = -1;
    for (int i = 0; i < UPD_TABLE_ENTRIES; ++i) {
        if (!valid(table[i]) || ((table[i] ^ address) & 0xFFFFFF) != 0) continue;
        if (best < 0 || priorityOf(table[i]) < priorityOf(table[best])) best = i;
    }
    return best;
}

int updClearEntry(int index, uint32_t* table) {
    if (index < 0 || index >= UPD_TABLE_ENTRIES) return 3;
    table[index] = 0;
    return 0;
}

int updTableClean(uint32_t* table) {
    uint32_t out[UPD_TABLE_ENTRIES] = {};
    int next = 1;
    for (int p = 1; p <= 4; ++p)
        for (int i = 0; i < UPD_TABLE_ENTRIES; ++i)
            if (priorityOf(table[i]) == p) out[i] = (static_cast<uint32_t>(next++) << 24) | (table[i] & 0xFFFFFF);
    for (int i = 0; i < UPD_TABLE_ENTRIES; ++i) table[i] = out[i];
    return next - 1;
}

int updAddEntry(uint32_t address, int priority, uint32_t* table) {
    if (updTableClean(table) == UPD_TABLE_ENTRIES) return 2;
    bool placed = false;
    for (int i = 0; i < UPD_TABLE_ENTRIES; ++i) {
        int p = priorityOf(table[i]);
        if (p != 0 && p >= priority) table[i] = (static_cast<uint32_t>(p + 1) << 24) | (table[i] & 0xFFFFFF);
        if (priorityOf(table[i]) == 0 && !placed) {
            table[i] = (static_cast<uint32_t>(priority) << 24) | (address & 0xFFFFFF);
            placed = true;
        }
    }
    return 0;
}

namespace {

// An image on the bus, or one in memory of a known length.
struct BusImage {
    uint32_t base;
    bool has(uint32_t off, uint32_t n) const {
        return off <= FLASH_SIZE && n <= FLASH_SIZE - off && base + off >= base && base + off + (n ? n - 1 : 0) >= base;
    }
    bool holds(uint32_t) const { return true; }   // the header's size is the image's
    uint8_t u8(uint32_t off) const { return busRead8(base + off); }
    uint32_t u32(uint32_t off) const { return busRead32(base + off); }
};

struct BufferImage {
    const uint8_t* p;
    uint32_t length;
    bool has(uint32_t off, uint32_t n) const { return off <= length && n <= length - off; }
    bool holds(uint32_t size) const { return size != 0 && size <= length; }
    uint8_t u8(uint32_t off) const { return p[off]; }
    uint32_t u32(uint32_t off) const {
        return uint32_t(p[off]) << 24 | uint32_t(p[off + 1]) << 16 | uint32_t(p[off + 2]) << 8 | p[off + 3];
    }
};

template <class Image>
int checksumOf(const Image& im, uint32_t kind) {
    if (!im.has(0, H_CSUM_END + 4)) return -1;
    uint32_t start = im.u32(H_CSUM_START);
    uint32_t end = im.u32(H_CSUM_END);
    // a damaged header must not send the sum across the whole address space
    if (start > end || !im.has(start, end - start + 1)) return -1;
    uint32_t sum = 0;
    if (kind == 0) {
        for (uint32_t off = start; off <= end; ++off) sum += im.u8(off);
    } else {
        for (uint32_t off = start; off <= end; off += 4) {
            if (!im.has(off, 4)) return -1;
            sum += im.u32(off);
        }
    }
    if (start > H_CHECKSUM) sum += im.u32(H_CHECKSUM);
    return sum == 0xFFFFFFFFu ? 0 : -1;
}

template <class Image>
uint32_t validate(const Image& im) {
    if (!im.has(0, H_VERSION + 4)) return 0;
    if (im.u32(0) != UPD_HEADER_MAGIC) return 0;
    uint32_t marker = im.u32(H_MARKER);
    if (marker != ~UPD_HEADER_MAGIC && marker != UPD_HEADER_VERSIONED) return 0;
    bool versioned = marker == UPD_HEADER_VERSIONED;
    uint32_t kind = versioned ? im.u32(H_VERSION) : 0;
    bool unchecked = !versioned && im.u32(H_CHECKSUM) == 0 && im.u32(H_CSUM_START) == 0;
    if (!unchecked && checksumOf(im, kind) != 0) return 0;
    uint32_t size = im.u32(H_CSUM_END) + 1;
    if (!im.holds(size)) return 0;
    return size;
}

}  // namespace

int updTestChecksum(uint32_t image, uint32_t kind) { return checksumOf(BusImage{image}, kind); }

uint32_t updCodeValidate(uint32_t image) { return validate(BusImage{image}); }

uint32_t updCodeValidate(const uint8_t* image, uint32_t length) {
    if (image == nullptr) return 0;
    return validate(BufferImage{image, length});
}

int updCheckRange(uint32_t address, uint32_t length, uint32_t* table) {
    if (length > MAX_IMAGE) return -1;
    uint32_t first = address & ~SECTOR_MASK;
    uint32_t last = (address + length - 1) | SECTOR_MASK;
    if (first <= FLASH_BASE - 1 || last > APP_AREA_END || last < first) return -1;
    for (int i = 0; i < UPD_TABLE_ENTRIES; ++i) {
        if (!valid(table[i])) continue;
        uint32_t image = updAddrGet(i, table);
        uint32_t size = updCodeValidate(image);
        if (size == 0) {
            updClearEntry(i, table);
            continue;
        }
        uint32_t imageLast = image + size - 1;
        if (imageLast < image) imageLast = 0xFFFFFFFFu;
        if (image <= last && imageLast >= first) updClearEntry(i, table);
    }
    return updTableClean(table);
}

int updTableShow(const uint32_t* table) {
    uint32_t stored[UPD_TABLE_ENTRIES];
    if (!table) {
        if (updTableGet(stored) != 0) return -1;
        table = stored;
    }
    for (int i = 0; i < UPD_TABLE_ENTRIES; ++i)
        BSP_PRINT("%d: %d, 0x%X\n", i, priorityOf(table[i]), table[i] | 0xFF000000u);
    return 0;
}

int updImageShow(uint32_t image) {
    uint32_t size = updCodeValidate(image);
    if (size == 0) return -1;
    BSP_PRINT("Base Address:  0x%X\n", image);
    BSP_PRINT("Image Size:  0x%X bytes\n", size);
    BSP_PRINT("Entry Offset:  0x%X\n", busRead32(image + H_ENTRY));
    if (busRead32(image + H_MARKER) == UPD_HEADER_VERSIONED) {
        BSP_PRINT("Header Version:  %d\n", static_cast<int>(busRead32(image + H_VERSION)));
        BSP_PRINT("Image Version:  %s\n", busText(image + H_VERSION_TEXT, 16).c_str());
        BSP_PRINT("Image Date:  %s\n", busText(image + H_DATE_TEXT, 32).c_str());
        BSP_PRINT("Description:  %s\n", busText(image + H_DESCRIPTION, 256).c_str());
    } else {
        BSP_PRINT("Header Version:  0\n");
    }
    return 0;
}

int updShowAll() {
    BSP_PRINT("Boot Table Entries:\n\n");
    uint32_t table[UPD_TABLE_ENTRIES];
    if (updTableGet(table) != 0) return -1;
    updTableClean(table);
    for (int p = 1; p <= 4; ++p) {
        for (int i = 0; i < UPD_TABLE_ENTRIES; ++i) {
            if (priorityOf(table[i]) != p) continue;
            uint32_t addr = updAddrGet(i, table);
            BSP_PRINT("Priority: %d\n", p);
            if ((addr & 1) || addr < FLASH_BASE)
                BSP_PRINT("Address: 0x%X\nInvalid Address\n", addr);
            else if (updImageShow(addr) != 0)
                BSP_PRINT("Address: 0x%X\nInvalid Image\n", addr);
            BSP_PRINT("\n");
        }
    }
    BSP_PRINT("Other Images:\n\n");
    for (uint32_t addr = 0xFFFEC000; addr >= FLASH_BASE; addr -= 0x4000) {
        if (updIndexGet(addr, table) < 0 && updImageShow(addr) == 0) BSP_PRINT("\n");
    }
    return 0;
}
