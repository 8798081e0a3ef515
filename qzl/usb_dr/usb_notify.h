// The USB device's notification thread: events found at interrupt level, in
// the transport thread or deep in the parser's own read and write become
// jobs of the handle's queue, and one thread per handle makes the calls to
// the connection's callbacks in order, holding no driver lock.
#pragma once

#include "qzl/core/qzl_types.h"
#include "qzl/usb_dr/usb_dr.h"

enum NOTIFY_REASON : uint32_t {
    UsbDCcb_DCAS = 0,
    UsbDCcb_SRQC = 1,
    UsbDCcb_RLC = 2,
    UsbDCcb_GET = 3,
    UsbDCcb_UNTERM = 4,
    UsbDCcb_INTERR = 5,
    UsbDCcb_DEADLOCK = 6,
    UsbDCcb_ACTIVITY = 7,
    UsbDCcb_CONNECT = 8,
    UsbDCcb_SUSPEND_RESUME = 9,
    UsbDCcb_HAPPENING = 10,
    UsbDCcb_MAX = 10,
};

// One job: the callback and its context as the producer copied them out of
// the handle; a job without a function is dropped by the thread.
struct NOTIFY_JOB {
    WakeupReason wakeupReason;   // WakeupReasonCallback from every producer
    NOTIFY_REASON notifyReason;
    union {
        struct {                 // DCAS, GET, UNTERM, INTERR, DEADLOCK
            void (*function)(void* context);
            void* context;
        } plain;
        struct {                 // SRQC, RLC
            void (*function)(Qzl_Int32 value, void* context);
            Qzl_Int32 value;
            void* context;
        } valued;
        struct {                 // INDICATOR_PULSE: the request's code as the flag
            Drvr_ActivityNotify function;
            Qzl_Int32 flag;
            void* context;
        } activity;
        struct {
            Drvr_ConnectNotify function;
            Drvr_Handle* handle;
            bool connected;
            void* context;
        } connect;
        struct {
            Drvr_SuspendResumeNotify function;
            bool suspended;
            void* context;
        } suspendResume;
        Qzl_Happening happening;
    } notify;
};

NOTIFY_JOB usbNotifyPlain(NOTIFY_REASON reason, void (*function)(void*), void* context);
NOTIFY_JOB usbNotifyValued(NOTIFY_REASON reason, void (*function)(Qzl_Int32, void*), Qzl_Int32 value, void* context);
NOTIFY_JOB usbNotifySuspendResume(Drvr_SuspendResumeNotify function, bool suspended, void* context);
NOTIFY_JOB usbNotifyHappening(Qzl_Happening code);

constexpr int USB_NOTIFY_QUEUE_JOBS = 20;

// Sends a copy of the job without waiting; 30 (the job lost, traced) when
// the queue is full or gone.  Callable at interrupt level.
int usb_queueNotifyMsg(Usb_Handle* h, const NOTIFY_JOB* job);
// The queue (20 jobs) and the thread, three levels more urgent than the
// caller; 30 when either cannot be made (nothing is left behind).
int usb_notifyOpen(Usb_Handle* h);
// Deletes the queue (jobs still in it are lost) and waits, bounded, for the
// thread's end; 0, or 30 when the thread did not end.  None: 0.
int usb_notifyClose(Usb_Handle* h);
// The thread body; returns 73 when its queue has gone.
int usb_notifyThread(Usb_Handle* h);
// Queues a GET job with the handle's GETNotify; the wait form does nothing.
int usb_triggerGETNotify(Usb_Handle* h, bool* handleLocked);
int usb_triggerWaitGETNotify(Usb_Handle* h, bool* handleLocked);
