// Bulk-IN DMA, channel 1: responses into FIFO6 by programmed I/O below
// three packets, else by scatter-gather DMA one descriptor per element; the
// short or zero-length packet that ends a transfer, the completion on the
// bulk-IN empty interrupt, and the stop for an abort.
#include <algorithm>
#include <cstring>

#include "bsp/board_support.h"
#include "platform/board_host_map.h"
#include "platform/bus.h"
#include "platform/dma.h"
#include "platform/iolib.h"
#include "platform/pci.h"
#include "qzl/usb_dr/sx2_drv.h"
#include "qzl/usb_dr/usb_dma_wait.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/usb_mepe.h"
#include "qzl/usb_dr/usb_utils.h"
#include "qzl/usb_dr/usbll_sx2.h"

namespace {

// kCr1 already carries kWidth16 but neither kEnable nor kIntEnable, so kCr1 + kEnable sets one bit
// without a carry, and a byte-wide descriptor has to clear the width bit.
constexpr uint32_t kCr1 = 0x05FF1BA0, kEnable = 0x80000000, kIntEnable = 0x40000000, kWidth16 = 0x04000000;
constexpr uint32_t kFifo6 = 0x61000004, kPktendStrobe = 0x61100004;
// kSrClear1 includes kSrTc1, kSrRoom1 and kSrBusy1 and shares no bit with channel 0's kSrClear0,
// so clearing one channel leaves the other's status alone.
constexpr uint32_t kSrTc1 = 0x40000000, kSrRoom1 = 0x00004000, kSrBusy1 = 0x00000400, kSrClear1 = 0x44444440;
constexpr uint32_t kCtLink = 0x80000000, kCtLast = 0x20000000, kCtAlways = 0x08000000;
// The same source as kIrqEp6Empty: interrupt 30, numbered from the most significant bit, is 1 <<
// (31 - 30) = 2.
constexpr uint32_t kUicEp6Empty = 0x00000002;
constexpr int kIrqEp6Empty = 30;
// A descriptor is 20 bytes. At most four run, so 4 * 20 = 80 bytes are flushed; the fifth only
// gives the fourth's link an address until dmaList ends the chain.
constexpr int kDescriptors = 5, kBounceBytes = 1536, nMaxDescBytes = 80;

// Read by the DMA controller from memory, so the order and 32-bit width of the fields are fixed.
// sa, da and sg hold bus addresses, not pointers; sg names the next descriptor and is 0 at the end
// of a chain.
struct Descriptor {
    uint32_t cr, sa, da, ct, sg;
};

uint8_t* pSGAllocated = nullptr;
Descriptor* sgChan1Desc = nullptr;
uint8_t* pBulkInDmaBufferAllocated = nullptr;
uint8_t* pBulkInDmaBuffer = nullptr;
// Counted in units of dmaChan1WidthInBytes, not in bytes, and includes the last unit, which the
// interrupt writes.
uint32_t dmaChan1TransfersInProgress = 0;
const uint8_t* dmaChan1PioSrcAddr = nullptr;
// Borrowed from the caller: stopDmaChan1 reads element lengths through it, so the list must live
// until the run has ended.
SG_LIST* dmaChan1sgList = nullptr;
TX_DONE_CALLBACK_PARMS txDoneCallbackParms{};
// One less than the list's elements when the last element is a single unit and gets no descriptor.
int descriptorsRunning = 0;
bool lastUnitWaits = false;   // FIFO6 had no room for the run's last unit
// A word-wide run whose list ends on an odd byte: its last unit is that
// byte and a 0, as for programmed I/O; the byte after the list is not the
// run's (in a ring it may be the next record's, being written).
bool lastUnitHalf = false;

// An address with remainder 3 moves up by 1; for remainder 0 the outer % 4 turns 4 into 0 and the
// address stays. Up to 3 bytes are skipped, which the 4 extra bytes in the allocations cover.
uint8_t* alignUp4(uint8_t* p) { return p + (4 - reinterpret_cast<uintptr_t>(p) % 4) % 4; }
// The offset is taken from the allocated start, so the alignment gap is counted too. While
// descriptor i runs, the controller's sg register holds descBus(i + 1); stopDmaChan1 finds its
// place in the list by this.
uint32_t descBus(int i) {
    uint32_t base = sysDmaBusAddress(pSGAllocated, 104);
    return base + uint32_t(reinterpret_cast<uint8_t*>(&sgChan1Desc[i]) - pSGAllocated);
}

// Copied, so the caller's struct need not outlive the call, though its context must. Without one,
// the empty interrupt reports the end by a job to the waiting writer.
void takeCallback(const TX_DONE_CALLBACK_PARMS* done) {
    if (done) {
        txDoneCallbackParms = *done;
        txDoneCallbackParms.valid = true;
    } else {
        txDoneCallbackParms.valid = false;
    }
}

// The read at the end is what commits the packet; the value read is not used.
void commitShort(const char* what) {
    hist_addx(what, usbll.dmaChan1TotalTransfers);
    usbll.bCommittedBulkInBytes = true;
    (void)busRead8(kPktendStrobe);
}

// The status is cleared before the interrupt is enabled, so an empty event latched earlier does
// not count as the end of this transfer.
void armEmpty() {
    sysDcrUicsrClear(kUicEp6Empty);
    usbll.needToEnableIrq5 = true;
    intEnable(kIrqEp6Empty);
}

// Writes without a completion skip the check. Of its results, only the three that mean a broken
// message exchange are queued as an error; others pass silently.
void rmtSent(const char* what) {
    if (!txDoneCallbackParms.valid) return;
    hist_add(what);
    int e = tmc488_RmtSentCheck(txDoneCallbackParms.context);
    if (e == UsbdrStatusDeadlock || e == UsbdrStatusUnterminated || e == UsbdrStatusInterrupted)
        usbll_queueMepeMsg(UsbLLcb_MEPEError, uint32_t(e), MEPE_RMT_SENT_SI);
}

// Words of a buffer to FIFO6, high byte first; an odd last byte goes with 0.
void writeWords(const uint8_t* buf, uint32_t length) {
    // Bytes 12 34 56 go out as 0x1234 and 0x5600; length 0 writes nothing.
    for (uint32_t i = 0; i < length; i += 2)
        busWrite16(kFifo6, uint16_t(buf[i] << 8 | (i + 1 < length ? buf[i + 1] : 0)));
}

void writeBytes(const uint8_t* buf, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) busWrite8(kFifo6, buf[i]);
}

