// The USB sensor link against the simulated sensor, on the virtual clock.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/src/hardware/usbHostAssembly/usb_link_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The class requests the sensor saw, as (bRequest, wValue).
std::vector<std::pair<uint8_t, uint16_t>> classRequests(const UsbTmcSensor& s) {
    // In the first setup byte the bits 0x60 give the request type, and 0x20 means class. wValue
    // arrives low byte first: bytes 2 and 0 make 2.
    std::vector<std::pair<uint8_t, uint16_t>> out;
    for (const auto& t : s.Transfers())
        if (t.kind == UsbTmcSensor::Transfer::Control && (t.bytes[0] & 0x60) == 0x20)
            out.push_back({t.bytes[1], uint16_t(t.bytes[2] | t.bytes[3] << 8)});
    return out;
}

class UsbLinkTest : public UsbLinkFixture {
protected:
    UsbTmcSensor sensor_;
};

TEST_F(UsbLinkTest, AQueryIsAMessageAndARequestOfTheSameFraming) {
    // The second argument is the client's index, which also ends the device name on the console.
    USBHostTmc488Ctrl* c = plug(sensor_, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(capture_->console(), "USB TMC488 attached as /usbTmc488/1\n");
    EXPECT_TRUE(c->IsDeviceAttached());
    EXPECT_EQ(query(c, "*IDN?\n"), "Simulated Sensors,USB Power Sensor,SIM00001,A1.00.00\n");
    auto outs = sensor_.BulkOutTransfers();
    ASSERT_EQ(outs.size(), 2u);
    // The 12-byte header holds message id 1, tag 2 with its complement 0xFD, the length 6 low byte
    // first, and the end-of-message bit. Header and text make 18 bytes, and two zeros pad them to
    // 20, a multiple of four.
    EXPECT_EQ(outs[0], (Bytes{1, 2, 0xFD, 0, 6, 0, 0, 0, 1, 0, 0, 0, '*', 'I', 'D', 'N', '?', '\n', 0, 0}));
    // The request for the reply has id 2 and the next tag, and carries the largest reply wanted:
    // 0, 8 is 0x0800 = 2048 bytes. Without text it needs no padding.
    EXPECT_EQ(outs[1], (Bytes{2, 3, 0xFC, 0, 0, 8, 0, 0, 0, 0, 0, 0}));
}

TEST_F(UsbLinkTest, TagsRunFromTwoTo255AndWrapToTwo) {
    USBHostTmc488Ctrl* c = plug(sensor_, 1);
    ASSERT_NE(c, nullptr);
    const uint8_t star[] = {'*', 'C', 'L', 'S', '\n'};
    // The tags 2 to 255 are 254 values, so the 254th message, at index 253, has the last one and
    // the 255th starts again at 2.
    for (int i = 0; i < 255; ++i) ASSERT_EQ(c->DevDepMsgOut(1, sizeof star, star), I_ERR_NO_ERROR);
    auto outs = sensor_.BulkOutTransfers();
    ASSERT_EQ(outs.size(), 255u);
    EXPECT_EQ(outs[0][1], 2);
    EXPECT_EQ(outs[1][1], 3);
    EXPECT_EQ(outs[253][1], 255);
    EXPECT_EQ(outs[254][1], 2);
    for (const Bytes& o : outs) ASSERT_NE(o[1], 0);
}

TEST_F(UsbLinkTest, ArgumentsAndRepliesThatDoNotFitAreRefused) {
    USBHostTmc488Ctrl* c = plug(sensor_, 1);
    ASSERT_NE(c, nullptr);
    uint8_t buffer[2100];
    uint32_t n = 99;
    const size_t before = sensor_.Transfers().size();
    // 2048 is the largest reply that can be asked for, so 2049 is refused, as are an empty message
    // and a null buffer, each before anything reaches the sensor.
    EXPECT_EQ(c->requestDevDepMsgIn(0, 0, 2049, buffer, &n), I_ERR_IO);
    EXPECT_EQ(c->DevDepMsgOut(1, 0, buffer), I_ERR_IO);
    EXPECT_EQ(c->DevDepMsgOut(1, 5, nullptr), I_ERR_IO);
    EXPECT_EQ(sensor_.Transfers().size(), before);   // no transfer at all

    const uint8_t idn[] = {'*', 'I', 'D', 'N', '?', '\n'};
    // A known filling tells an untouched buffer from one that was written. After a failed reply
    // only the count is changed, to 0, so a caller must look at the result before the buffer.
    std::memset(buffer, 0x55, sizeof buffer);
    sensor_.WrongTagNext();
    ASSERT_EQ(c->DevDepMsgOut(1, sizeof idn, idn), I_ERR_NO_ERROR);
    EXPECT_EQ(c->requestDevDepMsgIn(0, 0, 2048, buffer, &n), I_ERR_BTAG);
    EXPECT_EQ(buffer[0], 0x55);   // nothing copied
    EXPECT_EQ(n, 0u);
    sensor_.WrongMsgIdNext();
    ASSERT_EQ(c->DevDepMsgOut(1, sizeof idn, idn), I_ERR_NO_ERROR);
    EXPECT_EQ(c->requestDevDepMsgIn(0, 0, 2048, buffer, &n), I_ERR_IO);
    // A reply longer than asked for is cut to the maximum.
    ASSERT_EQ(c->DevDepMsgOut(1, sizeof idn, idn), I_ERR_NO_ERROR);
    EXPECT_EQ(c->requestDevDepMsgIn(0, 0, 9, buffer, &n), I_ERR_NO_ERROR);
    EXPECT_EQ(n, 9u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 9), "Simulated");
}

