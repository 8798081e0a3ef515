// The USB device driver's shared records: its status codes, the transport
// thread's job, the callback records the transport hands the link layer, the
// scatter-gather list, the ring buffer, the product record, and the fields of
// the USBTMC class record that the link layer and its DMA halves read.
//
// Byte order: FIFO words carry the first stream byte in their high half;
// multi-byte fields on the wire (descriptors, USBTMC headers, setup packets)
// are little-endian and are read and written a byte at a time, never stored
// in host order over wire bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/iolib.h"
#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/drivers/drvr_core.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/drivers/mepe.h"
#include "qzl/usb_dr/usb_driver.h"
#include "qzl/usb_dr/usb_thread.h"

// ---- status of every driver operation --------------------------------------
enum USBDR_STATUS : int {
    UsbdrStatusSuccess = 0,
    UsbdrStatusDeadlock = 33,
    UsbdrStatusUnterminated = 34,
    UsbdrStatusInterrupted = 35,
    UsbdrStatus_inet_createMutex_Failed = 44,
    UsbdrStatus_usbll_rxDataBeingCopiedToCbuf = 58,
    UsbdrStatus_usbll_rxAllDataCopiedToCbuf = 59,
    UsbdrStatus_ProtocolViolationStallEndpoint = 65,
    UsbdrStatusFailed = 73,
};

// ---- the transport thread's job ------------------------------------------------
enum WakeupReason : uint32_t {
    WakeupReasonNone = 0,
    WakeupReasonIsr = 1,
    WakeupReasonTx = 2,
    WakeupReasonRx = 3,
    WakeupReasonAbort = 4,
    WakeupReasonCallback = 5,
};
enum USBLL_INTERRUPT : uint32_t {
    UsbLLint_ControlEndpointRx = 1,
    UsbLLint_ControlEndpointTx = 2,
    UsbLLint_Suspend = 4,
    UsbLLint_Resume = 8,
    UsbLLint_SOF_rx = 16,
    UsbLLint_ConfigChange = 32,
    UsbLLint_BusReset = 64,
    UsbLLint_SpeedChange = 128,
    UsbLLint_EnumComplete = 256,
    UsbLLint_Endpt = 512,
    UsbLLint_ALL = 65535,
};
enum PER_ENDPT_INTERRUPT : uint32_t {
    UsbLLint_EndptRx = 1,
    UsbLLint_EndptTx = 2,
    UsbLLint_EndptStall = 4,
    UsbLLint_EndptReset = 8,
    UsbLLint_EndptDmaRxStatusChange = 16,
    UsbLLint_EndptDmaTxStatusChange = 32,
    UsbLLint_EndptRxFifoAlmostFull = 64,
    UsbLLint_EndptTxFifoEmptyIntEnable = 128,
    UsbLLint_EndptNoInfo = 65535,
};
enum CALLBACK_REASON : uint32_t {
    UsbLLcb_BulkOUTotsGT0 = 0,
    UsbLLcb_BulkOUTComplete = 1,
    UsbLLcb_MEPEError = 2,
};

struct USBTL_JOB;
struct USBTL_JOB {
    uint32_t threadID;
    uint8_t endpt;
    named_csem* sem;
    WakeupReason wakeupReason;
    uint8_t done;
    union {
        struct {
            uint32_t abstractInterrupt;
            uint32_t abstractEndptInterrupt;
            uint32_t interruptStatus;
            uint32_t nBytesRxd;
            uint32_t nBytesTxd;
        } isr;
        struct {
            uint32_t nBytesToTx;
            const uint8_t* buf;
            USBTL_JOB* callingJob;   // the waiting writer's own record
        } tx;
        struct {
            CALLBACK_REASON callbackReason;
            uint32_t mepeError;
            uint32_t signal;
        } callback;
    } u;
};

// ---- USBTMC headers (wire layout, 12 bytes) ---------------------------------------
constexpr uint8_t MSGID_DEV_DEP_MSG_OUT = 1;
constexpr uint8_t MSGID_REQUEST_DEV_DEP_MSG_IN = 2;
constexpr uint8_t MSGID_VENDOR_SPECIFIC_OUT = 126;
constexpr uint8_t MSGID_REQUEST_VENDOR_SPECIFIC_IN = 127;
constexpr uint8_t MSGID_TRIGGER = 128;
constexpr uint8_t BOH_EOM_BIT = 0x01;
constexpr uint8_t BOH_TERMCHAR_BIT = 0x02;
constexpr uint8_t BIH_EOM_BIT = 0x01;

