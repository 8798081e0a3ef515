// The window function from the feeds, the units after a change of
// measurement mode, the units keys, and the trigger questions.
#include "tests/src/fpanel/helpers_fixture.h"

namespace {

using Feeds = FpanelHelpers;

TEST_F(Feeds, TheFeedsNameTheWindowsFunction) {
    // Rows are the first feed's channel and columns the second's, A to D. A over B is ratio[0][1]
    // = 14 and B over A is ratio[1][0] = 17; the diagonals hold a channel combined with itself.
    const int ratio[4][4] = {{5, 14, 15, 16}, {17, 6, 18, 19}, {26, 27, 7, 28}, {29, 30, 31, 8}};
    const int difference[4][4] = {{9, 20, 21, 22}, {23, 10, 24, 25}, {32, 33, 11, 34}, {35, 36, 37, 12}};
    // Feed function 1 makes this a window of two feeds. The lower window is window 1, so its feeds
    // are elements 2 and 3 of IST_calc_feedChannel.
    writeEnum(IST_feedFunction, 1, LOWER_WINDOW);
    for (int f1 = 0; f1 < 4; ++f1) {
        for (int f2 = 0; f2 < 4; ++f2) {
            writeEnum(IST_calc_feedChannel, f1, 2);
            writeEnum(IST_calc_feedChannel, f2, 3);
            // Combination 2 is the ratio and 3 the difference. The change function gets only the
            // window, so the feeds and the combination must be in the state before it is called.
            writeEnum(IST_feedCombination, 2, LOWER_WINDOW);
            fpanel_feedCombinationChange(LOWER_WINDOW);
            EXPECT_EQ(readEnum(IST_function, LOWER_WINDOW), ratio[f1][f2]) << f1 << "/" << f2;
            writeEnum(IST_feedCombination, 3, LOWER_WINDOW);
            fpanel_feedCombinationChange(LOWER_WINDOW);
            EXPECT_EQ(readEnum(IST_function, LOWER_WINDOW), difference[f1][f2]) << f1 << "-" << f2;
        }
    }
    // With feed function 0 only the first feed counts: the combination is still 3 from the loop,
    // yet the window's function is the plain FUNCTION_D.
    writeEnum(IST_feedFunction, 0, LOWER_WINDOW);
    writeEnum(IST_calc_feedChannel, CHANNEL_D, 2);
    fpanel_feedFunctionChange(LOWER_WINDOW);
    EXPECT_EQ(readEnum(IST_function, LOWER_WINDOW), FUNCTION_D);
    // The query counts windows and channels from 1, so the lower window is CALC2 and channel D is
    // SENS4.
    EXPECT_EQ(ask("CALC2:MATH?"), "\"(SENS4)\"");
}

TEST_F(Feeds, AFeedMovedToACwChannelMeasuresTheAverage) {
    peak(CHANNEL_A);
    writeEnum(IST_calc_feedChannel, CHANNEL_A, 1);
    writeEnum(IST_calc_measMode, PEAK, 1);
    // The window's record keeps its own copy of the mode, so it is set along with the state; both
    // say PEAK before the feed moves.
    records[0].feed[FEED2].measMode = PEAK;
    writeEnum(IST_calc_feedChannel, CHANNEL_B, 1);   // B is CW
    // The stored PEAK cannot stay on a CW channel, so the move itself has to reset the mode, with
    // no mode key pressed.
    fpanel_feedChannelChange(FEED2, UPPER_WINDOW);
    EXPECT_EQ(readEnum(IST_calc_measMode, 1), AVERAGE);
}

// Entering peak-to-average gives percent when the measurement is in watts and dB when it is in
// dBm. Leaving it keeps those units if the window is relative or shows a ratio, since the result
// is still a quotient; a single channel or a difference goes back to watts or dBm.
TEST_F(Feeds, TheUnitsFollowPeakToAverage) {
    struct Case {
        Qzl_GenericEnum measUnits;   // WATTS or DBM
        measMode_t newMode, oldMode;
        bool relative;
        function_t function;
        fpUnits_t expected;
    };
    const Case cases[] = {
        {WATTS, PEAK_TO_AVERAGE, AVERAGE, false, FUNCTION_A, FP_PERCENT},
        {DBM, PEAK_TO_AVERAGE, AVERAGE, false, FUNCTION_A, FP_DB},
        {WATTS, AVERAGE, PEAK_TO_AVERAGE, true, FUNCTION_A, FP_PERCENT},
        {DBM, AVERAGE, PEAK_TO_AVERAGE, true, FUNCTION_A, FP_DB},
        {WATTS, PEAK, PEAK_TO_AVERAGE, false, FUNCTION_A_OVER_B, FP_PERCENT},
        {DBM, PEAK, PEAK_TO_AVERAGE, false, FUNCTION_A_OVER_B, FP_DB},
        {WATTS, AVERAGE, PEAK_TO_AVERAGE, false, FUNCTION_A_MINUS_B, FP_WATTS},
        {DBM, AVERAGE, PEAK_TO_AVERAGE, false, FUNCTION_A, FP_DBM},
    };
    for (const Case& c : cases) {
        // The window's state as the keys see it after the change.
        writeEnum(IST_meas_units, c.measUnits, 0);
        writeBool(IST_calc_rel_state, c.relative, 0);
        writeEnum(IST_function, c.function, 0);
        writeEnum(IST_calc_measMode, c.newMode, 0);
        records[0].measurementFunction = c.function;
        // The starting unit is chosen to differ from the expected one, so a call that changes
        // nothing fails the case.
        writeEnum(IST_fpUnits, c.expected == FP_DBM ? FP_DB : FP_DBM, 0);
        fpanel_checkForUnitsChange(UPPER_WINDOW, c.newMode, c.oldMode);
        EXPECT_EQ(readEnum(IST_fpUnits, 0), c.expected) << c.measUnits << " " << c.newMode << " " << c.oldMode;
    }
    writeEnum(IST_fpUnits, FP_DBM, 0);
    fpanel_checkForUnitsChange(UPPER_WINDOW, PEAK, AVERAGE);
    EXPECT_EQ(readEnum(IST_fpUnits, 0), FP_DBM) << "neither mode is peak-to-average";
}

// Each press starts from the unit the one before it left, so a refused key shows as the earlier
// unit still standing. dB and percent need a ratio, and dBm needs a power, which a difference
// still is.
TEST_F(Feeds, UnitsKeysAreRefusedWhereTheyDoNotFit) {
    auto press = [](fpUnits_t key) { fpanel_unitsKeyPressed(key, afHandle, AFUN_fpUnits, AFUN_anaMax, UPPER_WINDOW); };
    writeEnum(IST_function, FUNCTION_A, 0);
    writeEnum(IST_fpUnits, FP_DBM, 0);
    press(FP_DB);
    EXPECT_EQ(readEnum(IST_fpUnits, 0), FP_DBM) << "dB without a ratio";
    press(FP_WATTS);
    EXPECT_EQ(readEnum(IST_fpUnits, 0), FP_WATTS);
    // The units key changes the measurement units too, not just the unit shown.
    EXPECT_EQ(readEnum(IST_meas_units, 0), WATTS);
    writeEnum(IST_function, FUNCTION_A_OVER_B, 0);
    press(FP_DBM);
    EXPECT_EQ(readEnum(IST_fpUnits, 0), FP_WATTS) << "dBm on a ratio";
    press(FP_PERCENT);
    EXPECT_EQ(readEnum(IST_fpUnits, 0), FP_PERCENT);
    writeEnum(IST_function, FUNCTION_A_MINUS_B, 0);
    press(FP_DBM);
    EXPECT_EQ(readEnum(IST_fpUnits, 0), FP_DBM) << "a difference takes dBm";
}

TEST_F(Feeds, TriggerSourcesAChannelTakes) {
    writeEnum(IST_acquisitionMode, ACQ_FREE_RUN, CHANNEL_A);
    writeEnum(IST_acquisitionMode, ACQ_FREE_RUN, CHANNEL_B);
    // Channel A is also the answer when neither channel is triggered, so it does not by itself
    // mean that A has a trigger.
    EXPECT_EQ(fpanel_getTriggeredChannel(), CHANNEL_A);
    EXPECT_FALSE(fpanel_isTriggerSettingsValid());
    writeEnum(IST_acquisitionMode, ACQ_SINGLE_TRIG, CHANNEL_B);
    EXPECT_EQ(fpanel_getTriggeredChannel(), CHANNEL_B);
    writeEnum(IST_trig_source, EXTernal, CHANNEL_B);
    EXPECT_TRUE(fpanel_isTriggerSettingsValid());
    EXPECT_EQ(fpanel_selectedTriggerSource(), EXTernal);

    // Channel A needs a peak sensor to take an internal source. INTernal1 is channel A's own
    // signal and INTernal2 is B's, and a source is refused while the channel behind it runs free.
    channels[CHANNEL_A]->sensor->mode = PEAK_MODE;
    EXPECT_TRUE(fpanel_checkTriggerSource(INTernal2, CHANNEL_A)) << "B's acquisition is not free-running";
    EXPECT_FALSE(fpanel_checkTriggerSource(INTernal1, CHANNEL_A)) << "A's is";
    EXPECT_FALSE(fpanel_checkTriggerSource(T_SOURCE_BUS, CHANNEL_B));
    // INTernal2 was accepted for channel A above, with B's acquisition unchanged; for B it now
    // fails on the sensor's mode alone.
    channels[CHANNEL_B]->sensor->mode = CW_MODE;
    EXPECT_TRUE(fpanel_checkTriggerSource(EXTernal, CHANNEL_B));
    EXPECT_FALSE(fpanel_checkTriggerSource(INTernal2, CHANNEL_B)) << "a CW sensor takes only EXT";
}

}  // namespace
