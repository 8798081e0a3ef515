// Human-interface happening reporter (module "hihr"): keeps messages for
// people rather than for a remote controller.  A normal instance holds bounded
// queues of message texts (advisory and error) that the display reads and
// clears; a history instance records the messages of the queues marked for
// history.  What a happening does comes from the generated table (inst_hihr,
// "src/vrex_tabs/hihr_table.h").
//
// Locking: one re-entrant lock "hihrLk" around every queue change and read.
// The update and time-stamp callbacks run with it held, in the writer's task,
// so they must not call back into the reporter.
#pragma once

#include "qzl/core/hapreporter.h"
#include "qzl/core/memmgr.h"

struct OS_SemaphoreStruct;
struct Mcat_Handle;

#define HIHR_REVISION_TEXT "3.11"

enum Hihr_Behavior : Qzl_Int32 { HIHR_NORMAL = 0, HIHR_HISTBUFF = 1 };
enum Hihr_HapStoreOrder : Qzl_Int32 { HIHR_CHRONOLOGICAL = 0, HIHR_PRIORITY = 1 };
enum Hihr_DiscardHap : Qzl_Int32 { HIHR_TAIL = 0, HIHR_HEAD = 1, HIHR_NEW = 2 };
enum Hihr_DRead : Qzl_Int32 { HIHR_DREAD_FALSE = 0, HIHR_DREAD_TRUE = 1, HIHR_DREAD_QUEUE = 2 };
enum Hihr_Pack : Qzl_Int32 { HIHR_PACK_OFF = 0, HIHR_PACK_ADJACENT = 1, HIHR_PACK_ALL = 2, HIHR_PACK_QUEUE = 3 };
enum Hihr_HapState : Qzl_Int32 { HIHR_NOTREAD = 0, HIHR_READ = 1, HIHR_ZOMBIE = 2 };
enum Hihr_ReadState : Qzl_Int32 {
    HIHR_OK = 0,
    HIHR_BAD_HANDLE = 1,
    HIHR_QUEUE_ID_ERROR = 2,
    HIHR_PARAMETER_ERROR = 3,
    HIHR_CHAR_BUF_OVERFLOW = 4,
};
enum Hihr_HapActionType : Qzl_Int32 { HIHR_CLEAR = 0, HIHR_CLEAR_HISTORY = 1, HIHR_DELETE = 2, HIHR_ADD = 3 };
enum Hihr_OverflowResolution : Qzl_Int32 { HIHR_DISCARD_NEW_HAP = 0, HIHR_UPDATE_NECESSARY = 1 };

typedef Qzl_Int16 Hihr_QueId;     // place in the reporter's queue list; -1 the history queue
typedef Qzl_Int16 Hihr_QueSize;   // entries
typedef Qzl_Int16 Hihr_Priority;
typedef Qzl_Int32 Hihr_DisplayStyle;  // opaque to the reporter, handed to the reader; 0 none

inline constexpr Hihr_QueId HIHR_HISTORY_QUEUE_INDEX = -1;
inline constexpr Qzl_Int16 HIHR_ENDOFLIST = -1;

// ---- generated table records --------------------------------------------------------
struct Hihr_QueueSemantics {
    Qzl_Boolean historyFlag;    // the history instance records this queue's messages
    Hihr_QueSize size;
    Qzl_UInt16 maxStrLen;       // longest stored text
    Hihr_DisplayStyle displayStyle;
    Hihr_HapStoreOrder storageOrder;
    Hihr_DiscardHap discardHap;
    Hihr_DRead destructiveRead;
    Hihr_Pack hapPack;
    Hihr_QueId index;
    Qzl_UInt16 sepSize;         // separator between standard and explanatory text
    const char* sepString;
};

struct Hihr_SaveAttributes {
    Qzl_UInt32 obsoleteTime, minReportTime, maxReportTime;
    Hihr_DRead destructiveRead;
};
struct Hihr_ReportAttributes {
    Hihr_DisplayStyle hapDisplayStyle;
    Qzl_Int32 soundValue;
    Qzl_Boolean soundPersistent;
    Hihr_Priority hapPriority;
};

struct Hihr_ReportData {
    Mcat_Message message;               // the standard text
    const Hihr_QueueSemantics* queue;
    Hihr_Pack pack;                     // HIHR_PACK_QUEUE: as the queue says
    Qzl_Boolean noCustomString;         // ignore the caller's explanatory text
    Hihr_SaveAttributes saveAttributes;
    Hihr_ReportAttributes reportAttributes;
};

// Every action record begins with these two fields.
struct Hihr_HapAction {
    const Hihr_HapAction* next;
    Hihr_HapActionType type;
};
struct Hihr_HapActionClear : Hihr_HapAction {
    const Hihr_QueueSemantics* queue;
};
struct Hihr_HapActionClearHistory : Hihr_HapAction {};
struct Hihr_HapActionDelete : Hihr_HapAction {
    const Hihr_ReportData* report;
};
struct Hihr_HapActionAdd : Hihr_HapAction {
    const Hihr_ReportData* report;
};

struct Hihr_HapSemantics {
    Qzl_Happening happening;
    const Hihr_HapAction* action;  // first action of the chain
};

struct Hihr_Info {
    QZL_TABLE_HEAD(Hihr_Info)
    Qzl_PrintFunction verbose;
    void* verbosePar;
    Qzl_PrintFunction error;
    void* errorPar;
    MemoryHandle memMgr;
    Qzl_UInt32 timeStampSize;          // bytes of one time stamp
    Hihr_QueId numberOfQueues;
    const Hihr_QueueSemantics* historyQSem;  // or null
    const Hihr_QueueSemantics* const* queueSemArray;  // by queue index
    Qzl_UInt32 numberOfHaps;
    const Hihr_HapSemantics* const* hapSemArray;      // sorted by ascending happening
    QZL_TABLE_TAIL
};