// The run's last unit and what follows it.
void finishRun() {
    // Reached from isrDmaChan1, or from isrBulkInEmptyFlag if the unit had to wait. The flag must
    // fall here, or the next empty interrupt would write the unit again instead of ending the
    // transfer.
    lastUnitWaits = false;
    hist_addx("isrDmaChan1,ct=0,pio,addr", uint32_t(reinterpret_cast<uintptr_t>(dmaChan1PioSrcAddr)));
    if (usbll.dmaChan1WidthInBytes == 2)
        busWrite16(kFifo6, uint16_t(dmaChan1PioSrcAddr[0] << 8 | (lastUnitHalf ? 0 : dmaChan1PioSrcAddr[1])));
    else busWrite8(kFifo6, dmaChan1PioSrcAddr[0]);
    usbll.dmaChan1Active = false;
    // Added, not assigned: runs that follow one another before the FIFO empties are counted
    // together, until isrBulkInEmptyFlag sets the total back to 0.
    usbll.dmaChan1TotalTransfers += dmaChan1TransfersInProgress;
    usbll.dmaChan1TotalBytes = usbll.dmaChan1TotalTransfers * usbll.dmaChan1WidthInBytes;
    // With 512-byte packets, a word-wide run of 1029 bytes is 515 units, 1030 bytes on the bus,
    // and leaves 6: a short packet to commit. A remainder of 0 is left to isrBulkInEmptyFlag,
    // which decides whether a short packet must follow.
    usbll.dmaChan1PartialSize = usbll.dmaChan1TotalBytes % usbll.wMaxPacketSize;
    armEmpty();
    if (usbll.dmaChan1PartialSize != 0) commitShort("isrDmaChan1, committing short pkt to USB");
    dcrWrite(DCR_DMA0_CR1, dcrRead(DCR_DMA0_CR1) & ~(kEnable | kIntEnable));
    rmtSent("isrDmaChan1, calling tmc488_RmtSentCheck");
}

// Polls for at most SX2_WAIT_BOUND_NS, since it runs in the interrupt. False means that the host
// has not read enough yet, not that the run failed.
bool roomInFifo6() {
    uint64_t until = sx2NowNs() + SX2_WAIT_BOUND_NS;
    while (!(dcrRead(DCR_DMA0_SR) & kSrRoom1))
        if (sx2NowNs() > until) return false;
    return true;
}


