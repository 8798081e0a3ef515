// The pulse service commands of the peak path through their handlers, with
// the measurement board's test pulse as the input of a channel without a
// sensor and a log of what each channel sends its DSP: the preparation and
// its restore, the captured trace, the filter choice, the trigger routing,
// one preparation at a time.
#include <bit>
#include <string>
#include <vector>

#include "src/bist/path_test_steps.h"
#include "src/bist/cw_linearity.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_msg.h"
#include "src/meas/meas_state.h"
#include "src/scpi/result_format.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/bist/path_test_fixture.h"
#include "tests/src/meas/peak_setup_fixture.h"

namespace {

// An output stream keeping what the block formatter writes.
struct BlockStream {
    STREAM head{nullptr, &vectors};
    std::string out;
    static void putBlock(STREAM* s, const Qzl_UInt8* b, Qzl_Int32 n) {
        reinterpret_cast<BlockStream*>(s)->out.append(reinterpret_cast<const char*>(b), size_t(n));
    }
    static constexpr STREAMVectors vectors = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, putBlock,
                                              putBlock, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr};
};

// The test pulse: 5 us on in each 20 us (500 of 2000 samples).
constexpr double PERIOD = 20e-6, WIDTH = 5e-6;
constexpr int WIDTH_SAMPLES = 500;

class PeakPulse : public PathTestFixture {
protected:
    void SetUp() override {
        PathTestFixture::SetUp();
        for (int c = 0; c < 2; ++c) {
            DAPAssemblyBase* set = ab[c]->path->dapAssemblyCtrl;
            transport[c] = new LoggingTransport(set->hostToDSPCtrl);
            set->hostToDSPCtrl = transport[c];
        }
        PeakFrontEndSettings s;
        s.testPulse.period = PERIOD;
        s.testPulse.width = WIDTH;
        s.testPulseLevel = 4000;
        peakFrontEnd(0, s);
    }
    void TearDown() override {
        for (int c = 0; c < 2; ++c) {
            ab[c]->path->dapAssemblyCtrl->hostToDSPCtrl = transport[c]->inner;
            delete transport[c];
        }
        PathTestFixture::TearDown();
    }
    Qzl_Happening prep(int channel, bool on, bool noSensor, Qzl_UInt8 trigger) {
        Qzl_Int16 level[1] = {Qzl_Int16(channel + 1)};
        Qzl_Happening hap = hap_fail;
        inTask([&] { hap = prepPeakPulse(levels(level), on, noSensor, 1e-6, 3e-6, 0.0, 10e-6, trigger); });
        return hap;
    }
    std::vector<uint32_t> last(int c, uint32_t type) const {
        for (auto it = transport[c]->log.rbegin(); it != transport[c]->log.rend(); ++it)
            if (it->type == type) return it->words;
        return {};
    }
    // The selection (selected, decimation) last sent for LOW, MED and HIGH.
    std::vector<std::vector<uint32_t>> selections(int c) const {
        std::vector<std::vector<uint32_t>> out;
        for (uint32_t t : {DAPMsg::HOST_MSG_FILTER_INFO_LOW_PARAM, DAPMsg::HOST_MSG_FILTER_INFO_MED_PARAM,
                           DAPMsg::HOST_MSG_FILTER_INFO_HIGH_PARAM}) {
            std::vector<uint32_t> sel;
            for (const DspMessage& m : transport[c]->log)
                if (m.type == t && m.words.size() == 2) sel = m.words;
            out.push_back(sel);
        }
        return out;
    }
    // The boards' trigger input route: 0 the external input, 1 / 2 channel A / B.
    static uint16_t routing() { return motherboardTriggerControl() & 3; }
    LoggingTransport* transport[2] = {};
};

