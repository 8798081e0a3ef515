// The callbacks of the front panel's own function codes, and the trace and
// gating helpers they share with the handlers.
#include "src/common/language_state.h"
#include "src/fpanel/fp2proc.h"
#include "src/vrex_tabs/semeval_table.h"
#include "tests/src/fpanel/helpers_fixture.h"

namespace {

using Callbacks = FpanelHelpers;

// The callbacks take their numeric suffixes as this struct, while the tests write them as two
// plain 16-bit numbers. The result points into the caller's array, which therefore has to outlive
// the call.
Qzl_IntAlignStruct* subops(Qzl_Int16 (&v)[2]) { return reinterpret_cast<Qzl_IntAlignStruct*>(v); }

// The stored mode is written before each call, because the callback acts on a state that already
// holds the new value. What is tested is its effect on the other feed of the same window.
TEST_F(Callbacks, PeakToAverageMovesBothFeedsOfARatioWindow) {
    records[0].measurementFunction = FUNCTION_A_OVER_B;
    Qzl_Int16 feed2[2] = {1, 2};
    // A feed's element is window * 2 + feed, both counted from 0, so window 1 feed 2 in the
    // suffixes {1, 2} is element 1 here.
    writeEnum(IST_calc_measMode, PEAK_TO_AVERAGE, 1);
    measMode_c(istateHandle, PEAK_TO_AVERAGE, subops(feed2));
    EXPECT_EQ(readEnum(IST_calc_measMode, 0), PEAK_TO_AVERAGE);
    Qzl_Int16 feed1[2] = {1, 1};
    // Only feed 1 is written; element 1 still holds PEAK_TO_AVERAGE, which the callback has to
    // replace.
    writeEnum(IST_calc_measMode, AVERAGE, 0);
    measMode_c(istateHandle, AVERAGE, subops(feed1));
    EXPECT_EQ(readEnum(IST_calc_measMode, 1), AVERAGE) << "cleared on both";
    records[0].measurementFunction = FUNCTION_A;
    writeEnum(IST_calc_measMode, PEAK, 1);
    measMode_c(istateHandle, AVERAGE, subops(feed1));
    EXPECT_EQ(readEnum(IST_calc_measMode, 1), PEAK) << "a single-feed window leaves the other feed";
}

TEST_F(Callbacks, FilterModesSetAveraging) {
    // Channel C has no channel object here: the SENSe handlers only store.
    Qzl_Int16 chC[2] = {3, 0};
    // Both flags start on, so that switching the filter off shows which one it clears. Each later
    // step then starts from the state the one before it left: manual has an auto count to clear,
    // and auto has one to set again.
    writeBool(IST_sense_average_count_auto, 1, CHANNEL_C);
    writeBool(IST_sense_average_state, 1, CHANNEL_C);
    (void)filterMode_c(subops(chC), istateHandle, FILTER_OFF, 0);
    EXPECT_EQ(readBool(IST_sense_average_count_auto, CHANNEL_C), 1) << "off keeps the auto count";
    EXPECT_EQ(readBool(IST_sense_average_state, CHANNEL_C), 0);
    (void)filterMode_c(subops(chC), istateHandle, FILTER_MAN, 0);
    EXPECT_EQ(readBool(IST_sense_average_count_auto, CHANNEL_C), 0);
    EXPECT_EQ(readBool(IST_sense_average_state, CHANNEL_C), 1);
    (void)filterMode_c(subops(chC), istateHandle, FILTER_AUTO, 0);
    EXPECT_EQ(readBool(IST_sense_average_count_auto, CHANNEL_C), 1);
    EXPECT_EQ(readBool(IST_sense_average_state, CHANNEL_C), 1);
}

TEST_F(Callbacks, SmallValuesAndGateNumbers) {
    // The value is stored as well as passed, since the callback corrects the stored one. 5e-22 is
    // turned into an exact zero while 1e-21 is kept, so the cut-off lies above the first and not
    // above the second.
    writeF64(IST_linear_editing_value, 5e-22);
    linear_editing(5e-22, istateHandle);
    EXPECT_EQ(readF64(IST_linear_editing_value), 0.0);
    writeF64(IST_linear_editing_value, 1e-21);
    linear_editing(1e-21, istateHandle);
    EXPECT_EQ(readF64(IST_linear_editing_value), 1e-21);

    EXPECT_EQ(traceCtrl_gateNoEnum_c(istateHandle, GATE_3), hap_OK);
    // The item holds the gate number in one byte, so it is read with the matching type and not
    // through readEnum.
    Qzl_UInt8 gate = 0;
    is->safeRead(is, IST_traceCtrl_gateNo, &gate, 0, QZL_TYPE_U8);
    EXPECT_EQ(gate, 3);

    Qzl_Int16 chA[2] = {1, 0};
    EXPECT_EQ(rangeSetting_c(subops(chA), istateHandle, RANGE_UPPER, 0), hap_OK) << "a kesto head: nothing to send";
}

// The scale is a tenth of the span. In watts, (1e-3 - 50e-6) / 10 is 95e-6. In the second row the
// lower limit moves to 0 and the upper one drops by the same 5e-6, which keeps the span. In dBm a
// lower limit of 0 has no logarithm and becomes 1e-7 W, or -40 dBm; up to 10 dBm that is 50 dB, so
// 5 dB a division, stored as the power of 5 dBm, 3.162 mW.
TEST_F(Callbacks, TheTraceScaleFollowsANewUnit) {
    struct Case {
        TraceUnit unit;
        Qzl_Float64 max, min;
        Qzl_Float64 scale, newMax, newMin;
    };
    const Case cases[] = {
        {TraceUnit::watts, 1e-3, 50e-6, 95e-6, 1e-3, 50e-6},
        {TraceUnit::watts, 1e-3, 5e-6, 99.5e-6, 0.995e-3, 0},
        {TraceUnit::dBm, 10e-3, 0, 0.00316227766, 10e-3, 1e-7},
    };
    for (const Case& c : cases) {
        writeEnum(IST_trac_unit, Qzl_GenericEnum(c.unit), CHANNEL_B);
        writeF64(IST_sens_trac_lim_upp, c.max, CHANNEL_B);
        writeF64(IST_sens_trac_lim_low, c.min, CHANNEL_B);
        fpanel_synchronizeTraceScaleFields(CHANNEL_B);
        // The scale's tolerance is relative, because the expected values differ by more than a
        // factor of ten.
        EXPECT_NEAR(readF64(IST_sense_traceYScaleDiv, CHANNEL_B), c.scale, c.scale * 1e-9) << c.max << " " << c.min;
        EXPECT_NEAR(readF64(IST_sens_trac_lim_upp, CHANNEL_B), c.newMax, 1e-15);
        EXPECT_NEAR(readF64(IST_sens_trac_lim_low, CHANNEL_B), c.newMin, 1e-15);
    }
}

TEST_F(Callbacks, OnePerpetualGateAChannel) {
    const Is_IdStruct* const chB[4] = {IST_perpetualGateStateOneChB, IST_perpetualGateStateTwoChB,
                                       IST_perpetualGateStateThreeChB, IST_perpetualGateStateFourChB};
    // The two queries below take no channel argument, so the channel they answer for is selected
    // in the state first.
    writeEnum(IST_inputSettingsChannel, CHANNEL_B);
    EXPECT_FALSE(fpanel_isAnyPerpetualGateStateActive());
    // GATE_4 is also the answer when no gate is on, so it means something only together with
    // fpanel_isAnyPerpetualGateStateActive.
    EXPECT_EQ(fpanel_activePerpetualGateState(), GATE_4) << "none on";
    // All four are forced on, so that switching gate 3 on has to clear the other three.
    for (const Is_IdStruct* g : chB) writeEnum(g, ON);
    fpanel_perpetualGatingSetGates(CHANNEL_B, GATE_3, ON);
    for (int g = 0; g < 4; ++g) EXPECT_EQ(readEnum(chB[g]), g == GATE_3 ? ON : OFF) << g;
    EXPECT_EQ(fpanel_activePerpetualGateState(), GATE_3);
    // Switching off the active gate leaves none on; no other gate takes its place.
    fpanel_perpetualGatingSetGates(CHANNEL_B, GATE_3, OFF);
    for (const Is_IdStruct* g : chB) EXPECT_EQ(readEnum(g), OFF);
    EXPECT_EQ(readEnum(IST_perpetualGateStateThreeChA), OFF) << "channel A's are its own";
}

}  // namespace

