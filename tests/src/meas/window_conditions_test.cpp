// Window conditions: the marks any task sets through the display, applied by
// task DISP's poll highest bit first, with their texts, the reset result and
// the recorder.
#include "calc_fixture.h"
#include "tests/support/popup_requests.h"
#include "tests/support/scoped_global.h"
#include "tests/support/window_screen.h"

namespace {

class WindowConditionsTest : public CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        if (HasFatalFailure()) return;
        startDisplayTask();
    }
    // A channel condition as the channel code reports it to the display,
    // which passes it to all four windows.
    void set(condition_t c, int ch) { display_setCondition(display, c, ch); }
    void clear(condition_t c, int ch) { display_clearCondition(display, c, ch); }
    // What window w drew in the display task's next cycle.
    std::vector<std::string> poll(int w) {
        callTrace_take();
        kernelAdvance(DISPLAY_CYCLE_TICKS);
        const std::string prefix = "meas_window " + std::to_string(w) + " ";
        std::vector<std::string> drawn;
        for (const std::string& line : callTrace_take())
            if (line.rfind(prefix, 0) == 0) drawn.push_back(line);
        return drawn;
    }
    std::string text(int w) {
        const char *icon = nullptr, *t = nullptr;
        window(w)->getLastCondString(window(w), CALC_CONDITION_TYPE, &icon, &t);
        return t == nullptr ? "" : t;
    }
    bool active(int w) {
        const char *icon = nullptr, *t = nullptr;
        return window(w)->getLastCondString(window(w), CALC_CONDITION_TYPE, &icon, &t);
    }
};

TEST_F(WindowConditionsTest, SensorMissingShowsResetsAndZeroesTheRecorder) {
    IstSafeWriteBool(IST_recorderOutput, 1, RECORDER_1);
    window(UPPER_WINDOW)->recorderOutputChange(window(UPPER_WINDOW), REC_OUT_1, 0);
    resultHandled(CHANNEL_A, 0.05);
    ASSERT_NE(motherboardRecorderOut(0), 0);
    set(SENSOR_NOT_CONNECTED, CHANNEL_A);
    poll(UPPER_WINDOW);
    EXPECT_TRUE(conditionShown(UPPER_WINDOW));
    EXPECT_EQ(conditionTexts(UPPER_WINDOW), "! No Sensor ChA");
    EXPECT_EQ(readingShown(UPPER_WINDOW), "------");
    EXPECT_EQ(final(UPPER_WINDOW), NO_RESULT_MARKER);
    EXPECT_EQ(motherboardRecorderOut(0), 0);
    EXPECT_TRUE(poll(LOWER_WINDOW).empty());   // B's window is not concerned
    EXPECT_FALSE(conditionShown(LOWER_WINDOW));
    clear(SENSOR_NOT_CONNECTED, CHANNEL_A);
    poll(UPPER_WINDOW);
    EXPECT_FALSE(conditionShown(UPPER_WINDOW));
    EXPECT_FALSE(active(UPPER_WINDOW));
}

TEST_F(WindowConditionsTest, TextsNameThePairOrTheChannelToCalibrate) {
    struct Case {
        function_t f;
        condition_t c;
        int channels[2];
        const char* text;
    } cases[] = {
        {FUNCTION_A_OVER_B, SENSOR_NOT_CONNECTED, {CHANNEL_A, CHANNEL_B}, "No Sensor ChA or B"},
        {FUNCTION_D_MINUS_B, SENSOR_NOT_CONNECTED, {CHANNEL_D, CHANNEL_B}, "No Sensor ChB or D"},
        {FUNCTION_B, PLEASE_ZERO_CAL, {CHANNEL_B, CHANNEL_B}, "Please Cal ChB"},
    };
    ab[CHANNEL_B]->haveZeroed = 1;
    ab[CHANNEL_B]->haveCalibrated = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        window(UPPER_WINDOW)->initialise(window(UPPER_WINDOW));
        setFunction(UPPER_WINDOW, c.f);
        for (int ch : c.channels) set(c.c, ch);
        poll(UPPER_WINDOW);
        EXPECT_EQ(text(UPPER_WINDOW), c.text);
        EXPECT_TRUE(active(UPPER_WINDOW));
    }
}

