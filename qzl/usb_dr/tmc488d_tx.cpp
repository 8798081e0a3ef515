#include "qzl/usb_dr/tmc488d_tx.h"

#include <algorithm>
#include <cstring>

#include "platform/iolib.h"
#include "qzl/usb_dr/genusb.h"
#include "qzl/usb_dr/tmc488_control.h"
#include "qzl/usb_dr/usb_cbuf.h"
#include "qzl/usb_dr/usb_class_locks.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/usb_mepe.h"
#include "qzl/usb_dr/usb_notify.h"
#include "qzl/usb_dr/tmc488d_rx.h"

namespace {

constexpr uint32_t kBulkInHeaderBytes = 12, kMaxDataItems = 3;   // the link layer's lists hold 4 items
constexpr uint32_t kHeldEnough = 512;
constexpr uint32_t kDirectBuffer = 1024;
constexpr int32_t kHappeningDeadlock = -14;
constexpr int32_t kOpSpoll = 21;

uint8_t bTokenTag = 1;   // the next token's tag; never 0 (txMutex)

uint8_t nextTag() {
    uint8_t v = bTokenTag++;
    if (bTokenTag == 0) bTokenTag = 1;
    return v;
}

// The transmit entries' locks: txMutex, and the parser sleeps for room.
struct TxLocks : ClassLocks {
    TxLocks(TMC488_INTERFACE* intf, bool* hl) : ClassLocks(intf, intf->txMutex, hl) {}
    void take(bool withHandle) {
        ClassLocks::take(withHandle);
        t->txHandleLocked = flag();
    }
    void sleep(bool& waiting) {
        ClassLocks::sleep(t->waitTxSem, waiting);
        t->txHandleLocked = flag();
    }
};

bool hasTail(const TMC488_INTERFACE* t) { return t->nTxTokensInCbuf > 0; }
TX_TOKEN& newest(TMC488_INTERFACE* t) { return hasTail(t) ? t->tailTxToken : t->headTxToken; }

// The token of a tag: the head or the tail (0 when it is neither any more).
TX_TOKEN* tokenOf(TMC488_INTERFACE* t, uint8_t tag) {
    if (t->headTxToken.bTokenTag == tag && t->headTxToken.txState != TxStateIdle) return &t->headTxToken;
    if (hasTail(t) && t->tailTxToken.bTokenTag == tag) return &t->tailTxToken;
    return nullptr;
}

void signalRoom(TMC488_INTERFACE* t) {
    if (!t->appWaitingTxToCopyData && !t->appWaitingTxToCopyToken) return;
    t->appWaitingTxToCopyData = t->appWaitingTxToCopyToken = false;
    inet_releaseSemaphore(t->waitTxSem, 1);
}

void spoll(TMC488_INTERFACE* t, bool set, bool* handleLocked) {
    Usb_Handle* h = t->drvrCoreHandle;
    if (h == nullptr) return;
    bool local = false;
    bool& hl = handleLocked ? *handleLocked : local;
    std::int32_t r = set ? drvr_coreInternalSpollSet(&h->core, DRVR_STB_MAV, false, kOpSpoll, hl)
                         : drvr_coreInternalSpollClear(&h->core, DRVR_STB_MAV, true, kOpSpoll, hl);
    if (r) hist_addx(set ? "tmc488 tx, spoll set MAV" : "tmc488 tx, spoll clear MAV", uint32_t(r));
}

bool mavSet(const TMC488_INTERFACE* t) {
    return t->drvrCoreHandle && (t->drvrCoreHandle->core.statusImage & DRVR_STB_MAV);
}

void reportDeadlock(TMC488_INTERFACE* t, ClassLocks& l) {
    Usb_Handle* h = t->drvrCoreHandle;
    if (h == nullptr) return;
    l.releaseInts();
    NOTIFY_JOB job = usbNotifyHappening(kHappeningDeadlock);
    usb_queueNotifyMsg(h, &job);
    l.lockInts();
}

// Writes a queued token's record back into its place in the ring.
void tmc488d_flushToken(TMC488_INTERFACE* t, const TX_TOKEN& tok) {
    const SG_LIST& where = tok.tokSgList;
    if (where.nElements == 0) return;
    CBUF* c = t->txBuf;
    uint32_t at = uint32_t(where.item[0].addr - c->inputBuffer), done = 0;
    if (cbuf_write(c, reinterpret_cast<const uint8_t*>(&tok), at, sizeof tok, &done) != UsbdrStatusSuccess)
        hist_add("tmc488d_flushToken, write back failed");
}

// The next queued record becomes the head (the tail's live copy when it is
// the tail); one record fewer.
void tmc488_populateNewHeadTxToken(TMC488_INTERFACE* t) {
    TX_TOKEN rec{};
    uint32_t got = 0;
    cbuf_drain(t->txBuf, reinterpret_cast<uint8_t*>(&rec), int32_t(sizeof rec), &got);
    if (got != sizeof rec) hist_addx("tmc488 tx, short token record", got);
    if (t->tailTxToken.bTokenTag == rec.bTokenTag) {
        rec = t->tailTxToken;
        t->tailTxToken = TX_TOKEN{};
    }
    rec.txState = TxStateWaitTc;
    t->headTxToken = rec;
    if (t->nTxTokensInCbuf) --t->nTxTokensInCbuf;
    if (t->nTxTokensInCbuf == 0) t->tailTxToken = TX_TOKEN{};
}

void clearHead(TMC488_INTERFACE* t) { t->headTxToken = TX_TOKEN{}; }

// The head's last transfer completed while the tail was being copied in:
// the tail's record is whole now, and the tail becomes the head.
void takeUpTail(TMC488_INTERFACE* t) {
    if (!t->txBulkInSentIsrOccurred || t->headTxToken.txState != TxStateIdle || !hasTail(t)) return;
    t->txBulkInSentIsrOccurred = false;
    tmc488_populateNewHeadTxToken(t);
    signalRoom(t);
}

// Drops `n` bytes from the front of a token's data pieces.
void advancePieces(SG_LIST& l, uint32_t n) {
    l.nTotalLength -= std::min(n, l.nTotalLength);
    uint32_t i = 0;
    while (n > 0 && i < l.nElements) {
        uint32_t k = std::min(n, l.item[i].length);
        l.item[i].addr += k;
        l.item[i].length -= k;
        n -= k;
        if (l.item[i].length == 0) ++i;
    }
    // tmc488_fixupSgList: the pieces left, shifted down
    uint32_t kept = 0;
    for (uint32_t j = 0; j < l.nElements; ++j)
        if (l.item[j].length) l.item[kept++] = l.item[j];
    for (uint32_t j = kept; j < l.nElements; ++j) l.item[j] = {};
    l.nElements = kept;
}

// The pieces a fill added, behind the token's (a piece that continues the
// last one extends it).
void appendPieces(SG_LIST& l, const SG_LIST& added) {
    for (uint32_t i = 0; i < added.nElements; ++i) {
        const SG_ITEM& p = added.item[i];
        if (l.nElements > 0 && l.item[l.nElements - 1].addr + l.item[l.nElements - 1].length == p.addr) {
            l.item[l.nElements - 1].length += p.length;
        } else if (l.nElements < 4) {
            l.item[l.nElements++] = p;
        } else {
            USBDR_TODO();
            continue;
        }
        l.nTotalLength += p.length;
    }
}

uint8_t dmaWidth(const SG_LIST& l) {
    for (uint32_t i = 0; i < l.nElements; ++i) {
        if (reinterpret_cast<uintptr_t>(l.item[i].addr) % 2) return 1;
        if (i + 1 < l.nElements && l.item[i].length % 2) return 1;
    }
    return 2;
}

int tmc488_writeSgList(TMC488_INTERFACE* t, const SG_LIST& data, bool eom, bool term, TxLocks& l) {
    uint8_t* hdr = t->pBulkInHeader;
    std::memcpy(hdr, t->txBulkOutHeaderWithIts.bytes, 4);
    hdr[0] = MSGID_REQUEST_DEV_DEP_MSG_IN;   // DEV_DEP_MSG_IN has the request's MsgID, 2
    usbPutLe32(hdr + 4, data.nTotalLength);
    hdr[8] = uint8_t((eom ? BIH_EOM_BIT : 0) | (term ? BOH_TERMCHAR_BIT : 0));
    hdr[9] = hdr[10] = hdr[11] = 0;
    SG_LIST* list = t->pBulkInSgList;
    *list = SG_LIST{};
    list->item[0] = {hdr, kBulkInHeaderBytes};
    list->nElements = 1 + data.nElements;
    for (uint32_t i = 0; i < data.nElements; ++i) list->item[1 + i] = data.item[i];
    list->nTotalLength = kBulkInHeaderBytes + data.nTotalLength;
    list->dmaWidthInBytes = dmaWidth(*list);
    t->sgListData = data;
    t->txBulkOutHeaderWithItsValid = false;
    hist_addx("tmc488_writeSgList, TransferSize", data.nTotalLength);
    return usbll_writeSgList(list, &t->bulkInDoneParms, &l.key);
}

// tmc488_buildAndWriteSgList: the head's held data, at most `n` bytes.
int tmc488_buildAndWriteSgList(TMC488_INTERFACE* t, uint32_t n, bool term, TxLocks& l) {
    TX_TOKEN& head = t->headTxToken;
    if (head.cmd != TxBufCmdQzlPutBlock) {
        USBDR_TODO();
        return UsbdrStatusFailed;
    }
    head.txState = TxStateWaitSent;
    t->txBulkOutHeaderWithItsInUse = true;
    const uint32_t segment = usbll_getMaxScatterGatherSegmentBytes();
    SG_LIST data{};
    for (uint32_t i = 0; i < head.u.sgList.nElements && data.nTotalLength < n; ++i) {
        SG_ITEM piece = head.u.sgList.item[i];
        while (piece.length > 0 && data.nTotalLength < n && data.nElements < kMaxDataItems) {
            uint32_t k = std::min({piece.length, segment, n - data.nTotalLength});
            data.item[data.nElements++] = {piece.addr, k};
            data.nTotalLength += k;
            piece.addr += k;
            piece.length -= k;
        }
    }
    bool eom = data.nTotalLength == head.u.nBytesInCbuf && head.u.nBytesToPutIntoCbuf == 0 && head.bEOM;
    return tmc488_writeSgList(t, data, eom, term, l);
}

// Bytes up to and with the request's TermChar in the head's data, 0 for none.
uint32_t termCharAt(const TMC488_INTERFACE* t) {
    uint8_t c = t->txBulkOutHeaderWithIts.bytes[9];
    uint32_t n = 0;
    const SG_LIST& l = t->headTxToken.u.sgList;
    for (uint32_t i = 0; i < l.nElements && i < 4; ++i)
        for (uint32_t k = 0; k < l.item[i].length; ++k) {
            ++n;
            if (l.item[i].addr[k] == c) return n;
        }
    return 0;
}

bool readyToSend(const TMC488_INTERFACE* t, uint32_t size) {
    const TX_TOKEN& head = t->headTxToken;
    return (head.bEOM && head.u.nBytesToPutIntoCbuf == 0) || head.u.nBytesInCbuf >= size ||
           t->nTxChainableBytes >= size || hasTail(t) || cbuf_getSpaceAvailable(t->txBuf) == 0 ||
           t->appWaitingTxToCopyData || t->appWaitingTxToCopyToken || head.u.nBytesInCbuf >= kHeldEnough ||
           head.bFlush;
}

int tmc488_startTxIfPossible(TMC488_INTERFACE* t, TxLocks& l) {
    if (t->txAbortError) return t->txAbortError;
    const TX_TOKEN& head = t->headTxToken;
    if (!t->txBulkOutHeaderWithItsValid || t->txBulkOutHeaderWithItsInUse || head.bFillInProgress ||
        head.txState != TxStateWaitTc)
        return 0;
    uint32_t size = t->txBulkOutHeaderWithIts.transferSize;
    bool termEnabled = t->txBulkOutHeaderWithIts.bytes[8] & BOH_TERMCHAR_BIT;
    if (termEnabled && head.u.nBytesInCbuf > 0) {
        if (uint32_t n = termCharAt(t)) return tmc488_buildAndWriteSgList(t, std::min(n, size), n <= size, l);
    }
    if (!readyToSend(t, size)) return 0;
    return tmc488_buildAndWriteSgList(t, std::min(size, head.u.nBytesInCbuf), false, l);
}

int tmc488_waitTxToCopy(TMC488_INTERFACE* t, bool& waiting, TxLocks& l) {
    if (t->txAbortError) return t->txAbortError;
    int r = usb_mepe(t->drvrCoreHandle, MEPE_RF_BLOCKED_SI, MEPE_PARSER_PUT_CALL, 0, &l.key, &l.flag());
    if (r == DRVR_ERR_DEADLOCK) {
        reportDeadlock(t, l);
        return r;
    }
    if (r) return r;
    l.sleep(waiting);
    if (t->txAbortError == DRVR_ERR_DEADLOCK) reportDeadlock(t, l);
    return t->txAbortError;
}

// tmc488_fillCbuf: the token's owed bytes into the ring.
int tmc488_fillCbuf(TMC488_INTERFACE* t, uint8_t tag, TxLocks& l) {
    for (;;) {
        TX_TOKEN* tok = tokenOf(t, tag);
        if (tok == nullptr) return 0;
        if (tok->u.nBytesToPutIntoCbuf == 0 || t->txAbortError) break;
        tok->bFillInProgress = true;
        SG_LIST added{};
        const uint8_t* from = tok->u.pAppBuf;
        uint32_t want = tok->u.nBytesToPutIntoCbuf, got = 0;
        l.releaseInts();
        cbuf_fill(t->txBuf, from, want, CbufFillPartial, &got, &added);
        l.lockInts();
        tok = tokenOf(t, tag);   // a completion may have made the tail the head meanwhile
        if (tok == nullptr) return 0;
        tok->bFillInProgress = false;
        appendPieces(tok->u.sgList, added);
        t->nTxChainableBytes += got;
        tok->u.nBytesInCbuf += got;
        tok->u.nBytesToPutIntoCbuf -= got;
        tok->u.pAppBuf += got;
        if (tok == &t->tailTxToken) tmc488d_flushToken(t, *tok);
        takeUpTail(t);
        int r = tmc488_startTxIfPossible(t, l);
        if (r) return r;
        tok = tokenOf(t, tag);
        if (tok == nullptr || tok->u.nBytesToPutIntoCbuf == 0) break;
        if ((r = tmc488_waitTxToCopy(t, t->appWaitingTxToCopyData, l))) return r;
    }
    return tmc488_startTxIfPossible(t, l);
}

TX_TOKEN newToken(const uint8_t* buf, uint32_t length, bool eom) {
    TX_TOKEN k{};
    k.cmd = TxBufCmdQzlPutBlock;
    k.txState = TxStateWaitTc;
    k.bTokenTag = nextTag();
    k.bEOM = eom;
    k.u.pAppBuf = buf;
    k.u.nBytesToPutIntoCbuf = length;
    return k;
}

int newHead(TMC488_INTERFACE* t, const TX_TOKEN& k, TxLocks& l) {
    t->headTxToken = k;
    t->headTxToken.txState = TxStateWaitTc;
    return tmc488_fillCbuf(t, k.bTokenTag, l);
}

int newTail(TMC488_INTERFACE* t, const uint8_t* buf, uint32_t length, bool eom, TxLocks& l) {
    if (hasTail(t)) tmc488d_flushToken(t, t->tailTxToken);
    TX_TOKEN k = newToken(buf, length, eom);
    while (cbuf_getSpaceAvailable(t->txBuf) < sizeof(TX_TOKEN)) {
        if (int r = tmc488_waitTxToCopy(t, t->appWaitingTxToCopyToken, l)) return r;
        if (t->headTxToken.txState == TxStateIdle && !hasTail(t)) return newHead(t, k, l);
    }
    // The tail is counted, and marked as being filled, before its record is
    // copied with interrupts open: a completion of the head's last transfer
    // meanwhile leaves the tail to be taken up once the record is whole, not
    // a ring that holds a record no token stands for.
    k.bFillInProgress = true;
    t->tailTxToken = k;
    ++t->nTxTokensInCbuf;
    uint32_t got = 0;
    SG_LIST where{};
    l.releaseInts();
    cbuf_fill(t->txBuf, reinterpret_cast<const uint8_t*>(&k), sizeof k, CbufFillAll, &got, &where);
    l.lockInts();
    // (A completion takes up a tail only once it is no longer being filled.)
    t->tailTxToken.tokSgList = where;
    t->tailTxToken.bFillInProgress = false;
    tmc488d_flushToken(t, t->tailTxToken);
    takeUpTail(t);
    return tmc488_fillCbuf(t, k.bTokenTag, l);
}

int putBlock(TMC488_INTERFACE* t, const uint8_t* buf, uint32_t length, bool eom, TxLocks& l) {
    if (t->txAbortError) return t->txAbortError;
    if (!mavSet(t)) {
        l.releaseInts();
        spoll(t, true, &l.flag());
        l.lockInts();
    }
    if (t->headTxToken.txState == TxStateIdle) return newHead(t, newToken(buf, length, eom), l);
    TX_TOKEN& n = newest(t);
    bool extendable = n.cmd == TxBufCmdQzlPutBlock && !n.bEOM && !n.bFlush &&
                      (hasTail(t) || t->headTxToken.txState == TxStateWaitTc);
    if (!extendable) return newTail(t, buf, length, eom, l);
    uint8_t tag = n.bTokenTag;
    if (n.u.nBytesToPutIntoCbuf > 0) {
        if (int r = tmc488_fillCbuf(t, tag, l)) return r;
    }
    TX_TOKEN* tok = tokenOf(t, tag);
    if (tok == nullptr || tok->txState == TxStateWaitSent) return newTail(t, buf, length, eom, l);
    tok->u.pAppBuf = buf;
    tok->u.nBytesToPutIntoCbuf = length;
    tok->bEOM = eom;
    return tmc488_fillCbuf(t, tag, l);
}

// The caller's bytes are its own again once the put returns: what an
// aborted put still owed is dropped, never read later.
void dropOwed(TMC488_INTERFACE* t) {
    for (TX_TOKEN* k : {&t->headTxToken, &t->tailTxToken}) {
        k->u.nBytesToPutIntoCbuf = 0;
        k->u.pAppBuf = nullptr;
    }
}

// The Bulk-IN transfer that carries a clear's or abort's end: two zero bytes.
void dummyTransfer(TMC488_INTERFACE* t, uint8_t bTag, uint8_t response[2]) {
    static const uint8_t zeros[2] = {0, 0};
    t->abi_dummyWriteTransferNotStarted = true;
    t->abi_bTag = bTag;
    t->abi_nBytesTxd = 0;
    t->abiState = RSMS_pending;
    usbll_write(BulkInEndpt, zeros, 2, true);
    response[0] = STATUS_SUCCESS;
}

int directPiece(TMC488_INTERFACE* t, const uint8_t* buf, uint32_t n, bool end) {
    if (n == 0) return 0;
    return genUsb_write(static_cast<USBDR_HANDLE>(t->hGenUsb), buf, n, end) == n ? 0 : UsbdrStatusFailed;
}

// One transfer of the direct write: header and `size` data bytes.
int directTransfer(TMC488_INTERFACE* t, const uint8_t* data, uint32_t size, bool eom) {
    static uint8_t local[kDirectBuffer + 2];
    uint32_t packet = usbll.inHighSpeedConfig ? 512 : 64;
    uint32_t total = kBulkInHeaderBytes + size;
    uint32_t pad = total % packet == 0 ? 2 : 0;
    std::memcpy(local, t->txBulkOutHeaderWithIts.bytes, 4);
    usbPutLe32(local + 4, size);
    local[8] = eom ? BIH_EOM_BIT : 0;
    local[9] = local[10] = local[11] = 0;
    if (total + pad <= kDirectBuffer) {
        std::memcpy(local + kBulkInHeaderBytes, data, size);
        std::memset(local + total, 0, pad);
        return directPiece(t, local, total + pad, true);
    }
    if (total <= kDirectBuffer) {   // only the pad goes over
        std::memcpy(local + kBulkInHeaderBytes, data, size);
        std::memset(local + total, 0, kDirectBuffer - total);
        if (directPiece(t, local, kDirectBuffer, false)) return UsbdrStatusFailed;
        std::memset(local, 0, 2);
        return directPiece(t, local, total + pad - kDirectBuffer, true);
    }
    const uint32_t first = kDirectBuffer - kBulkInHeaderBytes;
    std::memcpy(local + kBulkInHeaderBytes, data, first);
    if (directPiece(t, local, kDirectBuffer, false)) return UsbdrStatusFailed;
    const uint8_t* rest = data + first;
    uint32_t remaining = size - first;
    if (pad == 0) return directPiece(t, rest, remaining, true);
    uint32_t whole = 0;
    if (usbll.inHighSpeedConfig && remaining > 1024) whole = (remaining - 513) / 512 * 512;
    if (!usbll.inHighSpeedConfig && remaining > 128) whole = (remaining - 65) / 64 * 64;
    if (directPiece(t, rest, whole, false)) return UsbdrStatusFailed;
    remaining -= whole;
    std::memcpy(local, rest + whole, remaining);
    std::memset(local + remaining, 0, pad);
    return directPiece(t, local, remaining + pad, true);
}

}  // namespace

