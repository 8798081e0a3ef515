// A window's result from its channels: the functions with offset, hold and
// relative, the limit test, FETCh's wait, and the recorder output it drives.
#include <atomic>
#include <cfloat>

#include "calc_fixture.h"
#include "src/meas/neighbour_services.h"

namespace {

constexpr int FP_DBM = 0, FP_WATTS = 1;

class WindowTest : public CalcFixture {
protected:
    bool traced(const std::vector<std::string>& t, const std::string& s) { return has(t, s); }
};

struct MathsCase {
    const char* what;
    function_t f;
    double a, b;
    int units;
    double want;
    const char* logCondition;   // the display call made for LOG_ERROR, or none
};

TEST_F(WindowTest, FunctionsCombineTheirFeeds) {
    const MathsCase cases[] = {
        {"A/B", FUNCTION_A_OVER_B, 4e-3, 2e-3, FP_DBM, 2.0, "clearCondition 9 0"},
        {"B = 0 W", FUNCTION_A_OVER_B, 4e-3, 0.0, FP_DBM, DBL_MAX, "clearCondition 9 0"},
        {"A-B, A = B, dBm", FUNCTION_A_MINUS_B, 3e-3, 3e-3, FP_DBM, 0.0, "setCondition 9 0"},
        {"A-B, A = B, W", FUNCTION_A_MINUS_B, 3e-3, 3e-3, FP_WATTS, 0.0, "clearCondition 9 0"},
        {"A-B negative", FUNCTION_A_MINUS_B, 1e-3, 3e-3, FP_DBM, -2e-3, "clearCondition 9 0"},
        {"B-A", FUNCTION_B_MINUS_A, 1e-3, 3e-3, FP_DBM, 2e-3, "clearCondition 9 0"},
        {"A overload", FUNCTION_A_OVER_B, INVALID_VALUE_MARKER, 1e-3, FP_DBM, INVALID_VALUE_MARKER, nullptr},
        {"B never measured", FUNCTION_A_MINUS_B, 1e-3, NO_RESULT_MARKER, FP_DBM, INVALID_VALUE_MARKER, nullptr},
    };
    for (const MathsCase& c : cases) {
        SCOPED_TRACE(c.what);
        setEnum(IST_fpUnits, UPPER_WINDOW, c.units);
        setFunction(UPPER_WINDOW, c.f);
        ab[CHANNEL_B]->cwMeas.cwData.average = c.b;
        ab[CHANNEL_B]->dataValid = 1;
        kernelRunUntilIdle();
        setF64(IST_preRel_measurement, UPPER_WINDOW, -1.0);
        callTrace_take();
        resultHandled(CHANNEL_A, c.a);
        auto t = callTrace_take();
        EXPECT_EQ(final(UPPER_WINDOW), c.want);
        if (c.logCondition != nullptr) {
            EXPECT_TRUE(traced(t, c.logCondition));
            EXPECT_EQ(istReadF64(IST_preRel_measurement, UPPER_WINDOW), c.want);   // no offset, hold, relative
        } else {
            EXPECT_FALSE(traced(t, "setCondition 9 0") || traced(t, "clearCondition 9 0"));
            EXPECT_EQ(istReadF64(IST_preRel_measurement, UPPER_WINDOW), -1.0);     // overload: not updated
        }
    }
}

TEST_F(WindowTest, OffsetThenHoldThenRelative) {
    IstSafeWriteBool(IST_calc_gain_state, 1, UPPER_WINDOW);
    setF64(IST_calc_gain_mag, UPPER_WINDOW, 2.0);
    resultHandled(CHANNEL_A, 1e-3);
    EXPECT_DOUBLE_EQ(final(UPPER_WINDOW), 2e-3);
    EXPECT_DOUBLE_EQ(istReadF64(IST_preRel_measurement, UPPER_WINDOW), 2e-3);
    IstSafeWriteBool(IST_calc_rel_state, 1, UPPER_WINDOW);
    setF64(IST_calc_rel_mag_watts, UPPER_WINDOW, 4e-3);
    resultHandled(CHANNEL_A, 1e-3);
    EXPECT_DOUBLE_EQ(final(UPPER_WINDOW), 0.5);
    EXPECT_DOUBLE_EQ(istReadF64(IST_preRel_measurement, UPPER_WINDOW), 2e-3);
    setF64(IST_calc_rel_mag_watts, UPPER_WINDOW, 0.0);
    resultHandled(CHANNEL_A, 1e-3);
    EXPECT_EQ(final(UPPER_WINDOW), DBL_MAX);
}

TEST_F(WindowTest, MaximumAndMinimumHold) {
    setEnum(IST_meas_hold, UPPER_WINDOW, HOLD_MAX);
    window(UPPER_WINDOW)->measHoldChange(window(UPPER_WINDOW));
    const double results[] = {1e-3, 3e-3, 2e-3}, held[] = {1e-3, 3e-3, 3e-3};
    for (int i = 0; i < 3; ++i) {
        resultHandled(CHANNEL_A, results[i]);
        EXPECT_EQ(final(UPPER_WINDOW), held[i]) << i;
    }
    window(UPPER_WINDOW)->resetMinMax(window(UPPER_WINDOW));
    resultHandled(CHANNEL_A, 2e-3);
    EXPECT_EQ(final(UPPER_WINDOW), 2e-3);
    setEnum(IST_meas_hold, UPPER_WINDOW, HOLD_MIN);
    window(UPPER_WINDOW)->measHoldChange(window(UPPER_WINDOW));
    for (double p : {5e-3, 4e-3, 6e-3}) resultHandled(CHANNEL_A, p);
    EXPECT_EQ(final(UPPER_WINDOW), 4e-3);
}

TEST_F(WindowTest, LimitsPassAtTheLimitAndCountFailures) {
    setEnum(IST_calc_lim_clear_auto, UPPER_WINDOW, LIM_CLEAR_AUTO_OFF);
    IstSafeWriteBool(IST_calc_lim_state, 1, UPPER_WINDOW);
    setF64(IST_calc_lim_low, UPPER_WINDOW, 1e-3);
    setF64(IST_calc_lim_upp, UPPER_WINDOW, 2e-3);
    const uint32_t overBit = 1u << 20, underBit = 1u << 16;
    struct {
        double p;
        uint16_t fco;
        bool fail;
        uint32_t marks;
    } steps[] = {
        {2e-3, 0, false, 0},                       // equal to the upper limit: passes
        {2.1e-3, 1, true, overBit},                // above
        {0.5e-3, 2, true, overBit | underBit},     // below (the over mark still waits for the display)
        {INVALID_VALUE_MARKER, 3, true, overBit | underBit},   // overload: above every limit
    };
    for (const auto& s : steps) {
        resultHandled(CHANNEL_A, s.p);
        EXPECT_EQ(istReadU16(IST_calc_lim_fco, UPPER_WINDOW), s.fco) << s.p;
        EXPECT_EQ(istReadBool(IST_calc_lim_fail, UPPER_WINDOW), s.fail) << s.p;
        EXPECT_EQ(window(UPPER_WINDOW)->changedConditions, s.marks) << s.p;
    }
    // Clearing once: flag and count cleared before the next test, then off.
    setEnum(IST_calc_lim_clear_auto, UPPER_WINDOW, LIM_CLEAR_AUTO_ONCE);
    resultHandled(CHANNEL_A, 1.5e-3);
    EXPECT_EQ(istReadU16(IST_calc_lim_fco, UPPER_WINDOW), 0);
    EXPECT_FALSE(istReadBool(IST_calc_lim_fail, UPPER_WINDOW));
    EXPECT_EQ(istReadEnum(IST_calc_lim_clear_auto, UPPER_WINDOW), LIM_CLEAR_AUTO_OFF);
    // Shown by the display's poll: the over-limit indicator of the upper
    // window's object and IST_limits.
    display_setWindowFormat(0, SINGLE_NUMERIC);
    window(UPPER_WINDOW)->lastConditions = 0;
    window(UPPER_WINDOW)->changedConditions = 0;
    resultHandled(CHANNEL_A, 2.5e-3);
    callTrace_take();
    window(UPPER_WINDOW)->conditionChange(window(UPPER_WINDOW));
    EXPECT_TRUE(has(callTrace_take(), "meas_window 0 showIndicator 5"));
    EXPECT_EQ(istReadEnum(IST_limits, UPPER_WINDOW), LIMITS_OVER);
}

// FETCh's wait, called from the test's task (priority 0): CALC runs while it waits.
int publishLater(long c, long ticks, long, long, long, long, long, long, long, long) {
    taskDelay(static_cast<int>(ticks));
    channels[c]->cwMeas.cwData.average = 7e-3;
    channels[c]->dataValid = 1;
    channels[c]->channel_updateMeasurement();
    return 0;
}

TEST_F(WindowTest, WaitMeasCompleteAtOnceNextResultStaleAndTimeOut) {
    windowInst_t* w = window(UPPER_WINDOW);
    // Nothing running and no valid result: stale, at once.
    EXPECT_EQ(w->waitMeasComplete(w, 100), HAP_DATA_CORRUPT_OR_STALE);
    // A valid result and nothing running: at once.
    resultHandled(CHANNEL_A, 1e-3);
    EXPECT_EQ(w->waitMeasComplete(w, 100), hap_OK);
    // A single-triggered valid result while measuring: at once.
    calculate->measInProgressChange(calculate, CHANNEL_A, 1);
    IstSafeWriteEnum(IST_acquisitionMode, ACQ_SINGLE_TRIG, CHANNEL_A);
    uint32_t t0 = tickGet();
    EXPECT_EQ(w->waitMeasComplete(w, 100), hap_OK);
    EXPECT_EQ(tickGet(), t0);
    // Free run: waits for the next result, 5 ticks later.
    IstSafeWriteEnum(IST_acquisitionMode, ACQ_FREE_RUN, CHANNEL_A);
    taskSpawn("pub", 120, 0, 4000, publishLater, CHANNEL_A, 5);
    t0 = tickGet();
    EXPECT_EQ(w->waitMeasComplete(w, 100), hap_OK);
    EXPECT_EQ(tickGet() - t0, 5u);
    EXPECT_EQ(final(UPPER_WINDOW), 7e-3);
    EXPECT_FALSE(window_hasWaiter(w, taskIdSelf()));
    // No result comes: time-out after exactly the ticks given; the slot is given back.
    t0 = tickGet();
    EXPECT_EQ(w->waitMeasComplete(w, 30), hap_systemError);
    EXPECT_EQ(tickGet() - t0, 30u);
    EXPECT_FALSE(window_hasWaiter(w, taskIdSelf()));
}

// Tasks waiting on one window at once, more of them than it has slots: the
// one result wakes every one, each with hap_OK.
std::atomic<int> woken{0};
int waitOnUpper(long, long, long, long, long, long, long, long, long, long) {
    windowInst_t* w = calculate->windows[UPPER_WINDOW];
    if (w->waitMeasComplete(w, 1000) == hap_OK) ++woken;
    return 0;
}

TEST_F(WindowTest, OneResultWakesEveryTaskWaitingOnTheWindow) {
    windowInst_t* w = window(UPPER_WINDOW);
    resultHandled(CHANNEL_A, 1e-3);
    calculate->measInProgressChange(calculate, CHANNEL_A, 1);
    IstSafeWriteEnum(IST_acquisitionMode, ACQ_FREE_RUN, CHANNEL_A);
    woken = 0;
    constexpr int WAITERS = WINDOW_MAX_WAITERS + 2;
    for (int i = 0; i < WAITERS; ++i) taskSpawn("wait", 110, 0, 4000, waitOnUpper);
    taskSpawn("pub", 120, 0, 4000, publishLater, CHANNEL_A, 5);
    const uint32_t t0 = tickGet();
    EXPECT_EQ(w->waitMeasComplete(w, 1000), hap_OK);
    EXPECT_EQ(tickGet() - t0, 5u);
    taskDelay(2);
    EXPECT_EQ(woken.load(), WAITERS);
    for (TASK_ID slot : w->signalMeasComplete) EXPECT_EQ(slot, 0);
}

TEST_F(WindowTest, RecorderFollowsTheWindowOverloadGivesFullScale) {
    IstSafeWriteBool(IST_recorderOutput, 1, RECORDER_1);
    setF64(IST_recorderMin, RECORDER_1, 1e-10);
    setF64(IST_recorderMax, RECORDER_1, 0.1);
    windowInst_t* w = window(UPPER_WINDOW);
    setEnum(IST_calc_recorderOutput, UPPER_WINDOW, REC_OUT_1);
    w->recorderOutputChange(w, REC_OUT_1, 0);
    ASSERT_EQ(w->recorder, recorders[RECORDER_1]);
    const struct {
        double p;
        uint16_t code;
    } cases[] = {{0.05, 2047}, {0.025, 1023}, {0.1, 4095}, {1e-10, 0}, {INVALID_VALUE_MARKER, 4095}};
    for (const auto& c : cases) {
        resultHandled(CHANNEL_A, c.p);
        EXPECT_EQ(motherboardRecorderOut(0), c.code) << c.p;
    }
    // Switched off: results no longer reach the DAC.
    IstSafeWriteBool(IST_recorderOutput, 0, RECORDER_1);
    resultHandled(CHANNEL_A, 0.05);
    EXPECT_EQ(motherboardRecorderOut(0), 4095);
}

TEST_F(WindowTest, SelectingTheRecorderAWindowAlreadyHasKeepsItsSetting) {
    IstSafeWriteBool(IST_recorderOutput, 1, RECORDER_1);
    windowInst_t* upper = window(UPPER_WINDOW);
    windowInst_t* lower = window(LOWER_WINDOW);
    setEnum(IST_calc_recorderOutput, UPPER_WINDOW, REC_OUT_1);
    upper->recorderOutputChange(upper, REC_OUT_1, 0);
    upper->recorderOutputChange(upper, REC_OUT_1, 0);   // again: it must keep REC_OUT_1
    EXPECT_EQ(istReadEnum(IST_calc_recorderOutput, UPPER_WINDOW), REC_OUT_1);
    EXPECT_EQ(recorders[RECORDER_1]->window, upper);
    EXPECT_EQ(upper->recorder, recorders[RECORDER_1]);
    // The lower window takes it: the upper one loses its setting and link.
    setEnum(IST_calc_recorderOutput, LOWER_WINDOW, REC_OUT_1);
    lower->recorderOutputChange(lower, REC_OUT_1, 0);
    EXPECT_EQ(istReadEnum(IST_calc_recorderOutput, UPPER_WINDOW), REC_OUT_NONE);
    EXPECT_EQ(upper->recorder, nullptr);
    EXPECT_EQ(recorders[RECORDER_1]->window, lower);
    EXPECT_EQ(istReadEnum(IST_recorderWindow, RECORDER_1), LOWER_WINDOW);
}

}  // namespace