// PREP ON,1 (no sensor) with the test pulse and the analogue trigger: six
// filters go down at 100 MS/s and HIGH is selected; PULS:TRAC? MRES answers
// 1000 big-endian points over the trace that (with BW:SEL OFF) rise at the
// trigger's point, the pulse's start, and fall a pulse width later, within
// one point; OFF puts every setting back,
// no filter selected, the sensor marked as none.
TEST_F(PeakPulse, WithoutSensorTheTraceFollowsTheTestPulse) {
    const double gateStart = istReadF64(IST_sense_timeGatingStart, 0), traceLength = istReadF64(IST_sense_traceLength, 0);
    const Qzl_GenericEnum source = istReadEnum(IST_trig_source, 0), unit = istReadEnum(IST_trac_unit, 0);
    transport[0]->log.clear();
    ASSERT_EQ(prep(0, true, true, 1), hap_OK);
    // The download after the merge (which sends the sources first): the
    // last six filter orders, lower range then upper, LOW, MED, HIGH, each
    // followed by the channel's merged coefficients.
    const std::vector<DspMessage>& log = transport[0]->log;
    std::vector<size_t> orders;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].words.size() == 7 && log[i].type >= DAPMsg::HOST_MSG_FILTER_INFO_LOW_PARAM &&
            log[i].type <= DAPMsg::HOST_MSG_FILTER_INFO_HIGH_PARAM)
            orders.push_back(i);
    ASSERT_GE(orders.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const size_t i = orders[orders.size() - 6 + size_t(k)];
        const int range = k / 3, filter = k % 3;
        EXPECT_EQ(log[i].type, uint32_t(DAPMsg::HOST_MSG_FILTER_INFO_LOW_PARAM + filter));
        EXPECT_EQ(log[i].words[5], 100000000u);   // sample rate
        EXPECT_EQ(log[i].words[4], 31250000u);    // sensor bandwidth
        ASSERT_LT(i + 1, log.size());
        EXPECT_EQ(log[i + 1].type, uint32_t(DAPMsg::HOST_MSG_FILTER_COEF_LOW_L_PARAM + filter * 2 + range));
        const bandwidth_settings_t& merged = ab[0]->mergedBandwidthFilters[range].setting[filter];
        ASSERT_EQ(log[i + 1].words.size(), merged.no_of_coeffs);
        for (size_t j = 0; j < log[i + 1].words.size(); ++j) EXPECT_EQ(int32_t(log[i + 1].words[j]), merged.coeff[j]);
    }
    EXPECT_EQ(selections(0), (std::vector<std::vector<uint32_t>>{{0, 1}, {0, 1}, {1, 1}}));
    EXPECT_EQ(istReadEnum(IST_sense_videoBW, 0), VIDEO_BW_HIGH);
    EXPECT_EQ(istReadEnum(IST_trig_source, 0), 2);
    EXPECT_EQ(istReadF64(IST_sense_timeGatingStart, 0), 1e-6);

    // The trigger's run bit, as the peak channel tests set it; no video
    // filter, so that the edges are not delayed by one.
    ab[0]->path->dapAssemblyCtrl->triggerCtrl->Run();
    Qzl_Int16 a0[1] = {1};
    ASSERT_EQ(setPeakBWFilter(levels(a0), VIDEO_BW_OFF), hap_OK);
    Qzl_Int16 a[1] = {1};
    Qzl_Float32 code = -1;
    Qzl_Happening hap = hap_fail;
    inTask([&] { hap = getPeakPulseTrace(levels(a), MRES, 1, &code); });
    ASSERT_EQ(hap, hap_OK);
    EXPECT_EQ(code, Qzl_Float32(0 * 256 + MRES));
    BlockStream s;
    Se_Parm slot{};
    slot.f32.value = code;
    inTask([&] { hap = diag_trac_data_form_binary(&s.head, &slot, nullptr, nullptr, nullptr); });
    ASSERT_EQ(hap, hap_OK);
    ASSERT_EQ(s.out.substr(0, 6), "#44000");
    ASSERT_EQ(s.out.size(), 6u + 4000u);
    std::vector<float> p(1000);
    for (size_t i = 0; i < p.size(); ++i) {
        uint32_t w = 0;
        for (int b = 0; b < 4; ++b) w = w << 8 | uint8_t(s.out[6 + i * 4 + size_t(b)]);
        p[i] = std::bit_cast<float>(w);
    }
    const float lo = *std::min_element(p.begin(), p.end()), hi = *std::max_element(p.begin(), p.end());
    ASSERT_GT(hi - lo, 0.3f);   // 4000 of 8192 codes
    const float mid = (hi + lo) / 2;
    std::vector<int> rises, falls;
    for (int i = 1; i < 1000; ++i) {
        if (p[i - 1] < mid && p[i] >= mid) rises.push_back(i);
        if (p[i - 1] >= mid && p[i] < mid) falls.push_back(i);
    }
    // The trace's samples one a point, from the trace's first sample of the
    // capture on: the pulse's top begins at the trigger's point (before the
    // first when the trace starts after the trigger's sample) and ends a
    // pulse width later.
    const int pre = int(dapBoard(0)->fpgaSettings().preSamples());
    const int trigger = pre - ab[0]->path->dsp->traceParams.start;
    const int top = int(std::find_if(p.begin(), p.end(), [mid](float v) { return v >= mid; }) - p.begin());
    EXPECT_LE(std::abs(top - std::max(trigger, 0)), 1) << top << " trigger " << trigger;
    EXPECT_LE(rises.size(), 1u);
    ASSERT_EQ(falls.size(), 1u);
    EXPECT_LE(std::abs(falls[0] - (trigger + WIDTH_SAMPLES)), 1) << falls[0] << " trigger " << trigger;

    transport[0]->log.clear();
    ASSERT_EQ(prep(0, false, true, 0), hap_OK);
    EXPECT_EQ(selections(0), (std::vector<std::vector<uint32_t>>{{0, 1}, {0, 1}, {0, 1}}));
    EXPECT_EQ(istReadEnum(IST_sense_videoBW, 0), VIDEO_BW_OFF);
    EXPECT_EQ(istReadF64(IST_sense_timeGatingStart, 0), gateStart);
    EXPECT_EQ(istReadF64(IST_sense_traceLength, 0), traceLength);
    EXPECT_EQ(istReadEnum(IST_trig_source, 0), source);
    EXPECT_EQ(istReadEnum(IST_trac_unit, 0), unit);
    EXPECT_EQ(ab[0]->sensor->type.series, NO_SENSOR);
    EXPECT_TRUE(pathTestBegin());   // the preparation let go
    pathTestEnd();
}

