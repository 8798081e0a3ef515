/*
 * Hands the parser the contents of the receive ring piece by piece, and mends ring and state when
 * a Bulk-OUT transfer is aborted. A data record in the ring is a token, a header, the data and its
 * pad; a trigger is a token alone. rxBufState names the piece due next:
 * tmc488_qzlGetBufPtrAndCount steps through it until a chunk can be lent, and
 * tmc488_qzlReleaseBufPtr must give that chunk back before the next is asked for. rxMutex and the
 * interrupt lock guard ring and state, while a parser short of input sleeps on waitRxSem with
 * appWaitingRx set. An abort shortens the cut transfer to what arrived, so that the parser can
 * finish it in the usual way.
 */
#include "qzl/usb_dr/tmc488d_rx.h"

#include <algorithm>

#include "platform/iolib.h"
#include "qzl/drivers/lex_codes.h"
#include "qzl/usb_dr/tmc488_control.h"
#include "qzl/usb_dr/usb_cbuf.h"
#include "qzl/usb_dr/usb_class_locks.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/usb_local_remote.h"
#include "qzl/usb_dr/usb_mepe.h"
#include "qzl/usb_dr/usb_notify.h"
#include "qzl/usb_dr/usbtl.h"

namespace {

// Has static storage because the caller is lent a pointer to it. It is 16 bits wide, unlike the
// ring's bytes, which is why a trigger is lent with byteSize false.
uint16_t lexTriggerChar = LEX_GET;
constexpr uint32_t kTokenSize = sizeof(RX_TOKEN);   // a record's token ahead of its header
// The most the parser is lent at once (chosen).  A lent chunk stays in the
// ring until the parser is through with it, so a parser that a full output
// stops in the middle of a chunk holds its parsed part as well: kept small,
// a full ring is input still to be parsed, and the host's message goes on
// into the room the parsed input leaves.
constexpr uint32_t kLentMax = 1024;
// tokenNext drains ring bytes straight over an RX_TOKEN, so the struct's size is part of the
// ring's format.
static_assert(kTokenSize == 4);

// The receive entries' locks: rxMutex, and the parser sleeps for input.
struct RxLocks : ClassLocks {
    RxLocks(TMC488_INTERFACE* intf, bool* hl) : ClassLocks(intf, intf->rxMutex, hl) {}
    void sleep() { ClassLocks::sleep(t->waitRxSem, t->appWaitingRx); }
};

uint32_t held(const TMC488_INTERFACE* t) { return t->rxBuf->nBytesInBuffer; }

// Transfers are padded to a multiple of four: size 5 gives 3, size 8 gives 0.
uint32_t padOf(uint32_t transferSize) { return transferSize % 4 ? 4 - transferSize % 4 : 0; }

// Both tests are needed: the token stays in the object after its record is finished, and its abort
// mark counts only while the header drained with it is current.
bool cutByAbort(const TMC488_INTERFACE* t) { return t->validDrainingBulkOutHeader && t->currentRxToken.aboAborted; }

// An error is just traced; the callers go on with what the ring holds.
void refill(TMC488_INTERFACE* t, RxLocks& l) {
    USBDR_STATUS s = usbll_refillRxCbuf(t, t->rxBuf, &l.key, l.handleLocked ? l.handleLocked : &l.local);
    if (s != UsbdrStatusSuccess) hist_addx("tmc488_checkIoAvailable, refill", uint32_t(s));
}

// A 0 does not promise minBytes: it also comes back when waiting is not allowed or an abort has
// cut the transfer. Callers must test the ring again. Other results are the abort error or the
// code that forbade the sleep.
int tmc488_waitMoreRxData(TMC488_INTERFACE* t, uint32_t minBytes, bool checkAbort, bool waitData, RxLocks& l) {
    while (held(t) < minBytes) {
        if (checkAbort && t->rxAbortError) return t->rxAbortError;
        // Tried before sleeping, as a refill may bring the missing bytes at once.
        refill(t, l);
        if (held(t) >= minBytes || !waitData) return 0;
        int r = usb_mepe(t->drvrCoreHandle, MEPE_GET_BLOCKED_SI, MEPE_PARSER_GET_CALL, 0, &l.key, &l.flag());
        // DRVR_ERR_DEADLOCK does not stop the wait; other nonzero codes do.
        if (r != 0 && r != DRVR_ERR_DEADLOCK) return r;
        l.sleep();
        if (checkAbort && t->rxAbortError) return t->rxAbortError;
        if (held(t) >= minBytes || cutByAbort(t)) return 0;
    }
    return 0;
}

// The position wraps at the ring's end: with capacity 4096 and position 4000, taking 200 leads to
// 104. The clamp keeps nBytesInBuffer from going below zero.
void consume(TMC488_INTERFACE* t, uint32_t n) {
    CBUF* c = t->rxBuf;
    n = std::min(n, c->nBytesInBuffer);
    c->nBytesInBuffer -= n;
    c->inputGetPosition = (c->inputGetPosition + n) % c->capacity;
}

// Ends a data record; to be called only when all its data is drained, otherwise it answers
// RequestError. Without waitData it may return 0 with the pad still missing; the state then stays
// at PadBytesNext and the next get finishes the job.
int tmc488_consumeRxPadBytes(TMC488_INTERFACE* t, bool checkAbort, bool waitData, RxLocks& l) {
    uint32_t size = t->currentlyDrainingBulkOutHeader.transferSize;
    if (t->nBulkOutTransferBytesDrained != size) return UsbdrStatus_RequestError;
    t->rxBufState = rxBufState_PadBytesNext;
    // After an abort the size is the cut one and no longer tells the pad. A transfer of 10 cut to
    // 7 would give 1, yet no pad byte arrived, and taking one would eat into the next record's
    // token.
    uint32_t pad = t->currentRxToken.aboAborted ? t->currentRxToken.aboPadBytes : padOf(size);
    int r = tmc488_waitMoreRxData(t, pad, checkAbort, waitData, l);
    if (r) return r;
    if (held(t) < pad) return 0;   // not yet: the state stays
    consume(t, pad);
    t->nBulkOutTransferBytesDrained = 0;
    t->validDrainingBulkOutHeader = false;
    t->rxBufState = rxBufState_TokenNext;
    return 0;
}

// Throws data away as it arrives: with 3000 to discard and 1000 in the ring, one round leaves
// 2000. Without waitData it returns there, the state stays at DataDiscard, and a later call goes
// on from the count.
int tmc488_discardRxData(TMC488_INTERFACE* t, bool waitData, RxLocks& l) {
    while (t->remainingRxDiscardBytes >= 1) {
        uint32_t n = std::min(uint32_t(t->remainingRxDiscardBytes), held(t));
        consume(t, n);
        t->remainingRxDiscardBytes -= int32_t(n);
        if (t->remainingRxDiscardBytes < 1) break;
        // After a cut no further bytes of this transfer come, so the remaining count is given up.
        if (cutByAbort(t)) break;
        if (!waitData) return 0;
        int r = tmc488_waitMoreRxData(t, 1, true, true, l);
        if (r) return r;
    }
    t->nBulkOutTransferBytesDrained = 0;
    t->validDrainingBulkOutHeader = false;
    t->rxBufState = rxBufState_TokenNext;
    t->rxDiscardInProgress = false;
    t->remainingRxDiscardBytes = 0;
    return 0;
}

// A record that is no record: the device aborts Bulk-OUT itself and starts
// again from the next one.
void badRecord(TMC488_INTERFACE* t, RxLocks& l) {
    // The locks are let go because tmc488_initiateAbortBulkOut takes rxMutex and the interrupt
    // lock itself.
    l.give();
    SETUP_DATA s{};
    s.bRequest = ABO_REQUEST_BAD_RECORD;
    uint8_t response[2];
    tmc488_initiateAbortBulkOut(t, &s, response);
    // Without a valid record the start of the next one in the ring is unknown, so everything held
    // is dropped, and the state is set back to match an empty ring.
    cbuf_reset(t->rxBuf);
    l.take(false);
    t->validDrainingBulkOutHeader = false;
    t->nBulkOutTransferBytesDrained = 0;
    t->rxBufState = rxBufState_TokenNext;
}

void trigger(TMC488_INTERFACE* t) {
    tmc488_localRemoteEvent(t, Trigger);
    Usb_Handle* h = t->drvrCoreHandle;
    if (h == nullptr) return;
    NOTIFY_JOB job = usbNotifyPlain(UsbDCcb_GET, h->core.GETNotify, h->core.GETNotifyPtr);
    usb_queueNotifyMsg(h, &job);
}

// Chunk: something is lent to the parser. Again: the state moved or a wait ended, so look at the
// state afresh. Fail: err holds the code to return.
enum class Step { Chunk, Again, Fail };

Step tokenNext(TMC488_INTERFACE* t, RxLocks& l, const void** buf, int32_t* count, bool* byteSize, int* err) {
    if (held(t) < kTokenSize) {
        *err = tmc488_waitMoreRxData(t, kTokenSize, true, true, l);
        return *err ? Step::Fail : Step::Again;
    }
    uint32_t got = 0;
    // Overwrites the previous record's token and with it any abort mark.
    cbuf_drain(t->rxBuf, reinterpret_cast<uint8_t*>(&t->currentRxToken), kTokenSize, &got);
    if (t->currentRxToken.tag == RxTokenData) {
        t->rxBufState = rxBufState_BOHNext;
        return Step::Again;
    }
    if (t->currentRxToken.tag == RxTokenTrigger) {
        *buf = &lexTriggerChar;
        *count = 1;
        *byteSize = false;
        // Set before interrupts are released, so that whoever runs meanwhile sees the trigger as
        // already lent.
        t->rxBufState = rxBufState_DataAllocated;
        l.releaseInts();
        trigger(t);
        l.lockInts();
        // Draining the token made room in the ring.
        refill(t, l);
        return Step::Chunk;
    }
    logMsg("rxToken.tag ? 0x%x\n", t->currentRxToken.tag);
    badRecord(t, l);
    return Step::Again;
}

// Waits for the whole header, then drains it in one go, so a partial header is never taken out of
// the ring.
Step headerNext(TMC488_INTERFACE* t, RxLocks& l, int* err) {
    if (held(t) < UsbTmcBulkOutHdr::kSize) {
        *err = tmc488_waitMoreRxData(t, UsbTmcBulkOutHdr::kSize, true, true, l);
        return *err ? Step::Fail : Step::Again;
    }
    UsbTmcBulkOutHdr& h = t->currentlyDrainingBulkOutHeader;
    uint32_t got = 0;
    cbuf_drain(t->rxBuf, h.bytes, UsbTmcBulkOutHdr::kSize, &got);
    // The size is kept beside the wire bytes; the draining code counts against this copy.
    h.transferSize = h.wireTransferSize();
    // When the tags disagree the size in the same header cannot be relied on either, so the record
    // is dropped rather than skipped by length.
    if (!h.tagsAgree()) {
        logMsg("INVALID BOH w OTS?,msgID 0x%x\n", h.msgID());
        badRecord(t, l);
        return Step::Again;
    }
    t->validDrainingBulkOutHeader = true;
    t->nBulkOutTransferBytesDrained = 0;
    t->rxBufState = rxBufState_DataAvail;
    refill(t, l);
    return Step::Again;
}

// Lends bytes in place; they leave the ring only at the release.
Step dataAvail(TMC488_INTERFACE* t, RxLocks& l, const void** buf, int32_t* count, bool* byteSize, bool* endOnLast,
               int* err) {
    CBUF* c = t->rxBuf;
    const UsbTmcBulkOutHdr& h = t->currentlyDrainingBulkOutHeader;
    uint32_t rest = h.transferSize - t->nBulkOutTransferBytesDrained;
    // A chunk must be contiguous, so it stops at the ring's end. With capacity 4096, position
    // 4000, 500 bytes held and 300 left of the transfer, it is 96 bytes; after their release the
    // next is 204, from position 0. Only that second one equals rest and can carry the end mark.
    uint32_t n = std::min({c->capacity - c->inputGetPosition, c->nBytesInBuffer, rest, kLentMax});
    if (n > 0) {
        *buf = c->inputBuffer + c->inputGetPosition;
        *count = int32_t(n);
        *byteSize = true;
        *endOnLast = n == rest && h.eom();
        t->rxBufState = rxBufState_DataAllocated;
        return Step::Chunk;
    }
    // Tested before waiting: with no data left, for an empty transfer or one cut at this point, a
    // wait would be for bytes of this record that do not exist.
    if (rest == 0) {
        t->rxBufState = rxBufState_PadBytesNext;
        return Step::Again;
    }
    *err = tmc488_waitMoreRxData(t, 1, true, true, l);
    return *err ? Step::Fail : Step::Again;
}

// What an abort left of the transfer under way: the data received and the
// pad still to come after it.
struct CutTransfer {
    uint32_t received;
    uint16_t padLeft;
};

// missing counts data and pad not received, the pad being last. For size 10 the pad is 2: with 5
// missing, 7 data bytes arrived and no pad; with 1 missing, all 10 arrived and one pad byte, which
// must still be taken from the ring. The min gives 0 received, not a wrapped number, when more is
// missing than the transfer holds.
CutTransfer cutTransfer(uint32_t transferSize, uint64_t missing) {
    uint32_t pad = padOf(transferSize);
    if (missing > pad) return {transferSize - uint32_t(std::min<uint64_t>(missing - pad, transferSize)), 0};
    return {transferSize, uint16_t(pad - missing)};
}

// The parser is reading the cut transfer: its copies end after the data
// received.
void cutWhileDraining(TMC488_INTERFACE* t, const CutTransfer& cut) {
    // The size beside the header and the one in its wire bytes are changed together so that
    // readers of either agree.
    t->currentlyDrainingBulkOutHeader.transferSize = cut.received;
    t->currentlyDrainingBulkOutHeader.setWireTransferSize(cut.received);
    // What the ring holds now is all that will come of the discarded transfer.
    if (t->rxBufState == rxBufState_DataDiscard) t->remainingRxDiscardBytes = int32_t(held(t));
    t->currentRxToken.aboAborted = 1;
    t->currentRxToken.aboPadBytes = cut.padLeft;
    // No more data of this transfer will arrive to wake a parser asleep on an empty ring, so it is
    // woken here. The abort mark set above then takes it out of its wait through cutByAbort.
    if (held(t) == 0 && t->appWaitingRx) {
        t->appWaitingRx = false;
        if (t->waitRxSem) inet_releaseSemaphore(t->waitRxSem, 1);
    }
}

// The cut transfer's token and header still wait in the ring: they are
// rewritten in place, when they are what the link layer wrote.
void cutInRing(TMC488_INTERFACE* t, const UsbTmcBulkOutHdr& current, const CutTransfer& cut) {
    // Used when the parser has not reached the record. It later meets the shortened size in
    // headerNext and the remaining pad in tmc488_consumeRxPadBytes, with no special case in
    // between.
    CBUF* c = t->rxBuf;
    RX_TOKEN token{};
    UsbTmcBulkOutHdr h{};
    uint32_t got = 0;
    uint32_t tokenAt = uint32_t(usbll.currentBohWithOtsRxTokBufPos), headerAt = uint32_t(usbll.currentBohWithOtsBufPos);
    if (cbuf_read(c, reinterpret_cast<uint8_t*>(&token), tokenAt, kTokenSize, &got) != UsbdrStatusSuccess ||
        cbuf_read(c, h.bytes, headerAt, UsbTmcBulkOutHdr::kSize, &got) != UsbdrStatusSuccess) {
        hist_add("tmc488_initiateAbortBulkOut, token or header not in rxBuf");
        return;
    }
    // The stored positions may hold other bytes by now, so nothing is written unless the token is
    // an unmarked data token and the header matches the cut transfer in message ID, tag and size.
    if (token.tag != RxTokenData || token.aboAborted || token.aboPadBytes || h.msgID() != current.msgID() ||
        h.bTag() != current.bTag() || h.wireTransferSize() != current.transferSize) {
        hist_addx("tmc488_initiateAbortBulkOut, token or header differs, tag", token.tag);
        return;
    }
    token.aboAborted = 1;
    token.aboPadBytes = cut.padLeft;
    h.setWireTransferSize(cut.received);
    cbuf_write(c, reinterpret_cast<const uint8_t*>(&token), tokenAt, kTokenSize, &got);
    cbuf_write(c, h.bytes, headerAt, UsbTmcBulkOutHdr::kSize, &got);
}

}  // namespace

