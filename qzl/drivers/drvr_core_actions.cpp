// Driver actions: device clear report and release, end-of-file termination,
// driver reset and (LAN) disconnect.  Actions that must not overlap queue
// behind one another in arrival order; each aborts the parser's pending
// input and output so that blocked reads and writes return at once.
#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/drvr_core.h"

namespace {

// Delay masks of the actions; the USB build also waits behind the three
// message-exchange condition actions.
constexpr std::uint32_t MEPE_ACTIONS = DRVRACT_DEADLOCK | DRVRACT_INTERRUPTED | DRVRACT_UNTERM;

std::uint32_t delayMask(Drvr_Core* h, std::uint32_t lanMask) {
    return drvr_coreIsUsb(h) ? (lanMask | MEPE_ACTIONS) : lanMask;
}

// DELAY bits make an action queue, ABORT bits refuse it. 0x11810 is a reset, a release, another
// report or DRVRSTATE_OPENING; 0x707 is closing, closed, disconnect or end-of-file, the last two
// as a state or as an action under way.
constexpr std::uint32_t DEVCLR_REPORT_DELAY = 0x11810, DEVCLR_REPORT_ABORT = 0x707;
constexpr std::uint32_t DEVCLR_RELEASE_DELAY = 0x1800, DEVCLR_RELEASE_ABORT = 0x10717;
constexpr std::uint32_t EOF_DELAY = 0x11810, EOF_ABORT = 0x707;
// End-of-file (0x4) is not in 0x303, so a handle at end-of-file can still be reset; a termination
// under way (0x400) is waited for.
constexpr std::uint32_t RESET_DELAY = 0x11C10, RESET_ABORT = 0x303;
constexpr std::uint32_t DISCONNECT_DELAY = 0x11E10, DISCONNECT_ABORT = 0x101;

// Passes one wakeup to the queue. The waker lowers the count, so two wakeups in a row are not both
// spent on the same waiter. Needs the handle lock.
void handOnWakeup(Drvr_Core* h) {
    if (h->actionDelayCnt > 0) {
        h->actionDelayCnt--;
        drvr_coreReleaseSemaphore(h->actionDelaySem, 1);
    }
}

}  // namespace

// Admits an action: refuses it, lets it through, or queues it and checks again. Success returns
// with the handle lock held and actStateChg set, except with noDelayChks, where no bit is set and
// drvr_coreEndDrvrAction must not follow. A refusal also keeps the lock, so the caller gives it
// back.
std::int32_t drvr_coreStartDrvrAction(Drvr_Core* h, std::uint32_t actStateChg, std::uint32_t delayActs,
                                      std::uint32_t abortActsStates, bool noDelayChks, std::int32_t currentOp,
                                      bool& handleLocked) {
    std::int32_t first = DRVR_ERR_NONE;
    std::int32_t err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    if (err) return DRVR_REPORT(h, &err, currentOp, &first, "MODULE_STARTDRVRACTION");
    bool waited = false;
    for (;;) {
        std::uint32_t abortBits = h->driverState & abortActsStates;
        // A caller that queued before the close began may still run while DRVRSTATE_CLOSING is the
        // sole abort bit; a newcomer, or a handle already closed (0x101), is refused.
        if (abortBits && !(waited && abortBits == DRVRSTATE_CLOSING)) {
            err = drvr_coreDriverStateError(h, false);
            if (!err) err = DRVR_ERR_INVALID_HANDLE;
            DRVR_REPORT(h, &err, currentOp, &first, "MODULE_STARTDRVRACTION");
            // This caller used up a wakeup without starting anything, so no end will follow;
            // unless it is passed on, the next in the queue sleeps on.
            if (waited) handOnWakeup(h);
            return first;
        }
        if (noDelayChks) return DRVR_ERR_NONE;
        // actionRestartCnt counts callers that queued and have not yet retaken the lock. If B is
        // woken and C gets the lock first, the delay bits are clear but the count is 1, so C
        // queues and B, with waited set, goes ahead.
        if (!(h->driverState & delayActs) && (waited || h->actionRestartCnt == 0)) {
            h->driverState |= actStateChg;
            return DRVR_ERR_NONE;
        }
        h->actionDelayCnt++;
        h->actionRestartCnt++;
        drvr_coreUnlockHndl(h, handleLocked);
        std::int32_t waitErr = drvr_coreWaitSemaphore(h->actionDelaySem, DRVR_LOCK_TIMEOUT_MS);
        err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
        if (!err) h->actionRestartCnt--;
        if (!err) err = waitErr;
        if (err) return DRVR_REPORT(h, &err, currentOp, &first, "MODULE_STARTDRVRACTION");
        waited = true;
    }
}

