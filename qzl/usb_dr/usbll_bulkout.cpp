// Bulk OUT: USBTMC headers read straight from FIFO2, checked and dispatched;
// messages and triggers into the receive buffer behind their token, bulk-IN
// requests to the class layer's callback; headers parked while the buffer or
// the driver state holds them off, taken up again by the reader's refill.
#include <cstring>

#include "platform/bus.h"
#include "platform/dma.h"
#include "platform/iolib.h"
#include "platform/pci.h"
#include "qzl/usb_dr/sx2_drv.h"
#include "qzl/usb_dr/usb_cbuf.h"
#include "qzl/usb_dr/tmc488d_rx.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/usb_local_remote.h"
#include "qzl/usb_dr/usb_mepe.h"
#include "qzl/usb_dr/usbll_sx2.h"

namespace {

// In the DMA status register the first bit is taken as FIFO2 still offering bulk-OUT data, the
// second as channel 1 still moving bytes.
constexpr uint32_t kDmaBulkOutRequest = 0x00008000, kDmaChan1Busy = 0x00000400;

// A header in a task's hands (see usbll_deferFlagsCause), and whether a
// FLAGS cause found FIFO2 meanwhile; both under the interrupt lock.
bool headerInHand = false;
bool flagsCauseDeferred = false;

// A task caller drops its interrupt lock around a call that may take long.
template <class F>
auto unlocked(bool calledFromTask, int* lockKey, F&& f) {
    // Other code can run while f does, so shared state read before the call may be stale
    // afterwards. The lock is taken again under a new key, which goes back through lockKey; a
    // caller must unlock with that one. At interrupt level, or without a key, f simply runs.
    if (calledFromTask && lockKey) {
        intUnlock(*lockKey);
        usbll_enableIrq30IfNeeded();
    }
    auto r = f();
    if (calledFromTask && lockKey) *lockKey = intLock();
    return r;
}

MepeCallOrigin origin(bool calledFromTask) { return calledFromTask ? MEPE_ISR_THREAD_CALL : MEPE_ISR_CALL; }

// The common end of malformed and untimely headers. Draining after the stall throws away what is
// left in the FIFO, so that leftover bytes are not read as the next header.
USBDR_STATUS protocolViolation() {
    usbll_stallEndpoint(BulkOutEndpt, false);
    uint32_t drained = 0;
    usbll_drainFifo(BulkOutEndpt, &drained);
    return UsbdrStatus_ProtocolViolationStallEndpoint;
}

// There is one slot, so a second header would overwrite the first; nothingInProgress keeps the
// read loop from fetching another while it is taken. The flag stays set until usbll_rxIsr or
// usbll_txIsr accepts the header.
void park(const UsbTmcBulkOutHdr& h) {
    usbll.uncopiedBulkOutHeader = h;
    usbll.needToCopyHeader = true;
}

// These three results are not only returned: the callers also queue them as a UsbLLcb_MEPEError
// message.
bool mepeRetry(int e) { return e == UsbdrStatusDeadlock || e == UsbdrStatusUnterminated || e == UsbdrStatusInterrupted; }

uint32_t freeEven(const CBUF* c) { return (c->capacity - c->nBytesInBuffer) & ~1u; }

// Room for message bytes: 31 bytes stay free, whole cache lines are taken.
uint32_t dataSpace(uint32_t freeSpace) { return freeSpace > 32 ? (freeSpace - 31) & ~31u : 0; }

// The message's bytes with the sender's padding, counted wide enough that a
// size near 2^32 cannot wrap.
uint64_t paddedSize(uint32_t transferSize) { return (uint64_t(transferSize) + 3) & ~uint64_t(3); }

USBDR_STATUS writeToken(CBUF* c, uint8_t tag) {
    uint8_t token[4] = {tag, 0, 0, 0};
    uint32_t taken = 0;
    USBDR_STATUS s = cbuf_fill(c, token, 4, CbufFillAllWordAligned, &taken, nullptr);
    // A short write counts as failure even when cbuf_fill reports success, as a partial token
    // would put the reader out of step.
    if (taken >= 4) return UsbdrStatusSuccess;
    hist_addx("usbll_rxIsr: cbuf_fill(rxToken)failed, status", uint32_t(s));
    return s == UsbdrStatusSuccess ? UsbdrStatusFailed : s;
}

USBDR_STATUS startData(CBUF* c, uint32_t n, RX_CALLBACK_PARMS* parms, bool calledFromTask, int* lockKey) {
    // Set before the lock is dropped: a refill that runs in the gap sees the channel taken and
    // returns instead of starting a second transfer.
    usbll.dmaChan0Active = true;
    return unlocked(calledFromTask, lockKey, [&] { return startDmaChan0(c, n, parms); });
}

}  // namespace

