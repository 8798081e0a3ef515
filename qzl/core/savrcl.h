// Save/recall stream: turns a sequence of save calls into a flat byte image
// and reads it back with the mirror calls.  Keeps the position, three running
// checksums and a sticky error indicator; can size an image without writing
// it and can compress runs of zero bytes.  Where the bytes go is decided by
// the registered "read" and "write" access functions (default: copy to and
// from the memory area given to startSave/startRecall).
//
// Integers, lengths and checksum words are written most significant byte first.
// The stream has no lock: one save, size calculation or recall at a time.
#pragma once

#include "qzl/core/qzl_module.h"
#include "qzl/core/memmgr.h"

// Access function: copies `length` bytes between `buffer` and the data store
// at `offset`.  hap_OK on success.
typedef Qzl_Happening (*SavRcl_Access)(void* dataStore, Qzl_UInt32 offset, Qzl_UInt32 length,
                                       void* buffer, void* parameter);

inline constexpr Qzl_UInt32 SAVRCL_CHECKSUM_SEED = 0x0BADFACE;
inline constexpr Qzl_UInt32 SAVRCL_RECORD_CHECKSUM_SEED = 0x1BADFACE;
inline constexpr Qzl_UInt32 SAVRCL_QZL_CHECKSUM_SEED = 0x2BADFACE;

inline constexpr Qzl_Int32 SAVRCL_NO_COMPRESSION = 0;
inline constexpr Qzl_Int32 SAVRCL_ZERO_RUN_COMPRESSION = 1;

struct SavRcl_HandleRec;
typedef SavRcl_HandleRec* SavRcl_Handle;

struct SavRcl_HandleRec {
    Qzl_Int32 (*getRev)(SavRcl_Handle s);
    Qzl_Happening (*close)(SavRcl_Handle s);
    Qzl_SpareFunction _pOlYsPaRe1_, _pOlYsPaRe2_, _pOlYsPaRe3_, _pOlYsPaRe4_;

    Qzl_Happening (*saveBytes)(SavRcl_Handle s, const void* bytes, Qzl_UInt32 count);
    Qzl_Happening (*saveRawBytes)(SavRcl_Handle s, const void* bytes, Qzl_UInt32 count);
    Qzl_Happening (*saveCurrentChecksum)(SavRcl_Handle s);
    Qzl_Happening (*saveRecordChecksum)(SavRcl_Handle s);
    Qzl_Happening (*saveUInt8)(SavRcl_Handle s, Qzl_UInt8 value);
    Qzl_Happening (*saveUInt16)(SavRcl_Handle s, Qzl_UInt16 value);
    Qzl_Happening (*saveUInt32)(SavRcl_Handle s, Qzl_UInt32 value);
    Qzl_UInt32 (*getNextLength)(SavRcl_Handle s);
    Qzl_UInt32 (*recallBytes)(SavRcl_Handle s, void* buffer);
    Qzl_UInt32 (*recallRawBytes)(SavRcl_Handle s, void* buffer, Qzl_UInt32 count);
    Qzl_Happening (*verifyCurrentChecksum)(SavRcl_Handle s);
    Qzl_Happening (*verifyRecordChecksum)(SavRcl_Handle s);
    Qzl_Happening (*resetRecordChecksum)(SavRcl_Handle s);
    Qzl_UInt8 (*recallUInt8)(SavRcl_Handle s);
    Qzl_UInt16 (*recallUInt16)(SavRcl_Handle s);
    Qzl_UInt32 (*recallUInt32)(SavRcl_Handle s);
    Qzl_Happening (*startSave)(SavRcl_Handle s, void* dataStore, Qzl_UInt32 maxSize);
    Qzl_UInt32 (*endSave)(SavRcl_Handle s);
    Qzl_UInt32 (*endSaveNoChecksum)(SavRcl_Handle s);
    Qzl_Happening (*startSizeCalc)(SavRcl_Handle s);
    Qzl_UInt32 (*endSizeCalc)(SavRcl_Handle s);
    Qzl_UInt32 (*endSizeCalcNoChecksum)(SavRcl_Handle s);
    Qzl_Happening (*startRecall)(SavRcl_Handle s, void* dataStore);
    Qzl_Happening (*endRecall)(SavRcl_Handle s);
    Qzl_Happening (*endRecallNoChecksum)(SavRcl_Handle s);
    Qzl_Happening (*getErrorIndicator)(SavRcl_Handle s);
    Qzl_Happening (*registerFunction)(SavRcl_Handle s, const char* name, SavRcl_Access function,
                                      void* parameter);
    SavRcl_Access (*getFunction)(SavRcl_Handle s, const char* name, void** parameter);
    Qzl_Happening (*saveBytesCompressed)(SavRcl_Handle s, const void* bytes, Qzl_UInt32 count);
    Qzl_Happening (*saveRawBytesCompressed)(SavRcl_Handle s, const void* bytes, Qzl_UInt32 count);
    Qzl_UInt32 (*recallBytesCompressed)(SavRcl_Handle s, void* buffer);
    Qzl_UInt32 (*recallRawBytesCompressed)(SavRcl_Handle s, void* buffer, Qzl_UInt32 count);
    Qzl_Int32 (*getCompressionMode)(SavRcl_Handle s);
    Qzl_Int32 (*setCompressionMode)(SavRcl_Handle s, Qzl_Int32 mode);
    Qzl_SpareFunction _mOdUlEsPaRe01_, _mOdUlEsPaRe02_, _mOdUlEsPaRe03_, _mOdUlEsPaRe04_,
        _mOdUlEsPaRe05_, _mOdUlEsPaRe06_, _mOdUlEsPaRe07_, _mOdUlEsPaRe08_, _mOdUlEsPaRe09_,
        _mOdUlEsPaRe10_, _mOdUlEsPaRe11_, _mOdUlEsPaRe12_, _mOdUlEsPaRe13_, _mOdUlEsPaRe14_,
        _mOdUlEsPaRe15_, _mOdUlEsPaRe16_, _mOdUlEsPaRe17_;
    Qzl_Happening (*saveQzlChecksum)(SavRcl_Handle s);
    Qzl_Happening (*verifyQzlChecksum)(SavRcl_Handle s);
    Qzl_Happening (*resetQzlChecksum)(SavRcl_Handle s);

    // data
    Qzl_Happening errorIndicator;  // hap_OK, or hap_fail after the first failure since the start
    void* dataStore;
    Qzl_UInt32 offset;             // position of the next byte
    Qzl_UInt32 checksum;
    Qzl_UInt32 recordChecksum;
    Qzl_UInt32 qzlChecksum;
    Qzl_UInt32 maxSize;            // image limit on writing
    void* readParm;
    void* writeParm;
    MemoryHandle memHandle;
    Qzl_UInt32 recallBytesLength;  // length word read by getNextLength ...
    Qzl_UInt32 lengthIsRead;       // ... and not yet consumed (1)
    Qzl_Int32 compressMode;
    SavRcl_Access read, userRead;
    SavRcl_Access write, userWrite;
};

// Revision of this library.
#define SAVRCL_REVISION_TEXT "3.20"

// A new stream (compression on, memory-copy access), or null.
SavRcl_Handle savRcl_open(MemoryHandle mgr);
