/*
 * Joins the host stack's device interface to the host port's transfer calls. Bulk and interrupt
 * transfers run with a time limit of 0, and a byte count per endpoint carries partial progress
 * from one refused call to the next. Plugging attaches the port before the stack gets the device,
 * and unplugging goes the other way round.
 */
#include "platform/usb/usb_port_device.h"

#include <cerrno>

#include "platform/usbdev/usb_port.h"

namespace {

// A transfer's answer: refused (NAK) while the time limit of 0 ran out, the
// part moved kept in `moved`; else done or failed, and `moved` starts again.
UsbAnswer answer(const UsbResult& r, uint32_t& moved) {
    // If 64 of 100 bytes move before the limit, 64 stays here and the next call asks for 36 from
    // offset 64.
    moved += uint32_t(r.bytes);
    if (r.error == ETIMEDOUT) return UsbAnswer::Nak;
    moved = 0;
    return r.error == 0 ? UsbAnswer::Ack : UsbAnswer::Stall;
}

}  // namespace

int UsbPortDevice::Control(const UsbSetup& s, uint8_t* data) {
    UsbResult r = usbPortControl({s.requestType, s.request, s.value, s.index, s.length}, data, kControlMs);
    return r.error == 0 ? int(r.bytes) : -1;
}

UsbAnswer UsbPortDevice::Out(uint8_t address, const uint8_t* data, uint32_t length) {
    uint32_t& moved = outMoved_[address & 0x0F];
    return answer(usbPortBulkOut(address & 0x0F, data + moved, length - moved, 0), moved);
}

UsbAnswer UsbPortDevice::In(uint8_t address, uint8_t* data, uint32_t max, uint32_t* length) {
    const int ep = address & 0x0F;
    uint32_t& moved = inMoved_[ep];
    // Endpoint 8 is read with the interrupt call, the others with the bulk call.
    auto transfer = ep == 8 ? usbPortInterruptIn : usbPortBulkIn;
    UsbResult r = transfer(ep, data + moved, max - moved, 0);
    *length = moved + uint32_t(r.bytes);
    return answer(r, moved);
}

void UsbPortDevice::PortReset() {
    // Progress from before the reset must not offset the first transfer after it.
    outMoved_.fill(0);
    inMoved_.fill(0);
    usbPortReset();
}

bool usbPortDevicePlug(UsbPortDevice* device) {
    if (!usbPortAttach(UsbSpeed::Full)) return false;
    if (usbSimPlug(device, UsbPortDevice::kPort)) return true;
    // Undoes the attach, so a failed plug leaves the port detached.
    usbPortDetach();
    return false;
}

void usbPortDeviceUnplug(UsbPortDevice* device) {
    usbSimUnplug(device);
    usbPortDetach();
}
