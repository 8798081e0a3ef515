/*
 * Runs the transport thread between the link layer and the USB class code. Jobs from interrupt
 * level and from callbacks arrive on tl.jobq; the thread takes them one at a time, lets
 * usbll_interruptDPC look at interrupt jobs first, and then calls the class or wakes a writer.
 * usbtl_write puts a record in its endpoint's queue, starts the transfer and sleeps until the
 * thread matches a completion to that record. usbtl_init must come before the callbacks are
 * registered, and usbtl_close ends the thread by deleting its queue.
 */
#include "qzl/usb_dr/usbtl.h"

#include <algorithm>

#include "platform/iolib.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/tmc488d_rx.h"
#include "qzl/usb_dr/usb_local_remote.h"
#include "qzl/usb_dr/usb_mepe.h"

USB_TL_PRIVATE_DATA tl{};

namespace {

// Jobs queued by the link layer and not yet taken: 0 or 1 Bulk-OUT-complete.
uint16_t bulkOutCompleteMsg = 0;
SETUP_DATA previousSetupData{};   // the last control request looked at

constexpr int TL_PRIORITY = -3;
constexpr int TL_STACK = 8192;
// A step and not a limit: when it runs out, usbtl_write notes an empty FIFO in the history and
// goes on waiting.
constexpr int WRITE_WAIT_STEP_MS = 10000;

// The rest of the transport's one instance (the link layer reads `tl`).
struct TransportPrivate {
    USBLL_HANDLE linkLayerHandle;
    UsbThread thread;
    named_csem* hThreadSem;
    named_csem* writeSem;     // writers wait here for their completion
    MemoryHandle memMgr;
    // Source of the piece sizes in usbtl_write. All zero until usbtl_getInterface has succeeded
    // once.
    INTERFACE_INFO interfaceInfo;
    // One queue per endpoint number, holding the records of writers whose transfer has not
    // completed yet.
    MSG_Q_ID endptq[USBTL_ENDPOINTS];
};
TransportPrivate priv{};

// Deleting the queue gives the first error to a receive that is already waiting, and the second to
// one that starts afterwards. Either way the thread has to end.
bool gone(int e) { return e == S_objLib_OBJ_DELETED || e == S_objLib_OBJ_ID_ERROR; }

// Matches a completion with the oldest waiting writer of the same endpoint. The record in the
// queue is a copy, so the result goes through callingJob into the job on the writer's own stack.
void writerDone(const USBTL_JOB& job) {
    uint8_t ep = job.endpt < USBTL_ENDPOINTS ? job.endpt : 0;
    hist_add("tl thread,tlDPC, abstractEndptInterrupt = UsbLLint_EndptTx");
    USBTL_JOB writer{};
    // A completion with no writer waiting (a dummy transfer of an abort)
    // finds the queue empty: waiting for one would stop the thread for good.
    if (priv.endptq[ep] == nullptr ||
        msgQReceive(priv.endptq[ep], reinterpret_cast<char*>(&writer), sizeof writer, NO_WAIT) != int(sizeof writer)) {
        hist_addx("tl DPC, no writer waits, nBytesTxd", job.u.isr.nBytesTxd);
        return;
    }
    hist_addx("tl DPC, nBytesTxd", job.u.isr.nBytesTxd);
    USBTL_JOB* calling = writer.u.tx.callingJob;
    calling->wakeupReason = WakeupReasonTx;
    calling->u.isr.nBytesTxd = job.u.isr.nBytesTxd;
    // The release comes last: once awake, the writer reads its job and may leave the function that
    // holds it, so nothing may be written there afterwards.
    if (writer.sem) {
        calling->done = 1;
        inet_releaseSemaphore(writer.sem, 1);
    }
}

// Only a request error stalls the endpoint. If the setup bytes could not be read, there is no
// request to refuse and the endpoint is left alone.
void controlRequest() {
    hist_add("tl thread,tlDPC,ControlEndpointRx");
    if (usbtl_xControlEndpointRequest() == UsbdrStatus_RequestError) usbtl_stall(&tl, ControlEndpt);
}

// Gets the interrupt jobs that usbll_interruptDPC left open. A suspend informs the class and then
// stops the work in both bulk directions, whereas a resume just informs it.
void interruptDPC(const USBTL_JOB& job) {
    switch (job.u.isr.abstractInterrupt) {
        case UsbLLint_Endpt:
            hist_add("tl thread,tlDPC,UsbLLint_Endpt");
            if (job.u.isr.abstractEndptInterrupt == UsbLLint_EndptTx) writerDone(job);
            break;
        case UsbLLint_ControlEndpointRx: controlRequest(); break;
        case UsbLLint_Suspend:
            hist_add("tl thread,tlDPC,Suspend");
            tmc488_suspendNotify(true);
            tmc488_suspendBulkOutActions();
            tmc488_suspendBulkInActions();
            break;
        case UsbLLint_Resume:
            hist_add("tl thread,tlDPC,Resume");
            tmc488_suspendNotify(false);
            break;
        case UsbLLint_ControlEndpointTx: hist_add("tl thread,tlDPC,ControlEndpointTx"); break;
        case UsbLLint_SOF_rx: hist_add("tl thread,tlDPC,SOF"); break;
        case UsbLLint_ConfigChange: hist_add("tl thread,tlDPC,ConfigChange"); break;
        case UsbLLint_BusReset: hist_add("tl thread,tlDPC,BusReset"); break;
        case UsbLLint_SpeedChange: hist_add("tl thread,tlDPC,SpeedChange"); break;
        case UsbLLint_EnumComplete: hist_add("tl thread,tlDPC,EnumComplete"); break;
        default: break;
    }
}

// Lowers the pending count before the class handles the completion, so that one arriving during
// the handling queues a new job and is not taken for the one in progress. The receive mutex covers
// the count and is free again when tmc488_BulkOUTComplete is called. Without an interface the
// count still goes down, or no further completion would ever be queued.
void bulkOutComplete() {
    hist_add("tl thread, UsbLLcb_BulkOUTComplete");
    TMC488_INTERFACE* intf = tmc488Driver.hTmc488[0];
    named_mutex* rx = intf ? intf->rxMutex : nullptr;
    if (rx) inet_lockMutex(rx, -1);
    int key = intLock();
    if (bulkOutCompleteMsg > 0) --bulkOutCompleteMsg;
    intUnlock(key);
    usbll_enableIrq30IfNeeded();
    if (rx) inet_unlockMutex(rx);
    if (intf) tmc488_BulkOUTComplete(intf);
}

void callback(const USBTL_JOB& job) {
    hist_add("tl thread,Callback");
    switch (job.u.callback.callbackReason) {
        case UsbLLcb_BulkOUTotsGT0:
            hist_add("tl thread, UsbLLcb_BulkOUTotsGT0");
            tmc488_BulkOUTotsGT0();
            break;
        case UsbLLcb_BulkOUTComplete: bulkOutComplete(); break;
        case UsbLLcb_MEPEError:
            hist_add("tl thread, UsbLLcb_MEPEError");
            tmc488_MEPE(job.u.callback.mepeError, job.u.callback.signal);
            break;
        default: hist_add("tl thread, UsbLLcb_INVALID!!!"); break;
    }
}

// Interrupt jobs pass through the link layer first, because it may finish them or change their
// kind, as it does when an enumeration becomes a resume. Callback jobs go straight to their
// handler.
void dispatch(USBTL_JOB& job) {
    hist_add("tl thread, new job");
    job.done = 0;
    switch (job.wakeupReason) {
        case WakeupReasonIsr:
            hist_add("tl thread,isr");
            usbll_interruptDPC(&job);
            if (!job.done) interruptDPC(job);
            break;
        case WakeupReasonCallback: callback(job); break;
        case WakeupReasonAbort: hist_add("tl thread, WakeupReasonAbort"); break;
        default: hist_add("tl thread, WakeupReason default"); break;
    }
}

void thread(void*) {
    MSG_Q_ID q = tl.jobq;   // taken once: the close deletes it to end the thread
    for (;;) {
        int waiting = msgQNumMsgs(q);
        // A long queue is noted in the history and nothing is dropped.
        if (waiting > 9) hist_addx("too many msgs in tl q", uint32_t(waiting));
        USBTL_JOB job{};
        int n = msgQReceive(q, reinterpret_cast<char*>(&job), sizeof job, WAIT_FOREVER);
        if (n == ERROR && gone(errnoGet())) return;
        if (n != int(sizeof job)) {
            USBDR_TODO();
            continue;
        }
        dispatch(job);
    }
}

// Standard requests: the chip answers those it knows and passes on what it
// does not (a descriptor it does not hold, the status of an absent endpoint,
// a request USB does not define); the halt features go to the class, and
// every other one is a request error, stalled at once, so the host is never
// left waiting out its time limit for an answer no one gives.
USBDR_STATUS standardRequest(const SETUP_DATA& s) {
    bool halt = s.bRequest == USB_REQUEST_CLEAR_FEATURE || s.bRequest == USB_REQUEST_SET_FEATURE;
    // Both conditions are needed: a SET_FEATURE for anything but the endpoint halt is refused like
    // any other standard request.
    if (!halt || s.wValue != USB_FEATURE_ENDPOINT_HALT) return UsbdrStatus_RequestError;
    tmc488_controlEndpointRequest(&s);
    return UsbdrStatusSuccess;
}

USBDR_STATUS failTodo() {
    USBDR_TODO();
    return UsbdrStatusFailed;
}

}  // namespace

