// The USBTMC-USB488 host class driver against the simulated sensor.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/bsp/usb/usb_tmc_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The record that giveRecord hands to the driver. It has to be set before txStartup, because the
// driver fetches its work through the callback and not through an argument.
USB_TMC488_MSG_OUT* currentRecord = nullptr;
// Installed as the driver's "get transmit character" callback, but what it stores through out is a
// pointer to a whole message record. The record stays the test's own, so it must outlive the
// transfer.
STATUS giveRecord(void*, void* out) {
    *static_cast<USB_TMC488_MSG_OUT**>(out) = currentRecord;
    return OK;
}

// A configuration descriptor of the given interfaces, each a list of endpoints
// (address, attributes).
Bytes configuration(const std::vector<std::pair<Bytes, std::vector<std::pair<uint8_t, uint8_t>>>>& interfaces,
                    uint8_t numInterfaces) {
    // Bytes 2 and 3 are the total length, filled in at the end. With one interface and three
    // endpoints that is 9 + 9 + 3 * 7 = 39. Only the low byte is set, so a configuration must stay
    // below 256 bytes.
    Bytes c{9, 2, 0, 0, numInterfaces, 1, 0, 0x80, 50};
    uint8_t number = 0;
    for (const auto& [triple, eps] : interfaces) {
        // Interfaces are numbered from 0 in list order, and the triple is class, subclass and
        // protocol. numInterfaces in the header comes from the caller and is not checked against
        // the list.
        Bytes i{9, 4, number++, 0, uint8_t(eps.size()), triple[0], triple[1], triple[2], 0};
        c.insert(c.end(), i.begin(), i.end());
        for (auto [address, attributes] : eps) {
            // Attribute value 3 is an interrupt endpoint, which gets 2-byte packets and an
            // interval of 10; the others get 64-byte packets and interval 0.
            Bytes e{7, 5, address, attributes, uint8_t(attributes == 3 ? 2 : 64), 0, uint8_t(attributes == 3 ? 10 : 0)};
            c.insert(c.end(), e.begin(), e.end());
        }
    }
    c[2] = uint8_t(c.size());
    return c;
}
const Bytes kTmc{0xFE, 3, 1};
// Bit 7 of the address marks an IN endpoint: 0x01 is Bulk-OUT, 0x82 Bulk-IN and 0x83 Interrupt-IN.
const std::vector<std::pair<uint8_t, uint8_t>> kEndpoints{{0x01, 2}, {0x82, 2}, {0x83, 3}};

class UsbTmcLibTest : public UsbTmcFixture {
protected:
    // Releases the driver's client thread before plugging, since the attach is handled there. If
    // no channel comes up, the null pointer is returned without a callback installed, and the
    // caller has to check it.
    SIO_CHAN* attached(UsbTmcSensor& sensor, int port = 1) {
        release();
        SIO_CHAN* chan = plug(&sensor, port);
        if (chan != nullptr) {
            EXPECT_EQ(chan->pDrvFuncs->callbackInstall(chan, SIO_CALLBACK_GET_TX_CHAR, giveRecord, nullptr), OK);
        }
        return chan;
    }
    // One transfer of the record through the channel's transmit operation.
    int transfer(SIO_CHAN* chan, MsgRecord& record, bool read, uint32_t length, uint32_t timeoutMs) {
        record.get()->IsRead = read ? 1 : 0;
        record.get()->actLen = length;
        record.get()->overlapped.timeout = timeoutMs;
        currentRecord = record.get();
        return chan->pDrvFuncs->txStartup(chan);
    }
    int write(SIO_CHAN* chan, MsgRecord& record, uint8_t tag, const std::string& text, uint32_t timeoutMs = 1000) {
        // The header carries the tag and its complement, for example 2 and 0xFD, as USBTMC
        // requires. The transfer size counts the text alone, while the bytes sent are padded to a
        // multiple of four: "*IDN?" has size 5, pads to 8 and goes out as 12 + 8 = 20 bytes.
        USBTMCBULKOUTHDR& h = record.get()->msg;
        h = {};
        h.msgID = MSGID_DEV_DEP_MSG_OUT;
        h.bTag = tag;
        h.bTagInverse = uint8_t(~tag);
        h.outTransferSize = uint32_t(text.size());
        h.bmTransferAttributes = BOH_EOM_BIT;
        std::memcpy(record.data(), text.data(), text.size());
        const uint32_t padded = uint32_t((text.size() + 3) / 4 * 4);
        return transfer(chan, record, false, 12 + padded, timeoutMs);
    }
    // Sends only the 12-byte header that permits the sensor to answer with up to max bytes. The
    // answer itself has to be fetched by a separate read transfer.
    int request(SIO_CHAN* chan, MsgRecord& record, uint8_t tag, uint32_t max) {
        USBTMCBULKOUTHDR& h = record.get()->msg;
        h = {};
        h.msgID = MSGID_REQUEST_DEV_DEP_MSG_IN;
        h.bTag = tag;
        h.bTagInverse = uint8_t(~tag);
        h.inTransferSize = max;
        return transfer(chan, record, false, 12, 1000);
    }
    UsbTmcSensor sensor_;
};