// Writes the whole list before it returns; the caller has made sure that it is shorter than the
// FIFO. Committing the short packet and arming the empty interrupt are left to
// startDmaChan1SgList.
USBDR_STATUS pioList(SG_LIST* list) {
    usbll.dmaChan1Active = true;
    uint32_t total = list->nTotalLength;
    usbll.dmaChan1TotalBytes = total;
    uint32_t transfers;
    if (usbll.dmaChan1WidthInBytes == 1) {
        hist_addx("startDmaChan1SgList,PIO,bytes", total);
        transfers = total;
        usbll.dmaChan1PartialSize = total % usbll.wMaxPacketSize;
        for (uint32_t i = 0; i < list->nElements && i < 4; ++i) writeBytes(list->item[i].addr, list->item[i].length);
    } else {
        hist_addx("startDmaChan1SgList,PIO WORDS,bytes", total);
        transfers = (total + 1) / 2;
        usbll.dmaChan1PartialSize = 2 * transfers % usbll.wMaxPacketSize;
        // Elements are gathered first because words may span two of them: 3 and 4 bytes written
        // separately would put a 0 after the third byte. Gathered, the 7 bytes make 4 words and
        // only the last one is padded.
        uint32_t at = 0;
        for (uint32_t i = 0; i < list->nElements && i < 4; ++i) {
            // The limit keeps the copy inside the bounce buffer; once that is full, n is 0.
            uint32_t n = std::min<uint32_t>(list->item[i].length, kBounceBytes - at);
            std::memcpy(pBulkInDmaBuffer + at, list->item[i].addr, n);
            at += n;
        }
        writeWords(pBulkInDmaBuffer, std::min<uint32_t>(at, total));
    }
    // Assigned, unlike the sum in finishRun: this list is the whole of what the next empty
    // interrupt accounts for.
    dmaChan1TransfersInProgress = usbll.dmaChan1TotalTransfers = transfers;
    usbll.dmaChan1Active = false;
    return UsbdrStatusSuccess;
}

// Builds a descriptor per element, holds the last unit back for isrDmaChan1, then starts the
// channel. The unit is held back so that the interrupt, once it has written it, knows that the
// data is complete and can commit the packet.
void dmaList(SG_LIST* list) {
    hist_addx("startDmaChan1SgList,DMA,total len", list->nTotalLength);
    dmaChan1sgList = list;
    // The chip's endpoint and the DMA channel must agree on the width. ep6PktLenh keeps the
    // register's other bits, so only 0x10 changes. The new width stays in force for later writes,
    // programmed I/O included.
    if (list->dmaWidthInBytes != usbll.dmaChan1WidthInBytes) {
        usbll.dmaChan1WidthInBytes = list->dmaWidthInBytes;
        hist_addx("changing dmaChan1WidthInBytes", usbll.dmaChan1WidthInBytes);
        usbll.ep6PktLenh = usbll.dmaChan1WidthInBytes == 2
                               ? uint8_t(usbll.ep6PktLenh | 0x10)
                               : uint8_t(usbll.ep6PktLenh & ~0x10);
        sx2WriteReg(SX2_EP6PKTLENH, usbll.ep6PktLenh);
    }
    uint32_t w = usbll.dmaChan1WidthInBytes;
    uint32_t total = list->nTotalLength;
    dmaChan1TransfersInProgress = w == 1 ? total : (total + 1) / 2;
    usbll.dmaChan1Active = true;
    uint32_t n = std::min<uint32_t>(list->nElements, 4);
    for (uint32_t i = 0; i < n; ++i) {
        Descriptor& d = sgChan1Desc[i];
        const SG_ITEM& it = list->item[i];
        uint32_t units = w == 1 ? it.length : (it.length + 1) / 2;
        // No interrupt from the descriptors in between; only the chain's end gets kIntEnable,
        // below.
        d.cr = (kCr1 + kEnable) & ~kIntEnable;
        d.cr = w == 1 ? (d.cr & ~kWidth16) : (d.cr | kWidth16);
        d.sa = sysDmaBusAddress(it.addr, it.length);
        d.da = kFifo6;
        // The count field has 16 bits: 65536 units are stored as 0, and the code that reads the
        // field back takes 0 as 0x10000.
        d.ct = kCtLink | kCtAlways | (units & 0xFFFF);
        d.sg = descBus(int(i) + 1);
        hist_addx("startDmaChan1SgList, src", d.sa);
        hist_addx("startDmaChan1SgList, len", it.length);
        // The controller reads memory, not the CPU's cache, so the data must be written back
        // before the channel starts.
        cacheFlush(it.addr, it.length);
    }
    const SG_ITEM& last = list->item[n - 1];
    uint32_t lastUnits = w == 1 ? last.length : (last.length + 1) / 2;
    int running = int(n);
    // A last element of one unit would leave a descriptor with nothing to move, so the chain ends
    // one descriptor earlier and the interrupt writes that whole element.
    if (lastUnits == 1 && n > 1) {
        running = int(n) - 1;
    } else {
        // Otherwise the last descriptor moves one unit less: 64 bytes word-wide are 32 units, of
        // which it moves 31. A stored 0 stands for 65536 and becomes 0xFFFF.
        uint32_t c = sgChan1Desc[n - 1].ct & 0xFFFF;
        sgChan1Desc[n - 1].ct = (sgChan1Desc[n - 1].ct & 0xFFFF0000u) | (((c == 0 ? 0x10000 : c) - 1) & 0xFFFF);
        if (c == 1) sgChan1Desc[n - 1].ct |= 0;   // a single unit: the interrupt writes it
    }
    lastUnitHalf = w == 2 && last.length % 2;
    // Word-wide, elements of 64 and of 63 bytes both give addr + 62: two bytes are left in the
    // first case, one byte and a 0 in the second. Byte-wide, 64 bytes give addr + 63.
    dmaChan1PioSrcAddr = last.addr + last.length - ((w == 1 || lastUnitHalf) ? 1 : 2);
    Descriptor& end = sgChan1Desc[running - 1];
    // Ends the chain at the last running descriptor. Its sg of 0 also tells stopDmaChan1 that the
    // controller has reached this one.
    end.ct = (end.ct & ~kCtLink) | kCtLast;
    end.sg = 0;
    end.cr |= kIntEnable;
    descriptorsRunning = running;
    // Must follow the last change to a descriptor and come before the start, or the controller
    // could load old contents.
    cacheFlush(sgChan1Desc, nMaxDescBytes);
    // A terminal count left from an earlier run would make isrDmaChan1 take this one for complete.
    dcrWrite(DCR_DMA0_SR, kSrClear1);
    hist_addx("startDmaChan1SgList, 1st desc", descBus(0));
    dcrWrite(DCR_DMA0_SG1, descBus(0));
    dcrWrite(DCR_DMA0_SGC, 0x00004000);
    dcrWrite(DCR_DMA0_SGC, 0x40004000);
    // Waits, within the bound, until the empty status is latched, and leaves it set, so the
    // interrupt can come as soon as it is enabled. If no units have been counted by then,
    // isrBulkInEmptyFlag returns early.
    uint64_t until = sx2NowNs() + SX2_WAIT_BOUND_NS;
    uint32_t reads = 0;
    while (!(dcrRead(DCR_UIC0_SR) & kUicEp6Empty) && sx2NowNs() <= until) ++reads;
    hist_addx("startDmaChan1SgList,enab IRQ_5 after busy-wait", reads);
    usbll.needToEnableIrq5 = true;
    intEnable(kIrqEp6Empty);
}

}  // namespace