uint16_t usbtl_pendingBulkOutComplete() { return bulkOutCompleteMsg; }
SETUP_DATA usbtl_previousSetupData() { return previousSetupData; }

// The queues come before usbll_init, which hooks the interrupt that fills them, and the thread
// starts once the link layer is up. A job that arrives in between waits in the queue.
USBDR_STATUS usbtl_init(USBTL_HANDLE* handle, const Usb_ProductSpecific* productSpecific, MemoryHandle memMgr) {
    *handle = &tl;
    priv.memMgr = memMgr;
    std::int32_t err = 0;
    priv.hThreadSem = inet_createSemaphore(0, 100, "usbtl_Sem", &err);
    priv.writeSem = priv.hThreadSem ? inet_createSemaphore(0, 100, nullptr, &err) : nullptr;
    if (priv.writeSem == nullptr) return UsbdrStatus_inet_createSemaphore_Failed;
    tl.jobq = msgQCreate(USBTL_QUEUE_JOBS, sizeof(USBTL_JOB), MSG_Q_FIFO);
    if (tl.jobq == nullptr) USBDR_TODO();
    for (MSG_Q_ID& q : priv.endptq)
        if ((q = msgQCreate(USBTL_QUEUE_JOBS, sizeof(USBTL_JOB), MSG_Q_FIFO)) == nullptr) USBDR_TODO();
    USBDR_STATUS s =
        usbll_init(priv.hThreadSem, &priv.linkLayerHandle, &priv.interfaceInfo, tl.jobq, productSpecific, memMgr);
    if (s != UsbdrStatusSuccess) return s;
    if (!usbThreadStart(&priv.thread, thread, nullptr, TL_PRIORITY, TL_STACK)) return UsbdrStatus_ThreadCreateFailed;
    // Both callbacks start out invalid, so one registered before this point would be lost.
    tl.rxCallbackDevDepMsg.valid = false;
    tl.itsCallbackDevDepMsg.valid = false;
    return UsbdrStatusSuccess;
}

