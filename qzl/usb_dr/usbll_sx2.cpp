/*
 * Drives the SX2 USB chip and the two DMA channels beside it on behalf of the transport.
 * usbll_init prepares the lock, the descriptors, the chip and the DMA channels and then hooks
 * usbll_isr, which deals with bulk-OUT data on the spot and queues jobs for the other causes. The
 * transport's thread passes those jobs to usbll_interruptDPC, which finishes them or leaves
 * job->done at 0 so that the transport goes on. What interrupt level and tasks share sits in
 * usbll, and tasks can nest usbll_lock around a sequence of chip accesses.
 */
#include "qzl/usb_dr/usbll_sx2.h"

#include <cerrno>
#include <cstring>

#include "bsp/board_support.h"
#include "platform/bus.h"
#include "platform/dma.h"
#include "platform/iolib.h"
#include "platform/pci.h"
#include "qzl/usb_dr/sx2_drv.h"
#include "qzl/usb_dr/usb_descriptors.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/tmc488d_rx.h"
#include "qzl/usb_dr/usb_utils.h"

USBLL_PRIVATE_DATA usbll;

namespace {

constexpr uint32_t kFifo8 = 0x61000006;
// The access is the command here: usbll_write reads this address and drops the value to commit
// what FIFO6 holds.
constexpr uint32_t kPktendStrobe = 0x61100004;
// Set while FIFO2 asks DMA channel 0 to fetch data, so the code reads it as "bulk-OUT data is
// waiting" even when no DMA run is active.
constexpr uint32_t kDmaBulkOutRequest = 0x00008000;
// Masks for the UIC registers, which count inputs from the top bit: 0x80000000 >> 30 is
// 0x00000002, so kUicEp6Empty and kIrqEp6Empty name the same input and must change together.
constexpr uint32_t kUicSx2 = 0x00000040, kUicEp6Empty = 0x00000002;
constexpr int kIrqEp6Empty = 30, kIrqDma0 = 5, kIrqDma1 = 6;
// These bits belong to different registers: stall to the endpoint configuration registers,
// disconnect to IFCONFIG, high speed to FNADDR and word-wide to EP6PKTLENH. The last one lies in
// the upper half of its byte, which is why speedSetUp keeps that half when it sets a new packet
// length.
constexpr uint8_t kStallBit = 0x04, kDisconnectBit = 0x01, kHighSpeedBit = 0x80, kWordWideBit = 0x10;
MSG_Q_ID jobQueue = nullptr;

// The result 0 means that the endpoint has no configuration register. The control endpoint falls
// in that group too, so usbll_stallEndpoint treats it before it asks here.
uint8_t configRegister(uint8_t endpt) {
    switch (endpt) {
    case BulkOutEndpt: return SX2_EP2CFG;
    case BulkInEndpt: return SX2_EP6CFG;
    case IntInEndpt: return SX2_EP8CFG;
    default: return 0;
    }
}
// Whatever is neither bulk endpoint maps to FIFO8, so callers first reject unknown endpoints
// through configRegister.
uint8_t fifoOf(uint8_t endpt) { return endpt == BulkOutEndpt ? SX2_FIFO2 : endpt == BulkInEndpt ? SX2_FIFO6 : SX2_FIFO8; }

USBTL_JOB isrJob(uint32_t abstractInterrupt, uint32_t endptInterrupt, uint32_t status) {
    USBTL_JOB j{};
    j.endpt = 0;
    j.wakeupReason = WakeupReasonIsr;
    j.u.isr.abstractInterrupt = abstractInterrupt;
    j.u.isr.abstractEndptInterrupt = endptInterrupt;
    j.u.isr.interruptStatus = status;
    return j;
}

// Runs at interrupt level and cannot wait for room: when the queue refuses the job, the event is
// logged and lost.
void queueIsrJob(const USBTL_JOB& j) {
    if (!usbll_sendJob(j)) logMsg("usbll_isr() - error sending msg to service task.\n", errno);
}

// BUSACTIVITY: the bus went idle or came back, told apart here by the
// bus-active flag as the causes before this one left it.  The transport may
// take the job up only after later causes have set the flag again (the
// ENUMOK of the enumeration that follows an attach, the first messages), and
// read then, the bus coming back would pass for a suspend that aborts the
// transfers under way.  So the flag is read and cleared at interrupt level,
// in the order the causes came, and only a suspend becomes a job.
void busActivityChange() {
    if (!hostCpu.sx2BusActive) return;   // activity returning: the change ends here
    hostCpu.sx2BusActive = false;
    queueIsrJob(isrJob(UsbLLint_Suspend, UsbLLint_EndptNoInfo, BUSACTIVITY_INT));
}

// One cause other than FLAGS: the transport's job.
void causeJob(uint16_t cause) {
    switch (cause) {
    case READY_INT:
        hist_add("usbll_isr, READY_INT");
        queueIsrJob(isrJob(0, UsbLLint_EndptNoInfo, READY_INT));
        break;
    case SETUP_INT:
        hist_add("usbll_isr, SETUP_INT");
        hostCpu.sx2BusActive = true;
        queueIsrJob(isrJob(UsbLLint_ControlEndpointRx, UsbLLint_EndptRx, SETUP_INT));
        break;
    case EP0BUF_INT:
        hist_add("usbll_isr, EP0BUF_INT");
        hostCpu.sx2BusActive = true;
        queueIsrJob(isrJob(UsbLLint_ControlEndpointTx, UsbLLint_EndptTx, EP0BUF_INT));
        break;
    case ENUMOK_INT:
        hist_add("usbll_isr, ENUMOK_INT");
        hostCpu.sx2BusActive = true;
        queueIsrJob(isrJob(UsbLLint_EnumComplete, UsbLLint_EndptNoInfo, ENUMOK_INT));
        break;
    case BUSACTIVITY_INT:
        hist_add("usbll_isr, BUSACTIVITY_INT");
        busActivityChange();
        break;
    default: break;
    }
}

// Takes the bulk-OUT cause as far as interrupt level can. Without a data request the cause is
// counted as spurious. Otherwise a DMA run waiting for its last word gets it first, then a message
// or an uncopied header already under way keeps FIFO2 to itself, and what is left must be a new
// header, which is read and processed at once.
USBDR_STATUS flagsCause() {
    hostCpu.sx2BusActive = true;
    if (!(dcrRead(DCR_DMA0_SR) & kDmaBulkOutRequest)) {
        hist_add("usbll_isr, spurious FLAGS_INT");
        return UsbdrStatusSuccess;
    }
    hist_add("usbll_isr, FLAGS_INT");
    // Has to come before the in-progress test below, which would return early and leave the last
    // word in FIFO2 while a transfer is still marked as running.
    if (dmaChan0TakeLastWord()) return UsbdrStatus_usbll_rxDataBeingCopiedToCbuf;
    if (usbll.bulkOutTransferInProgress || usbll.needToCopyHeader
        || usbll.needToCopyBulkOutHeaderWithIts || usbll_deferFlagsCause()) {
        hist_add("usbll_isr, BO in progress already");
        return UsbdrStatusSuccess;
    }
    bool handleLocked = false;
    // There is no interrupt-lock key to hand over at interrupt level, hence the null pointer and
    // calledFromTask false.
    return usbll_readAndProcessBOH(false, nullptr, &handleLocked);
}

// Runs on the transport's thread once the host has enumerated the device. It reads the speed from
// FNADDR, derives the packet sizes from it, and gives the chip the matching lengths for both bulk
// endpoints.
void speedSetUp() {
    volatile uint8_t rev = 0, fnaddr = 0;
    sx2ReadReg(SX2_REVID, &rev);
    hist_addx("ENUMOK_INT, revId", rev);
    sx2ReadReg(SX2_FNADDR, &fnaddr);
    uint8_t ep2h = sx2ConfiguredValue(SX2_EP2PKTLENH), ep6h = sx2ConfiguredValue(SX2_EP6PKTLENH);
    bool high = fnaddr & kHighSpeedBit;
    // The sizes change together under the interrupt lock, so the interrupt code cannot see the new
    // packet size beside the old FIFO size. The chip reads stay before the lock and the writes
    // after it, which keeps the locked stretch short.
    int key = intLock();
    usbll.inHighSpeedConfig = high;
    usbll.wMaxPacketSize = high ? 512 : 64;
    usbll.ep6PktLenh = uint8_t((ep6h & 0xF0) | (high ? 0x02 : 0));
    usbll.dmaChan1WidthInBytes = (usbll.ep6PktLenh & kWordWideBit) ? 2 : 1;
    // Room for three packets: 1536 bytes at high speed and 192 at full speed, the same figures
    // measureFifo6 counts with.
    usbll.fifoSize = 3 * usbll.wMaxPacketSize;
    intUnlock(key);
    hist_add(high ? "setting PKTLENH/L for high-speed" : "setting PKTLENH/L for full-speed");
    // The length is split over two registers, with its high part in the low bits of the H
    // register: 0x02 and 0x00 make 0x0200, or 512 bytes, while 0x00 and 0x40 make 64. The upper
    // four bits carry other settings and are kept from the configured value.
    sx2WriteReg(SX2_EP2PKTLENH, uint8_t((ep2h & 0xF0) | (high ? 0x02 : 0)));
    sx2WriteReg(SX2_EP2PKTLENL, high ? 0 : 0x40);
    sx2WriteReg(SX2_EP6PKTLENH, usbll.ep6PktLenh);
    sx2WriteReg(SX2_EP6PKTLENL, high ? 0 : 0x40);
    // No FIFO is flushed here: the IN FIFOs were emptied when the session
    // began (newSession), and what any FIFO holds now belongs to the new
    // session (FIFO2 a message sent after SET_CONFIGURATION, FIFO6 the
    // answer to it).
    // The bus-active flag was set by the ENUMOK cause itself: set again here,
    // late, it could undo a suspend that came after the enumeration.
}

void decodeStatus(USBTL_JOB* job) {
    uint32_t st = job->u.isr.interruptStatus;
    // 0xE7 is the sum of the six cause bits. usbll_isr queues one job per cause, so two bits in
    // one status are unexpected; they are logged, and each is still looked at below.
    if (__builtin_popcount(st & 0xE7) > 1) {
        logMsg("unexpected interruptStatus,= 0x%x\n", long(st));
        hist_addx("ll_DPC:unexpected interruptStatus", st);
    }
    if (st & EP0BUF_INT) hist_add("usbll_interruptDPC, EP0BUF_INT");
    if (st & FLAGS_INT) hist_add("FLAGS_INT");
    if (st & ENUMOK_INT) {
        speedSetUp();
        // The interrupt code queued this job as UsbLLint_EnumComplete. Turning it into a resume
        // makes the transport end its suspended state after the enumeration, and done at 0 is what
        // lets the job through to it.
        job->u.isr.abstractInterrupt = UsbLLint_Resume;
        job->done = 0;
    }
    if (st & BUSACTIVITY_INT) {   // a suspend (busActivityChange)
        job->u.isr.abstractInterrupt = UsbLLint_Suspend;
        job->done = 0;
    }
    // READY and EP0BUF leave done at 1, so those jobs end here with a history entry.
    if (st & READY_INT) hist_add("usbll_interruptDPC, READY_INT");
}

// Waits for a bulk-IN FIFO flag change after a dummy write; the bytes that
// were in it, or 0.
uint32_t measureFifo6() {
    // FIFO6 cannot be asked for its fill level, so the free room is counted instead: dummy bytes
    // go in until the full flag (0x01) comes up. The two early returns cover a FIFO that is
    // already empty (0x02) or already full. The dummy bytes stay behind, so FIFO6 needs a flush
    // before it carries real data again.
    uint32_t maxIdx = usbll.inHighSpeedConfig ? 1536 : 192;
    volatile uint8_t flags = 0;
    sx2ReadReg(SX2_EP68FLAGS, &flags);
    if (flags & 0x02) return 0;
    if (flags & 0x01) return maxIdx;
    for (uint32_t i = 0; i < maxIdx; ++i) {
        busWrite8(hostCpu.sx2Fifo6, 0);
        sx2ReadReg(SX2_EP68FLAGS, &flags);
        if (!(flags & 0x01)) continue;
        // At index i, i + 1 dummy bytes have gone in. If the flag rises at i = 1023 with a
        // capacity of 1536, then 1536 - 1 - 1023 = 512 bytes were there before.
        uint32_t n = maxIdx - 1 - i;
        // A short packet takes up a whole packet's room, so a whole multiple is corrected by the
        // size of the last partial piece: 512 measured with a partial size of 100 gives 512 - (512
        // - 100) = 100.
        if (n != 0 && n % usbll.wMaxPacketSize == 0) n -= usbll.wMaxPacketSize - usbll.dmaChan1PartialSize;
        return n;
    }
    return 0;
}

}  // namespace