// Returns failure before either interrupt is connected if an allocation fails. The empty interrupt
// is connected but not enabled, since it is armed per transfer.
USBDR_STATUS initDmaChan1(MemoryHandle memMgr) {
    if (dcrRead(DCR_CPC0_CR0) & 0x00004000) dcrWrite(DCR_CPC0_CR0, dcrRead(DCR_CPC0_CR0) & ~0x00004000u);
    dcrWrite(DCR_UIC0_TR, dcrRead(DCR_UIC0_TR) & ~kUicEp6Empty);
    // The channel is disabled before its destination and control registers are set.
    dcrWrite(DCR_DMA0_CR1, dcrRead(DCR_DMA0_CR1) & ~kEnable);
    dcrWrite(DCR_DMA0_DA1, kFifo6);
    dcrWrite(DCR_DMA0_CR1, kCr1);
    // Five descriptors of 20 bytes and 4 bytes for alignment make 104.
    pSGAllocated = static_cast<uint8_t*>(memoryAllocate(memMgr, 104));
    pBulkInDmaBufferAllocated = static_cast<uint8_t*>(memoryAllocate(memMgr, kBounceBytes + 4));
    if (pSGAllocated == nullptr || pBulkInDmaBufferAllocated == nullptr) return UsbdrStatusFailed;
    std::memset(pSGAllocated, 0, 104);
    sgChan1Desc = reinterpret_cast<Descriptor*>(alignUp4(pSGAllocated));
    pBulkInDmaBuffer = alignUp4(pBulkInDmaBufferAllocated);
    for (int i = 0; i < kDescriptors; ++i) {
        // Links the descriptors in order, the last to 0. dmaList rewrites all five fields of those
        // it uses.
        sgChan1Desc[i] = {kCr1 + kEnable, 0, kFifo6, 0, i + 1 < kDescriptors ? descBus(i + 1) : 0};
        hist_addx("sgChan1Desc addr", descBus(i));
    }
    dcrWrite(DCR_UIC0_PR, dcrRead(DCR_UIC0_PR) & ~kUicEp6Empty);
    usbll.dmaChan1Active = false;
    lastUnitWaits = lastUnitHalf = false;
    usbll.dmaChan1TotalTransfers = usbll.dmaChan1TotalBytes = usbll.dmaChan1PartialSize = 0;
    dmaChan1TransfersInProgress = 0;
    dmaChan1sgList = nullptr;
    txDoneCallbackParms = {};
    intConnect(DMA_INT_LEVEL_CH1, isrDmaChan1, 0);
    intEnable(DMA_INT_LEVEL_CH1);
    intConnect(kIrqEp6Empty, isrBulkInEmptyFlag, 0);
    return UsbdrStatusSuccess;
}