// The handle matters again at the end, when usbtl_close passes it to closeDma.
USBDR_STATUS usbtl_setMemMgr(USBTL_HANDLE, MemoryHandle memMgr) {
    priv.memMgr = memMgr;
    return UsbdrStatusSuccess;
}

USBDR_STATUS usbtl_close() {
    USBDR_STATUS s = usbll_close();   // off the bus, and its lock goes
    USBDR_STATUS result = UsbdrStatusSuccess;
    // The thread ends before the DMA channels go: the disconnect's suspend
    // job stops them.
    MSG_Q_ID q = tl.jobq;
    // Cleared before the queue is deleted, so that usbtl_queueBulkOutCompleteMsg finds null and
    // reports a failure instead of sending to a deleted queue.
    tl.jobq = nullptr;
    if (q) msgQDelete(q);
    // The wait is bounded. If the thread has not ended by then, the DMA channels stay open, as it
    // might still be using them.
    bool ended = usbThreadJoin(&priv.thread, USB_THREAD_END_MS);
    if (!ended) result = failTodo();
    else closeDma(priv.memMgr);
    // When the link layer did not close properly, the writer queues and semaphores are kept and
    // its status is returned.
    if (s != UsbdrStatusSuccess) return s;
    for (MSG_Q_ID& e : priv.endptq) {
        if (e) msgQDelete(e);
        e = nullptr;
    }
    for (named_csem** sem : {&priv.hThreadSem, &priv.writeSem}) {
        if (*sem == nullptr) continue;
        // The release lets go a writer that is still waiting. Its job then still says
        // WakeupReasonNone, so usbtl_write returns a failure.
        if (inet_releaseSemaphore(*sem, 1) != 0 || inet_closeSemaphore(*sem) != 0) result = UsbdrStatusFailed;
        *sem = nullptr;
    }
    return result;
}