void resetState();

bool usbll_sendJob(const USBTL_JOB& job) {
    if (jobQueue == nullptr) return false;
    // The queue stores a copy, so a job built on the caller's stack is enough. NO_WAIT is what
    // allows the call at interrupt level and with interrupts locked.
    return msgQSend(jobQueue, reinterpret_cast<const char*>(&job), sizeof job, NO_WAIT, MSG_PRI_NORMAL) == OK;
}

void usbll_enableIrq30IfNeeded() {
    // The flag needToEnableIrq5 governs input 30. It is read here and not cleared, and at
    // interrupt level the call does nothing, so the enabling is left to a task.
    if (usbll.needToEnableIrq5 && !intContext()) intEnable(kIrqEp6Empty);
}

// The state a start-up begins from.
void resetState() {
    usbll.inHighSpeedConfig = usbll.highSpeed = false;
    // Holds a usable size before any enumeration, because the packet counters divide by it.
    usbll.wMaxPacketSize = 512;
    usbll.fifoSize = 1536;
    usbll.nPacketsReceived = usbll.nPacketsSent = 0;
    usbll.usbInterruptsEnabled = 0;
    usbll.needToEnableIrq5 = false;
    usbll.ep6PktLenh = 0;
    usbll.dmaChan1WidthInBytes = 1;
    usbll.endOfTransfer = false;
    usbll.bulkOutTransferInProgress = usbll.needToCopyHeader = false;
    usbll.nFifoBytesToDrain = 0;
    usbll.bulkInTransferInProgress = usbll.needToCopyBulkOutHeaderWithIts = usbll.bCommittedBulkInBytes = false;
}

