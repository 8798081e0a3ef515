// Bulk-OUT DMA, channel 0: message bytes from FIFO2 into the receive buffer,
// paced by the chip's request line; short transfers, the bytes before the
// destination's first cache line and each run's last word by programmed I/O.
#include <algorithm>
#include <cstring>

#include "bsp/board_support.h"
#include "platform/bus.h"
#include "platform/dma.h"
#include "platform/iolib.h"
#include "platform/pci.h"
#include "qzl/drivers/drvr_assert.h"
#include "qzl/usb_dr/sx2_drv.h"
#include "qzl/usb_dr/usb_dma_wait.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/usb_utils.h"
#include "qzl/usb_dr/usbll_sx2.h"

namespace {

// The two bits of kRun are clear in kCr0, so adding and or-ing them give the same value.
constexpr uint32_t kCr0 = 0x26F413A0, kRun = 0xC0000000;
constexpr uint32_t kFifo2 = 0x61000000;
constexpr uint32_t kSrTc0 = 0x80000000, kSrRequest0 = 0x00008000, kSrBusy0 = 0x00000800, kSrClear0 = 0x88888000;
constexpr uint32_t kCtLink = 0x80000000, kCtLast = 0x20000000, kCtAlways = 0x08000000;
// With a delay of 1 microsecond per poll, about half a millisecond in all for one start, not per
// word.
constexpr int kPioPolls = 500;

struct Descriptor {   // as the controller reads it: five 32-bit words
    uint32_t cr, sa, da, ct, sg;
};

// Two descriptors of 20 bytes and 4 bytes for alignment.
uint8_t* descBlock = nullptr;   // both descriptors, 44 bytes
Descriptor* sgChan0d1 = nullptr;
Descriptor* sgChan0d2 = nullptr;
// In words, the one left to the interrupt included.
uint32_t dmaChan0TransfersInProgress = 0;
// Bytes copied before the run. The buffer's fill position does not count them until the run ends
// or is stopped.
uint32_t dmaChan0pioBytes = 0;
uint8_t* dmaChan0PioDestAddr = nullptr;
RX_CALLBACK_PARMS* parmsDmaChan0 = nullptr;
bool bPioTimeout = false;
// Tells stopDmaChan0 whether the scatter-gather control has to be stopped as well.
bool chained = false;
bool lastWordWaits = false;   // the run ended before its last word reached FIFO2

// p must lie in c's buffer: its offset is added to the bus address of the buffer's start.
uint32_t busOf(CBUF* c, uint8_t* p) { return sysDmaBusAddress(c->inputBuffer, c->capacity) + uint32_t(p - c->inputBuffer); }

// Wraps by a single subtraction, so n must not exceed the capacity. With a capacity of 4096,
// position 4000 and 200 bytes give 104.
void advance(CBUF* c, uint32_t n) {
    c->nBytesInBuffer += n;
    c->inputFillPosition += n;
    if (c->inputFillPosition >= c->capacity) c->inputFillPosition -= c->capacity;
}

// Copies `n` bytes as words from FIFO2, waiting for data within the start's
// poll budget; the bytes copied.
uint32_t pioCopy(uint8_t* dest, uint32_t n, int* polls) {
    // Moves whole words, so n must be even for the result to equal it. The poll count belongs to
    // the caller and runs on through a second call.
    uint32_t done = 0;
    while (done < n) {
        // The request line is asked only when the bytes left are a multiple of 4, once for two
        // words. With 6 left, one word is read straight away, and the line is polled at 4.
        if (usbll.nFifoBytesToDrain % 4 == 0)
            while (!(dcrRead(DCR_DMA0_SR) & kSrRequest0)) {
                if (++*polls > kPioPolls) return done;
                sysMicroSecDelay(1);
            }
        uint16_t w = busRead16(kFifo2);
        dest[done] = uint8_t(w >> 8);
        dest[done + 1] = uint8_t(w);
        done += 2;
        usbll.nFifoBytesToDrain -= 2;
    }
    return done;
}

// The abort flag tells the receiver whether the bytes are a finished transfer or what a stop has
// left.
void callBack(bool abort) {
    if (parmsDmaChan0 && parmsDmaChan0->func) parmsDmaChan0->func(parmsDmaChan0->context, nullptr, abort);
}

// Bytes still to drain mean that the message goes on with a later start, so it stays in progress.
void endOfMessage() {
    if (usbll.nFifoBytesToDrain == 0) {
        hist_add("startDmaChan0, BOT inProgress -> F");
        usbll.bulkOutTransferInProgress = false;
    }
}

// Runs straight if the data fits before the buffer's end, else through two descriptors, the second
// at the buffer's start. Both ways the last word is left to the interrupt.
void startRun(CBUF* c, uint8_t* dest, uint32_t dmaBytes) {
    uint32_t transfers = dmaBytes / 2;
    dmaChan0TransfersInProgress = transfers;
    uint32_t toEnd = c->capacity - uint32_t(dest - c->inputBuffer);
    chained = dmaBytes > toEnd;
    if (!chained) {
        hist_addx("startDmaChan0 dmaBytes", dmaBytes);
        dcrWrite(DCR_DMA0_DA0, busOf(c, dest));
        hist_addx("startDmaChan0, dest", busOf(c, dest));
        // 1000 bytes are 500 words: the channel moves 499, and the last one goes to dest + 998.
        dcrWrite(DCR_DMA0_CT0, (transfers - 1) & 0xFFFF);
        dmaChan0PioDestAddr = dest + 2 * transfers - 2;
        dcrWrite(DCR_DMA0_SR, kSrClear0);
        // Enabling comes last, when address, count and a cleared status are in place.
        dcrWrite(DCR_DMA0_CR0, kCr0 | kRun);
        return;
    }
    hist_addx("startDmaChan0 chaining dmaBytes", dmaBytes);
    // With 600 bytes to the end and 1000 to move, the first descriptor takes 300 words and r is
    // 400: the second takes 199, and the last word goes to inputBuffer + 398.
    uint32_t r = dmaBytes - toEnd;
    uint32_t blockBus = sysDmaBusAddress(descBlock, 44);
    uint32_t d1Bus = blockBus + uint32_t(reinterpret_cast<uint8_t*>(sgChan0d1) - descBlock);
    sgChan0d1->da = busOf(c, dest);
    sgChan0d1->ct = kCtLink | kCtAlways | ((toEnd / 2) & 0xFFFF);
    sgChan0d1->sg = d1Bus + 20;
    sgChan0d2->da = busOf(c, c->inputBuffer);
    sgChan0d2->ct = kCtLast | kCtAlways | ((r / 2) & 0xFFFF);
    // Only the held-back word lies past the wrap, so the chain stops after the first descriptor
    // and the second is not used.
    if (r <= 2) {
        sgChan0d1->ct &= ~kCtLink;
    } else {
        uint32_t count = sgChan0d2->ct & 0xFFFF;
        sgChan0d2->ct = (sgChan0d2->ct & 0xFFFF0000u) | ((count == 0 ? 0x10000 : count) - 1);
    }
    dmaChan0PioDestAddr = c->inputBuffer + r - 2;
    // The controller loads the descriptors from memory, so they must be written back before the
    // start.
    cacheFlush(descBlock, 40);
    dcrWrite(DCR_DMA0_SR, kSrClear0);
    dcrWrite(DCR_DMA0_SG0, d1Bus);
    dcrWrite(DCR_DMA0_SGC, 0x00008000);
    dcrWrite(DCR_DMA0_SGC, 0x80008000);
}

// The run's last word and the buffer's update (the interrupt, or the FLAGS
// cause when that word came after the run).
void finishRun() {
    // Cleared first, so that dmaChan0TakeLastWord does not take a second word for the same run.
    lastWordWaits = false;
    uint32_t dmaBytes = 2 * dmaChan0TransfersInProgress;
    hist_addx("isrDmaChan0,pio,addr", uint32_t(reinterpret_cast<uintptr_t>(dmaChan0PioDestAddr)));
    uint16_t w = busRead16(kFifo2);
    dmaChan0PioDestAddr[0] = uint8_t(w >> 8);
    dmaChan0PioDestAddr[1] = uint8_t(w);
    usbll_updatePacketsReceived(dmaBytes + dmaChan0pioBytes);
    dmaChan0TransfersInProgress = 0;
    // Only the run's bytes: pioCopy has already subtracted its own. The buffer has counted
    // neither, so advance takes both.
    usbll.nFifoBytesToDrain -= dmaBytes;
    if (parmsDmaChan0) advance(parmsDmaChan0->cbuf, dmaBytes + dmaChan0pioBytes);
    if (usbll.nFifoBytesToDrain == 0) {
        hist_add("isrDmaChan0, BOT inProgress -> F");
        usbll.bulkOutTransferInProgress = false;
    }
    hist_add("isrDmaChan0, setting dmaChan0Active FALSE");
    // Set before the callback, which therefore finds the channel free.
    usbll.dmaChan0Active = false;
    callBack(false);
}


}  // namespace