TEST_F(UsbLinkTest, AReadTimeOutAbortedTenTimesNotInProgressGivesIoAfterAboutOneAndAHalfSeconds) {
    USBHostTmc488Ctrl* c = plug(sensor_, 1);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->setReadTimeOut(100), I_ERR_NO_ERROR);
    sensor_.SetWithholdReplies(true);
    // Request 3 starts the abort of a bulk-in transfer. One refusal is queued for each of the ten
    // tries; with fewer, a later try would get the sensor's own answer.
    for (int i = 0; i < 10; ++i) sensor_.Script(3, {0x81, 0});
    const uint8_t idn[] = {'*', 'I', 'D', 'N', '?', '\n'};
    ASSERT_EQ(c->DevDepMsgOut(1, sizeof idn, idn), I_ERR_NO_ERROR);
    uint8_t buffer[2048];
    uint32_t n = 0;
    const uint32_t start = tickGet();
    EXPECT_EQ(c->requestDevDepMsgIn(0, 0, 2048, buffer, &n), I_ERR_IO);
    const uint32_t took = tickGet() - start;
    // At 10 ms a tick, ten initiations take 50 ticks and nine waits 90, together 140; the read's
    // own 100 ms add 10. That is 1.5 seconds in all.
    EXPECT_GE(took, 10u + 140u);   // the read's time-out, then 10 initiations 50 ms + 9 waits 100 ms
    EXPECT_LE(took, 10u + 170u);
    int initiations = 0;
    for (auto [request, value] : classRequests(sensor_)) initiations += request == 3;
    EXPECT_EQ(initiations, 10);

    // The pipe is clean again: the next exchange works (the sensor still
    // holds the reply it was never told to drop).
    sensor_.SetWithholdReplies(false);
    ASSERT_EQ(c->setReadTimeOut(8000), I_ERR_NO_ERROR);
    int result = -1;
    EXPECT_TRUE(query(c, "*OPC?\n", &result).ends_with("1\n"));
    EXPECT_EQ(result, I_ERR_NO_ERROR);
}

TEST_F(UsbLinkTest, AReadTimeOutAbortedWithSuccessReportsNoPartialReply) {
    USBHostTmc488Ctrl* c = plug(sensor_, 1);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->setReadTimeOut(100), I_ERR_NO_ERROR);
    sensor_.SetWithholdReplies(true);
    int result = 0;
    // Nothing is scripted here, so the sensor accepts the abort. The caller still gets an error
    // and an empty text, never part of a reply.
    EXPECT_EQ(query(c, "*IDN?\n", &result), "");
    EXPECT_EQ(result, I_ERR_IO);   // aborted: the short packet ended the transfer
    sensor_.SetWithholdReplies(false);
    EXPECT_EQ(query(c, "*OPC?\n"), "1\n");
}

TEST_F(UsbLinkTest, WriteAbortsFailedAsTimeOutAndPendingThenSuccessLetsTheNextMessageThrough) {
    USBHostTmc488Ctrl* c = plug(sensor_, 1);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->setTimeOut(USB_TMC488_TIMEOUT{8000, 100, TIMEOUT_NONE}), I_ERR_NO_ERROR);
    const uint8_t cls[] = {'*', 'C', 'L', 'S', '\n'};
    sensor_.SetWithholdBulkOut(true);
    sensor_.Script(1, {0x80, 2});   // INITIATE_ABORT_BULK_OUT: FAILED
    const size_t before = sensor_.BulkOutTransfers().size();
    EXPECT_EQ(c->DevDepMsgOut(1, sizeof cls, cls), I_ERR_TIMEOUT);
    // The transfer came off the pipe with the caller's record: it never goes
    // in late from a buffer that is gone.
    sensor_.SetWithholdBulkOut(false);
    // Two ticks give a transfer still sitting in the pipe the chance to arrive, which the
    // unchanged count then rules out.
    taskDelay(2);
    EXPECT_EQ(sensor_.BulkOutTransfers().size(), before);

    // The result depends on how the abort went: a refused one above is reported as a time-out, one
    // that completes after a pending answer as an input/output error. In both cases the pipe must
    // be usable afterwards.
    sensor_.SetWithholdBulkOut(true);
    sensor_.Script(2, {2, 0, 0, 0, 0, 0, 0, 0});   // CHECK_ABORT_BULK_OUT_STATUS: PENDING, then SUCCESS
    EXPECT_EQ(c->DevDepMsgOut(1, sizeof cls, cls), I_ERR_IO);
    sensor_.SetWithholdBulkOut(false);
    EXPECT_EQ(c->DevDepMsgOut(1, sizeof cls, cls), I_ERR_NO_ERROR);
    EXPECT_EQ(query(c, "*OPC?\n"), "1\n");
}

