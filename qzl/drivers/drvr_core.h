// The stream-driver core: one body of code behind the LAN connections and the
// USB device.  A core handle starts with the Drvr_Handle words; the transport
// that carries the bytes is a parameter of the handle (Drvr_Transport), and
// its own fields follow the core's in the same allocation.
//
// Every field is guarded by the handle lock.  Core calls carry the caller's
// `handleLocked` flag: lock and unlock do nothing when the flag already says
// so, and a callee gives back only what it took.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qzl/core/memmgr.h"
#include "qzl/drivers/drvr_errors.h"
#include "qzl/drivers/stream.h"

struct named_mutex;
struct named_csem;
struct Drvr_Core;

// ---- driverState bits -------------------------------------------------------------
enum : std::uint32_t {
    DRVRSTATE_CLOSED = 0x1,
    DRVRSTATE_DISCONNECT = 0x2,
    DRVRSTATE_EOF = 0x4,
    DRVRSTATE_DCAS = 0x8,
    DRVRSTATE_OPENING = 0x10,
    DRVRSTATE_DEADLOCK = 0x20,
    DRVRSTATE_INTERRUPTED = 0x40,
    DRVRSTATE_UNTERM = 0x80,
    DRVRSTATE_CLOSING = 0x100,
    DRVRACT_DISCONNECT = 0x200,
    DRVRACT_EOFTERMINATE = 0x400,
    DRVRACT_DEVCLR_REPORT = 0x800,
    DRVRACT_DEVCLR_RELEASE = 0x1000,
    DRVRACT_DEADLOCK = 0x2000,
    DRVRACT_INTERRUPTED = 0x4000,
    DRVRACT_UNTERM = 0x8000,
    DRVRACT_RESETDRIVER = 0x10000,
    DRVRSTATE_EOM_PARSED = 0x20000,
    DRVRACT_ABORTINPUT = 0x40000,
    DRVRACT_ABORTOUTPUT = 0x80000,
    DRVRSTATE_READ_OP = 0x100000,
    DRVRSTATE_WRITE_OP = 0x200000,
    DRVRSTATE_STATCTRL_OP = 0x400000,
    DRVRSTATE_READ_ACTIVITY = 0x1000000,
    DRVRSTATE_WRITE_ACTIVITY = 0x2000000,
    DRVRSTATE_STATCTRL_ACTIVITY = 0x4000000,
    DRVRSTATE_ERROR_REPORTED = 0x8000000,

    DRVRSTATE_MEPECOND = 0xE0,
    DRVRSTATE_CLOSE_MASK = 0x101,    // closing or closed: an invalid handle
    DRVRSTATE_FAIL_MASK = 0x105,     // closing, closed or end-of-file
    DRVRSTATE_BLOCK_MASK = 0x10105,  // the same or a reset in progress
    DRVRSTATE_READ_BREAK = 0x600CA,  // states that interrupt a read
    DRVRSTATE_WRITE_REFUSE = 0x800EA,  // states that refuse output
};

// Operation locks.
enum : std::int32_t { DRVRLOCK_NONE = 0, DRVRLOCK_READ = 1, DRVRLOCK_WRITE = 2, DRVRLOCK_STATCTRL = 4 };
constexpr std::int32_t DRVRLOCK_ALL = DRVRLOCK_READ | DRVRLOCK_WRITE | DRVRLOCK_STATCTRL;

// The most codes of a block lent to the reader at once (chosen: enough for
// a usual program message, little to copy again when a run is ended early).
constexpr std::int32_t DRVR_LENT_RUN_CODES = 128;

constexpr std::int32_t DRVR_MAGIC_COOKIE = 0x9171955;
constexpr std::int32_t DRVR_LOCK_TIMEOUT_MS = 3600000;

// Look-ahead flags.
enum : std::uint8_t { GET_UNGETCHAR_PENDING = 0x1, GET_NEXTCHAR_PENDING = 0x2 };

// Which build of the core a handle belongs to.
enum DrvrBuild : std::int32_t {
    DRVR_BUILD_LAN = 0,  // raw socket and telnet: disconnect, MAV kept by the core
    DRVR_BUILD_USB = 1,  // USB device: message-exchange conditions, registry extension
};

