#include "qzl/usb_dr/usb_mepe.h"

#include <cstdlib>

#include "qzl/drivers/drvr_assert.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/usb_notify.h"
#include "qzl/usb_dr/usbll_sx2.h"

namespace {

constexpr std::uint32_t REPORT_DELAY = 0x1F810, REPORT_ABORT = 0x707;
constexpr std::uint32_t RELEASE_DELAY = 0xF800, RELEASE_ABORT = 0x10717;

Usb_Handle* handleOf(Mepe* m) { return static_cast<Usb_Handle*>(m->context); }

bool interruptLevel(MepeCallOrigin o) { return o == MEPE_ISR_CALL || o == MEPE_ISR_THREAD_CALL; }

// ---- conditions ----------------------------------------------------------------------
bool inputAvail(Mepe* m) {
    Usb_Handle* h = handleOf(m);
    bool stateAllows = tmc488Driver.tmc488_DriverState == 0 ||
                       (tmc488Driver.tmc488_DriverState == DRVR_ERR_DEADLOCK && m->state == MEPE_DEADLOCK_STATE);
    if (!stateAllows) return false;
    TMC488_INTERFACE* intf = h->tmc488Interface;
    bool held = intf && intf->rxBuf && intf->rxBuf->nBytesInBuffer > 0;
    return held || h->core.getCount > 0;
}
bool getchBlocked(Mepe* m) {
    TMC488_INTERFACE* intf = handleOf(m)->tmc488Interface;
    return intf && intf->appWaitingRx;
}
bool notInputOf(Mepe* m) {
    TMC488_INTERFACE* intf = handleOf(m)->tmc488Interface;
    return !(intf && intf->serverBlocked);
}
bool rfBlocked(Mepe* m) {
    TMC488_INTERFACE* intf = handleOf(m)->tmc488Interface;
    if (intf == nullptr) return false;
    DRVR_ASSERT(!(intf->appWaitingTxToCopyToken && intf->appWaitingTxToCopyData));
    return intf->appWaitingTxToCopyToken || intf->appWaitingTxToCopyData;
}

// ---- error actions ---------------------------------------------------------------------
// Records the error at interrupt level; from a task-level origin reports it
// as a driver action and returns the report's error, else `error`.
std::int32_t recordAndReport(Usb_Handle* h, int error, bool abortInput, bool discardInput) {
    usb_driverStateReport(h, error, false, false, h->mepeHandleLocked);
    if (interruptLevel(h->mepeCallOrigin)) return error;
    int r = usb_reportMepeCond(h, error, abortInput, discardInput, h->mepeHandleLocked);
    return r ? r : error;
}

// A condition first found changes the state; one handed on by a thread
// (with its error) has changed it already.
std::int32_t onCondition(Mepe* m, const char* trace, void (*enter)(Mepe*), int error, bool abortInput) {
    Usb_Handle* h = handleOf(m);
    hist_add(trace);
    if (h->mepeCallBackError == 0) enter(m);
    return recordAndReport(h, error, abortInput, abortInput);
}

std::int32_t unterminated(Mepe* m) {
    return onCondition(m, "usb_mepe: UNTERMINATED", mepe_enterUnterm, DRVR_ERR_UNTERMINATED, true);
}

std::int32_t isrInterrupted(Mepe* m) {
    return onCondition(m, "usb_mepe: INTERRUPTED (new data)", mepe_enterInterrupted, DRVR_ERR_INTERRUPTED, true);
}

std::int32_t interrupted(Mepe* m) {
    Usb_Handle* h = handleOf(m);
    hist_add("usb_mepe: INTERRUPTED (end of message)");
    mepe_enterInterrupted(m);
    if (interruptLevel(h->mepeCallOrigin) || h->mepeCallBackError) {
        hist_add("mepeErr_interrupted:ERROR, CALLED FROM ISR!!!!!");
        return DRVR_ERR_SYSTEM;
    }
    return recordAndReport(h, DRVR_ERR_INTERRUPTED, false, false);
}

std::int32_t deadlocked(Mepe* m) {
    return onCondition(m, "usb_mepe: DEADLOCKED", mepe_enterDeadlock, DRVR_ERR_DEADLOCK, false);
}

void doneNewData(Mepe*) {}   // no chip masks to set: the table's own change is all

void error(Mepe*, std::int32_t) { hist_add("usb_mepe: error() non-sensical func called!!"); }

// ---- conditions as driver actions -----------------------------------------------------------
struct Condition {
    int error;
    std::uint32_t action;
    std::uint32_t state;
    std::int32_t op;
    NOTIFY_REASON reason;
};

const Condition* conditionOf(int error, const char* routine) {
    static const Condition table[] = {
        {DRVR_ERR_DEADLOCK, DRVRACT_DEADLOCK, DRVRSTATE_DEADLOCK, DRVROP_MEPE_DEADLOCKED, UsbDCcb_DEADLOCK},
        {DRVR_ERR_UNTERMINATED, DRVRACT_UNTERM, DRVRSTATE_UNTERM, DRVROP_MEPE_UNTERMINATED, UsbDCcb_UNTERM},
        {DRVR_ERR_INTERRUPTED, DRVRACT_INTERRUPTED, DRVRSTATE_INTERRUPTED, DRVROP_MEPE_INTERRUPTED, UsbDCcb_INTERR},
    };
    for (const Condition& c : table)
        if (c.error == error) return &c;
    if (error != 0) drvr_assertFail(routine, __FILE__, __LINE__);   // not a condition
    return nullptr;
}

// The error of a device clear or condition already recorded, in the order
// device clear, deadlock, interrupted, unterminated; 0 for none.
int recordedError(std::uint32_t state) {
    if (state & DRVRSTATE_DCAS) return DRVR_ERR_DEVICE_CLEAR;
    if (state & DRVRSTATE_DEADLOCK) return DRVR_ERR_DEADLOCK;
    if (state & DRVRSTATE_INTERRUPTED) return DRVR_ERR_INTERRUPTED;
    if (state & DRVRSTATE_UNTERM) return DRVR_ERR_UNTERMINATED;
    return 0;
}

NOTIFY_JOB notifyJob(const Usb_Handle* h, NOTIFY_REASON reason) {
    const Drvr_Core& c = h->core;
    switch (reason) {
        case UsbDCcb_DEADLOCK: return usbNotifyPlain(reason, c.deadlockNotify, c.deadlockNotifyPtr);
        case UsbDCcb_UNTERM: return usbNotifyPlain(reason, c.untermNotify, c.untermNotifyPtr);
        default: return usbNotifyPlain(reason, c.interrNotify, c.interrNotifyPtr);
    }
}

// Which steps each direction takes: input as the caller asks, output always
// aborted and discarded; a direction is waited for unless the caller is the
// parser's own operation on it (or its control path).
void abortSteps(MepeCallOrigin o, bool abortInput, bool discardInput, bool clear, Drvr_AbortSteps* in,
                Drvr_AbortSteps* out) {
    bool parserGet = o == MEPE_PARSER_GET_CALL || o == MEPE_PARSER_CTRL_CALL;
    bool parserPut = o == MEPE_PARSER_PUT_CALL || o == MEPE_PARSER_CTRL_CALL;
    *in = {abortInput, abortInput && !parserGet, discardInput, clear};
    *out = {true, !parserPut, true, clear};
}

struct Reporter {
    Usb_Handle* h;
    std::int32_t op;
    const char* routine;
    std::int32_t first = 0;
    void operator()(std::int32_t err) {
        if (err) drvr_coreReportError(&h->core, &err, op, &first, routine, __FILE_NAME__, __LINE__, false);
    }
};

// A report or release: the condition's action started, and at its end the
// handle lock given back when the caller did not hold it.
struct ConditionAction {
    Usb_Handle* h;
    const Condition* c;
    bool* handleLocked;
    Reporter report;
    bool local = false;