// Clears the action's bits, then wakes one waiter, which checks them again under the lock; that
// waiter's own end wakes the next. Returns with the handle lock held.
std::int32_t drvr_coreEndDrvrAction(Drvr_Core* h, std::uint32_t actStateChg, std::int32_t currentOp,
                                    bool& handleLocked) {
    std::int32_t first = DRVR_ERR_NONE;
    std::int32_t err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    if (err) return DRVR_REPORT(h, &err, currentOp, &first, "MODULE_ENDDRVRACTION");
    DRVR_ASSERT((h->driverState & actStateChg) == actStateChg);
    h->driverState &= ~actStateChg;
    handOnWakeup(h);
    return first;
}

std::int32_t drvr_coreAbortInputOutput(Drvr_Core* h, std::int32_t abortError, const Drvr_AbortSteps& input,
                                       const Drvr_AbortSteps& output, std::int32_t currentOp, bool& handleLocked) {
    std::int32_t first = DRVR_ERR_NONE;
    // Finding nothing to do counts as success, and a failure does not stop the later steps. The
    // lock is retaken each time because a step may give it back while it waits.
    auto step = [&](std::int32_t err) {
        if (err && DRVR_ERR_NUM(err) != DRVR_ERR_NOTHING_TO_DO) DRVR_REPORT(h, &err, currentOp, &first, "abortInputOutput");
        drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    };
    step(drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked));
    if (input.abort) step(drvr_coreAbortInput(h, abortError, input.wait, currentOp, handleLocked));
    if (output.abort) step(drvr_coreAbortOutput(h, abortError, output.wait, currentOp, handleLocked));
    if (input.discard) step(drvr_coreDiscardInput(h, currentOp, handleLocked));
    if (input.clearAbort) step(drvr_coreClearAbortInput(h, currentOp, handleLocked));
    if (output.discard) step(drvr_coreDiscardOutput(h, currentOp, handleLocked));
    if (output.clearAbort) step(drvr_coreClearAbortOutput(h, currentOp, handleLocked));
    return first;
}

std::int32_t drvr_coreDevclrReport(Drvr_Core* h, bool lockNeeded) {
    const char* routine = "MODULE_DEVCLR_REPORT";
    std::int32_t first = DRVR_ERR_NONE;
    if (!drvr_coreValidHandle(h)) {
        std::int32_t err = DRVR_ERR_INVALID_HANDLE;
        return DRVR_REPORT(nullptr, &err, DRVROP_DEVCLR_REPORT, &first, routine);
    }
    bool locked = !lockNeeded;
    std::int32_t err = drvr_coreStartDrvrAction(h, DRVRACT_DEVCLR_REPORT, delayMask(h, DEVCLR_REPORT_DELAY),
                                                DEVCLR_REPORT_ABORT, false, DRVROP_DEVCLR_REPORT, locked);
    if (err) {
        if (lockNeeded) drvr_coreUnlockHndl(h, locked);
        return err;
    }
    if (h->driverState & DRVRSTATE_DCAS) {
        // Remembered and reported again after the release: however many
        // arrive meanwhile, they ask for the one clear state and are one
        // clear behind this one.
        h->DCASpendingCnt = 1;
        drvr_coreEndDrvrAction(h, DRVRACT_DEVCLR_REPORT, DRVROP_DEVCLR_REPORT, locked);
        if (lockNeeded) drvr_coreUnlockHndl(h, locked);
        return first;
    }
    // DCAS stays set after the return, until drvr_coreDevclrRelease takes it off. The sync starts
    // in the same hold of the lock, so a task that then sees the state has a callback to wait for.
    h->driverState |= DRVRSTATE_DCAS;
    Drvr_DCASNotify notify = h->DCASNotify;
    void* notifyPtr = h->DCASNotifyPtr;
    drvr_coreStartSync(h, h->DCASNotifySync, locked);
    if (h->transport->deviceClearExt) {
        err = h->transport->deviceClearExt(h, true, locked);
        if (err) DRVR_REPORT(h, &err, DRVROP_DEVCLR_REPORT, &first, routine);
    }
    // The callback runs without the handle lock, so other tasks are not shut out meanwhile.
    // DRVRACT_DEVCLR_REPORT is still set, so a release from another task queues until this report
    // ends.
    drvr_coreUnlockHndl(h, locked);
    if (notify) notify(notifyPtr);
    err = drvr_coreCompleteSync(h, h->DCASNotifySync, locked);
    if (err) DRVR_REPORT(h, &err, DRVROP_DEVCLR_REPORT, &first, routine);
    // The aborts are left standing here; the release clears them with drvr_abortAll(true).
    err = drvr_coreAbortInputOutput(h, DRVR_ERR_DEVICE_CLEAR, drvr_abortAll(false), drvr_abortAll(false),
                                    DRVROP_DEVCLR_REPORT, locked);
    if (err) DRVR_REPORT(h, &err, DRVROP_DEVCLR_REPORT, &first, routine);
    err = drvr_coreEndDrvrAction(h, DRVRACT_DEVCLR_REPORT, DRVROP_DEVCLR_REPORT, locked);
    if (err) DRVR_REPORT(h, &err, DRVROP_DEVCLR_REPORT, &first, routine);
    if (lockNeeded) drvr_coreUnlockHndl(h, locked);
    return first;
}

