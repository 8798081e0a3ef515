// PCI bus of the host processor board: the configuration space with the host
// bridge and the devices a board simulation adds, the configuration and
// interrupt libraries the firmware calls, and the interrupt controller's PCI
// lines.
//
// Configuration registers are numbers as PCI defines them (byte k of a
// 32-bit register at offset 4n is offset 4n + k); reads of an absent function
// give all ones.  A device's base address registers answer the all-ones probe
// with their size; its status register clears on writing ones.  The four PCI
// interrupt lines INTA# to INTD# reach the processor's interrupt controller
// as levels 26 to 29; its status register (DCR_UIC0_SR) latches a raised
// line as bit 1 << (31 - level) until the firmware writes that bit back.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

constexpr uint16_t PCI_HOST_BRIDGE_VENDOR = 0x1014;
constexpr uint16_t PCI_HOST_BRIDGE_DEVICE = 0x0156;

constexpr unsigned DCR_UIC0_SR = 0xC0;   // interrupt status, write one to clear
constexpr unsigned DCR_UIC0_ER = 0xC2;   // interrupt enable
constexpr unsigned DCR_UIC0_PR = 0xC4;   // polarity: 1 active high, 0 active low
constexpr unsigned DCR_UIC0_TR = 0xC5;   // trigger: 1 edge, 0 level
constexpr int PCI_INT_LEVEL_FIRST = 26;  // INTA#
constexpr int PCI_INT_LEVEL_LAST = 29;   // INTD#
constexpr uint32_t uicBit(int level) { return 1u << (31 - level); }

// ---- the configuration library ---------------------------------------------------------
// The index-th function (from 0) with these ids, in bus, device, function order.
STATUS pciFindDevice(int vendorId, int deviceId, int index, int* bus, int* dev, int* func);
// The index-th function (from 0) with this class code (base class << 16 |
// subclass << 8 | programming interface), in the same order.
STATUS pciFindClass(int classCode, int index, int* bus, int* dev, int* func);
STATUS pciConfigInByte(int bus, int dev, int func, int offset, uint8_t* value);
STATUS pciConfigInWord(int bus, int dev, int func, int offset, uint16_t* value);
STATUS pciConfigInLong(int bus, int dev, int func, int offset, uint32_t* value);
STATUS pciConfigOutByte(int bus, int dev, int func, int offset, uint8_t value);
STATUS pciConfigOutWord(int bus, int dev, int func, int offset, uint16_t value);
STATUS pciConfigOutLong(int bus, int dev, int func, int offset, uint32_t value);
// Replaces the bits of `mask` in the 32-bit register with those of `value`.
STATUS pciConfigModifyLong(int bus, int dev, int func, int offset, uint32_t mask, uint32_t value);
uint32_t pciConfigRead32(int bus, int dev, int func, int offset);

// The auto-configuration parameters: cache-line size (32-bit words) and
// maximum latency written into each device, and the routine that tells the
// interrupt level of a device's pin (null: the platform has none).
struct PciLoc {
    int bus, device, function;
};
struct PciAutoConfigParams {
    uint8_t cacheSize;
    uint8_t maxLatency;
    uint8_t (*intAssign)(PciAutoConfigParams* params, PciLoc* loc, uint8_t pin);
};
PciAutoConfigParams* pciAutoConfigParams();

// ---- the interrupt library --------------------------------------------------------------
// Adds a handler of a PCI interrupt level; handlers run in the order added, at
// interrupt level, while the level is enabled and its line is raised.
STATUS pciIntConnect(int level, void (*routine)(long), long parameter);
// Removes the first handler added with this routine and parameter; ERROR
// when there is none.  A dispatch already running finishes with it.
STATUS pciIntDisconnect(int level, void (*routine)(long), long parameter);
STATUS intEnable(int level);   // ERROR outside 0 to 31
STATUS intDisable(int level);
// Connects a routine to an input the board's device models drive (the USB
// device chip on 25 and 30, DMA channels 0 and 1 on 5 and 6; board_host.h).
// While the input's status bit is latched and it is enabled its routines run
// at interrupt level, one input at a time, lowest number first; after they
// have run the status bit is cleared, and a level input still active
// latches it again and runs them once more.
STATUS intConnect(int level, void (*routine)(long), long parameter);
// Clears status bits of the interrupt controller (ones clear).
void sysDcrUicsrClear(uint32_t bits);

// ---- board simulation side --------------------------------------------------------------
// One function's configuration header.  The ids, class, revision and pin are
// fixed; the rest behaves as PCI defines it.
class PciFunction {
public:
    PciFunction(uint16_t vendorId, uint16_t deviceId, uint32_t classCode, uint8_t revision);
    virtual ~PciFunction() = default;
    // A base address register of `size` bytes (a power of two, at least 16;
    // 0: unimplemented, reads 0), memory or I/O space.
    void SetBar(int bar, uint32_t size, bool io, bool prefetchable = false);
    void SetInterruptPin(uint8_t pin);             // 1..4 for INTA#..INTD#, 0 none
    void SetInterruptLine(uint8_t line) { bytes_[0x3C] = line; }
    void SetStatus(uint16_t bits);                 // latches status bits
    virtual uint32_t Read(int offset, int width);
    virtual void Write(int offset, int width, uint32_t value);

private:
    void fixBar(int bar);
    uint8_t bytes_[256] = {};
    uint32_t barSize_[6] = {};
    uint32_t barKind_[6] = {};   // the low bits: I/O, memory, prefetchable
};

// The configuration space at power-on: the host bridge alone (bus 0, device
// 0), with `inboundWindow` in its BAR 1; no handlers, no devices, the
// default auto-configuration parameters.  boardHostReset does it.
void pciReset(uint32_t inboundWindow);
// Adds a device (not owned); false when the place is taken or out of range.
bool pciDeviceAdd(int bus, int dev, int func, PciFunction* function);
void pciDeviceRemove(PciFunction* function);
PciFunction* pciHostBridge();
// Runs the routines of inputs a device model latched outside a bus cycle
// (after each cycle this happens by itself).
void uicDeliverInputs();
// A device raises its line: the level's status bit latches, and the level's
// handlers run when it is enabled.
void pciRaiseInterrupt(int level);
