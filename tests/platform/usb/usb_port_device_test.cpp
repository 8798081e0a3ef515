// The board's own USB device port on root-hub port 3 of the host board: the
// host stack enumerates the device chip and moves transfers through the
// host port, as the chip takes and gives them.
#include <gtest/gtest.h>

#include "platform/usb/usb_port_device.h"
#include "platform/usbdev/sx2_chip.h"
#include "platform/usbdev/usb_port.h"
#include "tests/platform/usb/usb_fixture.h"
#include "tests/platform/usbdev/sx2_command_port.h"

namespace {

// The chip's table: device, qualifier, the high- and full-speed
// configurations (a USBTMC-USB488 interface: Bulk-OUT 2, Bulk-IN 6,
// interrupt-IN 8), the languages.
const std::vector<uint8_t> kDescriptors = {
    18, 1, 0, 2, 0, 0, 0, 64, 0x7E, 0x2C, 0x22, 0x6B, 1, 0, 1, 2, 3, 1,
    10, 6, 0, 2, 0, 0, 0, 64, 1, 0,
    9, 2, 39, 0, 1, 1, 0, 0xC0, 50,
    9, 4, 0, 0, 3, 0xFE, 3, 1, 0,
    7, 5, 0x02, 2, 64, 0, 0,
    7, 5, 0x86, 2, 64, 0, 0,
    7, 5, 0x88, 3, 2, 0, 1,
    9, 2, 39, 0, 1, 1, 0, 0xC0, 50,
    9, 4, 0, 0, 3, 0xFE, 3, 1, 0,
    7, 5, 0x02, 2, 64, 0, 0,
    7, 5, 0x86, 2, 64, 0, 0,
    7, 5, 0x88, 3, 2, 0, 1,
    4, 3, 9, 4};

class UsbPortDeviceTest : public UsbFixture {
protected:
    void SetUp() override {
        UsbFixture::SetUp();
        sx2ChipInstall();
        sx2LoadDescriptors(kDescriptors);
        sx2WriteRegister(0x01, 0x00);   // the chip joins the bus when the cable comes
    }
    void TearDown() override {
        usbPortDeviceUnplug(&device_);
        sx2ChipRemove();
        UsbFixture::TearDown();
    }
    UsbPortDevice device_;
};

TEST_F(UsbPortDeviceTest, TheStackFindsTheDeviceOnPortThreeAndMovesWhatTheChipTakesAndGives) {
    USBD_CLIENT_HANDLE client = registerClient();
    ASSERT_TRUE(usbPortDevicePlug(&device_));
    kernelRunUntilIdle();
    const USBD_NODE_ID node = usbSimNodeId(&device_);
    ASSERT_EQ(usbNotices.size(), 1u);
    EXPECT_EQ(usbNotices[0], (UsbNotice{node, USBD_DYNA_ATTACH, 0, 0, 0xFE, 3, 1}));
    USBD_NODE_INFO info{};
    ASSERT_EQ(usbdNodeInfoGet(client, node, &info, sizeof info), OK);
    EXPECT_EQ(info.parentHubPort, UsbPortDevice::kPort);
    EXPECT_FALSE(usbPortHighSpeed());   // the host board's controller is full speed

    USBD_PIPE_HANDLE out = 0, in = 0;
    ASSERT_EQ(usbdPipeCreate(client, node, 2, 1, 0, USB_XFRTYPE_BULK, USB_DIR_OUT, 64, 0, 0, &out), OK);
    ASSERT_EQ(usbdPipeCreate(client, node, 6, 1, 0, USB_XFRTYPE_BULK, USB_DIR_IN, 64, 0, 0, &in), OK);
    // FIFO2 takes three packets and nothing drains it: a transfer of two
    // completes, one of three more moves one packet and waits for the rest.
    std::vector<uint8_t> bytes(300, 0x5A);
    Completion first, second;
    USB_IRP a = makeIrp(&first, USB_PID_OUT, bytes.data(), 100);
    USB_IRP b = makeIrp(&second, USB_PID_OUT, bytes.data(), 150);
    ASSERT_EQ(usbdTransfer(client, out, &a), OK);
    ASSERT_EQ(usbdTransfer(client, out, &b), OK);
    kernelAdvance(50);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.result, OK);
    EXPECT_EQ(first.actLen, 100u);
    EXPECT_EQ(second.calls, 0);

    // Bulk-IN waits for a packet the firmware commits: five bytes and the strobe.
    uint8_t reply[64] = {};
    Completion read;
    USB_IRP r = makeIrp(&read, USB_PID_IN, reply, sizeof reply);
    ASSERT_EQ(usbdTransfer(client, in, &r), OK);
    kernelAdvance(20);
    EXPECT_EQ(read.calls, 0);
    for (char c : std::string("hello")) busWrite8(SX2_PORT_FIFO6, uint8_t(c));
    (void)busRead8(SX2_PORT_PKTEND);
    kernelAdvance(20);
    ASSERT_EQ(read.calls, 1);
    EXPECT_EQ(read.result, OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), read.actLen), "hello");

    // A stalled endpoint fails the transfer under way.
    sx2WriteRegister(0x06, 0xA3 | 0x04);
    kernelAdvance(20);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.result, S_usbdLib_STALLED);
}

TEST_F(UsbPortDeviceTest, UnplugTakesTheCableOutAndAChipOffTheBusIsNotPlugged) {
    ASSERT_TRUE(usbPortDevicePlug(&device_));
    kernelRunUntilIdle();
    EXPECT_TRUE(sx2cable::connected());
    usbPortDeviceUnplug(&device_);
    kernelRunUntilIdle();
    EXPECT_FALSE(usbSimPlugged(&device_));
    EXPECT_FALSE(sx2cable::connected());
    sx2WriteRegister(0x01, 0x01);   // the firmware keeps the chip off the bus
    EXPECT_FALSE(usbPortDevicePlug(&device_));
    EXPECT_FALSE(usbSimPlugged(&device_));
}

}  // namespace