// The FLAGS cause while a run waits for its last word (usbll_sx2.cpp).
bool dmaChan0TakeLastWord() {
    // False leaves the cause to the caller: no word is awaited, or it has not arrived. True means
    // that the run has been finished and its callback called.
    if (!lastWordWaits || !(dcrRead(DCR_DMA0_SR) & kSrRequest0)) return false;
    finishRun();
    return true;
}

USBDR_STATUS initDmaChan0(MemoryHandle memMgr) {
    dcrWrite(DCR_DMA0_CR0, dcrRead(DCR_DMA0_CR0) & ~0x80000000u);
    dcrWrite(DCR_DMA0_CR0, kCr0);
    dcrWrite(DCR_DMA0_SA0, kFifo2);
    descBlock = static_cast<uint8_t*>(memoryAllocate(memMgr, 44));
    if (descBlock == nullptr) return UsbdrStatusFailed;
    std::memset(descBlock, 0, 44);
    auto* aligned = descBlock + (4 - reinterpret_cast<uintptr_t>(descBlock) % 4) % 4;
    sgChan0d1 = reinterpret_cast<Descriptor*>(aligned);
    sgChan0d2 = reinterpret_cast<Descriptor*>(aligned + 20);
    // These fields are the same for all runs; startRun fills in the rest. The second descriptor's
    // sg stays 0 from the memset and so marks the end of the chain.
    for (Descriptor* d : {sgChan0d1, sgChan0d2}) {
        d->cr = kCr0 + kRun;
        d->sa = kFifo2;
    }
    usbll.dmaChan0Active = false;
    lastWordWaits = false;
    intConnect(DMA_INT_LEVEL_CH0, isrDmaChan0, 0);
    intEnable(DMA_INT_LEVEL_CH0);
    return UsbdrStatusSuccess;
}

