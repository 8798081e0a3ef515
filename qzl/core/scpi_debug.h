// The SCPI traffic debug filter ("Scpi Debugger"): a stream wrapped around a
// connection's driver stream.  The connection's parser reads and writes
// through it; every operation goes on to the driver, and while the filter is
// on it records the command text, the response, the position and happening
// of the first error.  At the end of each command the record goes to the
// raw-data callback; the filter's own raw-data handler lays records out as a
// few text lines per program message and hands them to the formatted-data
// callback:
//
//   > *IDN?<NL+END>
//   < Maker,Model,0,1.0
//
//   > FOO:BAR<NL+END>
//   ?        ^
//   ? -113, Undefined header
//
// The parameters of commands that carry passwords are masked in every record
// and in the current-command text.
//
//   Sdbg_StreamHandle* f = sdbg_open(mem, driverStream, SDBG_CREATE_NEW_HANDLE, 80, 10);
//   parser "inStream"/"outStream" = &f->stream (a STREAM), "scpiDebug" = sdbg_debugger(f)
#pragma once

#include "qzl/core/memmgr.h"
#include "qzl/core/qzl_module.h"
#include "qzl/core/qzl_types.h"
#include "qzl/drivers/stream.h"

struct HrScpiHandle;
// The debugger as the parser and the evaluator see it: the first operations
// of Sdbg_Struct (errorFound, getCurrentCommand, commandComplete).
struct Sdbg_Handle;

#define SDBG_REVISION_TEXT "3.10"

#ifndef QZL_CORE_SDBG_STATE_DEFINED
#define QZL_CORE_SDBG_STATE_DEFINED
enum Sdbg_State { SDBG_STATE_ON = 0, SDBG_STATE_OFF = 1, SDBG_STATE_SCPI_ONLY = 2 };
#endif
enum Sdbg_BufferState { SDBG_EMPTY = 0, SDBG_FILLING = 1, SDBG_FULL = 2 };
enum Sdbg_OpenAction { SDBG_REUSE_HANDLE = 0, SDBG_CREATE_NEW_HANDLE = 1 };

inline constexpr int SDBG_BUFFER_SIZE = 80;  // command and response record, terminator included
inline constexpr int SDBG_NO_ERROR = -1;

struct Sdbg_Buffer {
    char* bufferStart;
    char* bufferCurrent;
    char* bufferEnd;  // last usable byte
    Sdbg_BufferState bufferState;
    // Bytes of the last recorded character (1 to 4), 0 unknown, -1 none:
    // the last code read recorded nothing.
    Qzl_Int8 lastWidth;
};

// The record of one command.
struct Sdbg_SCPIData {
    Sdbg_Buffer cmdBuffer;
    Sdbg_Buffer respBuffer;
    Qzl_Int32 errPos;  // index into the command text, SDBG_NO_ERROR when none
    Qzl_Happening hap;
    Qzl_Boolean pmt;
    // The last record ended inside a message behind a password: the next
    // one (its units that follow) is masked from its start.
    Qzl_Boolean secretGoesOn;
    char cmdText[SDBG_BUFFER_SIZE];
    char respText[SDBG_BUFFER_SIZE];
};

// The formatted screen of one program message.
struct Sdbg_DisplayData {
    char* displayStrings;  // maxIdx lines of width bytes
    Qzl_Int32 cmdIdx;      // -1: none yet
    Qzl_Int32 carIdx;
    Qzl_Int32 rspIdx;
    Qzl_Int32 curIdx;      // next free line
    Qzl_Int32 maxIdx;
    Qzl_Int32 width;       // bytes a line, terminator included
    Qzl_Boolean caretDrawn;
};

struct Sdbg_StreamHandle;
typedef void (*Sdbg_RawSCPIData)(Sdbg_StreamHandle* filter, const Sdbg_SCPIData* record, void* parm);
typedef void (*Sdbg_FormattedSCPIData)(const char* const* lines, Qzl_Int32 count, void* parm);

