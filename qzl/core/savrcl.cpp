// Save/recall stream.
#include "qzl/core/savrcl.h"

#include <cstring>

// ---- access functions ----------------------------------------------------------

static Qzl_Happening memoryWrite(void* store, Qzl_UInt32 offset, Qzl_UInt32 length, void* buffer, void*) {
    if (store == nullptr) return hap_fail;
    std::memcpy(static_cast<Qzl_UInt8*>(store) + offset, buffer, length);
    return hap_OK;
}

static Qzl_Happening memoryRead(void* store, Qzl_UInt32 offset, Qzl_UInt32 length, void* buffer, void*) {
    if (store == nullptr) return hap_fail;
    std::memcpy(buffer, static_cast<const Qzl_UInt8*>(store) + offset, length);
    return hap_OK;
}

static Qzl_Happening sizeOnlyAccess(void*, Qzl_UInt32, Qzl_UInt32, void*, void*) {
    return hap_OK;
}

// ---- elements -----------------------------------------------------------------------

static void addToChecksums(SavRcl_Handle s, const Qzl_UInt8* bytes, Qzl_UInt32 count) {
    Qzl_UInt32 sum = 0;
    for (Qzl_UInt32 i = 0; i < count; ++i) sum += bytes[i];
    s->checksum += sum;
    s->recordChecksum += sum;
    s->qzlChecksum += sum;
}

// Writes one element; a refused or failed write sets the sticky error.
static bool writeElement(SavRcl_Handle s, const void* bytes, Qzl_UInt32 count) {
    if (count > s->maxSize || s->offset > s->maxSize - count) {
        s->errorIndicator = hap_fail;
        return false;
    }
    if (s->write(s->dataStore, s->offset, count, const_cast<void*>(bytes), s->writeParm) != hap_OK) {
        s->errorIndicator = hap_fail;
        return false;
    }
    s->offset += count;
    return true;
}

static bool readElement(SavRcl_Handle s, void* buffer, Qzl_UInt32 count) {
    if (s->read(s->dataStore, s->offset, count, buffer, s->readParm) != hap_OK) {
        s->errorIndicator = hap_fail;
        return false;
    }
    s->offset += count;
    return true;
}

static Qzl_Happening writeChecksummed(SavRcl_Handle s, const void* bytes, Qzl_UInt32 count) {
    if (!writeElement(s, bytes, count)) return hap_fail;
    addToChecksums(s, static_cast<const Qzl_UInt8*>(bytes), count);
    return hap_OK;
}

static bool readChecksummed(SavRcl_Handle s, void* buffer, Qzl_UInt32 count) {
    if (!readElement(s, buffer, count)) return false;
    addToChecksums(s, static_cast<const Qzl_UInt8*>(buffer), count);
    return true;
}

static void putWord(Qzl_UInt8* b, Qzl_UInt32 v) {
    b[0] = static_cast<Qzl_UInt8>(v >> 24);
    b[1] = static_cast<Qzl_UInt8>(v >> 16);
    b[2] = static_cast<Qzl_UInt8>(v >> 8);
    b[3] = static_cast<Qzl_UInt8>(v);
}

static Qzl_UInt32 getWord(const Qzl_UInt8* b) {
    return (Qzl_UInt32(b[0]) << 24) | (Qzl_UInt32(b[1]) << 16) | (Qzl_UInt32(b[2]) << 8) | b[3];
}

// ---- operations -------------------------------------------------------------------------

static Qzl_Int32 sr_getRev(SavRcl_Handle) {
    return qzl_revisionFromText(SAVRCL_REVISION_TEXT);
}

static Qzl_Happening sr_close(SavRcl_Handle s) {
    if (s == nullptr) return hap_fail;
    s->memHandle->free(s->memHandle, s);
    return hap_OK;
}

static Qzl_Happening sr_saveUInt8(SavRcl_Handle s, Qzl_UInt8 v) {
    if (s == nullptr) return hap_fail;
    return writeChecksummed(s, &v, 1);
}