int tmc488_qzlPutBlock(TMC488_INTERFACE* t, const uint8_t* buf, int32_t length, bool bEOM, bool* handleLocked) {
    TxLocks l{t, handleLocked};
    l.take(true);
    int r = putBlock(t, buf, uint32_t(std::max(length, 0)), bEOM, l);
    if (r) dropOwed(t);
    l.give();
    return r;
}

int tmc488_qzlPutWord(TMC488_INTERFACE* t, uint16_t data, bool* handleLocked) {
    uint8_t byte = data < 256 ? uint8_t(data) : uint8_t('\n');
    return tmc488_qzlPutBlock(t, &byte, 1, data >= 256, handleLocked);
}

int tmc488_qzlFlushOutput(TMC488_INTERFACE* t, bool bEOM, bool* handleLocked) {
    TxLocks l{t, handleLocked};
    l.take(true);
    int r = t->txAbortError;
    if (r == 0 && t->headTxToken.txState != TxStateIdle) {
        TX_TOKEN& n = newest(t);
        if (n.txState != TxStateWaitSent) {
            n.bFlush = true;
            if (bEOM) n.bEOM = true;
            if (&n == &t->tailTxToken) tmc488d_flushToken(t, n);
        }
        r = tmc488_startTxIfPossible(t, l);
    }
    l.give();
    return r;
}

