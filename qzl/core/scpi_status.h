// SCPI status reporter (module "shr"): the IEEE 488.2 / SCPI status model.
//
// An error/event queue with explanatory texts kept in a byte ring, and a tree
// of 16-bit status registers (condition, positive and negative transition
// filters, event, enable) whose summaries ripple up to the status byte.
//
// One reporter serves every connection: the queue, the registers and the
// summary bits of the status byte that they drive are the instrument's.  The
// rest of a status byte is a connection's own and lives in its stream (the
// driver's serial-poll byte): message available (its own output), the
// service-request enable, request service and the service request signalled
// to its client.  So the reporter keeps the summary bits itself and hands
// every change on to the GPIB stream registered as "stream" and to each
// attached connection stream; *STB?, *SRE and *SRE? (register operations on
// the status byte) act on the calling task's attached stream, else on the
// GPIB stream, else on the byte the reporter keeps, with an enable of its own.
//
// A reporter is opened on a generated table (inst_shr, see
// "src/vrex_tabs/status_table.h") that maps each happening to a chain of
// actions: set an event bit, set or clear a condition bit, or queue an error.
#pragma once

#include "qzl/core/hapreporter.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/os_wrap.h"
#include "qzl/core/savrcl.h"

struct OS_SemaphoreStruct;
struct STREAM;
struct Mcat_Handle;
struct HrScpiHandle;

#define SHR_REVISION_TEXT "3.12"

// ---- generated table records -------------------------------------------------
struct HrScpi_RegElement {
    Qzl_UInt16 initialRise;   // initial positive-transition filter
    Qzl_UInt16 initialFall;   // initial negative-transition filter
    const HrScpi_RegElement* summaryRegister;  // parent, null for the root
    Qzl_UInt16 summaryBitNumber;  // bit this register's summary drives in the parent
    Qzl_UInt16 regNumber;     // index in the table's and the handle's register lists
    Qzl_UInt16 initialEnable;
};
typedef const HrScpi_RegElement* HrScpi_Register;  // what the REG_ globals are

struct HrScpi_BitElement {
    Qzl_UInt16 bitPosition;
    const HrScpi_RegElement* theRegister;
};

// Action kinds (theType).
enum : Qzl_UInt16 {
    HRSCPI_EVENT_SET = 0,         // set the bit in the event register
    HRSCPI_COND_SET = 1,          // set the bit in the condition register
    HRSCPI_COND_CLEAR = 2,        // clear the bit in the condition register
    HRSCPI_ERROR = 3,             // queue an error, keep the caller's text
    HRSCPI_NOTHING = 4,
    HRSCPI_ERROR_NO_TEXT = 5,     // queue an error, drop the caller's text
    HRSCPI_ERROR_MCAT = 6,        // as 3, standard text from the message catalogue
    HRSCPI_ERROR_MCAT_NO_TEXT = 7,  // as 5, standard text from the message catalogue
};

// Every action record starts with these two fields.
struct HrScpi_Action {
    const HrScpi_Action* next;
    Qzl_UInt16 theType;
};
struct HrScpi_RegAction : HrScpi_Action {
    const HrScpi_BitElement* theReg;
};
struct HrScpi_ErrorAction : HrScpi_Action {
    Qzl_Int16 errorNumber;
    const char* strMessage;
};
struct HrScpi_ErrorActionMcat : HrScpi_Action {
    Qzl_Int16 errorNumber;
    Mcat_Message mcatMessage;
};

struct HrScpi_HapElement {
    Qzl_Happening happening;
    const HrScpi_Action* action;  // first action of the chain
};

struct HrScpi_InfoData {
    QZL_TABLE_HEAD(HrScpi_InfoData)
    Qzl_PrintFunction verbose;
    void* verbosePar;
    Qzl_PrintFunction error;
    void* errorPar;
    MemoryHandle memMgr;
    Qzl_UInt16 num_of_happenings;
    const HrScpi_HapElement* const* hapList;  // sorted by ascending happening
    Qzl_UInt32 stringMaxSize;      // longest explanatory text kept
    Qzl_UInt32 stringBufferSize;   // bytes of the explanatory-text ring
    Qzl_UInt16 queue_size;         // entries, the overflow entry included
    Qzl_UInt16 num_registers;
    const HrScpi_RegElement* const* initRegList;  // index = register number
    const HrScpi_RegElement* statusRegister;      // the status byte (see above)
    const HrScpi_RegElement* eventRegister;       // standard event status register
    Qzl_Boolean queueStatus;       // maintain status-byte bit 2 (queue not empty)
    QZL_TABLE_TAIL
};