// PULS:TRAC? when no trigger comes (no test pulse on the connector): the
// acquisition is given up within its bound and answers -310; the board is
// left ready, so that with the pulse on the next trace is taken.
TEST_F(PeakPulse, ATraceWithoutTriggerIsGivenUpWithinItsBound) {
    peakFrontEnd(0, PeakFrontEndSettings());   // no test pulse
    ASSERT_EQ(prep(0, true, true, 1), hap_OK);
    ab[0]->path->dapAssemblyCtrl->triggerCtrl->Run();
    Qzl_Int16 a[1] = {1};
    Qzl_Float32 code = -1;
    Qzl_Happening hap = hap_OK;
    const uint64_t start = tickGet64();
    inTask([&] { hap = getPeakPulseTrace(levels(a), MRES, 1, &code); });
    const uint64_t took = tickGet64() - start;
    EXPECT_EQ(hap, hap_systemError);
    EXPECT_GE(took, uint64_t(ChannelAB::RAW_MEAS_WAIT_TICKS));
    EXPECT_LE(took, uint64_t(ChannelAB::RAW_MEAS_WAIT_TICKS + 20));
    EXPECT_EQ(code, -1.0f);

    PeakFrontEndSettings s;
    s.testPulse.period = PERIOD;
    s.testPulse.width = WIDTH;
    s.testPulseLevel = 4000;
    peakFrontEnd(0, s);
    inTask([&] { hap = getPeakPulseTrace(levels(a), MRES, 1, &code); });
    EXPECT_EQ(hap, hap_OK);
    EXPECT_EQ(code, Qzl_Float32(0 * 256 + MRES));
    ASSERT_EQ(prep(0, false, true, 0), hap_OK);
}