namespace {

// The 651 mode menu's choices reach the language object; a value outside
// the menu's changes nothing, nor does any choice without the language.
TEST_F(Callbacks, The651ModesReachTheLanguage) {
    Qv651Language language;
    // The test's language object lives on the stack, so the earlier pointer is kept and put back
    // at the end. The checks are EXPECTs, which carry on after a failure and so reach that line.
    Qv651Language* const kept = languageState().qv651;
    languageState().qv651 = &language;
    // Choices 0 to 2 give the mode one higher. Choice 3 is outside the menu and comes last, so the
    // 3 expected for it is what choice 2 left behind.
    const struct {
        int zeroChoice, zeroMode;
    } zeros[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}};
    for (const auto& c : zeros) {
        writeEnum(IST_zeroMode_651, c.zeroChoice, 0);
        zero_modes_651();
        EXPECT_EQ(language.zero_mode, c.zeroMode) << "zero choice " << c.zeroChoice;
    }
    writeEnum(IST_filterMode_651, 1, 0);
    filter_modes_651();
    EXPECT_EQ(language.filter_mode, FILT_MODE_2);
    writeEnum(IST_filterMode_651, 0, 0);
    filter_modes_651();
    EXPECT_EQ(language.filter_mode, FILT_MODE_1);
    // Choice 0 would set zero mode 1 if it still reached the object, so the 3 checked below shows
    // that it did not.
    languageState().qv651 = nullptr;
    writeEnum(IST_zeroMode_651, 0, 0);
    zero_modes_651();
    filter_modes_651();
    EXPECT_EQ(language.zero_mode, 3);
    languageState().qv651 = kept;
}

}  // namespace