// Returns 0 with a chunk lent, or an error with *buf null and *count 0. It may sleep until input
// comes.
int tmc488_qzlGetBufPtrAndCount(TMC488_INTERFACE* t, const void** buf, int32_t* count, bool* byteSize,
                                bool* endOnLast, bool* handleLocked) {
    *buf = nullptr;
    *count = 0;
    *byteSize = true;
    *endOnLast = false;
    RxLocks l{t, handleLocked};
    l.take(true);
    for (;;) {
        int err = 0;
        Step step = Step::Again;
        // Looked at on each round, so an abort is noticed between steps. The error stays in force
        // for later calls until tmc488_abortReadClear resets it.
        if (t->rxAbortError) {
            err = t->rxAbortError;
            step = Step::Fail;
        } else {
            switch (t->rxBufState) {
                // The previous chunk has not been released; lending again would hand out the same
                // bytes twice.
                case rxBufState_DataAllocated:
                    logMsg("qzlGetPtr,rxBufState_DataAllocated? 0x%x\n", t->rxBufState);
                    err = UsbdrStatus_RequestError;
                    step = Step::Fail;
                    break;
                case rxBufState_PadBytesNext:
                    err = tmc488_consumeRxPadBytes(t, true, true, l);
                    step = err ? Step::Fail : Step::Again;
                    break;
                case rxBufState_TokenNext: step = tokenNext(t, l, buf, count, byteSize, &err); break;
                case rxBufState_BOHNext: step = headerNext(t, l, &err); break;
                case rxBufState_DataAvail: step = dataAvail(t, l, buf, count, byteSize, endOnLast, &err); break;
                case rxBufState_DataDiscard:
                    err = tmc488_discardRxData(t, true, l);
                    step = err ? Step::Fail : Step::Again;
                    break;
            }
        }
        if (step == Step::Again) continue;
        l.give();
        return step == Step::Chunk ? 0 : err;
    }
}