// The order matters: the queue and the lock exist before the chip is started, and the interrupt
// hook is set last, when the descriptors and both DMA channels are ready for what usbll_isr may
// do. A failure returns at that step and the hook stays unset.
USBDR_STATUS usbll_init(named_csem* tlSem, USBLL_HANDLE* handle, INTERFACE_INFO*, MSG_Q_ID jobq,
                        const Usb_ProductSpecific* product, MemoryHandle memMgr) {
    resetState();
    jobQueue = jobq;
    usbll.hTlSem = tlSem;
    *handle = reinterpret_cast<USBLL_HANDLE>(&usbll);
    usbll.isHighSpeedCapable = 1;
    usbll.nConfigurations = 2;
    int32_t err = 0;
    usbll.hLinkLayerLock = inet_createMutex("usbllThreadMutex", &err);
    if (usbll.hLinkLayerLock == nullptr) return UsbdrStatus_inet_createMutex_Failed;
    usbll.linkLayerLocked = 0;
    usbll.lockingThreadID = 0;
    int n = generateDescriptors(memMgr, product);
    if (n == 0) return UsbdrStatusFailed;
    // Copies at most USB_DESCRIPTOR_COPY bytes, however long the generated table is.
    std::memcpy(usbll.descriptors, usbDescriptorTable(), size_t(std::min(n, USB_DESCRIPTOR_COPY)));
    dcrWrite(DCR_UIC0_PR, dcrRead(DCR_UIC0_PR) & ~kUicSx2);
    dcrWrite(DCR_UIC0_TR, dcrRead(DCR_UIC0_TR) & ~(kUicSx2 | kUicEp6Empty));
    sysUsbEbcAccessSet(0x00000080);
    sysUsbEbcConfigSet(0x00000080);
    if (sx2DrvInit(3, uint16_t(n)) != OK || sx2PersistentInterrupt()) {
        logMsg("sx2DrvInit() failed\n");
        return UsbdrStatusFailed;
    }
    if (initDmaChan0(memMgr) != UsbdrStatusSuccess || initDmaChan1(memMgr) != UsbdrStatusSuccess)
        return UsbdrStatusFailed;
    sx2SetIntHook(usbll_isr);
    return UsbdrStatusSuccess;
}