namespace {

USBDR_STATUS processBOH(bool calledFromTask, int* lockKey, bool* handleLocked);

// Only when all four are clear do the next bytes in FIFO2 begin a new header, with the parking
// slot free to hold it. A running bulk-IN transfer is not counted here, because processBOH judges
// that case itself.
bool nothingInProgress() {
    return !(usbll.bulkOutTransferInProgress || usbll.needToCopyHeader
             || usbll.needToCopyBulkOutHeaderWithIts || usbll.dmaChan0Active);
}

}  // namespace

// True tells the caller to leave FIFO2 alone, since a task is working on a header and may have
// dropped its lock meanwhile. The cause is remembered, and the loop in usbll_readAndProcessBOH
// makes up for it.
bool usbll_deferFlagsCause() {
    if (headerInHand) flagsCauseDeferred = true;
    return headerInHand;
}

USBDR_STATUS usbll_readAndProcessBOH(bool calledFromTask, int* lockKey, bool* handleLocked) {
    // Without a lock to drop there is no gap in which a cause could be deferred, so a single pass
    // is enough.
    if (!calledFromTask || lockKey == nullptr) return processBOH(calledFromTask, lockKey, handleLocked);
    USBDR_STATUS s = UsbdrStatusSuccess;
    do {
        // Cleared before each pass, so only a cause deferred during this pass can bring another.
        // The request bit is tested as well, because the data behind that cause may already have
        // been taken.
        flagsCauseDeferred = false;
        headerInHand = true;
        s = processBOH(true, lockKey, handleLocked);
        headerInHand = false;
    } while (s == UsbdrStatusSuccess && flagsCauseDeferred && nothingInProgress() &&
             (dcrRead(DCR_DMA0_SR) & kDmaBulkOutRequest));
    return s;
}