// count is what the parser used and may be less than was lent: after 400 of 1000, the next get
// starts at the 401st byte. byteSize must be the value the get returned.
int tmc488_qzlReleaseBufPtr(TMC488_INTERFACE* t, const void*, int32_t count, bool byteSize, bool* handleLocked) {
    RxLocks l{t, handleLocked};
    l.take(true);
    // A trigger's token already left the ring when it was lent, so there is nothing to consume.
    if (!byteSize) {
        t->rxBufState = rxBufState_TokenNext;
    } else {
        consume(t, uint32_t(std::max(count, 0)));
        t->nBulkOutTransferBytesDrained += uint32_t(std::max(count, 0));
        // The pad is taken only if it is already here, so a release does not sleep for it. A count
        // past the transfer's end fails the size test there and comes back as RequestError.
        if (t->nBulkOutTransferBytesDrained >= t->currentlyDrainingBulkOutHeader.transferSize) {
            int err = tmc488_consumeRxPadBytes(t, true, false, l);
            if (err) {
                l.give();
                return err;
            }
        } else {
            t->rxBufState = rxBufState_DataAvail;
        }
    }
    // The room just freed can take more of the host's data at once.
    refill(t, l);
    l.give();
    return 0;
}

// Takes the error with either sign and stores it positive. It stops the parser for any code; only
// the four codes listed below also abort the transfer on the endpoint.
int tmc488_abortRead(TMC488_INTERFACE* t, int32_t abortError, bool*) {
    int32_t e = abortError < 0 ? -abortError : abortError;
    if (t->rxMutex) inet_lockMutex(t->rxMutex, -1);
    int key = intLock();
    // Remembered so that repeating the same error does not abort the endpoint a second time.
    bool already = t->rxAbortError == e;
    t->rxAbortError = e;
    bool wake = t->appWaitingRx;
    // Cleared under the interrupt lock together with reading it, so that the receive callback does
    // not release the semaphore for the same sleep.
    t->appWaitingRx = false;
    intUnlock(key);
    usbll_enableIrq30IfNeeded();
    if (wake && t->waitRxSem) inet_releaseSemaphore(t->waitRxSem, 1);
    int released = t->rxMutex ? inet_unlockMutex(t->rxMutex) : 0;
    bool clearing = e == DRVR_ERR_INVALID_HANDLE || e == DRVR_ERR_ABORT_RESET || e == DRVR_ERR_ABORT_EOF ||
                    e == DRVR_ERR_DEVICE_CLEAR;
    // Comes after the unlock, since the abort takes rxMutex itself.
    if (clearing && !already) {
        SETUP_DATA s{};
        s.bRequest = ABO_REQUEST_CLEAR;
        uint8_t response[2];
        tmc488_initiateAbortBulkOut(t, &s, response);
    }
    return released;
}

