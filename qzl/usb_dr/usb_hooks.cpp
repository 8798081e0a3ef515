/*
 * Connects the driver core to the USB class layer: the core calls through a table of functions,
 * and an entry typically turns the core's handle into the USB handle and passes the request on.
 * Operations that need the class layer first check that its interface object is completely open.
 * Abort errors kept in the handle make new puts and buffer requests fail before the class layer is
 * asked. The handle-lock flag is passed down by reference, so caller and callee work on the same
 * flag. The serial-poll section pairs an enter with an exit through a state value, and a
 * notification queued inside it opens the interrupt lock for a moment.
 */
#include "qzl/usb_dr/usb_hooks.h"

#include "qzl/drivers/drvr_assert.h"
#include "qzl/usb_dr/tmc488_488.h"
#include "qzl/usb_dr/tmc488d_rx.h"
#include "qzl/usb_dr/tmc488d_tx.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/usb_mepe.h"
#include "qzl/usb_dr/usb_notify.h"
#include "qzl/usb_dr/usb_open.h"

namespace {

// The interface object once its interface is open (rings and locks made):
// an open that failed half-way leaves one the close must not reach into.
TMC488_INTERFACE* intf(Usb_Handle* h) {
    TMC488_INTERFACE* t = h->tmc488Interface;
    return t && t->rxBuf && t->txBuf && t->waitRxSem && t->waitTxSem ? t : nullptr;
}

// An extension's request run inside the driver as its own operation.
int extensionCall(Usb_Handle* h, std::int32_t op, const char* routine, int (*call)(TMC488_INTERFACE*, Drvr_IoWord*,
                                                                                     Drvr_IoWord*, bool*),
                  Drvr_IoWord* request, Drvr_IoWord* retValue) {
    bool locked = true;
    std::int32_t first = drvr_coreEnterDriver(&h->core, DRVRLOCK_STATCTRL, op, locked);
    // A refused entry returns at once, without the exit call: the exit belongs only to an
    // operation that was entered.
    if (first) return first;
    std::int32_t err = intf(h) ? call(intf(h), request, retValue, &locked) : DRVR_ERR_SYSTEM;
    if (err) drvr_coreReportError(&h->core, &err, op, &first, routine, __FILE_NAME__, __LINE__, false);
    drvr_coreExitDriver(&h->core, DRVRLOCK_STATCTRL, op, &first, locked);
    // Success is answered with DRVR_ERR_NOTHING_TO_DO, because the extension hooks use 0 for a
    // request they do not take. The result comes from first, which both the error report and the
    // exit receive by pointer, and not from err directly.
    return first ? DRVR_ERR_NUM(first) : DRVR_ERR_NOTHING_TO_DO;
}

// Converts the first two request words to the 32-bit pair the class layer takes, so the caller
// must supply both. The answer word is left alone on this path.
int connectCall(TMC488_INTERFACE* t, Drvr_IoWord* request, Drvr_IoWord*, bool* locked) {
    const int32_t pair[2] = {int32_t(request[0]), int32_t(request[1])};
    return tmc488_iocControl(t, pair, locked);
}

int statusCall(TMC488_INTERFACE* t, Drvr_IoWord* request, Drvr_IoWord* retValue, bool* locked) {
    const int32_t pair[2] = {int32_t(request[0]), int32_t(request[1])};
    int32_t answer = 0;
    int r = tmc488_iosStatus(t, pair, &answer, locked);
    // The caller's word is written only on success; after an error it keeps what it held.
    if (r == 0) *retValue = answer;
    return r;
}

// The table is indexed by distance from IOS_SUSPEND_STATUS, so its order must match the numeric
// order of the codes up to IOS_DMA_DIRECTION. A code outside that range gives null.
const char* statusRoutine(Drvr_IoWord code) {
    static const char* const names[] = {
        "usb_statusExtension(ios_suspend_status)",         "usb_statusExtension(ios_connect)",
        "usb_statusExtension(ios_received_packet_count)",  "usb_statusExtension(ios_transmitted_packet_count)",
        "usb_statusExtension(ios_speed_status)",           "usb_statusExtension(ios_dma_direction)",
    };
    return code >= IOS_SUSPEND_STATUS && code <= IOS_DMA_DIRECTION ? names[code - IOS_SUSPEND_STATUS] : nullptr;
}

// The interrupt lock of the critical section given back, with the DMA
// layer's re-enable.
void unlockSectionInts(Usb_Handle* h) {
    // The key is copied and its field cleared while interrupts are still locked. Once intUnlock
    // has run, another section may store its own key there, and a later clear would wipe it.
    int key = h->spollIntLockKey;
    h->spollIntLockKey = 0;
    intUnlock(key);
    usbll_enableIrq30IfNeeded();
}

// ---- the core's table ------------------------------------------------------------------------------
Usb_Handle* uh(Drvr_Core* c) { return usbHandle(c); }

// With no callback registered there is nothing to queue, and that counts as success. Otherwise the
// section's interrupt lock is open during the queue call, so interrupt-level code can run in
// between and a caller must not rely on interrupt-guarded values it read before.
std::int32_t queueSrqChange(Drvr_Core* c, std::int32_t rqs, bool async, bool& locked) {
    Usb_Handle* h = uh(c);
    if (!c->SRQCNotify) return DRVR_ERR_NONE;
    usb_spollNotifyStart(h, async, &locked, 0);
    NOTIFY_JOB job = usbNotifyValued(UsbDCcb_SRQC, c->SRQCNotify, rqs, c->SRQCNotifyPtr);
    int err = usb_queueNotifyMsg(h, &job);
    usb_spollNotifyEnd(h, async, &locked, 0);
    return err;
}

std::int32_t mepeSignal(Drvr_Core* c, std::int32_t signal, bool& locked) {
    return usb_mepe(uh(c), signal, MEPE_PARSER_CTRL_CALL, 0, nullptr, &locked);
}

std::int32_t mepeOff(Drvr_Core* c, bool&) {
    // The state is stored directly, without a signal to the message exchange; the interrupt lock
    // keeps interrupt-level code from changing it at the same moment.
    int key = intLock();
    uh(c)->mepe.state = MEPE_OFF_STATE;
    intUnlock(key);
    usbll_enableIrq30IfNeeded();
    return DRVR_ERR_NONE;
}

std::int32_t releaseMepeCond(Drvr_Core* c, std::int32_t mepeError, bool& locked) {
    return usb_releaseMepeCond(uh(c), mepeError, MEPE_PARSER_CTRL_CALL, false, false, &locked);
}

}  // namespace

