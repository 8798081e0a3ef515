// Simulation side of the USB host board: the controller's OHCI function on
// the PCI bus, the devices plugged into the root hub's ports 1 to 4 or into
// an external hub, and the reset of the stack between tests.
//
// A device model answers on the stack's task (and, for control requests, in
// the task that issues them) with the stack's lock held: it computes and
// returns, it makes no kernel call.  Models are not owned.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/pci.h"

struct UsbSetup {
    uint8_t requestType;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
};

// What a device does with one transaction on a bulk or interrupt endpoint.
enum class UsbAnswer { Ack, Nak, Stall };

class UsbSimDevice {
public:
    virtual ~UsbSimDevice() = default;
    // A control request on endpoint 0.  OUT data are in `data`; IN data go
    // there (at most setup.length bytes).  The bytes of the data stage, or -1
    // to stall.
    virtual int Control(const UsbSetup& setup, uint8_t* data) = 0;
    // An OUT transfer on endpoint `address` (direction bit clear).
    virtual UsbAnswer Out(uint8_t address, const uint8_t* data, uint32_t length) = 0;
    // An IN transfer on endpoint `address` (direction bit set) into at most
    // `max` bytes; Nak while there is nothing to send.
    virtual UsbAnswer In(uint8_t address, uint8_t* data, uint32_t max, uint32_t* length) = 0;
    // The port it is on was reset.
    virtual void PortReset() {}
    // The tick at which an IN endpoint that answers Nak now may have data
    // (a reply delay), or 0 when only a request to the device can change it.
    virtual uint32_t WakeTick() const { return 0; }
    // The tick of the transaction, set by the stack before each call (a
    // model reads no clock of its own).
    uint32_t Now() const { return now_.load(); }
    void SetNow(uint32_t tick) { now_.store(tick); }

private:
    std::atomic<uint32_t> now_{0};
};

// An external hub with four ports (a full-speed hub's descriptors).
class UsbSimHub : public UsbSimDevice {
public:
    int Control(const UsbSetup& setup, uint8_t* data) override;
    UsbAnswer Out(uint8_t, const uint8_t*, uint32_t) override { return UsbAnswer::Stall; }
    UsbAnswer In(uint8_t, uint8_t*, uint32_t, uint32_t*) override { return UsbAnswer::Nak; }
    static constexpr int kPorts = 4;
};

// The host controller's OHCI function (vendor 0x1033, device 0x0035) with
// its operational registers in BAR 0 (4 KiB); HcRevision at offset 0 reads
// `hcRevision` as the bus carries it (0x00000110: OHCI 1.0, legacy support).
class UsbOhciFunction : public PciFunction {
public:
    explicit UsbOhciFunction(uint32_t hcRevision = 0x00000110);
    ~UsbOhciFunction() override;
    void Write(int offset, int width, uint32_t value) override;
    uint32_t HcRevision() const { return hcRevision_; }
    static constexpr uint16_t kVendor = 0x1033;
    static constexpr uint16_t kDevice = 0x0035;

private:
    void remap();
    struct Registers;
    Registers* registers_;
    uint32_t hcRevision_;
};

// Plugs a device into port 1 to 4 of a hub (null: the root hub).  The stack
// enumerates it on its task and tells the clients.  False for a bad port, a
// taken port, a device already plugged or a hub not plugged.
bool usbSimPlug(UsbSimDevice* device, int port, UsbSimHub* hub = nullptr);
// Unplugs a device (a hub with everything behind it).  Its requests in
// flight stay unanswered until their pipes go.  False when not plugged.
bool usbSimUnplug(UsbSimDevice* device);
bool usbSimPlugged(const UsbSimDevice* device);
// Node id of a plugged device (0 when not plugged or not yet enumerated).
uint32_t usbSimNodeId(const UsbSimDevice* device);
// Forgets the stack: controller, nodes, clients, pipes (tests, after
// kernelShutdown).  Requests in flight are dropped without callback.
void usbSimReset();
