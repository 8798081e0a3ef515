// The USB link layer: the only code that knows which chip and which DMA
// channels carry the traffic.  Start-up, the chip's interrupt causes (bulk
// OUT handled at interrupt level, the rest queued as jobs for the transport
// thread), the deferred procedure with the speed set-up, endpoint control,
// small writes, the interface query, packet counters, the USB interrupts
// and the recursive link-layer lock.
#pragma once

#include "qzl/usb_dr/usb_dr.h"

enum : uint8_t { ControlEndpt = 0, BulkOutEndpt = 2, BulkInEndpt = 6, IntInEndpt = 8 };
enum Sx2InterruptReason : uint16_t {
    READY_INT = 0x01,
    BUSACTIVITY_INT = 0x02,
    ENUMOK_INT = 0x04,
    FLAGS_INT = 0x20,
    EP0BUF_INT = 0x40,
    SETUP_INT = 0x80,
};

using USBLL_HANDLE = uintptr_t;

struct USBLL_PRIVATE_DATA {
    void* self;
    uint32_t baseAddress;
    named_csem* hTlSem;
    int8_t isHighSpeedCapable;
    named_mutex* hLinkLayerLock;   // the chip's registers among tasks
    int32_t linkLayerLocked;       // nesting count, under intLock
    TASK_ID lockingThreadID;       // owner, under intLock
    uint8_t descriptors[512];
    int8_t nConfigurations;

    // Shared with the bulk-OUT and DMA halves: written at interrupt level
    // or with interrupts locked.
    bool inHighSpeedConfig = false;
    uint32_t wMaxPacketSize = 512;
    uint32_t fifoSize = 1536;
    bool highSpeed = false;
    int32_t nPacketsReceived = 0, nPacketsSent = 0;
    int32_t usbInterruptsEnabled = 0;
    // Set at interrupt level, read by a task after its interrupt lock ends.
    std::atomic<bool> needToEnableIrq5{false};
    uint8_t ep6PktLenh = 0;
    uint8_t dmaChan1WidthInBytes = 1;
    bool endOfTransfer = false;

    // The bulk-OUT half (header processing, receive buffer).
    bool bulkOutTransferInProgress = false;
    uint64_t nFifoBytesToDrain = 0;   // counted wide: a size near 2^32 does not wrap
    UsbTmcBulkOutHdr currentBulkOutHeaderWithOTS{};
    int32_t currentBohWithOtsRxTokBufPos = 0, currentBohWithOtsBufPos = 0;
    bool needToCopyHeader = false;
    UsbTmcBulkOutHdr uncopiedBulkOutHeader{};
    bool bulkInTransferInProgress = false;
    UsbTmcBulkOutHdr currentSendDevDepMsg{};
    bool needToCopyBulkOutHeaderWithIts = false;
    UsbTmcBulkOutHdr uncopiedBulkOutHeaderWithIts{};
    bool bCommittedBulkInBytes = false;
    bool dmaChan0Active = false;

    // The bulk-IN DMA channel's run.
    uint32_t dmaChan1PartialSize = 0;
    uint32_t dmaChan1TotalTransfers = 0;
    uint32_t dmaChan1TotalBytes = 0;
    bool dmaChan1Active = false;
};
// The link layer's one record: the chip's handle and the transfer state its
// interrupt, bulk-OUT and DMA halves share with the transport.  The record
// has no lock of its own: the transfer state is written at interrupt level
// or with interrupts locked (intLock), the chip's registers under
// hLinkLayerLock.
extern USBLL_PRIVATE_DATA usbll;

struct USB_ENDPT_DESC_BYTES {
    uint8_t bytes[7];
};
struct ENDPT_CONFIG {
    USB_ENDPT_DESC_BYTES desc;
    uint32_t suggestedFifoSize;
    uint32_t actualHighSpeedFifoSize;
    uint32_t actualFullSpeedFifoSize;
    bool bDma;
};
struct INTERFACE_INFO {
    char name[32];
    int32_t numEndpoints;
    uint8_t bInterfaceClass, bInterfaceSubclass, bInterfaceProtocol;
    uint8_t bulkOutIdx, bulkInIdx, intInIdx;
    uint8_t bulkOutEndptNum, bulkInEndptNum, intInEndptNum;
    ENDPT_CONFIG endpt[9];
    bool highSpeed;
};

USBDR_STATUS usbll_init(named_csem* tlSem, USBLL_HANDLE* handle, INTERFACE_INFO* info, MSG_Q_ID jobq,
                        const Usb_ProductSpecific* product, MemoryHandle memMgr);
