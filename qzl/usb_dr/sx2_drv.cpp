#include "qzl/usb_dr/sx2_drv.h"

#include "bsp/board_support.h"
#include "platform/board_host.h"
#include "platform/board_host_map.h"
#include "platform/bus.h"
#include "platform/iolib.h"
#include "platform/pci.h"
#include "qzl/usb_dr/usb_descriptors.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/usbll_sx2.h"

HOST_CPU hostCpu;

const uint16_t sx2Regs[][2] = {
    {0x01, 0x01}, {0x02, 0xA8}, {0x03, 0x0E}, {0x04, 0x00}, {0x06, 0xA3}, {0x07, 0x00}, {0x08, 0xE3},
    {0x09, 0xF2}, {0x0A, 0x52}, {0x0B, 0x00}, {0x0C, 0x32}, {0x0D, 0x00}, {0x0E, 0xA0}, {0x0F, 0x40},
    {0x10, 0x10}, {0x11, 0x02}, {0x12, 0x82}, {0x13, 0x00}, {0x14, 0x82}, {0x15, 0x00}, {0x16, 0x10},
    {0x17, 0x3F}, {0x18, 0x82}, {0x19, 0x00}, {0x1A, 0x01}, {0x1B, 0x01}, {0x1C, 0x01}, {0x1D, 0x01},
    {0x20, 0xFFFF}, {0x2E, 0xBE}, {0x31, 0xFFFF}, {0x32, 0xFFFF}, {0x33, 0xFFFF}, {0xFFFF, 0xFFFF},
};