USBDR_STATUS usbtl_getInterface(USBTL_HANDLE, INTERFACE_INFO* info) {
    USBDR_STATUS s = usbll_getInterfaceInfo(priv.linkLayerHandle, info);
    if (s == UsbdrStatusSuccess) priv.interfaceInfo = *info;
    return s;
}

// Control data go out in one call without waiting. Other data are sent in pieces no larger than
// the endpoint's configured size, with a sleep until each has completed: with 131072, a write of
// 300000 bytes goes as 131072, 131072 and 37856. *actual grows with each piece, so it is valid
// after a failure too. A length of 0 on a bulk endpoint returns success without starting a
// transfer.
USBDR_STATUS usbtl_write(USBTL_HANDLE, uint8_t endpt, const uint8_t* buf, uint32_t length, bool endOfTransfer,
                         uint32_t* actual) {
    *actual = 0;
    if (endpt == ControlEndpt) {
        USBDR_STATUS s = usbll_write(endpt, buf, length, endOfTransfer);
        if (s == UsbdrStatusSuccess) *actual = length;
        return s;
    }
    if (endpt >= USBTL_ENDPOINTS) return UsbdrStatusFailed;
    const ENDPT_CONFIG& c = priv.interfaceInfo.endpt[endpt];
    uint32_t fifo = usbll.inHighSpeedConfig ? c.actualHighSpeedFifoSize : c.actualFullSpeedFifoSize;
    hist_addx("tlw fifoCapacity", fifo);
    if (fifo == 0) fifo = length;   // no interface looked up: one piece
    USBDR_STATUS status = UsbdrStatusSuccess;
    uint32_t remaining = length;
    const uint8_t* at = buf;
    while (remaining > 0) {
        USBTL_JOB job{};
        job.endpt = endpt;
        job.sem = priv.writeSem;
        job.wakeupReason = WakeupReasonNone;
        // The queue copies the record, so it carries the address of this job, where writerDone
        // leaves the result. The job must therefore stay in place until the completion has come.
        job.u.tx = {remaining, at, &job};
        // Queued before the transfer starts, because a completion may come before usbll_write
        // returns and would find no writer.
        if (msgQSend(priv.endptq[endpt], reinterpret_cast<const char*>(&job), sizeof job, NO_WAIT, MSG_PRI_NORMAL) != OK)
            USBDR_TODO();
        uint32_t piece = std::min(remaining, fifo);
        // The end mark goes with the last piece alone; set on an earlier one, it would end the
        // host's transfer too soon.
        status = usbll_write(endpt, at, piece, endOfTransfer && piece == remaining);
        if (status != UsbdrStatusSuccess) return status;
        hist_add("tlw waitSem");
        while (inet_waitSemaphore(priv.writeSem, WRITE_WAIT_STEP_MS) == DRVR_ERR_IO_TIMEOUT)
            if (usbll_bulkInEmpty(endpt)) hist_add("tlw waitSem timeout, bulk-IN FIFO is empty!");
        hist_add("tlw waitSem sig'd");
        if (job.wakeupReason == WakeupReasonTx) {
            // Capped so that a completion reporting more than was left cannot make the unsigned
            // remainder wrap. If less than the piece was sent, the next round starts at the first
            // unsent byte.
            uint32_t sent = std::min(job.u.isr.nBytesTxd, remaining);
            *actual += sent;
            at += sent;
            remaining -= sent;
            hist_addx("tlw, remainder", remaining);
            if (sent == 0) return UsbdrStatusFailed;   // nothing moved: no progress to wait for
        } else if (job.wakeupReason == WakeupReasonAbort) {
            hist_add("tlw, abort");
            logMsg("tlw, abort\n");
            return UsbdrStatus_Aborted;
        } else {
            hist_add("tlw, default");
            return UsbdrStatusFailed;
        }
    }
    return status;
}