static Qzl_Happening sr_saveUInt16(SavRcl_Handle s, Qzl_UInt16 v) {
    if (s == nullptr) return hap_fail;
    Qzl_UInt8 b[2] = {static_cast<Qzl_UInt8>(v >> 8), static_cast<Qzl_UInt8>(v)};
    return writeChecksummed(s, b, 2);
}

static Qzl_Happening sr_saveUInt32(SavRcl_Handle s, Qzl_UInt32 v) {
    if (s == nullptr) return hap_fail;
    Qzl_UInt8 b[4];
    putWord(b, v);
    return writeChecksummed(s, b, 4);
}

static Qzl_Happening sr_saveRawBytes(SavRcl_Handle s, const void* bytes, Qzl_UInt32 count) {
    if (s == nullptr) return hap_fail;
    if (bytes == nullptr && count != 0) {
        s->errorIndicator = hap_fail;
        return hap_fail;
    }
    return writeChecksummed(s, bytes, count);
}

static Qzl_Happening sr_saveBytes(SavRcl_Handle s, const void* bytes, Qzl_UInt32 count) {
    if (s == nullptr) return hap_fail;
    Qzl_Happening h = sr_saveUInt32(s, count);
    if (h != hap_OK) return h;
    return sr_saveRawBytes(s, bytes, count);
}

// A checksum word that is not itself counted.
static Qzl_Happening sr_saveCurrentChecksum(SavRcl_Handle s) {
    if (s == nullptr) return hap_fail;
    Qzl_UInt8 b[4];
    putWord(b, s->checksum);
    return writeElement(s, b, 4) ? hap_OK : hap_fail;
}

// Writes a record-style checksum (counted in all three), then reseeds it.
static Qzl_Happening saveSeededChecksum(SavRcl_Handle s, Qzl_UInt32* sum, Qzl_UInt32 seed) {
    Qzl_UInt8 b[4];
    putWord(b, *sum);
    Qzl_Happening h = writeChecksummed(s, b, 4);
    *sum = seed;
    return h;
}

static Qzl_Happening sr_saveRecordChecksum(SavRcl_Handle s) {
    if (s == nullptr) return hap_fail;
    return saveSeededChecksum(s, &s->recordChecksum, SAVRCL_RECORD_CHECKSUM_SEED);
}

static Qzl_Happening sr_saveQzlChecksum(SavRcl_Handle s) {
    if (s == nullptr) return hap_fail;
    return saveSeededChecksum(s, &s->qzlChecksum, SAVRCL_QZL_CHECKSUM_SEED);
}

static Qzl_Happening sr_resetRecordChecksum(SavRcl_Handle s) {
    if (s == nullptr) return hap_fail;
    s->recordChecksum = SAVRCL_RECORD_CHECKSUM_SEED;
    return hap_OK;
}

static Qzl_Happening sr_resetQzlChecksum(SavRcl_Handle s) {
    if (s == nullptr) return hap_fail;
    s->qzlChecksum = SAVRCL_QZL_CHECKSUM_SEED;
    return hap_OK;
}

static Qzl_UInt8 sr_recallUInt8(SavRcl_Handle s) {
    Qzl_UInt8 b = 0;
    if (s == nullptr || !readChecksummed(s, &b, 1)) return 0;
    return b;
}

static Qzl_UInt16 sr_recallUInt16(SavRcl_Handle s) {
    Qzl_UInt8 b[2];
    if (s == nullptr || !readChecksummed(s, b, 2)) return 0;
    return static_cast<Qzl_UInt16>((b[0] << 8) | b[1]);
}

static Qzl_UInt32 sr_recallUInt32(SavRcl_Handle s) {
    Qzl_UInt8 b[4];
    if (s == nullptr || !readChecksummed(s, b, 4)) return 0;
    return getWord(b);
}

static Qzl_UInt32 sr_recallRawBytes(SavRcl_Handle s, void* buffer, Qzl_UInt32 count) {
    if (s == nullptr || (buffer == nullptr && count != 0)) return 0;
    return readChecksummed(s, buffer, count) ? count : 0;
}