namespace {

// The interrupt side of the driver: written at interrupt level or with
// interrupts locked.
struct Sx2InterruptState {
    uint16_t sx2IntCause = 0;
    uint8_t sx2IntEnableShadow = SX2_INTENABLE_ON;   // INTENABLE as last written
    bool persistentUsbInterrupt = false;             // the chip kept its line asserted
    int sx2initialized = 0;
};
Sx2InterruptState sx2;

constexpr uint32_t kBase = 0x61000000;
constexpr uint32_t kPktendStrobe = 0x61100004;
constexpr uint32_t kReadyPin = 0x01000000;
constexpr uint32_t kSx2UicBit = 0x00000040;
constexpr int kSx2Vector = 25;
constexpr uint32_t kReadPollWait = 0x4000, kReadSemWait = 0x8000;
constexpr int kPersistentRounds = 1000;
uint32_t myMaxSpinCount = 0;
uint32_t myMaxWaitReadIdx = 0;

void busOut(uint32_t a, uint16_t v) { busWrite16(a, v); }
uint16_t busIn(uint32_t a) { return busRead16(a); }

// The chip's command byte in the high half of the bus word.
void commandWrite(uint8_t b) { hostCpu._func_hostCpuWrite(hostCpu.sx2Cmd, uint16_t(b) << 8); }
uint8_t commandRead() { return uint8_t(hostCpu._func_hostCpuRead(hostCpu.sx2Cmd) >> 8); }
uint16_t causeWord() {
    uint16_t v = hostCpu._func_hostCpuRead(hostCpu.sx2Cmd);
    return uint16_t(v >> 8 | v << 8);
}

STATUS kmcb405WaitReady() {
    for (uint32_t i = 0; i < hostCpu.maxSpinCount; ++i) {
        if (busRead32(GPIO_BASE + GPIO_IR) & kReadyPin) {
            if (i > myMaxSpinCount) myMaxSpinCount = i;
            return OK;
        }
    }
    hist_addx("waitReady() (sx2 READY) timed out,ct", hostCpu.maxSpinCount);
    logMsg("kmcb405WaitReady() (sx2 READY) timed out\n");
    return ERROR;
}

void kmcb405PktendSet(uint8_t) { (void)busRead8(kPktendStrobe); }

STATUS kmcb405DrvCleanup() {
    if (hostCpu.readSyncSem == nullptr) return OK;
    STATUS s = semDelete(hostCpu.readSyncSem);
    hostCpu.readSyncSem = nullptr;
    return s;
}

STATUS sx2WriteNibbles(uint8_t value) {
    int line = 0;
    if (hostCpu._func_waitReady() != OK) line = 1;
    if (!line) commandWrite(uint8_t((value >> 4) & 0x0F));
    if (!line && hostCpu._func_waitReady() != OK) line = 2;
    if (!line) commandWrite(value & 0x0F);
    if (!line && hostCpu._func_waitReady() != OK) line = 3;
    if (!line) return OK;
    hist_add("w nibbles");
    logMsg("sx2WriteNibbles() waitRdy timeout,line:0x%x\n", line);
    return ERROR;
}

void unlockInts(int key) {
    intUnlock(key);
    usbll_enableIrq30IfNeeded();
}

STATUS sx2DrvCleanup() {
    STATUS s = hostCpu._func_drvCleanup ? hostCpu._func_drvCleanup() : OK;
    hostCpu.sx2Initialized = false;
    return s;
}

// INTENABLE off around a read when it is on; true when it was switched off.
bool chipInterruptsOff() {
    if (sx2.sx2IntEnableShadow == 0) return false;
    sx2WriteReg(SX2_INTENABLE, 0);
    sx2.sx2IntEnableShadow = 0;
    return true;
}
void chipInterruptsOn(bool wasOn, uint8_t reg) {
    if (!wasOn) return;
    hist_addx("enable,sx2ReadReg", reg);
    sx2.sx2IntEnableShadow = SX2_INTENABLE_ON;
    sx2WriteReg(SX2_INTENABLE, SX2_INTENABLE_ON);
}

// Waits for the chip's answer to a read request; false when none came.
bool awaitAnswer() {
    if (intContext()) {
        uint64_t until = sx2NowNs() + SX2_WAIT_BOUND_NS;
        while (hostCpu.readSyncFlag != 0)
            if (sx2NowNs() > until) {
                hist_add("sx2ReadReg(), isr poll timed out");
                logMsg("sx2ReadReg(), interrupt-level poll timed out\n");
                hostCpu.readSyncFlag = 0;
                return false;
            }
        return true;
    }
    for (uint32_t waits = 0; waits < 0x0FFFFFF0; ++waits) {
        if (semTake(hostCpu.readSyncSem, 100) == OK) return true;
        if (errno != S_objLib_OBJ_TIMEOUT) {
            logMsg("sx2ReadReg(), semTake errno:0x%x\n", errno);
            return false;
        }
        if (dcrRead(DCR_UIC0_SR) & kSx2UicBit) {
            hist_addx("sx2ReadReg(), semTake() timeout, but uic0_sr EXT_IRQ0 set", waits);
            hostCpu.readSyncFlag = 0;
            return true;
        }
        if (waits + 1 > myMaxWaitReadIdx) myMaxWaitReadIdx = waits + 1;
    }
    logMsg("sx2ReadReg(), semTake() timeout\n");
    return false;
}

constexpr uint16_t kChipEvents =
    SX2_READY_INT | SX2_BUSACTIVITY_INT | SX2_ENUMOK_INT | SX2_FLAGS_INT | SX2_EP0BUF_INT | SX2_SETUP_INT;

// A cause word the chip gave: the link layer's hook takes its events.
void chipEvent(uint16_t cause) {
    sx2.sx2IntCause = cause;
    hist_addx("sx2Isr,real interrupt,val", cause);
    if (cause == SX2_READY_INT) hostCpu.sx2Initialized = true;
    if (hostCpu._func_isrHook) hostCpu._func_isrHook(cause);
    else hist_addx("sx2isr, no isrHook(), cause", cause);
}

}  // namespace

uint64_t sx2NowNs() { return hostCpuTimeNs(); }
bool sx2PersistentInterrupt() { return sx2.persistentUsbInterrupt; }
void sx2SetIntEnableShadow(uint8_t value) { sx2.sx2IntEnableShadow = value; }

uint8_t sx2ConfiguredValue(uint8_t reg) {
    for (int i = 0; sx2Regs[i][0] != 0xFFFF; ++i)
        if (sx2Regs[i][0] == reg) return uint8_t(sx2Regs[i][1]);
    return 0;
}

