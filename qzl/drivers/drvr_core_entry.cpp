// Handle lock, sync objects around callbacks, the three operation locks,
// entry and exit of every operation, state errors and error reports.
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kernel.h"
#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/drvr_core.h"
#include "qzl/drivers/drvr_os.h"

// ---- memory -------------------------------------------------------------------------

void* drvr_memAlloc(MemoryHandle mem, std::size_t size) {
    // A null manager selects the C heap. The block must go back through drvr_memFree with the same
    // manager, as nothing in it records where it came from.
    return mem ? mem->malloc(mem, size) : std::malloc(size);
}

void drvr_memFree(MemoryHandle mem, void* block) {
    if (!block) return;
    if (mem)
        mem->free(mem, block);
    else
        std::free(block);
}

// A handle stops being valid as soon as a bit of DRVRSTATE_CLOSE_MASK is set, even though its
// memory and cookie are still there.
bool drvr_coreValidHandle(const Drvr_Core* h) {
    return h && h->magicCookie == DRVR_MAGIC_COOKIE && !(h->driverState & DRVRSTATE_CLOSE_MASK);
}

// ---- OS wrappers -----------------------------------------------------------------------

std::int32_t drvr_coreCreateSemaphore(named_csem** sem, std::int32_t initialCount) {
    std::int32_t err = DRVR_ERR_NONE;
    *sem = inet_createSemaphore(initialCount, 0x7FFF, nullptr, &err);
    // A missing semaphore must not look like success, so when the platform gives no error code,
    // out of resources is used.
    return *sem ? DRVR_ERR_NONE : (err ? err : DRVR_ERR_OUT_OF_RESOURCES);
}

std::int32_t drvr_coreDestroySemaphore(named_csem** sem) {
    if (!*sem) return DRVR_ERR_INVALID_HANDLE;
    // The caller's pointer is cleared even if closing fails, so a second call reports an invalid
    // handle instead of closing twice.
    std::int32_t err = inet_closeSemaphore(*sem);
    *sem = nullptr;
    return err;
}

std::int32_t drvr_coreWaitSemaphore(named_csem* sem, std::int32_t timeoutMs) {
    if (!sem) return DRVR_ERR_INVALID_HANDLE;
    // Callers use -1 for a wait without limit, which is passed on as 0. A timeout of 0 therefore
    // becomes 1 so that it is not mistaken for that: 0 gives 1, -1 gives 0, 250 stays 250.
    if (timeoutMs == 0) timeoutMs = 1;
    return inet_waitSemaphore(sem, timeoutMs == -1 ? 0 : timeoutMs);
}

std::int32_t drvr_coreReleaseSemaphore(named_csem* sem, std::int32_t increment) {
    if (!sem) return DRVR_ERR_INVALID_HANDLE;
    return inet_releaseSemaphore(sem, increment);
}

std::int32_t drvr_coreSleep(std::int32_t ms) {
    inet_sleep(ms);
    return DRVR_ERR_NONE;
}

// ---- handle lock -------------------------------------------------------------------------

std::int32_t drvr_coreLockHndl(Drvr_Core* h, std::int32_t timeoutMs, bool& handleLocked) {
    // `handleLocked` belongs to the calling chain and says whether that chain holds the mutex.
    // Nested calls can ask for the lock freely, but a flag that is wrongly true would let code run
    // unprotected.
    if (handleLocked) return DRVR_ERR_NONE;
    if (!h->hndlMutex) return DRVR_ERR_INVALID_HANDLE;
    std::int32_t err = inet_lockMutex(h->hndlMutex, timeoutMs);
    if (err == DRVR_ERR_NONE) {
        handleLocked = true;
        h->hndlMutexCnt = 1;
        h->lentRun.cut(h->lentCodes);  // whoever takes the lock may change what the reader may read
    }
    // A timeout here means a thread kept the handle lock far too long, for instance by waiting
    // without dropping it first.
    DRVR_ASSERT(err != DRVR_ERR_IO_TIMEOUT);
    return err;
}

