// Status byte, service request enable and serial poll of one connection.
// Every change runs inside the serial-poll critical section.
#include "qzl/drivers/drvr_core.h"

namespace {

// Raises (rsvValue non-zero) or withdraws RQS and tells the connection; a
// raised request is also signalled to the client.
std::int32_t spoll_changeConfig(Drvr_Core* h, std::int32_t rsvValue, bool asyncCritSect,
                                std::int32_t critSectState, std::int32_t currentOp, bool& locked) {
    std::int32_t first = DRVR_ERR_NONE;
    // The other routines here mask RQS out of their patterns, so the stored bit changes only at
    // this point, together with its notifications.
    if (rsvValue)
        h->statusImage |= DRVR_STB_RQS;
    else
        h->statusImage &= static_cast<std::uint8_t>(~DRVR_STB_RQS);
    if (h->transport->queueSrqChange) {
        // USB: the notification thread makes the call, outside the section.
        std::int32_t err = h->transport->queueSrqChange(h, rsvValue ? 1 : 0, asyncCritSect, locked);
        if (err)
            drvr_coreReportError(h, &err, currentOp, &first, "spoll_changeConfig", __FILE_NAME__, __LINE__,
                                 asyncCritSect);
    } else if (h->SRQCNotify) {
        // Without a queue the callback runs on this thread, with the serial-poll section still
        // held.
        h->SRQCNotify(rsvValue ? 1 : 0, h->SRQCNotifyPtr);
    }
    if (rsvValue && h->transport->serviceRequest) {
        std::int32_t err = h->transport->serviceRequest(h, h->statusImage, critSectState, locked);
        if (err)
            drvr_coreReportError(h, &err, currentOp, &first, "spoll_changeConfig", __FILE_NAME__, __LINE__,
                                 asyncCritSect);
        drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, locked);
    }
    return first;
}

void withdrawIfNoneEnabled(Drvr_Core* h, bool async, std::int32_t crit, std::int32_t op, bool& locked) {
    // The request outlives a cleared bit while another enabled one is set: with enable 0x30 and
    // bits 0x10 and 0x20 up, clearing 0x10 keeps it, and clearing 0x20 as well withdraws it.
    if (!(h->statusImage & h->statusEnable) && (h->statusImage & DRVR_STB_RQS))
        spoll_changeConfig(h, 0, async, crit, op, locked);
}

// Frame for the stream-level calls: status lock, work, exit. If entry fails, work does not run and
// the two read calls return their initial 0.
template <typename Work>
void spollSlot(STREAM* s, std::int32_t op, Work work) {
    Drvr_Core* h = drvr_core(s);
    bool locked = true;
    std::int32_t first = drvr_coreEnterDriver(h, DRVRLOCK_STATCTRL, op, locked);
    if (first) return;
    std::int32_t err = work(h, locked);
    if (err) first = err;
    drvr_coreExitDriver(h, DRVRLOCK_STATCTRL, op, &first, locked);
}

}  // namespace

std::int32_t drvr_coreInternalSpollSet(Drvr_Core* h, std::uint8_t bitPattern, bool asyncCritSect,
                                       std::int32_t currentOp, bool& handleLocked) {
    std::int32_t crit = 0;
    drvr_coreEnterSpollCritSect(h, asyncCritSect, handleLocked, crit);
    std::uint8_t pattern = bitPattern & static_cast<std::uint8_t>(~DRVR_STB_RQS);
    // Taken before the image is updated, otherwise no bit would ever look new. Image 0x10 with
    // pattern 0x30 gives 0x20, which raises a request only if enabled. A bit already up raises
    // nothing, even after a poll has withdrawn RQS.
    std::uint8_t newBits = pattern & static_cast<std::uint8_t>(~h->statusImage);
    h->statusImage |= pattern;
    std::int32_t err = DRVR_ERR_NONE;
    if (newBits & h->statusEnable) err = spoll_changeConfig(h, 1, asyncCritSect, crit, currentOp, handleLocked);
    drvr_coreExitSpollCritSect(h, asyncCritSect, handleLocked, crit);
    return err;
}

std::int32_t drvr_coreInternalSpollClear(Drvr_Core* h, std::uint8_t bitPattern, bool asyncCritSect,
                                         std::int32_t currentOp, bool& handleLocked) {
    std::int32_t crit = 0;
    drvr_coreEnterSpollCritSect(h, asyncCritSect, handleLocked, crit);
    // The hook runs before the image changes, and only for the full pattern 0xFF.
    if (bitPattern == 0xFF && h->transport->statusBitsCleared) h->transport->statusBitsCleared(h, bitPattern);
    // RQS is left to withdrawIfNoneEnabled, so it cannot vanish without the connection being told.
    // Image 0x50 with pattern 0xFF becomes 0x40 here and 0 after the next call.
    h->statusImage &= static_cast<std::uint8_t>(~(bitPattern & ~DRVR_STB_RQS));
    withdrawIfNoneEnabled(h, asyncCritSect, crit, currentOp, handleLocked);
    drvr_coreExitSpollCritSect(h, asyncCritSect, handleLocked, crit);
    return DRVR_ERR_NONE;
}

