// Units of SCPI values: suffixes and the window's units into the stored watts
// and plain ratios, and back; UNIT:POWer and its ratio form.
#include <cmath>
#include <string>

#include "src/scpi/unit_multipliers.h"
#include "tests/src/scpi/channels_fixture.h"

namespace {

// Channel A triggers from its own signal, so that the trigger settings of A
// and B have a master channel to take them.
class Units : public ChannelsAB {
protected:
    void SetUp() override {
        ChannelsAB::SetUp();
        writeEnum(IST_trig_source, INTernal1, CHANNEL_A);
        // 622X heads take a reference cal factor (a T-Series STD head keeps 100 %).
        for (channel_t c : {CHANNEL_A, CHANNEL_B}) channels[c]->sensor->setType(channels[c]->sensor, QV622X, NOT_KNOWN, STD);
    }
};

// Errors of a command other than the one of a set hook not built yet.
std::vector<int> parameterErrors(const std::vector<int>& all) {
    std::vector<int> out;
    for (int e : all)
        if (e != -200) out.push_back(e);
    return out;
}

TEST_F(Units, SuffixesAreConvertedIntoTheStoredUnit) {
    struct Case {
        const char* command;
        const Is_IdStruct* const* item;
        int index;
        double stored;
    } cases[] = {
        {"CALC:GAIN -3DB", &IST_calc_gain_mag, 0, std::pow(10.0, -0.3)},
        {"CALC2:GAIN 50PCT", &IST_calc_gain_mag, 1, 0.5},
        {"CALC:GAIN 3", &IST_calc_gain_mag, 0, std::pow(10.0, 0.3)},  // dB when no suffix is given
        {"CAL:RCF 95", &IST_cal_rcf, 0, 0.95},                         // percent when none is given
        {"CAL2:RCF -0.1DB", &IST_cal_rcf, 1, std::pow(10.0, -0.01)},
        {"TRIG:HYST 1DB", &IST_trig_hysteresis, 0, std::pow(10.0, 0.1)},
        {"TRIG:LEV -10", &IST_trig_level, 0, 1e-4},  // dBm when none is given
        {"TRIG:LEV -20DBM", &IST_trig_level, 0, 1e-5},
        {"SENS:CORR:GAIN2 10", &IST_sense_corr_gain2_mag, 0, 10.0},
        {"SENS:FREQ 2.5GHZ", &IST_conf_frequency_tmp, 0, 2.5e9},
        {"SENS:FREQ 300KHZ", &IST_conf_frequency_tmp, 0, 3e5},
        {"TRIG:HOLD 20US", &IST_trig_holdoff, 0, 2e-5},
    };
    for (const Case& c : cases) {
        ask(c.command);
        EXPECT_EQ(parameterErrors(errors()), std::vector<int>{}) << c.command;
        EXPECT_NEAR(readF64(*c.item, c.index), c.stored, c.stored * 1e-12) << c.command;
    }
}

TEST_F(Units, ValuesBeyondTheLimitsAfterConversionAreRefused) {
    for (const char* command : {"TRIG:HYST 4DB", "TRIG:LEV -50", "CALC:GAIN 120DB"}) {
        ask(command);
        std::vector<int> e = parameterErrors(errors());
        EXPECT_EQ(e, std::vector<int>{-222}) << command;
    }
    ask("TRIG:HYST 1V");
    EXPECT_EQ(errors(), std::vector<int>{-131});
}

// The descriptors of window 1 as the suffix-less expected value of
// CONFigure1 and the results of FETCh1? use them.
class WindowUnits : public Units {
protected:
    double toStored(const Scum_ScalingUnitStruct* user, double v, Qzl_Happening* hap = nullptr) {
        double out = 0;
        Qzl_Happening h = scum->convert(scum, &out, &v, QZL_TYPE_F64, sud_quill_wattsF64_wattsF64, QZL_TYPE_F64, user);
        if (hap) *hap = h;
        return out;
    }
    double fromStored(const Scum_ScalingUnitStruct* user, double v, Qzl_Happening* hap = nullptr) {
        double out = 0;
        Qzl_Happening h = scum->convert(scum, &out, &v, QZL_TYPE_F64, user, QZL_TYPE_F64, sud_quill_wattsF64_wattsF64);
        if (hap) *hap = h;
        return out;
    }
};

TEST_F(WindowUnits, PowerFollowsTheWindowsUnit) {
    const Scum_ScalingUnitStruct* window1 = sud_quill_window1_scpiPowerUnitF64_WattsF64;
    EXPECT_NEAR(toStored(window1, 0), 1e-3, 1e-15);  // DBM after power-up
    ask("UNIT:POW DBUW");
    ask("UNIT2:POW W");
    errors();
    EXPECT_NEAR(toStored(window1, 0), 1e-6, 1e-18);
    EXPECT_NEAR(fromStored(window1, 1e-3), 30, 1e-12);
    EXPECT_EQ(fromStored(window1, 9.91E37), 9.91E37);  // the no-reading marker passes
    EXPECT_EQ(toStored(sud_quill_window2_scpiPowerUnitF64_WattsF64, 5), 5);
    ask("UNIT:POW W");
    errors();
    EXPECT_EQ(toStored(window1, 0.25), 0.25);
}

TEST_F(WindowUnits, DecibelPowerUnitsHaveTheirFixedOffsets) {
    struct Case {
        const Scum_ScalingUnitStruct* unit;
        double offsetDb;  // the unit's 0 is this many dB above one watt
    } cases[] = {
        {sud_quill_dbmF64_wattsF64, -30},   {sud_quill_dbmwF64_wattsF64, -30}, {sud_quill_dbexwF64_wattsF64, 180},
        {sud_quill_dbpewF64_wattsF64, 150}, {sud_quill_dbtwF64_wattsF64, 120}, {sud_quill_dbgwF64_wattsF64, 90},
        {sud_quill_dbmawF64_wattsF64, 60},  {sud_quill_dbkwF64_wattsF64, 30},  {sud_quill_dbwF64_wattsF64, 0},
        {sud_quill_dbuwF64_wattsF64, -60},  {sud_quill_dbnwF64_wattsF64, -90}, {sud_quill_dbpwF64_wattsF64, -120},
        {sud_quill_dbfwF64_wattsF64, -150}, {sud_quill_dbawF64_wattsF64, -180},
    };
    ask("UNIT:POW DBUW");  // an explicit suffix ignores the window's unit
    for (const Case& c : cases) {
        double watts = std::pow(10.0, c.offsetDb / 10);
        EXPECT_NEAR(toStored(c.unit, 0), watts, watts * 1e-12) << c.offsetDb;
        EXPECT_NEAR(toStored(c.unit, 10), watts * 10, watts * 1e-11) << c.offsetDb;
        EXPECT_NEAR(fromStored(c.unit, watts * 100), 20, 1e-9) << c.offsetDb;
    }
}

// A channel running at the fast speed has its readings written in the
// window's unit by the fast read-out: results of a window it feeds first
// pass in watts, values into the window are still converted.
TEST_F(WindowUnits, ResultsOfAFastChannelPassUnconverted) {
    const Scum_ScalingUnitStruct* window1 = sud_quill_window1_scpiPowerUnitF64_WattsF64;
    ask("UNIT:POW DBM");
    errors();
    const struct {
        measurement_speed_t speedA;
        double answered;   // for 1 mW
    } cases[] = {{NORMAL_SPEED, 0.0}, {S_FAST_SPEED, 1e-3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speedA);
        channels[CHANNEL_A]->speed = c.speedA;
        EXPECT_NEAR(fromStored(window1, 1e-3), c.answered, 1e-12);
        EXPECT_NEAR(toStored(window1, 0), 1e-3, 1e-15);
    }
    channels[CHANNEL_A]->speed = NORMAL_SPEED;
    fast(CHANNEL_A);   // the stored speed alone: the channel still runs at its own
    EXPECT_NEAR(fromStored(window1, 1e-3), 0.0, 1e-12);
}

TEST_F(WindowUnits, ZeroWattsInADecibelWindowIsMinusInfinity) {
    double dbm = fromStored(sud_quill_window1_scpiPowerUnitF64_WattsF64, 0);
    EXPECT_TRUE(std::isinf(dbm) && dbm < 0) << dbm;
}

TEST_F(WindowUnits, FrontPanelEntryAndTraceWindowsUseTheirUnits) {
    struct Case {
        watts_multiplier_t suffix;
        double factor;
    } cases[] = {{FP_ATTOWATT, 1e-18}, {FP_NANOWATT, 1e-9}, {FP_MILLIWATT, 1e-3}, {FP_WATT, 1},
                 {FP_KILOWATT, 1e3},   {FP_EXAWATT, 1e18},  {FP_DEFAULT, 1}};
    for (const Case& c : cases) EXPECT_EQ(getLinearMultFromSuffix(c.suffix), c.factor) << c.suffix;
    // No prefix is being entered: plain watts and percent.
    EXPECT_EQ(toStored(sud_sud_FP_wattsMultiplier_watts, 2.5), 2.5);
    EXPECT_EQ(toStored(sud_sud_FP_percentMultiplier_percent, 50), 0.5);
    EXPECT_EQ(fromStored(sud_sud_FP_percentMultiplier_percent, 0.5), 50);
    // The upper display window traces channel A, in dBm after power-up.
    EXPECT_NEAR(toStored(sud_quill_scpiunitlessF64_traceUppWnd_dBmW_F64, -30), 1e-6, 1e-18);
    EXPECT_NEAR(fromStored(sud_quill_scpiunitlessF64_traceLowWnd_dBmW_F64, 1e-3), 0, 1e-12);
}

TEST_F(WindowUnits, PeakToAverageWindowsTakeRatios) {
    const Scum_ScalingUnitStruct* window1 = sud_quill_window1_scpiPowerUnitF64_WattsF64;
    writeEnum(IST_calc_measMode, 2, 0);  // peak to average on window 1's first feed
    EXPECT_NEAR(toStored(window1, 3), std::pow(10.0, 0.3), 1e-12);
    Qzl_Happening hap = hap_OK;
    fromStored(window1, 0, &hap);
    EXPECT_EQ(hap, hap_argOutOfRange);  // a ratio of 0 has no dB value
    ask("UNIT:POW W");
    errors();
    EXPECT_NEAR(toStored(window1, 50), 0.5, 1e-15);
}

TEST_F(WindowUnits, RatiosArePercentForWattsAndDecibelsOtherwise) {
    const Scum_ScalingUnitStruct* ratio1 = sud_quill_window1_scpiRatioUnitF64_unitlessF64;
    EXPECT_NEAR(toStored(ratio1, 3), std::pow(10.0, 0.3), 1e-12);
    ask("UNIT:POW W");
    errors();
    EXPECT_NEAR(toStored(ratio1, 50), 0.5, 1e-15);
    EXPECT_NEAR(fromStored(ratio1, 0.5), 50, 1e-12);
}

TEST_F(WindowUnits, LimitValuesFollowTheFrontPanelUnitsOfTheirWindow) {
    writeEnum(IST_fpUnits, 0, 1);  // window 2 in dBm
    writeEnum(IST_fpUnits, 3, 2);  // window 3 in percent
    ask("CALC2:LIM:LOW -10");
    ask("CALC3:LIM:LOW 50");
    EXPECT_EQ(parameterErrors(errors()), std::vector<int>{});
    EXPECT_NEAR(readF64(IST_calc_lim_low, 1), 1e-4, 1e-16);
    EXPECT_NEAR(readF64(IST_calc_lim_low, 2), 0.5, 1e-15);
}

TEST_F(WindowUnits, ResolutionNumbersBecomeItsIndex) {
    struct Case {
        double given;
        double index;
    } cases[] = {{1, 0}, {2, 1}, {0.1, 1}, {3, 2}, {0.01, 2}, {4, 3}, {0.001, 3}};
    for (const Case& c : cases) {
        double out = -1;
        EXPECT_EQ(scum->convert(scum, &out, &c.given, QZL_TYPE_F64, sud_std_float64, QZL_TYPE_F64, sud_sud_resolution),
                  hap_OK);
        EXPECT_EQ(out, c.index) << c.given;
    }
    double out = 0, half = 0.5;
    EXPECT_EQ(scum->convert(scum, &out, &half, QZL_TYPE_F64, sud_std_float64, QZL_TYPE_F64, sud_sud_resolution),
              hap_argOutOfRange);
}

TEST_F(Units, UnitPowerAnswersTheStoredUnitInEitherForm) {
    ask("UNIT:POW DBM");
    errors();
    EXPECT_EQ(ask("UNIT:POW?"), "DBM");
    EXPECT_EQ(ask("UNIT:POW:RAT?"), "DB");
    ask("UNIT3:POW:RAT PCT");
    errors();
    EXPECT_EQ(ask("UNIT3:POW?"), "W");
    EXPECT_EQ(ask("UNIT3:POW:RAT?"), "PCT");
    ask("UNIT4:POW DBUW");
    errors();
    EXPECT_EQ(ask("UNIT4:POW:RAT?"), "DB");  // every dB-power unit is a dB ratio
    EXPECT_EQ(ask("UNIT:POW?"), "DBM");
    EXPECT_EQ(errors(), std::vector<int>{});
}

}  // namespace