// Finds the interface whose name string equals info->name and fills in the rest of info from the
// descriptor table. The caller must set the name first. When no interface matches, info keeps what
// it held and the result is still success.
USBDR_STATUS usbll_getInterfaceInfo(USBLL_HANDLE, INTERFACE_INFO* info) {
    const uint8_t* t = usbDescriptorTable();
    int total = usbDescriptorTableLength();
    // Descriptors lie end to end and start with their own length, so that byte is the step to the
    // next one. A length of 0 ends the walk, which would otherwise stand still.
    for (int at = 0; at + 9 <= total && t[at] != 0; at += t[at]) {
        if (t[at + 1] != DescriptorTypeInterface) continue;
        // Byte 8 of an interface descriptor is its string index. Strings carry no number of their
        // own, so the inner loop counts them in table order from 0: index 2 is the third string
        // descriptor found.
        int strIndex = t[at + 8], seen = 0;
        char name[128] = {};
        for (int s = 0; s + 2 <= total && t[s] != 0; s += t[s])
            if (t[s + 1] == DescriptorTypeString && seen++ == strIndex) unicode2s(name, t + s + 2, uint32_t(t[s] - 2));
        if (std::strncmp(name, info->name, sizeof info->name) != 0) continue;
        info->numEndpoints = t[at + 4];
        info->bInterfaceClass = t[at + 5];
        info->bInterfaceSubclass = t[at + 6];
        info->bInterfaceProtocol = t[at + 7];
        // Other descriptors may stand between the interface and its first endpoint, so the walk
        // skips ahead to an endpoint descriptor before it counts. The ordinal is the position
        // within the interface, while num is the endpoint number and the index into info->endpt.
        int e = at + t[at], ordinal = 0;
        while (e + 7 <= total && t[e + 1] != DescriptorTypeEndpoint) e += t[e];
        for (; ordinal < info->numEndpoints && e + 7 <= total; ++ordinal, e += t[e]) {
            int num = t[e + 2] & 0x0F;
            ENDPT_CONFIG& c = info->endpt[num];
            std::memcpy(c.desc.bytes, t + e, 7);
            int type = t[e + 3] & 3;
            bool in = t[e + 2] & 0x80;
            if (type == USBPIPE_BULK) {
                (in ? info->bulkInIdx : info->bulkOutIdx) = uint8_t(ordinal);
                (in ? info->bulkInEndptNum : info->bulkOutEndptNum) = uint8_t(num);
                // usbtl_write cuts its data into pieces of this size, so for the bulk endpoints it
                // is the length of one DMA run, 131072 bytes, and not the size of the chip's FIFO.
                c.actualHighSpeedFifoSize = c.actualFullSpeedFifoSize = 0x20000;
                c.bDma = true;
            } else if (type == USBPIPE_INT && in) {
                info->intInIdx = uint8_t(ordinal);
                info->intInEndptNum = uint8_t(num);
                c.actualHighSpeedFifoSize = 1024;
                c.actualFullSpeedFifoSize = 128;
                c.bDma = false;
            }
        }
        volatile uint8_t fnaddr = 0;
        sx2ReadReg(SX2_FNADDR, &fnaddr);
        info->highSpeed = usbll.highSpeed = (fnaddr & kHighSpeedBit) != 0;
        break;
    }
    return UsbdrStatusSuccess;
}