// The header as it arrived.  The transfer size of a DEV_DEP_MSG_OUT or a
// REQUEST_DEV_DEP_MSG_IN is kept apart in `transferSize`, in host order
// (read from the four little-endian wire bytes); `bytes` keeps the wire.
// Little-endian fields of wire bytes.
inline uint32_t usbLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t usbLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void usbPutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
struct UsbTmcBulkOutHdr {
    static constexpr uint32_t kSize = 12;   // the header on the wire
    uint8_t bytes[kSize];
    uint32_t transferSize;
    uint8_t msgID() const { return bytes[0]; }
    uint8_t bTag() const { return bytes[1]; }
    uint8_t bTagInverse() const { return bytes[2]; }
    bool tagsAgree() const { return uint8_t(~bTag()) == bTagInverse(); }
    // The transfer size as the wire has it, and written back there.
    uint32_t wireTransferSize() const { return usbLe32(bytes + 4); }
    void setWireTransferSize(uint32_t n) { usbPutLe32(bytes + 4, n); }
    uint8_t attributes() const { return bytes[8]; }
    bool eom() const { return attributes() & BOH_EOM_BIT; }
    uint8_t termChar() const { return bytes[9]; }
};
inline void usbPutLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Receive token ahead of each receive-buffer entry.
constexpr uint8_t RxTokenData = 1;
constexpr uint8_t RxTokenTrigger = 2;
struct RX_TOKEN {
    uint8_t tag;
    uint8_t aboAborted;
    uint16_t aboPadBytes;
};

// ---- ring buffer and scatter-gather list -------------------------------------------
struct CBUF;
using CbufRefill = void (*)(void* context, CBUF* cbuf);
struct CBUF {
    uint32_t capacity;
    uint32_t nBytesInBuffer;
    void* inputBufferAllocated;
    uint8_t* inputBuffer;
    uint32_t inputGetPosition;
    uint32_t inputFillPosition;
    CbufRefill refill;
    void* context;
    uint8_t cbufGetInProgress;
    uint8_t cbufFillInProgress;
};
struct SG_ITEM {
    uint8_t* addr;
    uint32_t length;
};
struct SG_LIST {
    uint32_t nElements;
    uint32_t nTotalLength;
    uint8_t dmaWidthInBytes;
    SG_ITEM item[4];
};

// ---- transmit tokens --------------------------------------------------------------
// One per put that cannot be merged with the one before.  The head token's
// data lies first in the transmit ring; every later token's whole record
// lies in the ring ahead of its data.
enum TxBufCmd : uint8_t {
    TxBufCmdNone = 0,
    TxBufCmdQzlPutBlock = 1,
    TxBufCmdQzlPutUnbufBlock = 2,
    TxBufCmdQzlPutCall = 3,
    TxBufCmdQzlPutWait = 4,
};
enum TxState : uint8_t { TxStateIdle = 0, TxStateWaitTc = 1, TxStateWaitSent = 2 };
struct TX_TOKEN {
    TxBufCmd cmd;
    TxState txState;
    bool bEOM;
    bool bFlush;
    bool bFillInProgress;   // its data is being copied with interrupts enabled
    bool bDiscard;
    uint8_t bTokenTag;      // 0: no token
    SG_LIST tokSgList;      // where its own record lies in the ring
    struct {
        SG_LIST sgList;     // where its held data lies (two pieces at most)
        const uint8_t* pAppBuf;
        uint32_t nBytesInCbuf;
        uint32_t nBytesToPutIntoCbuf;
    } u;
};

// ---- callback records of the transport ------------------------------------------------
struct RX_CALLBACK_PARMS {
    USBDR_STATUS (*func)(void* context, const UsbTmcBulkOutHdr* hdr, bool abortCallback);
    uint8_t msgID;
    CBUF* cbuf;
    void* context;
    uint8_t endpt;
    bool valid;
};
struct ITS_CALLBACK_PARMS {
    USBDR_STATUS (*func)(void* context, const UsbTmcBulkOutHdr* hdr, bool* handleLocked);
    void* context;
    uint8_t endpt;
    UsbTmcBulkOutHdr hdr;
    bool valid;
};
struct TX_DONE_CALLBACK_PARMS {
    void (*func)(void* context);
    void* context;
    bool valid;
};