TEST_F(WindowConditionsTest, PairStaysUntilBothSensorsAreBack) {
    setFunction(UPPER_WINDOW, FUNCTION_A_OVER_B);
    set(SENSOR_NOT_CONNECTED, CHANNEL_A);
    set(SENSOR_NOT_CONNECTED, CHANNEL_B);
    poll(UPPER_WINDOW);
    clear(SENSOR_NOT_CONNECTED, CHANNEL_B);   // A's bit is still shown
    poll(UPPER_WINDOW);
    EXPECT_TRUE(active(UPPER_WINDOW));
    EXPECT_EQ(text(UPPER_WINDOW), "No Sensor ChA or B");
    clear(SENSOR_NOT_CONNECTED, CHANNEL_A);
    poll(UPPER_WINDOW);
    EXPECT_FALSE(active(UPPER_WINDOW));
}

// A window's trace area takes the conditions of its half's trace feed: the
// upper one for windows 0 and 2, the lower one for 1 and 3.  Both halves
// trace B here, so B's missing head reaches every trace area and A's none.
TEST_F(WindowConditionsTest, TheTraceAreaFollowsTheHalfsTraceFeed) {
    ScopedGlobal<fp_windows> layout(fpWindows);
    fpWindows.traceFeed[0] = fpWindows.traceFeed[1] = TRACE_FEED_CHB;
    const auto traceText = [this](int w) {
        const char *icon = nullptr, *t = nullptr;
        return window(w)->getLastCondString(window(w), TRACE_CONDITION_TYPE, &icon, &t) && t != nullptr
                   ? std::string(t)
                   : std::string();
    };
    set(SENSOR_NOT_CONNECTED, CHANNEL_A);
    for (int w : {UPPER_WINDOW, LOWER_WINDOW, UPPER_BOTTOM_WINDOW, LOWER_BOTTOM_WINDOW}) {
        poll(w);
        EXPECT_EQ(traceText(w), "") << "window " << w;
    }
    set(SENSOR_NOT_CONNECTED, CHANNEL_B);
    for (int w : {UPPER_WINDOW, LOWER_WINDOW, UPPER_BOTTOM_WINDOW, LOWER_BOTTOM_WINDOW}) {
        poll(w);
        EXPECT_EQ(traceText(w), "No Sensor ChB") << "window " << w;
    }
}

// The over-limit mark comes from the window's own limit test of a result.
TEST_F(WindowConditionsTest, MarksDuringAPopUpAreAppliedAfterItHighestBitFirst) {
    IstSafeWriteBool(IST_calc_lim_state, 1, UPPER_WINDOW);
    setF64(IST_calc_lim_upp, UPPER_WINDOW, 1e-3);
    setF64(IST_calc_lim_low, UPPER_WINDOW, 0);
    setPopUpShown(true);
    set(SENSOR_NOT_CONNECTED, CHANNEL_A);
    resultHandled(CHANNEL_A, 2e-3);
    EXPECT_TRUE(poll(UPPER_WINDOW).empty());
    setPopUpShown(false);
    auto t = poll(UPPER_WINDOW);
    long over = at(t, "meas_window 0 showIndicator 5");
    long sensor = at(t, "meas_window 0 updateCondition ! No Sensor ChA");
    EXPECT_GE(over, 0);
    EXPECT_LT(over, sensor);
    EXPECT_EQ(istReadEnum(IST_limits, UPPER_WINDOW), LIMITS_OVER);
    // Over the limit again while shown: nothing to draw; within it: hidden.
    resultHandled(CHANNEL_A, 3e-3);
    EXPECT_FALSE(window(UPPER_WINDOW)->conditionChange_q(window(UPPER_WINDOW)));
    resultHandled(CHANNEL_A, 0.5e-3);
    EXPECT_TRUE(has(poll(UPPER_WINDOW), "meas_window 0 hideIndicator 5"));
    EXPECT_EQ(istReadEnum(IST_limits, UPPER_WINDOW), LIMITS_NONE);
}

}  // namespace