std::int32_t drvr_coreUnlockHndl(Drvr_Core* h, bool& handleLocked) {
    if (!handleLocked) return DRVR_ERR_NONE;
    // Both marks are reset while the mutex is still owned; written after the unlock, hndlMutexCnt
    // could overwrite the 1 set by the next owner.
    h->hndlMutexCnt = 0;
    handleLocked = false;
    return inet_unlockMutex(h->hndlMutex);
}

// Releases the caller's hold, takes and drops the lock once more, pauses, and then closes the
// mutex. Errors are collected on the way and do not stop the teardown.
std::int32_t drvr_coreDestroyHndlLock(Drvr_Core* h, std::int32_t currentOp, bool& handleLocked) {
    if (!h->hndlMutex) return DRVR_ERR_NONE;
    std::int32_t first = DRVR_ERR_NONE;
    std::int32_t err = drvr_coreUnlockHndl(h, handleLocked);
    if (err) DRVR_REPORT(h, &err, currentOp, &first, "MODULE_DESTROY_HANDLE_LOCK");
    // Let every thread still queued on the lock pass through first.
    err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    if (err) DRVR_REPORT(h, &err, currentOp, &first, "MODULE_DESTROY_HANDLE_LOCK");
    err = drvr_coreUnlockHndl(h, handleLocked);
    if (err) DRVR_REPORT(h, &err, currentOp, &first, "MODULE_DESTROY_HANDLE_LOCK");
    // The pause leaves threads that have just got through the lock a quarter of a second to finish
    // with the mutex before it is closed.
    drvr_coreSleep(250);
    err = inet_closeMutex(h->hndlMutex);
    // With the pointer null, a later drvr_coreLockHndl fails with an invalid handle, and a second
    // destroy returns at once.
    h->hndlMutex = nullptr;
    if (err) DRVR_REPORT(h, &err, currentOp, &first, "MODULE_DESTROY_HANDLE_LOCK");
    return first;
}

// ---- sync objects ----------------------------------------------------------------------------

Drvr_Sync* drvr_coreCreateSync(Drvr_Core* h, std::int32_t* error) {
    *error = DRVR_ERR_NONE;
    auto* sync = static_cast<Drvr_Sync*>(drvr_memAlloc(h->memMgrHandle, sizeof(Drvr_Sync)));
    if (!sync) {
        *error = DRVR_ERR_OUT_OF_RESOURCES;
        return nullptr;
    }
    // Zero is a meaningful start: startThreadId 0 means that no callback is running, and
    // waitThreadCount 0 that nobody waits for one.
    std::memset(sync, 0, sizeof(*sync));
    *error = drvr_coreCreateSemaphore(&sync->waitThreadSem, 0);
    if (*error) {
        drvr_memFree(h->memMgrHandle, sync);
        return nullptr;
    }
    return sync;
}

// Marks the calling thread as the one running the callback. On success the handle lock is held on
// return, and a null sync does nothing more than take that lock.
std::int32_t drvr_coreStartSync(Drvr_Core* h, Drvr_Sync* sync, bool& handleLocked) {
    std::int32_t err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    if (err) return err;
    if (sync) sync->startThreadId = taskIdSelf();
    return DRVR_ERR_NONE;
}

std::int32_t drvr_coreWaitSync(Drvr_Core* h, Drvr_Sync* sync, std::int32_t timeoutMs, bool& handleLocked) {
    std::int32_t err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    if (err) return err;
    // A callback that waits for its own end would never wake, so the starting thread is let
    // through at once, as is a wait when nothing is running.
    if (!sync || sync->startThreadId == 0 || sync->startThreadId == taskIdSelf()) return DRVR_ERR_NONE;
    // The waiter is counted before the lock is dropped. If drvr_coreCompleteSync runs in between,
    // it still releases the semaphore for this thread, and the wait then returns immediately.
    sync->waitThreadCount++;
    drvr_coreUnlockHndl(h, handleLocked);
    err = drvr_coreWaitSemaphore(sync->waitThreadSem, timeoutMs);
    std::int32_t lockErr = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    // The lock is retaken even after a failed wait, because callers expect to hold it; the wait's
    // error takes precedence.
    return err ? err : lockErr;
}

