// Window results from simulated heads: Kesto heads connected by the channel
// tasks, their readings through the CW pipeline and task CALC into the
// windows, on the virtual clock.
#include <cmath>

#include "calc_fixture.h"
#include "tests/support/window_screen.h"

namespace {

class CalculateHeadsTest : public CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        if (HasFatalFailure()) return;
        startTask(0);
        startTask(1);
        onAnnounce = [](CalcFixture*, windowInst_t* w) {
            if (w->window == UPPER_WINDOW) upper().push_back(final(UPPER_WINDOW));
        };
    }
    static std::vector<double>& upper() {
        static std::vector<double> v;
        return v;
    }
    void connect(int c, double dBm) {
        SimChannelInput in = sensorInputsGet(c);
        in.head = "kesto";
        in.input.dBm = dBm;
        in.input.hertz = 50e6;
        sensorInputsSet(c, in);
        change(c);
    }
    // The upper window's results over `ticks` once the averaging has settled.
    std::vector<double> upperResults(uint32_t ticks) {
        kernelAdvance(600);
        upper().clear();
        kernelAdvance(ticks);
        return upper();
    }
};

TEST_F(CalculateHeadsTest, AKestoHeadsReadingAndARatioOfTwoReachTheWindow) {
    connect(CHANNEL_A, -10);
    std::vector<double> results = upperResults(200);
    ASSERT_GE(results.size(), 5u);
    for (double w : results) EXPECT_NEAR(w, 1.000e-4, 1.000e-4 * 0.0046);

    connect(CHANNEL_B, -10);
    setFunction(UPPER_WINDOW, FUNCTION_A_OVER_B);
    results = upperResults(200);
    ASSERT_GE(results.size(), 5u);
    for (double r : results) EXPECT_NEAR(r, 1.000, 0.005);
}

// The head of A is taken off and plugged back, the window showing A with a
// recorder following it: the channel tells the display, the display the
// windows, and task DISP draws the condition.
TEST_F(CalculateHeadsTest, UnpluggingAsHeadShowsNoSensorResetsTheWindowAndZeroesItsRecorder) {
    startDisplayTask();
    display->initialiseObserver(display);
    watch();   // the display keeps the channels' sensor topics
    IstSafeWriteBool(IST_recorderOutput, 1, RECORDER_1);
    window(UPPER_WINDOW)->recorderOutputChange(window(UPPER_WINDOW), REC_OUT_1, 0);
    connect(CHANNEL_A, -10);
    ASSERT_FALSE(upperResults(100).empty());
    ASSERT_NE(motherboardRecorderOut(0), 0);
    const char *icon = nullptr, *text = nullptr;
    EXPECT_FALSE(window(UPPER_WINDOW)->getLastCondString(window(UPPER_WINDOW), CALC_CONDITION_TYPE, &icon, &text));

    plug(CHANNEL_A, "none");
    std::vector<std::string> t = change(CHANNEL_A);
    EXPECT_TRUE(has(t, "meas_window 0 updateCondition ! No Sensor ChA"));
    EXPECT_TRUE(conditionShown(UPPER_WINDOW));
    EXPECT_TRUE(window(UPPER_WINDOW)->getLastCondString(window(UPPER_WINDOW), CALC_CONDITION_TYPE, &icon, &text));
    EXPECT_STREQ(text, "No Sensor ChA");
    EXPECT_EQ(final(UPPER_WINDOW), NO_RESULT_MARKER);
    EXPECT_EQ(motherboardRecorderOut(0), 0);
    EXPECT_FALSE(has(t, "meas_window 1 updateCondition ! No Sensor ChA"));   // B's window

    plug(CHANNEL_A, "kesto");
    t = change(CHANNEL_A);
    EXPECT_FALSE(conditionShown(UPPER_WINDOW));
    EXPECT_FALSE(window(UPPER_WINDOW)->getLastCondString(window(UPPER_WINDOW), CALC_CONDITION_TYPE, &icon, &text));
    std::vector<double> results = upperResults(100);
    ASSERT_FALSE(results.empty());
    EXPECT_NEAR(results.back(), 1.000e-4, 1.000e-4 * 0.0046);
}

}  // namespace