    bool& locked() { return handleLocked ? *handleLocked : local; }
    int start(std::uint32_t delay, std::uint32_t abort) {
        std::int32_t err = drvr_coreStartDrvrAction(&h->core, c->action, delay, abort, false, c->op, locked());
        if (err == 0) return 0;
        if (!handleLocked) drvr_coreUnlockHndl(&h->core, locked());
        return DRVR_ERR_NUM(err);
    }
    int end(std::uint32_t bits, int result) {
        report(drvr_coreEndDrvrAction(&h->core, bits, c->op, locked()));
        if (!handleLocked) drvr_coreUnlockHndl(&h->core, locked());
        return result ? result : DRVR_ERR_NUM(report.first);
    }
};

}  // namespace

const MepeBinding usbMepeBinding = {
    inputAvail,    getchBlocked, notInputOf,  rfBlocked, nullptr, unterminated, isrInterrupted,
    interrupted,   deadlocked,   doneNewData, nullptr,   error,
};

void usb_mepeInit(Usb_Handle* h) {
    mepe_init(&h->mepe, &usbMepeBinding, h);
    h->mepeIntsDisabled = false;
    h->mepePtrIntLockKey = nullptr;
    h->mepeCallBackError = 0;
    tmc488Driver.tmc488_DriverState = 0;
}