int tmc488_abortWrite(TMC488_INTERFACE* t, int32_t abortWriteError, bool*) {
    int32_t e = abortWriteError < 0 ? -abortWriteError : abortWriteError;
    if (t->txMutex) inet_lockMutex(t->txMutex, -1);
    int key = intLock();
    t->txAbortError = e;
    bool wake = t->appWaitingTxToCopyData || t->appWaitingTxToCopyToken;
    t->appWaitingTxToCopyData = t->appWaitingTxToCopyToken = false;
    intUnlock(key);
    usbll_enableIrq30IfNeeded();
    if (wake && t->waitTxSem) inet_releaseSemaphore(t->waitTxSem, 1);
    if (e == DRVR_ERR_DEVICE_CLEAR) {
        SETUP_DATA s{};
        s.bRequest = ABI_REQUEST_CLEAR;
        uint8_t response[2];
        tmc488_initiateAbortBulkIn(t, &s, response);
    }
    return t->txMutex ? inet_unlockMutex(t->txMutex) : 0;
}

int tmc488_abortWriteClear(TMC488_INTERFACE* t, bool*) {
    if (t->txMutex) inet_lockMutex(t->txMutex, -1);
    int key = intLock();
    t->txAbortError = 0;
    intUnlock(key);
    usbll_enableIrq30IfNeeded();
    usbll_abortWriteClear(BulkInEndpt);
    return t->txMutex ? inet_unlockMutex(t->txMutex) : 0;
}

