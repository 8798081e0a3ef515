/*
 * Drives the flash socket and its MTD against a simulated AMD device, from registration to writes,
 * erases and faults. The fixture registers a socket, initialises it and has the MTD identify the
 * chip, in that order; the tests then work through flash_.write and flash_.erase. The simulated
 * device, reached by fsf(), injects the faults and shows the contents and erase counts.
 */
#include "bsp/tffs_socket.h"

#include "bsp/flash_amd.h"
#include "tests/bsp/flash_fixture.h"

namespace {

class MtdTest : public FlashTest {
protected:
    void SetUp() override {
        FlashTest::SetUp();
        flReset();
        ASSERT_EQ(rfaRegister(), FL_OK);
        flash_.socket = flSocketOf(0);
        ASSERT_EQ(flash_.socket->initSocket(flash_.socket), FL_OK);
        ASSERT_EQ(flAmd64xdMTDIdentify(&flash_), FL_OK);
    }
    void TearDown() override {
        flReset();
        FlashTest::TearDown();
    }
    FlFlash flash_;
};

TEST_F(MtdTest, SocketAndIdentification) {
    EXPECT_STREQ(flash_.socket->name, "RFA");
    EXPECT_EQ(flash_.socket->windowBase, 0xFE000u);
    EXPECT_EQ(flash_.socket->windowSize, 2048u);
    EXPECT_EQ(flash_.type, AmdFlash::kDeviceCode);
    EXPECT_EQ(flash_.noOfChips, 1);
    EXPECT_EQ(flash_.chipSize, 0x800000u);
    EXPECT_EQ(flash_.erasableBlockSize, 0x10000u);
    EXPECT_EQ(flash_.busWidth, 16);
    EXPECT_TRUE(fsf().inReadMode());
    // SetUp already took one socket, so FL_SOCKETS - 1 more registrations fit and the next is
    // refused.
    for (int i = 1; i < FL_SOCKETS; ++i) EXPECT_EQ(rfaRegister(), FL_OK);
    EXPECT_EQ(rfaRegister(), FL_TOO_MANY_DRIVES);
}

TEST_F(MtdTest, WriteAndEraseWithCommandBytesInBothHalves) {
    auto data = FlashTest::pattern(64, 3);
    ASSERT_EQ(flash_.write(&flash_, 0x30000, data.data(), 64), FL_OK);
    EXPECT_EQ(fsf().peek(0x30000, 64), data);
    EXPECT_TRUE(fsf().inReadMode());
    ASSERT_EQ(flash_.erase(&flash_, 3, 1), FL_OK);
    EXPECT_TRUE(sectorBlank(fsf(), 3));
    EXPECT_EQ(fsf().eraseCount(3), 1u);
}

TEST_F(MtdTest, WriteThatDoesNotVerifyIsAFault) {
    fsf().setVerifyFailures(5, 1);
    fsf().poke(0x50000, {0});
    // The sector is erased first, so the write starts on blank flash and only the injected verify
    // failure can make it fail.
    ASSERT_EQ(flash_.erase(&flash_, 5, 1), FL_OK);
    auto data = FlashTest::pattern(16, 3);
    EXPECT_EQ(flash_.write(&flash_, 0x50000, data.data(), 16), FL_WRITE_FAULT);
}

struct EraseFaultCase {
    const char* what;
    bool dq5, hang;
};

TEST_F(MtdTest, EraseFaultsGive29WithinTheEraseBudget) {
    const EraseFaultCase cases[] = {{"DQ5", true, false}, {"never ends", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fsf().clearFaults();
        fsf().failEraseDq5(7, c.dq5);
        fsf().hangErase(c.hang);
        uint64_t before = hostCpuTimeNs();
        EXPECT_EQ(flash_.erase(&flash_, 6, 2), FL_WRITE_FAULT);
        double seconds = static_cast<double>(hostCpuTimeNs() - before) / 1e9;
        EXPECT_LE(seconds, 100.0);
        // Both faults return the same code, so the time tells them apart: a hung erase must be
        // waited for, not given up at once.
        if (c.hang) {
            EXPECT_GE(seconds, 12.0);
        }
        EXPECT_EQ(fsf().eraseCount(6), 1u);
        fsf().clearFaults();
        // the device is back in read mode once the running erase ends
        ASSERT_EQ(flash_.erase(&flash_, 7, 1), FL_OK);
    }
}

}  // namespace