// ---- run-time records ------------------------------------------------------------------
struct Hihr_QueueElementData {
    const Hihr_ReportData* report;
    Qzl_Happening hap;
    Qzl_UInt16 packCount;        // times reported while stored
    Hihr_HapState happeningState;
    Qzl_Int32 rminTid, rmaxTid, obsTid;
    Qzl_Int32 soundId;
    char* hapString;             // maxStrLen + 1 bytes
    Qzl_UInt8* timeStamp;        // 2 x timeStampSize bytes (first and last report), or null
};
struct Hihr_QueueElement {
    Qzl_Int16 prev, next;
    Hihr_QueueElementData data;
};
struct Hihr_QueueData {
    Hihr_QueueElement* listOfQElements;  // size elements
    Qzl_UInt8* listOfTSElements;         // time-stamp area, or null
    char* stringBuffer;                  // this queue's text slots
    Qzl_UInt32 tsSize;
    Qzl_Int16 head, tail, free;          // element indices, HIHR_ENDOFLIST when empty
    const Hihr_QueueSemantics* qSem;
};

struct Hihr_HapReadInfo {
    Qzl_Happening hap;
    Hihr_DisplayStyle hapDisplayStyle;
    char* hapString;            // into the caller's character buffer
    Qzl_UInt16 packCount;
};

struct Hihr_Handle;
typedef void (*Hihr_UpdateFunction)(Hihr_Handle* hihr, const Hihr_QueueSemantics* queue, void* cargo);
typedef void (*Hihr_TimeStampFunction)(void* slot, void* cargo);  // writes timeStampSize bytes

struct Hihr_Handle : HrHandle {
    // "mcatHandle" only.
    Qzl_Happening (*registerHandle)(Hihr_Handle* hihr, const char* name, void* handle);
    // "update" (Hihr_UpdateFunction) or "timeStamp" (Hihr_TimeStampFunction).
    Qzl_Happening (*registerFunction)(Hihr_Handle* hihr, const char* name, const Qzl_Callback& function,
                                      void* cargo);
    // Raising the threshold removes every stored message of a lower priority.
    Qzl_Happening (*setThreshold)(Hihr_Handle* hihr, Hihr_Priority priority);
    Qzl_Happening (*getThreshold)(Hihr_Handle* hihr, Hihr_Priority* priority);
    void* (*getHandle)(Hihr_Handle* hihr, const char* name);
    Qzl_Callback (*getFunction)(Hihr_Handle* hihr, const char* name, void** cargo);
    // Reads up to `count` messages from position `first` on (oldest or highest
    // priority first); in a normal instance removes those whose reading is
    // destructive.  Texts go into `buffer`, each record pointing at its text.
    Hihr_ReadState (*read)(Hihr_Handle* hihr, Hihr_HapReadInfo* info, char* buffer, Qzl_UInt32 bufferSize,
                           Hihr_QueSize first, Hihr_QueSize count, const Hihr_QueueSemantics* queue,
                           Hihr_QueSize* readCount, void* timeStamps, Hihr_DisplayStyle* queueStyle);
    Qzl_SpareFunction _mOdUlEsPaRe9_, _mOdUlEsPaRe10_, _mOdUlEsPaRe11_, _mOdUlEsPaRe12_;
    Qzl_SpareFunction _mOdUlEsPaRe13_, _mOdUlEsPaRe14_, _mOdUlEsPaRe15_, _mOdUlEsPaRe16_;
    // The queue's index; -2 for an absent handle or queue.
    Hihr_QueId (*getIndex)(Hihr_Handle* hihr, const Hihr_QueueSemantics* queue);

    // data
    Hihr_UpdateFunction update;
    void* updateUserPtr;
    Qzl_Function soundOn;        // never registered
    void* soundOnUserPtr;
    Qzl_Function soundOff;
    void* soundOffUserPtr;
    Hihr_TimeStampFunction timeStamp;
    void* timeStampUserPtr;
    MemoryHandle memHandle;
    const Hihr_Info* info;
    Hihr_Priority threshold;     // messages of a lower priority are not stored
    Mcat_Handle* mcatHandle;
    void* timerHandle;           // not used
    OS_SemaphoreStruct* semaphore;  // "hihrLk": the queues, the text buffer and the threshold; the update calls run under it
    Qzl_Boolean historyMode;
    char* stringBuf;             // construction area, then the queues' text slots
    Qzl_UInt32 stringConstrSize;
    Hihr_QueId numQueues;
    Hihr_QueueData** queueArray; // by queue index (the history instance: place 0)
};

// Opens a reporter of the given behaviour on its table; null on a revision
// mismatch, a bad behaviour, a history instance without history queue, or
// lack of memory.
Hihr_Handle* hihr_open(MemoryHandle mgr, const Hihr_Info* table, Hihr_Behavior behavior);

// As `read`, but removes nothing.
Hihr_ReadState hihr_debug_read(Hihr_Handle* hihr, Hihr_HapReadInfo* info, char* buffer, Qzl_UInt32 bufferSize,
                               Hihr_QueSize first, Hihr_QueSize count, const Hihr_QueueSemantics* queue,
                               Hihr_QueSize* readCount, void* timeStamps, Hihr_DisplayStyle* queueStyle);
