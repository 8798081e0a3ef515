// The board's own USB device port as a device of the USB host board: the
// device chip's bus side, reached through the host port (usbdev/usb_port.h),
// on root-hub port 3 (no sensor socket), so that the host stack and its
// class driver talk to the meter's USB device in the same process.
//
// Control requests are carried out at once (the issuing task gives the CPU
// up while the firmware answers, at most kControlMs); bulk and interrupt
// transfers move what the chip takes or gives now and are refused (NAK)
// for the rest, which the stack asks again for at the next tick.
#pragma once

#include <array>
#include <cstdint>

#include "platform/usb/usb_sim.h"

class UsbPortDevice : public UsbSimDevice {
public:
    int Control(const UsbSetup& setup, uint8_t* data) override;
    UsbAnswer Out(uint8_t address, const uint8_t* data, uint32_t length) override;
    UsbAnswer In(uint8_t address, uint8_t* data, uint32_t max, uint32_t* length) override;
    void PortReset() override;

    static constexpr int kPort = 3;
    static constexpr int kControlMs = 5000;   // chosen

private:
    // What of the transfer under way moved already, by endpoint number: the
    // stack offers a refused transfer again whole.  Under the stack's lock.
    std::array<uint32_t, 16> outMoved_{}, inMoved_{};
};

// Plugs the cable in (at full speed, the host board's) and the device into
// root-hub port 3; false when the chip keeps off the bus or the port is
// taken.  Unplug takes both out.
bool usbPortDevicePlug(UsbPortDevice* device);
void usbPortDeviceUnplug(UsbPortDevice* device);
