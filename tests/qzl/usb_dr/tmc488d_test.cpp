// The class's interface object: a second open, service requests on
// interrupt-IN (accumulated bits, the minimum spacing), the status and
// control codes, endpoint halts, a query that follows the attach at once,
// and a close that ends every thread.
#include <string>

#include "platform/io_system.h"
#include "qzl/usb_dr/tmc488d_rx.h"
#include "qzl/usb_dr/tmc488d_tx.h"
#include "tests/qzl/usb_dr/tmc488_fixture.h"

namespace {

class Tmc488Test : public Tmc488Fixture {};

TEST_F(Tmc488Test, ASecondOpenLeavesTheFirstAlone) {
    MSG_Q_ID q = t->intInQ.load();
    named_mutex* stb = t->stbMutex;
    t->addressStatus = 0x80;
    EXPECT_EQ(tmc488_open(0, h, nullptr), nullptr);
    EXPECT_EQ(tmc488Driver.hTmc488[0], t);
    EXPECT_EQ(t->intInQ.load(), q);
    EXPECT_EQ(t->stbMutex, stb);
    EXPECT_EQ(t->addressStatus, 0x80);
}

TEST_F(Tmc488Test, AServiceRequestLeavesOnInterruptIn) {
    ASSERT_TRUE(enumerate(UsbSpeed::High));
    bool locked = false;
    tmc488_generateSRQ(t, 0x40, &locked);
    auto got = notifications(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::vector<uint8_t>{0x81, 0x40}));
}

TEST_F(Tmc488Test, RequestsThatFindTheQueueFullLeaveAsOne) {
    ASSERT_TRUE(enumerate(UsbSpeed::Full));
    // A caller more urgent than the interrupt-IN thread fills its queue.
    // The first goes straight to the waiting thread, eight wait in its queue.
    constexpr size_t kSent = TMC488_INTIN_QUEUE + 1;
    uint8_t pending = 0;
    TaskRun caller;
    caller.fn = [&] {
        bool locked = false;
        for (size_t i = 0; i < kSent; ++i) tmc488_generateSRQ(t, 0x40, &locked);
        for (uint8_t bit : {0x01, 0x02, 0x04}) tmc488_generateSRQ(t, bit, &locked);
        pending = t->m_StatusByte;
    };
    caller.start("tSrq", kOpenerPriority - 10);
    ASSERT_TRUE(kernelRunUntil([&] { return caller.done; }));
    EXPECT_EQ(pending, 0x07);
    auto got = notifications(kSent + 1);
    ASSERT_EQ(got.size(), kSent + 1);
    EXPECT_EQ(got[kSent - 1], (std::vector<uint8_t>{0x81, 0x40}));
    EXPECT_EQ(got.back(), (std::vector<uint8_t>{0x81, 0x07}));
    // Full speed: never three notifications within 2000 microseconds.
    std::vector<uint64_t> at = writeTimes();
    ASSERT_EQ(at.size(), kSent + 1);
    for (size_t i = 2; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 2], 2000u * 25) << i;
}

TEST_F(Tmc488Test, StatusCodes) {
    ASSERT_TRUE(enumerate(UsbSpeed::High));
    struct Case {
        int32_t command;
        int result;
        int32_t answer;
    };
    t->addressStatus = 0xC0;
    const Case cases[] = {{IOS_ADDRESS_STATUS, 0, 0xC0}, {IOS_SUSPEND_STATUS, 0, 0}, {IOS_CONNECT, 0, 1},
                          {IOS_SPEED_STATUS, 0, 1},      {IOS_DMA_DIRECTION, 0, 3},  {35, 73, -5}};
    for (const Case& c : cases) {
        int32_t io[2] = {c.command, 0};
        int32_t answer = -5;
        bool locked = false;
        EXPECT_EQ(tmc488_iosStatus(t, io, &answer, &locked), c.result) << c.command;
        EXPECT_EQ(answer, c.answer) << c.command;
    }
    int32_t io[2] = {IOS_RECEIVED_PACKET_COUNT, 0};
    int32_t answer = -5;
    bool locked = false;
    EXPECT_EQ(tmc488_iosStatus(t, io, &answer, &locked), 0);
    EXPECT_EQ(answer, usbll_nBulkOutPacketsReceived());
}

TEST_F(Tmc488Test, ControlCodesAndHalts) {
    ASSERT_TRUE(enumerate(UsbSpeed::High));
    t->localRemoteState = RemoteState;
    t->addressStatus = 0x80;
    bool locked = false;
    int32_t toLocal[2] = {IOC_RETURN_TO_LOCAL, 0};
    EXPECT_EQ(tmc488_iocControl(t, toLocal, &locked), 0);
    EXPECT_EQ(t->localRemoteState, LocalState);
    int32_t other[2] = {5, 0};
    EXPECT_EQ(tmc488_iocControl(t, other, &locked), 73);
    EXPECT_EQ(tmc488_stall(ControlEndpoint), 73);
    EXPECT_EQ(tmc488_stall(InterruptEndpoint), 73);
    EXPECT_EQ(tmc488_stall(BulkInEndpoint), 0);
    uint8_t st[2] = {};
    EXPECT_EQ(usbPortControl({0x82, 0x00, 0, 0x86, 2}, st, kHostMs).error, 0);
    EXPECT_EQ(st[0] & 1, 1);
    EXPECT_EQ(tmc488_unstall(BulkInEndpoint), 0);
}