// BW:SEL deselects all three and selects only the one asked for.
TEST_F(PeakPulse, FilterSelectionSelectsOnlyTheOneAskedFor) {
    struct Case {
        Qzl_GenericEnum filter;
        std::vector<std::vector<uint32_t>> sent;   // LOW, MED, HIGH
    } cases[] = {
        {VIDEO_BW_MEDIUM, {{0, 1}, {1, 1}, {0, 1}}},
        {VIDEO_BW_OFF, {{0, 1}, {0, 1}, {0, 1}}},
        {VIDEO_BW_LOW, {{1, 1}, {0, 1}, {0, 1}}},
        {VIDEO_BW_HIGH, {{0, 1}, {0, 1}, {1, 1}}},
    };
    Qzl_Int16 b[1] = {2};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.filter));
        transport[1]->log.clear();
        ASSERT_EQ(setPeakBWFilter(levels(b), c.filter), hap_OK);
        EXPECT_EQ(selections(1), c.sent);
        EXPECT_EQ(istReadEnum(IST_sense_videoBW, 1), c.filter);
        EXPECT_TRUE(transport[0]->log.empty());
    }
    EXPECT_EQ(setPeakBWFilter(levels(b), 4), hap_illegalParmValue);
}

// The trigger argument: 1 routes the channel's analogue trigger, 2 the
// default routing, 0 leaves the routing as it is; OFF goes back to the
// default.
TEST_F(PeakPulse, TriggerArgumentRoutesOrKeeps) {
    const uint16_t normal = routing();
    const uint16_t analogA = 1;
    ASSERT_NE(normal, analogA);
    ASSERT_EQ(prep(0, true, true, 1), hap_OK);
    EXPECT_EQ(routing(), analogA);
    ASSERT_EQ(prep(0, true, true, 0), hap_OK);   // prepared again: kept
    EXPECT_EQ(routing(), analogA);
    ASSERT_EQ(prep(0, true, true, 2), hap_OK);
    EXPECT_EQ(routing(), normal);
    ASSERT_EQ(prep(0, true, true, 1), hap_OK);
    ASSERT_EQ(prep(0, false, true, 0), hap_OK);
    EXPECT_EQ(routing(), normal);
}

// The saved settings are one set: B is refused while A is prepared, and so
// is any other measurement-path test; after A's OFF, B may be prepared.
TEST_F(PeakPulse, OnePreparationAtATime) {
    const double gateB = istReadF64(IST_sense_timeGatingStart, 1 * GATES);
    ASSERT_EQ(prep(0, true, true, 0), hap_OK);
    EXPECT_EQ(prep(1, true, true, 0), HAP_SETTINGS_CONFLICT);
    EXPECT_EQ(prep(1, false, true, 0), HAP_SETTINGS_CONFLICT);
    EXPECT_EQ(istReadF64(IST_sense_timeGatingStart, 1 * GATES), gateB);
    Qzl_Int16 b[1] = {2};
    EXPECT_EQ(cwLinearity(levels(b)), HAP_SETTINGS_CONFLICT);
    ASSERT_EQ(prep(0, false, true, 0), hap_OK);
    EXPECT_EQ(prep(1, true, true, 0), hap_OK);
    EXPECT_EQ(prep(1, false, true, 0), hap_OK);
    Qzl_Int16 c[1] = {3};
    EXPECT_EQ(prepPeakPulse(levels(c), 1, 1, 0, 0, 0, 0, 0), hap_subopOutOfRange);
}

}  // namespace
