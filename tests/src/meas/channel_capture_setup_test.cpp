// The capture window of a triggered peak capture as the board and the DSP
// receive it, the free-running branch, the capture-size condition and the
// re-arming of the other peak channel.
#include <algorithm>

#include "peak_setup_fixture.h"

namespace {

constexpr int32_t DSP_NO_PRE_TRIGGER = -1;

class CaptureSetupTest : public PeakSetupFixture {
protected:
    void SetUp() override {
        PeakSetupFixture::SetUp();
        for (int c = 0; c < 2; ++c) {
            peakSensor(c, NOT_KNOWN);
            acq(c)->EnableGainOffsetCorr(false);
        }
        setEnum(IST_trig_source, 0, INTernal1);
    }
    std::vector<uint32_t> triggerData() { return last(0, DAPMsg::HOST_MSG_TRIGGER_PARAMS); }
};

TEST_F(CaptureSetupTest, TheWindowIsPlacedAroundTheTriggerOrFarAfterIt) {
    struct Case {
        const char* what;
        trigger_source_t source;
        double start, length;
        uint32_t pre, post;
        int32_t size, dspOffset, dspPre;
        std::vector<uint32_t> gate0;
    } cases[] = {
        // Samples 100,014 to 103,999 after an internal trigger (qualification
        // count 2): the buffer wraps 24 times before it.
        {"far", INTernal1, 1.00014e-3, 3.985e-5, 350, 104000, 4000, -100000, DSP_NO_PRE_TRIGGER, {15, 3999}},
        // A short window at the trigger is lengthened to 4000 samples from
        // the earliest pre-fill.
        {"short", INTernal1, 0, 1e-6, 14, 3986, 4000, 14, 14, {15, 115}},
        // The external trigger reaches the board 3 samples later.
        {"external", EXTernal, 0, 1e-6, 12, 3992, 4004, 15, 12, {16, 116}},
    };
    for (const Case& k : cases) {
        setEnum(IST_trig_source, 0, k.source);
        onlyGate0(0, k.start, k.length);
        setUpCapture(0);
        EXPECT_EQ(fpga(0).preSamples(), k.pre) << k.what;
        EXPECT_EQ(fpga(0).postSamples(), k.post) << k.what;
        EXPECT_EQ(acq(0)->GetAcqSize(0), uint32_t(k.size)) << k.what;
        EXPECT_EQ(ab[0]->trigData.trig_dspCaptureOffset, k.dspOffset) << k.what;
        const std::vector<uint32_t> t = triggerData();
        ASSERT_EQ(t.size(), 8u) << k.what;
        EXPECT_EQ(int32_t(t[0]), k.dspPre) << k.what;
        EXPECT_EQ(t[1], uint32_t(k.size)) << k.what;
        EXPECT_EQ(gate(0, 0), k.gate0) << k.what;
    }
}

TEST_F(CaptureSetupTest, ASourceWithoutSignalRunsFree) {
    for (const trigger_source_t source : {T_SOURCE_BUS, HOLD, IMMEDIATE}) {
        setEnum(IST_trig_source, 0, source);
        setUpCapture(0);
        EXPECT_EQ(ab[0]->trigData.trig_mode, FPGA_TRIG_FREE_RUN) << source;
        EXPECT_EQ(triggerData(), (std::vector<uint32_t>{0, 16000, 0, 0, 0, 0, 0, TRIGFREE})) << source;
    }
}

TEST_F(CaptureSetupTest, ACaptureBeyondTheBufferIsShownToTheUser) {
    setEnum(IST_trig_source, 0, IMMEDIATE);
    for (const auto& [size, condition] :
         {std::pair<int32_t, const char*>{2096001, "setCondition 8 0"}, {2096000, "clearCondition 8 0"}}) {
        setI32(IST_diagPeakSampleSize, 0, size);
        callTrace_take();
        setUpCapture(0);
        EXPECT_EQ(ab[0]->trigData.trig_fpgaCaptureSize, size);
        EXPECT_TRUE(has(callTrace_take(), condition)) << size;
    }
}

TEST_F(CaptureSetupTest, TheOtherPeakChannelIsReArmedWithItsOwnTrigger) {
    setEnum(IST_trig_source, 1, INTernal1);
    setUpCapture(1);
    ASSERT_EQ(ab[1]->trigData.trig_mode, FPGA_TRIG_SLAVE);
    ab[1]->channel_init_mode = CONTINUOUS_MODE;
    setUpCapture(0);
    // B is stopped first, then told its own trigger and restarted in its
    // own (continuous) mode.
    const std::vector<DspMessage>& b = transport[1]->log;
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.front().type, uint32_t(DAPMsg::HOST_MSG_MEAS_SINGLE_REQ));
    auto mode = std::find_if(b.begin(), b.end(), [](const DspMessage& m) {
        return m.type == DAPMsg::HOST_MSG_TRIGGER_SOURCE_PARAM;
    });
    ASSERT_NE(mode, b.end());
    EXPECT_EQ(mode->words, std::vector<uint32_t>{TRIGSLAVE});
    EXPECT_EQ(b.back().type, uint32_t(DAPMsg::HOST_MSG_MEAS_CONT_REQ));

    ab[1]->mode = CW_MODE;   // a CW channel is left alone
    clearLogs();
    setUpCapture(0);
    EXPECT_TRUE(transport[1]->log.empty());
}

TEST_F(CaptureSetupTest, AWexelSensorIsHeldInItsUpperRangeForATriggeredCapture) {
    peakSensor(0, WEXEL, WEXEL_T4121A);
    ab[0]->rangeHoldState = RANGE_AUTO;
    setUpCapture(0);
    EXPECT_EQ(ab[0]->rangeHoldState, RANGE_UPPER);
    EXPECT_EQ(istReadEnum(IST_range_setting, 0), RANGE_UPPER);
    EXPECT_EQ(ab[0]->sensor->range, RANGE_UPPER);
}

}  // namespace
