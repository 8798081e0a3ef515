// The FPGA's range line between the samples it looks at: samples that go
// by unlooked-at run its counts on exactly as samples that decide nothing,
// and a head following the line keeps each sample's range for a second look.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dap_fpga.h"

namespace {

DapFpgaSettings automaticLine() {
    DapFpgaSettings s;
    s.wexelOutput = s.wexelAuto = true;
    s.wexelUp = 6000;
    s.wexelDown = 500;
    s.wexelPreToHigh = 3;
    s.wexelPreToLow = 1;
    s.wexelFreeze = 2;
    s.wexelHoldoff = 5;
    return s;
}

// A code that decides nothing on `range`.
int16_t quiet(int range) { return range == 0 ? 0 : 8000; }

TEST(DapRangeLine, IdleSamplesRunTheCountsOnAsQuietOnes) {
    // After a decided switch, gaps of every length up to past the pre-switch,
    // freeze and hold-off; then the same codes, deciding or not, to both.
    const std::vector<int16_t> after = {7000, 100, 100, 7000, 100, 100, 100, 100, 100, 100, 100, 100, 7000, 7000};
    for (uint64_t gap = 0; gap <= 14; ++gap) {
        SCOPED_TRACE(gap);
        DapWexelRange stepped(automaticLine()), idled(automaticLine());
        stepped.step(7000);   // decides the switch up
        idled.step(7000);
        for (uint64_t i = 0; i < gap; ++i) stepped.step(quiet(stepped.current()));
        idled.idle(gap);
        ASSERT_EQ(idled.current(), stepped.current());
        for (size_t i = 0; i < after.size(); ++i) {
            const DapWexelRange::Step a = stepped.step(after[i]), b = idled.step(after[i]);
            EXPECT_EQ(b.range, a.range) << i;
            EXPECT_EQ(b.frozen, a.frozen) << i;
        }
    }
}

TEST(DapRangeLine, FollowerKeepsEachSamplesRangeAndStartsAgainOnNewSettings) {
    // The head's low-gain code on the lower range crosses the up threshold
    // at sample 10 (from the arm at 0): upper from 10 + 3 + 1.
    int calls = 0;
    DapRangeFollower follower([&calls](uint64_t n, int range) {
        ++calls;
        return DapSample{int16_t(range == 0 ? 0 : 8000), int16_t(n >= 10 ? 7000 : 0), 0};
    });
    DapFpgaSettings s = automaticLine();
    follower.arm(0, s);
    EXPECT_EQ(follower.sample(30).range, 1);
    EXPECT_EQ(calls, 31);   // every sample from the arm on was looked at
    for (uint64_t n : {0, 13, 14, 20}) EXPECT_EQ(follower.sample(n).range, n >= 14 ? 1 : 0) << n;
    follower.arm(40, s);   // the same settings: the line goes on
    EXPECT_EQ(follower.sample(40).range, 1);
    s.wexelPreToHigh = 0;   // new settings: the line starts again on the lower range
    follower.arm(50, s);
    EXPECT_EQ(follower.sample(50).range, 0);
    EXPECT_EQ(follower.sample(51).range, 1);
    s.wexelAuto = false;    // forced upper
    s.wexelRange = 1;
    follower.arm(60, s);
    EXPECT_EQ(follower.sample(60).range, 1);
}

}  // namespace
