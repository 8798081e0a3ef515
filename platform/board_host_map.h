// Register map of the host processor board (PowerPC 405GP): bus addresses and
// DCR numbers shared by the board support code and the board simulation.
#pragma once

#include <cstdint>

#include "platform/mbregs_table.h"

// On-chip peripherals
constexpr uint32_t IIC0_BASE = 0xEF600500;   // byte registers, see the IIC0_ offsets
constexpr uint32_t GPIO_BASE = 0xEF600700;   // 32-bit registers
constexpr uint32_t GPIO_OR = 0x00;           // output
constexpr uint32_t GPIO_TCR = 0x04;          // three-state control (1: driven)
constexpr uint32_t GPIO_IR = 0x1C;           // input

constexpr uint32_t IIC0_MDBUF = 0x00;
constexpr uint32_t IIC0_LMADR = 0x04;
constexpr uint32_t IIC0_HMADR = 0x05;
constexpr uint32_t IIC0_CNTL = 0x06;
constexpr uint32_t IIC0_MDCNTL = 0x07;
constexpr uint32_t IIC0_STS = 0x08;
constexpr uint32_t IIC0_EXTSTS = 0x09;
constexpr uint32_t IIC0_LSADR = 0x0A;
constexpr uint32_t IIC0_HSADR = 0x0B;
constexpr uint32_t IIC0_CLKDIV = 0x0C;
constexpr uint32_t IIC0_INTRMSK = 0x0D;
constexpr uint32_t IIC0_XFRCNT = 0x0E;
constexpr uint32_t IIC0_XTCNTLSS = 0x0F;
constexpr uint32_t IIC0_SIZE = 0x12;

// Board registers and memory words
constexpr uint32_t BOARD_CFG_REG = 0x61000002;   // 16-bit board configuration word
constexpr uint32_t BOOT_CPU_FREQ_ADRS = 0x3000;  // processor clock in Hz, left by the boot code
constexpr uint32_t OCM_BASE = 0x7C000000;        // the processor's on-chip memory
constexpr uint32_t OCM_SIZE = 0x1000;
constexpr uint32_t OCM_RAM_SUMMARY = 0x7C000FF8; // the boot code's memory test result, 0: passed

// Device control registers
constexpr unsigned DCR_SDRAM0_CFGADDR = 0x10;    // SDRAM controller, indirect
constexpr unsigned DCR_SDRAM0_CFGDATA = 0x11;
constexpr unsigned DCR_EBC0_CFGADDR = 0x12;      // external-bus controller, indirect
constexpr unsigned DCR_EBC0_CFGDATA = 0x13;
constexpr unsigned DCR_CPC0_PLLMR = 0xB0;        // PLL mode
constexpr unsigned DCR_CPC0_CR0 = 0xB1;          // chip control 0
constexpr unsigned DCR_CPC0_CR1 = 0xB2;          // chip control 1
constexpr unsigned DCR_CPC0_PSR = 0xB4;          // strap

// Indirect registers behind DCR_SDRAM0_CFGDATA and DCR_EBC0_CFGDATA
constexpr unsigned SDRAM0_B0CR = 0x40;           // bank configuration, 0x40 + 4 * bank
constexpr unsigned EBC0_BnCR(unsigned bank) { return bank; }          // bank configuration
constexpr unsigned EBC0_BnAP(unsigned bank) { return 0x10 + bank; }   // bank access
constexpr unsigned EBC0_CFG = 0x23;              // the controller's global configuration

// ---- acquisition boards' FIFO windows ---------------------------------------------
// Each acquisition board's acquisition-FIFO register in a window of its own
// (board A's first, the next board's one stride on; the stride and size are
// chosen): a word read at DAP_ACQ_FIFO_REG takes the next word of the board's
// FIFO, which the FPGA's test source fills.
constexpr uint32_t DAP_ACQ_FIFO_WINDOW = 0xA0001000;
constexpr uint32_t DAP_ACQ_FIFO_WINDOW_STRIDE = 0x1000;
constexpr uint32_t DAP_ACQ_FIFO_WINDOW_SIZE = 0x100;
constexpr uint32_t DAP_ACQ_FIFO_REG = 0x4C;
constexpr uint32_t dapAcqFifoAddress(int board) {
    return DAP_ACQ_FIFO_WINDOW + uint32_t(board) * DAP_ACQ_FIFO_WINDOW_STRIDE + DAP_ACQ_FIFO_REG;
}

// ---- windows open to the service commands ---------------------------------------
// The bus ranges that a service client may read and write by address (the
// diagnostic peek and poke commands): device registers, the NV RAM, the
// graphics memory and the two flash chips.  The processor's own memory (its
// RAM, the on-chip memory, the words the boot code leaves there) is in none.
// A write into a flash window is a bus cycle to the chip, as any driver's.
struct BusWindow {
    uint32_t base;
    uint32_t size;
    const char* name;
};
inline constexpr BusWindow kServiceBusWindows[] = {
    {GPIO_BASE, 0x20, "GPIO"},
    {IIC0_BASE, IIC0_SIZE, "IIC0"},
    {BOARD_CFG_REG, 2, "board configuration"},
    {MB_WINDOW, MB_WINDOW_SIZE, "motherboard registers"},
    {0x40040000, 0x40000, "NV RAM"},
    {MB_DISPLAY_REGS, MB_DISPLAY_REGS_SIZE, "display controller registers"},
    {0x400C0000, 0x40000, "graphics memory"},
    {MB_HOST_FPGA, MB_HOST_FPGA_SIZE, "host FPGA registers"},
    {DAP_ACQ_FIFO_WINDOW, DAP_ACQ_FIFO_WINDOW_SIZE, "acquisition board A's FIFO"},
    {DAP_ACQ_FIFO_WINDOW + DAP_ACQ_FIFO_WINDOW_STRIDE, DAP_ACQ_FIFO_WINDOW_SIZE, "acquisition board B's FIFO"},
    {0xFE000000, 0x800000, "file-system flash"},
    {0xFF800000, 0x800000, "boot flash"},
};

// True when the `bytes` bytes from `addr` on lie wholly inside one window
// (false for none, and for a range that would wrap past the address space).
constexpr bool busWindowHolds(uint32_t addr, uint64_t bytes) {
    if (bytes == 0) return false;
    for (const BusWindow& w : kServiceBusWindows)
        if (addr >= w.base && uint64_t(addr - w.base) + bytes <= w.size) return true;
    return false;
}
