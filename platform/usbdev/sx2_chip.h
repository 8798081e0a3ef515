// The USB device chip of the host board, as the host processor's external
// bus sees it (board simulation side; the PC's end of the cable is
// usb_port.h).
//
// Ports (16-bit, the chip's bytes in the high half of each word): FIFO2 at
// 0x61000000 (bulk OUT, endpoint 2: a word read takes two stream bytes, the
// first in the high half), FIFO6 at 0x61000004 (bulk IN, endpoint 6: byte
// writes, or word writes of two bytes when EP6PKTLENH has its word-wide bit
// 0x10), FIFO8 at 0x61000006 (interrupt IN, endpoint 8: a word write is one
// 2-byte packet), the command port at 0x61000008; a byte read at 0x61100004
// ends the EP6 packet being filled (a zero-length one when it is empty).
// 0x61000002 stays the board configuration word (FIFO4 is not used).
//
// Command port: an address byte (bit 7 set; bit 6 set for a read), then for
// a write the value as two nibbles (bit 7 clear), high nibble first; register
// 0x30 takes the descriptor table as a count (low byte, high byte) and that
// many bytes, each as two nibbles.  READY (GPIO input 0x01000000) is low for
// a while after each byte.  A read is answered through the interrupt line
// with the value left on the port.  Interrupt causes (READY at power-up,
// SETUP, EP0BUF, ENUMOK, BUSACTIVITY when the bus goes idle and when it
// comes back, FLAGS when FIFO2 gets data) gather as bits of one byte; those
// INTENABLE lets through (0xFF at power-up, chosen) hold the line (UIC input
// 25, active low) until a port read takes them.
//
// FIFOs hold three packets of the granted speed (512 bytes high, 64 full;
// EP8 2 bytes); a packet the host sends to a full FIFO is refused (NAK), as
// is an IN request with nothing committed.  EP6 commits a packet when it
// reaches its length (EP6PKTLENH/L, at most the granted size), a short or
// zero-length one at the strobe.  FIFO2 not empty drives DMA request line 0,
// FIFO6 not full line 1; FIFO6 empty holds UIC input 30 (active low).
//
// Standard requests are answered from the descriptor RAM by speed (device,
// configuration, other-speed, qualifier, strings), and SET_ADDRESS,
// SET_CONFIGURATION (ENUMOK follows, chosen), GET_CONFIGURATION, GET_STATUS,
// GET_INTERFACE, SET_INTERFACE by the chip itself (SET_CONFIGURATION, as a
// bus reset, clears the halts of endpoints 2, 6 and 8 and sets their data
// toggles to DATA0, as USB says; a value other than 0 and the configuration
// descriptor's own is stalled as a request error). GET_STATUS is the chip's
// for the device, interface 0 and the endpoints 0x00, 0x02, 0x86 and 0x88,
// GET_INTERFACE and SET_INTERFACE for interface 0; class and vendor
// requests, endpoint-halt features, a descriptor the RAM does not hold, an
// interface or endpoint the device does not have and whatever else are left
// to the firmware (SETUP): it reads the
// packet from register 0x32, answers with bytes into 0x31 and their count
// into EP0BC (0x33), or stalls with 0xFF into 0x32.  Toggles are reset by 0x20 | code (0x02 EP2, 0x16 EP6, 0x18
// EP8) written to 0x3C after the address 0xE683 in 0x3A and 0x3B.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t SX2_BASE = 0x61000000;
constexpr uint32_t SX2_PORT_FIFO2 = 0x61000000;
constexpr uint32_t SX2_PORT_FIFO6 = 0x61000004;
constexpr uint32_t SX2_PORT_FIFO8 = 0x61000006;
constexpr uint32_t SX2_PORT_CMD = 0x61000008;
constexpr uint32_t SX2_PORT_PKTEND = 0x61100004;
constexpr uint32_t SX2_READY_GPIO = 0x01000000;
constexpr int SX2_INT_LEVEL = 25;
constexpr int SX2_EP6_EMPTY_LEVEL = 30;

// Puts the chip on the bus in its power-on state (READY pending); the board,
// the DMA controller and the kernel need not run yet.  Remove takes it off.
void sx2ChipInstall();
void sx2ChipRemove();
// Tests: the interrupt line held active whatever the firmware does; a
// register's value as the chip holds it; the descriptor RAM as loaded.
void sx2ChipHoldLine(bool held);
uint8_t sx2ChipRegister(int reg);
std::vector<uint8_t> sx2ChipDescriptorRam();

// ---- the cable (usb_port.cpp) ----------------------------------------------------
enum class Sx2Answer { Done, Nak, Stall, Gone };
struct Sx2Packet {
    Sx2Answer answer;
    std::vector<uint8_t> bytes;
};
namespace sx2cable {
// Each call takes the bus lock itself.  Attach: false when the chip is not
// installed or keeps itself off the bus (IFCONFIG bit 0x01).
bool attach(bool highSpeed);
void detach();
void reset();
void suspend(bool idle);
bool connected();
bool highSpeed();
// Control: the chip's own answer (Done with bytes, Stall), or Nak when the
// request went to the firmware; poll `controlAnswer` then.
Sx2Packet setup(const uint8_t packet[8], const std::vector<uint8_t>& outData);
Sx2Packet controlAnswer();
// One data packet with the host's data toggle; an OUT with the wrong toggle
// is acknowledged and dropped, an IN is handed with the chip's toggle.
Sx2Answer out(int endpoint, const uint8_t* bytes, size_t n, bool toggle);
Sx2Packet in(int endpoint, bool* toggle);
size_t maxPacket(int endpoint);
// Counts every change that may end a refusal (FIFO room, data, answers).
uint64_t generation();
void waitChange(uint64_t seen, int timeoutMs);
}  // namespace sx2cable
