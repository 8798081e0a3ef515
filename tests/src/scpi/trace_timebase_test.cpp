// The trace time base, limits and scales of a peak channel through a
// connection, and their front-panel entries, on a wexel head in channel A.
#include <gtest/gtest.h>

#include "src/meas/maths.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/scpi/peak_channels_fixture.h"

namespace {

class TraceTimeBase : public PeakChannelsAB {
protected:
    double lower() { return readF64(IST_sens_trac_lim_low); }
    double upper() { return readF64(IST_sens_trac_lim_upp); }
    Qzl_IntAlignStruct channelA[1] = {};
    void SetUp() override {
        PeakChannelsAB::SetUp();
        channelA[0].levelValues[0] = 1;
    }
};

// The limits never come closer than about 0.01 dB: the other one moves.
TEST_F(TraceTimeBase, LimitsPushEachOtherApart) {
    writeEnum(IST_trac_unit, Qzl_GenericEnum(TraceUnit::watts), CHANNEL_A);
    ask("SENS1:TRAC:LIM:UPP 0.5");
    ask("SENS1:TRAC:LIM:LOW 1");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_NEAR(upper(), 1.0023028502, 1e-12);
    EXPECT_EQ(a()->traceData.min, 1.0);

    ask("SENS1:TRAC:LIM:LOW 10e-9");
    ask("SENS1:TRAC:LIM:UPP 1e-9");
    EXPECT_NEAR(lower(), 0.99770e-9, 1e-14);
    EXPECT_EQ(a()->traceData.max, 1e-9);
    EXPECT_NEAR(readF64(IST_sense_traceYScaleDiv), (1e-9 - lower()) / 10, 1e-20);
}

TEST_F(TraceTimeBase, DbmLimitsGiveTheScaleInDbPerDivision) {
    ask("SENS1:TRAC:LIM:UPP 20");   // dBm, the trace unit
    ask("SENS1:TRAC:LIM:LOW -50");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_NEAR(readF64(IST_sense_traceYScaleDiv), 5.01187e-3, 1e-8);
    EXPECT_NEAR(value("SENS1:TRAC:Y:SCAL:PDIV?"), 7.0, 1e-9);
}

TEST_F(TraceTimeBase, TimePerDivisionSetsTheLength) {
    ask("SENS1:TRAC:X:SCAL:PDIV 1E-6");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_DOUBLE_EQ(readF64(IST_sense_traceLength), 10e-6);
    EXPECT_DOUBLE_EQ(readF64(IST_sense_traceXScaleDiv), 1e-6);
    EXPECT_DOUBLE_EQ(a()->traceData.period, 10e-6);
    ask("SENS1:TRAC:X:SCAL:PDIV 1E-9");
    const std::vector<std::string> t = texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NE(t[0].find("lower limit exceeded; no change"), std::string::npos) << t[0];
    EXPECT_DOUBLE_EQ(readF64(IST_sense_traceLength), 10e-6);
}

// In dB units the scale per division moves the lower limit under a fixed
// upper one; out of range it is reported once, with its text.
TEST_F(TraceTimeBase, VerticalScaleMovesTheLowerLimit) {
    ask("SENS1:TRAC:LIM:UPP 20");  // dBm, the trace's unit
    EXPECT_NEAR(upper(), 0.1, 1e-12);
    ask("SENS1:TRAC:Y:SCAL:PDIV 5");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_NEAR(cvtWattsToDbm(lower()), -30.0, 1e-9);
    ask("SENS1:TRAC:Y:SCAL:PDIV 20");
    const std::vector<std::string> t = texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_NE(t[0].find("upper limit exceeded; no change"), std::string::npos) << t[0];
    EXPECT_NEAR(cvtWattsToDbm(lower()), -30.0, 1e-9);
    EXPECT_NEAR(value("SENS1:TRAC:Y:SCAL:PDIV?"), 5.0, 1e-9);

    writeEnum(IST_trac_unit, Qzl_GenericEnum(TraceUnit::watts), CHANNEL_A);
    ask("SENS1:TRAC:Y:SCAL:PDIV 0.002");
    EXPECT_NEAR(upper(), lower() + 0.02, 1e-12);
}

TEST_F(TraceTimeBase, AutoscaleNeedsASignalTriggeredPeakSensor) {
    const struct {
        const char* why;
        Qzl_GenericEnum source, acquisition;
        int error;
    } cases[] = {
        {"external trigger", EXTernal, ACQ_CONT_TRIG, -221},
        {"free run", INTernal1, ACQ_FREE_RUN, -221},
        {"internal trigger", INTernal1, ACQ_SINGLE_TRIG, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        writeEnum(IST_trig_source, c.source, CHANNEL_A);
        writeEnum(IST_acquisitionMode, c.acquisition, CHANNEL_A);
        ask("SENS1:TRAC:AUT");
        EXPECT_EQ(errors(), c.error == 0 ? std::vector<int>{} : std::vector<int>{c.error});
        EXPECT_EQ(a()->pendingOperation, c.error == 0);
    }
    ask("SENS2:TRAC:AUT");  // a kesto head
    EXPECT_EQ(errors(), std::vector<int>{-241});
    channels[CHANNEL_B]->sensor->type.series = NO_SENSOR;
    ask("SENS2:TRAC:AUT");
    EXPECT_EQ(errors(), std::vector<int>{-241});
}

// A refused setting goes back to what the channel applies; the front
// panel's lower-limit entry puts back the lower limit it was refused.
TEST_F(TraceTimeBase, RefusalsRestoreFromTheChannel) {
    a()->traceData = {0, 0, 0, 2e-6, 50e-6, 0.05, 1e-7, TraceUnit::dBm, 1.0f};
    a()->mode = CW_MODE;
    const struct {
        const char* command;
        const Is_IdStruct* const* item;
        double restored;
    } cases[] = {
        {"SENS1:TRAC:OFFS:TIME 1e-3", &IST_sense_traceStart, 2e-6},
        {"SENS1:TRAC:TIME 1e-3", &IST_sense_traceLength, 50e-6},
        {"SENS1:TRAC:LIM:LOW 1e-3", &IST_sens_trac_lim_low, 1e-7},
        {"SENS1:TRAC:LIM:UPP 1e-3", &IST_sens_trac_lim_upp, 0.05},
    };
    for (const auto& c : cases) {
        ask(c.command);
        EXPECT_EQ(errors(), std::vector<int>{-221}) << c.command;
        EXPECT_EQ(readF64(*c.item), c.restored) << c.command;
    }
    writeF64(IST_sens_trac_lim_low, 3e-3);
    writeF64(IST_sens_trac_lim_upp, 0.07);
    EXPECT_EQ(sens_trac_lim_low_c_fp(channelA, is, 3e-3), HAP_SETTINGS_CONFLICT);
    EXPECT_EQ(lower(), 1e-7);
    EXPECT_EQ(upper(), 0.07);
}

// A time-base change reaches the channel at once only while a trace is
// shown or requested.
TEST_F(TraceTimeBase, StartReachesTheChannelOnlyWithATrace) {
    a()->dataValid = 1;
    ask("SENS1:TRAC:OFFS:TIME 5e-6");
    EXPECT_DOUBLE_EQ(a()->traceData.start, 5e-6);
    EXPECT_EQ(a()->dataValid, 1);
    a()->traceData.gpib_traceOn = 1;
    ask("SENS1:TRAC:OFFS:TIME 6e-6");
    EXPECT_EQ(a()->dataValid, 0);
    EXPECT_EQ(errors(), std::vector<int>{});
}

}  // namespace