namespace {

USBDR_STATUS processBOH(bool calledFromTask, int* lockKey, bool* handleLocked) {
    UsbTmcBulkOutHdr h{};
    // The first byte on the bus sits in the high half of each word: 0x0107 gives message ID 1 and
    // bTag 7.
    for (int i = 0; i < 4; ++i) {
        uint16_t w = busRead16(hostCpu.sx2Fifo2);
        h.bytes[2 * i] = uint8_t(w >> 8);
        h.bytes[2 * i + 1] = uint8_t(w);
    }
    // Tested after eight of the twelve header bytes: if the FIFO has already run dry, the transfer
    // was too short to be a header, and the last two words must not be read.
    if (!(dcrRead(DCR_DMA0_SR) & kDmaBulkOutRequest)) {
        hist_add("rapBOH,unexpected bulk-OUT empty,stall endpt");
        return protocolViolation();
    }
    for (int i = 4; i < 6; ++i) {
        uint16_t w = busRead16(hostCpu.sx2Fifo2);
        h.bytes[2 * i] = uint8_t(w >> 8);
        h.bytes[2 * i + 1] = uint8_t(w);
    }
    hist_addx("usbll_rapBOH, read BOH,1st 32-bits", usbLe32(h.bytes));
    // A bTag of 0x07 must be followed by 0xF8. The cast is needed because ~ works on an int and
    // would otherwise leave high bits set, so that the comparison always failed.
    if (h.bytes[2] != uint8_t(~h.bytes[1]) || h.bytes[1] == 0 || h.bytes[3] != 0 || h.bytes[0] == 0) {
        hist_add("usbll_rapBOH,bad BOH");
        return protocolViolation();
    }
    h.transferSize = usbLe32(h.bytes + 4);
    switch (h.msgID()) {
    case MSGID_DEV_DEP_MSG_OUT:
        // Let through, a size of 0 would open a message in usbll_rxIsr and start a DMA of no
        // bytes.
        if (h.transferSize == 0) {
            hist_addx("usbll_rapBOH,OTS,BOTIP->T,bTag", h.bTag());
            return protocolViolation();
        }
        if (!tl.rxCallbackDevDepMsg.valid) return UsbdrStatusSuccess;
        return usbll_rxIsr(&tl.rxCallbackDevDepMsg, &h, calledFromTask, lockKey, handleLocked);
    case MSGID_REQUEST_DEV_DEP_MSG_IN: {
        // A request for no bytes at all is malformed (USBTMC): held, it
        // would take the next answer as an empty transfer.
        if (h.transferSize == 0) {
            hist_addx("usbll_rapBOH,ITS 0,bTag", h.bTag());
            return protocolViolation();
        }
        uint32_t sr = dcrRead(DCR_DMA0_SR);
        // The previous answer is committed and its DMA is done, but its end has not been processed
        // yet. The host's next request is merely early, so it is kept in a slot of its own and not
        // refused.
        if (usbll.bulkInTransferInProgress && !(sr & kDmaChan1Busy) && usbll.bCommittedBulkInBytes) {
            hist_add("usbll_rapBOH,BOH before isrBulkInEmpty()");
            usbll.uncopiedBulkOutHeaderWithIts = h;
            usbll.needToCopyBulkOutHeaderWithIts = true;
            return UsbdrStatusSuccess;
        }
        // Past the case above the earlier answer is still under way, and USBTMC does not let a
        // host ask for another one on top of it.
        if (usbll.bulkInTransferInProgress) {
            hist_addx("usbll_rapBOH,BITIP already,EF", dcrRead(DCR_UIC0_SR));
            hist_addx("usbll_rapBOH,BITIP already,dma", sr);
            hist_addx("usbll_rapBOH,BITIP already,bCommitted", usbll.bCommittedBulkInBytes);
            logMsg("usbll_rapBOH,BITIP already\n");
            return protocolViolation();
        }
        hist_addx("usbll_rapBOH, BOHwITS,ITS", h.transferSize);
        // The result is not passed on. A request that was held off is parked, and needToCopyHeader
        // then ends the caller's loop.
        usbll_txIsr(&tl.itsCallbackDevDepMsg, &h, calledFromTask, lockKey, handleLocked);
        return UsbdrStatusSuccess;
    }
    case MSGID_TRIGGER:
        hist_add("tmc488, MSGID_TRIGGER");
        if (!tl.rxCallbackDevDepMsg.valid) return UsbdrStatusSuccess;
        return usbll_rxIsr(&tl.rxCallbackDevDepMsg, &h, calledFromTask, lockKey, handleLocked);
    case MSGID_VENDOR_SPECIFIC_OUT:
    case MSGID_REQUEST_VENDOR_SPECIFIC_IN: USBDR_TODO(); return protocolViolation();
    default: return protocolViolation();
    }
}

}  // namespace