static Qzl_UInt32 sr_getNextLength(SavRcl_Handle s) {
    if (s == nullptr) return 0;
    if (s->lengthIsRead) return s->recallBytesLength;
    Qzl_UInt8 b[4];
    if (!readChecksummed(s, b, 4)) return 0;
    s->recallBytesLength = getWord(b);
    s->lengthIsRead = 1;
    return s->recallBytesLength;
}

static Qzl_UInt32 takeLength(SavRcl_Handle s) {
    Qzl_UInt32 n = sr_getNextLength(s);
    s->lengthIsRead = 0;
    return n;
}

static Qzl_UInt32 sr_recallBytes(SavRcl_Handle s, void* buffer) {
    if (s == nullptr) return 0;
    Qzl_UInt32 n = takeLength(s);
    if (s->errorIndicator != hap_OK) return 0;
    return sr_recallRawBytes(s, buffer, n);
}

// Reads a checksum word that is not counted and compares it.
static Qzl_Happening sr_verifyCurrentChecksum(SavRcl_Handle s) {
    if (s == nullptr) return hap_fail;
    Qzl_UInt8 b[4];
    if (!readElement(s, b, 4)) return hap_fail;
    return getWord(b) == s->checksum ? hap_OK : hap_fail;
}

static Qzl_Happening verifySeededChecksum(SavRcl_Handle s, Qzl_UInt32* sum, Qzl_UInt32 seed) {
    Qzl_UInt32 expected = *sum;
    Qzl_UInt8 b[4];
    bool ok = readChecksummed(s, b, 4) && getWord(b) == expected;
    *sum = seed;
    return ok ? hap_OK : hap_fail;
}

static Qzl_Happening sr_verifyRecordChecksum(SavRcl_Handle s) {
    if (s == nullptr) return hap_fail;
    return verifySeededChecksum(s, &s->recordChecksum, SAVRCL_RECORD_CHECKSUM_SEED);
}

static Qzl_Happening sr_verifyQzlChecksum(SavRcl_Handle s) {
    if (s == nullptr) return hap_fail;
    return verifySeededChecksum(s, &s->qzlChecksum, SAVRCL_QZL_CHECKSUM_SEED);
}

// ---- start and end -------------------------------------------------------------------------

static void restart(SavRcl_Handle s) {
    s->errorIndicator = hap_OK;
    s->offset = 0;
    s->checksum = SAVRCL_CHECKSUM_SEED;
    s->recordChecksum = SAVRCL_RECORD_CHECKSUM_SEED;
    s->qzlChecksum = SAVRCL_QZL_CHECKSUM_SEED;
    s->lengthIsRead = 0;
}

static Qzl_Happening sr_startSave(SavRcl_Handle s, void* dataStore, Qzl_UInt32 maxSize) {
    if (s == nullptr) return hap_fail;
    restart(s);
    s->dataStore = dataStore;
    s->maxSize = maxSize;
    return hap_OK;
}

static Qzl_UInt32 sr_endSave(SavRcl_Handle s) {
    if (s == nullptr) return 0;
    sr_saveCurrentChecksum(s);
    return s->errorIndicator == hap_OK ? s->offset : 0;
}

static Qzl_UInt32 sr_endSaveNoChecksum(SavRcl_Handle s) {
    if (s == nullptr) return 0;
    return s->errorIndicator == hap_OK ? s->offset : 0;
}

static Qzl_Happening sr_startSizeCalc(SavRcl_Handle s) {
    if (s == nullptr) return hap_fail;
    restart(s);
    s->read = sizeOnlyAccess;
    s->write = sizeOnlyAccess;
    s->maxSize = 0xFFFFFFFEu;
    return hap_OK;
}

static Qzl_UInt32 sr_endSizeCalcNoChecksum(SavRcl_Handle s) {
    if (s == nullptr) return 0;
    s->read = s->userRead;
    s->write = s->userWrite;
    return s->offset;
}

static Qzl_UInt32 sr_endSizeCalc(SavRcl_Handle s) {
    if (s == nullptr) return 0;
    return sr_endSizeCalcNoChecksum(s) + 4;
}

