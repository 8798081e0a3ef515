// The stream every remote-interface driver offers its connection: a table of
// operations through which the parser reads program messages and writes
// responses, and a small registry where the connection leaves its callbacks.
// A driver handle starts with these words; the connection holds only a
// Drvr_Handle pointer.
#pragma once

#include <atomic>
#include <cstdint>

#include "qzl/core/qzl_callback.h"
#include "qzl/core/qzl_types.h"
#include "qzl/drivers/lex_codes.h"

// One word of a control or status request array.  Word 0 is the request
// code, word 1 the argument; a word wide enough for a pointer, since some
// requests carry one (user pointer, texts).
typedef std::intptr_t Drvr_IoWord;

struct STREAM;
struct Drvr_Handle;

// The codes a stream holds from its read position on, lent to its reader:
// the reader takes one by moving `next` towards `end` and gives the last one
// back by moving it back, with no call per code.  The run is the stream's
// own read cursor (getChar and ungetChar move the same pointer), so both
// ways of reading stay in step.  `next` belongs to the reader's task; `end`
// may be pulled back to the start of the lent codes by another task of the
// lender (a driver ending the run when its state changes), which is why it
// is atomic and why the reader compares with `<`: a run holds a code while
// next < end.  `endFollows`: nothing comes after the run, the next code past
// it is LEX_EOF.
struct STREAMRun {
    const LEX_CHAR* next = nullptr;
    std::atomic<const LEX_CHAR*> end{nullptr};
    bool endFollows = false;

    bool holdsCode() const { return next < end.load(std::memory_order_relaxed); }
    void lend(const LEX_CHAR* from, const LEX_CHAR* to, bool endsInput) {
        next = from;
        end.store(to, std::memory_order_relaxed);
        endFollows = endsInput;
    }
    // Ends the run at `start` or before the reader's position, whichever
    // task calls it; the reader's next code comes through getChar.
    void cut(const LEX_CHAR* start) { end.store(start, std::memory_order_relaxed); }
};

struct STREAMVectors {
    STREAM* (*open)(STREAM* s);
    void (*close)(STREAM* s);
    LEX_CHAR (*getChar)(STREAM* s);
    void (*ungetChar)(STREAM* s);
    Qzl_Int32 (*getBlock)(STREAM* s, Qzl_UInt8* buffer, Qzl_Int32 count);
    void (*putChar)(STREAM* s, Qzl_UInt16 word);
    void (*putBlock)(STREAM* s, const Qzl_UInt8* buffer, Qzl_Int32 count);
    void (*putBlockUnbuff)(STREAM* s, const Qzl_UInt8* buffer, Qzl_Int32 count);
    void (*putCall)(STREAM* s, void (*function)(void*), void* pointer);
    void (*putWait)(STREAM* s);
    Drvr_IoWord (*control)(STREAM* s, Drvr_IoWord* io_data);
    Drvr_IoWord (*status)(STREAM* s, Drvr_IoWord* io_data);
    void (*spollSet)(STREAM* s, Qzl_UInt8 bitPattern);
    void (*spollClear)(STREAM* s, Qzl_UInt8 bitPattern);
    Qzl_UInt8 (*spollRead)(STREAM* s);
    void (*spollEnSet)(STREAM* s, Qzl_UInt8 enableRegister);
    Qzl_UInt8 (*spollEnRead)(STREAM* s);
    // The stream's run, the same record for the stream's life; null (the
    // vector or its result) where the stream lends nothing now and hands
    // out its codes through getChar alone.  Only a traffic filter changes
    // its answer (when its recording is switched); asking is also what says
    // the reader reads the run, which a stream may stop filling for a reader
    // that reads on through getChar.  The SCPI reader asks at each message
    // unit.
    STREAMRun* (*lendRun)(STREAM* s) = nullptr;
};
typedef STREAMVectors STREAM_VECTORS;
typedef STREAMVectors Vectors;

struct STREAM {
    LEX_CHAR (*getChar)(STREAM* s);  // copy of vectors->getChar
    const STREAMVectors* vectors;
};

