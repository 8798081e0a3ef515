// Hostile traffic on the USB port: random messages and garbage, short
// headers, requests for responses, a cable pulled in the middle of a
// transfer. Bounded rounds, seeded; afterwards the port still carries a
// message whole. A halt left by a bad header goes with the cable.
#include <atomic>
#include <thread>

#include "platform/splitmix64.h"
#include "tests/qzl/usb_dr/usb_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class UsbHostileTest : public UsbLinkFixture {
protected:
    // What the class layer does for a transfer it gives up (abort bulk OUT).
    void abortBulkOut() {
        usbll_stallEndpoint(BulkOutEndpt, false);
        uint32_t moved = 0, drained = 0;
        usbll_abortRead(BulkOutEndpt, &moved);
        usbll_drainFifo(BulkOutEndpt, &drained);
        int key = intLock();
        usbll.bulkOutTransferInProgress = usbll.needToCopyHeader = false;
        usbll.nFifoBytesToDrain = 0;
        intUnlock(key);
        cbuf_reset(rx_);
        clearHalt(2);
    }
    void recover() {
        kernelRunUntilIdle();
        // A request for a response with no query in hand is a protocol
        // error the parser would release; this fixture stands in for it.
        usb_mepeInit(&usbHandle_);
        if (usbll.bulkOutTransferInProgress || usbll.needToCopyHeader) abortBulkOut();
        if (endpointHalted(2)) clearHalt(2);
        int key = intLock();
        received.clear();
        intUnlock(key);
    }
    uint64_t seed_ = 0x5EED0F0D;
    uint64_t next(uint64_t n) { return splitmix64Next(seed_) % n; }
};

TEST_F(UsbHostileTest, RandomTrafficLeavesThePortWorking) {
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    for (int round = 0; round < 60; ++round) {
        Bytes b;
        switch (next(5)) {
        case 0: {   // a message of random length
            uint32_t n = uint32_t(1 + next(6000));
            b = bulkOutHeader(1, uint8_t(1 + next(255)), n);
            for (uint32_t i = 0; i < ((n + 3) & ~3u); ++i) b.push_back(uint8_t(next(256)));
            break;
        }
        case 1:   // garbage
            for (uint64_t i = 0, n = 1 + next(700); i < n; ++i) b.push_back(uint8_t(next(256)));
            break;
        case 2:   // a short header
            b = bulkOutHeader(1, 9, uint32_t(next(100)));
            b.resize(1 + next(11));
            break;
        case 3:   // a request for a response
            b = bulkOutHeader(MSGID_REQUEST_DEV_DEP_MSG_IN, uint8_t(1 + next(255)), uint32_t(next(5000)), 0);
            break;
        default: {   // the cable pulled while a long message goes
            Bytes big = bulkOutHeader(1, 3, 200000);
            big.resize(12 + 200000, 0x33);
            std::atomic<bool> ended{false};
            std::thread host([&] {
                usbPortBulkOut(2, big.data(), big.size(), 2000);
                ended = true;
            });
            kernelRunUntil([] { return false; }, 5);
            usbPortDetach();
            kernelRunUntil([&] { return ended.load(); });   // the host's interrupts need the CPU
            host.join();
            ASSERT_TRUE(attachAndEnumerate(next(2) ? UsbSpeed::High : UsbSpeed::Full)) << round;
            break;
        }
        }
        if (!b.empty()) usbPortBulkOut(2, b.data(), b.size(), 100);   // refused data may stay refused
        usbll.bulkInTransferInProgress = false;
        recover();
    }
    // The port still works: a message arrives whole.
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    recover();
    Bytes msg = bulkOutHeader(1, 77, 8);
    msg.insert(msg.end(), {'*', 'I', 'D', 'N', '?', '\n', 0, 0});
    ASSERT_EQ(usbPortBulkOut(2, msg.data(), msg.size(), kHostMs).error, 0);
    Bytes want = {RxTokenData, 0, 0, 0};
    want.insert(want.end(), msg.begin(), msg.end());
    EXPECT_EQ(takeReceived(want.size()), want);
}

TEST_F(UsbHostileTest, HaltLeftByABadHeaderGoesWithTheCable) {
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    Bytes bad = bulkOutHeader(1, 5, 4);
    bad[2] = 0;   // bTagInverse wrong: Bulk-OUT halts
    bad.resize(16, 0);
    usbPortBulkOut(2, bad.data(), bad.size(), 100);
    kernelRunUntilIdle();
    ASSERT_TRUE(endpointHalted(2));
    // No CLEAR_FEATURE: the cable pulled and plugged at a full-speed port.
    usbPortDetach();
    kernelRunUntilIdle();
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::Full));
    EXPECT_FALSE(endpointHalted(2));
    usb_mepeInit(&usbHandle_);
    int key = intLock();
    received.clear();
    intUnlock(key);
    Bytes msg = bulkOutHeader(1, 6, 8);
    msg.insert(msg.end(), {'*', 'I', 'D', 'N', '?', '\n', 0, 0});
    ASSERT_EQ(usbPortBulkOut(2, msg.data(), msg.size(), kHostMs).error, 0);
    Bytes want = {RxTokenData, 0, 0, 0};
    want.insert(want.end(), msg.begin(), msg.end());
    EXPECT_EQ(takeReceived(want.size()), want);
}

}  // namespace