// Lets the parser read again after tmc488_abortRead. A discard under way first drops what the ring
// holds, without waiting for the rest.
int tmc488_abortReadClear(TMC488_INTERFACE* t, bool* handleLocked) {
    RxLocks l{t, handleLocked};
    l.take(true);
    int r = t->rxBufState == rxBufState_DataDiscard ? tmc488_discardRxData(t, false, l) : 0;
    t->rxAbortError = 0;
    l.give();
    usbll_abortReadClear(BulkOutEndpt);
    return r;
}

// Drops the input so far without sleeping. With a transfer under way its remainder is only counted
// here, and later gets throw it away as it arrives; otherwise resetting the ring is enough.
int tmc488_discardRead(TMC488_INTERFACE* t, bool* handleLocked) {
    RxLocks l{t, handleLocked};
    l.take(true);
    if (usbll.bulkOutTransferInProgress) {
        // A repeated call must not start the count again; it just carries the running discard on.
        if (!t->rxDiscardInProgress) {
            // The parser may still be at an earlier record, so the link layer's header replaces
            // its own as the one being drained.
            t->currentlyDrainingBulkOutHeader = usbll.currentBulkOutHeaderWithOTS;
            t->validDrainingBulkOutHeader = true;
            uint32_t size = usbll.currentBulkOutHeaderWithOTS.transferSize;
            uint32_t left = uint32_t(std::min<uint64_t>(usbll.nFifoBytesToDrain, size));
            t->remainingRxDiscardBytes = int32_t(left);
            t->nBulkOutTransferBytesDrained = size - left + padOf(size);
            CBUF* c = t->rxBuf;
            // Moving the read position up to the fill position empties the ring while the link
            // layer's fill position stays valid.
            c->inputGetPosition = c->inputFillPosition;
            c->nBytesInBuffer = 0;
            t->rxBufState = rxBufState_DataDiscard;
            t->rxDiscardInProgress = true;
        }
    } else {
        l.releaseInts();
        cbuf_reset(t->rxBuf);
        l.lockInts();
        t->validDrainingBulkOutHeader = false;
        t->nBulkOutTransferBytesDrained = 0;
        t->rxBufState = rxBufState_TokenNext;
    }
    int r = t->rxBufState == rxBufState_DataDiscard ? tmc488_discardRxData(t, false, l) : 0;
    l.give();
    return r;
}