void drvr_coreSpollSet(STREAM* s, Qzl_UInt8 bitPattern) {
    spollSlot(s, DRVROP_SPOLLSET, [&](Drvr_Core* h, bool& locked) {
        return drvr_coreInternalSpollSet(h, bitPattern, false, DRVROP_SPOLLSET, locked);
    });
}

void drvr_coreSpollClear(STREAM* s, Qzl_UInt8 bitPattern) {
    spollSlot(s, DRVROP_SPOLLCLEAR, [&](Drvr_Core* h, bool& locked) {
        return drvr_coreInternalSpollClear(h, bitPattern, false, DRVROP_SPOLLCLEAR, locked);
    });
}

Qzl_UInt8 drvr_coreSpollRead(STREAM* s) {
    Qzl_UInt8 answer = 0;
    spollSlot(s, DRVROP_SPOLLREAD, [&](Drvr_Core* h, bool&) {
        // RQS in the answer is worked out from image and mask, so it still shows after a poll has
        // withdrawn the stored bit: image 0x10 with enable 0x10 reads 0x50.
        bool summary = (h->statusImage & h->statusEnable) != 0;
        answer = h->statusImage | (summary ? DRVR_STB_RQS : 0);
        return static_cast<std::int32_t>(DRVR_ERR_NONE);
    });
    return answer;
}

void drvr_coreSpollEnSet(STREAM* s, Qzl_UInt8 enableRegister) {
    spollSlot(s, DRVROP_SPOLLENSET, [&](Drvr_Core* h, bool& locked) {
        std::int32_t crit = 0;
        drvr_coreEnterSpollCritSect(h, false, locked, crit);
        std::uint8_t old = h->statusEnable;
        // The mask must not hold RQS: a pending request would count as its own cause and
        // withdrawIfNoneEnabled could not end it. Writing 0xFF reads back as 0xBF.
        h->statusEnable = enableRegister & static_cast<std::uint8_t>(~DRVR_STB_RQS);
        std::uint8_t newlyEnabled = h->statusEnable & static_cast<std::uint8_t>(~old);
        std::int32_t err = DRVR_ERR_NONE;
        // Enabling a bit that is already set raises a request at once, as with old mask 0x10, new
        // mask 0x30 and image 0x20. Otherwise a narrower mask may have removed the last cause.
        if (newlyEnabled & h->statusImage)
            err = spoll_changeConfig(h, 1, false, crit, DRVROP_SPOLLENSET, locked);
        else
            withdrawIfNoneEnabled(h, false, crit, DRVROP_SPOLLENSET, locked);
        drvr_coreExitSpollCritSect(h, false, locked, crit);
        return err;
    });
}

Qzl_UInt8 drvr_coreSpollEnRead(STREAM* s) {
    Qzl_UInt8 answer = 0;
    spollSlot(s, DRVROP_SPOLLENREAD, [&](Drvr_Core* h, bool&) {
        answer = h->statusEnable;
        return static_cast<std::int32_t>(DRVR_ERR_NONE);
    });
    return answer;
}

std::int32_t drvr_coreSpollRequest(Drvr_Core* h, std::uint8_t* statusByte, bool asyncCritSect,
                                   bool& handleLocked) {
    std::int32_t first = DRVR_ERR_NONE;
    // On a bad handle *statusByte is not written, and the error is reported without a handle.
    if (!drvr_coreValidHandle(h)) {
        std::int32_t err = DRVR_ERR_INVALID_HANDLE;
        return drvr_coreReportError(nullptr, &err, DRVROP_DRIVER_ROUTINE, &first, "MODULE_SPOLLREQUEST",
                                    __FILE_NAME__, __LINE__, asyncCritSect);
    }
    std::int32_t crit = 0;
    drvr_coreEnterSpollCritSect(h, asyncCritSect, handleLocked, crit);
    *statusByte = h->statusImage;
    // The byte is copied first, so the poller sees RQS once: 0x50 on the first poll, 0x10 on the
    // next. The other bits stay up.
    if (h->statusImage & DRVR_STB_RQS) spoll_changeConfig(h, 0, asyncCritSect, crit, DRVROP_DRIVER_ROUTINE, handleLocked);
    drvr_coreExitSpollCritSect(h, asyncCritSect, handleLocked, crit);
    return first;
}