// The transport's private data, as far as the link layer reads it.
struct USB_TL_PRIVATE_DATA {
    MSG_Q_ID jobq;
    RX_CALLBACK_PARMS rxCallbackDevDepMsg;
    ITS_CALLBACK_PARMS itsCallbackDevDepMsg;
};
extern USB_TL_PRIVATE_DATA tl;

// A control request's setup packet as the link layer passes it.
struct SETUP_DATA {
    uint8_t bmRequestType;
    uint8_t bRequest;
    uint16_t wValue, wIndex, wLength;   // host order
};

// ---- the class record's fields read here ------------------------------------------------
enum RequestStateMachineState : uint8_t { RSMS_idle = 0, RSMS_pending = 1, RSMS_doneStatusNotSent = 2 };
enum LocalRemoteType : uint8_t { LocalState = 0, RemoteState = 1, RemoteWithLockoutState = 2, LocalWithLockoutState = 3 };
enum LocalRemoteEventType : uint8_t {
    ReturnToLocal = 0,
    Suspended = 1,
    Trigger = 2,
    Clear = 3,
    LocalLockout = 4,
    GoToLocal = 5,
    RENdeAsserted = 6,
    otsGT0 = 7,   // a Bulk-OUT message with data arrived
};
enum RENStateType : uint8_t { deasserted = 0, asserted = 1 };
constexpr uint8_t ADDRESS_REMOTE = 0x80, ADDRESS_LOCKOUT = 0x40;
struct Usb_Handle;
struct INTERFACE_INFO;
using INTERFACE_INFO_RECORD = INTERFACE_INFO;
struct TMC488_INTERFACE {
    bool bHandleIsInUse;
    uint32_t openFlags;
    MemoryHandle memMgr;          // every allocation of the object goes through it
    void* hGenUsb;                // the generic layer's interface
    INTERFACE_INFO_RECORD* interfaceInfo;   // the interface found at open (endpoint numbers)
    const struct Usb_ProductSpecific* productSpecific;
    CBUF* txBuf;
    named_csem* waitRxSem;        // the parser sleeps here for input
    named_csem* waitTxSem;        // and here for room to put output
    named_mutex* txMutex;         // "usbTxMutex": the transmit state among tasks
    uint8_t* pBulkInHeaderAllocated;
    uint8_t* pLastBytePlusPadBytesAllocated;
    uint8_t* pLastBytePlusPadBytes;
    uint8_t* pBulkInSgListAllocated;
    SG_LIST* pBulkInSgList;       // item 0: the Bulk-IN header, 12 bytes
    TX_DONE_CALLBACK_PARMS bulkInDoneParms;
    std::atomic<MSG_Q_ID> intInQ;  // 2-byte notifications to the interrupt-IN thread; none once closing
    UsbThread hIntInThread;
    uint8_t m_StatusByte;         // service-request bits that found the queue full (stbMutex)
    named_mutex* stbMutex;        // m_StatusByte and the decision to queue
    Usb_Handle* drvrCoreHandle;
    bool serverBlocked;        // the link layer holds a header back: the input has overflowed
    CBUF* rxBuf;
    bool appWaitingRx;         // the parser sleeps for input
    bool appWaitingTxToCopyToken;   // the parser sleeps for room in the transmit ring
    bool appWaitingTxToCopyData;
    named_mutex* rxMutex;      // "usbRxMutex": the receive state among tasks
    // The receive parser's state (rxMutex, and the interrupt lock where the
    // link layer's interrupt also reads it).
    UsbTmcBulkOutHdr currentlyDrainingBulkOutHeader;
    RX_TOKEN currentRxToken;
    uint32_t nBulkOutTransferBytesDrained;
    bool validDrainingBulkOutHeader;
    int32_t rxAbortError;
    uint8_t rxBufState;        // RxBufStates
    bool rxDiscardInProgress;
    int32_t remainingRxDiscardBytes;
    RequestStateMachineState aboState;   // the three split transactions (the transport thread)
    uint8_t aboStatus;
    uint32_t abo_nBytesRxd;
    uint8_t abo_bTag;
    LocalRemoteType localRemoteState;
    RENStateType REN;
    uint8_t addressStatus;
    // The transmit state (txMutex among tasks, the interrupt lock against
    // the Bulk-IN completion).
    TX_TOKEN headTxToken;
    TX_TOKEN tailTxToken;
    uint32_t nTxTokensInCbuf;      // records held in txBuf
    uint32_t nTxChainableBytes;    // data bytes held in txBuf
    bool txBulkInSentIsrOccurred;  // a completion ran while the tail was being filled
    int32_t txAbortError;
    bool txHandleLocked;           // the running transmit entry's handle-lock flag
    UsbTmcBulkOutHdr txBulkOutHeaderWithIts;   // the held REQUEST_DEV_DEP_MSG_IN
    bool txBulkOutHeaderWithItsValid;          // a request waits to be served
    uint32_t nBulkInTransferBytesTxd;
    bool txBulkOutHeaderWithItsInUse;          // a transfer for it is under way
    uint8_t* pBulkInHeader;   // the current response's 12-byte Bulk-IN header (wire bytes)
    SG_LIST sgListData;
    RequestStateMachineState abiState;
    uint8_t abiStatus;
    uint32_t abi_nBytesTxd;
    uint8_t abi_bmABI;
    uint8_t abi_bTag;
    bool abi_dummyWriteTransferNotStarted;
    bool abi_dummyWriteTransferStarted;
    RequestStateMachineState clearState;
    uint8_t clearStatus;
    SETUP_DATA setupDataLeftPending;   // the last INITIATE_CLEAR
    uint8_t clear_bmClear;
    bool clear_dummyWriteTransferStarted;
};
// The class layer's one interface (set by its open, cleared by its close,
// read by the link layer at interrupt level) and its error state (0, or the
// driver error the message exchange holds until it is released).
struct TMC488_DRIVER {
    TMC488_INTERFACE* hTmc488[1] = {nullptr};
    int32_t tmc488_DriverState = 0;
};
extern TMC488_DRIVER tmc488Driver;

