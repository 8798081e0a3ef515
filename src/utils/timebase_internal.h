// Inside of micro_delay, for its tests: the chunked busy wait over a given
// reader of the time base's lower word.
#pragma once

#include <cstdint>

void microDelayOn(uint32_t microseconds, uint32_t (*readLower)(void* ctx), void* ctx);