STATUS sx2HostCpuInit() {
    if (hostCpu.readSyncSem != nullptr) semDelete(hostCpu.readSyncSem);
    hostCpu = HOST_CPU{};
    hostCpu.sx2BaseAddr = kBase;
    hostCpu.sx2RegDelta = 2;
    hostCpu.sx2Fifo2 = kBase;
    hostCpu.sx2Fifo4 = kBase + 2;
    hostCpu.sx2Fifo6 = kBase + 4;
    hostCpu.sx2Fifo8 = kBase + 6;
    hostCpu.sx2Cmd = kBase + 8;
    hostCpu.sx2IntVec = kSx2Vector;
    hostCpu.maxSpinCount = 100000;
    hostCpu.readSyncSem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    if (hostCpu.readSyncSem == nullptr) return ERROR;
    hostCpu._func_hostCpuWrite = busOut;
    hostCpu._func_hostCpuRead = busIn;
    hostCpu._func_waitReady = kmcb405WaitReady;
    hostCpu._func_hostPktendSet = kmcb405PktendSet;
    hostCpu._func_drvCleanup = kmcb405DrvCleanup;
    return OK;
}

STATUS sx2WriteReg(uint8_t reg, uint8_t value) {
    usbll_lock();
    int key = intLock();
    STATUS s = hostCpu._func_waitReady();
    if (s != OK) {
        unlockInts(key);
        usbll_unlock();
        hist_add("sx2WriteReg() waitRdy timeout,line");
        return ERROR;
    }
    commandWrite(uint8_t((reg | 0x80) & 0xBF));
    s = sx2WriteNibbles(value);
    if (s == OK) sysMicroSecDelay(36);
    unlockInts(key);
    usbll_unlock();
    return s;
}

STATUS sx2ReadReg(uint8_t reg, volatile uint8_t* value) {
    usbll_lock();
    bool wasOn = chipInterruptsOff();
    uint8_t request = uint8_t(reg | 0xC0);
    if (intContext()) {
        hostCpu.readSyncFlag = kReadPollWait;
        commandWrite(request);
    } else {
        int key = intLock();
        hostCpu.readSyncFlag = kReadSemWait;
        commandWrite(request);
        unlockInts(key);
    }
    bool answered = awaitAnswer();
    if (answered) *value = commandRead();
    chipInterruptsOn(wasOn, reg);
    usbll_unlock();
    return answered ? OK : ERROR;
}

void sx2Isr(long) {
    if (hostCpu.readSyncFlag != 0) {
        uint16_t v = hostCpu._func_hostCpuRead(hostCpu.sx2Cmd);
        if (hostCpu.readSyncFlag == kReadSemWait) {
            hostCpu.readSyncFlag = 0;
            semGive(hostCpu.readSyncSem);
        } else {
            hist_addx("sx2Isr,isr,sx2ReadReg,val", v);
            hostCpu.readSyncFlag = 0;
        }
    } else {
        chipEvent(causeWord());
    }
    // The line may still be active: causes the chip latched while the routine
    // ran (the host does not wait for the processor), or a line that does not
    // go.  A read of the port takes what is latched, so a cause read here is
    // an event like the first and goes on to the hook; dropped, a request of
    // the host would never be answered.
    int rounds = 0;
    while ((dcrRead(DCR_UIC0_SR) & kSx2UicBit) && rounds < kPersistentRounds) {
        uint16_t cause = causeWord();
        if (cause & kChipEvents) chipEvent(cause);
        else sx2.sx2IntCause = cause;
        sysDcrUicsrClear(kSx2UicBit);
        ++rounds;
    }
    if (rounds >= kPersistentRounds) {
        logMsg("persistent SX2 interrupt, cause = 0x%x, idx:%x\n", sx2.sx2IntCause, rounds);
        sx2.persistentUsbInterrupt = true;
        usbll_disableInterrupts();
    } else if (rounds > 5) {
        logMsg("SX2 interrupt went away after 0x%x\n", rounds);
    }
}

STATUS sx2SetDescriptor(const uint8_t* table, uint16_t n) {
    int key = intLock();
    STATUS s = hostCpu._func_waitReady();
    if (s == OK) commandWrite(0x80 | SX2_DESC);
    if (s == OK) s = sx2WriteNibbles(uint8_t(n));
    if (s == OK) s = sx2WriteNibbles(uint8_t(n >> 8));
    for (uint16_t i = 0; s == OK && i < n; ++i) s = sx2WriteNibbles(table[i]);
    unlockInts(key);
    if (s != OK) return ERROR;
    usbll_disconnect(false);
    return OK;
}