// ---- output ----------------------------------------------------------------------------------------
int usb_outputAbort(Usb_Handle* h, int32_t abortError, bool* handleLocked) {
    // The error is stored before the class layer is told, so a put that arrives during the abort
    // is already refused.
    h->abortOutput = abortError;
    if (intf(h)) tmc488_abortWrite(intf(h), abortError, handleLocked);
    return 0;
}

int usb_outputAbortClear(Usb_Handle* h, bool* handleLocked) {
    // The reverse of the abort's order: puts stay refused by abortOutput until the class layer has
    // dropped its own abort state.
    if (intf(h)) tmc488_abortWriteClear(intf(h), handleLocked);
    h->abortOutput = 0;
    return 0;
}

int usb_outputWord(Usb_Handle* h, int16_t word, bool* handleLocked) {
    if (h->abortOutput) return h->abortOutput;
    if (!intf(h)) return DRVR_ERR_SYSTEM;
    // A value above 255 passes as a whole word, so 0x4142 stays 0x4142. Anything else is cut to
    // its low byte, so a byte that arrives sign-extended as 0xFFC1, which is -63 here, goes on as
    // 0xC1.
    uint16_t value = word > 255 ? uint16_t(word) : uint16_t(word & 0xFF);
    return tmc488_qzlPutWord(intf(h), value, handleLocked);
}

int usb_outputDiscard(Usb_Handle* h, int32_t, bool* handleLocked) {
    if (intf(h)) tmc488_discardWrite(intf(h), handleLocked);
    return 0;
}

int usb_outputBuff(Usb_Handle* h, const uint8_t* buffer, int32_t count, bool* handleLocked) {
    if (h->abortOutput) return h->abortOutput;
    if (!intf(h)) return DRVR_ERR_SYSTEM;
    return tmc488_qzlPutBlock(intf(h), buffer, count, false, handleLocked);
}

int usb_outputFlush(Usb_Handle* h, bool EOMflag, bool* handleLocked) {
    if (h->abortOutput) return h->abortOutput;
    // Without an open interface a flush still returns 0, whereas a put fails with DRVR_ERR_SYSTEM.
    if (intf(h)) tmc488_qzlFlushOutput(intf(h), EOMflag, handleLocked);
    return 0;
}