// Allocation from the memory manager the handle came with; without one,
// from the system heap.
void* drvr_memAlloc(MemoryHandle mem, std::size_t size);
void drvr_memFree(MemoryHandle mem, void* block);

// A callback in progress: readers that meet the new state wait for it once.
struct Drvr_Sync {
    long startThreadId;
    std::int32_t waitThreadCount;
    named_csem* waitThreadSem;   // signal: released once for each waiter when the callback ends
};

// The transport operations a build of the core calls.  Every operation
// returns a driver error number; it may give the handle lock back while it
// blocks, clearing the caller's flag when it does.  An operation left null
// counts as "not served" where the core asks for a result, or as done.
struct Drvr_Transport {
    DrvrBuild build;
    // close, device clear and reset, at their begin and end
    std::int32_t (*closeDriver)(Drvr_Core* h, bool beginFlag, bool& handleLocked);
    std::int32_t (*deviceClearExt)(Drvr_Core* h, bool beginFlag, bool& handleLocked);
    std::int32_t (*resetDriverExt)(Drvr_Core* h, bool beginFlag, bool& handleLocked);
    // output
    std::int32_t (*outputWord)(Drvr_Core* h, std::uint16_t word, bool& handleLocked);
    std::int32_t (*outputBuff)(Drvr_Core* h, const std::uint8_t* buffer, std::int32_t count, bool& handleLocked);
    std::int32_t (*outputFlush)(Drvr_Core* h, bool EOMflag, bool& handleLocked);
    std::int32_t (*outputDiscard)(Drvr_Core* h, std::int32_t currentOp, bool& handleLocked);
    std::int32_t (*outputAbort)(Drvr_Core* h, std::int32_t abortError, bool& handleLocked);
    std::int32_t (*outputAbortClear)(Drvr_Core* h, bool& handleLocked);
    // input: a block of bytes (byteSized) or of 16-bit character codes
    std::int32_t (*inputGetBuffer)(Drvr_Core* h, const void** buffer, std::int32_t* count, bool* byteSized,
                                   bool* endOnLast, bool& handleLocked);
    std::int32_t (*inputReleaseBuffer)(Drvr_Core* h, const void* buffer, std::int32_t count, bool byteSized,
                                       bool& handleLocked);
    std::int32_t (*inputDiscard)(Drvr_Core* h, std::int32_t currentOp, bool& handleLocked);
    std::int32_t (*inputBufCount)(Drvr_Core* h, std::int32_t* count, bool& handleLocked);
    std::int32_t (*inputAbort)(Drvr_Core* h, std::int32_t abortError, bool& handleLocked);
    std::int32_t (*inputAbortClear)(Drvr_Core* h, bool& handleLocked);
    // service request to the client
    std::int32_t (*serviceRequest)(Drvr_Core* h, std::uint8_t statusByte, std::int32_t critSectState,
                                   bool& handleLocked);
    // telnet settings and the client's identity (LAN)
    std::int32_t (*telnetPrompt)(Drvr_Core* h, Drvr_IoWord* io_data, bool& handleLocked);
    std::int32_t (*telnetEchoMode)(Drvr_Core* h, Drvr_IoWord* io_data, bool& handleLocked);
    std::int32_t (*getHostname)(Drvr_Core* h, const char** text, bool& handleLocked);
    std::int32_t (*getIPaddr)(Drvr_Core* h, const char** text, bool& handleLocked);
    std::int32_t (*getTelnetPrompt)(Drvr_Core* h, const char** text, bool& handleLocked);
    std::int32_t (*getSocketsPortno)(Drvr_Core* h, std::int32_t* number, bool& handleLocked);
    std::int32_t (*getTelnetEchoMode)(Drvr_Core* h, std::int32_t* number, bool& handleLocked);
    // registry extension (USB): 36 when the extension took care of the name
    std::int32_t (*regFunctionExt)(Drvr_Core* h, const char* name, Drvr_Function function, void* userPtr,
                                   Qzl_Happening* retValue);
    std::int32_t (*getFunctionExt)(Drvr_Core* h, const char* name, Drvr_Function* function, void** userPtr);
    // USB build.  Control and status extensions: asked first (beginFlag) and
    // again for codes the core does not know; 0 not handled, 36 handled.
    std::int32_t (*controlExtension)(Drvr_Core* h, Drvr_IoWord* request, Drvr_IoWord* retValue, bool beginFlag);
    std::int32_t (*statusExtension)(Drvr_Core* h, Drvr_IoWord* request, Drvr_IoWord* retValue, bool beginFlag);
    std::int32_t (*returnToLocal)(Drvr_Core* h, bool& handleLocked);
    std::int32_t (*getAddressStatus)(Drvr_Core* h, std::int32_t* addressStatus, bool& handleLocked);
    // the parser's events to the message exchange (signal 2 valid query, 3
    // end of message parsed), its OFF row, and the release of a condition
    // (33, 34, 35) the parser has seen
    std::int32_t (*mepeSignal)(Drvr_Core* h, std::int32_t signal, bool& handleLocked);
    std::int32_t (*mepeOff)(Drvr_Core* h, bool& handleLocked);
    std::int32_t (*releaseMepeCond)(Drvr_Core* h, std::int32_t mepeError, bool& handleLocked);
    // The serial-poll critical section (interrupts locked inside) and the
    // window opened in it to queue an SRQ change to the notification thread.
    void (*enterSpollCritSect)(Drvr_Core* h, bool asyncCritSect, bool& handleLocked, std::int32_t& critSectState);
    void (*exitSpollCritSect)(Drvr_Core* h, bool asyncCritSect, bool& handleLocked, std::int32_t& critSectState);
    std::int32_t (*queueSrqChange)(Drvr_Core* h, std::int32_t rqs, bool asyncCritSect, bool& handleLocked);
    // the status byte cleared with this pattern (the transport's own copy)
    void (*statusBitsCleared)(Drvr_Core* h, std::uint8_t bitPattern);
};