TEST_F(UsbTmcLibTest, AnAttachedSensorIsAChannelWithItsEndpointsAndCapabilities) {
    SIO_CHAN* chan = attached(sensor_);
    ASSERT_NE(chan, nullptr);
    ASSERT_EQ(attachSeen.size(), 1u);
    EXPECT_EQ(attachSeen[0].code, USB_TMC488_ATTACH);

    USB_TMC488_CAPABILITIES caps{};
    ASSERT_EQ(ioctl(chan, USB_TMC488_GET_CAPABILITIES, &caps), OK);
    EXPECT_EQ(caps.usbtmc488InterfaceCapabilities, 0x05);
    EXPECT_EQ(caps.usbtmc488DeviceCapabilities, 0x0F);
    USB_TMC488_MAX_PACKET sizes{}, sameSizes{};
    ASSERT_EQ(ioctl(chan, USB_TMC488_GET_MAX_PKT_SIZE, &sizes), OK);
    ASSERT_EQ(ioctl(chan, USB_TMC488_GET_BULKIN_SIZE, &sameSizes), OK);
    EXPECT_EQ(sizes.maxBulkOutPacketSize, 64);
    EXPECT_EQ(sizes.maxBulkInPacketSize, 64);
    EXPECT_EQ(sizes.maxIntrpInPacketSize, 2);
    EXPECT_EQ(sameSizes.maxIntrpInPacketSize, 2);
    const struct {
        int request;
        uint32_t value;
    } numbers[] = {{USB_TMC488_GET_BULKOUT_NUM, 0x01}, {USB_TMC488_GET_BULKIN_NUM, 0x82},
                   {USB_TMC488_GET_INTRPIN_NUM, 0x83}, {USB_TMC488_GET_INTERFACE_NUM, 0},
                   {USB_TMC488_GET_PROTOCOL, 1}};
    for (const auto& n : numbers) {
        // The start value differs from the expected numbers, so a request that left v untouched
        // could not pass, not even for interface number 0.
        uint32_t v = 0xFFFF;
        EXPECT_EQ(ioctl(chan, n.request, &v), OK);
        EXPECT_EQ(v, n.value) << std::hex << n.request;
    }

    // A refused mode is reported in three places: the return value, errno and the channel's own
    // status. Mode 2 is accepted and can be read back.
    EXPECT_EQ(ioctlValue(chan, USB_TMC488_MODE_SET, 1), ERROR);
    EXPECT_EQ(errnoGet(), S_usbTmc488Lib_BAD_MODE);
    EXPECT_EQ(reinterpret_cast<USB_TMC488_SIO_CHAN*>(chan)->usbtmc488Status, S_usbTmc488Lib_BAD_MODE);
    EXPECT_EQ(ioctlValue(chan, USB_TMC488_MODE_SET, 2), OK);
    int mode = 0;
    EXPECT_EQ(ioctl(chan, USB_TMC488_MODE_GET, &mode), OK);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(ioctl(chan, 0x07, nullptr), ERROR);
    EXPECT_EQ(errnoGet(), S_usbTmc488Lib_BAD_REQUEST);
    EXPECT_EQ(chan->pDrvFuncs->pollInput(chan, nullptr), 71);
    EXPECT_EQ(chan->pDrvFuncs->callbackInstall(chan, 3, giveRecord, nullptr), ERROR);
}

