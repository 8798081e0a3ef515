// The LAN instrument driver's shared records: the driver entry that both
// sides use, the link record, the callback queues, and the operations the
// driver's parts call on each other.
#pragma once

#include <atomic>
#include <cstdint>

#include "qzl/core/qzl_callback.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/drivers/mepe.h"
#include "qzl/qzldrv/inet_driver.h"

struct InetClbk_Handle;

// One input buffer: 16-bit words in the stream's LEX_CHAR coding.
struct Inet_BiStruct {
    Qzl_UInt16* ptr;     // next free slot
    Qzl_UInt16* buffer;  // start
    Qzl_Int32 room;      // free slots
    bool getChBlocked;   // the parser waits on this buffer
};

// The conditions on which a server thread waits (bits of a link's waitBits).
enum : std::uint8_t {
    SRV_WAIT_INPUT_ROOM = 0x01,
    SRV_WAIT_OUTPUT = 0x02,
    SRV_WAIT_DCAS = 0x04,
    SRV_WAIT_UNTERM = 0x10,
    SRV_WAIT_TRANSACTION = 0x20,
    SRV_WAIT_ANY = 0xFF,
};

// Special states of the message exchange.
enum : std::uint8_t { INET_STATE_NONE = 0, INET_STATE_DCAS = 1, INET_STATE_DEADLOCK = 2, INET_STATE_INTERRUPTED = 3 };

// Output routine codes and discard routine codes.
enum : std::int16_t {
    BO_SEND_STRING_BUFFERED = 1, BO_SEND_WORD, BO_SEND_END, BO_SEND_STRING_UNBUFFERED, BO_CALL_ROUTINE,
    BO_SEND_SIGNAL, BO_OUTPUT_BUFFERED, BO_OUTPUT_WORD, BO_OUTPUT_END, BO_OUTPUT_UNBUFFERED, BO_NEXT_COMMAND,
    BO_DISCARD_OUTPUT,
};
enum : std::int16_t { TR_BUFFERED = 1, TR_WORD, TR_END, TR_UNBUFFERED, TR_DISCARD_LOOP };

// Output commands in the ring.
enum : std::uint8_t {
    OUT_SEND_STRING_BUFFERRED = 1, OUT_SEND_WORD = 2, OUT_SEND_END = 3, OUT_SEND_STRING_UNBUFFERRED = 4,
    OUT_CALL_ROUTINE = 5, OUT_SEND_SIGNAL = 6,
};

constexpr int INET_CLBK_QUEUE_MAX = 32;