// Counts the raw ring, so tokens, headers and pad are included with the message data.
int tmc488_inbuffCount(TMC488_INTERFACE* t, int32_t* count) {
    *count = t->rxBuf ? int32_t(t->rxBuf->nBytesInBuffer) : 0;
    return 0;
}

// With interruptLock the caller already holds interrupts off; its key goes through the refill and
// is handed back, as it may have changed. Otherwise the lock is taken and released here. A failed
// refill is traced and the result is still 0.
int tmc488_checkIoAvailable(TMC488_INTERFACE* t, bool rxLockNeeded, int* interruptLock, bool* handleLocked) {
    if (t->rxBuf == nullptr) return 0;
    // rxMutex is taken before interrupts are locked, since taking it may block.
    if (rxLockNeeded && t->rxMutex) inet_lockMutex(t->rxMutex, -1);
    int key = interruptLock ? *interruptLock : intLock();
    bool local = false;
    USBDR_STATUS s = usbll_refillRxCbuf(t, t->rxBuf, &key, handleLocked ? handleLocked : &local);
    if (s != UsbdrStatusSuccess) hist_addx("tmc488_checkIoAvailable, refill", uint32_t(s));
    if (interruptLock) {
        *interruptLock = key;
    } else {
        intUnlock(key);
        usbll_enableIrq30IfNeeded();
    }
    if (rxLockNeeded && t->rxMutex) inet_unlockMutex(t->rxMutex);
    return 0;
}