std::int32_t drvr_coreCompleteSync(Drvr_Core* h, Drvr_Sync* sync, bool& handleLocked) {
    std::int32_t first = DRVR_ERR_NONE;
    std::int32_t err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    if (err) return err;
    if (!sync) return DRVR_ERR_NONE;
    if (sync->waitThreadCount > 0) {
        // One release per counted waiter: with three waiting, the semaphore goes up by 3. They
        // still cannot go on until the caller drops the handle lock.
        err = drvr_coreReleaseSemaphore(sync->waitThreadSem, sync->waitThreadCount);
        if (err) DRVR_REPORT(h, &err, DRVROP_SYSTEM_UTILITY, &first, "MODULE_COMPLETE_SYNC");
    }
    sync->startThreadId = 0;
    sync->waitThreadCount = 0;
    return first;
}

// The semaphore lives inside the block, so it is closed before the memory is freed. No thread may
// still be waiting on it.
std::int32_t drvr_coreDestroySync(Drvr_Core* h, Drvr_Sync** sync) {
    if (!*sync) return DRVR_ERR_NONE;
    std::int32_t err = drvr_coreDestroySemaphore(&(*sync)->waitThreadSem);
    drvr_memFree(h->memMgrHandle, *sync);
    *sync = nullptr;
    return err;
}

// ---- operation locks ---------------------------------------------------------------------------

namespace {

// A view of one lock inside the handle. The pointers lead to the handle's own fields, so writes
// take effect there; *currentOp is 0 when the lock is free, otherwise the operation that owns it.
struct OperLock {
    std::int32_t* currentOp;
    named_csem* sem;
    std::int32_t* waitCnt;
};

// Expects a single lock bit: anything other than read or write, including a combination, selects
// the status/control lock.
OperLock operLock(Drvr_Core* h, std::int32_t which) {
    switch (which) {
    case DRVRLOCK_READ: return {&h->readCurrentOp, h->readWaitSem, &h->readWaitCnt};
    case DRVRLOCK_WRITE: return {&h->writeCurrentOp, h->writeWaitSem, &h->writeWaitCnt};
    default: return {&h->statctrlCurrentOp, h->statctrlWaitSem, &h->statctrlWaitCnt};
    }
}

// The sign of *waitCnt carries the mode. A positive count is the number of waiters; a negative one
// means they have all been woken and are still passing through. With 3 waiters a full wake
// releases 3 and stores -3, and the waiters bring it back to -2, -1 and 0.
void wakeupWaitingOp(named_csem* sem, std::int32_t* waitCnt, bool wakeupAll) {
    if (*waitCnt <= 0) return;
    if (wakeupAll) {
        drvr_coreReleaseSemaphore(sem, *waitCnt);
        *waitCnt = -*waitCnt;
    } else {
        // The count is left alone here, as the woken thread lowers it itself. Until then it stays
        // above 0 and newcomers keep queuing.
        drvr_coreReleaseSemaphore(sem, 1);
    }
}

std::int32_t waitOpComplete(Drvr_Core* h, const OperLock& l, std::int32_t currentOp, bool& handleLocked) {
    // A free lock with waiters is not up for grabs: the newcomer queues too. That is why a woken
    // thread need not test the owner again, since nobody could have slipped in between.
    if (*l.currentOp == 0 && *l.waitCnt == 0) return DRVR_ERR_NONE;
    std::int32_t first = DRVR_ERR_NONE;
    (*l.waitCnt)++;
    // The owner needs the handle lock to finish its operation, so it must be dropped before the
    // wait, which has no time limit.
    std::int32_t err = drvr_coreUnlockHndl(h, handleLocked);
    if (err) {
        (*l.waitCnt)--;
        return DRVR_REPORT(h, &err, currentOp, &first, "MODULE_WAIT_OP_COMPLETE");
    }
    std::int32_t waitErr = drvr_coreWaitSemaphore(l.sem, -1);
    std::int32_t lockErr = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    if (lockErr) return DRVR_REPORT(h, &lockErr, currentOp, &first, "MODULE_WAIT_OP_COMPLETE");
    // The count moves one step towards 0 from either side, matching a full wake (negative) or a
    // single one (positive).
    if (*l.waitCnt < 0)
        (*l.waitCnt)++;
    else if (*l.waitCnt > 0)
        (*l.waitCnt)--;
    if (waitErr) DRVR_REPORT(h, &waitErr, currentOp, &first, "MODULE_WAIT_OP_COMPLETE");
    // A reset, disconnect or other blocking state may have come up during the wait. The thread
    // must then leave with that error instead of taking the lock.
    if (h->driverState & DRVRSTATE_BLOCK_MASK) {
        std::int32_t stateErr = drvr_coreDriverStateError(h, false);
        DRVR_REPORT(h, &stateErr, currentOp, &first, "MODULE_WAIT_OP_COMPLETE");
    }
    return first;
}

// Frees one lock if this operation owns it, completing abort hand-shakes.
void unlockOne(Drvr_Core* h, std::int32_t which, std::int32_t currentOp, bool wakeAll, std::int32_t* first) {
    OperLock l = operLock(h, which);
    // An operation may free only a lock it owns. On a mismatch the lock stays as it is and a
    // system error is reported.
    if (*l.currentOp != currentOp) {
        std::int32_t err = DRVR_ERR_SYSTEM;
        DRVR_REPORT(h, &err, currentOp, first, "MODULE_UNLOCK_OPERATION");
        return;
    }
    *l.currentOp = 0;
    if (which == DRVRLOCK_READ) {
        // The activity bits outlast the operation, so that drvr_coreDriverStatus can show that
        // something ran since they were last cleared.
        if (drvrop_isRead(currentOp)) h->driverState |= DRVRSTATE_READ_ACTIVITY;
        // The check comes after the owner has been cleared, so it finds the read lock already
        // free.
        drvr_coreCheckAbortedRead(h);
    } else if (which == DRVRLOCK_WRITE) {
        if (drvrop_isWrite(currentOp)) h->driverState |= DRVRSTATE_WRITE_ACTIVITY;
        drvr_coreCheckAbortedWrite(h);
    } else if (drvrop_isStatCtrl(currentOp)) {
        h->driverState |= DRVRSTATE_STATCTRL_ACTIVITY;
    }
    // Waking comes last, when owner and state are settled; the woken thread still needs the handle
    // lock before it can look at them.
    wakeupWaitingOp(l.sem, l.waitCnt, wakeAll);
}

}  // namespace