TEST_F(UsbLinkTest, ClearWaitsThroughPendingWithTheBulkInBit) {
    USBHostTmc488Ctrl* c = plug(sensor_, 1);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(query(c, "*OPC?\n"), "1\n");
    // Request 6 asks how the clear is getting on. The scripted answer says pending, with the
    // bulk-in bit set, and the sensor's own answer then says done, which makes the two checks
    // counted below.
    sensor_.Script(6, {2, 1});
    USB_TMC488_EVENT read{0, 16, 8000, TRUE};
    EXPECT_EQ(c->ClearDev(&read), I_ERR_NO_ERROR);
    auto requests = classRequests(sensor_);
    int checks = 0;
    for (auto [request, value] : requests) checks += request == 6;
    EXPECT_EQ(checks, 2);
    sensor_.Script(6, {2, 0});
    EXPECT_EQ(c->ClearDev(nullptr), I_ERR_NO_ERROR);   // no read under way
    // An event that already carries an error ends in a time-out result, unlike the same call with
    // a zero in its first field.
    USB_TMC488_EVENT failed{5, 0, 8000, TRUE};
    EXPECT_EQ(c->ClearDev(&failed), I_ERR_TIMEOUT);
    // Request 5 starts the clear; when it is answered with failed, ClearDev() gives an
    // input/output error.
    sensor_.Script(5, {0x80});
    EXPECT_EQ(c->ClearDev(&read), I_ERR_IO);
}