USBDR_STATUS tmc488_BulkOUTComplete(TMC488_INTERFACE* t) {
    Drvr_Core* core = t->drvrCoreHandle ? &t->drvrCoreHandle->core : nullptr;
    bool locked = false;
    // The core's lock comes before rxMutex, which the refill call takes. If it is not obtained in
    // time, nothing is refilled.
    if (core && drvr_coreLockHndl(core, DRVR_LOCK_TIMEOUT_MS, locked) != 0) return UsbdrStatusFailed;
    tmc488_checkIoAvailable(t, true, nullptr, &locked);
    // Tested again because the refill gets the address of locked and may change it.
    if (core && locked) drvr_coreUnlockHndl(core, locked);
    return UsbdrStatusSuccess;
}

// Wakes a sleeping parser in both cases; a normal completion also queues a message, an abort does
// not. Clearing the flag before the release gives one wake per sleep.
USBDR_STATUS tmc488d_rxCallback(void* context, const UsbTmcBulkOutHdr*, bool abortCallback) {
    auto* t = static_cast<TMC488_INTERFACE*>(context);
    if (t && t->appWaitingRx) {
        t->appWaitingRx = false;
        if (t->waitRxSem) inet_releaseSemaphore(t->waitRxSem, 1);
    }
    if (abortCallback) return UsbdrStatusSuccess;
    return usbtl_queueBulkOutCompleteMsg();
}