int tmc488_discardWrite(TMC488_INTERFACE* t, bool* handleLocked) {
    TxLocks l{t, handleLocked};
    l.take(true);
    CBUF* c = t->txBuf;
    if (t->txBulkOutHeaderWithItsInUse && t->headTxToken.txState == TxStateWaitSent) {
        // Exactly the bytes of the transfer under way stay.
        uint32_t size = usbLe32(t->pBulkInHeader + 4);
        t->tailTxToken = TX_TOKEN{};
        t->nTxTokensInCbuf = 0;
        t->headTxToken.bDiscard = true;
        t->headTxToken.u.nBytesToPutIntoCbuf = 0;
        t->nTxChainableBytes = size;
        c->nBytesInBuffer = size;
        const SG_LIST& sent = t->sgListData;
        if (sent.nElements > 0) {
            const SG_ITEM& last = sent.item[sent.nElements - 1];
            c->inputFillPosition = uint32_t(last.addr + last.length - c->inputBuffer) % c->capacity;
        } else {
            c->inputFillPosition = c->inputGetPosition;
        }
    } else {
        clearHead(t);
        t->tailTxToken = TX_TOKEN{};
        t->nTxTokensInCbuf = 0;
        l.releaseInts();
        cbuf_reset(c);
        l.lockInts();
        signalRoom(t);
        t->nTxChainableBytes = 0;
        if (mavSet(t)) {
            l.releaseInts();
            spoll(t, false, &l.flag());
            l.lockInts();
        }
    }
    l.give();
    return 0;
}