std::int32_t drvr_coreDevclrRelease(Drvr_Core* h, bool& handleLocked) {
    const char* routine = "MODULE_DEVCLR_RELEASE";
    std::int32_t first = DRVR_ERR_NONE;
    if (!drvr_coreValidHandle(h)) {
        std::int32_t err = DRVR_ERR_INVALID_HANDLE;
        return DRVR_REPORT(nullptr, &err, DRVROP_DEVCLR_RELEASE, &first, routine);
    }
    bool callerHeld = handleLocked;
    std::int32_t err = drvr_coreStartDrvrAction(h, DRVRACT_DEVCLR_RELEASE, delayMask(h, DEVCLR_RELEASE_DELAY),
                                                DEVCLR_RELEASE_ABORT, false, DRVROP_DEVCLR_RELEASE, handleLocked);
    if (err) {
        // A release that may not start, at end-of-file for example, still takes off the clear
        // state and forgets a remembered clear; otherwise DCAS would stay behind after its release
        // had come and gone.
        drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
        h->driverState &= ~(DRVRSTATE_DCAS | DRVRSTATE_MEPECOND);
        h->DCASpendingCnt = 0;
        if (!callerHeld) drvr_coreUnlockHndl(h, handleLocked);
        return err;
    }
    bool pending = false;
    if (h->driverState & DRVRSTATE_DCAS) {
        err = drvr_coreAbortInputOutput(h, DRVR_ERR_DEVICE_CLEAR, drvr_abortAll(true), drvr_abortAll(true),
                                        DRVROP_DEVCLR_RELEASE, handleLocked);
        if (err) DRVR_REPORT(h, &err, DRVROP_DEVCLR_RELEASE, &first, routine);
        if (h->DCASpendingCnt > 0) {
            h->DCASpendingCnt--;
            pending = true;
        }
        // DCAS must go before the repeated report below; were it still set, that report would just
        // store another pending clear. The three message-exchange conditions (0xE0) go with it.
        h->driverState &= ~(DRVRSTATE_DCAS | DRVRSTATE_MEPECOND);
        if (h->transport->deviceClearExt) {
            err = h->transport->deviceClearExt(h, false, handleLocked);
            if (err) DRVR_REPORT(h, &err, DRVROP_DEVCLR_RELEASE, &first, routine);
        }
    } else {
        h->DCASpendingCnt = 0;
        err = drvr_coreDriverStateError(h, false);
        if (err) DRVR_REPORT(h, &err, DRVROP_DEVCLR_RELEASE, &first, routine);
    }
    err = drvr_coreEndDrvrAction(h, DRVRACT_DEVCLR_RELEASE, DRVROP_DEVCLR_RELEASE, handleLocked);
    if (err) DRVR_REPORT(h, &err, DRVROP_DEVCLR_RELEASE, &first, routine);
    // Comes after the end of the release and with the lock let go: the report queues behind
    // DRVRACT_DEVCLR_RELEASE (0x1000 in 0x11810), so calling it earlier would make it wait for its
    // own caller. It sets DCAS anew, which needs another release.
    if (pending) {
        drvr_coreUnlockHndl(h, handleLocked);
        err = drvr_coreDevclrReport(h, true);
        if (err) DRVR_REPORT(h, &err, DRVROP_DEVCLR_RELEASE, &first, routine);
        if (callerHeld) drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    } else if (!callerHeld) {
        drvr_coreUnlockHndl(h, handleLocked);
    }
    return first;
}

