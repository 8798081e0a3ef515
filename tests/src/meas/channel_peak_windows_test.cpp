// Gate windows in the DSP's capture and the trace parameters, as the DSP
// receives them.
#include "peak_setup_fixture.h"

namespace {

// The rate is fixed at 100 MHz, so one sample is 10 ns and the expected windows can be worked out
// by hand.
class PeakWindowsTest : public PeakSetupFixture {
protected:
    void SetUp() override {
        PeakSetupFixture::SetUp();
        peakSensor(0, NOT_KNOWN);
        ab[0]->trigData.fpga_sample_rate = 100000000;
    }
    // Puts the trigger 500 samples into the capture and returns the window the DSP was sent for
    // gate 0, after checking that the channel stored the same two samples.
    std::vector<uint32_t> window(double start, double length, uint16_t dspDecimation, int32_t captureSize = 4000) {
        ab[0]->trigData.dsp_decimation_rate = dspDecimation;
        ab[0]->gateData[0].timeGatingStart = start;
        ab[0]->gateData[0].timeGatingLength = length;
        clearLogs();
        inTask([&] { ab[0]->channel_setUpMeasurentWindows(500, captureSize, 0, true); });
        EXPECT_EQ(gate(0, 0), (std::vector<uint32_t>{ab[0]->gateData[0].gate_start_samp, ab[0]->gateData[0].gate_end_samp}));
        return gate(0, 0);
    }
    using W = std::vector<uint32_t>;
};

// A start of 1e-6 s is 100 samples, so the window begins at 500 + 100 + 1 = 601 and ends 200
// samples later at 801. With a DSP decimation of 3 it becomes 200 to 267, a third of each. A gate
// of 1 ms would run past the 4000 samples and is cut at the last one, 3999.
TEST_F(PeakWindowsTest, GatesBecomeWindowsOfTheCapture) {
    struct Case {
        double start, length;
        uint16_t dsp;
        W expected;
    } cases[] = {
        {1e-6, 2e-6, 1, W{601, 801}},
        {-1e-6, 2e-6, 1, W{401, 601}},
        {-1.005e-8, 0, 1, W{500, 500}},   // -1.005 samples: sample -1
        {1e-6, 1e-3, 1, W{601, 3999}},    // ends with the capture
        {1e-6, 2e-6, 3, W{200, 267}},
        {1e-6, 2e-6, 0, W{601, 801}},     // no decimation yet: none
    };
    for (const Case& k : cases) EXPECT_EQ(window(k.start, k.length, k.dsp), k.expected) << k.start << " " << int(k.dsp);
    for (int g = 1; g < GATES; ++g) EXPECT_EQ(gate(0, g), (W{501, 501})) << g;   // gates that are off: one sample
}

class TraceParamsTest : public PeakWindowsTest {
protected:
    void SetUp() override {
        PeakWindowsTest::SetUp();
        acq(0)->EnableGainOffsetCorr(false);   // the DSP gains no samples
    }
    dspInterface::traceParams_t& params() { return ab[0]->path->dsp->traceParams; }
    // The period is given in samples of 10 ns. Start, capture offset and decimation are neutral,
    // so the trigger pixel depends only on the offset and the number of samples.
    void traceOf(uint32_t samples, int32_t bufferTriggerOffset) {
        ab[0]->traceData.display_traceOn = 1;
        ab[0]->traceData.start = 0;
        ab[0]->traceData.period = samples * 1e-8;
        ab[0]->trigData.trig_dspCaptureOffset = 0;
        ab[0]->trigData.dsp_decimation_rate = 1;
        clearLogs();
        inTask([&] { ab[0]->channel_setupTraceParams(bufferTriggerOffset, 0); });
    }
};

// The pixel is the offset times 230 / samples. With 460 samples, 3000 gives 1500 and is held at
// 1000. With 11500, -10 gives -0.2, which must become -1: rounded to 0 it would look like a
// trigger inside the trace.
TEST_F(TraceParamsTest, TheTriggerPixelIsRoundedAndKeptWithinTheTrace) {
    setI32(IST_sense_traceDispWidthPix, 0, 230);
    struct Case {
        uint32_t samples;
        int32_t offset;
        int16_t pixel;
    } cases[] = {
        {460, 100, 50},      // ratio 0.5
        {460, -10, -1},      // before the trace
        {460, 3000, 1000},   // far beyond it
        {11500, -10, -1},    // ratio 0.02: -0.2
        {11500, 20, 0},      // 0.4
        {0, 20, 1000},       // a span under one sample: traced as one
    };
    for (const Case& k : cases) {
        traceOf(k.samples, k.offset);
        EXPECT_EQ(params().pixelTriggerOffset, k.pixel) << k.samples << " " << k.offset;
        const std::vector<uint32_t> sent = last(0, DAPMsg::HOST_MSG_TRACE_PARAMS);
        ASSERT_EQ(sent.size(), 9u);
        EXPECT_EQ(sent[1], k.samples == 0 ? 1u : k.samples);
        EXPECT_EQ(sent[6], 230u);
        EXPECT_EQ(count(0, DAPMsg::HOST_MSG_GENERATE_TRACE_ON), 1);
    }
}

// Zero watts has no logarithm, so the lower limit is taken as 1e-50 W, which is -470 dBm. The
// upper limit of 0.1 W is 100 mW, or 20 dBm.
TEST_F(TraceParamsTest, LimitsInDbmStopAt1e50Watts) {
    setEnum(IST_trac_unit, 0, int(TraceUnit::dBm));
    setF64(IST_sens_trac_lim_low, 0, 0.0);
    setF64(IST_sens_trac_lim_upp, 0, 0.1);
    traceOf(1000, 0);
    EXPECT_TRUE(params().dBmScaled);
    EXPECT_FLOAT_EQ(params().bottom, -470.0f);
    EXPECT_FLOAT_EQ(params().top, 20.0f);

    // The same stored limits now pass through unconverted.
    setEnum(IST_trac_unit, 0, int(TraceUnit::watts));
    traceOf(1000, 0);
    EXPECT_FALSE(params().dBmScaled);
    EXPECT_FLOAT_EQ(params().top, 0.1f);
}

// The DSP gets an explicit message to stop generating, and no parameters go with it.
TEST_F(TraceParamsTest, WithoutATraceTheDspGeneratesNone) {
    ab[0]->traceData.display_traceOn = ab[0]->traceData.gpib_traceOn = 0;
    inTask([&] { ab[0]->channel_setupTraceParams(0, 0); });
    EXPECT_EQ(count(0, DAPMsg::HOST_MSG_GENERATE_TRACE_OFF), 1);
    EXPECT_EQ(count(0, DAPMsg::HOST_MSG_TRACE_PARAMS), 0);
}

}  // namespace