void tmc488_bulkInSent(void* context) {
    auto* t = static_cast<TMC488_INTERFACE*>(context);
    int key = intLock();
    TX_TOKEN& head = t->headTxToken;
    uint32_t sent = usbLe32(t->pBulkInHeader + 4);
    bool allSent = (sent == head.u.nBytesInCbuf && head.u.nBytesToPutIntoCbuf == 0) || head.bDiscard;
    t->txBulkOutHeaderWithItsInUse = false;
    if (head.cmd == TxBufCmdQzlPutBlock) {
        uint32_t n = std::min({sent, t->nTxChainableBytes, head.bDiscard ? sent : head.u.nBytesInCbuf});
        head.u.nBytesInCbuf -= std::min(n, head.u.nBytesInCbuf);
        t->nTxChainableBytes -= n;
        advancePieces(head.u.sgList, n);
        cbuf_purge(t->txBuf, n);
        signalRoom(t);
    }
    t->txBulkInSentIsrOccurred = hasTail(t) && t->tailTxToken.bFillInProgress;
    bool gone = false;
    if (!allSent) {
        head.txState = TxStateWaitTc;
    } else if (t->nTxTokensInCbuf > 1 || (t->nTxTokensInCbuf == 1 && !t->tailTxToken.bFillInProgress)) {
        tmc488_populateNewHeadTxToken(t);
        signalRoom(t);
    } else if (hasTail(t)) {
        clearHead(t);
    } else {
        bool discarded = head.bDiscard;
        clearHead(t);
        gone = true;
        if (discarded) cbuf_reset(t->txBuf);
        bool locked = true;
        spoll(t, false, &locked);
    }
    intUnlock(key);
    if (gone) return;
    TxLocks l{t, &t->txHandleLocked};
    l.mutex = nullptr;   // interrupt level: the interrupt lock alone
    l.lockInts();
    tmc488_startTxIfPossible(t, l);
    l.releaseInts();
}

