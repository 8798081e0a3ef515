// The USB host board on the virtual clock: its controller on PCI, the host
// stack, the USBTMC device layer and class driver as the start-up installs
// them, the board's assembly with its four sensor clients, and the
// attach-notification routine of the sensor link.
#pragma once

#include <gtest/gtest.h>

#include "bsp/usb/usrUsbTmc488Init.h"
#include "platform/io_system.h"
#include "platform/pci.h"
#include "platform/usb/usb_sim.h"
#include "platform/usb/usbd.h"
#include "platform/usb/usbtmc_sensor.h"
#include "src/hardware/usbHostAssembly/USBHostAssembly.h"
#include "tests/src/hardware/hardware_fixture.h"
#include "tests/support/output_capture.h"

inline USBHostAssembly* linkAssembly = nullptr;
inline void linkNotify(uint16_t device, uint16_t code) {
    if (linkAssembly == nullptr || code > 1) return;
    if (USBHostTmc488Ctrl* c = linkAssembly->GetUSBTmc488CtrlHandle(device)) c->updateConnectStatus(code == 0);
}

class UsbLinkFixture : public HardwareFixture {
protected:
    void SetUp() override {
        HardwareFixture::SetUp();
        ASSERT_TRUE(pciDeviceAdd(0, 4, 0, &ohci_));
        latches_ = new LatchManager;
        assembly_ = new USBHostAssembly(latches_);
        ASSERT_EQ(assembly_->GetHardwareStatus(), USBHostAssembly::HW_STATUS_OKAY);
        capture_ = std::make_unique<OutputCapture>();
        ASSERT_EQ(usrUsbTmc488Init(), OK);
        ASSERT_EQ(usbHostAttachOhci(), OK);
        for (int c = 0; c < 4; ++c) ASSERT_TRUE(assembly_->CreateUSBTmc488Ctrl(c));
        linkAssembly = assembly_;
        usbTmc448ClientThreadStart(linkNotify);
        kernelRunUntilIdle();
    }
    void TearDown() override {
        capture_.reset();
        linkAssembly = nullptr;
        keptObjects().push_back(assembly_);   // its clients' tasks end with the kernel
        keptObjects().push_back(latches_);
        HardwareFixture::TearDown();
        usbSimReset();
        usbTmc488OsLayerReset();
        usrUsbTmc488OsLayerReset();
        pciDeviceRemove(&ohci_);
    }
    // Plugs the sensor into root-hub port `port` (client `port`) and waits for the device.
    USBHostTmc488Ctrl* plug(UsbTmcSensor& sensor, int port) {
        EXPECT_TRUE(usbSimPlug(&sensor, port));
        taskDelay(20);
        return assembly_->GetUSBTmc488CtrlHandle(port);
    }
    std::string query(USBHostTmc488Ctrl* c, const std::string& text, int* result = nullptr) {
        int r = c->DevDepMsgOut(1, uint32_t(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
        if (r == I_ERR_NO_ERROR) {
            uint8_t reply[2048];
            uint32_t n = 0;
            r = c->requestDevDepMsgIn(0, 0, sizeof reply, reply, &n);
            if (result != nullptr) *result = r;
            return r == I_ERR_NO_ERROR ? std::string(reinterpret_cast<char*>(reply), n) : "";
        }
        if (result != nullptr) *result = r;
        return "";
    }

    UsbOhciFunction ohci_;
    LatchManager* latches_ = nullptr;
    USBHostAssembly* assembly_ = nullptr;
    std::unique_ptr<OutputCapture> capture_;
};
