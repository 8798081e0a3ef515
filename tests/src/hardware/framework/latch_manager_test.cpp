// The latch manager: listing against a golden text, selection by name, and
// no register access without a selection.
#include <gtest/gtest.h>

#include "platform/bus.h"
#include "platform/kernel.h"
#include "src/hardware/framework/latch_manager.h"
#include "src/utils/logging.h"
#include "tests/support/output_capture.h"

namespace {

// Checks the latch manager with handles that reach a small block of RAM mapped onto the bus, so a
// test can set the registers directly and read back what a handle wrote. Names are registered with
// Add, SetActive chooses one, and GetValue and SetValue then act on that choice. The tests cover
// the listing, the choice and the values in turn.
constexpr BusAddr kLatchReg = 0x5F000000;

class LatchManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        SetV1PrintfLogThresholdLevel(logLevelFault);
        ASSERT_TRUE(busMap(kLatchReg, ram_.bytes().size(), &ram_));
    }
    void TearDown() override {
        busLogStop();
        busUnmap(&ram_);
        kernelShutdown();
    }
    BusRam ram_{16};
    MemMapAddress control_{kLatchReg, Address::RW, 0};
    MemMapAddress status_{kLatchReg + 4, Address::RW, 0};
    // The field covers bits 4 to 7 of the control register, so 0x0050 reads as 5.
    MaskedAddressHandle<uint16_t> mode_{&control_, 4, 4};
    PassThruAddressHandle<uint32_t> whole_{&status_};
};

TEST_F(LatchManagerTest, ListShowsEveryNameOnceInNameOrder) {
    OutputCapture out;
    LatchManager latches;
    EXPECT_FALSE(latches.List(true));   // nothing registered
    busWrite16(kLatchReg, 0x0050);           // the field holds 5
    busWrite32(kLatchReg + 4, 0x89ABCDEF);
    EXPECT_TRUE(latches.Add({"Status", &whole_}));
    EXPECT_TRUE(latches.Add({"Mode", &mode_}));
    EXPECT_TRUE(latches.Add({"Mode", &whole_}));   // keeps the first handle
    EXPECT_TRUE(latches.Add({"DAP Mode", &mode_}));
    // Reading the log empties it, so the comparison below sees the listing alone.
    out.log();
    EXPECT_TRUE(latches.List(true));
    // "Mode" shows 5 and not 0x89ABCDEF, so the second Add did not replace its handle. The names
    // were added in reverse order, which makes the sorting visible.
    EXPECT_EQ(out.log(),
              "DAP Mode = 0x0000 0000 0000 0005\n"
              "Mode = 0x0000 0000 0000 0005\n"
              "Status = 0x0000 0000 89AB CDEF\n");
    EXPECT_TRUE(latches.List(false));
    EXPECT_EQ(out.log(), "DAP Mode\nMode\nStatus\n");
}

TEST_F(LatchManagerTest, SelectionIsByExactNameAndFailuresKeepIt) {
    LatchManager latches;
    latches.Add({"Mode", &mode_});
    latches.Add({"Status", &whole_});
    const char* name = nullptr;
    uint64_t v = 0;

    busLogStart();
    EXPECT_FALSE(latches.GetActive(name));
    EXPECT_FALSE(latches.GetValue(v));
    EXPECT_FALSE(latches.SetValue(1));
    EXPECT_TRUE(busLogTake().empty());   // no register touched without a selection

    EXPECT_TRUE(latches.SetActive("Mode"));
    const struct {
        const char* name;
        bool ok;
    } tries[] = {{"mode", false}, {"MODE", false}, {"Mode ", false}, {"", false}, {"Status", true}};
    // The first four tries must leave "Mode" selected; the fifth moves the choice to "Status".
    const char* expected = "Mode";
    for (const auto& t : tries) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(latches.SetActive(t.name), t.ok);
        if (t.ok) expected = t.name;
        ASSERT_TRUE(latches.GetActive(name));
        EXPECT_STREQ(name, expected);
    }
}

TEST_F(LatchManagerTest, ValuesGoThroughTheSelectedHandle) {
    LatchManager latches;
    latches.Add({"Mode", &mode_});
    // The field starts at 0 with set bits at both ends of the register. Writing a value that ends
    // in E5 must store the 5 alone: 0xF00F becomes 0xF05F, and an E leaking into bits 8 to 11
    // would show.
    busWrite16(kLatchReg, 0xF00F);
    ASSERT_TRUE(latches.SetActive("Mode"));
    EXPECT_TRUE(latches.SetValue(0x1234567890ABCDE5ull));   // only the field's low bits stay
    EXPECT_EQ(busRead16(kLatchReg), 0xF05F);
    uint64_t v = 0;
    EXPECT_TRUE(latches.GetValue(v));
    EXPECT_EQ(v, 5u);
}

}  // namespace