TEST_F(UsbTmcLibTest, ConfigurationsItCannotUseGiveNoChannel) {
    const struct {
        const char* name;
        Bytes config;
        const char* message;
    } cases[] = {
        {"no Interrupt-IN endpoint", configuration({{kTmc, {{0x01, 2}, {0x82, 2}}}}, 1),
         "configureSioChan: ERROR in retrieving interrupt IN endpoint\n"},
        {"no Bulk-OUT endpoint", configuration({{kTmc, {{0x82, 2}, {0x83, 3}}}}, 1),
         "configureSioChan: ERROR in retrieving OUT endpoint\n"},
        {"Interrupt-IN only in the next interface",
         configuration({{kTmc, {{0x01, 2}, {0x82, 2}}}, {{0xFF, 0, 0}, {{0x83, 3}}}}, 2),
         "configureSioChan: ERROR in retrieving interrupt IN endpoint\n"},
        {"endpoint of length 0 (an endless walk)",
         [] {
             Bytes c = configuration({{kTmc, kEndpoints}}, 1);
             // Byte 18 is the length of the first endpoint descriptor, behind 9 bytes of
             // configuration and 9 of interface. A walk that advanced by this length would stay on
             // the spot for ever.
             c[18] = 0;
             return c;
         }(),
         "configureSioChan: ERROR in retrieving OUT endpoint\n"},
        {"endpoint shorter than its fields",
         [] {
             Bytes c = configuration({{kTmc, kEndpoints}}, 1);
             // The third endpoint starts at 9 + 9 + 2 * 7 = 32. Its address and attributes lie
             // beyond the 2 bytes it claims, so it must not count as an endpoint, although the
             // bytes are there.
             c[32] = 2;   // the Interrupt-IN descriptor claims 2 bytes
             return c;
         }(),
         "configureSioChan: ERROR in retrieving interrupt IN endpoint\n"},
        {"runs past the bytes sent",
         [] {
             Bytes c = configuration({{kTmc, kEndpoints}}, 1);
             // Of the 39 bytes 36 remain, which leaves the last endpoint 4 of its 7 bytes. The
             // total length is lowered to match, so the driver has to notice the cut from the
             // endpoint's own length.
             c.resize(36);   // the last endpoint cut short
             c[2] = 36;
             return c;
         }(),
         "configureSioChan: ERROR in retrieving interrupt IN endpoint\n"},
    };
    release();
    int port = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UsbTmcSensor sensor;
        sensor.SetConfiguration(c.config);
        capture_->console();
        attachSeen.clear();
        ASSERT_TRUE(usbSimPlug(&sensor, port));
        taskDelay(20);   // the half-built channel is torn down after a pause
        EXPECT_TRUE(attachSeen.empty());
        std::string console = capture_->console();
        EXPECT_NE(console.find(c.message), std::string::npos) << console;
        EXPECT_NE(console.find("createSioChan: error in configuring the TMC\n"), std::string::npos);
        // The sensor is local to the loop body, so it must be unplugged before it is destroyed.
        // That also frees the port for the next row.
        ASSERT_TRUE(usbSimUnplug(&sensor));
        kernelRunUntilIdle();
    }
}

TEST_F(UsbTmcLibTest, InterfaceOneTakesTheSecondInterfaceDescriptor) {
    UsbTmcSensor sensor;
    // The first interface has a Bulk-OUT endpoint too, 0x02, but belongs to another class. Getting
    // 0x04 below shows that the endpoint search began at the matching interface and not at the
    // start of the configuration.
    sensor.SetConfiguration(configuration({{{0xFF, 0, 0}, {{0x02, 2}}}, {kTmc, {{0x04, 2}, {0x85, 2}, {0x86, 3}}}}, 2));
    SIO_CHAN* chan = attached(sensor);
    ASSERT_NE(chan, nullptr);
    uint32_t v = 0;
    EXPECT_EQ(ioctl(chan, USB_TMC488_GET_INTERFACE_NUM, &v), OK);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(ioctl(chan, USB_TMC488_GET_BULKOUT_NUM, &v), OK);
    EXPECT_EQ(v, 0x04u);
    EXPECT_EQ(ioctl(chan, USB_TMC488_GET_INTRPIN_NUM, &v), OK);
    EXPECT_EQ(v, 0x86u);
}