std::int32_t drvr_coreEOFterminate(Drvr_Core* h) {
    const char* routine = "MODULE_EOFTERMINATE";
    std::int32_t first = DRVR_ERR_NONE;
    if (!drvr_coreValidHandle(h)) {
        std::int32_t err = DRVR_ERR_INVALID_HANDLE;
        return DRVR_REPORT(nullptr, &err, DRVROP_IOC_EOF_TERMINATE, &first, routine);
    }
    bool locked = false;
    // Both bits are set on admission but just the action bit is cleared at the end, so
    // DRVRSTATE_EOF remains and a second call is refused by 0x4 in 0x707.
    std::int32_t err = drvr_coreStartDrvrAction(h, DRVRACT_EOFTERMINATE | DRVRSTATE_EOF, delayMask(h, EOF_DELAY),
                                                EOF_ABORT, false, DRVROP_IOC_EOF_TERMINATE, locked);
    if (err) {
        drvr_coreUnlockHndl(h, locked);
        return err;
    }
    h->abortGetChar = LEX_EOF;
    err = drvr_coreAbortInputOutput(h, DRVR_ERR_ABORT_EOF, drvr_abortAll(false), drvr_abortAll(false),
                                    DRVROP_IOC_EOF_TERMINATE, locked);
    if (err) DRVR_REPORT(h, &err, DRVROP_IOC_EOF_TERMINATE, &first, routine);
    err = drvr_coreEndDrvrAction(h, DRVRACT_EOFTERMINATE, DRVROP_IOC_EOF_TERMINATE, locked);
    if (err) DRVR_REPORT(h, &err, DRVROP_IOC_EOF_TERMINATE, &first, routine);
    drvr_coreUnlockHndl(h, locked);
    return first;
}

std::int32_t drvr_coreResetDriver(Drvr_Core* h, std::int32_t resetChar) {
    const char* routine = "MODULE_RESETDRIVER";
    const std::int32_t op = DRVROP_IOC_RESET_DRIVER;
    std::int32_t first = DRVR_ERR_NONE;
    if (!drvr_coreValidHandle(h)) {
        std::int32_t err = DRVR_ERR_INVALID_HANDLE;
        return DRVR_REPORT(nullptr, &err, op, &first, routine);
    }
    bool locked = false;
    std::int32_t err =
        drvr_coreStartDrvrAction(h, DRVRACT_RESETDRIVER, delayMask(h, RESET_DELAY), RESET_ABORT, false, op, locked);
    if (err) {
        drvr_coreUnlockHndl(h, locked);
        return err;
    }
    // A resetChar of 10 is stored as 10, while 0 or a negative value falls back to LEX_EOF. It is
    // set before the input abort starts, and LEX_EOF is put back near the end of the reset.
    h->abortGetChar = resetChar > 0 ? static_cast<LEX_CHAR>(resetChar) : static_cast<LEX_CHAR>(LEX_EOF);
    if (h->transport->resetDriverExt) {
        err = h->transport->resetDriverExt(h, true, locked);
        if (err) DRVR_REPORT(h, &err, op, &first, routine);
    }
    err = drvr_coreAbortInputOutput(h, DRVR_ERR_ABORT_RESET, drvr_abortAll(true), drvr_abortAll(true), op, locked);
    if (err) DRVR_REPORT(h, &err, op, &first, routine);
    // The counters below belong to operations inside the driver; zeroing them before the last one
    // has left would upset the bookkeeping of its exit.
    err = drvr_coreWaitAllExitDriver(h, op, locked);
    if (err) DRVR_REPORT(h, &err, op, &first, routine);
    // Every operation has left: the bookkeeping starts afresh.
    h->driverUseCount = 0;
    h->readCurrentOp = h->writeCurrentOp = h->statctrlCurrentOp = 0;
    h->readWaitCnt = h->writeWaitCnt = h->statctrlWaitCnt = 0;
    h->driverExitActions = 0;
    h->DCASpendingCnt = 0;
    h->getDisconnectReported = false;
    h->nextGetChar = h->savedGetChar = LEX_INVALID_CHAR;
    h->savedCharFlags = 0;
    drvr_coreForgetInputBlock(h);
    h->sigInputDone = h->sigOutputDone = false;
    h->abortGetChar = LEX_EOF;
    if (h->transport->resetDriverExt) {
        err = h->transport->resetDriverExt(h, false, locked);
        if (err) DRVR_REPORT(h, &err, op, &first, routine);
    }
    h->driverState &= ~(DRVRSTATE_DCAS | DRVRSTATE_EOF | DRVRSTATE_MEPECOND);
    err = drvr_coreEndDrvrAction(h, DRVRACT_RESETDRIVER, op, locked);
    if (err) DRVR_REPORT(h, &err, op, &first, routine);
    // The recorded waiters go all at once, unlike the action queue with its one wakeup per end.
    // The lock is still held, so none can add itself between the release and the zeroing.
    if (h->rstDrvrDelayCnt > 0) {
        drvr_coreReleaseSemaphore(h->rstDrvrDelaySem, h->rstDrvrDelayCnt);
        h->rstDrvrDelayCnt = 0;
    }
    drvr_coreUnlockHndl(h, locked);
    return first;
}