// ---- run-time records ------------------------------------------------------------
struct HrScpi_RegData {
    Qzl_UInt16 condition, rise, fall, enable, event;
    const HrScpi_RegElement* initialReg;
};

// Queue entry flags.
enum : Qzl_UInt16 {
    HRSCPI_TEXT_NONE = 0,
    HRSCPI_TEXT_STORED = 1,
    HRSCPI_TEXT_WRAPPED = 2,   // stored in two pieces around the ring's end
    HRSCPI_TEXT_NO_ROOM = 3,   // given but not kept for lack of room
};

struct HrScpiQueueElement {
    const HrScpi_Action* errorAction;  // an error action (types 3, 5, 6, 7)
    Qzl_Happening happening;
    Qzl_UInt16 flags;
};

// What save and recall cover (bit set).
typedef Qzl_UInt32 HrScpi_SaveType;
enum : HrScpi_SaveType {
    HRSCPI_REGISTERS = 1,
    HRSCPI_QUE_WITH_POINTERS = 2,
    HRSCPI_STATUS_REGISTER = 4,
};

// Record types of a saved status (each record: UInt16 type, UInt32 size of
// the data, the data, the stream's framework checksum over the data).
enum : Qzl_UInt16 {
    HEADER_RECORD = 1,
    REGISTER_RECORD = 2,
    END_RECORD = 3,
    QUE_ERR_COUNT_RECORD = 4,
    QUE_ERR_ENTRY_PTR_RECORD = 5,
    STATUS_REG_RECORD = 6,
};
inline constexpr Qzl_UInt32 HRSCPI_FORMAT_NUMBER = 1000;

// A connection whose parser runs in `task` and whose status byte is `stream`'s.
struct HrScpiConnection {
    OS_Pid task;
    STREAM* stream;
};
inline constexpr int HRSCPI_MAX_CONNECTIONS = 8;

typedef void (*HrScpi_ErrorNotify)(HrScpiHandle* shr, Qzl_Int16 errorNumber, void* userPtr);