TEST_F(UsbTmcLibTest, AWriteSendsTheRecordWithItsTransferSizeLittleEndianAndAReadReceivesTheReply) {
    SIO_CHAN* chan = attached(sensor_);
    ASSERT_NE(chan, nullptr);
    MsgRecord out, in;
    ASSERT_EQ(write(chan, out, 2, "*IDN?"), 0);
    ASSERT_FALSE(sensor_.BulkOutTransfers().empty());
    Bytes sent = sensor_.BulkOutTransfers().back();
    ASSERT_EQ(sent.size(), 20u);
    // Bytes 4 to 7 are the transfer size, low byte first: the 5 characters of "*IDN?", without
    // header or padding.
    EXPECT_EQ(Bytes(sent.begin() + 4, sent.begin() + 8), (Bytes{5, 0, 0, 0}));
    USB_TMC488_EVENT done{};
    ASSERT_EQ(ioctl(chan, USB_TMC488_GET_LAST_ERROR_BULK_OUT_PIPE, &done), OK);
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(done.actLen, 20u);
    EXPECT_TRUE(done.completed);

    ASSERT_EQ(request(chan, out, 3, 2048), 0);
    // The read allows 2084 bytes, more than the 2048 requested plus the 12-byte header, so the
    // reply fits into one transfer. Its tag must be that of the request, 3, and not that of the
    // write.
    ASSERT_EQ(transfer(chan, in, true, 2084, 1000), 0);
    ASSERT_EQ(ioctl(chan, USB_TMC488_GET_LAST_ERROR_BULK_IN_PIPE, &done), OK);
    ASSERT_GT(done.actLen, 12u);
    auto* reply = reinterpret_cast<USB_TMC488_MSG_IN*>(in.data());
    EXPECT_EQ(reply->msg.msgID, MSGID_DEV_DEP_MSG_IN);
    EXPECT_EQ(reply->msg.bTag, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in.data()) + 12, reply->msg.TransferSize),
              "Simulated Sensors,USB Power Sensor,SIM00001,A1.00.00\n");
}

TEST_F(UsbTmcLibTest, AStalledWriteIsDoneAndOnlyTheCompletionRecordTellsIt) {
    SIO_CHAN* chan = attached(sensor_);
    ASSERT_NE(chan, nullptr);
    MsgRecord out;
    sensor_.StallNextBulkOut();
    // The transmit operation returns 0 even for a stalled transfer, as it only says that the
    // transfer has ended. Code that needs the outcome has to ask for the last error of the pipe.
    EXPECT_EQ(write(chan, out, 2, "*CLS"), 0);
    USB_TMC488_EVENT done{};
    ASSERT_EQ(ioctl(chan, USB_TMC488_GET_LAST_ERROR_BULK_OUT_PIPE, &done), OK);
    EXPECT_NE(done.result, 0);
    EXPECT_EQ(reinterpret_cast<USB_TMC488_SIO_CHAN*>(chan)->PipeInfo[0].Errors, 1u);
    USB_TMC488_SETUP setup{};
    // The reset reports the endpoint it addressed in setup.index, here Bulk-OUT 0x01. After it the
    // same record can be sent again and completes without error.
    ASSERT_EQ(ioctl(chan, USB_TMC488_RESET_BULK_OUT_PIPE, &setup), OK);
    EXPECT_EQ(setup.setup.index, 0x01);
    EXPECT_EQ(write(chan, out, 3, "*CLS"), 0);
    ASSERT_EQ(ioctl(chan, USB_TMC488_GET_LAST_ERROR_BULK_OUT_PIPE, &done), OK);
    EXPECT_EQ(done.result, 0);
}