USBDR_STATUS usbll_getInterfaceInfo(USBLL_HANDLE handle, INTERFACE_INFO* info);
USBDR_STATUS usbll_flushDesc(USBLL_HANDLE handle);
USBDR_STATUS usbll_getSetupData(SETUP_DATA* setup);
USBDR_STATUS usbll_write(uint8_t endpt, const uint8_t* buf, uint32_t length, bool endOfXfer);
USBDR_STATUS usbll_read(uint8_t endpt, uint8_t* buf, uint32_t length, USBTL_JOB* job);
USBDR_STATUS usbll_PIO(uint8_t endpt, uint8_t* buf, uint32_t length, uint32_t* count);
USBDR_STATUS usbll_writeSgList(SG_LIST* list, const TX_DONE_CALLBACK_PARMS* done, int* lockKey);
uint32_t usbll_getMaxScatterGatherSegmentBytes();
USBDR_STATUS usbll_stallEndpoint(uint8_t endpt, bool flush);
USBDR_STATUS usbll_unstallEndpoint(uint8_t endpt);
USBDR_STATUS usbll_requestError();
USBDR_STATUS usbll_flushFifo(uint8_t endpt);
bool usbll_flushFifoCapable();
bool usbll_bulkInEmpty(uint8_t endpt);
bool usbll_bulkOutEmpty(uint8_t endpt);
USBDR_STATUS usbll_abortWrite(uint8_t endpt, uint32_t* bytes);
USBDR_STATUS usbll_abortWriteClear(uint8_t endpt);
USBDR_STATUS usbll_abortRead(uint8_t endpt, uint32_t* bytes);
USBDR_STATUS usbll_abortReadClear(uint8_t endpt);
USBDR_STATUS usbll_drainFifo(uint8_t endpt, uint32_t* bytes);
int32_t usbll_nBulkOutPacketsReceived();
int32_t usbll_nBulkInPacketsSent();
void usbll_updatePacketsReceived(uint32_t bytes);
void usbll_updatePacketsSent(uint32_t bytes);
USBDR_STATUS usbll_enableInterrupts();
USBDR_STATUS usbll_disableInterrupts();
USBDR_STATUS usbll_disconnect(bool disconnect);
USBDR_STATUS usbll_suspend(USBLL_HANDLE handle);
USBDR_STATUS usbll_close();
USBDR_STATUS usbll_queueMepeMsg(CALLBACK_REASON reason, uint32_t error, uint32_t event);
USBDR_STATUS usbll_lock();
USBDR_STATUS usbll_unlock();
STATUS usbll_isr(uint16_t cause);
USBDR_STATUS usbll_interruptDPC(USBTL_JOB* job);
// Enables UIC input 30 again when the DMA layer asked for it (after every
// end of an interrupt lock).
void usbll_enableIrq30IfNeeded();
// Queues a job for the transport thread without waiting; false when refused.
bool usbll_sendJob(const USBTL_JOB& job);

// ---- bulk OUT (header processing, receive buffer) --------------------------------

USBDR_STATUS usbll_readAndProcessBOH(bool calledFromTask, int* lockKey, bool* handleLocked);
// True while a task holds a header it has read from FIFO2 and has opened
// interrupts for the message exchange: the FLAGS cause then leaves FIFO2 to
// that task (it would read the message's data as the next header), which
// looks at FIFO2 again when it is done.  Called by the FLAGS cause.
bool usbll_deferFlagsCause();
USBDR_STATUS usbll_rxIsr(RX_CALLBACK_PARMS* parms, UsbTmcBulkOutHdr* hdr, bool calledFromTask, int* lockKey,
                         bool* handleLocked);
USBDR_STATUS usbll_txIsr(ITS_CALLBACK_PARMS* parms, UsbTmcBulkOutHdr* hdr, bool calledFromTask, int* lockKey,
                         bool* handleLocked);
USBDR_STATUS usbll_refillRxCbuf(void* context, CBUF* cbuf, int* lockKey, bool* handleLocked);
USBDR_STATUS usbll_rxBufFull(TMC488_INTERFACE* intf, bool calledFromTask, int* lockKey, bool* handleLocked);

// ---- the DMA channels --------------------------------------------------------------
USBDR_STATUS initDmaChan0(MemoryHandle memMgr);
USBDR_STATUS startDmaChan0(CBUF* cbuf, uint32_t length, RX_CALLBACK_PARMS* parms);
void isrDmaChan0(long);
USBDR_STATUS stopDmaChan0(uint32_t* bytes);
USBDR_STATUS closeDma(MemoryHandle memMgr);
USBDR_STATUS initDmaChan1(MemoryHandle memMgr);
USBDR_STATUS startDmaChan1(const uint8_t* buf, uint32_t length, bool endOfXfer, const TX_DONE_CALLBACK_PARMS* done);
USBDR_STATUS startDmaChan1SgList(SG_LIST* list, const TX_DONE_CALLBACK_PARMS* done, int* lockKey);
void isrDmaChan1(long);
void isrBulkInEmptyFlag(long);
USBDR_STATUS stopDmaChan1(uint32_t* bytes);
void closeDmaChan1(MemoryHandle memMgr);
// The FLAGS cause while a bulk-OUT run waits for its last word: takes it and
// ends the run; false when there is no such run or no data yet.
bool dmaChan0TakeLastWord();
