// The bounded waits of the two DMA channels' stops (about 1 ms of emulated
// processor time each).
#pragma once

#include <cstdint>

// Waits until the channel's count and descriptor registers read the same
// 1000 times running; false when they did not settle.
bool usbDmaStableCounters(unsigned ctDcr, unsigned sgDcr, uint32_t* ct, uint32_t* sg);
// Waits until the channel's busy bit in DMA0_SR is clear; false when it
// stayed set.  The polls made are recorded under `trace`.
bool usbDmaChannelIdle(uint32_t busyBit, const char* trace);
