// The handlers' shared rules: resolution coupling, the fast-rate checks, the
// feed texts and the settings applied through the evaluator.
#include <string>
#include <vector>

#include "src/scpi/scpi_settings.h"
#include "tests/src/display/made_display.h"
#include "tests/src/scpi/channels_fixture.h"
#include "tests/support/scoped_global.h"

namespace {

using Settings = ChannelsAB;

// Each row sets up four windows and two channels, changes the digits of one window and checks what
// reaches the channels. A channel takes the highest resolution among the windows showing it, and a
// window combining two different channels passes nothing on.
TEST_F(Settings, WindowResolutionSpreadsToItsChannels) {
    struct Case {
        // Indexed by window in the order of CALC1 to CALC4, like windowRes, so entry 1 is the
        // lower window.
        function_t functions[4];
        Qzl_GenericEnum windowRes[4];
        Qzl_GenericEnum channelRes[2];  // A, B before
        window_t window;
        int digits;
        // These are stored values, not digits: a resolution is kept as digits minus one, so 4
        // digits is expected as 3.
        Qzl_GenericEnum expectA, expectB;
    };
    const Case cases[] = {
        // A at 4 digits while window 2 shows A/B: both channels follow.
        {{FUNCTION_A, FUNCTION_A_OVER_B, FUNCTION_A, FUNCTION_B}, {2, 2, 2, 2}, {2, 2}, UPPER_WINDOW, 4, 3, 3},
        // A at 1 digit beside another A window at 3 digits: A keeps 3 digits.
        {{FUNCTION_A, FUNCTION_B, FUNCTION_A, FUNCTION_B}, {2, 2, 2, 2}, {2, 2}, UPPER_WINDOW, 1, 2, 2},
        // A alone drops to 1 digit; B is not touched.
        {{FUNCTION_A, FUNCTION_B, FUNCTION_B, FUNCTION_B}, {2, 2, 2, 2}, {2, 3}, UPPER_WINDOW, 1, 0, 3},
        // B over B is B's own window: A stays.
        {{FUNCTION_A, FUNCTION_B_OVER_B, FUNCTION_A, FUNCTION_B}, {0, 0, 0, 0}, {0, 0}, LOWER_WINDOW, 3, 0, 2},
        // Two different channels: computed, nothing stored.
        {{FUNCTION_A_MINUS_B, FUNCTION_B, FUNCTION_A, FUNCTION_B}, {1, 1, 1, 1}, {1, 1}, UPPER_WINDOW, 4, 1, 1},
    };
    for (const Case& c : cases) {
        // All four windows and both channels are rewritten for every row, so that no row inherits
        // what the handler stored in the one before.
        for (int w = 0; w < 4; ++w) {
            writeEnum(IST_function, c.functions[w], w);
            writeEnum(IST_disp_wind_res, c.windowRes[w], w);
        }
        // The channel settings are written directly and may disagree with the windows. In the
        // third row B starts at 3 while its windows hold 2, so a B that was recomputed without
        // need would show.
        writeEnum(IST_channel_resolution_setting, c.channelRes[0], CHANNEL_A);
        writeEnum(IST_channel_resolution_setting, c.channelRes[1], CHANNEL_B);
        EXPECT_EQ(disp_wind_res_uint16_c_utils(c.window, &is, c.digits), hap_OK);
        // The window's own resolution is stored even when no channel follows: the last row leaves
        // 3 in the window and 1 in both channels.
        EXPECT_EQ(readEnum(IST_disp_wind_res, c.window), Qzl_GenericEnum(c.digits - 1));
        EXPECT_EQ(readEnum(IST_channel_resolution_setting, CHANNEL_A), c.expectA) << &c - cases;
        EXPECT_EQ(readEnum(IST_channel_resolution_setting, CHANNEL_B), c.expectB) << &c - cases;
    }
}

// Only B is put at the fast rate, so the results depend on whether B takes part. A ratio or
// difference with B in it conflicts, even B over B, while B alone or A over C is allowed.
TEST_F(Settings, FastRateRefusesCombinationsAndSignalTriggers) {
    fast(CHANNEL_B);
    EXPECT_EQ(scpi_allowCombinationFunction(UPPER_WINDOW, FUNCTION_A_OVER_B), HAP_SETTINGS_CONFLICT);
    EXPECT_EQ(scpi_allowCombinationFunction(UPPER_WINDOW, FUNCTION_D_MINUS_B), HAP_SETTINGS_CONFLICT);
    EXPECT_EQ(scpi_allowCombinationFunction(UPPER_WINDOW, FUNCTION_B_OVER_B), HAP_SETTINGS_CONFLICT);
    EXPECT_EQ(scpi_allowCombinationFunction(UPPER_WINDOW, FUNCTION_B), hap_OK);
    EXPECT_EQ(scpi_allowCombinationFunction(UPPER_WINDOW, FUNCTION_A_OVER_C), hap_OK);

    writeEnum(IST_sense_sensorMode, 1, CHANNEL_A);  // A detects NORMal
    // The detection mode of the channel that supplies the signal counts: A as source is refused
    // for B, while INTernal2 still passes because B's own mode is not yet changed.
    EXPECT_EQ(scpi_checkTriggerSource(INTernal1, CHANNEL_B), HAP_SETTINGS_CONFLICT);
    EXPECT_EQ(scpi_checkTriggerSource(INTernal2, CHANNEL_B), hap_OK);
    EXPECT_EQ(scpi_checkTriggerSource(T_SOURCE_BUS, CHANNEL_B), hap_OK);
    EXPECT_EQ(scpi_checkTriggerSource(INTernal1, CHANNEL_A), hap_OK);  // A runs at the normal rate
    // With B itself in this mode the external source is refused as well.
    writeEnum(IST_sense_sensorMode, 1, CHANNEL_B);
    EXPECT_EQ(scpi_checkTriggerSource(EXTernal, CHANNEL_B), HAP_SETTINGS_CONFLICT);
}

TEST_F(Settings, FeedTextsInAnyCase) {
    // The start value is one that no check below expects, so a call that returned hap_OK without
    // writing the window would be noticed.
    window_t window = LOWER_BOTTOM_WINDOW;
    // A feed without a number means the first window, and case does not matter.
    EXPECT_EQ(scpi_getRecorderFeedFromString("calc", &window), hap_OK);
    EXPECT_EQ(window, UPPER_WINDOW);
    EXPECT_EQ(scpi_getRecorderFeedFromString("Calc3", &window), hap_OK);
    EXPECT_EQ(window, UPPER_BOTTOM_WINDOW);
    EXPECT_EQ(scpi_getRecorderFeedFromString("CALC5", &window), hap_illegalParmValue);
    EXPECT_STREQ(scpi_getRecorderFeedString(LOWER_WINDOW), "CALC2");

    measMode_t mode = AVERAGE;
    // 9 lies outside the gates 0 to 4, so the first check proves that the gate was written.
    Qzl_UInt8 gate = 9;
    // SWEEP without a number is gate 1. Leaving out the whole ON SWEEP part gives gate 0 instead,
    // as the POW:AVER check shows after gate 4.
    EXPECT_EQ(scpi_calcFeedExpr("pow:ptav on sweep", &mode, &gate), hap_OK);
    EXPECT_EQ(mode, PEAK_TO_AVERAGE);
    EXPECT_EQ(gate, 1);
    EXPECT_EQ(scpi_calcFeedExpr("POW:MIN ON SWEEP4", &mode, &gate), hap_OK);
    EXPECT_EQ(mode, MIN_MEAS);
    EXPECT_EQ(gate, 4);
    EXPECT_EQ(scpi_calcFeedExpr("POW:AVER", &mode, &gate), hap_OK);
    EXPECT_EQ(gate, 0);
    EXPECT_EQ(scpi_calcFeedExpr("POW:AVER ON SWEEP5", &mode, &gate), hap_illegalParmValue);
    EXPECT_STREQ(scpi_getFeedExpr(PEAK, 2), "POW:PEAK ON SWEEP2");

    traceFeed_t trace = TRACE_FEED_CHD;
    EXPECT_EQ(scpi_traceFeedExpr("sens", &trace), hap_OK);
    EXPECT_EQ(trace, TRACE_FEED_CHA);
    EXPECT_EQ(scpi_traceFeedExpr("SENS2", &trace), hap_OK);
    EXPECT_EQ(trace, TRACE_FEED_CHB);
    EXPECT_EQ(scpi_traceFeedExpr("SENS3", &trace), hap_illegalParmValue);
}

// The first suffix picks the upper or lower half and the second the window within it, so 1,2 is
// the upper bottom window and not the lower one.
TEST_F(Settings, TwoSuffixesNameAWindow) {
    Qzl_IntAlignStruct levels[2];
    const std::pair<std::pair<int, int>, window_t> cases[] = {
        {{1, 1}, UPPER_WINDOW}, {{1, 2}, UPPER_BOTTOM_WINDOW}, {{2, 1}, LOWER_WINDOW}, {{2, 2}, LOWER_BOTTOM_WINDOW}};
    for (const auto& [suffixes, window] : cases) {
        levels[0].levelValues[0] = Qzl_Int16(suffixes.first);
        levels[1].levelValues[0] = Qzl_Int16(suffixes.second);
        EXPECT_EQ(scpi_2x2subopcodeToWindow(levels), window);
    }
}

// Through the front panel's evaluator: the relative state's own handler runs.
TEST_F(Settings, RelativeStateAppliedFromCodeRunsItsHandler) {
    MadeDisplay made;
    ASSERT_EQ(scpi_calc_rel_state(LOWER_WINDOW, 1), hap_OK);
    EXPECT_EQ(ask("CALC2:REL:STAT?"), "1");
    // The handler must also mark the item for redrawing; setting the state variable alone would
    // leave this bit clear.
    EXPECT_NE(display->windowItemUpdates[LOWER_WINDOW] & (1u << RELATIVE_UPDATE), 0u);
    fast(CHANNEL_B);
    EXPECT_EQ(scpi_calc_rel_state(UPPER_BOTTOM_WINDOW, 1), hap_OK);  // window 3 shows A
    // The window is refused because of B's fast rate, and the query after it shows that the
    // refused state was not kept.
    EXPECT_EQ(scpi_calc_rel_state(LOWER_BOTTOM_WINDOW, 1), HAP_SETTINGS_CONFLICT);
    EXPECT_EQ(ask("CALC4:REL:STAT?"), "0");
    EXPECT_EQ(scpi_videoAvgState(CHANNEL_C, 1), hap_OK);  // nothing to do on C
}

TEST_F(Settings, ZeroCalibrationLockOut) {
    auto* a = static_cast<ChannelAB*>(channels[CHANNEL_A]);
    auto* b = static_cast<ChannelAB*>(channels[CHANNEL_B]);
    // The globals point to the fixture's channels only within this test's scope.
    ScopedGlobal<Channel*> onA(channelA, a), onB(channelB, b);
    // B is marked both zeroed and calibrated, which keeps it unlocked when the lock-out goes on; A
    // is not marked here and gets locked until the lock-out is switched off.
    b->haveZeroed = b->haveCalibrated = 1;
    scpi_cal_rcal(1);
    EXPECT_EQ(a->locked, 1);
    EXPECT_EQ(b->locked, 0);
    scpi_cal_rcal(0);
    EXPECT_EQ(a->locked, 0);
}

}  // namespace