// Frees the addresses as allocated, not the aligned ones. It neither stops the channel nor
// disconnects the interrupts, so no run may be active.
void closeDmaChan1(MemoryHandle memMgr) {
    memoryFree(memMgr, pSGAllocated);
    memoryFree(memMgr, pBulkInDmaBufferAllocated);
    pSGAllocated = pBulkInDmaBufferAllocated = pBulkInDmaBuffer = nullptr;
    sgChan1Desc = nullptr;
}

namespace {

// A write longer than the chip's FIFO runs as a DMA list over the caller's
// buffer (the list stays in place while the channel reads it).
USBDR_STATUS longWrite(const uint8_t* buf, uint32_t length, const TX_DONE_CALLBACK_PARMS* done) {
    // Static because dmaChan1sgList keeps pointing to it after the return. A second long write
    // would overwrite it, so the first must have ended.
    static SG_LIST list;
    const uint32_t piece = usbll_getMaxScatterGatherSegmentBytes();
    if (length > 4 * piece) {
        USBDR_TODO();
        return UsbdrStatusFailed;
    }
    list = SG_LIST{};
    // A length of two and a half pieces gives three elements: two full ones and a half.
    for (uint32_t at = 0; at < length; at += piece)
        list.item[list.nElements++] = {const_cast<uint8_t*>(buf) + at, std::min(piece, length - at)};
    list.nTotalLength = length;
    // Word-wide transfers need an even source address; a buffer at an odd one goes byte by byte.
    list.dmaWidthInBytes = reinterpret_cast<uintptr_t>(buf) % 2 == 0 ? 2 : 1;
    // Any length that gets here exceeds the FIFO, so this takes the DMA branch. No lock key is
    // passed, as that branch does not release the lock.
    return startDmaChan1SgList(&list, done, nullptr);
}

}  // namespace

// Up to the FIFO's size the data is in the FIFO on return, but the transfer ends only with the
// empty interrupt. The unnamed flag is not used.
USBDR_STATUS startDmaChan1(const uint8_t* buf, uint32_t length, bool, const TX_DONE_CALLBACK_PARMS* done) {
    if (length > usbll.fifoSize) return longWrite(buf, length, done);
    usbll.dmaChan1Active = true;
    usbll.dmaChan1TotalBytes = length;
    usbll.dmaChan1PartialSize = length % usbll.wMaxPacketSize;
    uint32_t transfers;
    if (usbll.dmaChan1WidthInBytes == 1) {
        hist_addx("startDmaChan1,PIO,bytes", length);
        transfers = length;
        writeBytes(buf, length);
    } else {
        uint32_t n = std::max<uint32_t>(length, 2);
        hist_addx("startDmaChan1,PIO WORDS,bytes", n);
        transfers = (n + 1) / 2;
        // Word-wide output needs at least one word: a single byte goes out with a 0 behind it, and
        // buf is not read when the length is 0.
        uint8_t pad[2] = {length > 0 ? buf[0] : uint8_t(0), 0};
        writeWords(length >= 2 ? buf : pad, length >= 2 ? length : 2);
    }
    dmaChan1TransfersInProgress = usbll.dmaChan1TotalTransfers = transfers;
    usbll.dmaChan1Active = false;
    // Stored before armEmpty, because the empty interrupt consumes it.
    takeCallback(done);
    if (usbll.dmaChan1PartialSize != 0) commitShort("startDmaChan1,COMMIT,totalXfrs");
    armEmpty();
    return UsbdrStatusSuccess;
}