// Callbacks; each gets its registered context last.
typedef void (*Drvr_DCASNotify)(void* context);
typedef void (*Drvr_ErrorNotify)(Qzl_Int32 error, Qzl_Int32 operation, const char* text, Qzl_Boolean critical,
                                 void* context);
typedef void (*Drvr_SRQCNotify)(Qzl_Int32 value, void* context);
typedef Qzl_Int32 (*Drvr_ConnectNotify)(Drvr_Handle* h, Qzl_Boolean connected, void* context);
typedef void (*Drvr_MACNotify)(Qzl_Int32 value, void* context);
typedef void (*Drvr_RLCNotify)(Qzl_Int32 value, void* context);
typedef void (*Drvr_GETNotify)(void* context);
typedef void (*Drvr_UntermNotify)(void* context);
typedef void (*Drvr_InterrNotify)(void* context);
typedef void (*Drvr_DeadlockNotify)(void* context);
typedef void (*Drvr_SuspendResumeNotify)(Qzl_Boolean suspended, void* context);
typedef void (*Drvr_ActivityNotify)(const Qzl_Int32* activity, void* context);

// A registered callback, held with its own type: one of the driver
// registry's types (another does not compile), stored only into the slot of
// its own type and called only through it.
using Drvr_Function = Qzl_CallbackOf<void (*)(void*), void (*)(Qzl_Int32, void*), Drvr_ErrorNotify,
                                     Drvr_ConnectNotify, Drvr_SuspendResumeNotify, Drvr_ActivityNotify>;

inline bool drvr_functionIsSet(const Drvr_Function& f) { return f.isSet(); }

// A name's slot: the driver's callback field of its own type and the field of
// its context.
using Drvr_CallbackSlot = Qzl_CallbackSlot;

struct Drvr_Handle {
    STREAM stream;
    void* sdbgInfo;  // reserved for a traffic-debug filter
    Qzl_Happening (*registerHandle)(Drvr_Handle* h, const char* name, void* pointer);
    void* (*getHandle)(Drvr_Handle* h, const char* name);
    Qzl_Happening (*registerFunction)(Drvr_Handle* h, const char* name, Drvr_Function function, void* userPtr);
    Drvr_Function (*getFunction)(Drvr_Handle* h, const char* name, void** userPtr);
};

// The same table with the handle as first argument (the layouts are one).
typedef STREAMVectors Drvr_HandleVectors;

// Control request codes (word 0 of the control array).
enum DrvrIoControl : Qzl_Int32 {
    Ioc_CLEAR_INPUT = 0,
    Ioc_CLEAR_OUTPUT = 1,
    Ioc_RETURN_TO_LOCAL = 2,
    Ioc_SET_ADDRESS = 3,
    Ioc_SET_INPUT_DWELL = 4,
    Ioc_SET_OUTPUT_DWELL = 5,
    Ioc_RELEASE_ERROR = 6,
    Ioc_EOM_PARSED = 7,
    Ioc_VALID_QUERY = 8,
    Ioc_MEPE_OFF = 9,
    Ioc_EOF_TERMINATE = 10,
    Ioc_SET_USERPTR = 11,
    Ioc_RESET_DRIVER = 12,
    Ioc_TELNET_PROMPT = 13,
    Ioc_TELNET_ECHO_MODE = 14,
    Ioc_DEVICE_CLEAR = 15,
    Ioc_FLUSH_OUTPUT = 16,
};

// Status request codes (word 0 of the status array).
enum DrvrIoStatus : Qzl_Int32 {
    Ios_INBUFF_COUNT = 0,
    Ios_GET_INPUT_DWELL = 1,
    Ios_GET_OUTPUT_DWELL = 2,
    Ios_GET_ADDRESS = 3,
    Ios_ADDRESS_STATUS = 4,
    Ios_CONNECTION_TYPE = 5,
    Ios_GET_USERPTR = 6,
    Ios_DRIVER_STATUS = 7,
    Ios_HOSTNAME = 8,
    Ios_IPADDR = 9,
    Ios_SOCKETS_PORTNO = 10,
    Ios_TELNET_PROMPT = 11,
    Ios_TELNET_ECHO_MODE = 12,
};

// Convenience calls through a stream.
inline LEX_CHAR stream_getChar(STREAM* s) { return s->getChar(s); }
