// The area of interest of a capture and the sample rate that thins it: by
// the board without a video filter, by the DSP behind one, never by both.
#include <cfloat>

#include "peak_setup_fixture.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_acq_ctrl.h"

namespace {

class PeakAcquisitionTest : public PeakSetupFixture {
protected:
    // Seconds relative to the trigger: a negative value lies before it.
    struct Area {
        double start, end;
    };
    // The calculation runs in the channel's task and writes through pointers to the local a, so
    // inTask must not return before the lambda has finished.
    Area area(int c) {
        Area a{};
        inTask([&] { ab[c]->channel_determineAreaOfInterest(&a.start, &a.end); });
        return a;
    }
    // With both trace flags off, the results depend on the gates or the span given by the test and
    // not on a displayed or remote trace.
    void noTraces(int c) { ab[c]->traceData.display_traceOn = ab[c]->traceData.gpib_traceOn = 0; }
};

// In the second row the wexel sensor drops a gate of 4e-8 s, which leaves the same default area as
// no gate at all. The third row keeps that length for another sensor and ends at 1.04e-6 s. In the
// last row the gate ends at -0.5e-3 s, so the area is stretched to the trigger, with DBL_MIN as
// the smallest positive end.
TEST_F(PeakAcquisitionTest, TheAreaCoversTheUsableGatesAndReachesTheTrigger) {
    struct Case {
        sensor_type_t type;
        double start, length;
        bool kept;
        double areaStart, areaEnd;
    } cases[] = {
        {NOT_KNOWN, 0, 0, false, 0, 8e-8},                    // nothing: a short area at the trigger
        {WEXEL, 1e-6, 4e-8, false, 0, 8e-8},                  // too short for a wexel sensor
        {NOT_KNOWN, 1e-6, 4e-8, true, 1e-6, 1e-6 + 4e-8},     // long enough for the others
        {NOT_KNOWN, -1e-3, 0.5e-3, true, -1e-3, DBL_MIN},     // before the trigger: ends at it
    };
    for (const Case& k : cases) {
        peakSensor(0, k.type, k.type == WEXEL ? WEXEL_T4121A : WEXEL_UNKNOWN);
        noTraces(0);
        // The other gates get zero length, so gate 0 alone shapes the area.
        for (int g = 1; g < GATES; ++g) gateAt(0, g, 0, 0);
        gateAt(0, 0, k.start, k.length);
        const Area a = area(0);
        EXPECT_DOUBLE_EQ(a.start, k.areaStart) << k.type << " " << k.length;
        EXPECT_DOUBLE_EQ(a.end, k.areaEnd) << k.type << " " << k.length;
        EXPECT_EQ(ab[0]->gateData[0].timeGatingLength, k.kept ? k.length : 0.0);
        EXPECT_EQ(istReadF64(IST_sense_timeGatingLength, 0), k.length);   // the user's setting stays
    }
}

TEST_F(PeakAcquisitionTest, FastSpeedCountsGateZeroAlone) {
    peakSensor(0, NOT_KNOWN);
    ab[0]->speed = S_FAST_SPEED;
    // The trace status is worked out before the area, and at this speed it turns the display trace
    // off. The area then has only gates to cover.
    inTask([&] { ab[0]->channel_determineTraceStatus(); });
    EXPECT_FALSE(ab[0]->traceData.display_traceOn);
    gateAt(0, 0, 1e-6, 1e-6);
    // This gate would stretch the area to 1e-3 s. The end stays at 1e-6 + 1e-6 = 2e-6 s, and the
    // channel's working length for gate 2 becomes 0.
    gateAt(0, 2, 0, 1e-3);
    const Area a = area(0);
    EXPECT_DOUBLE_EQ(a.end, 2e-6);
    EXPECT_EQ(ab[0]->gateData[2].timeGatingLength, 0.0);
}

// The board's decimation is one less than the divisor: 10 gives 100 MHz / 11 = 9090909 Hz. A span
// of 10 ms is 1000000 samples at full rate and shrinks to about 90909; 1 s shrinks to about 99900.
// For 2 s the decimation stops at 1023, so the rate is 100 MHz / 1024 = 97656 Hz and the capture
// grows to about 195000 samples.
TEST_F(PeakAcquisitionTest, WithoutFilterTheBoardDecimatesToAboutTheSweetSpot) {
    peakSensor(0, NOT_KNOWN);
    noTraces(0);
    struct Case {
        double span;
        uint32_t decimation;
        int32_t rate;
    } cases[] = {{1e-3, 0, 100000000}, {10e-3, 10, 9090909}, {1.0, 1000, 99900}, {2.0, 1023, 97656}};
    for (const Case& k : cases) {
        clearLogs();
        inTask([&] { ab[0]->channel_setSampleRateAndDecimation(0, k.span); });
        EXPECT_EQ(fpga(0).decimation, k.decimation) << k.span;
        EXPECT_FALSE(fpga(0).randomised);
        EXPECT_EQ(ab[0]->trigData.fpga_sample_rate, k.rate) << k.span;
        EXPECT_EQ(ab[0]->trigData.dsp_decimation_rate, 1u);
        // The DSP is told the divisor, not the board's value, hence the 1 added.
        EXPECT_EQ(last(0, DAPMsg::HOST_MSG_HW_DECIMATION_PARAM), std::vector<uint32_t>{k.decimation + 1}) << k.span;
    }
}

// At 20 MHz a span of 10 ms has 200000 samples, and a decimation of 3 leaves about 66667. The
// 20000 samples of 1 ms are all kept. For 10 s the rate stops at 333 however long the capture
// becomes. The board stays at decimation 0 throughout, so its message always carries the divisor
// 1.
TEST_F(PeakAcquisitionTest, WithAFilterTheDspDecimatesWithinTheFiltersLimit) {
    peakSensor(0, WEXEL, WEXEL_T4121A);
    noTraces(0);
    ab[0]->peakData.videoBW_selected = VIDEO_BW_LOW;   // 30 kHz: at most 333 at 20 MHz
    struct Case {
        double span;
        uint32_t dsp;
    } cases[] = {{10e-3, 3}, {1e-3, 1}, {10.0, 333}};
    for (const Case& k : cases) {
        clearLogs();
        inTask([&] { ab[0]->channel_setSampleRateAndDecimation(0, k.span); });
        EXPECT_EQ(ab[0]->trigData.dsp_decimation_rate, k.dsp) << k.span;
        EXPECT_EQ(ab[0]->trigData.fpga_sample_rate, 20000000);
        EXPECT_EQ(fpga(0).decimation, 0u);
        EXPECT_EQ(last(0, DAPMsg::HOST_MSG_FILTER_INFO_LOW_PARAM), (std::vector<uint32_t>{1, k.dsp})) << k.span;
        EXPECT_EQ(last(0, DAPMsg::HOST_MSG_HW_DECIMATION_PARAM), std::vector<uint32_t>{1});
    }
}

// The same 1 s span is thinned by 1001 when no trace asks for full rate. Here the remote trace is
// on with its decimation off, so all 100000000 samples per second remain.
TEST_F(PeakAcquisitionTest, ARemoteTraceAtFullRateIsNotDecimated) {
    peakSensor(0, NOT_KNOWN);
    ab[0]->traceData.gpib_traceOn = 1;
    ab[0]->traceData.traceDecimationOn = 0;
    inTask([&] { ab[0]->channel_setSampleRateAndDecimation(0, 1.0); });
    EXPECT_EQ(fpga(0).decimation, 0u);
    EXPECT_EQ(ab[0]->trigData.fpga_sample_rate, 100000000);
    EXPECT_EQ(ab[0]->trigData.dsp_decimation_rate, 1u);
}

// A filter whose largest DSP decimation is 0 (here: a sensor without a
// filter table behind a board that cannot decimate) keeps every sample: the
// set-up neither divides by 0 nor sends a decimation of 0.
TEST_F(PeakAcquisitionTest, AFilterThatAllowsNoDecimationKeepsEverySample) {
    DAPAcqCtrlDummy noDecimation;
    // The board's own control is put back right after the capture, before any ASSERT can leave the
    // test: noDecimation is a local object, and the path must not keep pointing at it.
    DAPAcqCtrlBase* own = acq(0);
    ab[0]->path->dapAssemblyCtrl->acqCtrl = &noDecimation;
    peakSensor(0, NOT_KNOWN);
    setEnum(IST_sense_videoBW, 0, VIDEO_BW_LOW);
    setEnum(IST_trig_source, 0, INTernal1);
    onlyGate0(0, 0, 10e-3);
    setUpCapture(0);
    ab[0]->path->dapAssemblyCtrl->acqCtrl = own;

    EXPECT_EQ(ab[0]->trigData.dsp_decimation_rate, 1u);
    EXPECT_EQ(last(0, DAPMsg::HOST_MSG_FILTER_INFO_LOW_PARAM), (std::vector<uint32_t>{1, 1}));
    const std::vector<uint32_t> trigger = last(0, DAPMsg::HOST_MSG_TRIGGER_PARAMS);
    ASSERT_EQ(trigger.size(), 8u);
    EXPECT_EQ(trigger[1], uint32_t(ab[0]->trigData.trig_fpgaCaptureSize));
    // The gate starts at the trigger, one sample after the capture offset. Its 10 ms at 100 MHz
    // are 1000000 samples, which shows that nothing was divided away.
    const uint32_t start = uint32_t(ab[0]->trigData.trig_dspCaptureOffset) + 1;
    EXPECT_EQ(gate(0, 0), (std::vector<uint32_t>{start, start + 1000000}));
}

// A filter is selected beforehand, so the test sees it being turned off. In each filter message
// the first word is on or off and the second the decimation, which is 1 for a filter that is off.
TEST_F(PeakAcquisitionTest, APeakZeroSwitchesEveryFilterAndTheAveragingOff) {
    peakSensor(0, WEXEL, WEXEL_T4121A);
    ab[0]->peakData.videoBW_selected = VIDEO_BW_MEDIUM;
    inTask([&] { ab[0]->channel_setup_DSP_PEAK_params(ACQ_CONT_TRIG, DOING_PEAK_ZERO); });
    EXPECT_EQ(ab[0]->peakData.videoBW_selected, VIDEO_BW_OFF);
    for (auto type : {DAPMsg::HOST_MSG_FILTER_INFO_LOW_PARAM, DAPMsg::HOST_MSG_FILTER_INFO_MED_PARAM,
                      DAPMsg::HOST_MSG_FILTER_INFO_HIGH_PARAM})
        EXPECT_EQ(last(0, type), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(last(0, DAPMsg::HOST_MSG_VIDEO_AVERAGE_PARAM), std::vector<uint32_t>{0});
}

// The selected filter is still LOW while the setting already asks for HIGH. LOW is sent as off
// with decimation 1, and HIGH is sent as on with the current rate of 5. An average count of 8 goes
// out as the weight 1 / 8 = 0.125, in the bit pattern of a float.
TEST_F(PeakAcquisitionTest, ANewBandwidthSwitchesTheOldFilterOffFirst) {
    peakSensor(0, WEXEL, WEXEL_T4121A);
    ab[0]->peakData.videoBW_selected = VIDEO_BW_LOW;
    ab[0]->trigData.dsp_decimation_rate = 5;
    setEnum(IST_sense_videoBW, 0, VIDEO_BW_HIGH);
    setBool(IST_sense_videoAvgState, 0, true);
    setU16(IST_sense_videoAvgCount, 0, 8);
    clearLogs();
    inTask([&] { ab[0]->channel_setup_DSP_PEAK_params(ACQ_CONT_TRIG, NOT_DOING_PEAK_ZERO); });
    EXPECT_EQ(last(0, DAPMsg::HOST_MSG_FILTER_INFO_LOW_PARAM), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(last(0, DAPMsg::HOST_MSG_FILTER_INFO_HIGH_PARAM), (std::vector<uint32_t>{1, 5}));
    EXPECT_EQ(last(0, DAPMsg::HOST_MSG_VIDEO_AVERAGE_PARAM), std::vector<uint32_t>{floatBits(0.125f)});
    EXPECT_EQ(ab[0]->getBWFilterFreq(), BW_300KHZ);

    inTask([&] { ab[0]->channel_setup_DSP_PEAK_params(ACQ_FREE_RUN, NOT_DOING_PEAK_ZERO); });
    EXPECT_EQ(last(0, DAPMsg::HOST_MSG_VIDEO_AVERAGE_PARAM), std::vector<uint32_t>{0});   // none while free running
}

}  // namespace

namespace {

// Stopping the acquisition drops a pending measurement and nothing else: an
// event posted to the channel task meanwhile (here a trigger change, which a
// remote client waits on) is still there for the event loop.
TEST_F(PeakAcquisitionTest, StoppingDropsThePendingMeasurementOnly) {
    peakSensor(0, NOT_KNOWN);
    uint32_t pending = 0;
    // Posting, stopping and looking all happen inside the channel's task, because events belong to
    // the task that receives them. EVENTS_FETCH with NO_WAIT reads what is pending without
    // blocking.
    inTask([&] {
        eventSend(0, DSP_MEAS_EVENT | TRIGGER_PARAM_EVENT);
        ab[0]->channel_makeSureDSPandFPGAareStopped();
        eventReceive(0, EVENTS_FETCH, NO_WAIT, &pending);
    });
    // The mask leaves out other events that may be pending in the task.
    EXPECT_EQ(pending & (DSP_MEAS_EVENT | TRIGGER_PARAM_EVENT), uint32_t(TRIGGER_PARAM_EVENT));
}

}  // namespace