USBDR_STATUS usbll_flushDesc(USBLL_HANDLE) {
    sx2SetDescriptor(usbll.descriptors, uint16_t(usbDescriptorTableLength()));
    return UsbdrStatusSuccess;
}

// Fetches the eight setup bytes under the link lock and splits them into fields. The three 16-bit
// fields arrive low byte first, so bytes 0x34 0x12 become 0x1234.
USBDR_STATUS usbll_getSetupData(SETUP_DATA* setup) {
    uint8_t b[8] = {};
    usbll_lock();
    STATUS s = sx2GetSetupData(b, 8);
    usbll_unlock();
    if (s != OK) {
        USBDR_TODO();
        return UsbdrStatusFailed;
    }
    setup->bmRequestType = b[0];
    setup->bRequest = b[1];
    setup->wValue = usbLe16(b + 2);
    setup->wIndex = usbLe16(b + 4);
    setup->wLength = usbLe16(b + 6);
    return UsbdrStatusSuccess;
}

USBDR_STATUS usbll_write(uint8_t endpt, const uint8_t* buf, uint32_t length, bool endOfXfer) {
    switch (endpt) {
    case BulkInEndpt:
        // Set before the DMA starts, since the channel's interrupt code may need it as soon as the
        // run is under way.
        usbll.endOfTransfer = endOfXfer;
        if (length != 0) {
            hist_add("usbll_write,startDmaChan1");
            startDmaChan1(buf, length, endOfXfer, nullptr);
        } else {
            hist_add("usbll_write, COMMIT");
            (void)busRead8(kPktendStrobe);
        }
        break;
    // Sends exactly two bytes whatever length says, the first in the upper half: 0x81 and 0x02 go
    // out as 0x8102. The buffer must hold both.
    case IntInEndpt: busWrite16(kFifo8, uint16_t(buf[0] << 8 | buf[1])); break;
    case ControlEndpt:
        hist_addx("usbll_write, endpt 0, length", length);
        // The length goes to the chip driver as one byte, so control data must not exceed 255
        // bytes per call.
        if (sx2SetEp0Data(buf, uint8_t(length)) != OK) hist_addx("usbll_write, endpt 0, status", uint32_t(ERROR));
        break;
    default: break;
    }
    return UsbdrStatusSuccess;
}

USBDR_STATUS usbll_read(uint8_t, uint8_t*, uint32_t, USBTL_JOB*) { return UsbdrStatusSuccess; }
USBDR_STATUS usbll_PIO(uint8_t, uint8_t*, uint32_t, uint32_t*) { return UsbdrStatusSuccess; }

USBDR_STATUS usbll_writeSgList(SG_LIST* list, const TX_DONE_CALLBACK_PARMS* done, int* lockKey) {
    usbll.endOfTransfer = true;   // a list is a whole transfer
    startDmaChan1SgList(list, done, lockKey);
    return UsbdrStatusSuccess;
}

uint32_t usbll_getMaxScatterGatherSegmentBytes() { return 0x10000; }

// The control endpoint is stalled through the SETUP register. The others get the stall bit added
// to their configured value, so their remaining settings survive. Flushing is the caller's choice
// and does not apply to the control endpoint.
USBDR_STATUS usbll_stallEndpoint(uint8_t endpt, bool flush) {
    hist_addx("usbll_stallEndpoint, endpoint, ", endpt);
    if (endpt == ControlEndpt) {
        sx2WriteReg(SX2_SETUP, 0xFF);
        return UsbdrStatusSuccess;
    }
    uint8_t reg = configRegister(endpt);
    if (reg == 0) {
        USBDR_TODO();
        return UsbdrStatusSuccess;
    }
    sx2WriteReg(reg, uint8_t(sx2ConfiguredValue(reg) | kStallBit));
    if (flush) sx2FlushFifo(fifoOf(endpt));
    sysMicroSecDelay(30);
    return UsbdrStatusSuccess;
}