// lockKey, if given, is the key of an interrupt lock that the caller holds. For a short list the
// lock is released and taken again in between, so the caller must unlock with the updated key and
// expect shared state to have changed.
USBDR_STATUS startDmaChan1SgList(SG_LIST* list, const TX_DONE_CALLBACK_PARMS* done, int* lockKey) {
    if (list->nElements == 0 || list->nElements > 4) return UsbdrStatusFailed;
    if (list->nTotalLength >= usbll.fifoSize) {
        // The completion must be in place before the channel starts, since the interrupts can come
        // while dmaList is still waiting.
        takeCallback(done);
        dmaList(list);
        return UsbdrStatusSuccess;
    }
    pioList(list);
    takeCallback(done);
    // Runs f with interrupts unlocked if the caller holds the lock, and writes the new key back;
    // without a key it just calls f.
    auto outside = [&](auto&& f) {
        if (lockKey) {
            intUnlock(*lockKey);
            usbll_enableIrq30IfNeeded();
        }
        f();
        if (lockKey) *lockKey = intLock();
    };
    // The message exchange learns that the response has gone before the
    // host can have its end: a host that reads it and sends the next query
    // at once must not find the response still pending.
    outside([] { rmtSent("startDmaChan1sgList, calling tmc488_RmtSentCheck"); });
    if (usbll.dmaChan1PartialSize != 0) commitShort("startDmaChan1sgList,COMMIT,totalXfrs");
    hist_addx("startDmaChan1sgList,UicsrClear,uicsr", dcrRead(DCR_UIC0_SR));
    sysDcrUicsrClear(kUicEp6Empty);
    usbll.needToEnableIrq5 = true;
    USBTL_JOB j{};
    j.endpt = BulkInEndpt;
    j.wakeupReason = WakeupReasonIsr;
    j.u.isr.abstractInterrupt = UsbLLint_Endpt;
    j.u.isr.abstractEndptInterrupt = UsbLLint_EndptTxFifoEmptyIntEnable;
    outside([&] { usbll_sendJob(j); });
    intEnable(kIrqEp6Empty);
    return UsbdrStatusSuccess;
}

void isrDmaChan1(long) {
    hist_addx("isrDmaChan1, _sg", dcrRead(DCR_DMA0_SGC));
    dcrWrite(DCR_DMA0_SGC, 0x00004000);
    uint32_t sr = dcrRead(DCR_DMA0_SR);
    uint32_t ct = dcrRead(DCR_DMA0_CT1);
    // Either sign will do, the terminal count or a count of 0; only when both are missing is the
    // run taken as broken off.
    if (!(sr & kSrTc1) && (ct & 0xFFFF) != 0) {
        usbll.dmaChan1Active = false;
        logMsg("isrDmaChan1: count != 0 (ct:0x%x), sr:0x%08x\n", long(ct), long(sr));
        USBDR_TODO();
        hist_addx("isrDmaChan1,count != 0,count", ct);
        return;
    }
    // kSrRoom1 is among the bits cleared, so roomInFifo6 polls for room as it is now and not as it
    // was during the run.
    dcrWrite(DCR_DMA0_SR, kSrClear1);
    if (!roomInFifo6()) {   // the host reads on; the empty interrupt writes the unit
        hist_add("isrDmaChan1, no room for the last unit yet");
        // dmaChan1Active stays true meanwhile, so that an abort still goes through the full stop
        // and drops the waiting unit.
        lastUnitWaits = true;
        usbll.needToEnableIrq5 = true;
        intEnable(kIrqEp6Empty);
        return;
    }
    finishRun();
}