// Takes the requested locks in the fixed order read, write, status/control. As callers share this
// order, two operations cannot each hold a lock the other is waiting for. The handle lock may be
// dropped and retaken on the way.
std::int32_t drvr_coreLockOper(Drvr_Core* h, std::int32_t operlocks, std::int32_t currentOp, bool& handleLocked) {
    if (!handleLocked) {
        std::int32_t err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
        if (err) return err;
        // The state is checked only if the lock was taken here; a caller arriving with it held, as
        // drvr_coreEnterDriver does, must have checked already.
        if (h->driverState & DRVRSTATE_BLOCK_MASK) return drvr_coreDriverStateError(h, false);
    }
    DRVR_ASSERT(operlocks != 0);
    std::int32_t taken = 0;
    for (std::int32_t which : {DRVRLOCK_READ, DRVRLOCK_WRITE, DRVRLOCK_STATCTRL}) {
        if (!(operlocks & which)) continue;
        OperLock l = operLock(h, which);
        std::int32_t err = waitOpComplete(h, l, currentOp, handleLocked);
        if (err) {
            // Give back what this call took.
            for (std::int32_t t : {DRVRLOCK_READ, DRVRLOCK_WRITE}) {
                // Status/control is missing from this list because it is last: if it fails, it was
                // never taken. For read plus status/control failing on the second, `taken` holds
                // just the read bit. No activity is recorded, as no operation ran.
                if (!(taken & t)) continue;
                OperLock tl = operLock(h, t);
                *tl.currentOp = 0;
                wakeupWaitingOp(tl.sem, tl.waitCnt, (h->driverState & DRVRSTATE_BLOCK_MASK) != 0);
            }
            return err;
        }
        *l.currentOp = currentOp;
        taken |= which;
    }
    return DRVR_ERR_NONE;
}