USBDR_STATUS usbtl_read(USBTL_HANDLE, uint8_t, uint8_t*, uint32_t, uint32_t* actual) {
    *actual = 0;   // Bulk-OUT data reach the class only through the receive callback
    return UsbdrStatusFailed;
}

// Keeps a copy of the caller's parameters and marks it valid whatever the caller's own flag says,
// so the caller's structure may go afterwards.
USBDR_STATUS usbtl_registerRxCallback(uint8_t, const RX_CALLBACK_PARMS* parms) {
    tl.rxCallbackDevDepMsg = *parms;
    tl.rxCallbackDevDepMsg.valid = true;
    return UsbdrStatusSuccess;
}

USBDR_STATUS usbtl_registerItsCallback(uint8_t, const ITS_CALLBACK_PARMS* parms) {
    tl.itsCallbackDevDepMsg = *parms;
    tl.itsCallbackDevDepMsg.valid = true;
    return UsbdrStatusSuccess;
}

// Keeps at most one completion job in the queue. The interrupt lock makes the test and the mark
// one step, since two callers could otherwise both see 0. A call that finds one pending returns
// success, because that job will cover it, and a refused send leaves the count at 0 so that the
// next call tries again.
USBDR_STATUS usbtl_queueBulkOutCompleteMsg() {
    int key = intLock();
    USBDR_STATUS result = UsbdrStatusSuccess;
    if (bulkOutCompleteMsg == 0) {
        hist_add("usbtl_queueBulkOutComplete");
        USBTL_JOB j{};
        j.wakeupReason = WakeupReasonCallback;
        j.u.callback = {UsbLLcb_BulkOUTComplete, 0, 0};
        MSG_Q_ID q = tl.jobq;
        if (q && msgQSend(q, reinterpret_cast<const char*>(&j), sizeof j, NO_WAIT, MSG_PRI_NORMAL) == OK) {
            bulkOutCompleteMsg = 1;
        } else {
            logMsg("usbtl_queueBulkOutComplete() - error sending msg to service task.\n", errnoGet());
            result = UsbdrStatusFailed;
        }
    }
    intUnlock(key);
    // Runs after the interrupt lock has ended, as a request to enable input 30 may have been made
    // meanwhile.
    usbll_enableIrq30IfNeeded();
    return result;
}

USBDR_STATUS usbtl_stall(USBTL_HANDLE, uint8_t endpoint) { return usbll_stallEndpoint(endpoint, false); }
USBDR_STATUS usbtl_unstall(USBTL_HANDLE, uint8_t endpoint) { return usbll_unstallEndpoint(endpoint); }
USBDR_STATUS usbtl_flushDesc(USBTL_HANDLE) { return usbll_flushDesc(priv.linkLayerHandle); }

// Fetches the setup packet and sends it on by its type. The packet is remembered before it is
// judged, so usbtl_previousSetupData also shows a request that was refused. The caller turns
// UsbdrStatus_RequestError into a stall.
USBDR_STATUS usbtl_xControlEndpointRequest() {
    SETUP_DATA s{};
    USBDR_STATUS r = usbll_getSetupData(&s);
    if (r != UsbdrStatusSuccess) return r;
    previousSetupData = s;
    // Bits 6 and 5 hold the request type: 0 standard, 1 class, 2 vendor, 3 reserved. For 0xA1,
    // 0xA1 >> 5 is 5 and 5 & 3 is 1, a class request.
    switch ((s.bmRequestType >> 5) & 3) {
        case 0: return standardRequest(s);
        case 1:
        case 2: tmc488_controlEndpointRequest(&s); return UsbdrStatusSuccess;
        default: return UsbdrStatus_RequestError;
    }
}
