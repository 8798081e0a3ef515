/*
 * Reads a sensor's EEPROM through the byte callbacks of EepromIo and hands each data block to the
 * parser registered for its type and format. A block climbs a status ladder: 2 listed in the
 * directory, 3 buffer allocated, 4 bytes read, 5 checksum good, 6 parsed. Each step does nothing
 * unless the one before it succeeded, so callers chain the steps and test only the final status.
 * InitEeprom must run before each ReadEeprom, because directory entries are accepted only at
 * status 1 or 2. The block rewrite and the raw read reuse the addresses and lengths that
 * ReadEeprom recorded.
 */
#include "src/meas/eeprom.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzl/core/scpi_status.h"
#include "src/qzl/qzl_manager.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/status_table.h"

namespace {

constexpr int READ_ATTEMPTS = 6;    // header byte 0: one read and five retries
constexpr int BLOCK_ATTEMPTS = 5;

// The text goes through "%s", so a percent sign in it is not taken as a format. Without a handle
// the message is dropped.
void report(const char* text) {
    HrScpiHandle* shr = hrScpiHandle;
    if (shr != nullptr) shr->writeString(shr, hap_systemError, "%s", text);
}

bool readBytes(EEPROM* e, Qzl_UInt16 address, void* out, Qzl_UInt16 count) {
    EepromIo* io = e->io;
    return io != nullptr && io->read != nullptr && io->read(io->ctx, address, out, count);
}

void resetReader(EEPROM* e) {
    if (e->io != nullptr && e->io->reset != nullptr) e->io->reset(e->io->ctx);
}

bool sensorChangePending(EEPROM* e) {
    EepromIo* io = e->io;
    return io != nullptr && io->pendingSensorChange != nullptr && io->pendingSensorChange(io->ctx);
}

// A failed read yields 0, which later checks turn away: type or format 0 is out of range, and a
// directory count of 0 gives no entries.
Qzl_UInt8 readU8(EEPROM* e, Qzl_UInt16 address) {
    Qzl_UInt8 b = 0;
    if (!readBytes(e, address, &b, 1)) return 0;
    return b;
}

Qzl_UInt16 readU16(EEPROM* e, Qzl_UInt16 address) {
    Qzl_UInt8 b[2] = {0, 0};
    if (!readBytes(e, address, b, 2)) return 0;
    return static_cast<Qzl_UInt16>(b[0] << 8 | b[1]);
}

bool knownFormat(Qzl_UInt8 f) { return f >= 1 && f <= 7; }

// Reads, checks and parses one format of a type; true when it parsed.
bool readBlock(EEPROM* e, EEPROM_B* b) {
    // One buffer serves all the attempts. A failed read or checksum leaves the status below 5, and
    // the reader is reset so that the next attempt does not get the same cached bytes. A block the
    // parser rejects is not retried.
    CreateEepromB(b);
    for (int attempt = 0; attempt < BLOCK_ATTEMPTS; ++attempt) {
        ReadEepromB(e, b);
        CheckEepromB(b, EEPROM_CHKSUM_CHECK);
        if (b->status >= 5) break;
        if (sensorChangePending(e)) break;
        resetReader(e);
    }
    ParseEepromB(b);
    DestroyEepromB(b);
    // DestroyEepromB frees the data but keeps the status, so the result can still be tested here.
    return b->status == 6;
}

void reportBlockMissing(EEPROM* e, const EEPROM_BLOCK_TYPE& t) {
    e->status = 2;
    char text[80];
    std::snprintf(text, sizeof text, "Sensor EEPROM %s data not found or unreadable", t.name);
    report(text);
}

}  // namespace

