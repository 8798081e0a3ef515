// Output path: the parser's responses go to the transport; the LAN build
// keeps the message-available bit in step with pending output.  A response
// leaves with its end of message once the parser has reported the end of
// the program message and writes a message end or comes back to read.
#include "qzl/drivers/drvr_core.h"

namespace {

// Blocks above this many bytes are written with the handle unlocked: 2048 bytes keep the lock,
// 2049 give it up.
constexpr std::int32_t LONG_BLOCK = 2048;

bool coreOwnsMav(Drvr_Core* h) { return !drvr_coreIsUsb(h); }

// Reports why output is refused in the current state.
void putDriverStateErrorChk(Drvr_Core* h, std::int32_t* putErr, std::int32_t currentOp) {
    std::uint32_t s = h->driverState;
    std::int32_t err = DRVR_ERR_NONE;
    // The chain reports one error, the first match: with disconnect and device clear both set, the
    // caller gets the disconnect. The LAN build skips the interrupted, unterminated and deadlock
    // bits.
    if (s & DRVRSTATE_DISCONNECT)
        err = DRVR_ERR_DISCONNECT;
    else if (s & DRVRSTATE_DCAS)
        err = DRVR_ERR_DEVICE_CLEAR;
    else if (drvr_coreIsUsb(h) && (s & DRVRSTATE_INTERRUPTED))
        err = DRVR_ERR_INTERRUPTED;
    else if (drvr_coreIsUsb(h) && (s & DRVRSTATE_UNTERM))
        err = DRVR_ERR_UNTERMINATED;
    else if (drvr_coreIsUsb(h) && (s & DRVRSTATE_DEADLOCK))
        err = DRVR_ERR_DEADLOCK;
    else if (s & DRVRACT_ABORTOUTPUT)
        err = DRVR_ERR_SYSTEM;
    if (err) DRVR_REPORT(h, &err, currentOp, putErr, "putDriverStateErrorChk");
}

bool outputRefused(Drvr_Core* h) { return (h->driverState & DRVRSTATE_WRITE_REFUSE) != 0; }

// Sets MAV before the first byte of a response (LAN build); false drops the data.
bool markMessageAvailable(Drvr_Core* h, std::int32_t op, std::int32_t* first, const char* routine, bool& locked) {
    if (!coreOwnsMav(h) || (h->statusImage & DRVR_STB_MAV)) return true;
    std::int32_t err = drvr_coreInternalSpollSet(h, DRVR_STB_MAV, false, op, locked);
    if (!err) return true;
    DRVR_REPORT(h, &err, op, first, routine);
    return false;
}

void putBlockOp(STREAM* s, const Qzl_UInt8* buffer, Qzl_Int32 count, std::int32_t op) {
    Drvr_Core* h = drvr_core(s);
    const char* routine = "MODULE_PUTBLOCK";
    bool locked = true;
    std::int32_t first = drvr_coreEnterDriver(h, DRVRLOCK_WRITE, op, locked);
    if (first) return;
    // Tested before the buffer, so on USB a zero count with a null buffer is no error. On LAN that
    // call reports a parameter error; a zero count with a buffer passes the state check, then
    // writes nothing.
    if (count <= 0 && drvr_coreIsUsb(h)) {
        // USB: an empty block is nothing to write, with or without a buffer.
    } else if (!buffer) {
        std::int32_t err = DRVR_ERR_PARAMETER;
        DRVR_REPORT(h, &err, op, &first, routine);
    } else if (outputRefused(h)) {
        putDriverStateErrorChk(h, &first, op);
    } else if (count > 0 && markMessageAvailable(h, op, &first, routine, locked)) {
        // Only the handle lock goes, so a long write does not keep other threads from the handle.
        // The write lock taken on entry stays until drvr_coreExitDriver, which is told through
        // locked how the handle stands.
        if (count > LONG_BLOCK) drvr_coreUnlockHndl(h, locked);
        std::int32_t err = h->transport->outputBuff(h, buffer, count, locked);
        if (err) DRVR_REPORT(h, &err, op, &first, routine);
    }
    drvr_coreExitDriver(h, DRVRLOCK_WRITE, op, &first, locked);
}

}  // namespace

