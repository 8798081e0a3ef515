// The TRACe handlers through a connection on a wexel head in channel A: the
// trace state and unit, the pulse analysis of the displayed trace, the
// reference levels and the refusals of the trace block.
#include <gtest/gtest.h>

#include <cmath>

#include "src/meas/maths.h"
#include "src/scpi/trace_support.h"
#include "tests/src/scpi/peak_channels_fixture.h"

namespace {

class TraceHandlers : public PeakChannelsAB {
protected:
    // Two pulses of 100 us every 1 ms, the first rising at 10 us.
    void twoPulses() {
        traceTransitionTimes_t& t = a()->displayTraceTransitionTimes;
        t = {};
        t.upperAve = 1e-3f;
        t.lowerAve = 1e-5f;
        t.rising_found = t.falling_found = 2;
        t.rise[0] = {2e-6f, 0, 0, 0, 10e-6f};
        t.rise[1] = {3e-6f, 0, 0, 0, 1010e-6f};
        t.fall[0] = {4e-6f, 0, 0, 0, 110e-6f};
        t.fall[1] = {5e-6f, 0, 0, 0, 1110e-6f};
        t.pulseDuration[0] = t.pulseDuration[1] = 100e-6f;
    }
};

TEST_F(TraceHandlers, PulseAnalysisOfTheDisplayedTrace) {
    twoPulses();
    const double nan = TRACE_NOT_A_NUMBER;
    const struct {
        const char* query;
        double expected;
    } cases[] = {
        {"TRAC1:MEAS:TRAN1:POS:DUR?", 2e-6},
        {"TRAC1:MEAS:TRAN2:POS:OCC?", 1010e-6},
        {"TRAC1:MEAS:TRAN3:POS:DUR?", 0},     // two rising edges found
        {"TRAC1:MEAS:TRAN2:NEG:DUR?", 5e-6},
        {"TRAC1:MEAS:TRAN1:NEG:OCC?", 110e-6},
        {"TRAC1:MEAS:TRAN10:NEG:OCC?", 0},
        {"TRAC1:MEAS:PULS1:DUR?", 100e-6},
        {"TRAC1:MEAS:PULS3:DUR?", nan},
        {"TRAC1:MEAS:PULS1:SEP?", 900e-6},
        {"TRAC1:MEAS:PULS1:PER?", 1000e-6},
        {"TRAC1:MEAS:PULS1:FREQ?", 1000},
        {"TRAC1:MEAS:PULS1:DCYC?", 10},
        {"TRAC1:MEAS:PULS2:PER?", nan},        // no third rising edge
        {"TRAC1:MEAS:PULS2:FREQ?", nan},
        {"TRAC1:MEAS:PULS2:DCYC?", nan},
        {"TRAC1:MEAS:PULS2:SEP?", nan},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(value(c.query), c.expected, std::fabs(c.expected) * 1e-5 + 1e-12) << c.query;
        EXPECT_EQ(errors(), std::vector<int>{}) << c.query;
    }
    // Beginning inside a pulse: the separation runs from each fall to the next rise.
    traceTransitionTimes_t& t = a()->displayTraceTransitionTimes;
    t.fall[0].edgeTime = 5e-6f;
    t.fall[1].edgeTime = 1005e-6f;
    t.rise[0].edgeTime = 900e-6f;
    EXPECT_NEAR(value("TRAC1:MEAS:PULS1:SEP?"), 895e-6, 1e-9);
    EXPECT_NEAR(value("TRAC1:MEAS:PULS1:PER?"), 1000e-6, 1e-9);
}

TEST_F(TraceHandlers, PulseQueriesNeedATriggeredPeakCapture) {
    twoPulses();
    writeEnum(IST_acquisitionMode, ACQ_FREE_RUN, CHANNEL_A);
    ask("TRAC1:MEAS:PULS1:PER?");
    writeEnum(IST_acquisitionMode, ACQ_CONT_TRIG, CHANNEL_A);
    a()->mode = CW_MODE;
    ask("TRAC1:MEAS:TRAN1:POS:DUR?");
    channels[CHANNEL_B]->sensor->type.series = NO_SENSOR;
    ask("TRAC2:MEAS:PULS1:DUR?");
    EXPECT_EQ(errors(), (std::vector<int>{-221, -221, -241}));
}

// DEF stores exactly the default fractions; a pair out of order is refused.
TEST_F(TraceHandlers, ReferenceLevels) {
    const struct {
        const char* command;
        int error;
        double lower, upper;
    } cases[] = {
        {"TRAC1:DEF:TRAN:REF 20,80", 0, 0.2, 0.8},
        {"TRAC1:DEF:TRAN:REF 90,10", -114, 0.2, 0.8},
        {"TRAC1:DEF:TRAN:REF 50,50", -114, 0.2, 0.8},
        {"TRAC1:DEF:TRAN:REF 10,101", -114, 0.2, 0.8},
        {"TRAC1:DEF:TRAN:REF DEF,DEF", 0, 0.1, 0.9},
    };
    for (const auto& c : cases) {
        ask(c.command);
        EXPECT_EQ(errors(), c.error == 0 ? std::vector<int>{} : std::vector<int>{c.error}) << c.command;
        EXPECT_EQ(readF64(IST_meas_config_ref1_val), c.lower) << c.command;
        EXPECT_EQ(readF64(IST_meas_config_ref2_val), c.upper) << c.command;
    }
    EXPECT_EQ(ask("TRAC1:DEF:TRAN:REF?"), "+1.00000000E+001,+9.00000000E+001");
    ask("TRAC2:DEF:DUR:REF 40");
    EXPECT_EQ(readF64(IST_meas_config_durref_val, CHANNEL_B), 0.4);
    EXPECT_EQ(readI32(IST_ist_meas_channel), CHANNEL_B);
    ask("TRAC2:DEF:DUR:REF 100.5");
    EXPECT_EQ(errors(), std::vector<int>{-114});
    ask("TRAC2:DEF:DUR:REF DEF");
    EXPECT_EQ(readF64(IST_meas_config_durref_val, CHANNEL_B), 0.5);
    EXPECT_NEAR(value("TRAC2:DEF:DUR:REF?"), 50, 1e-12);
}

// The level p % of the way from the base to the top, in the trace's unit.
TEST_F(TraceHandlers, ReferenceLevelBetweenBaseAndTop) {
    twoPulses();
    const double mid = 1e-5 + 0.5 * (1e-3 - 1e-5);
    EXPECT_NEAR(value("TRAC1:MEAS:REF? 50"), cvtWattsToDbm(mid), 1e-4);
    writeEnum(IST_trac_unit, Qzl_GenericEnum(TraceUnit::watts), CHANNEL_A);
    EXPECT_NEAR(value("TRAC1:MEAS:REF? 50"), mid, mid * 1e-6);
    EXPECT_NEAR(value("TRAC1:MEAS:REF? -25"), 1e-5 - 0.25 * (1e-3 - 1e-5), 1e-9);
    EXPECT_EQ(errors(), std::vector<int>{});
    ask("TRAC1:MEAS:REF? 126");
    EXPECT_EQ(errors(), std::vector<int>{-114});
}

// The trace state needs a peak sensor triggered by a signal; a refusal
// leaves it off.
TEST_F(TraceHandlers, TraceStateRefusals) {
    ask("TRAC1:STAT ON");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ask("TRAC1:STAT?"), "1");
    const struct {
        const char* why;
        const char* command;
        int error;
    } cases[] = {
        {"kesto head", "TRAC2:STAT ON", -241},
        {"immediate trigger", "TRAC1:STAT ON", -221},
        {"decimation on the kesto head", "TRAC2:DEC ON", -241},
    };
    writeEnum(IST_trig_source, IMMEDIATE, CHANNEL_A);
    writeEnum(IST_trig_source, INTernal2, CHANNEL_B);
    for (const auto& c : cases) {
        ask(c.command);
        EXPECT_EQ(errors(), std::vector<int>{c.error}) << c.why;
    }
    EXPECT_EQ(ask("TRAC1:STAT?"), "0");
    EXPECT_EQ(ask("TRAC2:STAT?"), "0");
}

// Off, the data query is refused and sends no block; its resolution is
// mandatory.
TEST_F(TraceHandlers, DataQueryNeedsTheTraceOn) {
    EXPECT_EQ(askRaw("TRAC1:DATA? MRES"), "");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_EQ(askRaw("TRAC1:DATA?"), "");
    EXPECT_EQ(errors(), std::vector<int>{-109});
}

// Without a trace running the unit is the channel's at once; a refused unit
// goes back to the channel's.
TEST_F(TraceHandlers, UnitGoesToTheChannel) {
    ask("TRAC1:UNIT W");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(a()->traceData.units, TraceUnit::watts);
    channels[CHANNEL_B]->traceData.units = TraceUnit::dBm;
    ask("SENS2:TRAC:UNIT W");
    EXPECT_EQ(errors(), std::vector<int>{-241});
    EXPECT_EQ(ask("TRAC2:UNIT?"), "DBM");
}

}  // namespace