std::int32_t drvr_coreUnlockOper(Drvr_Core* h, std::int32_t operlocks, std::int32_t currentOp, bool& handleLocked) {
    std::int32_t first = DRVR_ERR_NONE;
    std::int32_t err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    if (err) return DRVR_REPORT(h, &err, currentOp, &first, "MODULE_UNLOCK_OPERATION");
    // In a blocking state the waiters cannot be served, so all are woken together to leave with
    // the state error. Otherwise one wake hands the lock to one successor.
    bool wakeAll = (h->driverState & DRVRSTATE_BLOCK_MASK) != 0;
    for (std::int32_t which : {DRVRLOCK_READ, DRVRLOCK_WRITE, DRVRLOCK_STATCTRL})
        if (operlocks & which) unlockOne(h, which, currentOp, wakeAll, &first);
    return first;
}

// ---- entry and exit ---------------------------------------------------------------------------------

static void decrementDriverUseCount(Drvr_Core* h) {
    h->driverUseCount--;
    // The last operation to leave wakes everyone in drvr_coreWaitAllExitDriver. The waiters do not
    // lower sigAllExitCnt themselves, so it is reset here.
    if (h->driverUseCount == 0 && h->sigAllExitCnt > 0) {
        drvr_coreReleaseSemaphore(h->sigAllExitSem, h->sigAllExitCnt);
        h->sigAllExitCnt = 0;
    }
}

// Waits out a running reset, raises the use count and takes the operation locks. On input the flag
// is a wish, not a fact: true means "return with the handle lock held". On success a matching
// drvr_coreExitDriver has to follow.
std::int32_t drvr_coreEnterDriver(Drvr_Core* h, std::int32_t operlocks, std::int32_t currentOp,
                                  bool& handleLockState) {
    bool keepLock = handleLockState;
    // The lock is not held yet. Left true, the flag would make drvr_coreLockHndl return without
    // locking.
    handleLockState = false;
    std::int32_t first = DRVR_ERR_NONE;
    if (!drvr_coreValidHandle(h)) {
        std::int32_t err = DRVR_ERR_INVALID_HANDLE;
        return DRVR_REPORT(nullptr, &err, currentOp, &first, "MODULE_ENTER_DRIVER");
    }
    std::int32_t err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLockState);
    if (err) return DRVR_REPORT(h, &err, currentOp, &first, "MODULE_ENTER_DRIVER");
    // A loop, because by the time this thread has the lock again another reset may have begun or
    // the driver may have failed.
    while (h->driverState & DRVRSTATE_BLOCK_MASK) {
        if (h->driverState & DRVRSTATE_FAIL_MASK) {
            err = drvr_coreDriverStateError(h, false);
            DRVR_REPORT(h, &err, currentOp, &first, "MODULE_ENTER_DRIVER");
            drvr_coreUnlockHndl(h, handleLockState);
            return first;
        }
        // A reset is running: wait for its end.
        h->rstDrvrDelayCnt++;
        // The waiter has been counted under the lock, which is now dropped so that the reset can
        // go on.
        drvr_coreUnlockHndl(h, handleLockState);
        std::int32_t waitErr = drvr_coreWaitSemaphore(h->rstDrvrDelaySem, DRVR_LOCK_TIMEOUT_MS);
        err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLockState);
        // Both results matter; if both failed, the one from the handle lock is kept.
        if (!err) err = waitErr;
        if (err) {
            DRVR_REPORT(h, &err, currentOp, &first, "MODULE_ENTER_DRIVER");
            drvr_coreUnlockHndl(h, handleLockState);
            return first;
        }
    }
    // Counted before waiting for the operation locks, because that wait drops the handle lock.
    // Otherwise drvr_coreWaitAllExitDriver could find 0 and let a teardown proceed under a queued
    // thread.
    h->driverUseCount++;
    err = drvr_coreLockOper(h, operlocks, currentOp, handleLockState);
    if (err) {
        DRVR_REPORT(h, &err, currentOp, &first, "MODULE_ENTER_DRIVER");
        // drvr_coreLockOper can return without the handle lock, and the use count may be changed
        // only under it. If the lock is still held, this does nothing.
        drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLockState);
        decrementDriverUseCount(h);
        drvr_coreUnlockHndl(h, handleLockState);
        return first;
    }
    if (!keepLock) {
        err = drvr_coreUnlockHndl(h, handleLockState);
        if (err) {
            DRVR_REPORT(h, &err, currentOp, &first, "MODULE_ENTER_DRIVER");
            // Entry had succeeded apart from this unlock, so the regular exit gives back the
            // operation locks and the use count.
            drvr_coreExitDriver(h, operlocks, currentOp, &first, handleLockState);
            return first;
        }
    }
    return DRVR_ERR_NONE;
}