// ---- input -----------------------------------------------------------------------------------------
int usb_inputAbort(Usb_Handle* h, int32_t abortError, bool* handleLocked) {
    h->abortInput = abortError;
    return intf(h) ? tmc488_abortRead(intf(h), abortError, handleLocked) : 0;
}

int usb_inputAbortClear(Usb_Handle* h, bool* handleLocked) {
    // The class layer is cleared first, so buffer requests stay refused until it has finished.
    // abortInput is then reset even if that call failed, and the failure is returned.
    int r = intf(h) ? tmc488_abortReadClear(intf(h), handleLocked) : 0;
    h->abortInput = 0;
    return r;
}

int usb_inputGetBuffer(Usb_Handle* h, const void** buffer, int32_t* count, bool* byteSized, bool* endOnLast,
                       bool* handleLocked) {
    // On refusal the outputs describe an empty byte buffer, so a caller that reads them before
    // checking the result finds null and 0 rather than stale values. A stored abort error takes
    // precedence over the missing interface.
    if (h->abortInput || !intf(h)) {
        *buffer = nullptr;
        *count = 0;
        *byteSized = true;
        *endOnLast = false;
        return h->abortInput ? h->abortInput : DRVR_ERR_SYSTEM;
    }
    return tmc488_qzlGetBufPtrAndCount(intf(h), buffer, count, byteSized, endOnLast, handleLocked);
}

int usb_inputReleaseBuffer(Usb_Handle* h, const void* buffer, int32_t count, bool byteSized, bool* handleLocked) {
    // The release goes to the class layer even during an abort, so a buffer handed out earlier is
    // still given back. The abort error then replaces the release's own result.
    int r = intf(h) ? tmc488_qzlReleaseBufPtr(intf(h), buffer, count, byteSized, handleLocked) : 0;
    return h->abortInput ? h->abortInput : r;
}

int usb_inputDiscard(Usb_Handle* h, int32_t, bool* handleLocked) {
    return intf(h) ? tmc488_discardRead(intf(h), handleLocked) : 0;
}

// ---- control and status ----------------------------------------------------------------------------
int usb_returnToLocal(Usb_Handle* h, bool* handleLocked) {
    const int32_t request[2] = {IOC_RETURN_TO_LOCAL, 0};
    return intf(h) ? tmc488_iocControl(intf(h), request, handleLocked) : DRVR_ERR_SYSTEM;
}

int usb_controlExtension(Usb_Handle* h, Drvr_IoWord* request, Drvr_IoWord* retValue, bool beginFlag) {
    if (!beginFlag) {
        *retValue = 0;
        return DRVR_ERR_NOT_SUPPORTED;
    }
    // 0 means the request is not one this hook takes; nothing has been entered or changed.
    if (request[0] != IOC_CONNECT) return 0;
    return extensionCall(h, DRVROP_IOC_EXTENSION, "usb_controlExtension(ioc_connect)", connectCall, request, retValue);
}

int usb_getAddressStatus(Usb_Handle* h, int32_t* addressStatus, bool* handleLocked) {
    const int32_t request[2] = {IOS_ADDRESS_STATUS, 0};
    return intf(h) ? tmc488_iosStatus(intf(h), request, addressStatus, handleLocked) : DRVR_ERR_SYSTEM;
}

int usb_statusExtension(Usb_Handle* h, Drvr_IoWord* request, Drvr_IoWord* retValue, bool beginFlag) {
    if (!beginFlag) {
        *retValue = 0;
        return DRVR_ERR_NOT_SUPPORTED;
    }
    // The name lookup doubles as the filter: a code without a routine name is not handled here and
    // gets 0.
    const char* routine = statusRoutine(request[0]);
    if (routine == nullptr) return 0;
    return extensionCall(h, DRVROP_IOS_EXTENSION, routine, statusCall, request, retValue);
}

// ---- serial poll -----------------------------------------------------------------------------------
int usb_serviceRequest(Usb_Handle* h, uint8_t statusByte, int32_t, bool* handleLocked) {
    hist_addx("usb_serviceRequest, status byte", statusByte);
    if (intf(h)) tmc488_generateSRQ(intf(h), statusByte, handleLocked);
    uint8_t polled = statusByte;
    // The poll runs even when no interface is open and no service request went out, and its result
    // is the one returned. It takes the byte by pointer, hence the local copy.
    return usb_requestSpoll(h, &polled, false, handleLocked);
}