static Qzl_Happening sr_startRecall(SavRcl_Handle s, void* dataStore) {
    if (s == nullptr) return hap_fail;
    restart(s);
    s->dataStore = dataStore;
    s->maxSize = 0;
    return hap_OK;
}

static Qzl_Happening sr_endRecall(SavRcl_Handle s) {
    if (s == nullptr) return hap_fail;
    Qzl_UInt8 b[4];
    if (!readElement(s, b, 4) || getWord(b) != s->checksum) {
        s->errorIndicator = hap_fail;
        return hap_fail;
    }
    return hap_OK;
}

static Qzl_Happening sr_endRecallNoChecksum(SavRcl_Handle s) {
    if (s == nullptr) return hap_fail;
    return s->errorIndicator;
}

static Qzl_Happening sr_getErrorIndicator(SavRcl_Handle s) {
    if (s == nullptr) return hap_fail;
    return s->errorIndicator;
}

// ---- registry -----------------------------------------------------------------------------------

static Qzl_Happening sr_registerFunction(SavRcl_Handle s, const char* name, SavRcl_Access f, void* par) {
    if (s == nullptr || name == nullptr) return hap_fail;
    if (std::strcmp(name, "read") == 0) {
        s->userRead = s->read = f;
        s->readParm = par;
        return hap_OK;
    }
    if (std::strcmp(name, "write") == 0) {
        s->userWrite = s->write = f;
        s->writeParm = par;
        return hap_OK;
    }
    return hap_fail;
}

static SavRcl_Access sr_getFunction(SavRcl_Handle s, const char* name, void** par) {
    SavRcl_Access f = nullptr;
    void* p = nullptr;
    if (s != nullptr && name != nullptr) {
        if (std::strcmp(name, "read") == 0) {
            f = s->userRead;
            p = s->readParm;
        } else if (std::strcmp(name, "write") == 0) {
            f = s->userWrite;
            p = s->writeParm;
        }
    }
    if (par != nullptr) *par = p;
    return f;
}

// ---- zero-run compression ----------------------------------------------------------------------
// Non-zero bytes as they are; a run of L zeros as 00 L (L <= 255) or
// 00 00 LL LL; runs are cut at 65535.

static void closeRun(SavRcl_Handle s, Qzl_UInt32 run) {
    if (run <= 255) {
        sr_saveUInt8(s, static_cast<Qzl_UInt8>(run));
    } else {
        sr_saveUInt8(s, 0);
        sr_saveUInt16(s, static_cast<Qzl_UInt16>(run));
    }
}

static Qzl_Happening sr_saveRawBytesCompressed(SavRcl_Handle s, const void* bytes, Qzl_UInt32 count) {
    if (s == nullptr || (bytes == nullptr && count != 0)) return hap_fail;
    if (s->compressMode == SAVRCL_NO_COMPRESSION) return sr_saveRawBytes(s, bytes, count);
    if (s->compressMode != SAVRCL_ZERO_RUN_COMPRESSION) {
        s->errorIndicator = hap_fail;
        return hap_fail;
    }
    const Qzl_UInt8* p = static_cast<const Qzl_UInt8*>(bytes);
    Qzl_UInt32 run = 0;
    for (Qzl_UInt32 i = 0; i < count; ++i) {
        if (p[i] != 0) {
            if (run != 0) {
                closeRun(s, run);
                run = 0;
            }
            sr_saveUInt8(s, p[i]);
        } else if (run == 0) {
            sr_saveUInt8(s, 0);
            run = 1;
        } else if (++run == 65535) {
            closeRun(s, run);
            run = 0;
        }
    }
    if (run != 0) closeRun(s, run);
    return s->errorIndicator;
}

static Qzl_Happening sr_saveBytesCompressed(SavRcl_Handle s, const void* bytes, Qzl_UInt32 count) {
    if (s == nullptr) return hap_fail;
    Qzl_Happening h = sr_saveUInt32(s, count);
    if (h != hap_OK) return h;
    return sr_saveRawBytesCompressed(s, bytes, count);
}

