/*
 * Runs a thread whose end is announced by a semaphore, so that its owner can wait with a time
 * limit. The start makes the semaphore and then the thread; the join releases both only once the
 * semaphore was given, so a join that timed out can be repeated.
 */
#include "qzl/usb_dr/usb_thread.h"

#include "qzl/drivers/drvr_os.h"

namespace {

void trampoline(void* p) {
    UsbThread* t = static_cast<UsbThread*>(p);
    SEM_ID ended = t->ended;   // the owner may forget `t` once this is given
    t->body(t->arg);
    semGive(ended);
}

}  // namespace

bool usbThreadStart(UsbThread* t, void (*body)(void*), void* arg, int priority, int stackSize) {
    t->body = body;
    t->arg = arg;
    t->tid = 0;
    // Made empty and before the thread, so the trampoline finds it and a join blocks until the
    // body has returned.
    t->ended = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    if (t->ended == nullptr) return false;
    t->tid = inet_createThread(trampoline, t, priority, stackSize);
    if (t->tid != 0) return true;
    semDelete(t->ended);
    t->ended = nullptr;
    return false;
}

bool usbThreadJoin(UsbThread* t, int timeoutMs) {
    if (t->tid == 0) return true;
    bool ended = semTake(t->ended, calculateTicks(timeoutMs)) == OK;
    if (!ended) return false;   // the signal stays: the thread still gives it
    semDelete(t->ended);
    t->ended = nullptr;
    inet_closeThreadHandle(t->tid);
    t->tid = 0;
    return true;
}