TEST_F(UsbLinkTest, TriggerOnlyWithTheCapability) {
    UsbTmcSensor::Identity id;
    // In the USB488 interface capabilities bit 0 stands for the trigger. 0x04 leaves it clear, so
    // trigger() must refuse before sending anything.
    id.usb488InterfaceCaps = 0x04;
    UsbTmcSensor noTrigger(id);
    USBHostTmc488Ctrl* without = plug(noTrigger, 2);
    USBHostTmc488Ctrl* with = plug(sensor_, 1);
    ASSERT_NE(without, nullptr);
    ASSERT_TRUE(without->IsDeviceAttached());
    const size_t before = noTrigger.Transfers().size();
    EXPECT_EQ(without->trigger(), I_ERR_IO);
    EXPECT_EQ(noTrigger.Transfers().size(), before);
    ASSERT_TRUE(with->IsDeviceAttached());
    EXPECT_EQ(with->trigger(), I_ERR_NO_ERROR);
    EXPECT_EQ(sensor_.Triggers(), 1);
    // A trigger is a bare 12-byte header with message id 0x80. It is this client's first message,
    // so it has tag 2 and complement 0xFD.
    EXPECT_EQ(sensor_.BulkOutTransfers().back(), (Bytes{0x80, 2, 0xFD, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(UsbLinkTest, WithoutASensorOnlyTheReadTimeOutCanBeSetAndRemovalClosesTheFile) {
    USBHostTmc488Ctrl* c = assembly_->GetUSBTmc488CtrlHandle(3);
    ASSERT_NE(c, nullptr);
    // The read time-out can be set with no device attached, while setTimeOut() needs one and
    // reports that there is no interface.
    EXPECT_EQ(c->setReadTimeOut(5000), I_ERR_NO_ERROR);
    EXPECT_EQ(c->setTimeOut(1000), I_ERR_NO_INTF);
    EXPECT_FALSE(c->IsDeviceAttached());
    uint8_t b[4];
    EXPECT_EQ(c->DevDepMsgOut(1, 4, b), I_ERR_NO_INTF);

    ASSERT_EQ(plug(sensor_, 3), c);
    EXPECT_TRUE(c->IsDeviceAttached());   // opened lazily here
    EXPECT_EQ(c->setTimeOut(1000), I_ERR_NO_ERROR);
    ASSERT_TRUE(usbSimUnplug(&sensor_));
    // Removal is noticed by the kernel's tasks, so 20 ticks pass before the client is asked.
    taskDelay(20);
    EXPECT_FALSE(c->IsDeviceAttached());
    EXPECT_EQ(c->setTimeOut(1000), I_ERR_NO_INTF);
    EXPECT_EQ(capture_->console(), "USB TMC488 attached as /usbTmc488/3\nUSB TMC488 /usbTmc488/3 removed\n");
    // The same client object serves the sensor again after replugging, so a pointer to it stays
    // usable across a removal.
    ASSERT_EQ(plug(sensor_, 3), c);
    EXPECT_TRUE(c->IsDeviceAttached());
}

// The callback is a plain function, so what it sees is kept at file scope. The test empties the
// list before each phase to look only at new status bytes.
std::vector<uint8_t> srqSeen;
void recordSrq(uint8_t statusByte, void*) { srqSeen.push_back(statusByte); }

TEST_F(UsbLinkTest, TheServiceRequestTaskPollsOnlyWithACallbackAndSeesTheSensorsRequest) {
    USBHostTmc488Ctrl* c = plug(sensor_, 2);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->IsDeviceAttached());
    // Attaching may have sent class requests of its own; clearing the log leaves only the polls to
    // be counted.
    sensor_.ClearLog();
    taskDelay(100);
    EXPECT_TRUE(classRequests(sensor_).empty());   // no callback: no polling

    srqSeen.clear();
    c->installInterrupt(recordSrq, nullptr);
    taskDelay(100);
    auto polls = classRequests(sensor_);
    // 100 ticks are one second, which holds five polls 200 ms apart; one more or less is allowed
    // for where the first one falls.
    EXPECT_GE(polls.size(), 4u);   // every 200 ms
    EXPECT_LE(polls.size(), 6u);
    for (auto [request, value] : polls) {
        EXPECT_EQ(request, BRequestReadStatusByte);
        EXPECT_GE(value, 2);
        EXPECT_LE(value, 127);
    }
    ASSERT_FALSE(srqSeen.empty());
    EXPECT_EQ(srqSeen.back() & 0x40, 0);

    // *OPC sets bit 0 of the event status, *ESE 1 lets it through to bit 5 of the status byte, and
    // *SRE 32 turns that bit into a service request. The length leaves out the string's closing
    // zero.
    const uint8_t enable[] = "*ESE 1;*SRE 32;*OPC\n";
    ASSERT_EQ(c->DevDepMsgOut(1, sizeof enable - 1, enable), I_ERR_NO_ERROR);
    srqSeen.clear();
    // 30 ticks are 300 ms, longer than the 200 ms between polls, so at least one poll falls
    // inside.
    taskDelay(30);
    ASSERT_FALSE(srqSeen.empty());
    EXPECT_EQ(srqSeen.back() & 0x40, 0x40);   // RQS
    c->uninstallInterrupt();
}

TEST_F(UsbLinkTest, StatusTagsStayBetweenTwoAnd127) {
    USBHostTmc488Ctrl* c = plug(sensor_, 1);
    ASSERT_NE(c, nullptr);
    uint8_t b[10];
    uint32_t n = 0;
    // The tags 2 to 127 are 126 values, so 300 reads wrap twice.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(c->readStatusBytes(sizeof b, b, &n), I_ERR_NO_ERROR);
    EXPECT_EQ(n, 2u);
    for (auto [request, value] : classRequests(sensor_)) {
        if (request != BRequestReadStatusByte) continue;
        ASSERT_GE(value, 2);
        ASSERT_LE(value, 127);
    }
    EXPECT_EQ(c->readStatusBytes(1, b, &n), I_ERR_IO);   // two bytes do not fit in one
    EXPECT_EQ(c->readStatusBytes(0, b, &n), I_ERR_IO);
}

TEST_F(UsbLinkTest, DestructionEndsTheServiceRequestTask) {
    auto* c = new USBHostTmc488Ctrl(assembly_, 3);   // a second client of index 3, for this test
    TASK_ID srq = TASK_ID(ERROR);
    // Lets the newly spawned task run before it is looked up by name.
    kernelRunUntilIdle();
    for (TASK_ID t = taskNameToId("tSRQ3"); t != TASK_ID(ERROR);) {
        srq = t;
        break;
    }
    ASSERT_NE(srq, TASK_ID(ERROR));
    const uint32_t start = tickGet();
    delete c;
    // The task sleeps 200 ms, or 20 ticks, between looks, so deletion may take that long; one tick
    // is allowed on top.
    EXPECT_LE(tickGet() - start, 21u);   // at its next wake-up
}

}  // namespace
