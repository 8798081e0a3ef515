#include "qzl/usb_dr/usb_notify.h"

#include "qzl/core/hapreporter.h"
#include "qzl/usb_dr/usb_hist.h"

namespace {

constexpr int NOTIFY_STACK = 8192;
constexpr int NOTIFY_PRIORITY = -3;

const char* const reasonTexts[UsbDCcb_MAX + 1] = {
    "notify thread, UsbDCcb_DCAS",     "notify thread, UsbDCcb_SRQC",    "notify thread, UsbDCcb_RLC",
    "notify thread, UsbDCcb_GET",      "notify thread, UsbDCcb_UNTERM",  "notify thread, UsbDCcb_INTERR",
    "notify thread, UsbDCcb_DEADLOCK", "notify thread, UsbDCcb_ACTIVITY", "notify thread, UsbDCcb_CONNECT",
    "notify thread, UsbDCcb_SUSPEND_RESUME", "notify thread, UsbDCcb_HAPPENING",
};

void call(Usb_Handle* h, const NOTIFY_JOB& j) {
    switch (j.notifyReason) {
        case UsbDCcb_DCAS:
        case UsbDCcb_GET:
        case UsbDCcb_UNTERM:
        case UsbDCcb_INTERR:
        case UsbDCcb_DEADLOCK:
            if (j.notify.plain.function) j.notify.plain.function(j.notify.plain.context);
            break;
        case UsbDCcb_SRQC:
        case UsbDCcb_RLC:
            if (j.notify.valued.function) j.notify.valued.function(j.notify.valued.value, j.notify.valued.context);
            break;
        case UsbDCcb_ACTIVITY:
            if (j.notify.activity.function) j.notify.activity.function(&j.notify.activity.flag, j.notify.activity.context);
            break;
        case UsbDCcb_CONNECT:
            if (j.notify.connect.function)
                j.notify.connect.function(j.notify.connect.handle, j.notify.connect.connected, j.notify.connect.context);
            break;
        case UsbDCcb_SUSPEND_RESUME:
            if (j.notify.suspendResume.function)
                j.notify.suspendResume.function(j.notify.suspendResume.suspended, j.notify.suspendResume.context);
            break;
        case UsbDCcb_HAPPENING:
            if (auto* hr = static_cast<HrHandle*>(h->core.hrHandle)) hr->write(hr, j.notify.happening);
            break;
    }
}

void threadEntry(void* arg) { usb_notifyThread(static_cast<Usb_Handle*>(arg)); }

bool queueGone() {
    int e = errnoGet();
    return e == S_objLib_OBJ_DELETED || e == S_objLib_OBJ_ID_ERROR;
}

}  // namespace

NOTIFY_JOB usbNotifyPlain(NOTIFY_REASON reason, void (*function)(void*), void* context) {
    NOTIFY_JOB j{};
    j.wakeupReason = WakeupReasonCallback;
    j.notifyReason = reason;
    j.notify.plain = {function, context};
    return j;
}

NOTIFY_JOB usbNotifyValued(NOTIFY_REASON reason, void (*function)(Qzl_Int32, void*), Qzl_Int32 value, void* context) {
    NOTIFY_JOB j{};
    j.wakeupReason = WakeupReasonCallback;
    j.notifyReason = reason;
    j.notify.valued = {function, value, context};
    return j;
}

NOTIFY_JOB usbNotifySuspendResume(Drvr_SuspendResumeNotify function, bool suspended, void* context) {
    NOTIFY_JOB j{};
    j.wakeupReason = WakeupReasonCallback;
    j.notifyReason = UsbDCcb_SUSPEND_RESUME;
    j.notify.suspendResume = {function, suspended, context};
    return j;
}

NOTIFY_JOB usbNotifyHappening(Qzl_Happening code) {
    NOTIFY_JOB j{};
    j.wakeupReason = WakeupReasonCallback;
    j.notifyReason = UsbDCcb_HAPPENING;
    j.notify.happening = code;
    return j;
}

int usb_queueNotifyMsg(Usb_Handle* h, const NOTIFY_JOB* job) {
    MSG_Q_ID q = h ? h->notifyQueue.load() : nullptr;
    if (q == nullptr ||
        msgQSend(q, reinterpret_cast<const char*>(job), sizeof *job, NO_WAIT, MSG_PRI_NORMAL) != OK) {
        hist_add("usb_queueNotifyMsg error sending msg");
        return DRVR_ERR_SYSTEM;
    }
    return DRVR_ERR_NONE;
}

int usb_notifyOpen(Usb_Handle* h) {
    MSG_Q_ID q = msgQCreate(USB_NOTIFY_QUEUE_JOBS, sizeof(NOTIFY_JOB), MSG_Q_FIFO);
    if (q == nullptr) return DRVR_ERR_SYSTEM;
    h->notifyQueue = q;
    if (usbThreadStart(&h->notifyThread, threadEntry, h, NOTIFY_PRIORITY, NOTIFY_STACK)) return DRVR_ERR_NONE;
    h->notifyQueue = nullptr;
    msgQDelete(q);
    return DRVR_ERR_SYSTEM;
}

int usb_notifyClose(Usb_Handle* h) {
    if (h == nullptr) return DRVR_ERR_NONE;
    MSG_Q_ID q = h->notifyQueue.exchange(nullptr);
    if (q) msgQDelete(q);
    return usbThreadJoin(&h->notifyThread, USB_THREAD_END_MS) ? DRVR_ERR_NONE : DRVR_ERR_SYSTEM;
}

int usb_notifyThread(Usb_Handle* h) {
    MSG_Q_ID q = h->notifyQueue.load();   // taken once: the close clears the field, then deletes the queue
    for (;;) {
        int waiting = msgQNumMsgs(q);
        if (waiting > 9) hist_addx("too many msgs in notify q", uint32_t(waiting));
        NOTIFY_JOB job{};
        int n = msgQReceive(q, reinterpret_cast<char*>(&job), sizeof job, WAIT_FOREVER);
        if (n == ERROR && queueGone()) return UsbdrStatusFailed;
        if (n != int(sizeof job)) {
            hist_addx("notify thread, receive failed", uint32_t(errnoGet()));
            continue;
        }
        hist_add("notify thread, new job");
        if (job.wakeupReason != WakeupReasonCallback) {
            hist_add("notify thread, WakeupReason default");
            continue;
        }
        hist_add("tl thread,Callback");
        if (job.notifyReason > UsbDCcb_MAX) {
            hist_add("notify thread, UsbDCcb_INVALID!!!");
            continue;
        }
        hist_add(reasonTexts[job.notifyReason]);
        call(h, job);
    }
}

int usb_triggerGETNotify(Usb_Handle* h, bool*) {
    NOTIFY_JOB j = usbNotifyPlain(UsbDCcb_GET, h->core.GETNotify, h->core.GETNotifyPtr);
    usb_queueNotifyMsg(h, &j);
    return DRVR_ERR_NONE;
}

int usb_triggerWaitGETNotify(Usb_Handle*, bool*) { return DRVR_ERR_NONE; }