STATUS sx2GetDescriptor(uint8_t* buf, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        volatile uint8_t v = 0;
        sx2ReadReg(SX2_DESC, &v);
        buf[i] = v;
    }
    return OK;
}

STATUS sx2Configure(const uint16_t (*table)[2]) {
    for (int i = 0; table[i][0] != 0xFFFF; ++i) {
        if (table[i][1] == 0xFFFF) continue;
        if (sx2WriteReg(uint8_t(table[i][0]), uint8_t(table[i][1])) != OK) return ERROR;
    }
    return OK;
}

STATUS sx2DrvInit(uint32_t options, uint16_t size) {
    sx2.sx2initialized = 0;
    sx2.persistentUsbInterrupt = false;
    sx2.sx2IntEnableShadow = SX2_INTENABLE_ON;
    if (sx2HostCpuInit() != OK) {
        logMsg("sx2HostCpuInit() failed\n");
        return ERROR;
    }
    int key = intLock();
    if (intConnect(int(hostCpu.sx2IntVec), sx2Isr, 0) != OK) {
        logMsg("intConnect() failed\n");
        intUnlock(key);
        sx2DrvCleanup();
        return ERROR;
    }
    usbll_enableInterrupts();
    unlockInts(key);
    // READY came at power-up: the routine has seen it once interrupts ran.
    for (int i = 0; i < 1000 && !hostCpu.sx2Initialized; ++i) {
    }
    if (!hostCpu.sx2Initialized) {
        logMsg("sx2 ready timed out\n");
        hist_add("SX2 timeout waiting for READY");
        sx2DrvCleanup();
        return ERROR;
    }
    if (options & 0x1) {
        hist_add("sx2DrvInit, calling sx2Configure");
        if (sx2Configure(sx2Regs) != OK) {
            logMsg("sx2Configure() failed\n");
            sx2DrvCleanup();
            return ERROR;
        }
    }
    if (options & 0x2) {
        hist_add("sx2DrvInit, calling sx2SetDescriptor");
        if (sx2SetDescriptor(usbDescriptorTable(), size) != OK) {
            sx2DrvCleanup();
            return ERROR;
        }
    }
    if (options & 0x4) {
        hist_add("sx2DrvInit, sx2FlushFifos");
        if (sx2FlushFifos() != OK) {
            sx2DrvCleanup();
            return ERROR;
        }
    }
    sx2.sx2initialized = 1;
    return OK;
}

STATUS sx2GetSetupData(uint8_t* buf, uint8_t n) {
    usbll_lock();
    bool wasOn = chipInterruptsOff();
    STATUS s = OK;
    for (uint8_t i = 0; i < n && s == OK; ++i) {
        volatile uint8_t v = 0;
        s = sx2ReadReg(SX2_SETUP, &v);
        if (s != OK) {
            hist_addx("GetSetup, err rd byte", i);
            break;
        }
        buf[i] = v;
        hist_addx("GetSetup,SETUP data", v);
    }
    chipInterruptsOn(wasOn, SX2_SETUP);
    usbll_unlock();
    return s;
}

STATUS sx2SetEp0Data(const uint8_t* buf, uint8_t n) {
    for (uint8_t i = 0; i < n; ++i)
        if (sx2WriteReg(SX2_EP0BUF, buf[i]) != OK) return ERROR;
    return sx2WriteReg(SX2_EP0BC, n);
}

int sx2GetEp0Data(uint8_t* buf, uint8_t n, bool useChipCount) {
    uint8_t count = n;
    if (!useChipCount && n > 64) return ERROR;
    if (useChipCount) {
        volatile uint8_t v = 0;
        if (sx2ReadReg(SX2_EP0BC, &v) != OK) return ERROR;
        count = v;
    }
    for (uint8_t i = 0; i < count; ++i) {
        volatile uint8_t v = 0;
        if (sx2ReadReg(SX2_EP0BUF, &v) != OK) return ERROR;
        buf[i] = v;
    }
    return count;
}