// The driver entry's named locks, each shared by name with the links:
// the table mutex (globalMutex, INET_TABLE_MUTEX_NAME) guards the table of
// entries; the entry data mutex (shMemHndlMutex) the entry and its links'
// exchange state; the server list mutex the list of open links.  Order:
// table, entry data, server list.  A callback queue's mutex is innermost
// (held only to add or take an item); its semaphore counts the items and its
// event wakes adders waiting for room.  The wait events only signal.
struct InetDriver_Handle {
    char instrumentName[64];
    Qzl_Int32 instrumentLu;
    char qvibName[64];
    Qzl_Int32 qvibLu;
    bool qvibEmulAllowed;
    Qzl_Int32 driverProcessId;
    Qzl_Int16 maxConnections;
    Qzl_Int32 driverId;
    Qzl_Int32 driverOperation;
    Qzl_Int32 serverOperation;
    Qzl_Int16 driverStatus;  // -1 opening, 0 open, 1 closed
    Qzl_Int32 sessionConnectCnt;
    QzlInet_Lid* openServerLids;
    void* qvibEmulHandle;
    Qzl_Int32 qvibIntrCount;
    Inet_Handle* qzlDrvrHandle;
    QzlInet_Lid* serverLid;
    bool registered;  // the names are in the library's interface registry
    named_mutex* globalMutex;           // the table of entries
    named_csem* clbkQueueSem;           // signal: counts the driver queue's items
    named_mutex* clbkQueueMutex;        // the driver queue (innermost)
    named_event* clbkQueueWaitEvent;    // signal: room in the driver queue, thread started
    named_mutex* serverListMutex;       // openServerLids and sessionConnectCnt
    named_mutex* shMemHndlMutex;        // the entry data mutex: this record and its links' waits
    named_event* driverWaitEvent;       // signal: wakes the driver side
    MemoryHandle shMemMgrHandle;
    InetDriver_Handle* inetNextDriver;
    InetClbk_Handle* driverClbkHandle;
    Drvr_MACNotify MACNotify;
    void* MACNotifyPtr;
    Drvr_RLCNotify RLCNotify;
    void* RLCNotifyPtr;
    Drvr_DCASNotify DCASNotify;
    void* DCASNotifyPtr;
    Drvr_GETNotify GETNotify;
    void* GETNotifyPtr;
    Drvr_SRQCNotify SRQCNotify;
    void* SRQCNotifyPtr;
    Drvr_UntermNotify untermNotify;
    void* untermNotifyPtr;
    Drvr_InterrNotify interrNotify;
    void* interrNotifyPtr;
    Drvr_DeadlockNotify deadlockNotify;
    void* deadlockNotifyPtr;
    Inet_ConnectNotify connectNotify;
    void* connectNotifyPtr;
    bool outputRequested;
    Qzl_UInt8 addressStatus;
    Mepe mx;                 // message-exchange state and brqReq
    bool mepeDriverSide;     // the side delivering the current event
    Qzl_UInt8 driverState;
    Qzl_UInt8 statusEnable, statusImage;
    bool putBlocked;
    Qzl_UInt8 busAddress;
    Qzl_UInt8 *boTop, *boBottom, *boFill, *boEnd;
    Qzl_Int16 boCode;
    const Qzl_UInt8* boSource;
    Qzl_UInt8* boEmpty;
    Qzl_Int32 boSCount;
    Qzl_Int32 boCCount;
    Qzl_Int32 boCRoom;
    Qzl_Int16 trCode;
    Inet_BiStruct* biStruct;
    Qzl_Int32 inBuffSize;
    Qzl_Int32 getChCount;
    Inet_BiStruct* getChStruct;
    Qzl_UInt16* getChPtr;
    Inet_BiStruct biStruct1, biStruct2;
};

struct QzlInet_IntfIntr {
    QzlInet_IntrIntf intrIntfClbkFunc;
    void* intrChannelPtr;
    void* intrEnablePtr;
    std::uint32_t intrEnableMask;
};

struct QzlInet_Lid {
    InetDriver_Handle* shMemDrvrHandle;
    // The entry's objects by name (see InetDriver_Handle), and the link's own
    // server queue.
    named_mutex* shMemHndlMutex;
    named_event* driverWaitEvent;
    named_event* linkWaitEvent;  // signal: this link's own wake-up
    named_mutex* serverListMutex;
    named_csem* drvQueueClbkSem;
    named_mutex* drvQueueClbkMut;
    named_event* drvQueueWaitEvent;
    named_csem* srvQueueClbkSem;   // signal: counts the server queue's items
    named_mutex* srvQueueClbkMut;  // the server queue (innermost)
    named_event* srvQueueWaitEvent;   // signal: room in the server queue
    InetClbk_Handle* clbkHandle;
    QzlInet_IntrSrq intrSrqClbkFunc;
    void* chanPointer;
    bool srqEnabled;
    void* enableHandle;
    QzlInet_IntfIntr intfIntrInfo;
    MemoryHandle shMemMgrHandle;
    void* qvibEmulHandle;
    bool validLinkId;
    QzlInet_Lid* savedLid;
    Qzl_Int32 savedServerOp;
    // Waiting, under the entry data mutex: the conditions waited on, whether
    // the event was set for this wait, and an abort asked meanwhile.
    std::uint8_t waitBits;
    bool inWait;
    bool woken;
    bool abortRequested;
    Qzl_Int32 operFlags;
    Qzl_Int32 requestSize;
    char termChar;
    char* data;
    Qzl_Int32* termReason;
    Qzl_Int32* actualSize;
    QzlInet_Lid* nextLid;
};

// Queue item: the routine with its own type, called through that type
// alone; parameters are pointer-sized (they carry addresses).  `clbkObject`
// is the mutex of a handle-closing item.
struct InetClbk_Element {
    Qzl_Int32 clbkOp;
    Qzl_Callback clbkRoutine;
    void* clbkObject;
    std::uintptr_t clbkParm1, clbkParm2;
    InetClbk_Element* nextClbkElement;
};