int tmc488_RmtSentCheck(void* context) {
    auto* t = static_cast<TMC488_INTERFACE*>(context);
    // not a response's list
    if (t == nullptr || t != tmc488Driver.hTmc488[0] || !(t->pBulkInHeader[8] & BIH_EOM_BIT)) return 0;
    MepeCallOrigin origin = intContext() ? MEPE_ISR_CALL : MEPE_ISR_THREAD_CALL;
    int r = usb_mepe(t->drvrCoreHandle, MEPE_RMT_SENT_SI, origin, 0, nullptr,
                     origin == MEPE_ISR_CALL ? nullptr : &t->txHandleLocked);
    if (r) hist_addx("tmc488_RmtSentCheck, mepe", uint32_t(r));
    return r;
}

USBDR_STATUS tmc488d_itsCallback(void* context, const UsbTmcBulkOutHdr* hdr, bool* handleLocked) {
    auto* t = static_cast<TMC488_INTERFACE*>(context);
    bool task = !intContext();
    if (task && !(handleLocked && *handleLocked)) hist_add("tmc488d_itsCallback,ERROR !*handleLocked");
    // The transmit state changes under txMutex whenever a task calls,
    // whether or not it holds the handle lock.
    TxLocks l{t, handleLocked};
    if (!task) l.mutex = nullptr;
    if (l.mutex) inet_lockMutex(l.mutex, -1);
    l.lockInts();
    USBDR_STATUS s;
    if (t->txBulkOutHeaderWithItsValid) {
        s = UsbdrStatus_ProtocolViolationStallEndpoint;
    } else {
        t->txBulkOutHeaderWithIts = *hdr;
        t->txBulkOutHeaderWithItsValid = true;
        t->nBulkInTransferBytesTxd = 0;
        s = USBDR_STATUS(tmc488_startTxIfPossible(t, l));
    }
    l.give();
    return s;
}

