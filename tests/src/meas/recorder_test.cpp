// The recorder outputs: linear scaling to the 12-bit DAC and auto-scaling
// in decades with hysteresis, seen at the motherboard's DAC register.
#include "calc_fixture.h"
#include "src/meas/measbuffer.h"
#include "src/meas/sensor.h"

namespace {

class RecorderTest : public CalcFixture {
protected:
    RecorderInst_t* r1() { return recorders[RECORDER_1]; }
};

TEST_F(RecorderTest, ScalesLinearlyBetweenMinimumAndMaximum) {
    setF64(IST_recorderMin, RECORDER_1, 1e-10);
    setF64(IST_recorderMax, RECORDER_1, 0.1);
    r1()->initialise(r1());
    const struct {
        double p;
        uint16_t code;
    } cases[] = {{0.05, 2047}, {0.025, 1023}, {0.1, 4095}, {1e-10, 0}, {1.0, 4095}, {0.0, 0}};
    for (const auto& c : cases) {
        r1()->output_w(r1(), c.p);
        EXPECT_EQ(motherboardRecorderOut(0), c.code) << c.p;
    }
    EXPECT_EQ(motherboardRecorderOut(1), 0);   // the other output untouched
}

TEST_F(RecorderTest, EqualOrInvertedLimitsGiveZeroOrFullScale) {
    for (double max : {1e-3, 1e-4}) {
        recorder_setMinimum_W(r1(), 1e-3);
        recorder_setMaximum_W(r1(), max);
        EXPECT_EQ(recorder_scale_w(r1(), 1e-3), 0) << max;
        EXPECT_EQ(recorder_scale_w(r1(), 0.9e-3), 0) << max;
        EXPECT_EQ(recorder_scale_w(r1(), 1.1e-3), 4095) << max;
    }
}

TEST_F(RecorderTest, AutoScaleStepsInDecadesWithHysteresis) {
    setF64(IST_recorderMin, RECORDER_1, 1e-10);
    IstSafeWriteBool(IST_recorderAutoScale, 1, RECORDER_1);
    r1()->initialise(r1());
    const struct {
        double p, max;
        uint16_t code;
        int i, j;
    } steps[] = {
        {1e-3, 1e-2, 409, 4, 2},  {10.5e-3, 1e-2, 4095, 4, 2}, {12e-3, 1e-1, 491, 4, 1},
        {9.5e-3, 1e-1, 389, 4, 1}, {8.9e-3, 1e-2, 3645, 4, 2}, {0.8e-3, 1e-3, 3276, 4, 3},
        {1e-19, 1e-17, 0, 6, 6},   {1e21, 1e20, 4095, 0, 0},
    };
    for (const auto& s : steps) {
        r1()->output_w(r1(), s.p);
        EXPECT_EQ(motherboardRecorderOut(0), s.code) << s.p;
        EXPECT_DOUBLE_EQ(r1()->maximum_w, s.max) << s.p;
        EXPECT_DOUBLE_EQ(istReadF64(IST_recorderMax, RECORDER_1), s.max) << s.p;
        EXPECT_EQ(r1()->last_i, s.i) << s.p;
        EXPECT_EQ(r1()->last_j, s.j) << s.p;
    }
    EXPECT_DOUBLE_EQ(r1()->minimum_w, 1e-10);   // never changed by auto-scaling
}

TEST_F(RecorderTest, AttachDetachAndTheStateOfTheOutput) {
    windowInst_t* upper = window(UPPER_WINDOW);
    windowInst_t* lower = window(LOWER_WINDOW);
    // From SCPI with the output off: follows nothing, but records the window.
    EXPECT_EQ(r1()->attachToWindow(r1(), lower, 0), RECORDER_NO_WINDOW);
    EXPECT_EQ(r1()->window, nullptr);
    EXPECT_EQ(istReadEnum(IST_recorderWindow, RECORDER_1), LOWER_WINDOW);
    // From the front panel: follows and switches the output on.
    EXPECT_EQ(r1()->attachToWindow(r1(), upper, 1), RECORDER_NO_WINDOW);
    EXPECT_TRUE(istReadBool(IST_recorderOutput, RECORDER_1));
    r1()->output_w(r1(), 0.05);
    EXPECT_NE(motherboardRecorderOut(0), 0);
    // Moving to the lower window: the upper loses its link, code 0.
    EXPECT_EQ(r1()->attachToWindow(r1(), lower, 0), UPPER_WINDOW);
    EXPECT_EQ(upper->recorder, nullptr);
    EXPECT_EQ(lower->recorder, r1());
    EXPECT_EQ(motherboardRecorderOut(0), 0);
    // Detaching a window it does not follow writes nothing.
    r1()->output_w(r1(), 0.05);
    r1()->detachFromWindow(r1(), upper, 1);
    EXPECT_NE(motherboardRecorderOut(0), 0);
    EXPECT_EQ(r1()->window, lower);
    r1()->detachFromWindow(r1(), lower, 1);
    EXPECT_EQ(motherboardRecorderOut(0), 0);
    EXPECT_EQ(lower->recorder, nullptr);
    EXPECT_FALSE(istReadBool(IST_recorderOutput, RECORDER_1));
}

TEST_F(RecorderTest, FastReadingsOfAChannelDriveTheRecordersOfItsWindows) {
    setF64(IST_recorderMin, RECORDER_1, 1e-10);
    setF64(IST_recorderMax, RECORDER_1, 0.1);
    IstSafeWriteBool(IST_recorderOutput, 1, RECORDER_1);
    IstSafeWriteBool(IST_recorderOutput, 1, RECORDER_2);
    window(UPPER_BOTTOM_WINDOW)->recorderOutputChange(window(UPPER_BOTTOM_WINDOW), REC_OUT_1, 0);
    window(LOWER_WINDOW)->recorderOutputChange(window(LOWER_WINDOW), REC_OUT_2, 0);
    struct sensor* s = ab[CHANNEL_A]->sensor;
    s->scaling_watts = 1e-12;   // one count a picowatt
    measBuff_t reading{};
    reading.cw.avg = s->convertFromWatts(s, 0.05);
    calc_feedRecorders(ab[CHANNEL_A], &reading);
    EXPECT_EQ(motherboardRecorderOut(0), recorder_scale_w(r1(), s->convertToWatts(s, reading.cw.avg)));
    EXPECT_NEAR(motherboardRecorderOut(0), 2047, 1);
    EXPECT_EQ(motherboardRecorderOut(1), 0);   // B's window: not fed by A
}

}  // namespace
