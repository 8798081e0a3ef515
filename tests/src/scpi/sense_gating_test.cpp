// The time gates of a peak channel through a connection: start and length,
// automatic gating and its references, on a wexel head in channel A.
#include <gtest/gtest.h>

#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/scpi/peak_channels_fixture.h"

namespace {

using SenseGating = PeakChannelsAB;

bool mentions(const std::vector<std::string>& texts, const std::string& what) {
    for (const std::string& t : texts)
        if (t.find(what) != std::string::npos) return true;
    return false;
}

// A refused reference is queued twice, with its text and without.
TEST_F(SenseGating, ReferencesTakeOneDecimalAndStayBelowAHundred) {
    const struct {
        const char* command;
        const char* refusal;  // null: accepted
        double ref1, ref2;    // what the gate keeps afterwards
    } cases[] = {
        {"SENS1:SWE2:AUTO:REF1 12.5", nullptr, 12.5, 0},
        {"SENS1:SWE2:AUTO:REF1 12.55", "number of decimal points exceeded; no change", 12.5, 0},
        {"SENS1:SWE2:AUTO:REF1 0", nullptr, 0, 0},
        {"SENS1:SWE2:AUTO:REF1 -0.1", "lower limit exceeded; no change", 0, 0},
        {"SENS1:SWE2:AUTO:REF1 60", nullptr, 60, 0},
        {"SENS1:SWE2:AUTO:REF2 40", "upper limit exceeded; no change", 60, 0},
        {"SENS1:SWE2:AUTO:REF2 39.9", nullptr, 60, 39.9},
        {"SENS1:SWE2:AUTO:REF1 100", "upper limit exceeded; no change", 60, 39.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ask(c.command);
        const std::vector<std::string> t = texts();
        if (c.refusal == nullptr) {
            EXPECT_TRUE(t.empty()) << t.front();
        } else {
            ASSERT_EQ(t.size(), 2u);
            EXPECT_NE(t[0].find(c.refusal), std::string::npos) << t[0];
            EXPECT_EQ(t[0].substr(0, 4), "-222");
            EXPECT_EQ(t[1].substr(0, 4), "-222");
        }
        EXPECT_DOUBLE_EQ(value("SENS1:SWE2:AUTO:REF1?"), c.ref1);
        EXPECT_DOUBLE_EQ(value("SENS1:SWE2:AUTO:REF2?"), c.ref2);
    }
    EXPECT_EQ(readF64(IST_marker1_ref, 1), 60.0);  // gate 2 of A, and no other
    EXPECT_EQ(readF64(IST_marker1_ref, 0), 0.0);
}

TEST_F(SenseGating, StartAndLengthAnswerTheirLimits) {
    EXPECT_DOUBLE_EQ(value("SENS1:SWE3:OFFS:TIME? MIN"), -1.0);
    EXPECT_DOUBLE_EQ(value("SENS1:SWE3:OFFS:TIME? MAX"), 1.0);
    EXPECT_DOUBLE_EQ(value("SENS1:SWE3:TIME? MIN"), 0.0);
    EXPECT_DOUBLE_EQ(value("SENS1:SWE3:TIME? MAX"), 1.0);
    ask("SENS1:SWE3:OFFS:TIME 20e-6");
    ask("SENS1:SWE3:TIME 50e-6");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_DOUBLE_EQ(value("SENS1:SWE3:OFFS:TIME?"), 20e-6);
    EXPECT_DOUBLE_EQ(value("SENS1:SWE3:TIME?"), 50e-6);
    EXPECT_DOUBLE_EQ(readF64(IST_sense_timeGatingStart, 2), 20e-6);  // A's gate 3
}

// A refused gate goes back to what the channel applies; a gate that
// perpetual gating places is not moved by hand and keeps the new value.
TEST_F(SenseGating, RefusedGateKeepsTheAppliedValue) {
    a()->gateData[1].timeGatingStart = 5e-6;
    a()->gateData[1].timeGatingLength = 7e-6;
    a()->mode = CW_MODE;
    ask("SENS1:SWE2:OFFS:TIME 30e-6");
    ask("SENS1:SWE2:TIME 40e-6");
    EXPECT_EQ(errors(), (std::vector<int>{-221, -221}));
    EXPECT_DOUBLE_EQ(value("SENS1:SWE2:OFFS:TIME?"), 5e-6);
    EXPECT_DOUBLE_EQ(value("SENS1:SWE2:TIME?"), 7e-6);

    peak(CHANNEL_A);
    writeEnum(IST_perpetualGateStateTwoChA, 1);
    ask("SENS1:SWE2:OFFS:TIME 30e-6");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    ask("SENS1:SWE1:OFFS:TIME 30e-6");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(a()->gate1changed, 1);
}

// Gates exist for A and B only: C and D are refused before any gate state
// is touched.
TEST_F(SenseGating, ChannelsCAndDHaveNoGates) {
    for (int channel : {3, 4}) {
        Qzl_IntAlignStruct levels[3] = {};
        levels[0].levelValues[0] = Qzl_Int16(channel);
        levels[1].levelValues[0] = 1;
        levels[2].levelValues[0] = 1;
        Qzl_Float64 answer = -5;
        EXPECT_EQ(sense_timeGatingStart_c(0.5, is, levels), HAP_HEADER_SUFFIX_OUT_OF_RANGE);
        EXPECT_EQ(sense_timeGatingLength_c(0.5, is, levels), HAP_HEADER_SUFFIX_OUT_OF_RANGE);
        EXPECT_EQ(sense_autoGatingRef_c(10, levels, is), HAP_HEADER_SUFFIX_OUT_OF_RANGE);
        EXPECT_EQ(sense_autoGatingRef_q(&answer, levels, is), HAP_HEADER_SUFFIX_OUT_OF_RANGE);
        EXPECT_EQ(answer, -5);
    }
}

TEST_F(SenseGating, AutoGatingNeedsATriggeredPeakPath) {
    const struct {
        const char* why;
        Qzl_GenericEnum detector, source;
        int error;
        bool switchedOn;
    } cases[] = {
        {"peak path, INT1", SENS_PEAK, INTernal1, 0, true},
        {"average detector", SENS_CW, INTernal1, 0, false},
        {"bus trigger", SENS_PEAK, T_SOURCE_BUS, 0, false},
        {"hold", SENS_PEAK, HOLD, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        writeEnum(IST_perpetualGateStateOneChA, 0);
        writeEnum(IST_sense_sensorMode, c.detector, CHANNEL_A);
        writeEnum(IST_trig_source, c.source, CHANNEL_A);
        ask("SENS1:SWE1:AUTO ON");
        EXPECT_EQ(errors(), std::vector<int>{});
        EXPECT_EQ(readEnum(IST_perpetualGateStateOneChA), c.switchedOn ? 1 : 0);
    }
    writeEnum(IST_sense_sensorMode, SENS_PEAK, CHANNEL_A);
    writeEnum(IST_trig_source, INTernal1, CHANNEL_A);
    ask("SENS1:SWE1:AUTO ON");
    EXPECT_EQ(ask("SENS1:SWE1:AUTO?"), "1");
    ask("SENS1:SWE3:AUTO ON");  // one perpetual gate per channel
    EXPECT_EQ(readEnum(IST_perpetualGateStateOneChA), 0);
    EXPECT_EQ(readEnum(IST_perpetualGateStateThreeChA), 1);

    writeEnum(IST_acquisitionMode, ACQ_FREE_RUN, CHANNEL_A);
    ask("SENS1:SWE1:AUTO ON");
    ask("SENS2:SWE1:AUTO ON");
    EXPECT_EQ(errors(), (std::vector<int>{-221, -241}));
}

// ONCE places the gate on the last measured pulse; without one it fails
// with its text, queued twice.
TEST_F(SenseGating, AutoOnceWithoutAPulseFails) {
    ask("SENS1:SWE1:AUTO ONCE");
    const std::vector<std::string> t = texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_TRUE(mentions(t, "Auto Once failed"));
    EXPECT_EQ(t[1].substr(0, 4), "-221");

    traceTransitionTimes_t& p = a()->displayTraceTransitionTimes;
    p.rising_found = p.falling_found = 1;
    p.rise[0].edgeTime = 10e-6f;
    p.fall[0].edgeTime = 110e-6f;
    p.pulseDuration[0] = 100e-6f;
    ask("SENS1:SWE1:AUTO:REF1 10");
    ask("SENS1:SWE1:AUTO:REF2 20");
    ask("SENS1:SWE1:AUTO ONCE");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_NEAR(value("SENS1:SWE1:OFFS:TIME?"), 20e-6, 1e-9);
    EXPECT_NEAR(value("SENS1:SWE1:TIME?"), 70e-6, 1e-9);
}

}  // namespace