typedef Qzl_Int32 (*InetClbk_Dispatch)(void* dispatchHandle, const InetClbk_Element& item);

struct InetClbk_Handle {
    long clbkThread;
    std::atomic<bool> clbkThreadRunning;
    std::atomic<bool> clbkThreadTermFlag;
    named_csem* clbkSem;          // signal: counts the queued items
    named_mutex* clbkMutex;       // the queue and the blocked adders' count and flag
    named_event* clbkWaitEvent;   // signal: room again, or the thread started
    Qzl_Int32 srvrBlockedCnt;  // adders waiting for room (under clbkMutex)
    bool drvrBlockedFlag;
    Qzl_Int32 clbkQueueCnt;
    InetClbk_Element* clbkQueue;
    InetClbk_Element* clbkQueueTail;
    void* dispatchHandle;
    InetClbk_Dispatch clbkDispatch;
    InetDriver_Handle* shMemHandle;
    QzlInet_Lid* lid;
    bool driverQueue;
    MemoryHandle memMgr;
};

// Queue operation codes.
enum : Qzl_Int32 {
    CLBK_NONE = 10, CLBK_SRQC = 11, CLBK_MAC = 12, CLBK_RLC = 13, CLBK_DCAS = 14, CLBK_GET = 15, CLBK_UNTERM = 16,
    CLBK_INTERR = 17, CLBK_DEADLOCK = 18, CLBK_CALL = 19, CLBK_CONNECT = 20, CLBK_SRQ_INTR = 21,
    CLBK_INTF_INTR = 22, CLBK_CLOSE_HANDLES = 23, CLBK_LOCAL_MSG = 24,
};

// ---- open, table, named objects ---------------------------------------------------------
constexpr Qzl_Int32 INET_LONG_WAIT_MS = 3600000;
extern const char* const INET_TABLE_MUTEX_NAME;
void inet_createName(char* buffer, const char* prefix, std::uintptr_t num1, std::uintptr_t num2);
Qzl_Int32 inet_findDriverEntry(const char* deviceName, Qzl_Int32 devPrimAddr, Qzl_Int32* serverId,
                               Qzl_Int32* instPrimAddr, Qzl_Int32* sessType, InetDriver_Handle** entry);
void inet_closeDriverHandle(InetDriver_Handle* entry, MemoryHandle memMgr);
void inet_signalDriver(InetDriver_Handle* entry, bool isDriverProcess);
// The conditions some link waits on (entry data mutex held).
std::uint8_t inet_serverBlocked(InetDriver_Handle* entry);
// Wakes every link that waits on one of `conditions` (entry data mutex held).
void inet_wakeServers(InetDriver_Handle* entry, std::uint8_t conditions);
// The wake-ups of inet_wakeServers, given only once the entry data mutex is
// released: a link of higher priority woken under the mutex would run at
// once only to block on it.  Taken with the mutex held (the links are marked
// woken then), given after it is released.
class InetServerWakes {
public:
    InetServerWakes() = default;
    ~InetServerWakes() { give(); }   // none lost on an early return
    InetServerWakes(const InetServerWakes&) = delete;
    InetServerWakes& operator=(const InetServerWakes&) = delete;
    void take(InetDriver_Handle* entry, std::uint8_t conditions);
    void give();
private:
    static constexpr int kKept = 8;   // chosen: links woken after the release; more are woken at once
    named_event* events_[kKept] = {};
    int count_ = 0;
};
Inet_Handle* inet_handleOf(STREAM* s);

// ---- callbacks -----------------------------------------------------------------------------
Qzl_Int32 inet_createDrvClbkThread(InetDriver_Handle* entry);
void inet_closeDrvClbkThread(InetDriver_Handle* entry);
Qzl_Int32 inet_createSrvClbkThread(QzlInet_Lid* lid);
void inet_closeSrvClbkThread(QzlInet_Lid* lid);
Qzl_Int32 clbk_addQueueItem(InetClbk_Handle* h, Qzl_Int32 op, const Qzl_Callback& routine, std::uintptr_t p1,
                            std::uintptr_t p2, QzlInet_Lid* lid, bool isDriverProcess, void* object = nullptr);
