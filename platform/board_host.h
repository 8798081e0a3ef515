// Simulation of the host processor board: the processor's own registers
// (version, time base), its DCRs (PLL mode, chip control, strap, SDRAM and
// external-bus controllers), general-purpose I/O, the board configuration
// word, the word the boot code leaves at 0x3000, and the I2C bus with its
// EEPROM and temperature sensor.  Values are those of a plausible board
// (405GP rev. E at 200 MHz, PLB 100 MHz, OPB 50 MHz, PCI 33 MHz sync,
// 64 MB SDRAM, board revision 1 with USB device chip and FPGA); tests change
// them through HostBoardSettings and boardHostReset().
//
// Emulated processor time: the kernel's time base (kernelTimeBase: ticks on
// the virtual clock, host time on the real one) plus the CPU time that polling
// code has spent (each bus access and each time-base read costs a little), so
// busy-waits end without the kernel clock moving and without host sleeps.
#pragma once

#include <cstdint>

class IicController;
class SerialEeprom;
class Lm75;

struct HostBoardSettings {
    uint32_t pvr = 0x40110145;            // 405GP rev. E
    uint32_t pllMode = 0xA602C800;        // fwd 3, fbk 3, CPU:PLB 2, PLB:OPB 2, PLB:PCI 3, PLB:ext 3
    uint32_t cr0 = 0x00000000;
    uint32_t cr1 = 0x00000000;
    uint32_t strap = 0x00000400;          // sync PCI clock, internal arbiter
    uint16_t configWord = 0x4522;         // 64 MB, mode 2, USB, FPGA XC2S50, rev. 2 (the USB device port)
    uint32_t cpuHz = 200000000;           // word at 0x3000
    uint32_t gpioInputs = 0x00800000;     // Eready high, monarch strap low
    uint32_t sdramBank[4] = {0x00080001, 0, 0, 0};   // one enabled 64 MB bank
    uint32_t hostBridgeReg20 = 0x20000008;           // inbound window (PCI config offset 20)
};

// Puts the whole host board in its power-on state with these settings (the
// EEPROM contents are read again from hostStatePath("eeprom.bin")).  The board
// is installed on the bus with default settings at the first bus access.
void boardHostReset(const HostBoardSettings& settings = HostBoardSettings());
void boardHostEnsure();

IicController& boardIic();
SerialEeprom& boardEeprom();
Lm75& boardLm75();

// General-purpose I/O seen from outside: input pins, driven outputs, and the
// number of times the reset output (0x00008000) was driven low.
void boardHostSetGpioInput(uint32_t mask, bool high);
uint32_t boardHostGpioOutputs();
// A device on the GPIO lines (the host FPGA's configuration pins): called
// under the bus lock after every write of the GPIO registers with the output
// and three-state control registers (a line is driven where its control bit
// is set); it may set inputs with boardHostSetGpioInput.  Null: none.
using GpioWatcher = void (*)(uint32_t outputs, uint32_t driven);
void boardHostWatchGpio(GpioWatcher watcher);
unsigned boardHostResetRequests();

// ---- the processor ----------------------------------------------------------------
uint32_t hostCpuPvrGet();
// 64-bit time base; counts at 25 MHz with the external timer clock selected
// (chip control 1, 0x00800000), else at the processor clock.  Reads that
// follow one another with no other bus work in between are a busy-wait and
// cost more the longer it lasts (a short wait that directly follows a long
// one may run a few microseconds long).
uint64_t hostTimeBaseGet();
// Emulated processor time in nanoseconds, and spending some of it.
uint64_t hostCpuTimeNs();
void hostCpuConsume(uint64_t ns);
// The part of hostCpuTimeNs that code has spent (bus accesses, time-base
// reads, hostCpuConsume), without the kernel's time base: cheap to read, no
// kernel call.  Device models count their busy times on it (board_i2c.h).
uint64_t hostCpuSpentNs();

// The interrupt controller's status register latches these bits (a device
// raises its line); the PCI bus and its configuration space are in pci.h.
void boardHostUicSet(uint32_t bits);

// Inputs of the interrupt controller driven by device models (called under
// the bus lock or not).  An external pin has an electrical level: with its
// polarity bit (DCR_UIC0_PR) set the input is active high, else active low.
// An on-chip source (the DMA channels) is active or not, whatever the
// polarity.  A level input (trigger bit, DCR_UIC0_TR, clear) has its
// status bit set while it is active, so clearing the bit then sets it again,
// and the bit goes when the input is no longer active; an edge input latches
// when it becomes active.  The connected routines run
// (pci.h, intConnect) while an input's status bit and enable bit are set.
void boardHostUicPin(int level, bool high);
void boardHostUicSource(int level, bool active);
// Status bits latched and enabled on the inputs driven above, and clearing
// status bits as a write of ones to DCR_UIC0_SR does (without a bus cycle).
uint32_t boardHostUicPending();
void boardHostUicClear(uint32_t bits);
// Something latched or was enabled since the last call (and clears the mark).
bool boardHostUicTakeChange();

// A device behind general-purpose inputs: `level` (called under the bus lock
// at each read of the input register) gives the pins of `mask`.  Null: the
// pins keep the level boardHostSetGpioInput gave them.
void boardHostGpioInputSource(uint32_t mask, uint32_t (*level)());
