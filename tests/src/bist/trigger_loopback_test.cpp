// The rear Trig Out to Trig In loop-back on channel A's acquisition board,
// with and without the cable in the simulated motherboard, with channel A's
// task running on the virtual clock.
#include "platform/motherboard.h"
#include "src/bist/board_tests.h"
#include "tests/src/bist/path_test_fixture.h"

namespace {

using TriggerLoopback = PathTestFixture;

TEST_F(TriggerLoopback, PassesWithTheCableFailsWithoutAfterFiveAttempts) {
    struct Case {
        bool cable;
        uint16_t answer;
    } const cases[] = {{true, 0}, {false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cable);
        MbConditions conditions = motherboardConditions();
        conditions.trigLoopbackCable = c.cable;
        motherboardSetConditions(conditions);
        ab[0]->channel_init_mode = CONTINUOUS_MODE;
        const uint64_t before = tickGet64();
        uint16_t answer = 9;
        inTask([&] { answer = bist_measurementBoard(CHANNEL_A, 4, 0); });
        EXPECT_EQ(answer, c.answer);
        const uint64_t attempt = sysClkRateGet() / 5 + 20;   // the pause and the high and low edges
        if (!c.cable) {
            EXPECT_GE(tickGet64() - before, 5 * attempt);
            EXPECT_LT(tickGet64() - before, 6 * attempt);
        }
        EXPECT_EQ(ab[0]->channel_init_mode, CONTINUOUS_MODE);
        EXPECT_EQ(ab[0]->mode, CW_MODE);
    }
}

}  // namespace
