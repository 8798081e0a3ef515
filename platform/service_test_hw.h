// The motherboard's service-test hardware on the register bus: the analogue
// test multiplexer, selected by a 16-bit read of 0xF01800 + 0x40 x input,
// and the display controller's indirect memory port (write register
// 0xF01040, command register 0xF01060, read register 0xF01061) over the
// simulated LCD's display memory.
//
// Memory port commands: 0x46 sets the cursor (the address's low byte, then
// its high byte, follow on the write register), 0x42 writes the next byte
// on the write register at the cursor, 0x43 latches the byte at the cursor
// into the read register.
#pragma once

#include <cstdint>

constexpr uint32_t TEST_MUX_BASE = 0xF01800;
constexpr uint32_t TEST_MUX_STRIDE = 0x40;
constexpr int TEST_MUX_INPUTS = 8;
constexpr uint32_t SED_WRITE_REG = 0xF01040;
constexpr uint32_t SED_CMD_REG = 0xF01060;
constexpr uint32_t SED_READ_REG = 0xF01061;

// Maps both onto the bus (the motherboard installs them) and takes them off.
void serviceTestHwInstall();
void serviceTestHwRemove();

// The input the multiplexer last selected, -1 before any selection.
int testMuxSelected();

// Bits of display memory that read back as 1 (a stuck data line of the
// memory port; 0: none), for tests of the memory test.
void displayMemoryPortStuckHigh(uint8_t bits);