void InitEeprom(EEPROM* e, EepromSensor* sensor, EepromIo* io) {
    e->pSensor = sensor;
    e->io = io;
    e->format_major = 0;
    e->format_minor = 0;
    e->cbEeprom = 0;
    e->eepromBMac = 0;
    e->status = 0;
    for (int type = 1; type <= 17; ++type) {
        EEPROM_BLOCK_TYPE& t = e->rgBlockType[type];
        t.importance = 0;
        t.status = 0;
        t.formatParsed = 0;
        for (int format = 1; format <= 6; ++format) {
            EEPROM_B& b = t.rgFormat[format];
            b.pfParser = nullptr;
            b.pData = nullptr;
            b.address = 0;
            b.checksum = 0;
            b.cbData = 0;
            b.status = 0;
            b.type = static_cast<Qzl_UInt8>(type);
            b.format = static_cast<Qzl_UInt8>(format);
        }
    }
    // Registration comes last because the loop above clears every status and importance, and
    // because RegisterEepromFormat copies e->pSensor into the block.
    RegisterUserEepromB(e);
}

void RegisterEepromType(EEPROM* e, Qzl_UInt8 type, const char* name, Qzl_UInt8 importance) {
    EEPROM_BLOCK_TYPE& t = e->rgBlockType[type];
    // Cut to 15 characters so that the name and its terminator fit the 16-byte field. The type
    // indexes the table unchecked, so callers must pass 1 to 17.
    std::snprintf(t.name, sizeof t.name, "%.15s", name);
    t.importance = importance;
    t.status = 1;
    t.formatParsed = 0;
}

void RegisterEepromFormat(EEPROM* e, Qzl_UInt8 type, Qzl_UInt8 format, EepromParser parser) {
    EEPROM_B& b = e->rgBlockType[type].rgFormat[format];
    b.pSensor = e->pSensor;
    b.pfParser = parser;
    b.type = type;
    b.format = format;
    b.status = 1;
}

// Records one directory entry. A type or format out of range sets the EEPROM status to 1; an entry
// in range with no registered parser is ignored and still returns 0.
Qzl_UInt8 InitEepromB(EEPROM* e, Qzl_UInt16 address, Qzl_UInt8 type, Qzl_UInt8 format, Qzl_UInt16 cb,
                      Qzl_UInt8 checksum, Qzl_UInt16 checksumAddr) {
    if (type < 1 || type > 17 || format < 1 || format > 6) {
        e->status = 1;
        return 1;
    }
    EEPROM_B& b = e->rgBlockType[type].rgFormat[format];
    if (b.status == 1 || b.status == 2) {   // registered (or a repeated entry: the last one counts)
        b.address = address;
        b.cbData = cb;
        b.checksum = checksum;
        b.checksumAddr = checksumAddr;
        b.status = 2;
    }
    return 0;
}

void CreateEepromB(EEPROM_B* b) {
    if (b->status != 2) return;
    pell_printf("CreateEepromB: cbData - %d", b->cbData);
    // malloc(0) may return null, so an empty block asks for one byte and null means only that
    // memory ran out.
    b->pData = static_cast<Qzl_UInt8*>(std::malloc(b->cbData == 0 ? 1 : b->cbData));
    if (b->pData != nullptr) b->status = 3;
}

void ReadEepromB(EEPROM* e, EEPROM_B* b) {
    // Address 0 or length 0 counts as no data, so such a block never gets past status 3 here.
    if (b->status <= 2 || b->address == 0 || b->cbData == 0) return;
    if (readBytes(e, b->address, b->pData, b->cbData)) b->status = 4;
}

void CheckEepromB(EEPROM_B* b, eeprom_block_chksum_action_t action) {
    if (b->status != 4) return;
    unsigned sum = 0;
    for (unsigned i = 0; i < b->cbData; ++i) sum += b->pData[i];
    // The checksum is the byte sum modulo 256: F0 + 20 = 110 hex, kept as 10. A mismatch leaves
    // status 4, from which the block can be read again.
    auto computed = static_cast<Qzl_UInt8>(sum);
    if (action == EEPROM_CHKSUM_GENERATE) {
        b->checksum = computed;
        b->status = 5;
    } else if (computed == b->checksum) {
        b->status = 5;
    } else {
        pell_printf("EEPROM - data block failed checksum, calculated %x, got %x\n", computed, b->checksum);
    }
}

void ParseEepromB(EEPROM_B* b) {
    if (b->status != 5 || b->pfParser == nullptr) return;
    if (b->pfParser(b->pData, b->cbData, b->pSensor) == 0) b->status = 6;
    pell_printf(" cbData %d\n\n", b->cbData);
}