// Undoes drvr_coreEnterDriver and leaves with the handle lock dropped, even if the caller came in
// holding it. Errors are merged into *exitErr, so the caller must have initialised it.
void drvr_coreExitDriver(Drvr_Core* h, std::int32_t operlocks, std::int32_t currentOp, std::int32_t* exitErr,
                         bool& handleLocked) {
    std::int32_t err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    if (err) {
        DRVR_REPORT(h, &err, currentOp, exitErr, "MODULE_EXIT_DRIVER");
        return;
    }
    err = drvr_coreUnlockOper(h, operlocks, currentOp, handleLocked);
    if (err) DRVR_REPORT(h, &err, currentOp, exitErr, "MODULE_EXIT_DRIVER");
    decrementDriverUseCount(h);
    // A disconnect that was put off until an operation leaves is carried out here, once its
    // operation locks are free and its use count is given back, but still under the handle lock.
    if (h->driverExitActions & DRVRSTATE_DISCONNECT) {
        err = drvr_coreDisconnectDrvr(h, false, &handleLocked);
        if (err) DRVR_REPORT(h, &err, currentOp, exitErr, "MODULE_EXIT_DRIVER");
    }
    err = drvr_coreUnlockHndl(h, handleLocked);
    if (err) DRVR_REPORT(h, &err, currentOp, exitErr, "MODULE_EXIT_DRIVER");
}

// Returns with the handle lock held and the use count at 0, so nobody can enter until the caller
// drops it. A caller still counted in driverUseCount would wait for itself until the timeout.
std::int32_t drvr_coreWaitAllExitDriver(Drvr_Core* h, std::int32_t currentOp, bool& handleLocked) {
    std::int32_t first = DRVR_ERR_NONE;
    std::int32_t err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    if (err) return DRVR_REPORT(h, &err, currentOp, &first, "MODULE_WAITALL_EXIT_DRIVER");
    while (h->driverUseCount > 0) {
        // Registered anew in each round, since the last operation out sets the counter to 0.
        h->sigAllExitCnt++;
        drvr_coreUnlockHndl(h, handleLocked);
        std::int32_t waitErr = drvr_coreWaitSemaphore(h->sigAllExitSem, DRVR_LOCK_TIMEOUT_MS);
        err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
        if (!err) err = waitErr;
        if (err) return DRVR_REPORT(h, &err, currentOp, &first, "MODULE_WAITALL_EXIT_DRIVER");
    }
    DRVR_ASSERT(h->driverUseCount == 0);
    return first;
}

// ---- state -----------------------------------------------------------------------------------------

