// The trace display link of channel A: the DSP's pulse transitions (as the
// DSP interface hands them over) converted to trace positions and times,
// gates placed on the displayed pulse once or perpetually, the trace size
// and cursor in the state, and perpetual gating switched off.
#include <cmath>

#include "peak_setup_fixture.h"

namespace {

class TraceLinkTest : public PeakSetupFixture {
protected:
    void SetUp() override {
        PeakSetupFixture::SetUp();
        peakSensor(0, WEXEL);
    }
    ChannelAB* a() { return ab[0]; }
    static traceTransition_t edgeAt(float tLower, float tUpper, float edge) { return {0.0f, tLower, tUpper, edge, -1.0f}; }
    // The displayed pulse: rising edges at `rises`, falling edges at
    // `falls` (seconds) and the first pulse's duration.
    void displayed(std::initializer_list<float> rises, std::initializer_list<float> falls, float duration) {
        traceTransitionTimes_t& t = a()->displayTraceTransitionTimes;
        t = {};
        for (float r : rises) t.rise[t.rising_found++].edgeTime = r;
        for (float f : falls) t.fall[t.falling_found++].edgeTime = f;
        t.pulseDuration[0] = duration;
    }
    double state(const Is_IdStruct* id, int index) { return istReadF64(id, index); }
    // Runs `op` as the channel's task and returns the events it was sent.
    uint32_t eventsSentBy(const std::function<void()>& op) {
        uint32_t got = 0;
        inTask([&] {
            a()->pid = taskIdSelf();
            op();
            eventReceive(0xFFFFFFFF, EVENTS_WAIT_ANY, NO_WAIT, &got);
            a()->pid = 0;
        });
        return got;
    }
};

TEST_F(TraceLinkTest, EdgesBecomeTracePositionsAndTimesAtEachResolution) {
    a()->traceData.start = -10e-6;
    a()->traceData.period = 100e-6;
    a()->path->dsp->traceParams.length = 300;
    traceTransitionTimes_t& fetched = a()->traceTransitionTimes;
    fetched = {};
    fetched.captureSize = 3000;
    fetched.rising_found = fetched.falling_found = 1;
    fetched.rise[0] = edgeAt(1234.5f, 1250.2f, 1241.0f);
    fetched.fall[0] = edgeAt(1250.2f, 1234.5f, 1241.0f);   // crosses the upper level first
    struct Case {
        trace_type_t type;
        float riseLower, riseUpper, riseEdge, fallUpper, fallLower;
        bool timed;
    } cases[] = {
        {LRES, 123, 126, 124, 123, 126, true},     // 300 pixels over 3000 samples
        {MRES, 411, 417, 414, 411, 417, true},     // 1000 points
        {HRES, 1234.5f, 1250.2f, 1241.0f, 1234.5f, 1250.2f, false},   // samples, copied as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        traceTransitionTimes_t out{};
        EXPECT_TRUE(a()->CalculateTraceTransitionPoints(c.type, &out));
        EXPECT_EQ(out.rise[0].tLower, c.riseLower);
        EXPECT_EQ(out.rise[0].tUpper, c.riseUpper);
        EXPECT_EQ(out.rise[0].edge, c.riseEdge);
        EXPECT_EQ(out.fall[0].tUpper, c.fallUpper);
        EXPECT_EQ(out.fall[0].tLower, c.fallLower);
        if (c.timed) {   // 31.37 us
            EXPECT_NEAR(out.rise[0].edgeTime, 1241.0 / 3000 * 100e-6 - 10e-6, 1e-11);
            EXPECT_NEAR(out.fall[0].edgeTime, 1241.0 / 3000 * 100e-6 - 10e-6, 1e-11);
        } else {
            EXPECT_EQ(out.rise[0].edgeTime, -1.0f);
        }
        EXPECT_EQ(out.captureSize, 3000.0f);
    }
}

// Mended: a capture size of 0 divided by zero; an edge count above the
// record's ten ran the rising conversion on into the falling edges.
TEST_F(TraceLinkTest, AnEmptyCaptureOrAnEdgeCountBeyondTheRecordConvertsNoMoreThanThereIs) {
    a()->path->dsp->traceParams.length = 300;
    traceTransitionTimes_t& fetched = a()->traceTransitionTimes;
    fetched = {};
    fetched.rising_found = 1;
    fetched.rise[0] = edgeAt(1234.5f, 1250.2f, 1241.0f);
    traceTransitionTimes_t out{};
    a()->CalculateTraceTransitionPoints(LRES, &out);
    EXPECT_EQ(out.rise[0].tLower, 1234.5f);
    EXPECT_EQ(out.rise[0].edge, 1241.0f);

    fetched.captureSize = 3000;
    fetched.rising_found = 11;
    fetched.falling_found = 0;
    fetched.fall[0] = edgeAt(1500.0f, 1500.0f, 1500.0f);
    a()->CalculateTraceTransitionPoints(LRES, &out);
    EXPECT_EQ(out.rise[0].tLower, 123.0f);
    EXPECT_EQ(out.fall[0].tLower, 1500.0f);
    EXPECT_EQ(out.fall[0].edge, 1500.0f);
}

TEST_F(TraceLinkTest, AGateIsPlacedInsideTheFirstCompletePulse) {
    struct Case {
        const char* name;
        std::initializer_list<float> rises, falls;
        double m1, m2;
        bool failed;
        double start, length;
    } cases[] = {
        {"margins of 10 and 20 %", {0.0f}, {10e-6f}, 10, 20, false, 1e-6, 7e-6},
        {"capture begins inside a pulse", {0.0f}, {-5e-6f, 10e-6f}, 10, 20, false, 1e-6, 7e-6},
        {"margins beyond the pulse", {0.0f}, {10e-6f}, 60, 60, false, 6e-6, -2e-6},
        {"inside a pulse with no end after it", {0.0f}, {-5e-6f}, 10, 20, true, 0.5, 0.25},
        {"no falling edge", {0.0f}, {}, 10, 20, true, 0.5, 0.25},
        {"no rising edge", {}, {10e-6f}, 10, 20, true, 0.5, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gateAt(0, 2, 0.5, 0.25);
        setF64(IST_marker1_ref, 2, c.m1);
        setF64(IST_marker2_ref, 2, c.m2);
        displayed(c.rises, c.falls, 10e-6f);
        int16_t none = 0;
        is_->safeWrite(is_, IST_sense_traceCurrentGate, &none, 0, QZL_TYPE_I16);
        Qzl_Boolean failed = 0;
        const uint32_t sent = eventsSentBy([&] { failed = !a()->channel_autoGateOnce(2); });
        EXPECT_EQ(failed, c.failed);
        EXPECT_NEAR(state(IST_sense_timeGatingStart, 2), c.start, 1e-12);
        EXPECT_NEAR(state(IST_sense_timeGatingLength, 2), c.length, 1e-12);
        EXPECT_EQ(istRead<int16_t>(IST_sense_traceCurrentGate, 0, QZL_TYPE_I16, -1), 2);
        EXPECT_EQ(sent, uint32_t(GATE_PARAM_REMEAS_EVENT));   // whatever the outcome
    }
}

TEST_F(TraceLinkTest, TheGatePerpetualGatingHoldsIsRefusedOnceAndOthersAreNot) {
    displayed({0.0f}, {10e-6f}, 10e-6f);
    gateAt(0, 1, 0.5, 0.25);
    gateAt(0, 3, 0.5, 0.25);
    a()->channel_togglePerpetualGating(1, 3);
    EXPECT_EQ(istRead<int16_t>(IST_sense_tracePerpetualGate, 0, QZL_TYPE_I16, -1), 3);
    Qzl_Boolean failed = 0;
    EXPECT_EQ(eventsSentBy([&] { failed = !a()->channel_autoGateOnce(3); }), 0u);
    EXPECT_TRUE(failed);
    EXPECT_EQ(state(IST_sense_timeGatingStart, 3), 0.5);
    eventsSentBy([&] { failed = !a()->channel_autoGateOnce(1); });
    EXPECT_FALSE(failed);
    EXPECT_NEAR(state(IST_sense_timeGatingStart, 1), 0.0, 1e-12);
    // Mended: a gate number from outside 0..3 would have reached the other
    // channel's gates in the state.
    gateAt(1, 0, 0.5, 0.25);
    EXPECT_FALSE(a()->channel_setAutoGate(4));
    EXPECT_EQ(state(IST_sense_timeGatingStart, 4), 0.5);   // channel B's gate 1
    EXPECT_EQ(state(IST_sense_timeGatingLength, 4), 0.25);
}

// After each triggered measurement the perpetual gate follows the pulse and
// the DSP is told its new window at once.
TEST_F(TraceLinkTest, PerpetualGatingMovesTheGateAndReprogramsItsWindow) {
    a()->trigData.fpga_sample_rate = 100000000;
    a()->trigData.trig_dspCaptureOffset = 0;
    a()->trigData.trig_fpgaCaptureSize = 10000;
    setF64(IST_marker1_ref, 1, 10);
    setF64(IST_marker2_ref, 1, 20);
    displayed({20e-6f}, {30e-6f}, 10e-6f);
    a()->channel_togglePerpetualGating(1, 1);
    clearLogs();
    inTask([&] { a()->channel_perpetualAutoGate(); });
    EXPECT_NEAR(a()->gateData[1].timeGatingStart, 21e-6, 1e-12);
    EXPECT_NEAR(a()->gateData[1].timeGatingLength, 7e-6, 1e-12);
    const std::vector<uint32_t> window = gate(0, 1);
    ASSERT_EQ(window.size(), 2u);
    EXPECT_EQ(window[0], a()->gateData[1].gate_start_samp);
    EXPECT_EQ(window[1], a()->gateData[1].gate_end_samp);
    EXPECT_NEAR(double(window[1]) - window[0], 700, 1);   // 7 us at 100 MHz
}

TEST_F(TraceLinkTest, SwitchingPerpetualGatingOffClearsTheChannelsFourGateStates) {
    const Is_IdStruct* const statesA[] = {IST_perpetualGateStateOneChA, IST_perpetualGateStateTwoChA,
                                          IST_perpetualGateStateThreeChA, IST_perpetualGateStateFourChA};
    const Is_IdStruct* const statesB[] = {IST_perpetualGateStateOneChB, IST_perpetualGateStateTwoChB,
                                          IST_perpetualGateStateThreeChB, IST_perpetualGateStateFourChB};
    for (const Is_IdStruct* s : statesA) setEnum(s, 0, 1);
    for (const Is_IdStruct* s : statesB) setEnum(s, 0, 1);
    a()->channel_offAllGatesPerpetual();   // not on: nothing changes
    EXPECT_EQ(istReadEnum(statesA[0], 0), 1);
    a()->channel_togglePerpetualGating(1, 0);
    a()->channel_offAllGatesPerpetual();
    EXPECT_FALSE(a()->perpetualAutoGateOn);
    for (const Is_IdStruct* s : statesA) EXPECT_EQ(istReadEnum(s, 0), 0);
    for (const Is_IdStruct* s : statesB) EXPECT_EQ(istReadEnum(s, 0), 1);
}

TEST_F(TraceLinkTest, TheTraceSizeIsStoredAndMeasuredAgainOnlyWhileTheTraceIsOn) {
    bool asked = true;
    EXPECT_EQ(eventsSentBy([&] { asked = a()->displayTraceParamsChange(240, 120); }), 0u);
    EXPECT_FALSE(asked);
    EXPECT_EQ(istReadI32(IST_sense_traceDispWidthPix, 0), 240);
    EXPECT_EQ(istReadI32(IST_sense_traceDispHeightPix, 0), 120);
    a()->traceData.display_traceOn = 1;
    EXPECT_EQ(eventsSentBy([&] { asked = a()->displayTraceParamsChange(300, 100); }), uint32_t(TRACE_REMEAS_EVENT));
    EXPECT_TRUE(asked);
    EXPECT_EQ(eventsSentBy([&] { a()->DisplayTraceCursorMove(2, 1); }), uint32_t(GATE_PARAM_REMEAS_EVENT));
    EXPECT_EQ(istRead<int16_t>(IST_sense_traceCurrentGate, 0, QZL_TYPE_I16, -1), 2);
    EXPECT_EQ(istRead<int16_t>(IST_sense_traceCurrentCursor, 0, QZL_TYPE_I16, -1), 1);
}

}  // namespace