// ---- the class layer's operations used by the link layer and the transport ------------------
// Input and output may go on: the message exchange released its error.
void tmc488_driverStateReleased(TMC488_INTERFACE* intf);
// Bus suspend: the transmit path aborts what it does.
USBDR_STATUS tmc488_suspendBulkInActions();
USBDR_STATUS tmc488d_itsCallback(void* context, const UsbTmcBulkOutHdr* hdr, bool* handleLocked);
void tmc488_bulkInSent(void* context);
int tmc488_RmtSentCheck(void* context);
void tmc488_resumeBulkInActions();

enum MepeCallOrigin : int {
    MEPE_ISR_CALL = 0,
    MEPE_ISR_THREAD_CALL = 1,
    MEPE_PARSER_GET_CALL = 2,
    MEPE_PARSER_PUT_CALL = 3,
    MEPE_PARSER_CTRL_CALL = 4,
    MEPE_THREAD_CALL = 5,
};
// ---- the USB build's core handle ---------------------------------------------------------
// The core's fields first, then the USB device's.  The message exchange's
// fields change under the handle lock with interrupts locked, or at
// interrupt level; the notification queue and thread are set at open and
// cleared by the close.
struct Usb_Handle {
    Drvr_Core core;
    Drvr_SuspendResumeNotify suspendResumeNotify;
    void* suspendResumeNotifyPtr;
    Drvr_ActivityNotify activityNotify;
    void* activityNotifyPtr;
    int32_t abortInput;    // abort errors of the input and output paths, 0 for none
    int32_t abortOutput;
    Mepe mepe;             // mepeState and mepeBrqReq
    bool mepeIntsDisabled;         // the message exchange holds the interrupt lock
    int mepeIntLockKey;            // the key it took
    int* mepePtrIntLockKey;        // a caller's key it borrowed, or none
    MepeCallOrigin mepeCallOrigin;
    int32_t mepeCallBackError;
    bool* mepeHandleLocked;        // the running dispatch's handle-lock flag
    bool spollIntsDisabled;
    int32_t spollIntLockKey;
    Usb_ProductSpecific productSpecific;
    TMC488_INTERFACE* tmc488Interface;
    std::atomic<MSG_Q_ID> notifyQueue;   // none once the close has begun
    UsbThread notifyThread;
};
inline Usb_Handle* usbHandle(Drvr_Core* h) { return reinterpret_cast<Usb_Handle*>(h); }

// The driver's "(%s:%d) todo\n" for a case it does not handle.
#define USBDR_TODO() logMsg("(%s:%d) todo\n", reinterpret_cast<long>(__FILE__), __LINE__)