TEST_F(UsbTmcLibTest, ATimeOutLeavesTheRequestInFlightAndTheNextTransferWaitsForThePipe) {
    SIO_CHAN* chan = attached(sensor_);
    ASSERT_NE(chan, nullptr);
    MsgRecord out, in, again;
    sensor_.SetWithholdReplies(true);
    ASSERT_EQ(write(chan, out, 2, "*IDN?"), 0);
    ASSERT_EQ(request(chan, out, 3, 2048), 0);
    uint32_t start = tickGet();
    EXPECT_EQ(transfer(chan, in, true, 2084, 100), S_usbTmc488Lib_TIMEOUT);
    // A time-out of 100 ms takes 10 ticks, so a tick is 10 ms here, and the 50 ms below take 5.
    EXPECT_EQ(tickGet() - start, 10u);
    EXPECT_EQ(reinterpret_cast<USB_TMC488_SIO_CHAN*>(chan)->usbtmc488Status, S_usbTmc488Lib_TIMEOUT);
    start = tickGet();
    // A second record is used because the first still belongs to the request in flight. The result
    // differs as well: ERROR means that the pipe did not become free in time, whereas the time-out
    // status means that a request was started but did not complete.
    EXPECT_EQ(transfer(chan, again, true, 2084, 50), ERROR);   // the pipe is still busy
    EXPECT_EQ(tickGet() - start, 5u);

    // The request completes late: the pipe is free again.
    sensor_.SetWithholdReplies(false);
    ASSERT_EQ(request(chan, out, 4, 2048), 0);   // another request: the sensor answers the pending read
    kernelRunUntilIdle();
    EXPECT_EQ(transfer(chan, again, true, 2084, 50), S_usbTmc488Lib_TIMEOUT);   // nothing more to read
    // The last read timed out as well and left its request pending. It is aborted here, before the
    // records on this stack go out of scope.
    EXPECT_EQ(ioctl(chan, USB_TMC488_ABORT_BULK_IN_PIPE, nullptr), OK);
}

struct ReadTask {
    SIO_CHAN* chan;
    // Starts at 1, which is neither success nor the time-out status, so the test can tell that the
    // task is still waiting.
    int result = 1;
};
// Has static storage because a request can outlast the call that started it: after a time-out or a
// removal the driver may still refer to the record when readEntry has returned.
MsgRecord readRecord;
int readEntry(long arg, long, long, long, long, long, long, long, long, long) {
    auto* t = reinterpret_cast<ReadTask*>(arg);
    readRecord.get()->IsRead = 1;
    readRecord.get()->actLen = 2084;
    readRecord.get()->overlapped.timeout = 500;
    currentRecord = readRecord.get();
    t->result = t->chan->pDrvFuncs->txStartup(t->chan);
    return 0;
}

TEST_F(UsbTmcLibTest, RemovalMidTransferTimesTheCallerOutAndEndsTheChannel) {
    SIO_CHAN* chan = attached(sensor_);
    ASSERT_NE(chan, nullptr);
    // The lock keeps the channel in existence after the sensor is removed. Without it the checks
    // on chan after the unplugging would use a channel that is already gone.
    ASSERT_EQ(usbTmc488SioChanLock(chan), OK);   // as the device layer holds it
    MsgRecord out;
    ASSERT_EQ(write(chan, out, 2, "*IDN?"), 0);
    sensor_.SetWithholdReplies(true);
    ASSERT_EQ(request(chan, out, 3, 2048), 0);
    ReadTask task{chan};
    taskSpawn("tRead", 100, 0, 8000, readEntry, reinterpret_cast<long>(&task));
    kernelRunUntilIdle();
    EXPECT_EQ(task.result, 1);   // waiting
    ASSERT_TRUE(usbSimUnplug(&sensor_));
    kernelRunUntilIdle();
    ASSERT_EQ(attachSeen.size(), 2u);
    EXPECT_EQ(attachSeen[1], (AttachSeen{chan, USB_TMC488_REMOVE}));
    // The time-out of 500 ms is 50 ticks, and one more makes sure that it has passed. Removal does
    // not wake the caller early; the read ends by its own time-out.
    taskDelay(51);   // the read's own time-out, counted from its start
    EXPECT_EQ(task.result, S_usbTmc488Lib_TIMEOUT);
    EXPECT_EQ(ioctl(chan, USB_TMC488_OPEN, nullptr), ERROR);   // no longer connected
    EXPECT_EQ(usbTmc488SioChanUnlock(chan), OK);               // the last holder: the channel goes
}

