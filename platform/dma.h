// The processor's DMA controller (PowerPC 405GP): channels 0 to 3 on the DCR
// space, and the bus addresses under which it sees host memory.
//
// Channels 0 and 1 serve the USB device chip: device-paced, each moves units
// of its control word's peripheral width (bits 0x0C000000: 0 byte, 1 16-bit)
// between a fixed peripheral port and incrementing memory only while its
// external request line is active (status 0x00008000 channel 0, 0x00004000
// channel 1), so a run waits for the chip as long as it takes.  A 16-bit
// unit is stored in memory high byte first, as the target's memory holds it.
// Scatter/gather (DCR_DMA0_SGC start bit 0x80000000 >> channel with its mask
// 0x00008000 >> channel): descriptors of five 32-bit words in host memory
// (control, source, destination, count with link bit 0x80000000 and the
// number of units in its low 16 bits, next descriptor); the channel's SG
// register holds the next descriptor's address while one runs.  At the end
// of the run (or of the chain's last descriptor) the channel's terminal
// count is set and, with its control word's interrupt enable, input 5
// (channel 0) or 6 (channel 1) of the interrupt controller is active until
// the status is cleared.  Busy bits 0x00000800 >> channel while running.
//
// Per channel a control, count, destination, source and scatter/gather
// register; shared status (write one to clear), scatter/gather command, sleep
// and polarity registers.  Setting the control register's enable bit starts a
// transfer of count words (count 0 is 65536), each read from the source and
// written to the destination, incrementing either address as the control
// word says.  At the end the channel's terminal-count and end-of-transfer
// status bits are set and, with its interrupt enabled, line 7 (channel 2) or
// 8 (channel 3) of the interrupt controller is raised.  An address outside
// memory shown to the controller and outside every device is an error: the
// channel's error bit, the interrupt, no terminal count.
//
// Host memory does not fit the controller's 32-bit addresses: a buffer is
// shown to it with sysDmaBusAddress, which gives the bus address of the
// buffer's first byte (0 when it cannot be shown); the controller reads and
// writes 32-bit words of host memory there in the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr unsigned DCR_DMA0_CR0 = 0x100;
constexpr unsigned DCR_DMA0_CT0 = 0x101;
constexpr unsigned DCR_DMA0_DA0 = 0x102;
constexpr unsigned DCR_DMA0_SA0 = 0x103;
constexpr unsigned DCR_DMA0_SG0 = 0x104;
constexpr unsigned DCR_DMA0_CR1 = 0x108;
constexpr unsigned DCR_DMA0_CT1 = 0x109;
constexpr unsigned DCR_DMA0_DA1 = 0x10A;
constexpr unsigned DCR_DMA0_SA1 = 0x10B;
constexpr unsigned DCR_DMA0_SG1 = 0x10C;
constexpr unsigned DCR_DMA0_CR2 = 0x110;
constexpr unsigned DCR_DMA0_CT2 = 0x111;
constexpr unsigned DCR_DMA0_DA2 = 0x112;
constexpr unsigned DCR_DMA0_SA2 = 0x113;
constexpr unsigned DCR_DMA0_SG2 = 0x114;
constexpr unsigned DCR_DMA0_CR3 = 0x118;
constexpr unsigned DCR_DMA0_CT3 = 0x119;
constexpr unsigned DCR_DMA0_DA3 = 0x11A;
constexpr unsigned DCR_DMA0_SA3 = 0x11B;
constexpr unsigned DCR_DMA0_SG3 = 0x11C;
constexpr unsigned DCR_DMA0_SR = 0x120;
constexpr unsigned DCR_DMA0_SGC = 0x123;
constexpr unsigned DCR_DMA0_SLP = 0x125;
constexpr unsigned DCR_DMA0_POL = 0x126;
constexpr unsigned DCR_CPC0_ER = 0xB9;      // power management enable
constexpr int DMA_INT_LEVEL_CH0 = 5;
constexpr int DMA_INT_LEVEL_CH1 = 6;
constexpr int DMA_INT_LEVEL_CH2 = 7;
constexpr int DMA_INT_LEVEL_CH3 = 8;

constexpr uint32_t DMA_CR_ENABLE = 0x80000000;
constexpr uint32_t DMA_CR_INT_ENABLE = 0x40000000;
constexpr uint32_t DMA_CR_DEST_INC = 0x02000000;
constexpr uint32_t DMA_CR_SRC_INC = 0x01000000;

// Bus address of `bytes` bytes of host memory at `p`, valid while `p` is
// among the 15 buffers shown most recently (showing it again keeps its
// address); 0 when it cannot be shown.
uint32_t sysDmaBusAddress(void* p, size_t bytes);

// The data cache: host memory is coherent, both do nothing.
void cacheFlush(void* p, size_t bytes);
void cacheInvalidate(void* p, size_t bytes);

// ---- board simulation side ---------------------------------------------------------------
// Maps the controller's DCRs (after the host board's own) and clears it.
void dmaControllerInstall();
void dmaControllerRemove();
// Raises the lines of channels whose transfer ended since the last call (the
// model task, outside the bus lock).
void dmaControllerService();
// A channel's line waits to be raised by the next dmaControllerService.
bool dmaControllerRaising();
// A device drives the external request line of channel 0 or 1 (under the
// bus lock or not); a running channel moves units while it is active.
void dmaRequest(int channel, bool active);
// Transfers started per channel (2 or 3) since install, and an injected error
// for the next transfer of a channel.
unsigned dmaTransfers(int channel);
void dmaFailNext(int channel);
// The count words of the last descriptors (at most 16) channel 0 or 1 loaded
// from memory, oldest first (tests).
std::vector<uint32_t> dmaDescriptorCounts(int channel);