std::int32_t drvr_coreDriverStateError(Drvr_Core* h, bool nonAbortCondErrors) {
    std::uint32_t s = h->driverState;
    if (s & DRVRSTATE_CLOSE_MASK) return DRVR_ERR_INVALID_HANDLE;
    if (s & DRVRSTATE_DISCONNECT) return DRVR_ERR_DISCONNECT;
    if (s & DRVRACT_RESETDRIVER) return DRVR_ERR_ABORT_RESET;
    if (s & DRVRSTATE_EOF) return DRVR_ERR_ABORT_EOF;
    // These conditions do not block entry, so the lock and entry code passes false; a caller that
    // wants them as errors has to ask.
    if (nonAbortCondErrors) {
        if (s & DRVRSTATE_DCAS) return DRVR_ERR_DEVICE_CLEAR;
        if (s & DRVRACT_DEADLOCK) return DRVR_ERR_DEADLOCK;
        if (s & DRVRACT_INTERRUPTED) return DRVR_ERR_INTERRUPTED;
        if (s & DRVRACT_UNTERM) return DRVR_ERR_UNTERMINATED;
    }
    if (s & DRVRSTATE_OPENING) {
        // This cannot hold inside the branch: using the driver while it is opening counts as a
        // programming error. Where the assertion lets control go on, the caller gets "not
        // accessible".
        DRVR_ASSERT(!(s & DRVRSTATE_OPENING));
        return DRVR_ERR_NOT_ACCESSIBLE;
    }
    return DRVR_ERR_NONE;
}

// With the flag set, reads and clears the activity bits under the handle lock. Without it, this is
// a plain look that neither waits nor changes anything.
std::int32_t drvr_coreDriverStatus(Drvr_Core* h, bool lockClearFlag, std::uint32_t* drvrStatus) {
    std::int32_t first = DRVR_ERR_NONE;
    if (!drvr_coreValidHandle(h)) {
        *drvrStatus = DRVRSTATE_CLOSED;
        std::int32_t err = DRVR_ERR_INVALID_HANDLE;
        return DRVR_REPORT(nullptr, &err, DRVROP_IOS_DRIVER_STATUS, &first, "MODULE_DRIVER_STATUS");
    }
    bool locked = false;
    if (lockClearFlag) {
        std::int32_t err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, locked);
        if (err) {
            *drvrStatus = DRVRSTATE_ERROR_REPORTED;
            return DRVR_REPORT(h, &err, DRVROP_IOS_DRIVER_STATUS, &first, "MODULE_DRIVER_STATUS");
        }
    }
    // Copied before the bits are cleared, so the caller still sees the activity that this call
    // wipes from the handle.
    std::uint32_t status = h->driverState;
    if (!(status & DRVRSTATE_CLOSE_MASK)) {
        if (lockClearFlag)
            h->driverState &= ~(DRVRSTATE_READ_ACTIVITY | DRVRSTATE_WRITE_ACTIVITY | DRVRSTATE_STATCTRL_ACTIVITY |
                                DRVRSTATE_ERROR_REPORTED);
        // The running-operation bits are worked out from the lock owners and added to the copy
        // alone; driverState does not carry them from here.
        if (drvrop_isRead(h->readCurrentOp)) status |= DRVRSTATE_READ_OP;
        if (drvrop_isWrite(h->writeCurrentOp)) status |= DRVRSTATE_WRITE_OP;
        if (drvrop_isStatCtrl(h->statctrlCurrentOp)) status |= DRVRSTATE_STATCTRL_OP;
    }
    std::int32_t err = drvr_coreUnlockHndl(h, locked);
    if (err) {
        status |= DRVRSTATE_ERROR_REPORTED;
        DRVR_REPORT(h, &err, DRVROP_IOS_DRIVER_STATUS, &first, "MODULE_DRIVER_STATUS");
    }
    *drvrStatus = status;
    return first;
}

// Unless the transport has its own version, the section is the handle lock. critSectState
// remembers how it was entered: 2 if this call took the lock, 1 if it was already held or could
// not be taken.
void drvr_coreEnterSpollCritSect(Drvr_Core* h, bool asyncCritSect, bool& handleLocked, std::int32_t& critSectState) {
    if (h->transport->enterSpollCritSect) {
        h->transport->enterSpollCritSect(h, asyncCritSect, handleLocked, critSectState);
        return;
    }
    if (handleLocked) {
        critSectState = 1;
        return;
    }
    critSectState = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked) == DRVR_ERR_NONE ? 2 : 1;
}