// The transport thread takes the attach and the enumeration up late, here
// after a parser more urgent than it has answered the first query: the bus
// coming back is no suspend that aborts the answer's transfer, and the
// speed set-up leaves the answer in FIFO6 (the FIFOs of the new session were
// emptied as it began).
TEST_F(Tmc488Test, TheFirstQueryIsAnsweredWhenTheTransportTakesTheAttachUpLate) {
    ASSERT_TRUE(usbPortAttach(UsbSpeed::High));
    ASSERT_EQ(usbPortEnumerate(kHostMs), 0);   // no task has run since the attach
    const std::string q = "*IDN?\n", a = "+1.0E-03\n";
    std::vector<uint8_t> m = {MSGID_DEV_DEP_MSG_OUT, 1, 0xFE, 0, uint8_t(q.size()), 0, 0, 0, BOH_EOM_BIT, 0, 0, 0};
    m.insert(m.end(), q.begin(), q.end());
    m.resize(20);
    const std::vector<uint8_t> ask = {MSGID_REQUEST_DEV_DEP_MSG_IN, 2, 0xFD, 0, 100, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(usbPortBulkOut(BulkOutEndpt, m.data(), m.size(), kHostMs).error, 0);
    ASSERT_EQ(usbPortBulkOut(BulkOutEndpt, ask.data(), ask.size(), kHostMs).error, 0);
    std::string got;
    TaskRun parser;
    parser.fn = answerOneQuery(got, a);
    ASSERT_TRUE(runToEnd(parser, "tParser", kOpenerPriority - 10));   // above the transport thread
    EXPECT_EQ(got, q);
    kernelRunUntilIdle();   // the transport takes the attach and the enumeration up
    std::vector<uint8_t> in(512);
    UsbResult answer = usbPortBulkIn(BulkInEndpt, in.data(), in.size(), kHostMs);
    ASSERT_EQ(answer.error, 0);
    ASSERT_EQ(answer.bytes, 12 + a.size());   // the header and the answer, no pad
    EXPECT_EQ(in[1], 2);
    EXPECT_EQ(std::string(in.begin() + 12, in.begin() + long(answer.bytes)), a);
}

TEST_F(Tmc488Test, CloseEndsItsThreadsAndWakesASleepingParser) {
    std::atomic<bool> woke{false};
    TaskRun parser;
    named_csem* sem = t->waitRxSem;
    parser.fn = [&] {
        inet_waitSemaphore(sem, -1);
        woke = true;
    };
    parser.start("tParser");
    kernelRunUntilIdle();
    EXPECT_FALSE(woke);
    EXPECT_EQ(tmc488_close(t), 0);
    t = nullptr;
    kernelRunUntilIdle();
    EXPECT_TRUE(woke);
    EXPECT_EQ(tmc488Driver.hTmc488[0], nullptr);
    EXPECT_EQ(inet_semaphoreCount(), semaphoresBefore);
    EXPECT_EQ(inet_mutexCount(), mutexesBefore);
    EXPECT_EQ(usbtl_queueBulkOutCompleteMsg(), 73);   // the transport thread is gone
    t = tmc488_open(0, h, nullptr);   // the slot can be filled again
    EXPECT_NE(t, nullptr);
}

TEST_F(Tmc488Test, TheClassIsAnIoSystemDeviceOnce) {
    EXPECT_EQ(tmc488_init(), 1);
    DEV_HDR* dev = iosDevFind(TMC488_DEVICE_NAME);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(tmc488_init(), 1);   // a second call adds no second driver
    EXPECT_EQ(iosDevFind(TMC488_DEVICE_NAME), dev);
    EXPECT_EQ(UsbBoard::traced("hist_init").size(), 1u);   // the history starts afresh
    // A file is one on the driver's object, with its core handle; with no
    // close routine the close of the file leaves the object.
    int fd = iosOpen(TMC488_DEVICE_NAME, 2, 0);
    ASSERT_NE(fd, ERROR);
    EXPECT_EQ(tmc488Driver.hTmc488[0], t);
    EXPECT_EQ(t->drvrCoreHandle, h);
    EXPECT_EQ(iosIoctl(fd, int(GENUSB_IOCTL_SET_OPEN_PARMS), nullptr), ERROR);
    EXPECT_EQ(iosClose(fd), OK);
    EXPECT_EQ(tmc488Driver.hTmc488[0], t);
    // Without the driver's object there is no file, and none is made that
    // would keep the driver's own open out.
    ASSERT_EQ(tmc488_close(t), 0);
    t = nullptr;
    EXPECT_EQ(iosOpen(TMC488_DEVICE_NAME, 2, 0), ERROR);
    EXPECT_EQ(tmc488Driver.hTmc488[0], nullptr);
    t = tmc488_open(0, h, nullptr);
    EXPECT_NE(t, nullptr);
    EXPECT_EQ(iosDrvRemove(dev->drvNum, true), OK);
    t = tmc488Driver.hTmc488[0];   // the tear-down closes it
}

}  // namespace