// Clears the stall bit and then runs a fixed register sequence for the endpoint. The link lock
// spans all of it, so no other task that takes the lock can put a register access in between, and
// the early return for an unknown endpoint must give it back as well.
USBDR_STATUS usbll_unstallEndpoint(uint8_t endpt) {
    usbll_lock();
    hist_addx("usbll_unstallEndpoint, endpoint, ", endpt);
    uint8_t reg = configRegister(endpt);
    if (reg == 0) {
        hist_add("usbll_unstallEndpoint, invalid endpoint");
        USBDR_TODO();
        usbll_unlock();
        return UsbdrStatusSuccess;
    }
    sx2WriteReg(reg, uint8_t(sx2ConfiguredValue(reg) & ~kStallBit));
    if (endpt == BulkOutEndpt) sx2FlushFifo(SX2_FIFO2);
    // The low four bits are the endpoint number and 0x10 marks the IN endpoints: 2, 0x10 + 6, 0x10
    // + 8. The code is written twice, the second time with 0x20 added, so endpoint 6 sends 0x16
    // and then 0x36.
    uint8_t code = endpt == BulkOutEndpt ? 0x02 : endpt == BulkInEndpt ? 0x16 : 0x18;
    sx2WriteReg(0x3A, 0x83);
    sx2WriteReg(0x3B, 0xE6);
    sx2WriteReg(0x3C, code);
    sx2WriteReg(0x3C, uint8_t(code + 0x20));
    usbll_unlock();
    return UsbdrStatusSuccess;
}

USBDR_STATUS usbll_requestError() { return usbll_stallEndpoint(ControlEndpt, false); }

USBDR_STATUS usbll_flushFifo(uint8_t endpt) {
    if (configRegister(endpt) == 0) {
        USBDR_TODO();
        return UsbdrStatusSuccess;
    }
    sx2FlushFifo(fifoOf(endpt));
    return UsbdrStatusSuccess;
}

bool usbll_flushFifoCapable() { return true; }

// Answers for FIFO6 whatever endpoint is passed. A running DMA channel means more bytes are
// coming, so the FIFO counts as not empty without a look at its flag.
bool usbll_bulkInEmpty(uint8_t) {
    if (usbll.dmaChan1Active) return false;
    // The status bit may be left over from an earlier moment. Clearing it first means that a bit
    // read back as set tells of the flag as it stands now.
    sysDcrUicsrClear(kUicEp6Empty);
    return (dcrRead(DCR_UIC0_SR) & kUicEp6Empty) != 0;
}

bool usbll_bulkOutEmpty(uint8_t endpt) {
    return endpt == BulkOutEndpt && !(dcrRead(DCR_DMA0_SR) & kDmaBulkOutRequest);
}

// Ends a bulk-IN transfer and forgets its state, including a header still waiting to be copied.
// The number of bytes the DMA channel had moved comes back in *bytes, which must not be null, and
// also feeds the packet counter.
USBDR_STATUS usbll_abortWrite(uint8_t endpt, uint32_t* bytes) {
    if (endpt != BulkInEndpt) return UsbdrStatusFailed;
    USBDR_STATUS s = stopDmaChan1(bytes);
    usbll_updatePacketsSent(*bytes);
    usbll.needToCopyBulkOutHeaderWithIts = false;
    usbll.bCommittedBulkInBytes = false;
    usbll.bulkInTransferInProgress = false;
    if (tmc488Driver.hTmc488[0]) tmc488Driver.hTmc488[0]->txBulkOutHeaderWithItsInUse = false;
    // The flush follows the stop of the channel; the other way round, a running channel could fill
    // FIFO6 again.
    sx2FlushFifo(SX2_FIFO6);
    return s;
}

USBDR_STATUS usbll_abortWriteClear(uint8_t endpt) { return endpt == BulkInEndpt ? UsbdrStatusSuccess : UsbdrStatusFailed; }

USBDR_STATUS usbll_abortRead(uint8_t endpt, uint32_t* bytes) {
    if (endpt != BulkOutEndpt) return UsbdrStatusFailed;
    return stopDmaChan0(bytes);
}

USBDR_STATUS usbll_abortReadClear(uint8_t endpt) { return endpt == BulkOutEndpt ? UsbdrStatusSuccess : UsbdrStatusFailed; }

// Empties FIFO2 by reading it, but measures FIFO6 by filling it up (measureFifo6). Either way
// *bytes tells how much was there, and other endpoints give 0.
USBDR_STATUS usbll_drainFifo(uint8_t endpt, uint32_t* bytes) {
    hist_add("usbll_drainFifo");
    *bytes = 0;
    if (endpt == BulkOutEndpt) {
        uint32_t n = 0;
        // The bound of 1536 bytes is a full FIFO at high speed and ends the loop if the request
        // bit never drops.
        while ((dcrRead(DCR_DMA0_SR) & kDmaBulkOutRequest) && n < 1536) {
            (void)busRead16(hostCpu.sx2Fifo2);
            n += 2;
        }
        // One further word is read and counted after the request has gone: a loop that stops at
        // 510 bytes reports 512, and one that never ran reports 2.
        uint32_t loop = n;
        (void)busRead16(hostCpu.sx2Fifo2);
        n += 2;
        if (dcrRead(DCR_DMA0_SR) & kDmaBulkOutRequest) logMsg("Bulk-OUT not empty after %d reads\n", long(loop));
        *bytes = n;
    } else if (endpt == BulkInEndpt) {
        *bytes = measureFifo6();
    }
    hist_addx("usbll_drainFifo, nBytes", *bytes);
    return UsbdrStatusSuccess;
}