struct Sdbg_Struct {
    // the parser's and the evaluator's view starts here
    void (*errorFound)(Sdbg_Handle* dbg, Qzl_Happening hap);
    // Empties the buffer, then copies the current command (at most size - 1
    // characters, terminated); false when the filter is off.
    Qzl_Boolean (*getCurrentCommand)(Sdbg_Handle* dbg, char* buffer, Qzl_UInt32 size);
    void (*commandComplete)(Sdbg_Handle* dbg, Qzl_Boolean pmt);
    void (*switchOnOff)(Sdbg_Handle* dbg, Sdbg_State state);
    void (*close)(Sdbg_Handle* dbg);
    Qzl_Callback (*getFunction)(Sdbg_Handle* dbg, const char* name, void** parm);
    void* (*getHandle)(Sdbg_Handle* dbg, const char* name);
    Qzl_Happening (*registerFunction)(Sdbg_Handle* dbg, const char* name, const Qzl_Callback& function,
                                      void* parm);
    Qzl_Happening (*registerHandle)(Sdbg_Handle* dbg, const char* name, void* handle);

    MemoryHandle memMgrHandle;
    STREAM* stream;                    // the wrapped stream
    const STREAMVectors* origVectors;  // its own operation table
    Qzl_Int16 getBlockCount;           // -1: no block read pending
    HrScpiHandle* scpiHR;
    Sdbg_State state;
    Sdbg_SCPIData* scpiData;
    Sdbg_DisplayData* displayData;  // null without a display
    Sdbg_RawSCPIData rawSCPIData;
    void* rawParm;
    Sdbg_FormattedSCPIData formattedSCPIData;
    void* formattedParm;

    Sdbg_StreamHandle* handle;  // the stream handle this record belongs to
    Qzl_Boolean reused;         // the wrapped stream's own handle carries the filter
    STREAMVectors vectors;      // the filter's operation table
    // The wrapped stream's run as lent to the reader while recording, and
    // the reader's position in it that the record has reached: the codes
    // the reader takes in line are recorded at its next call to the filter.
    // The reader's alone, like the run's own position.
    const STREAMRun* lentRun;
    const LEX_CHAR* recordedUpTo;
};

// Usable wherever a STREAM is expected; the same first words as a driver handle.
struct Sdbg_StreamHandle {
    STREAM stream;
    Sdbg_Struct* sdbgInfo;
};

// The filter, or null.  With SDBG_REUSE_HANDLE `stream` must be a driver
// handle (its sdbgInfo word carries the filter) and is returned itself.
Sdbg_StreamHandle* sdbg_open(MemoryHandle mem, STREAM* stream, Sdbg_OpenAction action, Qzl_Int32 maxWidth,
                             Qzl_Int32 maxLines);

inline Sdbg_Handle* sdbg_debugger(Sdbg_StreamHandle* f) {
    return f == nullptr ? nullptr : reinterpret_cast<Sdbg_Handle*>(f->sdbgInfo);
}
inline Sdbg_Struct* sdbg_info(Sdbg_Handle* dbg) { return reinterpret_cast<Sdbg_Struct*>(dbg); }

// The old-model language bridge of the GPIB connection's filter; null (the
// default) while no old-model language can run.
struct Sdbg_OldModelBridge {
    volatile Qzl_Boolean* FNotScpiString;
    volatile Qzl_Int32* stat_65xParseComplete;
    volatile Qzl_Boolean* stat_65xInit;
    STREAM* stringStream;     // the translator's string stream
    STREAM** scpiDebugGpib;   // the GPIB parser's input stream (the filter)
    volatile Qzl_Int32* connTypeBak;
};
extern const Sdbg_OldModelBridge* sdbg_oldModelBridge;

// True when `header` (the program header as received) names a command whose
// parameters carry a password.
Qzl_Boolean sdbg_isSecretHeader(const char* header, int length);
