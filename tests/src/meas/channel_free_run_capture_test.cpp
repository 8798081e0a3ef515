// Free-running captures: their size, the board's counts either side of the
// immediate trigger, the fast mode's spacing and gate 0 over the capture.
#include "peak_setup_fixture.h"

namespace {

// Checks the sizes and messages of free-running captures of channel A. Each test picks a sensor,
// speed or diagnostic size, runs the capture set-up in free run, then compares three views of the
// result: the board's registers, the channel's trigger and gate data, and the last messages sent
// to the DSP. The sensor and the gain and offset correction have to be set before the set-up runs,
// since the expected sizes depend on them.
class FreeRunCaptureTest : public PeakSetupFixture {
protected:
    void SetUp() override {
        PeakSetupFixture::SetUp();
        setEnum(IST_trig_source, 0, IMMEDIATE);
    }
    // Word 1 of the trigger message is the capture size. A message without eight words gives 0, so
    // the size comparison fails instead of reading past the end.
    uint32_t sentCapture() {
        const std::vector<uint32_t> t = last(0, DAPMsg::HOST_MSG_TRIGGER_PARAMS);
        return t.size() == 8 ? t[1] : 0;
    }
};

TEST_F(FreeRunCaptureTest, ANormalSpeedCaptureIsDecimatedAndSplitAtTheTrigger) {
    peakSensor(0, NOT_KNOWN);
    acq(0)->EnableGainOffsetCorr(true);   // the board loses 4 samples
    setUpCapture(0, ACQ_FREE_RUN);

    // The register holds the divisor less one: 100 MHz / (255 + 1) = 390,625 samples/s.
    EXPECT_EQ(fpga(0).decimation, 255u);
    EXPECT_TRUE(fpga(0).randomised);
    EXPECT_EQ(ab[0]->trigData.fpga_sample_rate, 390625);
    // 16000 samples wanted plus the 4 the board loses give 16004, which is split in half around
    // the trigger, 8002 on either side.
    EXPECT_EQ(ab[0]->trigData.trig_fpgaCaptureSize, 16004);
    EXPECT_EQ(acq(0)->GetAcqSize(0), 16004u);
    EXPECT_EQ(fpga(0).preSamples(), 8002u);
    EXPECT_EQ(fpga(0).postSamples(), 8002u);
    EXPECT_EQ(fpga(0).mode, DapTrigMode::Immediate);
    EXPECT_EQ(last(0, DAPMsg::HOST_MSG_TRIGGER_PARAMS),
              (std::vector<uint32_t>{0, 16004, 0, 0, 0, 0, 0, TRIGFREE}));
    EXPECT_EQ(last(0, DAPMsg::HOST_MSG_TRIGGER_SOURCE_PARAM), std::vector<uint32_t>{TRIGFREE});
    // Gate 0 starts behind the 4 lost samples and ends at the last index, 16004 - 1. The unused
    // gates are parked at {1, 1}.
    EXPECT_EQ(gate(0, 0), (std::vector<uint32_t>{4, 16003}));
    for (int g = 1; g < GATES; ++g) EXPECT_EQ(gate(0, g), (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(ab[0]->gateData[0].timeGatingLength, 16004.0);
    EXPECT_FALSE(ab[0]->traceData.display_traceOn);
    EXPECT_EQ(count(0, DAPMsg::HOST_MSG_GENERATE_TRACE_OFF), 1);
}

// The fast mode spaces its free-running captures by a hold-off of samples
// appended to each; at the full rate it reaches 250,000 samples.
TEST_F(FreeRunCaptureTest, TheFastModesHoldOffIsAddedToTheCapture) {
    struct Case {
        sensor_type_t type;
        int32_t diagnosticSize;
        uint16_t count;
        uint32_t holdoff;
        int32_t capture;
    } cases[] = {
        {NOT_KNOWN, 0, 10, 97, 200 + 97},           // 390,625 samples/s
        {WEXEL, 0, 10, 19, 200 + 19},               // 78,125 samples/s
        {NOT_KNOWN, 0, 40, 0, 200},
        {NOT_KNOWN, 1000, 1, 250000, 1000 + 250000},   // full rate
        {NOT_KNOWN, 1000, 3, 83333, 1000 + 83333},
    };
    // With the correction off no lost samples are added, so each size is exactly the base (200, or
    // the diagnostic size) plus the hold-off.
    acq(0)->EnableGainOffsetCorr(false);
    for (const Case& k : cases) {
        peakSensor(0, k.type, k.type == WEXEL ? WEXEL_T4121A : WEXEL_UNKNOWN);
        ab[0]->speed = S_FAST_SPEED;
        setI32(IST_diagPeakSampleSize, 0, k.diagnosticSize);
        setU16(IST_trig_count, 0, k.count);
        setUpCapture(0, ACQ_FREE_RUN);
        EXPECT_EQ(ab[0]->trigData.fast_mode_free_run_holdoff, k.holdoff) << k.type << " " << k.count;
        EXPECT_EQ(ab[0]->trigData.trig_fpgaCaptureSize, k.capture) << k.type << " " << k.count;
        EXPECT_EQ(sentCapture(), uint32_t(k.capture));
        EXPECT_EQ(acq(0)->GetAcqSize(0), uint32_t(k.capture));
        EXPECT_EQ(last(0, DAPMsg::HOST_MSG_FAST_MODE_BUFF_SIZE_PARAM), std::vector<uint32_t>{k.count});
    }
}

// A peak zero at the fast speed reads no trigger count: a channel that never
// read one spaces its captures as for a count of 1 (no division by 0).
TEST_F(FreeRunCaptureTest, AFastPeakZeroWithoutATriggerCountSpacesAsForOne) {
    peakSensor(0, NOT_KNOWN);
    acq(0)->EnableGainOffsetCorr(false);
    ab[0]->speed = S_FAST_SPEED;
    ab[0]->trigData.fmode_trig_count = 0;
    setUpCapture(0, ACQ_FREE_RUN, DOING_PEAK_ZERO);
    // 390625 / 400 rounds down to 976, so the capture is 1176 samples. Only the spacing treats the
    // count as 1: the DSP is still sent the 0.
    EXPECT_EQ(ab[0]->trigData.fast_mode_free_run_holdoff, 390625u / 400u);
    EXPECT_EQ(ab[0]->trigData.trig_fpgaCaptureSize, int32_t(200 + 390625 / 400));
    EXPECT_EQ(last(0, DAPMsg::HOST_MSG_FAST_MODE_BUFF_SIZE_PARAM), std::vector<uint32_t>{0});
}

TEST_F(FreeRunCaptureTest, ADiagnosticSizeIsCapturedAtTheFullRate) {
    peakSensor(0, NOT_KNOWN);
    acq(0)->EnableGainOffsetCorr(true);
    setI32(IST_diagPeakSampleSize, 0, 50000);
    setUpCapture(0, ACQ_FREE_RUN);
    EXPECT_EQ(fpga(0).decimation, 0u);
    EXPECT_TRUE(fpga(0).randomised);
    // The 4 lost samples are added to the board's size only; the DSP's own free-run size stays at
    // the 50000 asked for.
    EXPECT_EQ(ab[0]->trigData.trig_fpgaCaptureSize, 50004);
    EXPECT_EQ(ab[0]->trigData.trig_dspFreeRunCaptureSize, 50000);
}

TEST_F(FreeRunCaptureTest, ThePeakZeroCaptureHasTheSizeAsked) {
    peakSensor(0, NOT_KNOWN);
    ab[0]->trigData.dsp_decimation_rate = 7;   // left as it is
    clearLogs();
    inTask([&] { ab[0]->channel_setUpDSPcaptureSizeForPeakZero(10000, 150000); });
    // The first argument is where gate 0 starts and the second the whole capture, so the gate ends
    // at 150000 - 1. The gating length here equals that end index, not the 140000 samples inside
    // the gate.
    EXPECT_EQ(gate(0, 0), (std::vector<uint32_t>{10000, 149999}));
    EXPECT_EQ(ab[0]->gateData[0].timeGatingLength, 149999.0);
    EXPECT_EQ(fpga(0).preSamples(), 75000u);
    EXPECT_EQ(fpga(0).postSamples(), 75000u);
    EXPECT_EQ(fpga(0).decimation, 0u);
    EXPECT_EQ(sentCapture(), 150000u);
    EXPECT_EQ(ab[0]->trigData.dsp_decimation_rate, 7u);
    EXPECT_EQ(ab[0]->trigData.trig_mode, FPGA_TRIG_FREE_RUN);
}

}  // namespace
