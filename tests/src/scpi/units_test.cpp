// Units of SCPI values: suffixes and the window's units into the stored watts
// and plain ratios, and back; UNIT:POWer and its ratio form.
#include <cmath>
#include <string>

#include "tests/src/scpi/connection_fixture.h"

namespace {

using Units = Connection;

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
