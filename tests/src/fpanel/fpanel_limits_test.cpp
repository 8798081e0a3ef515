// The limits of the shared editing values, the multiplier checks of a watt
// entry and the range keeping of the maximum/minimum pairs.
#include "src/scpi/unit_multipliers.h"
#include "tests/src/fpanel/helpers_fixture.h"

namespace {

using Limits = FpanelHelpers;

// Calls one limit function and returns what it wrote. The output starts at a value of the caller's
// choosing, so a limit that was left alone can be told from one that was set.
Qzl_Float64 limitOf(Qzl_Happening (*f)(void*, const void*, Is_Handle, Se_SubopIndex), Se_SubopIndex i = 0,
                    Qzl_Float64 before = -1) {
    Qzl_Float64 out = before;
    EXPECT_EQ(f(&out, nullptr, istateHandle, i), hap_OK);
    return out;
}

// The values come to 999.999 times the suffix's multiplier: 999.999e-18 = 9.99999e-16 for
// attowatts, then a factor of 1000 a step. The last entry, for FP_DEFAULT, is 999.999 again.
TEST_F(Limits, TheLinearUpperLimitIs999999TimesTheMultiplier) {
    const Qzl_Float64 expected[] = {9.99999e-16, 9.99999e-13, 9.99999e-10, 9.99999e-07, 0.000999999, 0.999999, 999.999,
                                    999999.0, 999999000.0, 999999000000.0, 999999000000000.0, 9.99999e+17,
                                    9.99999e+20, 999.999};
    for (int s = FP_ATTOWATT; s <= FP_DEFAULT; ++s) {
        fpWindows.currentSuffix = s;
        EXPECT_DOUBLE_EQ(limitOf(fpanel_linearUpperLimit), expected[s]) << "suffix " << s;
    }
    // One past the last suffix. The call still returns hap_OK, so a caller cannot tell from the
    // result that no limit was written.
    fpWindows.currentSuffix = 14;
    EXPECT_EQ(limitOf(fpanel_linearUpperLimit, 0, -7), -7) << "an unknown suffix leaves the limit alone";
}

TEST_F(Limits, WithNoListedFunctionTheFloat64LimitsAreApart) {
    // The limits normally depend on the active function, so the test first makes sure there is
    // none and the fallback of plus and minus 999.999 is what it sees.
    ASSERT_EQ(afHandle->getAFPtr(afHandle, 7), nullptr);
    EXPECT_DOUBLE_EQ(limitOf(fpanel_float64UpperLimit), 999.999);
    EXPECT_DOUBLE_EQ(limitOf(fpanel_float64LowerLimit), -999.999) << "else only one value would pass";
}

TEST_F(Limits, AnAnalogMinimumBelowItsLimitIsClippedATraceLimitRefused) {
    const Qzl_Float64 min = readF64(IST_disp_wind_met_low_min);
    fpWindows.currentSuffix = FP_WATT;
    // A tenth of the minimum is certain to lie below it, whatever the table holds.
    writeF64(IST_linear_editing_value, min / 10);
    writeEnum(IST_current_watts_multiplier, FP_WATT);
    fpWindows.currentAFIstate = IST_disp_wind_met_low;
    EXPECT_TRUE(fpanel_linearTerminationValid(1.0));
    // The clipped entry is stored as a number and a multiplier together: 0.001 with attowatts is
    // 1e-21 W. Neither is right without the other.
    EXPECT_DOUBLE_EQ(readF64(IST_linear_editing_value), 0.001);
    EXPECT_EQ(readEnum(IST_current_watts_multiplier), FP_ATTOWATT);
    EXPECT_EQ(fpWindows.currentSuffix, FP_WATT) << "only the maximum's clip shows milliwatts";
    EXPECT_EQ(takePopUpRequests(), (std::vector<std::string>{"popup 6  Value clipped to \n lower limit ", "clear"}));

    // The same kind of entry for a trace limit returns false and asks for no pop-up, so the caller
    // has to deal with the refusal.
    fpWindows.currentAFIstate = IST_sens_trac_lim_low;
    writeF64(IST_linear_editing_value, readF64(IST_sens_trac_lim_low_min) / 10);
    EXPECT_FALSE(fpanel_linearTerminationValid(1.0));
    EXPECT_TRUE(takePopUpRequests().empty());
}

// There is no multiplier above exawatts or below attowatts, so a step that way is refused.
TEST_F(Limits, TheMultiplierStepsStopAtTheEnds) {
    fpWindows.currentAFIstate = nullptr;   // not read: a read would stop on the assertion
    writeEnum(IST_current_watts_multiplier, FP_EXAWATT);
    EXPECT_FALSE(fpanel_linearTerminationValidIncrement());
    writeEnum(IST_current_watts_multiplier, FP_ATTOWATT);
    EXPECT_FALSE(fpanel_linearTerminationValidDecrement());
}

TEST_F(Limits, APairIsKeptApartByAThousandthOfADecibel) {
    // A thousandth of a decibel as a power ratio, 10^(0.001 / 10).
    constexpr Qzl_Float64 step = 1.00023028502;
    fpWindows.currentAFIstate = IST_disp_wind_met_upp;
    fpWindows.currentAFIndex = NO_CH_UPPER_BOTTOM;   // element 0
    writeF64(IST_disp_wind_met_upp, 1e-3, 0);
    writeF64(IST_disp_wind_met_low, 1e-3, 0);
    // Both ends are 1e-3 and the upper one is the active function, so the lower one gives way and
    // becomes about 0.99977e-3.
    fpanel_adjustMaxMin();
    EXPECT_DOUBLE_EQ(readF64(IST_disp_wind_met_low, 0), 1e-3 / step);
    EXPECT_DOUBLE_EQ(readF64(IST_disp_wind_met_upp, 0), 1e-3) << "the end just set keeps its value";

    fpWindows.currentAFIstate = IST_calc_lim_low;
    fpWindows.currentAFIndex = NO_CH_LOWER_BOTTOM;   // window 3
    // Here the lower limit is the one just set, to 6, above the upper limit of 5. The upper one is
    // pushed up to 6 * step, about 6.0014.
    writeF64(IST_calc_lim_upp, 5, 3);
    writeF64(IST_calc_lim_low, 6, 3);
    fpanel_adjustMaxMin();
    EXPECT_DOUBLE_EQ(readF64(IST_calc_lim_upp, 3), 6 * step);
    EXPECT_DOUBLE_EQ(readF64(IST_calc_lim_low, 3), 6);
}

TEST_F(Limits, ARatioWithACwOtherFeedStopsAtPeak) {
    auto upper = [](int index) {
        Qzl_GenericEnum out = -1;
        EXPECT_EQ(fpanel_measModeLimitUp(&out, nullptr, istateHandle, index), hap_OK);
        return out;
    };
    records[0].measurementFunction = FUNCTION_A_OVER_B;
    writeEnum(IST_calc_feedChannel, CHANNEL_A, 0);
    writeEnum(IST_calc_feedChannel, CHANNEL_B, 1);
    EXPECT_EQ(upper(0), PEAK) << "feed 1; feed 2's channel B is CW";
    // With a peak channel on the other feed, the limit of feed 1 rises to the last mode.
    peak(CHANNEL_B);
    EXPECT_EQ(upper(0), MIN_MEAS);
    records[0].measurementFunction = FUNCTION_A;
    // Channel B is made CW again, which no longer matters: the window's function now uses channel
    // A alone.
    channels[CHANNEL_B]->mode = CW_MODE;
    EXPECT_EQ(upper(0), MIN_MEAS) << "a single channel takes every mode";
    Qzl_GenericEnum low = -1;
    EXPECT_EQ(fpanel_measModeLimitLow(&low, nullptr, istateHandle, 0), hap_OK);
    EXPECT_EQ(low, AVERAGE);
}

}  // namespace