int mepe_disableInterrupts(Usb_Handle* h, int* intLockKey, bool exitClear, bool*) {
    if (exitClear) {
        // The caller's critical section goes on: it gets a held lock back.
        if (intLockKey) {
            if (!h->mepeIntsDisabled) *intLockKey = intLock();
            else if (h->mepePtrIntLockKey == nullptr) *intLockKey = h->mepeIntLockKey;
        }
        h->mepeIntsDisabled = false;
        h->mepePtrIntLockKey = nullptr;
        return 0;
    }
    if (h->mepeIntsDisabled) return 0;
    if (intLockKey) {
        h->mepePtrIntLockKey = intLockKey;
    } else {
        h->mepeIntLockKey = intLock();
        h->mepePtrIntLockKey = nullptr;
    }
    h->mepeIntsDisabled = true;
    return 0;
}

int mepe_enableInterrupts(Usb_Handle* h, bool*) {
    if (!h->mepeIntsDisabled) return 0;
    int key = h->mepePtrIntLockKey ? *h->mepePtrIntLockKey : h->mepeIntLockKey;
    h->mepeIntsDisabled = false;
    intUnlock(key);
    usbll_enableIrq30IfNeeded();
    return 0;
}

int usb_mepe(Usb_Handle* h, int signal, MepeCallOrigin callOrigin, int callBackError, int* intLockKey,
             bool* handleLocked) {
    if (h == nullptr) return 0;   // no connection: nothing to track
    int error = std::abs(callBackError);
    bool taskLocks = callOrigin != MEPE_ISR_CALL && handleLocked != nullptr;
    bool lockedHere = false;
    bool intsHere = false;
    int status = 0;
    if (taskLocks) {
        if (!*handleLocked) {
            status = drvr_coreLockHndl(&h->core, DRVR_LOCK_TIMEOUT_MS, *handleLocked);
            if (status) return DRVR_ERR_NUM(status);
            lockedHere = true;
        }
        if (callOrigin != MEPE_ISR_THREAD_CALL) intsHere = mepe_disableInterrupts(h, intLockKey, false, handleLocked) == 0;
    }
    bool run = !taskLocks || callOrigin == MEPE_ISR_THREAD_CALL || intsHere;
    if (run) {
        bool* savedLockFlag = h->mepeHandleLocked;
        h->mepeCallOrigin = callOrigin;
        h->mepeCallBackError = error;
        h->mepeHandleLocked = handleLocked;
        if (error == 0) {
            if (signal >= MEPE_NEW_DATA_SI && signal <= MEPE_MAX_SIGNAL) {
                if (signal == MEPE_BRQ_SI) h->mepe.brqReq = MEPE_BRQ_NONE;
                status = mepe(&h->mepe, signal);
                if (status == MEPE_DEADLOCKED) status = DRVR_ERR_DEADLOCK;   // leaving the deadlock
            } else {
                drvr_assertFail("(signal <= MEPE_MAX_SIGNAL ) && (signal >= MEPE_NEW_DATA_SI)", __FILE__, __LINE__);
                status = DRVR_ERR_PARAMETER;
            }
        } else if (!interruptLevel(callOrigin) && handleLocked) {
            if (error == DRVR_ERR_DEADLOCK) status = deadlocked(&h->mepe);
            else if (error == DRVR_ERR_UNTERMINATED) status = unterminated(&h->mepe);
            else if (error == DRVR_ERR_INTERRUPTED) status = isrInterrupted(&h->mepe);
            else status = DRVR_ERR_PARAMETER;
        } else {
            status = DRVR_ERR_PARAMETER;
        }
        if (status == DRVR_ERR_PARAMETER && error) drvr_assertFail("usb_mepe: unexpected error", __FILE__, __LINE__);
        h->mepeHandleLocked = savedLockFlag;
    }
    if (taskLocks) {
        if (callOrigin != MEPE_ISR_THREAD_CALL) {
            if (intLockKey) mepe_disableInterrupts(h, intLockKey, true, handleLocked);
            else mepe_enableInterrupts(h, handleLocked);
        }
        if (lockedHere) drvr_coreUnlockHndl(&h->core, *handleLocked);
    }
    return DRVR_ERR_NUM(status);
}

