// The class's control requests on endpoint 0: the USBTMC and USB488
// requests with the three split transactions (abort Bulk-OUT, abort
// Bulk-IN, clear), the endpoint-halt features, and vendor requests refused.
// Runs on the transport thread; the split machines' fields are its own.
#include "qzl/usb_dr/tmc488_control.h"

#include <cstring>

#include "platform/iolib.h"
#include "qzl/usb_dr/tmc488_488.h"
#include "qzl/usb_dr/tmc488d_rx.h"
#include "qzl/usb_dr/tmc488d_tx.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/usb_hooks.h"
#include "qzl/usb_dr/usb_local_remote.h"
#include "qzl/usb_dr/usb_notify.h"
#include "qzl/usb_dr/usb_open.h"
#include "qzl/usb_dr/usbtl.h"

namespace {

constexpr uint16_t BULK_OUT_ADDRESS = 0x02, BULK_IN_ADDRESS = 0x86, INTERRUPT_IN_ADDRESS = 0x88;
constexpr int RESPONSE_BYTES = 64;

struct Request {
    TMC488_INTERFACE* t;
    const SETUP_DATA& s;
    uint8_t response[RESPONSE_BYTES] = {};
};

// Sends the answer, never more than the host asked for.
USBDR_STATUS answer(Request& r, uint32_t n) {
    uint32_t len = n < r.s.wLength ? n : r.s.wLength;
    return usbll_write(ControlEndpt, r.response, len, true);
}

USBDR_STATUS stall() {
    usbll_requestError();
    return UsbdrStatusFailed;
}

// Whether a new request may run while a split transaction is open; only the
// first open machine (clear, abort Bulk-OUT, abort Bulk-IN) is looked at.
bool checkPendingClassRequest(TMC488_INTERFACE* t, const SETUP_DATA& s, uint8_t* response) {
    auto look = [&](RequestStateMachineState& state, bool clearAbandons) {
        if (state == RSMS_pending && !clearAbandons) {
            response[0] = STATUS_SPLIT_IN_PROGRESS;
            return false;
        }
        if (state != RSMS_pending && state != RSMS_doneStatusNotSent)
            logMsg("tmc488Control.c,line:0x%x\n", __LINE__);
        state = RSMS_idle;
        return true;
    };
    bool isClear = s.bRequest == INITIATE_CLEAR;
    if (t->clearState != RSMS_idle) return look(t->clearState, false);
    if (t->aboState != RSMS_idle) return look(t->aboState, isClear);
    if (t->abiState != RSMS_idle) return look(t->abiState, isClear);
    return true;
}

void queueActivity(TMC488_INTERFACE* t) {
    Usb_Handle* h = t->drvrCoreHandle;
    if (h == nullptr) return;
    NOTIFY_JOB job{};
    job.wakeupReason = WakeupReasonCallback;
    job.notifyReason = UsbDCcb_ACTIVITY;
    job.notify.activity.function = h->activityNotify;
    job.notify.activity.flag = INDICATOR_PULSE;
    job.notify.activity.context = h->activityNotifyPtr;
    usb_queueNotifyMsg(h, &job);
}

// A CHECK request's status by its machine: split in progress while another
// machine is open (`blocked`), not in progress when idle, `pending` fills a
// pending one, a done one reports its status and goes idle.
template <class Pending>
void checkStatus(RequestStateMachineState& state, uint8_t doneStatus, bool blocked, uint8_t* response,
                 Pending pending) {
    if (blocked) {
        response[0] = STATUS_SPLIT_IN_PROGRESS;
        return;
    }
    switch (state) {
        case RSMS_idle: response[0] = STATUS_SPLIT_NOT_IN_PROGRESS; break;
        case RSMS_pending: pending(); break;
        case RSMS_doneStatusNotSent:
            response[0] = doneStatus;
            state = RSMS_idle;
            break;
        default: USBDR_TODO(); break;
    }
}

// INITIATE_ABORT_BULK_OUT and _IN: a tag 1..255 for the endpoint's address
// and room for the 2-byte answer, else a stall; performed, the machine is
// pending and `abort` fills the answer.
template <class Abort>
USBDR_STATUS initiateAbort(Request& r, uint16_t address, RequestStateMachineState& state, Abort abort) {
    const SETUP_DATA& s = r.s;
    if (s.wValue < 1 || s.wValue > 255 || s.wIndex != address || s.wLength < 2) return stall();
    if (checkPendingClassRequest(r.t, s, r.response)) {
        state = RSMS_pending;
        abort();
    }
    return answer(r, 2);
}

USBDR_STATUS initiateAbortBulkOut(Request& r) {
    return initiateAbort(r, BULK_OUT_ADDRESS, r.t->aboState, [&] {
        r.t->abo_bTag = uint8_t(r.s.wValue);
        tmc488_initiateAbortBulkOut(r.t, &r.s, r.response);
    });
}

USBDR_STATUS checkAbortBulkOutStatus(Request& r) {
    const SETUP_DATA& s = r.s;
    if (s.wValue != 0 || s.wIndex != BULK_OUT_ADDRESS || s.wLength < 8) return stall();
    TMC488_INTERFACE* t = r.t;
    checkStatus(t->aboState, t->aboStatus, t->clearState != RSMS_idle || t->abiState != RSMS_idle, r.response,
                [&] { r.response[0] = STATUS_PENDING; });
    usbPutLe32(r.response + 4, t->abo_nBytesRxd);
    return answer(r, 8);
}

USBDR_STATUS initiateAbortBulkIn(Request& r) {
    return initiateAbort(r, BULK_IN_ADDRESS, r.t->abiState,
                         [&] { tmc488_initiateAbortBulkIn(r.t, &r.s, r.response); });
}

USBDR_STATUS checkAbortBulkInStatus(Request& r) {
    const SETUP_DATA& s = r.s;
    if (s.wValue != 0 || s.wIndex != BULK_IN_ADDRESS || s.wLength < 8) return stall();
    TMC488_INTERFACE* t = r.t;
    checkStatus(t->abiState, t->abiStatus, t->clearState != RSMS_idle || t->aboState != RSMS_idle, r.response, [&] {
        // Done once the host has read what the FIFO held.
        bool empty = usbll_bulkInEmpty(BulkInEndpt);
        r.response[0] = empty ? STATUS_SUCCESS : STATUS_PENDING;
        r.response[1] = empty ? 0 : 1;
        if (empty) t->abiState = RSMS_idle;
    });
    usbPutLe32(r.response + 4, t->abi_nBytesTxd);
    return answer(r, 8);
}

void clearWaitingStatusBits(TMC488_INTERFACE* t) {
    bool task = !intContext();
    if (task) inet_lockMutex(t->stbMutex, -1);
    t->m_StatusByte = 0;
    if (task) inet_unlockMutex(t->stbMutex);
}

USBDR_STATUS initiateClear(Request& r) {
    TMC488_INTERFACE* t = r.t;
    clearWaitingStatusBits(t);
    if (!checkPendingClassRequest(t, r.s, r.response)) return answer(r, 1);
    t->clearState = RSMS_pending;
    t->setupDataLeftPending = r.s;
    r.response[0] = STATUS_SUCCESS;
    USBDR_STATUS sent = answer(r, 1);
    tmc488_localRemoteEvent(t, Clear);
    if (t->drvrCoreHandle) usb_deviceClear(t->drvrCoreHandle);
    return sent;
}

USBDR_STATUS checkClearStatus(Request& r) {
    const SETUP_DATA& s = r.s;
    if (s.wLength < 2 || s.wValue != 0) return stall();
    TMC488_INTERFACE* t = r.t;
    checkStatus(t->clearState, t->clearStatus, t->abiState != RSMS_idle || t->aboState != RSMS_idle, r.response,
                [&] {
                    r.response[0] = STATUS_PENDING;
                    r.response[1] = t->clear_bmClear;
                });
    return answer(r, 2);
}

void fillCapabilities(const Usb_ProductSpecific& p, uint8_t* c) {
    c[0] = STATUS_SUCCESS;
    usbPutLe16(c + 2, 0x0100);
    c[4] = p.indicatorPulse == 1 ? 0x04 : 0;
    c[5] = 0x01;   // TermChar
    usbPutLe16(c + 12, 0x0100);
    c[14] = uint8_t((p.is488_DOT_2 == 1 ? 0x04 : 0) | (p.acceptRemoteLocalCommands == 1 ? 0x02 : 0) |
                    (p.acceptMsgIdTrigger == 1 ? 0x01 : 0));
    c[15] = uint8_t((p.is488_SCPI == 1 ? 0x08 : 0) | (p.is488_SR1 == 1 ? 0x04 : 0) | (p.is488_RL1 == 1 ? 0x02 : 0) |
                    (p.is488_DT1 == 1 ? 0x01 : 0));
}

USBDR_STATUS getCapabilities(Request& r) {
    if (r.s.wLength < 24) return stall();
    r.response[0] = STATUS_FAILED;
    if (checkPendingClassRequest(r.t, r.s, r.response) && r.t->productSpecific)
        fillCapabilities(*r.t->productSpecific, r.response);
    return answer(r, 24);
}

USBDR_STATUS indicatorPulse(Request& r) {
    if (r.t->productSpecific == nullptr || r.t->productSpecific->indicatorPulse != 1) {
        usbll_requestError();
        return UsbdrStatusSuccess;
    }
    if (checkPendingClassRequest(r.t, r.s, r.response)) {
        queueActivity(r.t);
        r.response[0] = STATUS_SUCCESS;
    }
    return answer(r, 1);
}

// READ_STATUS_BYTE's bTag lies in 2..127 (USB488; bit 7 marks its
// interrupt-IN answer): a request with another value is malformed.
constexpr uint16_t STATUS_TAG_FIRST = 2, STATUS_TAG_LAST = 127;

USBDR_STATUS readStatusByte(Request& r) {
    TMC488_INTERFACE* t = r.t;
    if (r.s.wValue < STATUS_TAG_FIRST || r.s.wValue > STATUS_TAG_LAST) return stall();
    uint8_t bTag = uint8_t(r.s.wValue);
    uint8_t polled = 0;
    if (t->drvrCoreHandle) {
        bool locked = false;
        usb_requestSpoll(t->drvrCoreHandle, &polled, false, &locked);
        if (locked) drvr_coreUnlockHndl(&t->drvrCoreHandle->core, locked);
    }
    bool task = !intContext();
    if (task) inet_lockMutex(t->stbMutex, -1);
    uint8_t msg[2] = {uint8_t(bTag | 0x80), uint8_t(polled | (t->m_StatusByte & ~DRVR_STB_RQS))};
    MSG_Q_ID q = t->intInQ.load();
    int waiting = q ? msgQNumMsgs(q) : TMC488_INTIN_QUEUE;
    r.response[1] = bTag;
    if (waiting >= 0 && waiting < TMC488_INTIN_QUEUE) {
        if (msgQSend(q, reinterpret_cast<const char*>(msg), 2, NO_WAIT, MSG_PRI_NORMAL) == OK) t->m_StatusByte = 0;
        r.response[0] = STATUS_SUCCESS;
    } else {
        r.response[0] = STATUS_INTERRUPT_IN_BUSY;
    }
    if (task) {
        inet_unlockMutex(t->stbMutex);
        taskDelay(0);
    }
    return answer(r, 3);
}

USBDR_STATUS renControl(Request& r) {
    TMC488_INTERFACE* t = r.t;
    if (t->productSpecific && t->productSpecific->is488_RL1 == 1) {
        if (r.s.wValue > 1) return stall();
        int key = intLock();
        t->REN = r.s.wValue == 1 ? asserted : deasserted;
        intUnlock(key);
        usbll_enableIrq30IfNeeded();
        if (r.s.wValue == 0) tmc488_localRemoteEvent(t, RENdeAsserted);
    }
    r.response[0] = STATUS_SUCCESS;
    return answer(r, 1);
}

USBDR_STATUS localRemoteRequest(Request& r, LocalRemoteEventType event) {
    tmc488_localRemoteEvent(r.t, event);
    r.response[0] = STATUS_SUCCESS;
    return answer(r, 1);
}

constexpr uint8_t RECIPIENT_INTERFACE = 1, RECIPIENT_ENDPOINT = 2;

// The recipient a class request is addressed to: the aborts go to their
// endpoint, every other request to the interface; 0 for an unknown one.
uint8_t recipientOf(uint8_t bRequest) {
    switch (bRequest) {
        case INITIATE_ABORT_BULK_OUT:
        case CHECK_ABORT_BULK_OUT_STATUS:
        case INITIATE_ABORT_BULK_IN:
        case CHECK_ABORT_BULK_IN_STATUS: return RECIPIENT_ENDPOINT;
        case INITIATE_CLEAR:
        case CHECK_CLEAR_STATUS:
        case GET_CAPABILITIES:
        case INDICATOR_PULSE:
        case READ_STATUS_BYTE:
        case REN_CONTROL:
        case GO_TO_LOCAL:
        case LOCAL_LOCKOUT: return RECIPIENT_INTERFACE;
        default: return 0;
    }
}

USBDR_STATUS classRequest(Request& r) {
    const SETUP_DATA& s = r.s;
    if (!(s.bmRequestType & 0x80) || s.wLength == 0) return stall();
    uint8_t recipient = recipientOf(s.bRequest);
    if (recipient != 0 && (s.bmRequestType & 0x1F) != recipient) return stall();
    switch (s.bRequest) {
        case INITIATE_ABORT_BULK_OUT: return initiateAbortBulkOut(r);
        case CHECK_ABORT_BULK_OUT_STATUS: return checkAbortBulkOutStatus(r);
        case INITIATE_ABORT_BULK_IN: return initiateAbortBulkIn(r);
        case CHECK_ABORT_BULK_IN_STATUS: return checkAbortBulkInStatus(r);
        case INITIATE_CLEAR: return initiateClear(r);
        case CHECK_CLEAR_STATUS: return checkClearStatus(r);
        case GET_CAPABILITIES: return getCapabilities(r);
        case INDICATOR_PULSE: return indicatorPulse(r);
        case READ_STATUS_BYTE: return readStatusByte(r);
        case REN_CONTROL: return renControl(r);
        case GO_TO_LOCAL: return localRemoteRequest(r, GoToLocal);
        case LOCAL_LOCKOUT: return localRemoteRequest(r, LocalLockout);
        default:
            // The trace dump (255) included: a host does not get to print the
            // trace; it stays a function of the target shell.
            usbll_requestError();
            return UsbdrStatusSuccess;
    }
}

// The endpoints a halt feature may name, by address (number and direction).
bool haltable(uint16_t address) {
    switch (address) {
        case 0x00:
        case 0x80:
        case BULK_OUT_ADDRESS:
        case BULK_IN_ADDRESS:
        case INTERRUPT_IN_ADDRESS: return true;
        default: return false;
    }
}

// A halt feature of an endpoint the device lacks, or sent to the interface,
// is a request error: by its number alone 0x82 would halt Bulk-OUT.
USBDR_STATUS standardRequest(const SETUP_DATA& s) {
    bool halt = (s.bRequest == USB_REQUEST_CLEAR_FEATURE || s.bRequest == USB_REQUEST_SET_FEATURE) &&
                s.wValue == USB_FEATURE_ENDPOINT_HALT;
    if (!halt) return UsbdrStatusSuccess;
    if ((s.bmRequestType & 0x1F) != RECIPIENT_ENDPOINT || !haltable(s.wIndex)) return stall();
    uint8_t ep = uint8_t(s.wIndex & 0x0F);
    USBTL_HANDLE tl = genUsb_transport();
    if (s.bRequest == USB_REQUEST_CLEAR_FEATURE)
        usbtl_unstall(tl, ep);
    else
        usbtl_stall(tl, ep);
    return usbll_write(ControlEndpt, nullptr, 0, true);
}

}  // namespace

USBDR_STATUS tmc488_controlEndpointRequest(const SETUP_DATA* setupData) {
    const SETUP_DATA s = *setupData;
    switch ((s.bmRequestType >> 5) & 3) {
        case 0: return standardRequest(s);
        case 1: {
            TMC488_INTERFACE* t = tmc488Driver.hTmc488[0];
            if (t == nullptr) return stall();
            Request r{t, s};
            return classRequest(r);
        }
        case 2:
            hist_add("tmc488, vendor request");
            usbll_requestError();
            return UsbdrStatusSuccess;
        default: return UsbdrStatusSuccess;
    }
}