STATUS sx2ReadFifo(uint8_t fifo, uint8_t* buf, uint32_t n) {
    if (fifo > SX2_FIFO8) return ERROR;
    uint32_t port = hostCpu.sx2BaseAddr + fifo * hostCpu.sx2RegDelta;
    for (uint32_t i = 0; i + 1 < n + 1; i += 2) {
        uint16_t w = hostCpu._func_hostCpuRead(port);
        buf[i] = uint8_t(w >> 8);
        if (i + 1 < n) buf[i + 1] = uint8_t(w);
    }
    return hostCpu._func_readFifoNotifyHook ? hostCpu._func_readFifoNotifyHook(0) : OK;
}

STATUS sx2WriteFifo(uint8_t fifo, const uint8_t* buf, uint32_t n) {
    if (fifo > SX2_FIFO8) return ERROR;
    uint32_t port = hostCpu.sx2BaseAddr + fifo * hostCpu.sx2RegDelta;
    for (uint32_t i = 0; i < n; i += 2)
        hostCpu._func_hostCpuWrite(port, uint16_t(buf[i] << 8 | (i + 1 < n ? buf[i + 1] : 0)));
    return hostCpu._func_writeFifoNotifyHook ? hostCpu._func_writeFifoNotifyHook(0) : OK;
}

uint8_t sx2GetFifoStatus(uint8_t fifo, uint8_t method) {
    if (fifo > SX2_FIFO8) return 0xFF;
    if (method == 1) {
        volatile uint8_t v = 0;
        if (sx2ReadReg(fifo <= SX2_FIFO4 ? SX2_EP24FLAGS : SX2_EP68FLAGS, &v) != OK) return 0xFF;
        return (fifo == SX2_FIFO2 || fifo == SX2_FIFO6) ? (v & 0x0F) : uint8_t(v >> 4);
    }
    if (method == 2) return hostCpu._func_hostFlagRead ? hostCpu._func_hostFlagRead(fifo) : 0xFF;
    return 0xFF;
}

STATUS sx2SetPktend(uint8_t fifo, uint8_t method) {
    if (method == 1) return sx2WriteReg(SX2_PKTEND_FLUSH, uint8_t(1u << fifo));
    if (method == 2 && hostCpu._func_hostPktendSet) {
        hostCpu._func_hostPktendSet(fifo);
        return OK;
    }
    return ERROR;
}

STATUS sx2Suspend() {
    volatile uint8_t v = 0;
    if (sx2ReadReg(SX2_IFCONFIG, &v) != OK) return ERROR;
    return sx2WriteReg(SX2_IFCONFIG, uint8_t(v | 0x04));
}

STATUS sx2Wakeup() { return hostCpu._func_hostSx2Wakeup ? hostCpu._func_hostSx2Wakeup() : ERROR; }
STATUS sx2Reset() { return hostCpu._func_hostSx2Reset ? hostCpu._func_hostSx2Reset() : ERROR; }

STATUS sx2SetIntHook(STATUS (*hook)(uint16_t)) {
    hostCpu._func_isrHook = hook;
    return OK;
}
STATUS (*sx2GetIntHook())(uint16_t) { return hostCpu._func_isrHook; }

STATUS sx2SetNotifyHook(uint8_t type, STATUS (*hook)(uint32_t)) {
    switch (type) {
    case 1: hostCpu._func_readRegNotifyHook = hook; return OK;
    case 2: hostCpu._func_writeRegNotifyHook = hook; return OK;
    case 4: hostCpu._func_readFifoNotifyHook = hook; return OK;
    case 8: hostCpu._func_writeFifoNotifyHook = hook; return OK;
    default: return ERROR;
    }
}

STATUS (*sx2GetNotifyHook(uint8_t type))(uint32_t) {
    switch (type) {
    case 1: return hostCpu._func_readRegNotifyHook;
    case 2: return hostCpu._func_writeRegNotifyHook;
    case 4: return hostCpu._func_readFifoNotifyHook;
    case 8: return hostCpu._func_writeFifoNotifyHook;
    default: return nullptr;
    }
}

STATUS sx2FlushFifos() { return sx2WriteReg(SX2_PKTEND_FLUSH, 0xD0); }

STATUS sx2FlushFifo(uint8_t fifo) {
    static constexpr uint8_t bits[4] = {0x10, 0x20, 0x40, 0x80};
    if (fifo > SX2_FIFO8) return OK;
    return sx2WriteReg(SX2_PKTEND_FLUSH, bits[fifo]);
}