void drvr_corePutChar(STREAM* s, Qzl_UInt16 word) {
    Drvr_Core* h = drvr_core(s);
    const char* routine = "MODULE_PUTCHAR";
    const std::int32_t op = DRVROP_PUTCHAR;
    bool locked = true;
    std::int32_t first = drvr_coreEnterDriver(h, DRVRLOCK_WRITE, op, locked);
    if (first) return;
    if (outputRefused(h)) {
        putDriverStateErrorChk(h, &first, op);
    } else if (markMessageAvailable(h, op, &first, routine, locked)) {
        std::int32_t err = h->transport->outputWord(h, word, locked);
        if (err) DRVR_REPORT(h, &err, op, &first, routine);
        // A word above 255 does not fit a data byte and marks the message end: 255 is plain data,
        // 256 and up come here.
        if (word > 255) {
            drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, locked);
            if (h->driverState & DRVRSTATE_EOM_PARSED) {
                err = drvr_corePutFlush(h, op, true, locked);
                if (err) DRVR_REPORT(h, &err, op, &first, routine);
            }
        }
    }
    drvr_coreExitDriver(h, DRVRLOCK_WRITE, op, &first, locked);
}

void drvr_corePutBlock(STREAM* s, const Qzl_UInt8* buffer, Qzl_Int32 count) {
    putBlockOp(s, buffer, count, DRVROP_PUTBLOCK);
}

void drvr_corePutBlockUnbuff(STREAM* s, const Qzl_UInt8* buffer, Qzl_Int32 count) {
    putBlockOp(s, buffer, count, DRVROP_PUTBLOCK);
}

void drvr_corePutCall(STREAM* s, void (*function)(void*), void* pointer) {
    Drvr_Core* h = drvr_core(s);
    const std::int32_t op = DRVROP_PUTCALL;
    bool locked = true;
    std::int32_t first = drvr_coreEnterDriver(h, DRVRLOCK_WRITE, op, locked);
    if (first) return;
    if (!function) {
        std::int32_t err = DRVR_ERR_PARAMETER;
        DRVR_REPORT(h, &err, op, &first, "MODULE_PUTCALL");
    } else {
        // A refused state is reported, yet the function still runs: the caller can count on it
        // once entry has succeeded and the pointer is not null. It runs before the write lock is
        // given back.
        if (outputRefused(h)) putDriverStateErrorChk(h, &first, op);
        function(pointer);
    }
    drvr_coreExitDriver(h, DRVRLOCK_WRITE, op, &first, locked);
}

void drvr_corePutWait(STREAM* s) {
    Drvr_Core* h = drvr_core(s);
    const std::int32_t op = DRVROP_PUTWAIT;
    bool locked = true;
    std::int32_t first = drvr_coreEnterDriver(h, DRVRLOCK_WRITE, op, locked);
    if (first) return;
    if (outputRefused(h)) putDriverStateErrorChk(h, &first, op);
    drvr_coreExitDriver(h, DRVRLOCK_WRITE, op, &first, locked);
}

std::int32_t drvr_corePutFlush(Drvr_Core* h, std::int32_t driverOp, bool EOMflag, bool& handleLocked) {
    const char* routine = "MODULE_PUTFLUSH";
    std::int32_t first = DRVR_ERR_NONE;
    std::int32_t err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    if (err) return DRVR_REPORT(h, &err, driverOp, &first, routine);
    bool borrowedWriteLock = false;
    // A write operation is taken to hold the write lock and to have checked the state already, as
    // drvr_corePutChar does. Others are checked here, and a read (14 to 16) also borrows the write
    // lock.
    if (!drvrop_isWrite(driverOp)) {
        if (outputRefused(h)) {
            putDriverStateErrorChk(h, &first, driverOp);
            return first;
        }
        if (drvrop_isRead(driverOp)) {
            err = drvr_coreLockOper(h, DRVRLOCK_WRITE, driverOp, handleLocked);
            if (err) return DRVR_REPORT(h, &err, driverOp, &first, routine);
            borrowedWriteLock = true;
        }
    }
    // Cleared before the transport call: an end of message reported while the flush runs then
    // stays set instead of being wiped afterwards.
    if (EOMflag) h->driverState &= ~DRVRSTATE_EOM_PARSED;
    err = h->transport->outputFlush(h, EOMflag, handleLocked);
    if (err) DRVR_REPORT(h, &err, driverOp, &first, routine);
    drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    // MAV falls only with the end of the message; a flush with EOMflag false leaves it up. A
    // failed flush still gets here, so neither MAV nor the borrowed lock is left behind.
    if (EOMflag && coreOwnsMav(h)) {
        err = drvr_coreInternalSpollClear(h, DRVR_STB_MAV, false, driverOp, handleLocked);
        if (err) DRVR_REPORT(h, &err, driverOp, &first, routine);
    }
    if (borrowedWriteLock) {
        err = drvr_coreUnlockOper(h, DRVRLOCK_WRITE, driverOp, handleLocked);
        if (err) DRVR_REPORT(h, &err, driverOp, &first, routine);
    }
    return first;
}