int usb_requestSpoll(Usb_Handle* h, uint8_t* statusByte, bool asyncCritSect, bool* handleLocked) {
    // A caller without a lock flag may pass null. The local flag then says the handle is not held,
    // and its final value is lost. The byte traced below is the one left after the core's call.
    bool local = false;
    bool& locked = handleLocked ? *handleLocked : local;
    int r = drvr_coreSpollRequest(&h->core, statusByte, asyncCritSect, locked);
    hist_addx("usb_requestSpoll, status byte", *statusByte);
    return r;
}

// The state records what the exit must undo. 1 means nothing was taken here, 2 means both the
// handle lock and the interrupt lock were taken, and 3 means the caller already held the handle
// and only the interrupt lock was taken. The asynchronous form takes no lock and reports 1.
void usb_coreEnterSpollCritSect(Usb_Handle* h, bool asyncCritSect, bool* handleLocked, int32_t* state) {
    if (asyncCritSect) {
        *state = 1;
        return;
    }
    if (*handleLocked) {
        *state = 1;
    } else if (drvr_coreLockHndl(&h->core, DRVR_LOCK_TIMEOUT_MS, *handleLocked) == DRVR_ERR_NONE) {
        *state = 2;
    } else {
        DRVR_ASSERT(!"usb_coreEnterSpollCritSect: handle lock");
        *state = 1;
    }
    // With the handle held and interrupts still open, 1 becomes 3. In a nested entry
    // spollIntsDisabled is already set, so the state stays 1 and the inner exit leaves the lock to
    // the outer section.
    if (*state == 1 && !h->spollIntsDisabled) *state = 3;
    if (*state == 2) DRVR_ASSERT(!h->spollIntsDisabled);
    if (*state == 2 || *state == 3) {
        // Interrupts are locked only after the handle lock, because waiting for the handle can
        // last up to DRVR_LOCK_TIMEOUT_MS.
        h->spollIntLockKey = intLock();
        h->spollIntsDisabled = true;
    }
    hist_addx("usb_coreEnterSpollCritSect, state", uint32_t(*state));
}

void usb_coreExitSpollCritSect(Usb_Handle* h, bool asyncCritSect, bool* handleLocked, int32_t* state) {
    if (asyncCritSect) {
        *state = 0;
        return;
    }
    hist_addx("usb_coreExitSpollCritSect, state", uint32_t(*state));
    if (*state != 1) {
        DRVR_ASSERT(h->spollIntsDisabled);
        // The flag falls while interrupts are still locked, so interrupt-level code does not find
        // it set once the lock is gone. The handle lock goes last, and only if this section took
        // it and the flag says it is still held.
        h->spollIntsDisabled = false;
        unlockSectionInts(h);
    }
    if (*state == 2 && *handleLocked) drvr_coreUnlockHndl(&h->core, *handleLocked);
    *state = 0;
}

int usb_spollNotifyStart(Usb_Handle* h, bool asyncCritSect, bool*, int32_t) {
    // spollIntsDisabled stays true through the gap: it tells usb_spollNotifyEnd to lock again, and
    // the section still counts as entered. Outside a section, or in asynchronous mode, there is no
    // lock to open and both calls do nothing.
    if (asyncCritSect || !h->spollIntsDisabled) return 0;
    unlockSectionInts(h);
    return 0;
}

int usb_spollNotifyEnd(Usb_Handle* h, bool asyncCritSect, bool*, int32_t) {
    if (asyncCritSect || !h->spollIntsDisabled) return 0;
    // The earlier key was used up by usb_spollNotifyStart, so the section's exit must restore from
    // this new one.
    h->spollIntLockKey = intLock();
    return 0;
}

