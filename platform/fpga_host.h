// Simulation of the host board's FPGA: its configuration through three GPIO
// lines (PROGRAM output 0x00400000, DONE input 0x04000000, INIT input
// 0x00000100) and the byte port at 0x60000000, and its nine 16-bit registers
// at 0x40800000 once configured.
//
// Driving PROGRAM low clears the device: DONE and INIT read low.  Releasing
// it raises INIT; the device then takes the stream byte by byte at
// consecutive addresses of the port.  When the stream's length is complete
// the checksum decides: right, the design starts and DONE reads high; wrong,
// INIT is held low and DONE stays low.
//
// Stream format (ours; numbers big-endian):
//   0  4  "HFPG"
//   4  1  format version, 1
//   5  1  design revision (read back from the ID register)
//   6  2  0
//   8  4  payload length n
//  12  n  payload
//  12+n 4 CRC-32 (IEEE) of bytes 0 .. 11+n
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t HOST_FPGA_PROGRAM = 0x00400000;
constexpr uint32_t HOST_FPGA_DONE = 0x04000000;
constexpr uint32_t HOST_FPGA_INIT = 0x00000100;
constexpr uint32_t HOST_FPGA_PORT = 0x60000000;
constexpr uint32_t HOST_FPGA_PORT_SIZE = 0x100000;
constexpr uint32_t HOST_FPGA_REGS = 0x40800000;
constexpr uint32_t HOST_FPGA_ID_REG = 0x40800000 + 0xC;

// A stream of this format for a design of `revision` with `payloadSize`
// bytes of (arbitrary) configuration data.
std::vector<uint8_t> hostFpgaMakeStream(uint8_t revision, uint32_t payloadSize);
uint32_t hostCrc32(const uint8_t* data, size_t length);

// Puts the FPGA in its power-on state (unconfigured) and connects it to the
// bus and the GPIO lines; done again by every call.
void hostFpgaInstall();
void hostFpgaRemove();
bool hostFpgaConfigured();
// Once the design runs, accesses to [offset, offset + size) of the port go
// to `device` (offsets relative to `offset`; not owned; null detaches).  The
// GPIB port's registers live there (platform/gpib_bus.h).
class BusDevice;
void hostFpgaAttachPort(uint32_t offset, uint32_t size, BusDevice* device);
uint32_t hostFpgaBytesReceived();   // since the last PROGRAM pulse
// Faults: DONE stuck high; INIT never rises after PROGRAM.
void hostFpgaStickDone(bool on);
void hostFpgaStickInitLow(bool on);