void isrBulkInEmptyFlag(long) {
    // One empty event per arming: the next transfer enables the interrupt again.
    intDisable(kIrqEp6Empty);
    sysDcrUicsrClear(kUicEp6Empty);
    usbll.needToEnableIrq5 = false;
    // This event only made room. finishRun arms the interrupt once more, and the transfer ends
    // with that later event.
    if (lastUnitWaits) {
        finishRun();
        return;
    }
    hist_add("isrBulkInEmpty, top");
    TMC488_INTERFACE* intf = tmc488Driver.hTmc488[0];
    // The little-endian size field at offset 4 of the response header, reported below as the bytes
    // sent.
    uint32_t headerSize = intf && intf->pBulkInHeader ? usbLe32(intf->pBulkInHeader + 4) : 0;
    // Nothing written since the last end: no transfer ended here.  A request
    // taken since then stays in progress (an abort must find it once its
    // transfer runs).
    if (usbll.dmaChan1TotalTransfers == 0) {
        hist_addx("isrBulkInEmpty,spurious int?,dmaChan1TotalTransfers", 0);
        return;
    }
    usbll.bulkInTransferInProgress = false;
    hist_addx("isrBulkInEmpty, dmaChan1TotalTransfers", usbll.dmaChan1TotalTransfers);
    usbll.bCommittedBulkInBytes = false;
    usbll.dmaChan1TotalBytes = usbll.dmaChan1TotalTransfers * usbll.dmaChan1WidthInBytes;
    usbll_updatePacketsSent(usbll.dmaChan1TotalBytes);
    if (intf) {
        // A dummy write is not part of the response: one not yet started sets the count to 0, one
        // that has just ended leaves the count as noted when it was started, and a real response
        // takes the header's size.
        if (intf->abi_dummyWriteTransferNotStarted) {
            hist_add("isrBulkInEmpty,abi_DWTNS=>F");
            intf->abi_nBytesTxd = 0;
            intf->abi_dummyWriteTransferNotStarted = false;
        } else if (intf->abi_dummyWriteTransferStarted) {
            hist_add("isrBulkInEmpty,abi_DWTS=>F");
            intf->abi_dummyWriteTransferStarted = false;
        } else {
            intf->abi_nBytesTxd = headerSize;
        }
        intf->clear_dummyWriteTransferStarted = false;
    }
    // Kept because the total is cleared next and a dummy write counts anew, while the writer's job
    // below still reports this transfer.
    uint32_t bytes = usbll.dmaChan1TotalBytes;
    usbll.dmaChan1TotalTransfers = 0;
    dcrWrite(DCR_DMA0_SR, kSrClear1);
    static const uint8_t dummy[2] = {0, 0};
    // The ended transfer's completion: the dummy write below is a transfer
    // of its own, without one.
    const TX_DONE_CALLBACK_PARMS ended = txDoneCallbackParms;
    // A transfer that ends on a full packet ends with a short one; a write
    // the writer goes on with (no end of transfer) ends nothing.
    if (bytes % usbll.wMaxPacketSize == 0 && usbll.endOfTransfer) {
        // With 512-byte packets, 1024 bytes end on a full packet and the host would wait for more.
        // While an abort or a clear is pending, two zero bytes make the short packet; otherwise a
        // zero-length one does.
        if (intf && intf->abiState == RSMS_pending) {
            hist_add("isrBulkInEmpty,abi_dummyWriteTransferStarted->T");
            intf->abi_dummyWriteTransferStarted = true;
            intf->abi_nBytesTxd = headerSize;
            intf->abi_bmABI = 1;
            usbll_write(BulkInEndpt, dummy, 2, true);
        } else if (intf && intf->clearState == RSMS_pending) {
            hist_add("isrBulkInEmpty,clear_dummyWriteTransferStarted->T");
            intf->clear_dummyWriteTransferStarted = true;
            intf->clear_bmClear = 1;
            usbll_write(BulkInEndpt, dummy, 2, true);
        } else {
            hist_add("isrBulkInEmpty, send 0-len");
            usbll.bCommittedBulkInBytes = true;
            (void)busRead8(kPktendStrobe);
        }
    } else if (intf) {
        intf->abi_bmABI = 0;
        intf->clear_bmClear = 0;
    }
    // One of the two reports the end: the stored completion, or a job with the byte count.
    if (ended.valid) {
        hist_add("isrBulkInEmptyFlag, calling txDoneCallbackParms");
        ended.func(ended.context);
    } else {
        // A plain write: its writer waits in the transport for this count.
        hist_add("isrBulkInEmptyFlag, writer's completion");
        USBTL_JOB j{};
        j.endpt = BulkInEndpt;
        j.wakeupReason = WakeupReasonIsr;
        j.u.isr.abstractInterrupt = UsbLLint_Endpt;
        j.u.isr.abstractEndptInterrupt = UsbLLint_EndptTx;
        j.u.isr.nBytesTxd = bytes;
        usbll_sendJob(j);
    }
    // A bulk-out header held back during the response is handed on now, after the response's
    // completion, as a local copy.
    if (usbll.needToCopyBulkOutHeaderWithIts) {
        hist_add("isrBulkInEmpty,BOHwITS,ITS");
        UsbTmcBulkOutHdr h = usbll.uncopiedBulkOutHeaderWithIts;
        bool handleLocked = false;
        usbll_txIsr(&tl.itsCallbackDevDepMsg, &h, false, nullptr, &handleLocked);
    }
}