USBDR_STATUS tmc488_initiateAbortBulkIn(TMC488_INTERFACE* t, const SETUP_DATA* setup, uint8_t response[2]) {
    bool clear = setup->bRequest == ABI_REQUEST_CLEAR;
    uint8_t abortTag = uint8_t(setup->wValue);
    if (t->txMutex) inet_lockMutex(t->txMutex, -1);
    int key = intLock();
    response[1] = usbll.currentSendDevDepMsg.bTag();
    uint32_t n = 0;
    if (usbll.bulkInTransferInProgress) {
        if (t->txBulkOutHeaderWithItsInUse && (clear || usbll.currentSendDevDepMsg.bTag() == abortTag)) {
            t->txBulkOutHeaderWithItsValid = false;
            if (clear) {
                usbll_abortWrite(BulkInEndpt, &n);
                t->clear_bmClear = 0;
            } else {
                t->abi_bTag = usbll.currentSendDevDepMsg.bTag();
                t->abi_bmABI = 1;
                t->abi_nBytesTxd = 0;
            }
            response[0] = STATUS_SUCCESS;
        } else if (t->txBulkOutHeaderWithItsInUse) {
            response[0] = STATUS_TRANSFER_NOT_IN_PROGRESS;
            if (!clear) t->abiState = RSMS_idle;
        } else {
            t->txBulkOutHeaderWithItsValid = false;
            if (clear) {
                t->clear_bmClear = 0;
                response[0] = STATUS_SUCCESS;
            } else {
                dummyTransfer(t, usbll.currentSendDevDepMsg.bTag(), response);
            }
        }
    } else if (usbll.needToCopyBulkOutHeaderWithIts
               && usbll.uncopiedBulkOutHeaderWithIts.msgID() == MSGID_REQUEST_DEV_DEP_MSG_IN) {
        response[1] = usbll.uncopiedBulkOutHeaderWithIts.bTag();
        dummyTransfer(t, usbll.uncopiedBulkOutHeaderWithIts.bTag(), response);
    } else {
        // A clear leaves no request behind, also one held over a suspend
        // (its transfer ended there): the host's next request is its only one.
        if (clear) t->txBulkOutHeaderWithItsValid = false;
        // No DMA status register of that processor here: an idle channel is
        // "no transfer in progress".
        response[0] = usbll.dmaChan1Active ? STATUS_TRANSFER_NOT_IN_PROGRESS : STATUS_FAILED;
        t->abi_bTag = usbll.currentSendDevDepMsg.bTag();
        t->abiState = RSMS_idle;
    }
    intUnlock(key);
    usbll_enableIrq30IfNeeded();
    if (t->txMutex) inet_unlockMutex(t->txMutex);
    return UsbdrStatusSuccess;
}

