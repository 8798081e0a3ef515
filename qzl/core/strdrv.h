// String stream driver: a stream whose input is a caller's memory string and
// whose output is a caller's memory buffer, so that text that did not arrive
// over a bus can be fed to the SCPI parser and the response collected in
// memory.  Both directions use 8-bit characters, or 16-bit units (most
// significant byte first); the mode is that of the last buffer-setting call.
//
// The output always holds a terminated string; what does not fit is dropped
// (the terminator is not counted).  No lock: one user at a time.
#pragma once

#include "qzl/core/memmgr.h"
#include "qzl/drivers/stream.h"

struct Strdrv_Handle;
typedef STREAMVectors Strdrv_HandleVectors;

struct Strdrv_Handle {
    LEX_CHAR (*getChar)(STREAM* s);   // the STREAM record: the handle passes as a STREAM
    const Strdrv_HandleVectors* vectors;
    void* scpiDebug;                  // left to the user (traffic debugger state)
    char* inPtr;                      // next input character
    Qzl_Int32 inLength;               // input characters left
    char* outPtr;                     // where the next output character goes
    Qzl_Int32 maxOutBuf;              // output capacity in characters (terminator excluded)
    Qzl_Int32 outLength;              // output characters written
    MemoryHandle memMgrHandle;
    Qzl_Int32 flag16bit;              // 0: 8-bit characters, 1: 16-bit units

    Qzl_Int32 (*queryOutLength)(Strdrv_Handle* h);
    void (*setOutPtr)(Strdrv_Handle* h, char* buffer, Qzl_Int32 size);
    void (*setInPtr)(Strdrv_Handle* h, const char* text);
    void (*setInPtrCount)(Strdrv_Handle* h, const char* text, Qzl_Int32 count);
    void (*setOutPtr16)(Strdrv_Handle* h, Qzl_UInt16* buffer, Qzl_Int32 units);
    void (*setInPtr16)(Strdrv_Handle* h, const Qzl_UInt16* text);
    void (*setInPtrCount16)(Strdrv_Handle* h, const Qzl_UInt16* text, Qzl_Int32 count);
};

// The driver's operation table.
extern const Strdrv_HandleVectors Strdrv_Vectors;

// A driver with empty input and output in 8-bit mode; null for a null
// manager or lack of memory.  (As the table's open slot it takes the manager
// in place of the stream.)
Strdrv_Handle* strdrv_open(MemoryHandle mgr);

// Number of 16-bit units before the first 0 unit.
Qzl_Int32 strlen16(const Qzl_UInt16* text);
