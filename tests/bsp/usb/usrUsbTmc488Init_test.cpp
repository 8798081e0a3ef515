// The USBTMC device layer: devices named by root-hub port, attach and
// removal told to the application, transfers handed through unchanged.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/io_system.h"
#include "tests/bsp/usb/usb_tmc_fixture.h"

namespace {

// Runs the device layer on top of the class driver and follows each plug and unplug through the
// I/O system's device list, the console text and the calls made to the application's routine. That
// routine, notify, appends each call to told, with the result of the read it tries on removal.
// SetUp installs the layer, but no device appears until start() hands notify over and lets the
// client thread run. The record, the open file and the message buffer are globals because notify
// is a plain function; SetUp clears told and openFd so that no test sees the state of the one
// before.
struct Told {
    uint16_t device, code;
    int readResult;
    bool operator==(const Told&) const = default;
};
std::vector<Told> told;
int openFd = ERROR;
MsgRecord notifyRecord;

// The application's routine: on removal it still tries its open file.
void notify(uint16_t device, uint16_t code) {
    int result = 0;
    // Without an open file no read is tried, and the recorded result stays 0.
    if (code == USB_TMC488_REMOVE && openFd != ERROR) {
        // The read takes its timeout from the record, so it must be set before the call.
        notifyRecord.get()->overlapped.timeout = 100;
        result = iosRead(openFd, reinterpret_cast<char*>(notifyRecord.get()), 2084);
    }
    told.push_back({device, code, result});
}

class UsrUsbTmcTest : public UsbTmcFixture {
protected:
    void SetUp() override {
        // The kernel, the host stack and the class driver must be up before the device layer is
        // installed on them.
        UsbTmcFixture::SetUp();
        told.clear();
        openFd = ERROR;
        ASSERT_EQ(usrUsbTmc488Init(), OK);
    }
    void start() {
        usbTmc448ClientThreadStart(notify);
        kernelRunUntilIdle();
    }
    UsbTmcSensor sensor_;
};

TEST_F(UsrUsbTmcTest, ASensorOnPortTwoIsDeviceTwoUntilItIsUnplugged) {
    start();
    capture_->console();
    ASSERT_NE(plug(&sensor_, 2), nullptr);
    EXPECT_EQ(capture_->console(), "USB TMC488 attached as /usbTmc488/2\n");
    EXPECT_NE(iosDevFind("/usbTmc488/2"), nullptr);
    // The device number is the port, 2, and code 0 marks an attach; a removal comes with code 1.
    EXPECT_EQ(told, (std::vector<Told>{{2, 0, 0}}));
    openFd = iosOpen("/usbTmc488/2", 2, 0644);
    ASSERT_NE(openFd, ERROR);

    // The file stays open across the unplug, which is what makes notify try its read.
    ASSERT_TRUE(usbSimUnplug(&sensor_));
    taskDelay(20);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], (Told{2, 1, ERROR}));   // told before the teardown: the channel is already gone
    EXPECT_EQ(capture_->console(), "USB TMC488 /usbTmc488/2 removed\n");
    EXPECT_EQ(iosDevFind("/usbTmc488/2"), nullptr);
    EXPECT_EQ(iosRead(openFd, reinterpret_cast<char*>(notifyRecord.get()), 2084), ERROR);   // a dead file
    EXPECT_EQ(iosOpen("/usbTmc488/2", 2, 0644), ERROR);

    ASSERT_NE(plug(&sensor_, 2), nullptr);   // the entry is free again
    EXPECT_NE(iosDevFind("/usbTmc488/2"), nullptr);
}

