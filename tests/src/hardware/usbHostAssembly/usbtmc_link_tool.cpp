// The sensor link's messages on the simulated bus, for the wire-format
// check against an independent implementation of the class
// (tests/platform/usb/usbtmc_wire_test.py): DevDepMsgOut of "*IDN?\n",
// requestDevDepMsgIn of at most 2048 bytes and a TRIGGER, through the whole
// host side (client, device layer, class driver, stack), then every
// transfer the sensor saw, one a line: "BulkOut HEX", "BulkIn HEX", ...
#include <cstdio>
#include <string>

#include "bsp/board_support.h"
#include "bsp/usb/usrUsbTmc488Init.h"
#include "platform/board_host.h"
#include "platform/kernel.h"
#include "platform/pci.h"
#include "platform/usb/usb_sim.h"
#include "platform/usb/usbd.h"
#include "platform/usb/usbtmc_sensor.h"
#include "src/hardware/usbHostAssembly/USBHostAssembly.h"

namespace {
USBHostAssembly* assembly = nullptr;
void notify(uint16_t device, uint16_t code) {
    if (USBHostTmc488Ctrl* c = assembly->GetUSBTmc488CtrlHandle(device)) c->updateConnectStatus(code == 0);
}
}  // namespace

int main() {
    kernelInit(KernelClock::Virtual);
    sysClkRateSet(100);
    boardHostReset();
    sysHwInit();
    UsbOhciFunction ohci;
    pciDeviceAdd(0, 4, 0, &ohci);
    assembly = new USBHostAssembly(nullptr);
    if (assembly->GetHardwareStatus() != USBHostAssembly::HW_STATUS_OKAY || usrUsbTmc488Init() != OK ||
        usbHostAttachOhci() != OK || !assembly->CreateUSBTmc488Ctrl(1))
        return 1;
    usbTmc448ClientThreadStart(notify);
    UsbTmcSensor sensor;
    usbSimPlug(&sensor, 1);
    taskDelay(20);
    USBHostTmc488Ctrl* c = assembly->GetUSBTmc488CtrlHandle(1);
    if (!c->IsDeviceAttached()) return 1;
    sensor.ClearLog();
    const std::string idn = "*IDN?\n";
    uint8_t reply[2048];
    uint32_t got = 0;
    if (c->DevDepMsgOut(1, uint32_t(idn.size()), reinterpret_cast<const uint8_t*>(idn.data())) != I_ERR_NO_ERROR ||
        c->requestDevDepMsgIn(0, 0, sizeof reply, reply, &got) != I_ERR_NO_ERROR || c->trigger() != I_ERR_NO_ERROR)
        return 1;
    static const char* const kinds[] = {"Control", "BulkOut", "BulkIn", "InterruptIn"};
    for (const UsbTmcSensor::Transfer& t : sensor.Transfers()) {
        if (t.kind == UsbTmcSensor::Transfer::Control) continue;
        std::printf("%s ", kinds[t.kind]);
        for (uint8_t b : t.bytes) std::printf("%02x", b);
        std::printf("\n");
    }
    std::fflush(stdout);
    std::_Exit(0);   // the firmware's objects are never destroyed
}