USBDR_STATUS stopDmaChan1(uint32_t* bytes) {
    *bytes = 0;
    int key = intLock();
    // From here no empty interrupt ends this transfer, and its completion will not be called.
    intDisable(kIrqEp6Empty);
    sysDcrUicsrClear(kUicEp6Empty);
    usbll.needToEnableIrq5 = false;
    txDoneCallbackParms.valid = false;
    // Nothing is running: programmed I/O or a finished run has left its total, which counts bytes
    // written to the FIFO, not bytes the host has read.
    if (!usbll.dmaChan1Active) {
        *bytes = usbll.dmaChan1TotalBytes;
        hist_addx(usbll.bulkInTransferInProgress ? "stopDmaChan1,!act,BulkInTransferInProgress,#"
                                           : "stopDmaChan1,!act,!BulkInTransferInProgress,#",
                  *bytes);
        intUnlock(key);
        return UsbdrStatusSuccess;
    }
    hist_add("stopDmaChan1, dmaChan1Active");
    USBDR_STATUS result = UsbdrStatusSuccess;
    uint32_t ct = 0, sg = 0;
    // The two registers change while the channel runs and are only useful as a matching pair. A
    // failure here or below is returned, but the stop still goes through, so the state is reset
    // either way.
    if (!usbDmaStableCounters(DCR_DMA0_CT1, DCR_DMA0_SG1, &ct, &sg)) {
        logMsg("stopDmaChan1: counters did not settle\n");
        result = UsbdrStatusFailed;
    }
    hist_addx("stopDmaChan1, stable dma0_ct1", ct);
    hist_addx("stopDmaChan1, stable dma0_sg1, ", sg);
    for (int i = 0; i < 4; ++i) {
        dcrWrite(DCR_DMA0_CR1, dcrRead(DCR_DMA0_CR1) & ~(kEnable | kIntEnable));
        dcrWrite(DCR_DMA0_SGC, dcrRead(DCR_DMA0_SGC) & ~0x40000000u);
        (void)dcrRead(DCR_DMA0_SG1);
    }
    dcrWrite(DCR_DMA0_SGC, dcrRead(DCR_DMA0_SGC) & ~0x00004000u);
    if (!usbDmaChannelIdle(kSrBusy1, "stopDmaChan1,idle after")) {
        logMsg("stopDmaChan1: channel stays busy\n");
        result = UsbdrStatusFailed;
    }
    uint32_t w = usbll.dmaChan1WidthInBytes, n = 0;
    if (sg == 0) {
        // The count register holds the units still to move, so loaded minus remaining is what has
        // gone.
        n = (dmaChan1TransfersInProgress - (ct & 0xFFFF)) * w;
        if (dmaChan1sgList) {   // the units of the elements before the last descriptor
            n = 0;
            for (int i = 0; i + 1 < descriptorsRunning; ++i) n += dmaChan1sgList->item[i].length;
            // The chain's last descriptor is running. Word-wide with elements of 1024, 1024 and
            // 512 bytes, it was loaded with 255; if 55 remain, 200 words have gone, and n = 2048 +
            // 400 = 2448.
            uint32_t c = sgChan1Desc[descriptorsRunning - 1].ct & 0xFFFF;
            n += ((c == 0 ? 0x10000 : c) - (ct & 0xFFFF)) * w;
        }
        hist_addx("stopDmaChan1, dmaChan1TransfersInProgress = ", dmaChan1TransfersInProgress);
    } else {
        // Only the first three descriptors can link to another. With sg at descBus(2), the second
        // is running: 1024 bytes of the first, plus 1024 - 112 * 2 = 800 if 112 words remain, make
        // 1824.
        for (int i = 0; i < 3 && dmaChan1sgList; ++i) {
            hist_addx("stopDmaChan1, idx", uint32_t(i));
            uint32_t len = dmaChan1sgList->item[i].length;
            if (sg == descBus(i + 1)) {
                n += len - (ct & 0xFFFF) * w;
                break;
            }
            n += len;
        }
    }
    dcrWrite(DCR_DMA0_SR, kSrClear1);
    usbll.dmaChan1TotalBytes = n;
    usbll.dmaChan1TotalTransfers = n / w;
    usbll.dmaChan1PartialSize = n % usbll.wMaxPacketSize;
    dmaChan1TransfersInProgress = 0;
    usbll.dmaChan1Active = false;
    lastUnitWaits = false;
    // Lets the empty interrupt end the shortened transfer with a short packet if it stops on a
    // packet boundary.
    usbll.endOfTransfer = true;
    TMC488_INTERFACE* intf = tmc488Driver.hTmc488[0];
    if (intf) {
        intf->sgListData.nTotalLength = n;
        // The header takes 12 of the bytes sent: 1824 leave 1812 of payload, and fewer than 12
        // leave 0. isrBulkInEmptyFlag reads this field back as the count to report.
        if (intf->pBulkInHeader) usbPutLe32(intf->pBulkInHeader + 4, n >= 12 ? n - 12 : 0);
        hist_addx("tmc488 abi,changing bih ts,ts'", n >= 12 ? n - 12 : 0);
    }
    hist_addx("stopDmaChan1, nBytesTransferred = ", n);
    *bytes = n;
    intUnlock(key);
    return result;
}