// ---- the core handle ------------------------------------------------------------------
struct Drvr_Core {
    Drvr_Handle drvr;  // first: the stream and the registry

    std::int32_t driverType;
    // Changed under the handle lock; read without it by the validity check
    // of a task closing or controlling the handle.
    std::atomic<std::uint32_t> driverState;
    std::int32_t driverUseCount;
    std::int32_t driverExitActions;
    MemoryHandle memMgrHandle;
    std::uint8_t statusEnable;
    std::uint8_t statusImage;
    std::int32_t DCASpendingCnt;
    bool getDisconnectReported;
    // The handle lock (drvr_coreLockHndl): every member of the handle but the
    // atomic driverState.  The handle's semaphores (the ...Sem members) only
    // signal: each wakes the waiters its count records, who wait with the
    // handle lock let go.
    named_mutex* hndlMutex;
    std::int32_t hndlMutexCnt;
    named_csem* sigAllExitSem;
    std::int32_t sigAllExitCnt;
    named_csem* actionDelaySem;
    std::int32_t actionDelayCnt;
    std::int32_t actionRestartCnt;
    named_csem* rstDrvrDelaySem;
    std::int32_t rstDrvrDelayCnt;
    std::int32_t readCurrentOp;
    named_csem* readWaitSem;
    std::int32_t readWaitCnt;
    std::int32_t writeCurrentOp;
    named_csem* writeWaitSem;
    std::int32_t writeWaitCnt;
    std::int32_t statctrlCurrentOp;
    named_csem* statctrlWaitSem;
    std::int32_t statctrlWaitCnt;
    std::int32_t magicCookie;

    Drvr_ConnectNotify connectNotify;  // LAN
    void* connectNotifyPtr;
    Drvr_Sync* connectNotifySync;
    Drvr_DCASNotify DCASNotify;
    void* DCASNotifyPtr;
    Drvr_Sync* DCASNotifySync;
    Drvr_ErrorNotify errorNotify;
    void* errorNotifyPtr;
    Drvr_SRQCNotify SRQCNotify;
    void* SRQCNotifyPtr;
    // further callbacks of the USB build
    Drvr_RLCNotify RLCNotify;
    void* RLCNotifyPtr;
    Drvr_GETNotify GETNotify;
    void* GETNotifyPtr;
    Drvr_UntermNotify untermNotify;
    void* untermNotifyPtr;
    Drvr_Sync* untermNotifySync;
    Drvr_InterrNotify interrNotify;
    void* interrNotifyPtr;
    Drvr_Sync* interrNotifySync;
    Drvr_DeadlockNotify deadlockNotify;
    void* deadlockNotifyPtr;

