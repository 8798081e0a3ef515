// The start-up's attach routine on the hardware model: a sensor's root-hub
// port is the index of the client it reaches; a port without client (4)
// has no link.
#include <gtest/gtest.h>

#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/meas/measureproc.h"
#include "tests/src/hardware/usbHostAssembly/usb_link_fixture.h"

namespace {

class AttachNotifyTest : public HardwareFixture {
protected:
    void TearDown() override {
        HardwareFixture::TearDown();
        usbSimReset();
        usbTmc488OsLayerReset();
        usrUsbTmc488OsLayerReset();
        pciDeviceRemove(&ohci_);
    }
    UsbOhciFunction ohci_;
};

TEST_F(AttachNotifyTest, APortReachesTheClientOfItsIndexAndPortFourNone) {
    ASSERT_TRUE(pciDeviceAdd(0, 4, 0, &ohci_));
    ASSERT_TRUE(HardwareInit());
    OutputCapture out;
    ASSERT_EQ(usrUsbTmc488Init(), OK);
    ASSERT_EQ(usbHostAttachOhci(), OK);
    usbTmc448ClientThreadStart(USBHostTmc488DevAttachmentNotify);
    UsbTmcSensor one, four;
    ASSERT_TRUE(usbSimPlug(&one, 1));
    ASSERT_TRUE(usbSimPlug(&four, 4));
    taskDelay(20);
    const std::string console = out.console();
    EXPECT_NE(console.find("USB TMC488 attached as /usbTmc488/1\n"), std::string::npos) << console;
    EXPECT_NE(console.find("USB TMC488 attached as /usbTmc488/4\n"), std::string::npos) << console;
    for (int32_t c = 0; c < 4; ++c) {
        USBHostTmc488Ctrl* client = hwManager->GetUSBHostAssemblyCtrlHandle(c);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->IsDeviceAttached(), c == 1) << c;
    }
    ASSERT_TRUE(usbSimUnplug(&four));
    ASSERT_TRUE(usbSimUnplug(&one));
    taskDelay(40);   // each channel goes after a pause of its own
    EXPECT_FALSE(hwManager->GetUSBHostAssemblyCtrlHandle(1)->IsDeviceAttached());
    USBHostTmc488DevAttachmentNotify(7, 0);   // no client: nothing
    USBHostTmc488DevAttachmentNotify(1, 2);   // no such code: nothing
    EXPECT_FALSE(hwManager->GetUSBHostAssemblyCtrlHandle(1)->IsDeviceAttached());
}

}  // namespace