int32_t usbll_nBulkOutPacketsReceived() { return usbll.nPacketsReceived; }
int32_t usbll_nBulkInPacketsSent() { return usbll.nPacketsSent; }
void usbll_updatePacketsReceived(uint32_t bytes) {
    // Counts the closing packet too, short or empty: with 512-byte packets, 1000 bytes make 2,
    // 1024 make 3, and 0 make 1.
    usbll.nPacketsReceived += int32_t(1 + bytes / usbll.wMaxPacketSize);
}
void usbll_updatePacketsSent(uint32_t bytes) { usbll.nPacketsSent += int32_t(1 + bytes / usbll.wMaxPacketSize); }

// Enabling and disabling are counted, and the inputs open when the count rises above 0. After two
// disables from 1 the count is -1, so the first enable reaches 0 and changes nothing, and the
// second reaches 1 and opens them. The interrupt lock keeps the count and the shared enable
// register in step.
USBDR_STATUS usbll_enableInterrupts() {
    int key = intLock();
    if (++usbll.usbInterruptsEnabled > 0) {
        dcrWrite(DCR_UIC0_ER, dcrRead(DCR_UIC0_ER) | kUicSx2);
        intEnable(kIrqDma0);
        intEnable(kIrqDma1);
    }
    intUnlock(key);
    return UsbdrStatusSuccess;
}

// Masks the inputs at every call, whatever the count, and so needs a matching enable for each
// call.
USBDR_STATUS usbll_disableInterrupts() {
    int key = intLock();
    dcrWrite(DCR_UIC0_ER, dcrRead(DCR_UIC0_ER) & ~kUicSx2);
    intDisable(kIrqDma0);
    intDisable(kIrqDma1);
    --usbll.usbInterruptsEnabled;
    intUnlock(key);
    return UsbdrStatusSuccess;
}

USBDR_STATUS usbll_disconnect(bool disconnect) {
    volatile uint8_t v = 0;
    sx2ReadReg(SX2_IFCONFIG, &v);
    uint8_t nv = disconnect ? uint8_t(v | kDisconnectBit) : uint8_t(v & ~kDisconnectBit);
    return sx2WriteReg(SX2_IFCONFIG, nv) == OK ? UsbdrStatusSuccess : UsbdrStatusFailed;
}

USBDR_STATUS usbll_suspend(USBLL_HANDLE) {
    sx2Suspend();
    return UsbdrStatusSuccess;
}

// Takes the device off the bus first, even when the lock is already gone; in that case the result
// is a failure. Clearing the handle makes later usbll_lock and usbll_unlock calls work on the
// nesting count alone.
USBDR_STATUS usbll_close() {
    USBDR_STATUS s = usbll_disconnect(true);
    if (usbll.hLinkLayerLock == nullptr) return UsbdrStatusFailed;
    int32_t closed = inet_closeMutex(usbll.hLinkLayerLock);
    usbll.hLinkLayerLock = nullptr;
    return closed == 0 ? s : UsbdrStatusFailed;
}

// Passes an error and its signal to the transport's thread, where the callback job ends in
// tmc488_MEPE. A full queue gives a failure and the message is lost.
USBDR_STATUS usbll_queueMepeMsg(CALLBACK_REASON reason, uint32_t error, uint32_t event) {
    hist_addx("usbll_queueMepeMsg,error", error);
    hist_addx("usbll_queueMepeMsg,signal", event);
    USBTL_JOB j{};
    j.wakeupReason = WakeupReasonCallback;
    j.u.callback.callbackReason = reason;
    j.u.callback.mepeError = error;
    j.u.callback.signal = event;
    if (usbll_sendJob(j)) return UsbdrStatusSuccess;
    logMsg("usbll_queueMepeMsg() - error sending msg to service task.\n", errno);
    return UsbdrStatusFailed;
}