    void* hrHandle;
    named_csem* outputBlockedSem;
    bool sigOutputDone;
    LEX_CHAR nextGetChar;
    LEX_CHAR savedGetChar;
    std::uint8_t savedCharFlags;
    LEX_CHAR savedRelChar;
    const void* getBufferStart;
    std::int32_t getCountStart;
    std::int32_t getCount;
    const std::uint8_t* getBuffer8;
    const std::uint16_t* getBuffer16;
    bool getByteSized;
    bool getEndOnLast;
    named_csem* inputBlockedSem;
    bool sigInputDone;
    LEX_CHAR abortGetChar;
    void* userPointer;
    // The run lent to the reader: copies of the codes of the current block
    // that follow the one getChar handed out last, never the block's last
    // code (getChar makes its message end).  getChar lends it with the
    // handle lock held, and every taking of the lock ends it
    // (drvr_coreLockHndl): a device clear, a state change or the block's
    // release is seen before any lent code is read after it, as each
    // code-by-code read sees them.  lentRun.next is the reader's alone;
    // lentFromBlock says the lent codes are still the current block's, which
    // the reader's next read advances past those it took.  lendAsked: the
    // reader asked for the run (drvr_coreLendRun) and has not since read on
    // through getChar or getBlock past a run it left untouched; a reader
    // that reads code by code is lent nothing, so pays no copy per code.
    // Like next, the reader's alone.
    STREAMRun lentRun;
    LEX_CHAR lentCodes[DRVR_LENT_RUN_CODES];
    bool lentFromBlock;
    bool lendAsked;

    const Drvr_Transport* transport;  // the build's transport operations
};

inline Drvr_Core* drvr_core(STREAM* s) { return reinterpret_cast<Drvr_Core*>(s); }
inline Drvr_Core* drvr_core(Drvr_Handle* h) { return reinterpret_cast<Drvr_Core*>(h); }
inline STREAM* drvr_stream(Drvr_Core* h) { return &h->drvr.stream; }
bool drvr_coreValidHandle(const Drvr_Core* h);  // not none, cookie right, not closing or closed
inline bool drvr_coreIsUsb(const Drvr_Core* h) { return h->transport->build == DRVR_BUILD_USB; }

// The core's stream table.
extern const STREAMVectors drvr_coreVectors;

// ---- handle and registry ------------------------------------------------------------------
// Creates a handle of `handleSize` bytes (at least sizeof(Drvr_Core); the
// transport's fields follow the core's), opening and unlocked.
Drvr_Core* drvr_coreOpenInit(MemoryHandle memMgrHandle, std::int32_t driverType, const Drvr_Transport* transport,
                             std::size_t handleSize, std::int32_t* open_status);
std::int32_t drvr_coreConnectCallout(Drvr_Core* h, Drvr_ConnectNotify connectNotify, void* connectNotifyPtr);
std::int32_t drvr_coreOpenComplete(Drvr_Core* h, std::int32_t* open_status);
STREAM* drvr_openNull(STREAM* s);
void drvr_coreCloseDrvr(STREAM* s);
std::int32_t drvr_coreCloseRoutine(Drvr_Core* h, bool* handleLocked);
Qzl_Happening drvr_coreRegisterHandle(Drvr_Handle* h, const char* handleName, void* hapRepHandle);
void* drvr_coreGetHandle(Drvr_Handle* h, const char* handleName);
Qzl_Happening drvr_coreRegisterFunction(Drvr_Handle* h, const char* functionName, Drvr_Function functionPtr,
                                        void* userPtr);
Drvr_Function drvr_coreGetFunction(Drvr_Handle* h, const char* functionName, void** userPtr);

// ---- OS wrappers, handle lock, sync objects ---------------------------------------------------
std::int32_t drvr_coreCreateSemaphore(named_csem** sem, std::int32_t initialCount);
std::int32_t drvr_coreDestroySemaphore(named_csem** sem);
std::int32_t drvr_coreWaitSemaphore(named_csem* sem, std::int32_t timeoutMs);
std::int32_t drvr_coreReleaseSemaphore(named_csem* sem, std::int32_t increment);
std::int32_t drvr_coreSleep(std::int32_t ms);