int usb_driverStateReport(Usb_Handle* h, int stateError, bool officialDrvrAct, bool disableInterrupts, bool*) {
    int key = disableInterrupts ? intLock() : 0;
    if (tmc488Driver.tmc488_DriverState == 0 || (officialDrvrAct && tmc488Driver.tmc488_DriverState != stateError))
        tmc488Driver.tmc488_DriverState = stateError;
    if (disableInterrupts) {
        intUnlock(key);
        usbll_enableIrq30IfNeeded();
    }
    hist_addx("usb_driverStateReport, tmc488_DriverState", uint32_t(tmc488Driver.tmc488_DriverState));
    (void)h;
    return 0;
}

int usb_driverStateRelease(Usb_Handle* h, int stateError, bool overWriteFlg, bool disableInterrupts, bool*) {
    int key = disableInterrupts ? intLock() : 0;
    if (!overWriteFlg) {
        DRVR_ASSERT(tmc488Driver.tmc488_DriverState == stateError);
        DRVR_ASSERT(tmc488Driver.tmc488_DriverState != DRVR_ERR_NONE);
    }
    if (stateError == DRVR_ERR_ABORT_RESET || stateError == DRVR_ERR_DEVICE_CLEAR) {
        h->mepe.state = MEPE_IDLE_STATE;
        h->mepe.brqReq = MEPE_BRQ_ARMED;
    }
    tmc488Driver.tmc488_DriverState = 0;
    if (disableInterrupts) {
        intUnlock(key);
        usbll_enableIrq30IfNeeded();
    }
    tmc488_driverStateReleased(h->tmc488Interface);
    return 0;
}

int usb_reportMepeCond(Usb_Handle* h, int mepeError, bool abortInput, bool discardInput, bool* handleLocked) {
    const Condition* c = conditionOf(mepeError, "usb_reportMepeCond");
    if (c == nullptr) return DRVR_ERR_SYSTEM;
    ConditionAction act{h, c, handleLocked, {h, c->op, "usb_reportMepeCond"}};
    MepeCallOrigin origin = h->mepeCallOrigin;
    mepe_enableInterrupts(h, handleLocked);
    if (int err = act.start(REPORT_DELAY, REPORT_ABORT)) return err;
    if (int already = recordedError(h->core.driverState)) {
        DRVR_ASSERT(already != mepeError);   // "reportErr != mepeError"
        return act.end(c->action, already);
    }
    h->core.driverState |= c->state;
    usb_driverStateReport(h, mepeError, true, true, handleLocked);
    NOTIFY_JOB job = notifyJob(h, c->reason);
    if (job.notify.plain.function) usb_queueNotifyMsg(h, &job);
    Drvr_AbortSteps in{}, out{};
    abortSteps(origin, abortInput, discardInput, false, &in, &out);
    act.report(drvr_coreAbortInputOutput(&h->core, mepeError, in, out, c->op, act.locked()));
    return act.end(c->action, 0);
}

int usb_releaseMepeCond(Usb_Handle* h, int mepeError, MepeCallOrigin callOrigin, bool abortInput, bool discardInput,
                        bool* handleLocked) {
    const Condition* c = conditionOf(mepeError, "usb_releaseMepeCond");
    if (c == nullptr) return DRVR_ERR_SYSTEM;
    ConditionAction act{h, c, handleLocked, {h, c->op, "usb_releaseMepeCond"}};
    if (int err = act.start(RELEASE_DELAY, RELEASE_ABORT)) return err;
    std::uint32_t others = h->core.driverState & (DRVRSTATE_DCAS | (DRVRSTATE_MEPECOND & ~c->state));
    if (!(h->core.driverState & c->state) || others) return act.end(c->action, recordedError(h->core.driverState));
    Drvr_AbortSteps in{}, out{};
    abortSteps(callOrigin, abortInput, discardInput, true, &in, &out);
    act.report(drvr_coreAbortInputOutput(&h->core, mepeError, in, out, c->op, act.locked()));
    usb_driverStateRelease(h, mepeError, false, true, handleLocked);
    return act.end(c->action | c->state, 0);
}

USBDR_STATUS tmc488_MEPE(uint32_t mepeError, uint32_t signal) {
    TMC488_INTERFACE* intf = tmc488Driver.hTmc488[0];
    if (intf == nullptr || intf->drvrCoreHandle == nullptr) return UsbdrStatusSuccess;
    bool locked = false;
    int r = usb_mepe(intf->drvrCoreHandle, int(signal), MEPE_THREAD_CALL, int(mepeError), nullptr, &locked);
    if (locked) drvr_coreUnlockHndl(&intf->drvrCoreHandle->core, locked);
    return USBDR_STATUS(r);
}