TEST_F(UsbTmcLibTest, RegistrationTellsOfEveryConnectedChannelAndUnlockCountsHolders) {
    UsbTmcSensor second;
    SIO_CHAN* a = attached(sensor_, 1);
    SIO_CHAN* b = plug(&second, 2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    attachSeen.clear();
    // The callback and its argument identify a registration together, so &second keeps this one
    // apart from the fixture's, and unregistering needs the same pair. Doing that twice is an
    // error.
    ASSERT_EQ(usbTmc488DynamicAttachRegister(recordAttach, &second), OK);
    EXPECT_EQ(attachSeen, (std::vector<AttachSeen>{{a, 0}, {b, 0}}));   // before the registration returned
    EXPECT_EQ(usbTmc488DynamicAttachRegister(nullptr, nullptr), ERROR);
    EXPECT_EQ(errnoGet(), S_usbTmc488Lib_BAD_PARAM);
    EXPECT_EQ(usbTmc488DynamicAttachUnRegister(recordAttach, &second), OK);
    EXPECT_EQ(usbTmc488DynamicAttachUnRegister(recordAttach, &second), ERROR);
    EXPECT_EQ(errnoGet(), S_usbTmc488Lib_NOT_REGISTERED);

    // Locks are counted: one lock allows one unlock, and the next is refused. The channel survives
    // the count reaching zero here because its sensor is still connected.
    ASSERT_EQ(usbTmc488SioChanLock(a), OK);
    EXPECT_EQ(usbTmc488SioChanUnlock(a), OK);
    EXPECT_EQ(usbTmc488SioChanUnlock(a), ERROR);
    EXPECT_EQ(errnoGet(), S_usbTmc488Lib_NOT_LOCKED);
}

USBD_CLIENT_HANDLE watcher = 0;
int watcherNotices = 0;
void countNotice(USBD_NODE_ID, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) { ++watcherNotices; }

TEST_F(UsbTmcLibTest, The101stQueuedNotificationHoldsTheStackUntilTheThreadIsReleased) {
    // A second client of the stack, told after the driver of each interface.
    ASSERT_EQ(usbdClientRegister("watch", &watcher), OK);
    ASSERT_EQ(usbdDynamicAttachRegister(watcher, 0xFE, 3, 1, false, countNotice), OK);
    watcherNotices = 0;
    // A plug and an unplug are one notification each, so 51 rounds make 102. The client thread has
    // not been released and takes none of them, so the queue fills at 100. The watcher is told
    // after the driver, which is why its count stops there too.
    for (int i = 0; i < 51; ++i) {   // 102 notifications
        ASSERT_TRUE(usbSimPlug(&sensor_, 1));
        kernelRunUntilIdle();
        ASSERT_TRUE(usbSimUnplug(&sensor_));
        kernelRunUntilIdle();
    }
    EXPECT_EQ(watcherNotices, 100);   // the stack waits in the driver's 101st
    EXPECT_TRUE(attachSeen.empty());
    release();
    // At 10 ticks for each of the 51 failed attaches the teardown takes 510 ticks; the other 10
    // are margin. As the queue drains, the stack gets free and delivers the last two notices to
    // the watcher.
    taskDelay(51 * 10 + 10);   // each attach fails (the sensor is gone) and pauses in its teardown
    EXPECT_EQ(watcherNotices, 102);
    EXPECT_EQ(attachSeen.size(), 0u);   // every attach had its removal queued behind it
}

TEST_F(UsbTmcLibTest, StringDescriptorsAsTextAreBoundedByTheBufferAndTheBytesReceived) {
    UsbTmcSensor::Identity id;
    id.model = u"AB\u00e9";
    UsbTmcSensor sensor(id);
    SIO_CHAN* chan = attached(sensor);
    ASSERT_NE(chan, nullptr);
    const struct {
        USB_TMC488_STRING_DESC_TYPE type;
        uint16_t bufLen;
        // The buffer length includes the terminator: 3 leaves room for "AB", and 1 gives an empty
        // string. The third character of the model is not ASCII and comes out as '-'.
        const char* text;
    } cases[] = {{USBTMC488_PRODUCT_STRING_DESC, 3, "AB"},
                 {USBTMC488_PRODUCT_STRING_DESC, 40, "AB-"},
                 {USBTMC488_SERIAL_NUMBER_STRING_DESC, 40, "SIM00001"},
                 {USBTMC488_MANUFACTURER_STRING_DESC, 1, ""}};
    for (const auto& c : cases) {
        char buf[64];
        std::memset(buf, 'x', sizeof buf);
        USB_TMC488_STRING_DESC d{c.type, buf, c.bufLen};
        ASSERT_EQ(ioctl(chan, USB_TMC488_GET_STRING_DESC, &d), OK);
        EXPECT_STREQ(buf, c.text);
    }
    USB_TMC488_STRING_DESC none{USBTMC488_PRODUCT_STRING_DESC, nullptr, 10};
    EXPECT_EQ(ioctl(chan, USB_TMC488_GET_STRING_DESC, &none), ERROR);
}

TEST_F(UsbTmcLibTest, StatusReadsComeOnInterruptInAndPassThroughRequestsPause) {
    SIO_CHAN* chan = attached(sensor_);
    ASSERT_NE(chan, nullptr);
    MsgRecord status;
    ASSERT_EQ(ioctl(chan, USB_TMC488_READ_STATUS_BYTE, status.get()), OK);
    // The status request only starts a read on the interrupt endpoint and returns, so the record
    // stays in use until the sensor sends something. A second request in the meantime is refused.
    EXPECT_EQ(ioctl(chan, USB_TMC488_READ_STATUS_BYTE, status.get()), ERROR);   // still in flight
    uint8_t answer[3] = {};
    // Asks for the status byte with tag 5. The control answer carries just the success code; the
    // status arrives on the interrupt endpoint and completes the read started above, with first
    // byte 0x80 + 5 = 0x85.
    USB_TMC488_SETUP setup{0, {0xA1, BRequestReadStatusByte, 5, 0, 3}, answer};
    const uint32_t start = tickGet();
    ASSERT_EQ(ioctl(chan, USB_TMC488_SEND_REQUEST, &setup), OK);
    EXPECT_EQ(tickGet() - start, 5u);
    EXPECT_EQ(setup.actLen, 3u);
    EXPECT_EQ(answer[0], UsbTmcStatusSuccess);
    USB_TMC488_EVENT done{};
    ASSERT_EQ(ioctl(chan, USB_TMC488_GET_LAST_ERROR_INTRP_IN_PIPE, &done), OK);
    EXPECT_TRUE(done.completed);
    EXPECT_EQ(done.actLen, 2u);
    EXPECT_EQ(status.data()[0], 0x85);
    USB_TMC488_SETUP noBuffer{0, {0xA1, BRequestReadStatusByte, 5, 0, 3}, nullptr};
    EXPECT_EQ(ioctl(chan, USB_TMC488_SEND_REQUEST, &noBuffer), ERROR);

    EXPECT_EQ(ioctl(chan, USB_TMC488_RESET_PORT, nullptr), OK);
    EXPECT_EQ(sensor_.PortResets(), 1);
}

TEST_F(UsbTmcLibTest, InitialisationCountsAndTheLastShutdownEndsTheClientThreadFirst) {
    SIO_CHAN* chan = attached(sensor_);
    ASSERT_NE(chan, nullptr);
    // The fixture has initialised the driver once already, so the count is now two. The first
    // shutdown only lowers it, the second ends the client thread and drops its start semaphore,
    // and a third is refused.
    ASSERT_EQ(usbTmc488DevInit(), OK);
    ASSERT_NE(taskNameToId("tusbTmc488"), TASK_ID(ERROR));
    ASSERT_EQ(usbTmc488DevShutdown(), OK);   // one of two: nothing released
    EXPECT_NE(taskNameToId("tusbTmc488"), TASK_ID(ERROR));
    EXPECT_EQ(usbTmc488DevShutdown(), OK);
    EXPECT_EQ(taskNameToId("tusbTmc488"), TASK_ID(ERROR));
    EXPECT_EQ(usbTmc488ClientThreadStartSem(), nullptr);
    EXPECT_EQ(usbTmc488DevShutdown(), ERROR);
    EXPECT_EQ(errnoGet(), S_usbTmc488Lib_NOT_INITIALIZED);
    // The stack goes on without the driver: a new sensor is told to nobody.
    UsbTmcSensor other;
    ASSERT_TRUE(usbSimPlug(&other, 2));
    kernelRunUntilIdle();
    // The one entry is the attach of sensor_ from the beginning of the test.
    EXPECT_EQ(attachSeen.size(), 1u);
}

}  // namespace