void DestroyEepromB(EEPROM_B* b) {
    if (b->status <= 2) return;
    std::free(b->pData);
    b->pData = nullptr;
}

Qzl_UInt16 ReadEeprom(EEPROM* e) {
    if (e->io != nullptr && e->io->iicInProgress != nullptr) *e->io->iicInProgress = 20;
    for (int attempt = 0; attempt < READ_ATTEMPTS; ++attempt) {
        resetReader(e);
        Qzl_UInt8 b = 0;
        e->format_major = readBytes(e, 0, &b, 1) ? b : 0;
        if (knownFormat(e->format_major)) break;
    }
    EepromSensor* s = e->pSensor;
    // Stored before any parser runs, since EepromSensor::isFormat reads it.
    if (s != nullptr && s->eeprom_format != nullptr) *s->eeprom_format = e->format_major;
    // The minor format number is byte 1 (Misc format 1 and the family set-up
    // compare it with 1).
    e->format_minor = readU8(e, 1);
    if (sensorChangePending(e)) return 2;
    if (!knownFormat(e->format_major)) {
        report("Sensor EEPROM Read Failed - unknown EEPROM table format");
        e->status = 3;
        return 3;
    }
    e->format_minor = readU8(e, 1);
    e->cbEeprom = readU16(e, 2);
    e->eepromBMac = readU8(e, 4);
    if (sensorChangePending(e)) return 2;

    for (int i = 0; i < e->eepromBMac; ++i) {
        // Entry i starts at 5 + 7*i. Entry 2 starts at 19: address at 19, type at 21, format at
        // 22, length at 23 and checksum at 25.
        auto base = static_cast<Qzl_UInt16>(5 + 7 * i);
        Qzl_UInt16 address = readU16(e, base);
        Qzl_UInt8 type = readU8(e, base + 2);
        Qzl_UInt8 format = readU8(e, base + 3);
        Qzl_UInt16 cb = readU16(e, base + 4);
        Qzl_UInt8 checksum = readU8(e, base + 6);
        if (sensorChangePending(e)) return 2;
        InitEepromB(e, address, type, format, cb, checksum, static_cast<Qzl_UInt16>(base + 6));
        // InitEepromB also returns 0 for unregistered formats, so the block's own status decides
        // whether the type counts as present.
        if (type >= 1 && type <= 17 && format >= 1 && format <= 6 &&
            e->rgBlockType[type].rgFormat[format].status == 2)
            e->rgBlockType[type].status = 2;
    }

    for (int type = 1; type <= 17; ++type) {
        EEPROM_BLOCK_TYPE& t = e->rgBlockType[type];
        if (t.importance == 0) continue;
        // The highest format is tried first and the first that parses wins. With formats 2 and 4
        // listed, 2 is read only if 4 fails.
        for (int format = 6; format >= 1 && t.status != 6; --format) {
            EEPROM_B& b = t.rgFormat[format];
            if (b.status != 2) continue;
            if (readBlock(e, &b)) {
                t.status = 6;
                t.formatParsed = static_cast<Qzl_UInt8>(format);
            }
            if (sensorChangePending(e)) return 2;
        }
        if (t.status != 6) {
            // A critical type must parse. A normal type is fatal only when it is listed but
            // unreadable; when absent it just sets status 1. An optional type changes nothing.
            if (t.importance == 1) {
                reportBlockMissing(e, t);
            } else if (t.importance == 2) {
                if (t.status > 1)
                    reportBlockMissing(e, t);
                else if (e->status != 2)
                    e->status = 1;
            }
        }
        if (e->status == 2) break;
    }
    if (e->status == 2) report("Sensor EEPROM Read Failed - critical data not found or unreadable ");
    return e->status;
}

