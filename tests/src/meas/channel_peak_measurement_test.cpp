// The peak measurement of a wexel channel on the simulated acquisition
// board: the channel turns the DSP's gate results of each capture into its
// published gates, holds and fast readings.
#include <cmath>
#include <cstring>
#include <vector>

#include "peak_channel_fixture.h"
#include "src/meas/measbuffer.h"

namespace {

class PeakMeasurementTest : public PeakChannelFixture {};

TEST_F(PeakMeasurementTest, AGateThatIsOffShowsNoResultButKeepsItsStartAndStopPower) {
    shape(4000, 100, 1000);
    gate(1, 50, 200);
    a()->gateData[1].timeGatingLength = 0;   // off, its window still set on the board
    captureAndMeasure();
    EXPECT_DOUBLE_EQ(shown(1).average, NO_RESULT_MARKER);
    EXPECT_DOUBLE_EQ(shown(1).min, NO_RESULT_MARKER);
    EXPECT_DOUBLE_EQ(shown(1).peak, NO_RESULT_MARKER);
    EXPECT_DOUBLE_EQ(shown(1).peakToAvg, NO_RESULT_MARKER);
    EXPECT_DOUBLE_EQ(shown(1).startPower, watts(4000));
    EXPECT_DOUBLE_EQ(shown(1).stopPower, watts(1000));
    // A gate that is on: the DSP's values.
    EXPECT_DOUBLE_EQ(shown(0).peak, watts(4000));
    EXPECT_DOUBLE_EQ(shown(0).min, watts(1000));
    EXPECT_NEAR(shown(0).average, 0.1 * watts(4000) + 0.9 * watts(1000), 1e-6);
}

TEST_F(PeakMeasurementTest, FreeRunningSourcesShowGateZeroInEveryGate) {
    shape(4000, 100, 1000);
    gate(1, 500, 600);   // the board measures these, the channel does not show them
    gate(2, 0, 50);
    for (int g = 1; g < GATES; ++g) a()->peakMeas[g].peakData.startPower = 42.0;
    for (const trigger_source_t source : {IMMEDIATE, T_SOURCE_BUS, HOLD}) {
        SCOPED_TRACE(int(source));
        a()->trigData.trig_source = source;
        callTrace_take();
        captureAndMeasure();
        for (int g = 1; g < GATES; ++g) {
            EXPECT_DOUBLE_EQ(shown(g).peak, shown(0).peak) << g;
            EXPECT_DOUBLE_EQ(shown(g).min, shown(0).min) << g;
            EXPECT_DOUBLE_EQ(shown(g).average, shown(0).average) << g;
            EXPECT_DOUBLE_EQ(shown(g).peakToAvg, shown(0).peakToAvg) << g;
            EXPECT_DOUBLE_EQ(shown(g).startPower, 42.0) << g;
        }
    }
}

TEST_F(PeakMeasurementTest, FreeRunningHoldsKeepTheHighestPeakUnlessAQuickDorritCalibration) {
    setBool(IST_sense_average_state, 0, true);
    a()->trigData.acquisitionMode = ACQ_FREE_RUN;
    a()->rangeHoldState = RANGE_UPPER;   // no range switching while the test reads
    Qzl_GenericEnum upper = RANGE_UPPER;
    is_->safeWrite(is_, IST_range_setting, &upper, 0, QZL_TYPE_ENUM);
    a()->sensor->range = RANGE_UPPER;
    for (const bool quick : {false, true}) {
        SCOPED_TRACE(quick ? "quick dorrit calibration" : "holds");
        a()->quickDorritCal = quick;
        a()->clearPeakHold();
        for (int peak : {1000, 3000, 2000}) {
            gate(0, 0, kCapture);   // the DSP's own hold starts again with each capture
            shape(peak, 10, 100);
            captureAndMeasure();
        }
        EXPECT_DOUBLE_EQ(shown(0).peak, watts(quick ? 2000 : 3000));
        EXPECT_DOUBLE_EQ(shown(0).min, watts(100));
        EXPECT_DOUBLE_EQ(shown(0).peakToAvg, shown(0).peak / shown(0).average);
    }
}

TEST_F(PeakMeasurementTest, AnOverloadInTheLowerRangeHeldBlanksThatGateOnly) {
    Qzl_GenericEnum lower = RANGE_LOWER;
    is_->safeWrite(is_, IST_range_setting, &lower, 0, QZL_TYPE_ENUM);
    a()->wexelOffsetData.switch_point_lower_range = watts(2000);
    shape(3000, 100, 500);
    gate(0, 0, 200);     // holds the 3000-code top: above the switch point
    gate(1, 200, 400);   // 500 codes only
    a()->peakMeas[0].peakData.min = 42.0;
    EXPECT_TRUE(captureAndMeasure());
    EXPECT_DOUBLE_EQ(shown(0).average, INVALID_VALUE_MARKER);
    EXPECT_DOUBLE_EQ(shown(0).peak, INVALID_VALUE_MARKER);
    EXPECT_DOUBLE_EQ(shown(0).peakToAvg, INVALID_VALUE_MARKER);
    EXPECT_DOUBLE_EQ(shown(0).startPower, INVALID_VALUE_MARKER);
    EXPECT_DOUBLE_EQ(shown(0).stopPower, INVALID_VALUE_MARKER);
    EXPECT_DOUBLE_EQ(shown(0).min, 42.0);
    EXPECT_DOUBLE_EQ(shown(1).peak, watts(500));
    EXPECT_DOUBLE_EQ(shown(1).average, watts(500));
}

TEST_F(PeakMeasurementTest, TheDisplayedTraceIsFetchedIntoItsBufferAndNoFurther) {
    shape(4000, 100, 1000);
    a()->traceData.display_traceOn = 1;
    dspInterface::traceParams_t& t = linearTrace(4000, 200);
    t.length = DISPLAY_TRACE_POINTS + 80;   // wider than the channel's buffer
    dsp()->write_trace_params();
    a()->measCompleteSignal = 0xABCD;   // the field after the trace buffer
    captureAndMeasure();
    EXPECT_EQ(a()->measCompleteSignal, 0xABCDu);
    EXPECT_EQ(a()->displayTraceData[0], 200);                          // the pulse's top
    EXPECT_EQ(a()->displayTraceData[DISPLAY_TRACE_POINTS - 1], 50);   // its base
    EXPECT_NE(a()->displayTraceTag, 0u);
    // The capture's transitions were fetched and converted to the trace's
    // 400 points across its 1000 samples: the pulse's falling edge.
    const traceTransitionTimes_t& fetched = a()->traceTransitionTimes;
    const traceTransitionTimes_t& shownEdges = a()->displayTraceTransitionTimes;
    ASSERT_EQ(fetched.falling_found, 1);
    EXPECT_EQ(fetched.captureSize, float(kCapture));
    EXPECT_EQ(shownEdges.falling_found, 1);
    EXPECT_EQ(shownEdges.fall[0].tUpper, std::trunc(fetched.fall[0].tUpper / 1000.0f * 400.0f));
    EXPECT_EQ(shownEdges.fall[0].tLower, std::trunc(fetched.fall[0].tLower / 1000.0f * 400.0f + 0.99f));
}

// (The simulated DSP gives the capture's gate results again; it does not
// evaluate a changed window on the old capture.)
TEST_F(PeakMeasurementTest, ARepeatedGateShowsTheDspsResultOrNoResultWhenOff) {
    shape(4000, 100, 1000);
    captureAndMeasure();
    for (int g = 0; g < GATES; ++g) a()->peakMeas[g].peakData = {1, 1, 1, 1, 1, 1, 1, 1};
    inTask([&] { a()->channel_doPeakRepeatMeasurement(2); });
    EXPECT_DOUBLE_EQ(shown(2).peak, watts(4000));
    EXPECT_DOUBLE_EQ(shown(2).min, watts(1000));
    EXPECT_DOUBLE_EQ(shown(2).stopPower, watts(1000));
    EXPECT_DOUBLE_EQ(shown(1).peak, 1.0);   // one gate only
    a()->gateData[2].timeGatingLength = 0;
    inTask([&] { a()->channel_doPeakRepeatMeasurement(2); });
    EXPECT_DOUBLE_EQ(shown(2).peak, NO_RESULT_MARKER);
    EXPECT_DOUBLE_EQ(shown(2).average, NO_RESULT_MARKER);
    EXPECT_DOUBLE_EQ(shown(2).startPower, watts(4000));   // still the DSP's
}

TEST_F(PeakMeasurementTest, FastSpeedAppendsOneReadingPerTrigger) {
    a()->speed = S_FAST_SPEED;
    a()->trigData.fmode_trig_count = 10;
    a()->fastMeasBuffer->initialise(a()->fastMeasBuffer);
    dsp()->writePeakFastMeasBuffSize(10);
    shape(4000, 100, 1000);
    dsp()->write_dspCaptureContinuousOn(true);
    ASSERT_TRUE(board()->Run());
    kernelAdvance(5);
    board()->Abort();
    inTask([&] { a()->channel_doPeakMeasurement(); });
    EXPECT_EQ(a()->fastMeasBuffer->_size, 10);
    std::vector<Qzl_Int64> peaks(10);
    ASSERT_TRUE(a()->fastMeasBuffer->getLastN(a()->fastMeasBuffer, 10, peaks.data(), PEAK));
    for (const Qzl_Int64& bits : peaks) {
        f64_i64_t u;
        u.i64 = bits;
        EXPECT_DOUBLE_EQ(u.f64, watts(4000));
    }
}

}  // namespace