// The lambda runs once, during static initialisation, so another file's static initialiser must
// not count on a filled table. Entries not assigned keep the default that t{} gives them. The
// small wrappers adapt the core's references to the pointers the hooks take.
const Drvr_Transport usbTransport = [] {
    Drvr_Transport t{};
    t.build = DRVR_BUILD_USB;
    t.closeDriver = [](Drvr_Core* c, bool begin, bool& l) { return std::int32_t(usb_closeDriver(uh(c), begin, &l)); };
    t.deviceClearExt = [](Drvr_Core* c, bool begin, bool& l) {
        return std::int32_t(usb_deviceClearExt(uh(c), begin, &l));
    };
    t.resetDriverExt = [](Drvr_Core* c, bool begin, bool& l) {
        return std::int32_t(usb_resetDriverExt(uh(c), begin, &l));
    };
    t.outputWord = [](Drvr_Core* c, std::uint16_t w, bool& l) {
        return std::int32_t(usb_outputWord(uh(c), int16_t(w), &l));
    };
    t.outputBuff = [](Drvr_Core* c, const std::uint8_t* b, std::int32_t n, bool& l) {
        return std::int32_t(usb_outputBuff(uh(c), b, n, &l));
    };
    t.outputFlush = [](Drvr_Core* c, bool eom, bool& l) { return std::int32_t(usb_outputFlush(uh(c), eom, &l)); };
    t.outputDiscard = [](Drvr_Core* c, std::int32_t op, bool& l) {
        return std::int32_t(usb_outputDiscard(uh(c), op, &l));
    };
    t.outputAbort = [](Drvr_Core* c, std::int32_t e, bool& l) { return std::int32_t(usb_outputAbort(uh(c), e, &l)); };
    t.outputAbortClear = [](Drvr_Core* c, bool& l) { return std::int32_t(usb_outputAbortClear(uh(c), &l)); };
    t.inputGetBuffer = [](Drvr_Core* c, const void** b, std::int32_t* n, bool* bs, bool* eol, bool& l) {
        return std::int32_t(usb_inputGetBuffer(uh(c), b, n, bs, eol, &l));
    };
    t.inputReleaseBuffer = [](Drvr_Core* c, const void* b, std::int32_t n, bool bs, bool& l) {
        return std::int32_t(usb_inputReleaseBuffer(uh(c), b, n, bs, &l));
    };
    t.inputDiscard = [](Drvr_Core* c, std::int32_t op, bool& l) {
        return std::int32_t(usb_inputDiscard(uh(c), op, &l));
    };
    t.inputAbort = [](Drvr_Core* c, std::int32_t e, bool& l) { return std::int32_t(usb_inputAbort(uh(c), e, &l)); };
    t.inputAbortClear = [](Drvr_Core* c, bool& l) { return std::int32_t(usb_inputAbortClear(uh(c), &l)); };
    t.serviceRequest = [](Drvr_Core* c, std::uint8_t stb, std::int32_t crit, bool& l) {
        return std::int32_t(usb_serviceRequest(uh(c), stb, crit, &l));
    };
    t.regFunctionExt = [](Drvr_Core* c, const char* name, Drvr_Function f, void* p, Qzl_Happening* r) {
        // This entry's signature carries no lock flag, so the hook is told that the handle is
        // held, and any change it makes to the flag does not reach the core. The same holds for
        // getFunctionExt.
        bool l = true;
        return std::int32_t(usb_regFunctionExt(uh(c), name, f, p, r, &l));
    };
    t.getFunctionExt = [](Drvr_Core* c, const char* name, Drvr_Function* f, void** p) {
        bool l = true;
        return std::int32_t(usb_getFunctionExt(uh(c), name, f, p, &l));
    };
    t.controlExtension = [](Drvr_Core* c, Drvr_IoWord* req, Drvr_IoWord* ret, bool begin) {
        return std::int32_t(usb_controlExtension(uh(c), req, ret, begin));
    };
    t.statusExtension = [](Drvr_Core* c, Drvr_IoWord* req, Drvr_IoWord* ret, bool begin) {
        return std::int32_t(usb_statusExtension(uh(c), req, ret, begin));
    };
    t.returnToLocal = [](Drvr_Core* c, bool& l) { return std::int32_t(usb_returnToLocal(uh(c), &l)); };
    t.getAddressStatus = [](Drvr_Core* c, std::int32_t* as, bool& l) {
        return std::int32_t(usb_getAddressStatus(uh(c), as, &l));
    };
    t.mepeSignal = mepeSignal;
    t.mepeOff = mepeOff;
    t.releaseMepeCond = releaseMepeCond;
    t.enterSpollCritSect = [](Drvr_Core* c, bool async, bool& l, std::int32_t& s) {
        usb_coreEnterSpollCritSect(uh(c), async, &l, &s);
    };
    t.exitSpollCritSect = [](Drvr_Core* c, bool async, bool& l, std::int32_t& s) {
        usb_coreExitSpollCritSect(uh(c), async, &l, &s);
    };
    t.queueSrqChange = queueSrqChange;
    // The core's handle is not used: the class layer keeps a single interface in a driver-wide
    // record, so the bit pattern is enough.
    t.statusBitsCleared = [](Drvr_Core*, std::uint8_t pattern) { tmc488_clearStatusByteBits(pattern); };
    return t;
}();