std::int32_t drvr_coreLockHndl(Drvr_Core* h, std::int32_t timeoutMs, bool& handleLocked);
std::int32_t drvr_coreUnlockHndl(Drvr_Core* h, bool& handleLocked);
std::int32_t drvr_coreDestroyHndlLock(Drvr_Core* h, std::int32_t currentOp, bool& handleLocked);

Drvr_Sync* drvr_coreCreateSync(Drvr_Core* h, std::int32_t* error);
std::int32_t drvr_coreStartSync(Drvr_Core* h, Drvr_Sync* sync, bool& handleLocked);
std::int32_t drvr_coreCompleteSync(Drvr_Core* h, Drvr_Sync* sync, bool& handleLocked);
std::int32_t drvr_coreWaitSync(Drvr_Core* h, Drvr_Sync* sync, std::int32_t timeoutMs, bool& handleLocked);
std::int32_t drvr_coreDestroySync(Drvr_Core* h, Drvr_Sync** sync);

// ---- operation locks, entry and exit ------------------------------------------------------------
std::int32_t drvr_coreLockOper(Drvr_Core* h, std::int32_t operlocks, std::int32_t currentOp, bool& handleLocked);
std::int32_t drvr_coreUnlockOper(Drvr_Core* h, std::int32_t operlocks, std::int32_t currentOp, bool& handleLocked);
// handleLockState: in TRUE = keep the handle lock held on success; out = held or not.
std::int32_t drvr_coreEnterDriver(Drvr_Core* h, std::int32_t operlocks, std::int32_t currentOp,
                                  bool& handleLockState);
void drvr_coreExitDriver(Drvr_Core* h, std::int32_t operlocks, std::int32_t currentOp, std::int32_t* exitErr,
                         bool& handleLocked);
std::int32_t drvr_coreWaitAllExitDriver(Drvr_Core* h, std::int32_t currentOp, bool& handleLocked);
std::int32_t drvr_coreDriverStateError(Drvr_Core* h, bool nonAbortCondErrors);
std::int32_t drvr_coreDriverStatus(Drvr_Core* h, bool lockClearFlag, std::uint32_t* drvrStatus);
void drvr_coreEnterSpollCritSect(Drvr_Core* h, bool asyncCritSect, bool& handleLocked, std::int32_t& critSectState);
void drvr_coreExitSpollCritSect(Drvr_Core* h, bool asyncCritSect, bool& handleLocked, std::int32_t& critSectState);

// ---- error reports ----------------------------------------------------------------------------
// Reports firstError (when not yet reported) and currentError to the error
// callback, marks them reported (negative) and merges currentError into
// firstError.  Returns the first error.
std::int32_t drvr_coreReportError(Drvr_Core* h, std::int32_t* currentError, std::int32_t currentOp,
                                  std::int32_t* firstError, const char* routineName, const char* fileName,
                                  long lineNum, bool isrFlag);
#define DRVR_REPORT(h, errp, op, firstp, routine) \
    drvr_coreReportError((h), (errp), (op), (firstp), (routine), __FILE_NAME__, __LINE__, false)

// ---- driver actions -----------------------------------------------------------------------------
std::int32_t drvr_coreStartDrvrAction(Drvr_Core* h, std::uint32_t actStateChg, std::uint32_t delayActs,
                                      std::uint32_t abortActsStates, bool noDelayChks, std::int32_t currentOp,
                                      bool& handleLocked);
std::int32_t drvr_coreEndDrvrAction(Drvr_Core* h, std::uint32_t actStateChg, std::int32_t currentOp,
                                    bool& handleLocked);
// What an action does to one direction: abort it (waiting until the
// aborted operation has left when `wait`), discard what it holds, and clear
// the abort again.
struct Drvr_AbortSteps {
    bool abort;
    bool wait;
    bool discard;
    bool clearAbort;
};
// Every step of both directions: abort, wait for and discard each, and
// clear the aborts when `clear` (the actions of both builds).
constexpr Drvr_AbortSteps drvr_abortAll(bool clear) { return {true, true, true, clear}; }
// Aborts both directions first, then discards input, clears its abort,
// discards output and clears its abort, as the steps say.
std::int32_t drvr_coreAbortInputOutput(Drvr_Core* h, std::int32_t abortError, const Drvr_AbortSteps& input,
                                       const Drvr_AbortSteps& output, std::int32_t currentOp, bool& handleLocked);
