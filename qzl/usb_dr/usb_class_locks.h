// The three locks of a class entry, in their order: the core's handle lock
// (taken when the caller lacks it and left taken, as the caller's flag
// shows), the direction's mutex, the interrupt lock; given back in reverse.
// A task that sleeps gives all three back and takes them again in order.
#pragma once

#include "qzl/usb_dr/usb_dr.h"
#include "qzl/usb_dr/usbll_sx2.h"

struct ClassLocks {
    TMC488_INTERFACE* t;
    named_mutex* mutex;   // rxMutex or txMutex
    bool* handleLocked;
    bool local = false;
    int key = 0;
    bool ints = false;

    ClassLocks(TMC488_INTERFACE* intf, named_mutex* m, bool* hl) : t(intf), mutex(m), handleLocked(hl) {}
    bool& flag() { return handleLocked ? *handleLocked : local; }
    Drvr_Core* core() { return t->drvrCoreHandle ? &t->drvrCoreHandle->core : nullptr; }
    void take(bool withHandle) {
        if (withHandle && core() && !flag()) drvr_coreLockHndl(core(), DRVR_LOCK_TIMEOUT_MS, flag());
        if (mutex) inet_lockMutex(mutex, -1);
        lockInts();
    }
    void lockInts() {
        key = intLock();
        ints = true;
    }
    void releaseInts() {
        if (!ints) return;
        ints = false;
        intUnlock(key);
        usbll_enableIrq30IfNeeded();
    }
    void give() {
        releaseInts();
        if (mutex) inet_unlockMutex(mutex);
    }
    // Sleeps on `sem` with `waiting` set and every lock given back; the
    // handle lock comes back only when it was held.
    void sleep(named_csem* sem, bool& waiting) {
        bool held = flag();
        waiting = true;
        give();
        if (held && core()) drvr_coreUnlockHndl(core(), flag());
        inet_waitSemaphore(sem, -1);
        if (held && core()) drvr_coreLockHndl(core(), DRVR_LOCK_TIMEOUT_MS, flag());
        take(false);
    }
};