USBDR_STATUS usbll_rxIsr(RX_CALLBACK_PARMS* parms, UsbTmcBulkOutHdr* hdr, bool calledFromTask, int* lockKey,
                         bool* handleLocked) {
    UsbTmcBulkOutHdr h = *hdr;
    // Each state but deadlock holds the header off. It is parked, and usbll_refillRxCbuf presents
    // it again when called after the state has changed.
    if (tmc488Driver.tmc488_DriverState != 0 && tmc488Driver.tmc488_DriverState != UsbdrStatusDeadlock) {
        hist_addx("usbll_rxIsr:BOHwOTS/BOHwTRIG holdoff,tmc488_DriverState", uint32_t(tmc488Driver.tmc488_DriverState));
        park(h);
        return USBDR_STATUS(tmc488Driver.tmc488_DriverState);
    }
    TMC488_INTERFACE* intf = tmc488Driver.hTmc488[0];
    hist_add("usbll_rxIsr:calling MEPE with BAV");
    // Asked before the buffer space is looked at, so a header parked for lack of space goes
    // through the MEPE again when the refill brings it back.
    int e = unlocked(calledFromTask, lockKey, [&] {
        return usb_mepe(intf ? intf->drvrCoreHandle : nullptr, MEPE_NEW_DATA_SI, origin(calledFromTask), 0, nullptr,
                        handleLocked);
    });
    if (e != 0) {
        hist_addx("usbll_rxIsr:BOHwOTS/BOHwTRIG possible holdoff,MEPE error", uint32_t(e));
        // Parked before the lock is dropped to queue the message, so code running in the gap finds
        // the header. A deadlock carries on below, and the flag is cleared there once the buffer
        // has taken the header or trigger token.
        park(h);
        if (mepeRetry(e)) unlocked(calledFromTask, lockKey, [&] {
            return usbll_queueMepeMsg(UsbLLcb_MEPEError, uint32_t(e), MEPE_NEW_DATA_SI);
        });
        if (e != UsbdrStatusDeadlock) {
            hist_addx("usbll_rxIsr:BOHwOTS/BOHwTRIG holdoff,MEPE error", uint32_t(e));
            return USBDR_STATUS(e);
        }
        hist_addx("usbll_rxIsr:BOHwOTS/BOHwTRIG DEADLOCK proceeding,MEPE error", uint32_t(e));
    }
    CBUF* c = parms->cbuf;
    uint32_t space = freeEven(c);
    if (h.msgID() == MSGID_TRIGGER) {
        // The token takes 4 bytes and the count is even, so a trigger needs at least 6 free bytes.
        if (space <= 4) {
            hist_addx("usbll_rxIsr:holdoff BOHwTRIGGER,serverBlocked->T,space", space);
            park(h);
            return usbll_rxBufFull(intf, calledFromTask, lockKey, handleLocked);
        }
        USBDR_STATUS s = writeToken(c, RxTokenTrigger);
        if (s != UsbdrStatusSuccess) return s;
        usbll.needToCopyHeader = false;
        if (intf) intf->serverBlocked = false;
        hist_add("usbll_rxIsr:RxTokenTrigger(LEX_GET) in rxBuf,serverBlocked->F");
        return unlocked(calledFromTask, lockKey, [&] { return tmc488d_rxCallback(intf, nullptr, false); });
    }
    // 16 bytes are the 4-byte token plus the 12-byte header; both must fit before the message is
    // opened, so that a header is never split between two attempts.
    if (space <= 16) {
        hist_add("usbll_rxIsr, no space in cbuf for BOH, serverBlocked->T");
        park(h);
        return usbll_rxBufFull(intf, calledFromTask, lockKey, handleLocked);
    }
    usbll.bulkOutTransferInProgress = true;
    usbll.currentBulkOutHeaderWithOTS = h;
    // A transfer size of 5 means 8 bytes to drain: the padding has to leave the FIFO too, or it
    // would be read as the start of the next header.
    usbll.nFifoBytesToDrain = paddedSize(h.transferSize);
    hist_addx("usbll_rxIsr, BOTIP->T,nFifoBytesToDrain", uint32_t(usbll.nFifoBytesToDrain));
    // Taken before the token is written, and the second position after it, so one marks the token
    // and the other the header behind it.
    usbll.currentBohWithOtsRxTokBufPos = int32_t(c->inputFillPosition);
    USBDR_STATUS s = writeToken(c, RxTokenData);
    if (s != UsbdrStatusSuccess) return s;
    usbll.currentBohWithOtsBufPos = int32_t(c->inputFillPosition);
    hist_add("usbll_rxIsr, cp hdr into cbuf,serverBlocked->F");
    uint32_t taken = 0;
    s = cbuf_fill(c, h.bytes, 12, CbufFillAllWordAligned, &taken, nullptr);
    if (taken < 12) {
        hist_addx("usbll_rxIsr: cbuf_fill(BOH w OTS)failed, status", uint32_t(s));
        return s == UsbdrStatusSuccess ? UsbdrStatusFailed : s;
    }
    space -= 16;
    // Cleared only now that the header is in the buffer; the failure returns above leave a parked
    // header parked.
    usbll.needToCopyHeader = false;
    if (intf) intf->serverBlocked = false;
    // With 100 bytes free, 84 remain after token and header and 32 of them may be used. A 20-byte
    // message goes in at once; of a 60-byte message 32 bytes go now and the rest waits for the
    // refill. With 40 free, 24 remain and no data is moved yet.
    uint32_t room = dataSpace(space);
    USBDR_STATUS result;
    if (room >= usbll.nFifoBytesToDrain) {
        hist_add("usbll_rxIsr, cbuf has adequate space");
        result = startData(c, uint32_t(usbll.nFifoBytesToDrain), parms, calledFromTask, lockKey);
    } else if (room > 0) {
        hist_add("usbll_rxIsr, not enough space in cbuf, filling");
        result = startData(c, room, parms, calledFromTask, lockKey);
    } else {
        hist_add("usbll_rxIsr,no data space in cbuf,serverBlocked->T");
        // The header is not parked here: the message is already open, and the refill goes on from
        // nFifoBytesToDrain.
        result = usbll_rxBufFull(intf, calledFromTask, lockKey, handleLocked);
    }
    tmc488_localRemoteEvent(tmc488Driver.hTmc488[0], otsGT0);
    return result;
}