std::int32_t drvr_coreDevclrReport(Drvr_Core* h, bool lockNeeded);
std::int32_t drvr_coreDevclrRelease(Drvr_Core* h, bool& handleLocked);
std::int32_t drvr_coreEOFterminate(Drvr_Core* h);
std::int32_t drvr_coreResetDriver(Drvr_Core* h, std::int32_t resetChar);
std::int32_t drvr_coreDisconnectDrvr(Drvr_Core* h, bool delayProcessing, bool* handleLocked);

// ---- output path ----------------------------------------------------------------------------------
void drvr_corePutChar(STREAM* s, Qzl_UInt16 word);
void drvr_corePutBlock(STREAM* s, const Qzl_UInt8* buffer, Qzl_Int32 count);
void drvr_corePutBlockUnbuff(STREAM* s, const Qzl_UInt8* buffer, Qzl_Int32 count);
void drvr_corePutCall(STREAM* s, void (*function)(void*), void* pointer);
void drvr_corePutWait(STREAM* s);
std::int32_t drvr_corePutFlush(Drvr_Core* h, std::int32_t driverOp, bool EOMflag, bool& handleLocked);
std::int32_t drvr_coreDiscardOutput(Drvr_Core* h, std::int32_t currentOp, bool& handleLocked);
std::int32_t drvr_coreAbortOutput(Drvr_Core* h, std::int32_t abortError, bool waitOutputAborted,
                                  std::int32_t currentOp, bool& handleLocked);
std::int32_t drvr_coreClearAbortOutput(Drvr_Core* h, std::int32_t currentOp, bool& handleLocked);
void drvr_coreCheckAbortedWrite(Drvr_Core* h);

// ---- input path --------------------------------------------------------------------------------------
LEX_CHAR drvr_coreGetChar(STREAM* s);
void drvr_coreUngetChar(STREAM* s);
STREAMRun* drvr_coreLendRun(STREAM* s);
// Forgets the block the transport lent (it has it back or drops it); a
// run lent from it ends.  With the handle lock held.
void drvr_coreForgetInputBlock(Drvr_Core* h);
Qzl_Int32 drvr_coreGetBlock(STREAM* s, Qzl_UInt8* buffer, Qzl_Int32 count);
std::int32_t drvr_coreAbortInput(Drvr_Core* h, std::int32_t abortError, bool waitInputAborted,
                                 std::int32_t currentOp, bool& handleLocked);
std::int32_t drvr_coreClearAbortInput(Drvr_Core* h, std::int32_t currentOp, bool& handleLocked);
void drvr_coreCheckAbortedRead(Drvr_Core* h);
std::int32_t drvr_coreDiscardInput(Drvr_Core* h, std::int32_t currentOp, bool& handleLocked);
std::int32_t drvr_coreInputCount(Drvr_Core* h, std::int32_t* count, bool& handleLocked);

// ---- control and status ---------------------------------------------------------------------------------
Drvr_IoWord drvr_coreControl(STREAM* s, Drvr_IoWord* io_data);
Drvr_IoWord drvr_coreStatus(STREAM* s, Drvr_IoWord* io_data);

// ---- status byte and serial poll -------------------------------------------------------------------------
enum : std::uint8_t { DRVR_STB_MAV = 0x10, DRVR_STB_RQS = 0x40 };
void drvr_coreSpollSet(STREAM* s, Qzl_UInt8 bitPattern);
void drvr_coreSpollClear(STREAM* s, Qzl_UInt8 bitPattern);
Qzl_UInt8 drvr_coreSpollRead(STREAM* s);
void drvr_coreSpollEnSet(STREAM* s, Qzl_UInt8 enableRegister);
Qzl_UInt8 drvr_coreSpollEnRead(STREAM* s);
std::int32_t drvr_coreInternalSpollSet(Drvr_Core* h, std::uint8_t bitPattern, bool asyncCritSect,
                                       std::int32_t currentOp, bool& handleLocked);
std::int32_t drvr_coreInternalSpollClear(Drvr_Core* h, std::uint8_t bitPattern, bool asyncCritSect,
                                         std::int32_t currentOp, bool& handleLocked);
// The serial poll made by the transport.
std::int32_t drvr_coreSpollRequest(Drvr_Core* h, std::uint8_t* statusByte, bool asyncCritSect, bool& handleLocked);