// dmaChan0Active must already be true, since isrDmaChan0 asserts it and nothing here sets it. The
// result tells when the callback comes: before the return if all was copied, else from the
// interrupt or a stop.
USBDR_STATUS startDmaChan0(CBUF* c, uint32_t length, RX_CALLBACK_PARMS* parms) {
    hist_addx("startDmaChan0, length", length);
    DRVR_ASSERT(length != 0);
    DRVR_ASSERT(!(dcrRead(DCR_DMA0_SR) & kSrBusy0));
    uint32_t toEnd = c->capacity - c->inputFillPosition;
    uint8_t* dest = c->inputBuffer + c->inputFillPosition;
    hist_addx("startDmaChan0, inputFillPosition", c->inputFillPosition);
    // Without new parameters the earlier ones stay in use, so the struct must outlive the
    // transfer.
    if (parms) parmsDmaChan0 = parms;
    uint32_t head = length;
    // Brings the destination to a 32-byte line: an address with remainder 20 needs 12 bytes, an
    // aligned one none.
    if (length > usbll.fifoSize) head = uint32_t((32 - reinterpret_cast<uintptr_t>(dest) % 32) % 32);
    head = std::min({head, length, toEnd});
    cacheFlush(dest, std::min(length, toEnd));
    hist_addx("startDmaChan0 pioBytes", head);
    int polls = 0;
    uint32_t copied = pioCopy(dest, head, &polls);
    bPioTimeout = copied < head;
    if (bPioTimeout) hist_addx("startDmaChan0,timeout 1st PIO,bytes", copied);
    // A short transfer that crosses the buffer's end: of 100 bytes with 60 to the end, the other
    // 40 go to the start.
    if (!bPioTimeout && length <= usbll.fifoSize && copied < length) {
        uint32_t more = pioCopy(c->inputBuffer, length - copied, &polls);
        bPioTimeout = more < length - copied;
        if (bPioTimeout) hist_addx("startDmaChan0,timeout 2nd PIO,bytes", more);
        copied += more;
    }
    // Whatever programmed I/O did not get in time is left to the DMA run, so a timeout is not an
    // error.
    uint32_t dmaBytes = length - copied;
    dmaChan0pioBytes = copied;
    if (dmaBytes == 0) {
        advance(c, copied);
        endOfMessage();
        usbll_updatePacketsReceived(copied);
        hist_add("startDmaChan0, setting dmaChan0Active FALSE");
        usbll.dmaChan0Active = false;
        hist_add("startDmaChan0, calling callback f()");
        callBack(false);
        return UsbdrStatus_usbll_rxAllDataCopiedToCbuf;
    }
    // The fill position has not moved yet, so the bytes copied are added here. With a capacity of
    // 4096, 4084 + 12 wraps to 0.
    uint32_t at = (c->inputFillPosition + copied) % c->capacity;
    startRun(c, c->inputBuffer + at, dmaBytes);
    return UsbdrStatus_usbll_rxDataBeingCopiedToCbuf;
}