USBDR_STATUS usbll_txIsr(ITS_CALLBACK_PARMS* parms, UsbTmcBulkOutHdr* hdr, bool calledFromTask, int* lockKey,
                         bool* handleLocked) {
    UsbTmcBulkOutHdr h = *hdr;
    if (tmc488Driver.tmc488_DriverState != 0 && tmc488Driver.tmc488_DriverState != UsbdrStatusDeadlock) {
        hist_addx("usbll_txIsr:BOHwITS holdoff,tmc488_DriverState", uint32_t(tmc488Driver.tmc488_DriverState));
        park(h);
        return USBDR_STATUS(tmc488Driver.tmc488_DriverState);
    }
    if (tmc488Driver.tmc488_DriverState == UsbdrStatusDeadlock)
        hist_add("usbll_txIsr:BOHwITS tmc488_DriverState=DEADLOCK,continuing");
    TMC488_INTERFACE* intf = tmc488Driver.hTmc488[0];
    hist_add("usbll_txIsr:calling MEPE with BRQ");
    int e = unlocked(calledFromTask, lockKey, [&] {
        return usb_mepe(intf ? intf->drvrCoreHandle : nullptr, MEPE_BRQ_SI, origin(calledFromTask), 0, nullptr,
                        handleLocked);
    });
    if (e != 0) {
        // Read after the MEPE call, which may have changed the state. Unlike in usbll_rxIsr the
        // state decides and not the error: a deadlock error while the state is still 0 parks the
        // request, but once the state is deadlock the request proceeds whatever the error.
        bool deadlockState = tmc488Driver.tmc488_DriverState == UsbdrStatusDeadlock;
        if (!deadlockState) {
            hist_addx("usbll_txIsr:BOHwITS holdoff,MEPE error", uint32_t(e));
            park(h);
        }
        if (mepeRetry(e)) unlocked(calledFromTask, lockKey, [&] {
            return usbll_queueMepeMsg(UsbLLcb_MEPEError, uint32_t(e), MEPE_BRQ_SI);
        });
        if (!deadlockState) return USBDR_STATUS(e);
        hist_add("usbll_txIsr:BOHwITS MEPE status=DEADLOCK,continuing");
    }
    // The transfer is marked and its header stored before the callback runs with the lock dropped,
    // so that a further request arriving meanwhile is seen as overlapping.
    usbll.bulkInTransferInProgress = true;
    usbll.currentSendDevDepMsg = h;
    hist_addx("usbll_txIsr: BITIP->T,inTranSize", h.transferSize);
    usbll.needToCopyHeader = false;
    usbll.needToCopyBulkOutHeaderWithIts = false;
    USBDR_STATUS s = UsbdrStatusSuccess;
    if (parms->func) s = unlocked(calledFromTask, lockKey, [&] { return parms->func(parms->context, &h, handleLocked); });
    // The stall goes to bulk IN, where the host waits for its answer, and not to bulk OUT, which
    // brought the request.
    if (s == UsbdrStatus_ProtocolViolationStallEndpoint) usbll_stallEndpoint(BulkInEndpt, true);
    return s;
}