std::int32_t drvr_coreDiscardOutput(Drvr_Core* h, std::int32_t currentOp, bool& handleLocked) {
    std::int32_t first = DRVR_ERR_NONE;
    if (coreOwnsMav(h) && (h->statusImage & DRVR_STB_MAV)) {
        std::int32_t err = drvr_coreInternalSpollClear(h, DRVR_STB_MAV, false, currentOp, handleLocked);
        if (err) DRVR_REPORT(h, &err, currentOp, &first, "MODULE_DISCARDOUTPUT");
    }
    std::int32_t err = h->transport->outputDiscard(h, currentOp, handleLocked);
    if (err) DRVR_REPORT(h, &err, currentOp, &first, "MODULE_DISCARDOUTPUT");
    drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    // The end of message belonged to the discarded output; left set, it would make the next word
    // above 255 flush at once.
    h->driverState &= ~DRVRSTATE_EOM_PARSED;
    return first;
}

std::int32_t drvr_coreAbortOutput(Drvr_Core* h, std::int32_t abortError, bool waitOutputAborted,
                                  std::int32_t currentOp, bool& handleLocked) {
    const char* routine = "MODULE_ABORT_OUTPUT";
    std::int32_t first = DRVR_ERR_NONE;
    // Set before the transport abort, so a writer woken by it already finds the state in place.
    // The bit stays until drvr_coreClearAbortOutput.
    h->driverState |= DRVRACT_ABORTOUTPUT;
    bool needWait = false;
    // Only a running write (20 to 24) is waited for: with no writer, nobody would release the
    // semaphore and the wait would time out. The flag is set before the abort so that the woken
    // writer finds it.
    if (waitOutputAborted && drvrop_isWrite(h->writeCurrentOp)) {
        h->sigOutputDone = true;
        needWait = true;
    }
    std::int32_t err = h->transport->outputAbort(h, abortError, handleLocked);
    if (err) DRVR_REPORT(h, &err, currentOp, &first, routine);
    if (needWait) {
        // The handle is let go for the wait, since a writer that must retake it to finish would
        // otherwise block until the time-out.
        drvr_coreUnlockHndl(h, handleLocked);
        err = drvr_coreWaitSemaphore(h->outputBlockedSem, DRVR_LOCK_TIMEOUT_MS);
        if (err) DRVR_REPORT(h, &err, currentOp, &first, routine);
    }
    err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    if (err) DRVR_REPORT(h, &err, currentOp, &first, routine);
    return first;
}

std::int32_t drvr_coreClearAbortOutput(Drvr_Core* h, std::int32_t currentOp, bool& handleLocked) {
    if (!(h->driverState & DRVRACT_ABORTOUTPUT)) return DRVR_ERR_NOTHING_TO_DO;
    std::int32_t first = DRVR_ERR_NONE;
    std::int32_t err = h->transport->outputAbortClear(h, handleLocked);
    if (err) DRVR_REPORT(h, &err, currentOp, &first, "MODULE_CLEAR_ABORT_OUTPUT");
    drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    // The bit goes last, even after a transport error, so putDriverStateErrorChk goes on seeing
    // the abort until the transport has been told.
    h->driverState &= ~DRVRACT_ABORTOUTPUT;
    return first;
}

void drvr_coreCheckAbortedWrite(Drvr_Core* h) {
    if (!h->sigOutputDone) return;
    // The flag falls before the release, so one abort request gets one release. A second would
    // stay counted and end a later wait too early.
    h->sigOutputDone = false;
    drvr_coreReleaseSemaphore(h->outputBlockedSem, 1);
}
