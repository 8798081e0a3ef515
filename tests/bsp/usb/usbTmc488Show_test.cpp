// The class driver's descriptor dumps against golden texts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/bsp/usb/usb_tmc_fixture.h"
#include "tests/support/source_dir.h"

namespace {

// Plugs a simulated sensor, asks the class driver for its descriptor dumps, through the channel's
// ioctl or a direct call, and checks the console text they print. The expected text is a golden
// file, a fragment, or text built from the running node's ids. Each test calls release() before
// plug(), because the channel comes from an attach callback that runs once the client thread is
// let go. Reading console() also empties it, so a read just before a request drops the attach
// output.
std::string golden(const std::string& name) {
    std::ifstream in(sourceDir() + "/tests/bsp/usb/golden/" + name);
    std::stringstream s;
    // A file that cannot be opened yields an empty string, so a missing golden text shows up as a
    // failed comparison.
    s << in.rdbuf();
    return s.str();
}

class UsbTmcShowTest : public UsbTmcFixture {};

TEST_F(UsbTmcShowTest, TheDeviceDumpOfASensor) {
    UsbTmcSensor::Identity id;
    // 0x04 sets just the bit shown as the 488.2 interface, so TRIGGER and RL read "Does not
    // accept"; 0x0F sets four bits, one for each device capability line.
    id.usb488InterfaceCaps = 0x04;
    id.usb488DeviceCaps = 0x0F;
    UsbTmcSensor sensor(id);
    release();
    SIO_CHAN* chan = plug(&sensor, 3);
    ASSERT_NE(chan, nullptr);
    capture_->console();
    ASSERT_EQ(ioctl(chan, USB_TMC488_GET_DESC, nullptr), OK);
    std::string dump = capture_->console();
    EXPECT_EQ(dump, golden("device_dump.txt"));
    const std::string capabilities =
        "Device Capabilities :\n---------------------\n Interface Capabilities  = 0x4\n"
        "      488.2 USB488 interface\n      Does not accept MsgID = TRIGGER\n      Does not accept RL requests\n\n"
        " Device Capabilities     = 0xf\n      Understands all mandatory SCPI commands\n"
        "      SR1 capable (Interrupt IN endpoint is used for service request)\n"
        "      RL1 capable (state machine)\n      DT1 capable (support trigger)\n\n";
    EXPECT_NE(dump.find(capabilities), std::string::npos);
}

TEST_F(UsbTmcShowTest, AllChannelsWithTheirNodeInformation) {
    UsbTmcSensor sensor;
    release();
    SIO_CHAN* chan = plug(&sensor, 2);
    ASSERT_NE(chan, nullptr);
    capture_->console();
    ASSERT_EQ(ioctl(chan, USB_TMC488_GET_ALL_DESC, nullptr), OK);
    std::string dump = capture_->console();
    // The ids belong to the running simulation, so the expected text is built from them.
    USBD_NODE_INFO info{};
    ASSERT_EQ(usbTmc488GetNodeInfo(chan, &info), OK);
    char head[64], node[400];
    std::snprintf(head, sizeof head, "Node ID 0x%x\n\nDEVICE DESCRIPTOR:\n", unsigned(usbSimNodeId(&sensor)));
    // The sensor sits directly on a root hub port, so its parent hub is the root itself.
    std::snprintf(node, sizeof node,
                  "DEVICE INFO:\n------------\n Node Type                 = 0x2\n Node Speed                = 0x0\n"
                  " Parent Hub ID             = 0x%x\n Parent Hub Port           = 2\n"
                  " Root ID                   = 0x%x\n\n",
                  unsigned(info.rootId), unsigned(info.rootId));
    EXPECT_EQ(dump.rfind(head, 0), 0u) << dump;
    EXPECT_NE(dump.find(node), std::string::npos) << dump;
    ASSERT_EQ(ioctl(chan, USB_TMC488_GET_CONFIG_DESC, nullptr), OK);
    EXPECT_EQ(capture_->console().rfind("CONFIGURATION DESCRIPTOR: 0\n", 0), 0u);
}

TEST_F(UsbTmcShowTest, AConfigurationAnnouncingMoreInterfacesThanItHasEndsInError) {
    UsbTmcSensor sensor;
    release();
    SIO_CHAN* chan = plug(&sensor, 1);
    ASSERT_NE(chan, nullptr);
    // The same descriptors, announcing two interfaces.
    std::vector<uint8_t> config = {9, 2, 39, 0, 2, 1, 0, 0x80, 50, 9, 4, 0, 0, 3, 0xFE, 3, 1, 0,
                                   7, 5, 0x01, 2, 64, 0, 0, 7, 5, 0x82, 2, 64, 0, 0, 7, 5, 0x83, 3, 2, 0, 10};
    // The length 39 is 9 + 9 + 3 x 7, so the bytes end after the third endpoint while byte 4 still
    // promises a second interface.
    sensor.SetConfiguration(config);
    capture_->console();
    EXPECT_EQ(usbTmc488ConfigDescShow(chan, 0, USB_DESCR_CONFIGURATION), ERROR);
    std::string dump = capture_->console();
    EXPECT_NE(dump.find("INTERFACE DESCRIPTOR: 0\n"), std::string::npos);
    EXPECT_EQ(dump.find("INTERFACE DESCRIPTOR: 1\n"), std::string::npos);
    // What was read before the error is still printed, and nothing follows the last endpoint.
    EXPECT_TRUE(dump.ends_with("ENDPOINT DESCRIPTOR: 2\n------------------------\n Length                    = 0x7\n"
                               " Descriptor Type           = 0x5\n Endpoint Address          = 0x83\n"
                               " Attributes                = 0x3\n Max Packet Size           = 0x2\n"
                               " Interval                  = 0xa\n\n"))
        << dump;
    EXPECT_EQ(usbTmc488ConfigDescShow(chan, 0, 4), ERROR);   // only configuration descriptors
    EXPECT_EQ(usbTmc488DescShow(nullptr), ERROR);
}

}  // namespace