// Takes up held work in a fixed order: the rest of an open message, then a parked header, then a
// new one from FIFO2. Any other order would mistake message bytes for a header or let a later
// header overtake an earlier one. The caller is a task holding the interrupt lock.
USBDR_STATUS usbll_refillRxCbuf(void*, CBUF* c, int* lockKey, bool* handleLocked) {
    TMC488_INTERFACE* intf = tmc488Driver.hTmc488[0];
    if (usbll.bulkOutTransferInProgress) {
        if (usbll.dmaChan0Active) {
            hist_add("usbll_refillCbuf, dmaChan0Active, returning");
            return UsbdrStatusSuccess;
        }
        uint32_t room = dataSpace(freeEven(c));
        if (room == 0) {
            // Bytes are still waiting with no room for them, so the overflow is reported;
            // usbll_rxBufFull does nothing if the block is already known.
            if (usbll.nFifoBytesToDrain > 0) {
                hist_add("usbll_refillCbuf,no space,rxBufFull,serverBlocked");
                return usbll_rxBufFull(intf, true, lockKey, handleLocked);
            }
            hist_add("usbll_refillCbuf,no space/nFifoBtoDrain!,returning,serverBlocked");
            return UsbdrStatusSuccess;
        }
        if (usbll.nFifoBytesToDrain == 0) return UsbdrStatusSuccess;
        if (intf) intf->serverBlocked = false;
        // The count is 64 bits wide and is compared before it is narrowed. The cast below loses
        // nothing, because the count is then no larger than room.
        if (usbll.nFifoBytesToDrain > room) {
            hist_add("usbll_refillCbuf, serverBlocked->F,draining BOT(part) to cbuf");
            return startData(c, room, nullptr, true, lockKey);
        }
        hist_add("usbll_refillCbuf,serverBlocked->F,draining BOT(all) to cbuf");
        return startData(c, uint32_t(usbll.nFifoBytesToDrain), nullptr, true, lockKey);
    }
    if (tmc488Driver.tmc488_DriverState != 0 && tmc488Driver.tmc488_DriverState != UsbdrStatusDeadlock) {
        hist_addx("usbll_refillCbuf, exit tmc488_DriverState", uint32_t(tmc488Driver.tmc488_DriverState));
        return USBDR_STATUS(tmc488Driver.tmc488_DriverState);
    }
    if (tmc488Driver.tmc488_DriverState == UsbdrStatusDeadlock)
        hist_add("usbll_refillCbuf, tmc488_DriverState DEADLOCK?");
    if (usbll.needToCopyHeader) {
        hist_add("usbll_refillCbuf, found needToCopyHeader T");
        // Copied out because the slot may be written again while the header is handled: another
        // holdoff parks it anew.
        UsbTmcBulkOutHdr h = usbll.uncopiedBulkOutHeader;
        switch (h.msgID()) {
        case MSGID_DEV_DEP_MSG_OUT:
        case MSGID_TRIGGER:
            hist_addx("usbll_refillCbuf,heldoff BOHwOTS/BOHwTRIG msgID", h.msgID());
            if (tl.rxCallbackDevDepMsg.valid) return usbll_rxIsr(&tl.rxCallbackDevDepMsg, &h, true, lockKey, handleLocked);
            return UsbdrStatusSuccess;
        case MSGID_REQUEST_DEV_DEP_MSG_IN:
            // The flag stays set, so the request is tried again by a later refill, once the
            // earlier answer has ended.
            if (usbll.bulkInTransferInProgress) {
                hist_add("usbll_refillCbuf,bHeldOff,BOTIP true,BOH w ITS wait!");
                return UsbdrStatusSuccess;
            }
            hist_addx("usbll_refillCbuf,heldoff BOHwITS,ITS", h.transferSize);
            return usbll_txIsr(&tl.itsCallbackDevDepMsg, &h, true, lockKey, handleLocked);
        default:
            hist_addx("usbll_refillCbuf, needToCopyHeader but unknown id,  ", h.msgID());
            // Given up, as a header that nobody handles would keep needToCopyHeader set and block
            // each later one.
            usbll.needToCopyHeader = false;
            return UsbdrStatusSuccess;
        }
    }
    // With no message open and nothing parked, whatever FIFO2 offers has to start with a header.
    if (dcrRead(DCR_DMA0_SR) & kDmaBulkOutRequest) {
        hist_add("usbll_refillCbuf, readAndProcessBOH ?");
        return usbll_readAndProcessBOH(true, lockKey, handleLocked);
    }
    hist_add("usbll_refillCbuf, nothing to do, returning");
    return UsbdrStatusSuccess;
}

USBDR_STATUS usbll_rxBufFull(TMC488_INTERFACE* intf, bool calledFromTask, int* lockKey, bool* handleLocked) {
    // The overflow is reported once per blockage: serverBlocked stays set until a trigger, a
    // header or more message data goes into the buffer.
    if (intf == nullptr || intf->serverBlocked) return UsbdrStatusSuccess;
    // Set before the lock is dropped for the MEPE call, so a second caller in the gap does not
    // report the same overflow.
    intf->serverBlocked = true;
    hist_add("usbll_rxBufFull:calling MEPE with IB_OVERFLOW");
    int e = unlocked(calledFromTask, lockKey, [&] {
        return usb_mepe(intf->drvrCoreHandle, MEPE_IB_OVERFLOW_SI, origin(calledFromTask), 0, nullptr, handleLocked);
    });
    if (mepeRetry(e)) unlocked(calledFromTask, lockKey, [&] {
        return usbll_queueMepeMsg(UsbLLcb_MEPEError, uint32_t(e), MEPE_IB_OVERFLOW_SI);
    });
    return USBDR_STATUS(e);
}
