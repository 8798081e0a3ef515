#include <gtest/gtest.h>

#include <vector>

#include "platform/board_host.h"
#include "platform/board_host_map.h"
#include "platform/bus.h"
#include "platform/kernel.h"
#include "src/utils/logging.h"
#include "src/utils/timebase_internal.h"

namespace {

// A time base that moves by `step` counts at every read.
struct FakeTimeBase {
    uint32_t now;
    uint32_t step;
    uint32_t reads = 0;
};

uint32_t readFake(void* ctx) {
    auto* tb = static_cast<FakeTimeBase*>(ctx);
    ++tb->reads;
    uint32_t value = tb->now;
    tb->now += tb->step;
    return value;
}

TEST(MicroDelay, WaitsInChunksOfAtMost65535Microseconds) {
    struct Case {
        uint32_t microseconds;
        uint32_t start;
        uint32_t expectedCounts;   // time base counts consumed
    } cases[] = {
        {0, 0, 0},
        {1, 0, 25 - 12},
        {65535, 0, 65535 * 25 - 12},
        {65536, 0, 65535 * 25 - 12 + 25 - 12},       // 65535 us, then 1 us
        {10, 0xFFFFFFF0u, 10 * 25 - 12},              // the lower word wraps
    };
    for (const Case& c : cases) {
        FakeTimeBase tb{c.start, 1};
        microDelayOn(c.microseconds, readFake, &tb);
        // Each chunk reads its start once, then until the wait is over.
        uint32_t chunks = (c.microseconds + 65534) / 65535;
        EXPECT_EQ(tb.now - c.start, c.expectedCounts + chunks) << c.microseconds;
    }
}

// The firmware reads the processor's time base, counting at 25 MHz once the
// board support selects the external timer clock: it follows the virtual
// clock, and a busy wait spends processor time, so micro_delay ends between
// two ticks and the tick does not move.
TEST(TimeBase, FollowsTheVirtualClockAndBusyWaitsEndBetweenTicks) {
    kernelInit(KernelClock::Virtual);
    boardHostReset();
    dcrWrite(DCR_CPC0_CR1, dcrRead(DCR_CPC0_CR1) | 0x00800000);   // external timer clock
    uint64_t before = 0, after = 0;
    tb_get(&before);
    kernelAdvance(3);
    tb_get(&after);
    EXPECT_NEAR(static_cast<double>(after - before), 3 * 25000000.0 / 100, 10);   // reads cost a little

    uint64_t tick = tickGet64();
    micro_delay(100000);
    uint64_t waited = 0;
    tb_get(&waited);
    EXPECT_EQ(tickGet64(), tick);
    EXPECT_GE(waited - after, 100000u * 25);
    EXPECT_LT(waited - after, 101000u * 25);
    kernelShutdown();
}

}  // namespace