void inet_clbkFreeQueueItems(InetClbk_Handle* h);
void inet_MACNotify(InetDriver_Handle* entry, Qzl_UInt8 addressStatus);
void inet_RLCNotify(InetDriver_Handle* entry, Qzl_UInt8 addressStatus, bool isDriverProcess);
void inet_DCASNotify(InetDriver_Handle* entry);
void inet_GETNotify(InetDriver_Handle* entry);
void inet_SRQCNotify(InetDriver_Handle* entry, Qzl_Int32 rsvValue, bool isDriverProcess);
void inet_UntermNotify(InetDriver_Handle* entry, bool isDriverProcess);
void inet_InterrNotify(InetDriver_Handle* entry, bool isDriverProcess);
void inet_DeadlockNotify(InetDriver_Handle* entry, bool isDriverProcess);
void inet_ConnectNotify(InetDriver_Handle* entry, Qzl_Int32 connectCount);
void inet_putCallRoutine(InetDriver_Handle* entry, void (*routine)(void*), void* userPointer, bool isDriverProcess);
Qzl_Int32 inet_srvSRQintr(InetDriver_Handle* entry, bool isDriverProcess);
Qzl_Int32 inet_srvINTFintr(InetDriver_Handle* entry, std::uint32_t interrupt, bool isDriverProcess);
void inet_postLocalMessage(InetDriver_Handle* entry);

// ---- input buffers and output ring -----------------------------------------------------------
LEX_CHAR inet_get_char(STREAM* s);
void inet_unget_char(STREAM* s);
Qzl_Int32 inet_get_block(STREAM* s, Qzl_UInt8* buffer, Qzl_Int32 max);
void inet_put_char(STREAM* s, Qzl_UInt16 c);
void inet_put_block(STREAM* s, const Qzl_UInt8* data, Qzl_Int32 count);
void inet_put_unbuff_block(STREAM* s, const Qzl_UInt8* data, Qzl_Int32 count);
void inet_put_call(STREAM* s, void (*routine)(void*), void* userPtr);
void inet_put_wait(STREAM* s);
void inet_process_output(InetDriver_Handle* entry);
bool test_output_available(InetDriver_Handle* entry);
void inet_discard_output(InetDriver_Handle* entry, bool isDriverProcess);
void inet_put_and_clear_input(InetDriver_Handle* entry, Qzl_UInt16 code, bool isDriverProcess);
void inet_clear_input(InetDriver_Handle* entry);

// ---- message exchange, control, status, serial poll ---------------------------------------
Qzl_Int32 inet_mepe(InetDriver_Handle* entry, Qzl_Int32 event, bool isDriverProcess);
Qzl_Int32 inet_user_mepe(Inet_Handle* h, Qzl_Int32 event, bool isDriverProcess);
void inet_restart_server(InetDriver_Handle* entry, bool isDriverProcess);
Drvr_IoWord inet_control(STREAM* s, Drvr_IoWord* io);
Drvr_IoWord inet_status(STREAM* s, Drvr_IoWord* io);
void inet_spoll_set(STREAM* s, Qzl_UInt8 bits);
void inet_spoll_clear(STREAM* s, Qzl_UInt8 bits);
Qzl_UInt8 inet_spoll_read(STREAM* s);
void inet_sen_set(STREAM* s, Qzl_UInt8 mask);
Qzl_UInt8 inet_sen_read(STREAM* s);
void inet_isr_spoll_bit_set(InetDriver_Handle* entry, Qzl_UInt8 bits, bool isDriverProcess);
void inet_isr_spoll_bit_clear(InetDriver_Handle* entry, Qzl_UInt8 bits, bool isDriverProcess);
Qzl_Int32 inet_report_hap(Inet_Handle* h, Qzl_Int32 index);

// ---- link layer, for the output routines -------------------------------------------------------
bool qzlinet_readBytes(InetDriver_Handle* entry, const Qzl_UInt8** outputPtr, Qzl_Int32* count, bool endOnLastChr);

// ---- the driver's shared memory manager (counted) -------------------------------------------
MemoryHandle inet_openMemMgr(Qzl_Int32* errorStatus);
void inet_closeMemMgr(MemoryHandle mgr);