static Qzl_UInt32 failDecode(SavRcl_Handle s) {
    s->errorIndicator = hap_fail;
    return 0;
}

static Qzl_UInt32 sr_recallRawBytesCompressed(SavRcl_Handle s, void* buffer, Qzl_UInt32 count) {
    if (s == nullptr || s->errorIndicator != hap_OK) return 0;
    if (buffer == nullptr && count != 0) return 0;
    if (s->compressMode == SAVRCL_NO_COMPRESSION) return sr_recallRawBytes(s, buffer, count);
    if (s->compressMode != SAVRCL_ZERO_RUN_COMPRESSION) return failDecode(s);
    Qzl_UInt8* out = static_cast<Qzl_UInt8*>(buffer);
    Qzl_UInt32 done = 0;
    while (done < count) {
        Qzl_UInt8 b = sr_recallUInt8(s);
        if (s->errorIndicator != hap_OK) return failDecode(s);
        if (b != 0) {
            out[done++] = b;
            continue;
        }
        Qzl_UInt32 run = sr_recallUInt8(s);
        if (run == 0) run = sr_recallUInt16(s);
        if (s->errorIndicator != hap_OK || run == 0 || run > count - done) return failDecode(s);
        std::memset(out + done, 0, run);
        done += run;
    }
    return count;
}

static Qzl_UInt32 sr_recallBytesCompressed(SavRcl_Handle s, void* buffer) {
    if (s == nullptr) return 0;
    Qzl_UInt32 n = takeLength(s);
    return sr_recallRawBytesCompressed(s, buffer, n);
}

static Qzl_Int32 sr_getCompressionMode(SavRcl_Handle s) {
    return s != nullptr ? s->compressMode : -1;
}

static Qzl_Int32 sr_setCompressionMode(SavRcl_Handle s, Qzl_Int32 mode) {
    if (s == nullptr || (mode != SAVRCL_NO_COMPRESSION && mode != SAVRCL_ZERO_RUN_COMPRESSION)) return -1;
    s->compressMode = mode;
    return mode;
}

// ---- open ------------------------------------------------------------------------------------------

static const SavRcl_HandleRec rom_savRcl = {
    sr_getRev, sr_close,
    qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot,
    sr_saveBytes, sr_saveRawBytes, sr_saveCurrentChecksum, sr_saveRecordChecksum,
    sr_saveUInt8, sr_saveUInt16, sr_saveUInt32,
    sr_getNextLength, sr_recallBytes, sr_recallRawBytes,
    sr_verifyCurrentChecksum, sr_verifyRecordChecksum, sr_resetRecordChecksum,
    sr_recallUInt8, sr_recallUInt16, sr_recallUInt32,
    sr_startSave, sr_endSave, sr_endSaveNoChecksum,
    sr_startSizeCalc, sr_endSizeCalc, sr_endSizeCalcNoChecksum,
    sr_startRecall, sr_endRecall, sr_endRecallNoChecksum,
    sr_getErrorIndicator, sr_registerFunction, sr_getFunction,
    sr_saveBytesCompressed, sr_saveRawBytesCompressed,
    sr_recallBytesCompressed, sr_recallRawBytesCompressed,
    sr_getCompressionMode, sr_setCompressionMode,
    qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot,
    qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot,
    qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot,
    sr_saveQzlChecksum, sr_verifyQzlChecksum, sr_resetQzlChecksum,
    // data
    hap_OK, nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, 0,
    SAVRCL_ZERO_RUN_COMPRESSION,
    memoryRead, memoryRead, memoryWrite, memoryWrite,
};

SavRcl_Handle savRcl_open(MemoryHandle mgr) {
    if (mgr == nullptr) return nullptr;
    auto* s = static_cast<SavRcl_Handle>(mgr->malloc(mgr, sizeof(SavRcl_HandleRec)));
    if (s == nullptr) return nullptr;
    *s = rom_savRcl;
    s->memHandle = mgr;
    return s;
}
