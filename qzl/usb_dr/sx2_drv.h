// Driver of the USB device controller chip on the external bus: the board
// wiring record, register access through the command port (writes as an
// address byte and two nibbles, reads answered through the chip's
// interrupt), FIFO programmed I/O, descriptor load, start-up and the chip's
// interrupt routine, which hands causes to the link layer's hook.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

enum : uint8_t { SX2_FIFO2 = 0, SX2_FIFO4 = 1, SX2_FIFO6 = 2, SX2_FIFO8 = 3 };
enum : uint8_t {
    SX2_INT_NONE = 0,
    SX2_READY_INT = 1,
    SX2_BUSACTIVITY_INT = 2,
    SX2_ENUMOK_INT = 4,
    SX2_FLAGS_INT = 32,
    SX2_EP0BUF_INT = 64,
    SX2_SETUP_INT = 128,
};
// Register numbers.
enum : uint8_t {
    SX2_IFCONFIG = 0x01,
    SX2_REVID = 0x05,
    SX2_EP2CFG = 0x06,
    SX2_EP6CFG = 0x08,
    SX2_EP8CFG = 0x09,
    SX2_EP2PKTLENH = 0x0A,
    SX2_EP2PKTLENL = 0x0B,
    SX2_EP6PKTLENH = 0x0E,
    SX2_EP6PKTLENL = 0x0F,
    SX2_EP24FLAGS = 0x1E,
    SX2_EP68FLAGS = 0x1F,
    SX2_PKTEND_FLUSH = 0x20,
    SX2_FNADDR = 0x2D,
    SX2_INTENABLE = 0x2E,
    SX2_DESC = 0x30,
    SX2_EP0BUF = 0x31,
    SX2_SETUP = 0x32,
    SX2_EP0BC = 0x33,
};
constexpr uint8_t SX2_INTENABLE_ON = 0xBE;

struct HOST_CPU {
    void (*_func_hostCpuWrite)(uint32_t address, uint16_t value);
    uint16_t (*_func_hostCpuRead)(uint32_t address);
    uint32_t sx2Fifo2, sx2Fifo4, sx2Fifo6, sx2Fifo8, sx2Cmd;   // bus addresses of the ports
    STATUS (*_func_waitReady)();
    STATUS (*_func_hostSx2Wakeup)();
    STATUS (*_func_hostSx2Reset)();
    uint8_t (*_func_hostFlagRead)(uint8_t fifo);
    void (*_func_hostPktendSet)(uint8_t fifo);
    STATUS (*_func_isrHook)(uint16_t cause);
    STATUS (*_func_drvCleanup)();
    STATUS (*_func_readRegNotifyHook)(uint32_t);
    STATUS (*_func_writeRegNotifyHook)(uint32_t);
    STATUS (*_func_readFifoNotifyHook)(uint32_t);
    STATUS (*_func_writeFifoNotifyHook)(uint32_t);
    uint32_t sx2BaseAddr, sx2RegDelta, sx2IntVec, maxSpinCount;
    volatile uint32_t readSyncFlag;
    SEM_ID readSyncSem;
    volatile bool sx2Initialized;
    volatile bool sx2BusActive;
};
extern HOST_CPU hostCpu;

// The start-up register table: (register, value) pairs, 0xFFFF values left
// alone, ended by register 0xFFFF.
extern const uint16_t sx2Regs[][2];

STATUS sx2HostCpuInit();
STATUS sx2DrvInit(uint32_t options, uint16_t descriptorBytes);
STATUS sx2ReadReg(uint8_t reg, volatile uint8_t* value);
STATUS sx2WriteReg(uint8_t reg, uint8_t value);
STATUS sx2ReadFifo(uint8_t fifo, uint8_t* buf, uint32_t n);
STATUS sx2WriteFifo(uint8_t fifo, const uint8_t* buf, uint32_t n);
STATUS sx2SetDescriptor(const uint8_t* table, uint16_t n);
STATUS sx2GetDescriptor(uint8_t* buf, uint16_t n);
STATUS sx2Configure(const uint16_t (*table)[2]);
STATUS sx2GetSetupData(uint8_t* buf, uint8_t n);
STATUS sx2SetEp0Data(const uint8_t* buf, uint8_t n);
int sx2GetEp0Data(uint8_t* buf, uint8_t n, bool useChipCount);
uint8_t sx2GetFifoStatus(uint8_t fifo, uint8_t method);
STATUS sx2SetPktend(uint8_t fifo, uint8_t method);
STATUS sx2Suspend();
STATUS sx2Wakeup();
STATUS sx2Reset();
STATUS sx2SetIntHook(STATUS (*hook)(uint16_t));
STATUS (*sx2GetIntHook())(uint16_t);
STATUS sx2SetNotifyHook(uint8_t type, STATUS (*hook)(uint32_t));
STATUS (*sx2GetNotifyHook(uint8_t type))(uint32_t);
STATUS sx2FlushFifos();
STATUS sx2FlushFifo(uint8_t fifo);
void sx2Isr(long);
// The configured value of a register in sx2Regs (0 when not there).
uint8_t sx2ConfiguredValue(uint8_t reg);
// Emulated processor time (ns) for the driver's bounded waits.
uint64_t sx2NowNs();
// True once the chip's interrupt stayed asserted however often its cause was
// read (interrupts are then off; cleared by sx2DrvInit).
bool sx2PersistentInterrupt();
// For tests: INTENABLE as if a register read had left it so.
void sx2SetIntEnableShadow(uint8_t value);
constexpr uint64_t SX2_WAIT_BOUND_NS = 1000000;   // chosen: about 1 ms