// Works in one pass or in two: delayProcessing true sets the state, starts the sync and notes the
// rest in driverExitActions, without queuing; a later call with false notifies, aborts and
// discards. A null handleLockedArg stands for a lock not held.
std::int32_t drvr_coreDisconnectDrvr(Drvr_Core* h, bool delayProcessing, bool* handleLockedArg) {
    const char* routine = "MODULE_DISCONNECTDRVR";
    std::int32_t first = DRVR_ERR_NONE;
    if (!drvr_coreValidHandle(h)) {
        std::int32_t err = DRVR_ERR_INVALID_HANDLE;
        return DRVR_REPORT(nullptr, &err, DRVROP_DISCONNECT, &first, routine);
    }
    if (drvr_coreIsUsb(h)) return DRVR_ERR_NONE;  // the USB build has no disconnect
    bool localLocked = false;
    bool& locked = handleLockedArg ? *handleLockedArg : localLocked;
    bool tookLock = !locked;
    std::int32_t err = drvr_coreStartDrvrAction(h, DRVRACT_DISCONNECT, DISCONNECT_DELAY, DISCONNECT_ABORT,
                                                delayProcessing, DRVROP_DISCONNECT, locked);
    auto finish = [&]() {
        if (tookLock) drvr_coreUnlockHndl(h, locked);
        return first;
    };
    if (err) {
        first = err;
        h->driverExitActions &= ~DRVRSTATE_DISCONNECT;
        return finish();
    }
    // DISCONNECT set with nothing postponed means another call has taken the work on. The action
    // is ended just without delayProcessing, since a postponing call never had DRVRACT_DISCONNECT
    // set.
    bool postponed = (h->driverExitActions & DRVRSTATE_DISCONNECT) != 0;
    if ((h->driverState & DRVRSTATE_DISCONNECT) && !postponed) {
        if (!delayProcessing) drvr_coreEndDrvrAction(h, DRVRACT_DISCONNECT, DRVROP_DISCONNECT, locked);
        return finish();
    }
    if (delayProcessing && postponed) return finish();
    h->driverState |= DRVRSTATE_DISCONNECT;
    drvr_coreStartSync(h, h->connectNotifySync, locked);
    if (delayProcessing) {
        h->driverExitActions |= DRVRSTATE_DISCONNECT;
        return finish();
    }
    // Taken off before the lock is let go for the callback, so a postponing call arriving
    // meanwhile finds nothing postponed and returns.
    h->driverExitActions &= ~DRVRSTATE_DISCONNECT;
    Drvr_ConnectNotify notify = h->connectNotify;
    void* notifyPtr = h->connectNotifyPtr;
    drvr_coreUnlockHndl(h, locked);
    if (notify) {
        err = notify(&h->drvr, false, notifyPtr);
        if (err) DRVR_REPORT(h, &err, DRVROP_DISCONNECT, &first, routine);
    }
    err = drvr_coreCompleteSync(h, h->connectNotifySync, locked);
    if (err) DRVR_REPORT(h, &err, DRVROP_DISCONNECT, &first, routine);
    // Input is discarded as well as output: the parser ends at its next read
    // instead of working through queries whose answers nobody takes.
    err = drvr_coreAbortInputOutput(h, DRVR_ERR_DISCONNECT, drvr_abortAll(false), drvr_abortAll(false),
                                    DRVROP_DISCONNECT, locked);
    if (err) DRVR_REPORT(h, &err, DRVROP_DISCONNECT, &first, routine);
    // Ends the action, not the state: DRVRSTATE_DISCONNECT stays, and its 0x2 refuses later device
    // clears, terminations and resets.
    err = drvr_coreEndDrvrAction(h, DRVRACT_DISCONNECT, DRVROP_DISCONNECT, locked);
    if (err) DRVR_REPORT(h, &err, DRVROP_DISCONNECT, &first, routine);
    return finish();
}
