// The instrument's GPIB port: its TMS9914 talker/listener at 0x60000010 in
// the host FPGA's port, and the bus behind it with one system
// controller-in-charge (a test's GpibController, or the controller endpoint
// of platform/gpib_endpoint.h).  What the model does is written in
// platform/gpib_bus.md.
//
// A controller's message is queued on the bus; the chip takes each next byte
// as soon as its holdoff is released, within the same bus cycle, so that the
// driver's polls between bytes see a fast controller.  A controller waits
// only for the meter: on the virtual clock (a test's tRoot) by letting the
// tasks run and moving the clock tick by tick, elsewhere in the kernel's
// time; its time-outs are the instrument's milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

constexpr uint32_t GPIB_CHIP_BASE = 0x60000010;
constexpr int GPIB_CONTROLLER_ADDRESS = 0;   // the controller's own (talks and listens implicitly)
constexpr int GPIB_EXT_IRQ = 31;

// Puts chip and bus in their power-on state and lays the chip into the host
// FPGA's port (after hostFpgaInstall); again by every call.
void gpibBusInstall();
void gpibBusRemove();
// The FPGA's path from the chip's interrupt to external interrupt 31 is open
// (KMCB_gpib_config has written it).
bool gpibInterruptPathOpen();

enum class GpibEnd { End, Count, Timeout };

struct GpibRead {
    std::string data;
    GpibEnd end = GpibEnd::Timeout;
};

// The system controller-in-charge.  One at a time drives the bus; each call
// returns when the bus cycle it started is done or its wait ran out.  A
// refused call sets `error` ("no listener", "handshake timeout", ...); a
// write whose listener goes before its last byte is taken fails ("listener
// gone"), its other bytes dropped.
class GpibController {
public:
    // Asserts IFC: every interface is unaddressed.
    bool ifc();
    // Remote enable line.
    void ren(bool on);
    bool renOn() const;
    // Addresses `address` to listen and sends the bytes, the last with EOI
    // unless `eoi` is false; waits at most `timeoutMs` for the meter to take
    // them.  A time-out drops what was not taken.
    bool write(int address, std::string_view data, bool eoi = true, int timeoutMs = 10000);
    // Addresses `address` to talk and reads up to `max` bytes: ends at the
    // byte with EOI, at `max` bytes or after `timeoutMs`.
    GpibRead read(int address, size_t max, int timeoutMs);
    // Serial poll of `address`: its status byte.
    bool spoll(int address, uint8_t* status, int timeoutMs = 2000);
    bool srq() const;
    // Parallel poll: the byte the interfaces drive.
    uint8_t ppoll();
    bool clear(int address);   // SDC
    bool dcl();
    bool trigger(int address); // GET
    bool llo();
    bool gtl(int address);
    // Raw command bytes with ATN.
    bool command(const std::vector<uint8_t>& bytes);
    // The addresses at which an interface would listen.
    std::vector<int> listeners();
    // The controller switched off: ATN and REN released, nothing addressed
    // by it any more is waited for.
    void release();

    const std::string& error() const { return error_; }
    void setWaitLimitMs(int ms) { waitLimitMs_ = ms; }
    // Looked at between the steps of every wait: true ends the wait at
    // once, as its time-out would (the endpoint's client has gone).
    void setGiveUp(std::function<bool()> giveUp) { giveUp_ = std::move(giveUp); }

private:
    bool sendCommands(const std::vector<uint8_t>& bytes, int timeoutMs);
    // UNL, the listen address and an addressed command.
    bool addressed(int address, uint8_t command);
    bool fail(const char* why);
    std::string error_;
    int waitLimitMs_ = 600000;
    std::function<bool()> giveUp_;
};

// The chip's interrupt raised so far and the bytes it received (tests).
uint64_t gpibInterruptsRaised();