// Common to the host's abort request and the device's own aborts; the request code decides how
// much is recorded. response[0] is the status and response[1] the tag of the link layer's current
// header. It takes rxMutex and then the interrupt lock, so callers must not hold interrupts off.
void tmc488_initiateAbortBulkOut(TMC488_INTERFACE* t, const SETUP_DATA* setup, uint8_t response[2]) {
    uint8_t request = setup->bRequest;
    if (t->rxMutex) inet_lockMutex(t->rxMutex, -1);
    int key = intLock();
    // Stays the answer when nothing is in progress and no waiting header matches.
    response[0] = STATUS_FAILED;
    response[1] = usbll.currentBulkOutHeaderWithOTS.bTag();
    uint32_t n = 0;
    if (usbll.bulkOutTransferInProgress) {
        // Only the host's request names a tag; a different one leaves the running transfer
        // untouched.
        if (request == ABO_REQUEST_INITIATE_ABORT && t->abo_bTag != usbll.currentBulkOutHeaderWithOTS.bTag()) {
            response[0] = STATUS_TRANSFER_NOT_IN_PROGRESS;
            t->aboState = RSMS_idle;
        } else {
            // Stalled first, so that the host does not go on filling the FIFO that is being
            // emptied.
            usbll_stallEndpoint(BulkOutEndpt, false);
            response[0] = STATUS_SUCCESS;
            usbll_abortRead(BulkOutEndpt, &n);
            // Header and missing count are copied before the drain, as the cut is worked out from
            // their values at the moment of the abort.
            const UsbTmcBulkOutHdr current = usbll.currentBulkOutHeaderWithOTS;
            const uint64_t missing = usbll.nFifoBytesToDrain;
            usbll_drainFifo(BulkOutEndpt, &n);
            CutTransfer cut = cutTransfer(current.transferSize, missing);
            if (request == ABO_REQUEST_INITIATE_ABORT) t->abo_nBytesRxd = cut.received;
            // With nothing missing the whole transfer is in the ring and can be parsed as it is. A
            // clear leaves the ring's records alone.
            if (request != ABO_REQUEST_CLEAR && missing > 0 && t->rxBuf) {
                // Equal tags mean the parser has drained this header, so its own copy is cut;
                // otherwise the record is still in the ring.
                if (t->validDrainingBulkOutHeader && t->currentlyDrainingBulkOutHeader.bTag() == current.bTag())
                    cutWhileDraining(t, cut);
                else
                    cutInRing(t, current, cut);
            }
            usbll.nFifoBytesToDrain = 0;
            usbll.bulkOutTransferInProgress = false;
            if (request == ABO_REQUEST_INITIATE_ABORT || (missing == 0 && request != ABO_REQUEST_CLEAR)) {
                t->aboState = RSMS_doneStatusNotSent;
                t->aboStatus = STATUS_SUCCESS;
            }
        }
    } else if (request == ABO_REQUEST_INITIATE_ABORT || request == ABO_REQUEST_SUSPEND) {
        // The header has arrived but was not copied to the ring, so there is no record to cut:
        // dropping it and emptying the FIFO is enough, and the received count is 0.
        if (usbll.needToCopyHeader && usbll.uncopiedBulkOutHeader.msgID() == MSGID_DEV_DEP_MSG_OUT &&
            usbll.uncopiedBulkOutHeader.bTag() == t->abo_bTag) {
            usbll.needToCopyHeader = false;
            usbll_stallEndpoint(BulkOutEndpt, false);
            usbll_drainFifo(BulkOutEndpt, &n);
            usbll.nFifoBytesToDrain = 0;
            response[0] = STATUS_SUCCESS;
            if (request == ABO_REQUEST_INITIATE_ABORT) {
                t->aboState = RSMS_doneStatusNotSent;
                t->abo_nBytesRxd = 0;
            }
        } else if (request == ABO_REQUEST_INITIATE_ABORT) {
            t->aboState = RSMS_idle;
        }
    } else {
        // For the remaining requests with no transfer under way: headers waiting to be copied are
        // dropped as well, so that none reaches the ring after the FIFO is emptied.
        usbll.needToCopyHeader = false;
        usbll.needToCopyBulkOutHeaderWithIts = false;
        usbll_stallEndpoint(BulkOutEndpt, false);
        usbll_drainFifo(BulkOutEndpt, &n);
        response[0] = STATUS_SUCCESS;
    }
    intUnlock(key);
    usbll_enableIrq30IfNeeded();
    if (t->rxMutex) inet_unlockMutex(t->rxMutex);
}

// With no object open there is nothing to suspend and the answer is success. The abort's response
// is dropped, as no host request waits for it.
USBDR_STATUS tmc488_suspendBulkOutActions() {
    TMC488_INTERFACE* t = tmc488Driver.hTmc488[0];
    if (t == nullptr) return UsbdrStatusSuccess;
    SETUP_DATA s{};
    uint8_t response[2];
    tmc488_initiateAbortBulkOut(t, &s, response);
    return UsbdrStatusSuccess;
}

// The link flag is cleared even without an object; the abort and clear states exist only with one.
void tmc488_resumeBulkOutActions() {
    usbll.bulkOutTransferInProgress = false;
    if (TMC488_INTERFACE* t = tmc488Driver.hTmc488[0]) t->aboState = t->clearState = RSMS_idle;
}
