// Memory tests in place, entries of the target shell: the address-line and
// read/write tests of a RAM range, the read/write test of display memory
// through the display controller's memory port, and the checksum test of a
// ROM range.  Addresses are the processor's (bus) addresses; every location
// written is restored.  A faulty address goes into the next entry of the
// caller's error list, which ends with 0; a null list records nothing.
#pragma once

#include <cstdint>

#include "src/bist/self_test.h"

// Room an error list needs.
constexpr int MEMORY_TEST_ERROR_LIST = 14;

// ROM_test's answer for a mismatch whose high-byte sum is 0.
constexpr int32_t ROM_MISMATCH_ZERO_SUM = -1;

int16_t RAM_test(uint32_t start, uint32_t stop, uint32_t* errList);
int16_t RAM_read_write_test(uint32_t start, uint32_t stop, uint32_t* errList);
// Start and stop are display-memory addresses (16 bits).
int16_t displayRAM_read_write_test(uint32_t start, uint32_t stop, uint32_t* errList);
uint8_t display_memory_read_address(uint32_t address);
void display_memory_write_address(uint32_t address, uint8_t value);
// Over the 16-bit words from start up to stop (not included): 0 when both
// byte sums match the two checksum words at `checksum`, else the high-byte
// sum (ROM_MISMATCH_ZERO_SUM when that is 0).
int32_t ROM_test(uint32_t start, uint32_t stop, uint32_t checksum);

// The self-test routine of display memory 0 to 0x3E80.
SelfTestResults_t displayRAM();

// 'E': the smallest power of two not below the value; 'L' half of it; 'G'
// twice it; any other mode all ones.
uint32_t nearest_power_of_2(uint32_t value, char mode);
// The smallest k with 2^k not below the value (0 up to 1).
int32_t log_power_2(int32_t value);
