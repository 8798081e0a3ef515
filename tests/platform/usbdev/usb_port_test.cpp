// The PC's end of the cable on the simulated clock: a transfer's time limit
// is the meter's time spent refusing it, not the host's.
#include <cerrno>
#include <chrono>
#include <future>
#include <vector>

#include "platform/usbdev/usb_port.h"
#include "tests/platform/usbdev/sx2_chip_fixture.h"

namespace {

class UsbPortSimulatedTest : public Sx2ChipFixture {
protected:
    UsbPortSimulatedTest() { clock_ = KernelClock::Simulated; }
    void SetUp() override {
        Sx2ChipFixture::SetUp();
        writeReg(0x01, 0x00);   // on the bus
        ASSERT_TRUE(usbPortAttach(UsbSpeed::Full));
    }
    void TearDown() override {
        usbPortDetach();
        Sx2ChipFixture::TearDown();
    }
    // Takes FIFO2's three packets as the firmware's reads would.
    static void drainFifo2() {
        for (int i = 0; i < 3 * 64 / 2; ++i) (void)busRead16(SX2_PORT_FIFO2);
    }
    std::vector<uint8_t> data_ = std::vector<uint8_t>(4 * 64, 5);
};

TEST_F(UsbPortSimulatedTest, RefusedWhileTheMeterComputesOutlastsTheLimitInHostTime) {
    // The transfer waits for room behind three packets, its limit 20 ms.
    auto transfer = std::async(std::launch::async, [&] { return usbPortBulkOut(2, data_.data(), data_.size(), 20); });
    // The meter computes (the root task holds the CPU, no kernel call) ten
    // times as long in host time: its clock stands still meanwhile.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) {
    }
    EXPECT_EQ(transfer.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the transfer ended while the meter's time stood still";
    drainFifo2();
    UsbResult r = transfer.get();
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.bytes, data_.size());
}

TEST_F(UsbPortSimulatedTest, RefusedWhileTheMeterIdlesEndsAtTheLimit) {
    ASSERT_EQ(kernelSimulatedPaceSet(1000), OK);
    // The root task waits outside the CPU: the meter's clock runs on.
    UsbResult r = usbPortBulkOut(2, data_.data(), data_.size(), 2000);
    EXPECT_EQ(r.error, ETIMEDOUT);
    EXPECT_EQ(r.bytes, 3u * 64);
}

}  // namespace