void isrDmaChan0(long) {
    DRVR_ASSERT(usbll.dmaChan0Active);
    // Read before the clear below; both tests further down use this saved value.
    uint32_t sr = dcrRead(DCR_DMA0_SR);
    (void)dcrRead(DCR_DMA0_CT0);
    (void)dcrRead(DCR_DMA0_DA0);
    dcrWrite(DCR_DMA0_CR0, dcrRead(DCR_DMA0_CR0) & ~kRun);
    dcrWrite(DCR_DMA0_SR, kSrClear0);
    if (!(sr & kSrTc0)) {
        hist_addx("isrDmaChan0,count != 0 !,sr", sr);
        USBDR_TODO();
        usbll.dmaChan0Active = false;
        return;
    }
    if (bPioTimeout) bPioTimeout = false;
    if (!(sr & kSrRequest0)) {   // the last word has not come yet: the FLAGS cause takes it
        hist_add("isrDmaChan0, last word not in FIFO2 yet");
        // dmaChan0Active stays true, and dmaChan0TakeLastWord finishes the run when the word
        // arrives.
        lastWordWaits = true;
        return;
    }
    finishRun();
}

// Leaves *bytes untouched when no run is active, so the caller must set it beforehand.
USBDR_STATUS stopDmaChan0(uint32_t* bytes) {
    int key = intLock();
    if (!usbll.dmaChan0Active) {
        intUnlock(key);
        usbll_enableIrq30IfNeeded();
        return UsbdrStatusSuccess;
    }
    hist_add("stopDmaChan0");
    USBDR_STATUS result = UsbdrStatusSuccess;
    uint32_t n = dmaChan0pioBytes, ct = 0, sg = 0;
    if (!usbDmaStableCounters(DCR_DMA0_CT0, DCR_DMA0_SG0, &ct, &sg)) {
        logMsg("stopDmaChan0: counters did not settle\n");
        result = UsbdrStatusFailed;
    }
    hist_addx("stopDmaChan0, stable dma0_ct0", ct);
    hist_addx("stopDmaChan0, stable dma0_sg0, ", sg);
    dcrWrite(DCR_DMA0_CR0, dcrRead(DCR_DMA0_CR0) & ~kRun);
    if (chained) {
        dcrWrite(DCR_DMA0_SGC, dcrRead(DCR_DMA0_SGC) & ~0x80000000u);
        dcrWrite(DCR_DMA0_SGC, dcrRead(DCR_DMA0_SGC) & ~0x00008000u);
    }
    if (!usbDmaChannelIdle(kSrBusy0, "stopDmaChan0,idle after")) {
        logMsg("stopDmaChan0: channel stays busy\n");
        result = UsbdrStatusFailed;
    }
    uint32_t moved = 0;
    if (lastWordWaits) {
        moved = 2 * dmaChan0TransfersInProgress - 2;   // all but the word still to come
    } else {
        uint32_t first = sgChan0d1->ct & 0xFFFF;
        if (!chained || sg == 0) {
            // 500 words were loaded as 499. With 199 remaining this gives 602 bytes, and taking
            // off the held-back word leaves the 600 moved.
            moved = 2 * (dmaChan0TransfersInProgress - (ct & 0xFFFF));
            hist_addx("stopDmaChan0, dmaChan0TransfersInProgress = ", dmaChan0TransfersInProgress);
        } else {
            moved = 2 * ((first == 0 ? 0x10000 : first) - (ct & 0xFFFF));
        }
        if (moved > 0) moved -= 2;   // the word left to the interrupt
    }
    n += moved;
    hist_addx("stopDmaChan0,*pnBytesTransferred", n);
    dmaChan0TransfersInProgress = 0;
    usbll.dmaChan0Active = false;
    lastWordWaits = false;
    usbll.bulkOutTransferInProgress = false;
    // Bytes copied before the run are already off this count, so only the run's part is
    // subtracted.
    usbll.nFifoBytesToDrain -= moved;
    hist_addx("stopDmaChan0,nFifoBytesToDrain", uint32_t(usbll.nFifoBytesToDrain));
    dmaChan0pioBytes = 0;
    *bytes = n;
    // The receiver gets what has arrived, marked as aborted; with no bytes there is no callback.
    // It runs with interrupts locked.
    if (n > 0 && parmsDmaChan0) {
        advance(parmsDmaChan0->cbuf, n);
        callBack(true);
    }
    intUnlock(key);
    usbll_enableIrq30IfNeeded();
    return result;
}

// Frees both channels' memory without stopping either, so both must be idle.
USBDR_STATUS closeDma(MemoryHandle memMgr) {
    memoryFree(memMgr, descBlock);
    descBlock = nullptr;
    sgChan0d1 = sgChan0d2 = nullptr;
    closeDmaChan1(memMgr);
    return UsbdrStatusSuccess;
}
