// The multiplier a watt entry is shown in: chosen from the value when its
// editor opens, and the typed value re-expressed and cut when a multiplier
// key picks another, then set through the edited variable's active function
// with its window items marked.
#include "src/display/watt_multiplier.h"

#include "src/display/undo.h"
#include "src/fpanel/fpanel_dataentry.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/panel_entry_fixture.h"

namespace {

using WattMultiplier = PanelEntry;

TEST_F(WattMultiplier, EditorOpensInTheMultiplierTheValueFallsIn) {
    struct Case {
        double value;
        fpUnits_t units;
        int multiplier;
    };
    for (const Case& c : {Case{0.5, FP_WATTS, FP_MILLIWATT}, Case{1, FP_WATTS, FP_WATT}, Case{999.9, FP_WATTS, FP_WATT},
                          Case{1000, FP_WATTS, FP_KILOWATT}, Case{0.02, FP_PERCENT, FP_WATT},
                          Case{0, FP_WATTS, FP_ATTOWATT}, Case{-3, FP_WATTS, FP_ATTOWATT},
                          Case{2e-13, FP_WATTS, FP_FEMTOWATT}, Case{5e20, FP_WATTS, FP_EXAWATT}}) {
        IstSafeWriteFloat64(IST_calc_lim_upp, c.value, 2);
        display_setAFunSuffix(AFUN_calcLimMax, IST_calc_lim_upp, c.units, 2);
        EXPECT_EQ(fpWindows.currentSuffix, c.multiplier) << c.value;
        EXPECT_EQ(istReadEnum(IST_current_watts_multiplier, 0), Qzl_GenericEnum(c.multiplier)) << c.value;
    }
    EXPECT_TRUE(calls().empty());
    // dBm keeps the multiplier shown and still writes it back.
    fpWindows.currentSuffix = FP_MICROWATT;
    writeEnum(IST_current_watts_multiplier, FP_GIGAWATT);
    display_setAFunSuffix(AFUN_anaMax, IST_disp_wind_met_upp, FP_DBM, 0);
    EXPECT_EQ(fpWindows.currentSuffix, FP_MICROWATT);
    EXPECT_EQ(istReadEnum(IST_current_watts_multiplier, 0), Qzl_GenericEnum(FP_MICROWATT));
    EXPECT_EQ(calls(), std::vector<std::string>{"setCurrSuffix anaMax dbm"});
    // With no multiplier shown the saved one stays: the default is none of
    // the multipliers the variable takes.
    fpWindows.currentSuffix = FP_DEFAULT;
    display_setAFunSuffix(AFUN_anaMax, IST_disp_wind_met_upp, FP_DBM, 0);
    EXPECT_EQ(istReadEnum(IST_current_watts_multiplier, 0), Qzl_GenericEnum(FP_MICROWATT));
}

TEST_F(WattMultiplier, MultiplierKeyRescalesAndCutsTheTypedValue) {
    struct Case {
        double typed;
        int shown, chosen;
        const char* set;
    };
    const Case cases[] = {
        {1.23456789, FP_WATT, FP_MILLIWATT, "0.001234"},    // cut to six decimals
        {1.23456789, FP_WATT, FP_WATT, "1.234"},            // to three
        {1234.5678, FP_MILLIWATT, FP_WATT, "1234567.8"},
        {2.5, FP_WATT, FP_KILOWATT, "2500"},
        {7.123456789, FP_WATT, FP_DEFAULT, "7.123456789"},  // as typed
    };
    for (const Case& c : cases) {
        display_saveCurrentIState(IST_calc_lim_upp, nullptr, 2);
        fpWindows.active_window = UPPER_BOTTOM_WINDOW;
        IstSafeWriteFloat64(IST_linear_editing_value, c.typed, 0);
        fpWindows.currentSuffix = c.shown;
        writeEnum(IST_current_watts_multiplier, c.chosen);
        calls();
        display_unitsScaling();
        EXPECT_EQ(calls(), std::vector<std::string>{std::string("setFloat64 calcLimMax ") + c.set + " watt 3"})
            << c.typed;
        EXPECT_EQ(fpWindows.currentSuffix, FP_DEFAULT);
    }
    fpWindows.active_window = UPPER_WINDOW;
}

TEST_F(WattMultiplier, RescaledScaleEndsReachTheirWindows) {
    fpWindows.windowFormat[0] = TRACE;
    fpWindows.windowFormat[1] = ANALOG;
    fpWindows.traceFeed[0] = TRACE_FEED_CHB;
    fpWindows.active_window = LOWER_WINDOW;
    for (int w = 0; w < 4; ++w) display->windowItemUpdates[w] = 0;
    display_saveCurrentIState(IST_disp_wind_met_low, nullptr, 1);
    fpWindows.currentSuffix = FP_WATT;
    writeEnum(IST_current_watts_multiplier, FP_WATT);
    IstSafeWriteFloat64(IST_linear_editing_value, 0.5, 0);
    display_unitsScaling();
    EXPECT_EQ(display->windowItemUpdates[LOWER_WINDOW], 1u << ANALOG_LIMITS_UPDATE);

    fpWindows.active_window = UPPER_WINDOW;
    display_saveCurrentIState(IST_sens_trac_lim_upp, nullptr, 1);
    fpWindows.currentSuffix = FP_WATT;
    IstSafeWriteFloat64(IST_linear_editing_value, 0.25, 0);
    display_unitsScaling();
    // The upper windows show channel B's trace.
    EXPECT_EQ(display->windowItemUpdates[UPPER_WINDOW], 1u << TRACE_LIMITS_UPDATE);
    EXPECT_EQ(display->windowItemUpdates[UPPER_BOTTOM_WINDOW], 1u << TRACE_LIMITS_UPDATE);
    EXPECT_EQ(calls(), (std::vector<std::string>{"setFloat64 anaMin 0.5 watt 2", "setFloat64 traceMax_W 0.25 watt 2"}));

    // The step form works on the scale per division's own value.
    IstSafeWriteFloat64(IST_sense_traceYScaleDiv, 0.002, 0);
    fpWindows.currentSuffix = FP_WATT;
    writeEnum(IST_current_watts_multiplier, FP_MILLIWATT);
    display_unitsScalingStep();
    EXPECT_TRUE(calls().empty()) << "another variable is edited";
    display_saveCurrentIState(IST_sense_traceYScaleDiv, nullptr, 0);
    fpWindows.currentSuffix = FP_WATT;
    display_unitsScalingStep();
    EXPECT_EQ(calls(), std::vector<std::string>{"setFloat64 traceYScaleDiv_W 2e-06 watt 2"});
    fpWindows.windowFormat[0] = fpWindows.windowFormat[1] = SINGLE_NUMERIC;
    fpWindows.traceFeed[0] = TRACE_FEED_CHA;
}

// Once its value is set, an entry past the other end of its pair moves that
// end a thousandth of a decibel beyond it, through the front panel's helpers
// as start-up hands them to the display; an entry that leaves the pair
// apart moves nothing.  The fixture's active functions only record the set,
// so the edited end is written here as the set stores it.
TEST_F(WattMultiplier, AnEntryPastTheOtherEndMovesThatEnd) {
    constexpr double step = 1.00023028502;
    struct Case {
        const Is_IdStruct* edited;
        const Is_IdStruct* other;
        int index;
        window_t window;
        double value, otherBefore, otherAfter;
    };
    const Case cases[] = {
        {IST_calc_lim_upp, IST_calc_lim_low, 2, UPPER_BOTTOM_WINDOW, 0.003, 0.005, 0.003 / step},
        {IST_calc_lim_upp, IST_calc_lim_low, 3, LOWER_BOTTOM_WINDOW, 0.004, 0.004, 0.004 / step},  // equal ends
        {IST_recorderMin, IST_recorderMax, 1, UPPER_WINDOW, 0.2, 0.1, 0.2 * step},
        {IST_disp_wind_met_upp, IST_disp_wind_met_low, 0, UPPER_WINDOW, 0.05, 0.001, 0.001},
    };
    const DisplayPanelServices handedOver = display_panelServices;
    fpanel_handDownDataEntryServices(display_panelServices);
    for (const Case& c : cases) {
        display_saveCurrentIState(c.edited, nullptr, uint16_t(c.index));
        fpWindows.active_window = c.window;
        IstSafeWriteFloat64(c.edited, c.value, c.index);
        IstSafeWriteFloat64(c.other, c.otherBefore, c.index);
        IstSafeWriteFloat64(IST_linear_editing_value, c.value, 0);
        fpWindows.currentSuffix = FP_WATT;
        writeEnum(IST_current_watts_multiplier, FP_WATT);
        display_unitsScaling();
        EXPECT_DOUBLE_EQ(istReadF64(c.other, c.index), c.otherAfter) << c.value << " past " << c.otherBefore;
        EXPECT_DOUBLE_EQ(istReadF64(c.edited, c.index), c.value) << "the end entered keeps its value";
    }
    calls();
    display_panelServices = handedOver;
    fpWindows.active_window = UPPER_WINDOW;
}

}  // namespace