EepromBlockWrite WriteEepromBlock(EEPROM* e, Qzl_UInt8 type, Qzl_UInt8 format, const Qzl_UInt8* content,
                                  Qzl_UInt16 length) {
    if (type < 1 || type > 17 || format < 1 || format > 6) return EEPROM_WRITE_NOT_READ;
    EEPROM_B& b = e->rgBlockType[type].rgFormat[format];
    if (b.status < 2) return EEPROM_WRITE_NOT_READ;
    if (length > b.cbData) return EEPROM_WRITE_TOO_LONG;
    // Going back to 2 lets CreateEepromB accept the block whatever status an earlier read left.
    b.status = 2;
    CreateEepromB(&b);
    if (b.status != 3) return EEPROM_WRITE_FAILED;
    std::memcpy(b.pData, content, length);
    // The checksum covers the full cbData, so the tail is zeroed: 10 bytes for a 16-byte block get
    // 6 zeros.
    std::memset(b.pData + length, 0, b.cbData - length);
    // Status 4 stands for a completed read, so the checksum and parser steps run on the new
    // content before any byte reaches the chip.
    b.status = 4;
    CheckEepromB(&b, EEPROM_CHKSUM_GENERATE);
    ParseEepromB(&b);
    if (b.status != 6) {
        DestroyEepromB(&b);
        b.status = 2;
        return EEPROM_WRITE_REFUSED;
    }
    EepromIo* io = e->io;
    bool written = io != nullptr && io->write != nullptr;
    for (unsigned i = 0; written && i < b.cbData; ++i)
        written = io->write(io->ctx, static_cast<Qzl_UInt16>(b.address + i), b.pData[i]);
    // The checksum byte sits in the directory entry, not in the block, and is written only after
    // all the data bytes succeeded.
    if (written) written = io->write(io->ctx, b.checksumAddr, b.checksum);
    DestroyEepromB(&b);
    if (!written) {
        b.status = 2;
        return EEPROM_WRITE_FAILED;
    }
    // Read back from the chip, not from the reader's cache.
    resetReader(e);
    // The read-back is a single attempt, and it runs the parser on the sensor a second time.
    b.status = 2;
    CreateEepromB(&b);
    ReadEepromB(e, &b);
    CheckEepromB(&b, EEPROM_CHKSUM_CHECK);
    ParseEepromB(&b);
    DestroyEepromB(&b);
    return b.status == 6 ? EEPROM_WRITE_OK : EEPROM_WRITE_READBACK;
}

bool ReadEepromBlockRaw(EEPROM* e, Qzl_UInt8 type, Qzl_UInt8 format, Qzl_UInt8* out, Qzl_UInt16 size,
                        Qzl_UInt16* length) {
    if (type < 1 || type > 17 || format < 1 || format > 6) return false;
    EEPROM_B& b = e->rgBlockType[type].rgFormat[format];
    if (b.status < 2 || b.cbData > size) return false;
    b.status = 2;
    CreateEepromB(&b);
    ReadEepromB(e, &b);
    CheckEepromB(&b, EEPROM_CHKSUM_CHECK);
    // Status 5 is enough because no parser runs here. `length` is set only on success, and the
    // block ends at status 2 even if it had been parsed.
    bool good = b.status == 5;
    if (good) {
        std::memcpy(out, b.pData, b.cbData);
        *length = b.cbData;
    }
    DestroyEepromB(&b);
    b.status = 2;
    return good;
}

int CopyEnData(const Qzl_UInt8* in, void* out, Qzl_UInt16 address, Qzl_UInt16 cb) {
    uint32_t v = 0;
    // Shifting makes the result independent of the host's byte order: 01 2C gives 300. The
    // destination must be exactly cb bytes wide; a cb other than 1, 2 or 4 leaves it untouched.
    for (unsigned i = 0; i < cb; ++i) v = v << 8 | in[address + i];
    switch (cb) {
    case 1: *static_cast<uint8_t*>(out) = static_cast<uint8_t>(v); break;
    case 2: *static_cast<uint16_t*>(out) = static_cast<uint16_t>(v); break;
    case 4: *static_cast<uint32_t*>(out) = v; break;
    default: break;
    }
    return 0;
}

int CopyData(const Qzl_UInt8* in, void* out, Qzl_UInt16 address, Qzl_UInt16 cbData) {
    // Bytes keep their stored order, so multi-byte integers need CopyEnData instead.
    std::memcpy(out, in + address, cbData);
    return 0;
}
