// Puts bytes on the simulated bus to a simulated USBTMC-USB488 sensor and
// prints every transfer the sensor saw, for the wire-format check against
// an independent implementation of the class (usbtmc_wire_test.py).
//
// Reads lines from standard input:
//   out HEX          one Bulk-OUT transfer of these bytes
//   in MAX           one Bulk-IN transfer of at most MAX bytes
//   ctl HEX          one control request: 8 setup bytes (then OUT data)
//   intr             one Interrupt-IN transfer of 2 bytes
// and prints, after the input ends, one line per transfer the sensor logged:
// "BulkOut HEX", "BulkIn HEX", "Control HEX", "InterruptIn HEX".
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/pci.h"
#include "platform/usb/usbd.h"
#include "platform/usb/usbtmc_sensor.h"

namespace {

std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const std::vector<uint8_t>& bytes) {
    std::string s;
    char b[3];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        s += b;
    }
    return s;
}

int done = 0;
void completed(USB_IRP*) { ++done; }

// One request on a pipe, waited for on the virtual clock.
bool transfer(USBD_CLIENT_HANDLE client, USBD_PIPE_HANDLE pipe, uint16_t pid, std::vector<uint8_t>& buffer) {
    USB_IRP irp{};
    irp.userCallback = completed;
    irp.transferLen = uint32_t(buffer.size());
    irp.bfrCount = 1;
    irp.bfrList[0] = {pid, buffer.data(), uint32_t(buffer.size()), 0};
    const int before = done;
    if (usbdTransfer(client, pipe, &irp) != OK) return false;
    kernelRunUntilIdle();
    if (done == before) {
        usbdTransferAbort(client, pipe, &irp);
        kernelRunUntilIdle();
        return false;
    }
    return irp.result == OK;
}

}  // namespace

int main() {
    kernelInit(KernelClock::Virtual);
    pciReset(0x20000008);   // the host bridge alone, as at power-on
    UsbOhciFunction ohci;
    pciDeviceAdd(0, 4, 0, &ohci);
    UsbTmcSensor sensor;
    USBD_CLIENT_HANDLE client = 0;
    USBD_PIPE_HANDLE out = 0, in = 0, intr = 0;
    if (usbHostAttachOhci() != OK || usbdClientRegister("wire", &client) != OK || !usbSimPlug(&sensor, 1)) return 1;
    kernelRunUntilIdle();
    const USBD_NODE_ID node = usbSimNodeId(&sensor);
    if (usbdPipeCreate(client, node, 1, 1, 0, USB_XFRTYPE_BULK, USB_DIR_OUT, 64, 0, 0, &out) != OK ||
        usbdPipeCreate(client, node, 2, 1, 0, USB_XFRTYPE_BULK, USB_DIR_IN, 64, 0, 0, &in) != OK ||
        usbdPipeCreate(client, node, 3, 1, 0, USB_XFRTYPE_INTERRUPT, USB_DIR_IN, 2, 2, 10, &intr) != OK)
        return 1;
    sensor.ClearLog();

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string verb, arg;
        words >> verb >> arg;
        if (verb == "out") {
            std::vector<uint8_t> bytes = fromHex(arg);
            transfer(client, out, USB_PID_OUT, bytes);
        } else if (verb == "in") {
            std::vector<uint8_t> bytes(std::stoul(arg));
            transfer(client, in, USB_PID_IN, bytes);
        } else if (verb == "intr") {
            std::vector<uint8_t> bytes(2);
            transfer(client, intr, USB_PID_IN, bytes);
        } else if (verb == "ctl") {
            std::vector<uint8_t> b = fromHex(arg);
            if (b.size() < 8) return 2;
            const uint16_t length = uint16_t(b[6] | b[7] << 8);
            std::vector<uint8_t> data(length);
            for (size_t i = 8; i < b.size() && i - 8 < length; ++i) data[i - 8] = b[i];
            uint16_t got = 0;
            usbdVendorSpecific(client, node, b[0], b[1], uint16_t(b[2] | b[3] << 8), uint16_t(b[4] | b[5] << 8),
                               length, data.data(), &got);
            kernelRunUntilIdle();
        } else if (!verb.empty()) {
            return 2;
        }
    }
    static const char* const kinds[] = {"Control", "BulkOut", "BulkIn", "InterruptIn"};
    for (const UsbTmcSensor::Transfer& t : sensor.Transfers()) std::printf("%s %s\n", kinds[t.kind], toHex(t.bytes).c_str());
    kernelShutdown();
    usbSimReset();
    pciDeviceRemove(&ohci);
    return 0;
}
