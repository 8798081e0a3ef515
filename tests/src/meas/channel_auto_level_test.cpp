// The automatic trigger level of peak channel A: a quarter of the way up the
// powers the board held, measured again when unknown or for a single
// automatic measurement, and the trigger-loss watchdog's reload.
#include "auto_level_fixture.h"

namespace {

constexpr Qzl_GenericEnum TRIG_NORM = 0, TRIG_AUTO = 1, TRIG_AUTO_ONCE = 2;

class AutoLevelTest : public AutoLevelFixture {
protected:
    ChannelAB* a() { return ab[0]; }
    // Measures the level as the capture set-up asks for it; returns the
    // ticks it took.
    uint32_t levelTriggering(double aoiStart, double aoiEnd) {
        const uint32_t before = tickGet();
        inTask([&] { a()->channel_setUpAutoLevelTriggering(aoiStart, aoiEnd); });
        return tickGet() - before;
    }
};

TEST_F(AutoLevelTest, TheLevelIsAQuarterOfTheWayUpTheHeldPowers) {
    struct Case {
        int minCode, maxCode;
        double level, peak, min;
    } cases[] = {
        {1, 101, 26e-6, 101e-6, 1e-6},
        {-1, 100, 25e-6, 100e-6, 0.0},   // a negative smallest power counts as 0
        {-3, -2, 0.0, 0.0, 0.0},         // and so does a negative largest one
    };
    a()->trigData.trig_level_auto = TRIG_AUTO;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxCode);
        hold(0, c.minCode, c.maxCode);
        a()->autoData.trig_auto_level = INVALID_VALUE_MARKER;
        levelTriggering(-10e-6, 90e-6);
        EXPECT_NEAR(a()->autoData.trig_auto_level, c.level, 1e-11);
        EXPECT_NEAR(a()->autoData.peak_level, c.peak, 1e-11);
        EXPECT_NEAR(a()->autoData.min_level, c.min, 1e-11);
        EXPECT_EQ(istReadF64(IST_trig_autoLevel, 0), a()->autoData.trig_auto_level);
    }
}

TEST_F(AutoLevelTest, TheHoldsSettleASecondOnlyWhenTheyMustAndAKnownLevelIsKept) {
    a()->trigData.trig_level_auto = TRIG_AUTO;
    hold(0, 0, 40);
    a()->autoData.trig_auto_level = INVALID_VALUE_MARKER;
    EXPECT_GE(levelTriggering(0, 0), uint32_t(sysClkRateGet()));   // cleared, one second
    EXPECT_TRUE(a()->autoData.auto_delay_done);
    EXPECT_NEAR(a()->autoData.trig_auto_level, 10e-6, 1e-11);
    hold(0, 0, 80);
    EXPECT_EQ(levelTriggering(0, 0), 0u);   // known: kept, no wait
    EXPECT_NEAR(a()->autoData.trig_auto_level, 10e-6, 1e-11);
    a()->autoData.trig_auto_level = INVALID_VALUE_MARKER;   // forgotten, holds already settled
    EXPECT_EQ(levelTriggering(0, 0), 0u);
    EXPECT_NEAR(a()->autoData.trig_auto_level, 20e-6, 1e-11);
}

TEST_F(AutoLevelTest, ASingleAutomaticLevelIsMeasuredAnywayAndBecomesTheManualLevel) {
    setEnum(IST_trig_level_auto, 0, TRIG_AUTO_ONCE);
    a()->trigData.trig_level_auto = TRIG_AUTO_ONCE;
    a()->autoData.trig_auto_level = 5e-3;   // known
    a()->autoData.auto_delay_done = 1;
    hold(0, 1, 101);
    EXPECT_GE(levelTriggering(0, 0), uint32_t(sysClkRateGet()));
    EXPECT_NEAR(a()->autoData.trig_auto_level, 26e-6, 1e-11);
    EXPECT_NEAR(a()->trigData.trig_level, 26e-6, 1e-11);
    EXPECT_NEAR(istReadF64(IST_trig_level, 0), 26e-6, 1e-11);
    EXPECT_EQ(a()->trigData.trig_level_auto, TRIG_NORM);
    EXPECT_EQ(istReadEnum(IST_trig_level_auto, 0), TRIG_NORM);
    EXPECT_TRUE(a()->autoData.auto_level_done);
}

TEST_F(AutoLevelTest, TheWatchdogCoversTheCaptureAndItsSettlingInContinuousMeasurementOnly) {
    struct Case {
        channel_initiation_mode_t mode;
        double aoiStart, aoiEnd, delay;
        bool armed;
        int16_t reload;
    } cases[] = {
        {CONTINUOUS_MODE, -10e-6, 90e-6, 0.0, true, 1},   // 2.9001 s
        {CONTINUOUS_MODE, -10e-6, 90e-6, 1.0, true, 2},   // start clamped to 0: 3.90009 s
        {CONTINUOUS_MODE, 0.0, 0.0, 0.0, true, 1},        // 2.9 s
        {CONTINUOUS_MODE, -1.0, 1.0, 0.0, true, 3},       // 4.9 s
        {WAIT_MODE, -10e-6, 90e-6, 0.0, false, 0},
    };
    a()->trigData.trig_level_auto = TRIG_AUTO;
    a()->autoData.trig_auto_level = 1e-3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reload);
        a()->autoData = {1e-3, 0, 1, 0, 0, 0, 0, 0, {}};
        a()->channel_init_mode = c.mode;
        a()->trigData.trig_delay = c.delay;
        levelTriggering(c.aoiStart, c.aoiEnd);
        EXPECT_EQ(a()->autoData.do_trigger_loss_monitoring, c.armed);
        EXPECT_EQ(a()->autoData.trigger_watchdog_max, c.reload);
        EXPECT_EQ(a()->autoData.trigger_watchdog, c.reload);
    }
}

// The capture set-up of a channel triggering on its own signal with an
// automatic level measures it and triggers the board on it.
TEST_F(AutoLevelTest, TheCaptureSetUpTriggersOnTheMeasuredLevel) {
    setEnum(IST_trig_source, 0, INTernal1);
    setEnum(IST_trig_level_auto, 0, TRIG_AUTO);
    onlyGate0(0, 0, 10e-6);
    a()->autoData.trig_auto_level = INVALID_VALUE_MARKER;
    hold(0, 1, 101);
    setUpCapture(0);
    EXPECT_NEAR(a()->autoData.trig_auto_level, 26e-6, 1e-11);
    const std::vector<uint32_t> trigger = last(0, DAPMsg::HOST_MSG_TRIGGER_PARAMS);
    ASSERT_GE(trigger.size(), 5u);
    EXPECT_EQ(trigger[4], floatBits(float(a()->autoData.trig_auto_level)));
}

}  // namespace