void drvr_coreExitSpollCritSect(Drvr_Core* h, bool asyncCritSect, bool& handleLocked, std::int32_t& critSectState) {
    if (h->transport->exitSpollCritSect) {
        h->transport->exitSpollCritSect(h, asyncCritSect, handleLocked, critSectState);
        return;
    }
    // Only state 2 unlocks, so a lock that the caller held before the section stays with the
    // caller.
    if (critSectState == 2 && handleLocked) drvr_coreUnlockHndl(h, handleLocked);
    critSectState = 0;
}

// ---- error reports ------------------------------------------------------------------------------------

namespace {

void sendReport(Drvr_Core* h, bool valid, std::int32_t error, std::int32_t currentOp, const char* routineName,
                const char* fileName, long lineNum, bool isrFlag) {
    if (!valid || !h->errorNotify) return;
    char text[512];
    bool usb = drvr_coreIsUsb(h);
    int n = std::snprintf(text, sizeof text, "ERROR %ld,%s", static_cast<long>(error), drvr_errText(error, usb));
    auto append = [&](const char* fmt, auto... args) {
        // snprintf returns the length it wanted, not what fitted, so `n` can pass the buffer size.
        // With n at 500, a 30-character piece has 12 bytes left, stores 11 characters and the
        // terminator, and moves n to 530; later pieces are then skipped instead of writing past
        // the end.
        if (n >= 0 && n < static_cast<int>(sizeof text)) n += std::snprintf(text + n, sizeof text - n, fmt, args...);
    };
    if (currentOp > 0) {
        // Names are looked up only below 112; operation 112 would print as Unknown(112). An
        // operation of 0 or less gets no entry in the text.
        const char* name = currentOp < 112 ? drvr_opName(currentOp) : nullptr;
        if (name)
            append("; Operation: %s", name);
        else
            append("; Operation: Unknown(%ld)", static_cast<long>(currentOp));
    }
    if (routineName && routineName[0]) append("; Routine: %s()", routineName);
    if (fileName && fileName[0]) append("; File: %s, Line: %ld", fileName, lineNum);
    // The text lives on this stack frame, so a receiver that wants to keep it has to copy it
    // before returning.
    h->errorNotify(error, currentOp, text, isrFlag, h->errorNotifyPtr);
}

}  // namespace

// Sends an error at most once, using the sign as the mark: positive is new, negative has been
// dealt with. An error 9 is sent and stored back as -9, and further calls with -9 only take part
// in choosing which error is returned. Both error arguments are changed in place.
std::int32_t drvr_coreReportError(Drvr_Core* h, std::int32_t* currentError, std::int32_t currentOp,
                                  std::int32_t* firstError, const char* routineName, const char* fileName,
                                  long lineNum, bool isrFlag) {
    // Only DRVRSTATE_CLOSED is tested, not the whole mask used by drvr_coreValidHandle, so errors
    // met during closing can still reach the callback.
    bool valid = h && h->magicCookie == DRVR_MAGIC_COOKIE && !(h->driverState & DRVRSTATE_CLOSED);
    std::int32_t localFirst = DRVR_ERR_NONE;
    if (!firstError) firstError = &localFirst;
    auto mark = [&](std::int32_t* e) {
        if (*e > 0 && *e != DRVR_ERR_NOTHING_TO_DO) {
            if (valid) h->driverState |= DRVRSTATE_ERROR_REPORTED;
            *e = -*e;
        }
    };
    // An earlier "nothing to do" is marked as dealt with but never sent.
    if (*firstError == DRVR_ERR_NOTHING_TO_DO) {
        *firstError = -*firstError;
    } else if (*firstError > 0) {
        sendReport(h, valid, *firstError, currentOp, routineName, fileName, lineNum, isrFlag);
        mark(firstError);
    }
    // "Nothing to do" as the current error stays positive and unsent, so callers can still
    // recognise it.
    if (*currentError > 0 && *currentError != DRVR_ERR_NOTHING_TO_DO) {
        sendReport(h, valid, *currentError, currentOp, routineName, fileName, lineNum, isrFlag);
        mark(currentError);
    }
    *firstError = drvr_returnPriorityError(*currentError, *firstError);
    return *firstError;
}