namespace {

// A transfer written but not read (the host went away, or slept) left with
// the flushed FIFO: it ends as sent, or the answers after it would wait
// behind it for an end that no longer comes.
void endFlushedTransfer(TMC488_INTERFACE* t) {
    int key = intLock();
    if (t->headTxToken.txState == TxStateWaitSent) tmc488_bulkInSent(t);
    intUnlock(key);
}

}  // namespace

USBDR_STATUS tmc488_suspendBulkInActions() {
    TMC488_INTERFACE* t = tmc488Driver.hTmc488[0];
    uint32_t n = 0;
    int key = intLock();
    // A request the link layer holds back behind the transfer under way is
    // the host's next one (its work may reach here after the resume and the
    // host's next query): the abort would drop it with the flushed transfer,
    // and the host would wait for an answer that never comes.  It is parked
    // instead, so that no header read after it overtakes it, and taken up
    // once the flushed transfer has ended.
    const bool waiting = usbll.needToCopyBulkOutHeaderWithIts;
    const UsbTmcBulkOutHdr next = usbll.uncopiedBulkOutHeaderWithIts;
    usbll_abortWrite(BulkInEndpt, &n);
    if (t) endFlushedTransfer(t);
    if (waiting && !usbll.needToCopyHeader) {
        usbll.uncopiedBulkOutHeader = next;
        usbll.needToCopyHeader = true;
    }
    intUnlock(key);
    usbll_enableIrq30IfNeeded();
    if (t && waiting) tmc488_checkIoAvailable(t, true, nullptr, nullptr);
    return UsbdrStatusSuccess;
}

void tmc488_resumeBulkInActions() {
    // The bus reset ended the old session's transfer and its request with
    // it: the new session's first request is its only one.
    uint32_t n = 0;
    TMC488_INTERFACE* t = tmc488Driver.hTmc488[0];
    usbll_abortWrite(BulkInEndpt, &n);
    if (t == nullptr) return;
    t->txBulkOutHeaderWithItsValid = false;
    t->abiState = RSMS_idle;
    endFlushedTransfer(t);
}

int tmc488_write(TMC488_INTERFACE* t, const uint8_t* buf, int32_t length) {
    int32_t actual = 0;
    tmc488_writeWithEOM(t, buf, length, true, &actual);
    return actual;
}

int tmc488_writeWithEOM(TMC488_INTERFACE* t, const uint8_t* buf, int32_t length, bool bmEOM, int32_t* actual) {
    *actual = 0;
    uint32_t left = uint32_t(std::max(length, 0));
    do {
        uint32_t limit = t->txBulkOutHeaderWithIts.transferSize;
        uint32_t size = limit ? std::min(left, limit) : left;
        bool eom = size == left && bmEOM;
        t->txBulkOutHeaderWithItsValid = false;
        t->nBulkInTransferBytesTxd = 0;
        if (directTransfer(t, buf + *actual, size, eom)) return UsbdrStatusFailed;
        *actual += int32_t(size);
        left -= size;
    } while (left > 0);
    return 0;
}

void tmc488_driverStateReleased(TMC488_INTERFACE* t) {
    if (t == nullptr) return;
    // Headers held back while the error stood are taken up, and a held
    // request is served.
    tmc488_checkIoAvailable(t, true, nullptr, nullptr);
    if (t->txBuf == nullptr) return;
    TxLocks l{t, nullptr};
    l.take(false);
    tmc488_startTxIfPossible(t, l);
    l.give();
}