// ---- the handle --------------------------------------------------------------------
struct HrScpiHandle : HrHandle {
    // Standard SCPI text of a code: "No error" for hap_OK, null without an error action.
    const char* (*getHapErrorText)(HrScpiHandle* shr, Qzl_Happening hap);
    // SCPI error number of the code's first error action, 0 when none.
    Qzl_Int16 (*convertHap)(HrScpiHandle* shr, Qzl_Happening hap);
    // True for a negative code whose first action queues a command error (-199 .. -100).
    Qzl_Boolean (*cmdErrorChk)(HrScpiHandle* shr, Qzl_Happening hap);
    // True for the control happenings -105 .. -96.
    Qzl_Boolean (*specialAction)(HrScpiHandle* shr, Qzl_Happening hap);
    // Removes the oldest entry: its error number, reply text (never more than
    // `size` bytes with the terminator) and happening; each output may be null.
    Qzl_Happening (*readQueue)(HrScpiHandle* shr, Qzl_UInt32 size, Qzl_Int16* errorNumber, char* text,
                               Qzl_Happening* hap);
    Qzl_Happening (*readString)(HrScpiHandle* shr, Qzl_UInt32 size, Qzl_Int16* errorNumber, char* text);
    Qzl_Happening (*readHapCond)(HrScpiHandle* shr, Qzl_Happening hap, Qzl_UInt16* value);
    Qzl_Happening (*enable)(HrScpiHandle* shr, HrScpi_Register reg, Qzl_UInt16 value);
    Qzl_Happening (*readEnable)(HrScpiHandle* shr, HrScpi_Register reg, Qzl_UInt16* value);
    Qzl_Happening (*cls)(HrScpiHandle* shr);
    Qzl_Happening (*readCond)(HrScpiHandle* shr, HrScpi_Register reg, Qzl_UInt16* value);
    Qzl_Happening (*readEvent)(HrScpiHandle* shr, HrScpi_Register reg, Qzl_UInt16* value);  // destructive
    Qzl_Happening (*rise)(HrScpiHandle* shr, HrScpi_Register reg, Qzl_UInt16 value);
    Qzl_Happening (*readRise)(HrScpiHandle* shr, HrScpi_Register reg, Qzl_UInt16* value);
    Qzl_Happening (*fall)(HrScpiHandle* shr, HrScpi_Register reg, Qzl_UInt16 value);
    Qzl_Happening (*readFall)(HrScpiHandle* shr, HrScpi_Register reg, Qzl_UInt16* value);
    // "stream" (the connection's STREAM) or "mcat" (an Mcat_Handle).
    Qzl_Happening (*registerHandle)(HrScpiHandle* shr, const char* name, void* handle);
    void* (*getHandle)(HrScpiHandle* shr, const char* name);
    // "errorNotify" only (an HrScpi_ErrorNotify).
    Qzl_Happening (*registerFunction)(HrScpiHandle* shr, const char* name, const Qzl_Callback& function,
                                      void* userPtr);
    Qzl_Callback (*getFunction)(HrScpiHandle* shr, const char* name, void** userPtr);
    Qzl_Happening (*getErrorCount)(HrScpiHandle* shr, Qzl_UInt16* count);
    // Writes the status as records into `stream` (between the caller's start
    // and end); `sizeStream`, another stream, serves only to size each record.
    Qzl_Happening (*save)(HrScpiHandle* shr, SavRcl_Handle stream, SavRcl_Handle sizeStream, HrScpi_SaveType what);
    // Restores what `what` names, all or nothing: any bad record leaves a
    // cleared status (empty queue, registers at their table values).
    Qzl_Happening (*recall)(HrScpiHandle* shr, SavRcl_Handle stream, HrScpi_SaveType what);
    // The calling task's connection keeps its status byte in `stream`, which
    // must offer the five serial-poll operations: it gets the summary bits at
    // once and every change from then on.  hap_fail without room or stream.
    Qzl_Happening (*attachConnection)(HrScpiHandle* shr, STREAM* stream);
    // Forgets the stream (nothing when it is not attached): once this
    // returns the reporter calls it no more.
    Qzl_Happening (*detachConnection)(HrScpiHandle* shr, STREAM* stream);
    // True while an error of `hap` whose explanatory text is `text` waits in
    // the queue unread (an error whose text found no room never matches).
    Qzl_Boolean (*holdsError)(HrScpiHandle* shr, Qzl_Happening hap, const char* text);
    Qzl_SpareFunction _mOdUlEsPaRe12_;
    Qzl_SpareFunction _mOdUlEsPaRe13_, _mOdUlEsPaRe14_, _mOdUlEsPaRe15_, _mOdUlEsPaRe16_;

    // data
    MemoryHandle memmgr;
    Mcat_Handle* mcat;
    STREAM* stream;  // the GPIB connection's
    HrScpiConnection connections[HRSCPI_MAX_CONNECTIONS];  // attached; a null stream marks a free place
    void* errorNotifyUserPtr;
    HrScpi_ErrorNotify errorNotify;
    Qzl_UInt16 errQueHead;   // index of the newest entry
    Qzl_UInt16 errQueTail;   // index just before the oldest; head == tail: empty
    Qzl_UInt16 errQueSize;   // queue_size + 1
    char* strTempBuff;       // formatting buffer, stringMaxSize + 1 bytes
    char* strBuffReadPtr;
    char* strBuffWritePtr;
    char* strBuffStart;      // first byte of the ring
    char* strBuffEnd;        // last usable byte; the byte after it stays 0
    Qzl_Boolean strBuffEmpty;
    HrScpiQueueElement* errorQueue;
    const HrScpi_InfoData* info;
    HrScpi_RegData** registerList;
    OS_SemaphoreStruct* semaphore;  // "shrLk", re-entrant: the error queue, the text ring and the status registers
};

// The instrument's status reporter, which the framework manager (src/qzl,
// QzlInit) publishes at start-up for every layer; nullptr until then.
extern HrScpiHandle* hrScpiHandle;

// Opens a reporter on its table; null on a revision mismatch or lack of memory.
HrScpiHandle* shr_open(MemoryHandle mgr, const HrScpi_InfoData* table);

// Old-model status hook of the command-language emulation: called with the
// error class (0 query, 1 device, 2 execution, 3 command error) of every
// queued error.  Provided by the emulation; a build without it skips the call.
void cmd_error_65x(int errorClass);