// A task that already owns the lock just raises the count, since taking the mutex is left to the
// outermost call. At interrupt level nothing is taken and success is returned, so the lock
// protects tasks from one another and not from usbll_isr.
USBDR_STATUS usbll_lock() {
    if (intContext()) return UsbdrStatusSuccess;
    TASK_ID self = taskIdSelf();
    int key = intLock();
    if (usbll.linkLayerLocked > 0 && usbll.lockingThreadID == self) {
        ++usbll.linkLayerLocked;
        intUnlock(key);
        usbll_enableIrq30IfNeeded();
        return UsbdrStatusSuccess;
    }
    intUnlock(key);
    usbll_enableIrq30IfNeeded();
    if (usbll.hLinkLayerLock) inet_lockMutex(usbll.hLinkLayerLock, 0);
    key = intLock();
    // The owner is recorded after the mutex is held; set earlier, it would overwrite the record of
    // the task still inside.
    usbll.linkLayerLocked = 1;
    usbll.lockingThreadID = self;
    intUnlock(key);
    usbll_enableIrq30IfNeeded();
    return UsbdrStatusSuccess;
}

USBDR_STATUS usbll_unlock() {
    if (intContext()) return UsbdrStatusSuccess;
    int key = intLock();
    // A call from a task that does not own the lock changes nothing and fails.
    if (usbll.linkLayerLocked <= 0 || usbll.lockingThreadID != taskIdSelf()) {
        intUnlock(key);
        logMsg("usbll_unlock(),ct\n");
        hist_add("usbll_unlock(),ct");
        return UsbdrStatusFailed;
    }
    bool release = --usbll.linkLayerLocked == 0;
    // Owner and count are cleared before the mutex is released. Done afterwards, the clearing
    // could wipe out the entry of the next task to get it.
    if (release) usbll.lockingThreadID = 0;
    intUnlock(key);
    if (release && usbll.hLinkLayerLock) inet_unlockMutex(usbll.hLinkLayerLock);
    usbll_enableIrq30IfNeeded();
    return UsbdrStatusSuccess;
}

namespace {

// ENUMOK: the host configured the device after a bus reset, and the old
// session's bulk work and what it left in the IN FIFOs end here, at
// interrupt level, before the FLAGS part of this or a later cause word can
// bring the new session's first header (the speed set-up waits for the
// transport thread, which may come only after the first answer).
void newSession() {
    tmc488_resumeBulkOutActions();
    tmc488_resumeBulkInActions();   // FIFO6 flushed with the transfer
    sx2FlushFifo(SX2_FIFO8);
}

}  // namespace

// Works through a cause word that may hold several bits, one bit per pass. FLAGS goes first and
// gives the return value; the rest follow in kOrder. For 0x24, FLAGS and ENUMOK together,
// newSession clears the old transfers, the first pass takes the bulk-OUT data and the second
// queues the enumeration job.
STATUS usbll_isr(uint16_t cause) {
    USBDR_STATUS result = UsbdrStatusSuccess;
    static constexpr uint16_t kOrder[] = {READY_INT, SETUP_INT, EP0BUF_INT, ENUMOK_INT, BUSACTIVITY_INT};
    // Unknown bits are dropped, because no pass would clear them and the loop below would not end.
    uint16_t left = cause & (READY_INT | BUSACTIVITY_INT | ENUMOK_INT | FLAGS_INT | EP0BUF_INT | SETUP_INT);
    if (left & ENUMOK_INT) newSession();
    for (int pass = 0; left != 0; ++pass) {
        if (pass > 0) hist_add("multiple interrupts,FLAGS");
        if (left & FLAGS_INT) {
            left &= uint16_t(~FLAGS_INT);
            result = flagsCause();
            continue;
        }
        for (uint16_t c : kOrder)
            if (left & c) {
                left &= uint16_t(~c);
                causeJob(c);
                break;
            }
    }
    return STATUS(result);
}

// Decides whether a job ends in the link layer (done 1) or goes on to the transport (done 0).
// Write completions, setup packets and callbacks pass through unchanged, a request to enable input
// 30 is finished here, and the rest are judged by their cause bits in decodeStatus.
USBDR_STATUS usbll_interruptDPC(USBTL_JOB* job) {
    job->done = 1;
    if (job->wakeupReason == WakeupReasonCallback) {
        job->done = 0;
        return UsbdrStatusSuccess;
    }
    if (job->u.isr.abstractInterrupt == UsbLLint_Endpt &&
        job->u.isr.abstractEndptInterrupt == UsbLLint_EndptTxFifoEmptyIntEnable) {
        hist_add("ll job, needToEnable");
        usbll_enableIrq30IfNeeded();
        return UsbdrStatusSuccess;
    }
    if (job->u.isr.abstractInterrupt == UsbLLint_Endpt && job->u.isr.abstractEndptInterrupt == UsbLLint_EndptTx) {
        job->done = 0;   // a write's completion: the transport wakes its writer
        return UsbdrStatusSuccess;
    }
    if (job->u.isr.abstractEndptInterrupt == UsbLLint_EndptRx) {
        hist_add("usbll_interruptDPC, control endpoint rx");
        job->done = 0;
        return UsbdrStatusSuccess;
    }
    decodeStatus(job);
    return UsbdrStatusSuccess;
}