TEST_F(UsrUsbTmcTest, OnlySensorsOnFreeRootHubPortsGetADevice) {
    start();
    // One sensor with two USBTMC interfaces: the node has one channel, so one device.
    UsbTmcSensor twoInterfaces;
    // The total length in byte 2 is left 0 here and filled in once both interfaces are appended.
    std::vector<uint8_t> c{9, 2, 0, 0, 2, 1, 0, 0x80, 50};
    for (uint8_t i = 0; i < 2; ++i) {
        std::vector<uint8_t> part{9, 4, i, 0, 3, 0xFE, 3, 1, 0, 7, 5, 0x01, 2, 64, 0, 0,
                                  7, 5, 0x82, 2, 64, 0, 0, 7, 5, 0x83, 3, 2, 0, 10};
        c.insert(c.end(), part.begin(), part.end());
    }
    // 9 + 2 x 30 = 69 bytes, which fits the low byte, so byte 3 stays 0.
    c[2] = uint8_t(c.size());
    twoInterfaces.SetConfiguration(c);
    capture_->console();
    ASSERT_TRUE(usbSimPlug(&twoInterfaces, 2));
    taskDelay(20);
    EXPECT_EQ(capture_->console(), "USB TMC488 attached as /usbTmc488/2\n");

    UsbSimHub hub;
    UsbTmcSensor behind;
    ASSERT_TRUE(usbSimPlug(&hub, 3));
    ASSERT_TRUE(usbSimPlug(&behind, 1, &hub));
    taskDelay(20);
    // Port 1 of an external hub is not root port 1, so the sensor gets a channel but no device and
    // notify is not called.
    EXPECT_EQ(capture_->console(), "TMC488 cannot be accomodated\n");
    EXPECT_EQ(iosDevFind("/usbTmc488/1"), nullptr);
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(usbSimUnplug(&hub), true);   // the removal of a channel without device
    taskDelay(20);
    // The message ends in a channel address that differs from run to run, so just its start is
    // compared.
    EXPECT_EQ(capture_->console().rfind("usbTmc488DevFind could not find channel 0x", 0), 0u);
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(UsrUsbTmcTest, NothingHappensBeforeTheRoutineIsHandedOverThenTheQueuedAttachComes) {
    capture_->console();
    ASSERT_TRUE(usbSimPlug(&sensor_, 1));
    taskDelay(20);
    EXPECT_EQ(capture_->console(), "");
    EXPECT_EQ(iosDevFind("/usbTmc488/1"), nullptr);
    start();
    EXPECT_EQ(capture_->console(), "USB TMC488 attached as /usbTmc488/1\n");
    EXPECT_EQ(told, (std::vector<Told>{{1, 0, 0}}));
}

TEST_F(UsrUsbTmcTest, TransfersReturnTheClassDriversStatusAndAStalledWriteIsDone) {
    start();
    ASSERT_NE(plug(&sensor_, 1), nullptr);
    int fd = iosOpen("/usbTmc488/1", 2, 0644);
    ASSERT_NE(fd, ERROR);
    MsgRecord out;
    USBTMCBULKOUTHDR& h = out.get()->msg;
    h = {};
    h.msgID = MSGID_DEV_DEP_MSG_OUT;
    h.bTag = 2;
    // The inverse tag is the ones' complement of bTag: 0x02 gives 0xFD.
    h.bTagInverse = 0xFD;
    h.outTransferSize = 5;
    h.bmTransferAttributes = BOH_EOM_BIT;
    // The transfer size counts the 5 message bytes; three zeros pad them to 8, and with the
    // 12-byte header the write is 20 bytes.
    std::memcpy(out.data(), "*CLS\n\0\0\0", 8);
    out.get()->overlapped.timeout = 1000;
    sensor_.StallNextBulkOut();
    // The stall does not show in the return value; it has to be fetched with the last-error
    // request below.
    EXPECT_EQ(iosWrite(fd, reinterpret_cast<char*>(out.get()), 20), 0);
    USB_TMC488_EVENT done{};
    ASSERT_EQ(iosIoctl(fd, USB_TMC488_GET_LAST_ERROR_BULK_OUT_PIPE, &done), OK);
    EXPECT_NE(done.result, 0);
    EXPECT_EQ(sensor_.BulkOutTransfers().back().size(), 20u);   // the count is the bytes moved

    sensor_.SetWithholdReplies(true);
    MsgRecord in;
    in.get()->overlapped.timeout = 100;
    // A timeout comes back as the class driver's own status, not as a plain ERROR.
    EXPECT_EQ(iosRead(fd, reinterpret_cast<char*>(in.get()), 2084), S_usbTmc488Lib_TIMEOUT);
    EXPECT_EQ(iosClose(fd), OK);
}

TEST_F(UsrUsbTmcTest, ASecondInstallationIsRefusedAndRemovalUndoesIt) {
    capture_->console();
    // SetUp has already installed the layer, so this is the second call.
    EXPECT_EQ(usrUsbTmc488Init(), ERROR);
    EXPECT_EQ(capture_->console(), "TMC488 already initilaized.\n");
    start();
    ASSERT_NE(plug(&sensor_, 3), nullptr);
    // The sensor is still plugged here; removing the layer takes its device out of the I/O system.
    EXPECT_EQ(usrUsbTmc488UnInit(), OK);
    EXPECT_EQ(iosDevFind("/usbTmc488/3"), nullptr);
    EXPECT_EQ(usrUsbTmc488UnInit(), OK);   // not installed: nothing to do
}

TEST_F(UsrUsbTmcTest, AFailedDeviceCreationLeavesNothingBehind) {
    start();
    SIO_CHAN* chan = plug(&sensor_, 1);
    ASSERT_NE(chan, nullptr);
    // A name the registry refuses.
    EXPECT_EQ(usbTmc488DevCreate("/usbTmc488/a-name-far-too-long-for-the-registry", chan), ERROR);
    USB_TMC488_DEV* found = nullptr;
    // The lookup goes by channel, so an entry left by the refused creation could turn up here in
    // place of the real one.
    ASSERT_EQ(usbTmc488DevFind(chan, &found), OK);   // only the device the attach made
    EXPECT_STREQ(found->ioDev.name, "/usbTmc488/1");
    EXPECT_EQ(usbTmc488DevCreate("/usbTmc488/1", chan), ERROR);   // the name is taken
    // The name is free, so it is the null channel that is refused.
    EXPECT_EQ(usbTmc488DevCreate("/usbTmc488/9", nullptr), ERROR);
}

}  // namespace
