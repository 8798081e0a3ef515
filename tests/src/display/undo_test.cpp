// The undo record of a front-panel edit: what is saved when the editor
// opens, what a Cancel pushes back through the active-function engine (with
// which sub-operations), what an accepted edit runs again, and the
// averaging-count limit of the older-model languages.
#include "src/display/undo.h"

#include "src/display/language_switch.h"
#include "src/display/panel_services.h"
#include "src/meas/trace_unit.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/panel_entry_fixture.h"

namespace {

using Undo = PanelEntry;

TEST_F(Undo, CancelGivesTheSavedValueBackThroughItsActiveFunction) {
    struct Case {
        const Is_IdStruct* variable;
        const Is_IdStruct* companion;
        uint16_t index;
        std::vector<std::string> restored;
    };
    IstSafeWriteFloat64(IST_sense_timeGatingStart, 0.002, 7);
    IstSafeWriteFloat64(IST_sense_corr_gain2_mag, 3.5, 1);
    IstSafeWriteBool(IST_sense_corr_gain2_state, 1, 1);
    IstSafeWriteFloat64(IST_trig_delay, 1e-3, 0);
    // The count is stored as an integer but goes back through setFloat64, the value type its
    // active function takes. Element 2 becomes sub-operation 3, since sub-operations count from
    // one.
    IstSafeWriteInt32(IST_sense_average_count, 64, 2);
    IstSafeWriteEnum(IST_disp_wind_res, 3, 1);
    IstSafeWriteFloat64(IST_sense_corr_gain1_mag, 0.97, 1);
    // Each expected string holds the operation, the active function, the value, for floats a unit,
    // and then the sub-operations. A companion variable adds a second call after the first. For
    // gain1 the element picks the function itself (calFacChB), so no channel number follows.
    const Case cases[] = {
        // Gate 4 of channel B: index 7, sub-operations channel 2 and gate 4.
        {IST_sense_timeGatingStart, nullptr, 7, {"setFloat64 timeGatingStart 0.002 sec 2 4"}},
        {IST_sense_corr_gain2_mag, IST_sense_corr_gain2_state, 1,
         {"setFloat64 Offset 3.5 watt tables", "setEnum OffsetOnOff 1 tables"}},
        {IST_trig_delay, nullptr, 0, {"setFloat64 trigDelay 0.001 sec 1"}},
        {IST_sense_average_count, nullptr, 2, {"setFloat64 setFilter 64 watt 3"}},
        {IST_disp_wind_res, nullptr, 1, {"setEnum resolution 3 2"}},
        {IST_sense_corr_gain1_mag, nullptr, 1, {"setFloat64 calFacChB 0.97 watt tables"}},
        // The edit worked on the linear editor's value: nothing to give back.
        {IST_freq_field_B, nullptr, 0, {}},
        {IST_calc_lim_upp, nullptr, 2, {}},
        {IST_recorderMax, nullptr, 1, {}},
        {IST_lanHostNameStr, nullptr, 0, {}},
    };
    for (const Case& c : cases) {
        // Each save replaces the record of the case before it. The variable is not altered between
        // save and restore, because what is checked here is the call made and not the value left
        // behind.
        display_saveCurrentIState(c.variable, c.companion, c.index);
        display_restoreCurrentIState();
        EXPECT_EQ(calls(), c.restored) << c.variable->idNumber;
        // A second Cancel gives the same value back again.
        display_restoreCurrentIState();
        // calls() hands over the record and empties it, so an equal list here means the second
        // restore made its own full set of calls.
        EXPECT_EQ(calls(), c.restored) << c.variable->idNumber;
    }
}

TEST_F(Undo, MeterScaleEndIsSavedFromItsHalfsInstanceIntoTheLinearEditor) {
    IstSafeWriteFloat64(IST_disp_wind_met_upp, 0.25, 0);
    IstSafeWriteFloat64(IST_disp_wind_met_upp, 0.75, 1);
    struct Case {
        uint16_t window;
        double saved;
    };
    // Windows 0 and 2 share element 0, windows 1 and 3 share element 1: window 3 must read 0.75
    // although no element 3 was written.
    for (const Case& c : {Case{0, 0.25}, Case{1, 0.75}, Case{2, 0.25}, Case{3, 0.75}}) {
        // A value that neither half holds, so that a save which failed to fill the linear editor
        // could not pass on what the previous case left there.
        IstSafeWriteFloat64(IST_linear_editing_value, -1, 0);
        display_saveCurrentIState(IST_disp_wind_met_upp, nullptr, c.window);
        EXPECT_EQ(fpWindows.ist_float64, c.saved) << c.window;
        EXPECT_EQ(istReadF64(IST_linear_editing_value, 0), c.saved) << c.window;
    }
}

TEST_F(Undo, VideoAveragingGetsCountAndStateBack) {
    IstSafeWriteUint16(IST_sense_videoAvgCount, 16, 1);
    IstSafeWriteBool(IST_sense_videoAvgState, 1, 1);
    display_saveCurrentIState(IST_sense_videoAvgCount, IST_sense_videoAvgState, 1);
    // Both the count and the state are changed after the save. The restore must send the saved 16
    // and 1, not the 128 and 0 now in the variables.
    IstSafeWriteUint16(IST_sense_videoAvgCount, 128, 1);   // the edit
    IstSafeWriteBool(IST_sense_videoAvgState, 0, 1);
    display_restoreCurrentIState();
    // The count goes first and the state second, each as its own call, and element 1 gives
    // sub-operation 2 in both.
    EXPECT_EQ(calls(), (std::vector<std::string>{"setFloat64 videoAvgCount 16 watt 2", "setEnum videoAvgState 1 2"}));
}

// The Y scale per division goes back through the dB form in every
// logarithmic unit and through the watt form in watts, as the trace forms
// edit it; the units are those of the input-settings channel.
TEST_F(Undo, TraceYScaleGoesBackThroughTheFormOfItsChannelsUnits) {
    struct Case {
        Qzl_GenericEnum units;
        const char* restored;
    };
    // Selects channel B, element 1. Channel A is set to dBm, so reading the wrong channel's unit
    // would pick the dB form in the watts case below.
    IstSafeWriteEnum(IST_inputSettingsChannel, 1, 0);
    writeTraceUnit(TraceUnit::dBm, 0);   // channel A's, not shown
    IstSafeWriteFloat64(IST_sense_traceYScaleDiv, 2.5, 1);
    // Watts is the one unit here that takes the _W form; dBm and the raw value 10 both take _dB.
    // The recorded unit stays "watt" in either form, because only the active function's name
    // changes.
    for (const Case& c : {Case{Qzl_GenericEnum(TraceUnit::watts), "setFloat64 traceYScaleDiv_W 2.5 watt 2"},
                          Case{Qzl_GenericEnum(TraceUnit::dBm), "setFloat64 traceYScaleDiv_dB 2.5 watt 2"},
                          Case{10, "setFloat64 traceYScaleDiv_dB 2.5 watt 2"}}) {
        IstSafeWriteEnum(IST_trac_unit, c.units, 1);
        display_saveCurrentIState(IST_sense_traceYScaleDiv, nullptr, 1);
        display_restoreCurrentIState();
        EXPECT_EQ(calls(), std::vector<std::string>{c.restored}) << c.units;
    }
}

TEST_F(Undo, DirectlyWrittenValuesComeBackIntoTheirInstance) {
    IstSafeWriteInt32(IST_qvibAddress, 7, 0);
    display_saveCurrentIState(IST_qvibAddress, nullptr, 0);
    // The edit that the restore has to undo: without the 21, a restore that did nothing would
    // still leave the expected 7.
    IstSafeWriteInt32(IST_qvibAddress, 21, 0);
    display_restoreCurrentIState();
    EXPECT_EQ(istReadI32(IST_qvibAddress, 0), 7);

    IstSafeWriteInt32(IST_LAN_DNS2_IP_addr3, 168, 0);
    display_saveCurrentIState(IST_LAN_DNS2_IP_addr3, nullptr, 0);
    IstSafeWriteInt32(IST_LAN_DNS2_IP_addr3, 1, 0);
    display_restoreCurrentIState();
    EXPECT_EQ(istReadI32(IST_LAN_DNS2_IP_addr3, 0), 168);
    // These variables are written back directly, so no active function may have been called for
    // either of them.
    EXPECT_TRUE(calls().empty());
}

// A feed's gate number comes back by itself on Cancel; the feed's channel,
// at the same element of its own variable, stays as it is.
TEST_F(Undo, AFeedsGateNumberComesBackAndItsChannelStays) {
    constexpr int element = 2;   // window 2, feed 1
    IstSafeWriteUint8(IST_calc_gateNumber, 3, element);
    IstSafeWriteEnum(IST_calc_feedChannel, 1, element);
    display_saveCurrentIState(IST_calc_gateNumber, nullptr, element);
    // Gate and channel are both changed after the save. Only the gate may return, from 4 to 3; the
    // channel must keep its new 0, which shows that the restore touches no variable other than the
    // saved one.
    IstSafeWriteUint8(IST_calc_gateNumber, 4, element);
    IstSafeWriteEnum(IST_calc_feedChannel, 0, element);
    display_restoreCurrentIState();
    EXPECT_EQ(istRead<Qzl_UInt8>(IST_calc_gateNumber, element, QZL_TYPE_U8, 0), 3);
    EXPECT_EQ(istReadEnum(IST_calc_feedChannel, element), 0);
}

TEST_F(Undo, AcceptedGateEditRunsItsHandlerWithChannelAndGate) {
    // Static, so that the captureless lambdas below can append to it. It therefore outlives one
    // run of the test and is emptied first.
    static std::vector<std::string> ran;
    ran.clear();
    DisplayPanelServices saved = display_panelServices;
    // The two handlers take their arguments in different orders: this one gets the value before
    // the handle, trigHoldoff the handle before the value. Both find channel and gate in the first
    // level value of successive sub-operations.
    display_panelServices.gatingLength = [](Qzl_Float64 v, Is_Handle, Qzl_IntAlignStruct* subop) {
        ran.push_back("length " + panel_entry::number(v) + " " + std::to_string(subop[0].levelValues[0]) + " " +
                      std::to_string(subop[1].levelValues[0]));
        return hap_OK;
    };
    display_panelServices.trigHoldoff = [](Is_Handle, Qzl_Float64 v, Qzl_IntAlignStruct* subop) {
        ran.push_back("holdoff " + panel_entry::number(v) + " " + std::to_string(subop[0].levelValues[0]));
        return hap_OK;
    };
    // Element 6 is 1 * 4 + 2, which the handler must receive as channel 2 and gate 3, counted from
    // one.
    IstSafeWriteFloat64(IST_sense_timeGatingLength, 0.004, 6);
    display_saveCurrentIState(IST_sense_timeGatingLength, nullptr, 6);
    display_actOnCurrentIState();
    IstSafeWriteFloat64(IST_trig_holdoff, 0.01, 0);
    display_saveCurrentIState(IST_trig_holdoff, nullptr, 0);
    display_actOnCurrentIState();
    // The marker reference has no handler among the two installed here, so accepting it must add
    // nothing to the list; that is why only two entries are expected.
    display_saveCurrentIState(IST_marker1_ref, nullptr, 0);
    display_actOnCurrentIState();
    EXPECT_EQ(ran, (std::vector<std::string>{"length 0.004 2 3", "holdoff 0.01 1"}));
    // The services table is global, so the saved copy goes back before the test ends; otherwise
    // later tests would call these lambdas.
    display_panelServices = saved;
}

TEST_F(Undo, OlderLanguagesRefuseAnAveragingCountAbove512) {
    struct Case {
        language_t language;
        Qzl_Int32 count;
        int refused;
    };
    // The limit is inclusive: 512 passes in QV652 and QV653, and 1024 is refused in QV653A and
    // QV651A. SCPI takes 1024 as well.
    for (const Case& c : {Case{LANG_SCPI, 1024, 0}, Case{LANG_QV653A, 1024, 1}, Case{LANG_QV651A, 1024, 1},
                          Case{LANG_SCPI, 512, 0}, Case{LANG_QV652, 512, 0}, Case{LANG_QV653, 512, 0}}) {
        writeEnum(IST_lang_mode, c.language);
        IstSafeWriteInt32(IST_sense_average_count, 8, 0);
        display_saveCurrentIState(IST_sense_average_count, nullptr, 0);
        IstSafeWriteInt32(IST_sense_average_count, c.count, 0);
        // Neither 0 nor 1, so a test body that never ran to its end cannot be mistaken for an
        // accepted or refused count.
        int result = -1;
        const int ticks = ticksOf([&result] { result = FP_filterAvgTest(); });
        EXPECT_EQ(result, c.refused) << c.language << " " << c.count;
        // A refusal keeps its notice up for 600 ticks; an accepted count returns without waiting.
        EXPECT_EQ(ticks, c.refused ? 600 : 0) << c.language;
        const std::vector<std::string> notice{
            shown(ATTENTION_TITLE, "In QV653A Language,\nmaximum filter length\nallowed is 512."), "clear"};
        EXPECT_EQ(takePopUpRequests(), c.refused ? notice : std::vector<std::string>{}) << c.language;
        // The check only reports the refusal. Bringing the old count back is the caller's step,
        // done here with the record saved while the count was still 8.
        if (result == 1) display_restoreCurrentIState();
        EXPECT_EQ(calls(), c.refused ? std::vector<std::string>{"setFloat64 setFilter 8 watt 1"}
                                     : std::vector<std::string>{});
    }
    // The language is shared state that each case overwrites, so it is set back to SCPI at the
    // end.
    writeEnum(IST_lang_mode, LANG_SCPI);
}

}  // namespace
