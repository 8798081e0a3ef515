// The CCDF menus on the instrument's table: the reference store takes the one
// channel line shown, asks when both are, and only says so when neither is;
// a running acquisition is stopped around the store and started again, a
// stopped one left alone (the channel choice's Cancel included); the scale
// entry's Cancel returns to the scale last taken; the trace keys are greyed
// and inert while their trace is not available; the tables' exits.
#include <optional>

#include "include/ist_safe_write.h"
#include "platform/kernel.h"
#include "src/display/popupmgr.h"
#include "src/fpanel/fpan_screens.h"
#include "src/meas/meas_state.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/display_task.h"
#include "src/display/velloch.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/vrex_tabs/trace_channels_fixture.h"
#include "tests/support/popup_requests.h"
#include "tests/support/scripted_ccdf.h"
#include "tests/support/sorrel_displays_record.h"

namespace {

constexpr LEX_CHAR kKey0 = 73, kKey1 = 74, kKey2 = 75, kKey3 = 76, kKey4 = 77;
constexpr LEX_CHAR kStore = kKey3;   // of the trace-control menu
// 10 and 12 times 200 ms, after the 17 ticks of the softkey's press look.
constexpr uint32_t kKeyLook = 17;
constexpr uint32_t kNoticeTicks = kKeyLook + 10 * 20, kChannelNoticeTicks = kKeyLook + 12 * 20;

class CcdfMenus : public TraceChannels {
protected:
    void SetUp() override {
        TraceChannels::SetUp();
        display_setMeasurement(nullptr, channels);
        ccdf.emplace(channels[CHANNEL_A], channels[CHANNEL_B]);
        for (int c = 0; c < 2; ++c) {
            ccdf->results[c].valid = true;
            ccdf->results[c].table.avePowerDbm = c == 0 ? -10.0f : -20.0f;
            ccdf->results[c].curve = ScriptedCcdf::gaussian;
        }
        fit(CHANNEL_A, kDorritPeakHead, PEAK_MODE);
        fit(CHANNEL_B, kDorritPeakHead, PEAK_MODE);
        takePopUpRequests();
        sorrelDisplays = &screens;
    }
    void TearDown() override {
        sorrelDisplays = nullptr;
        ccdf.reset();
        display_setMeasurement(nullptr, nullptr);
        TraceChannels::TearDown();
    }
    static MarkerCCDFWnd_Tag* marker() { return ccdfMarkerWindow(); }
    void lines(bool a, bool b) {
        marker()->trace->graph_chA_Visible = a;
        marker()->trace->graph_chB_Visible = b;
    }
    // The channel whose trace became the reference (by its average), -1 for none.
    static int stored() {
        if (!istReadBool(IST_ref_trace_status, 0)) return -1;
        return ccdfWindows().SavedRefData.ref_data_avg == -10.0f ? 0 : 1;
    }
    // Both graphs' run/stop icons.
    static std::string icons() {
        return velloch_textOf(marker()->status_Icon) + velloch_textOf(ccdfFullWindow()->status_Icon);
    }
    void runState(triggerRunStop_t s) { IstSafeWriteEnum(IST_trig_runStop, s, 0); }
    // The store key of the trace-control menu, and the ticks it took.
    uint32_t store() {
        menuHandle->menu(menuHandle, MENU_CCDF_Marker_Trace_Ctrl);
        callTrace_take();
        const uint32_t before = tickGet();
        press({kStore});
        return tickGet() - before;
    }
    SorrelDisplaysRecord screens;
    std::optional<ScriptedCcdf> ccdf;
    // The triggers' run and stop and the CCDF trace the store takes (501 points).
    std::vector<std::string> storeTrace() { return recorded({"trigger ", "ccdf trace"}); }
};

// One line shown: that channel is stored, with its notice for 10 x 200 ms;
// none: only the notice; both: the choice of channel.
TEST_F(CcdfMenus, StoreToReferenceTakesTheChannelShown) {
    runState(TRIG_STOP);
    const struct {
        bool a, b;
        std::vector<std::string> stored;
        std::string popUp;
        uint32_t ticks;
        const Fp2_MenuData* const* menuAfter;
    } cases[] = {
        {true, false, {"ccdf trace 0 501"}, "popup 6 Saving ChA Trace\nas Reference Trace", kNoticeTicks,
         &MENU_CCDF_Marker_Trace_Ctrl},
        {false, true, {"ccdf trace 1 501"}, "popup 6 Saving ChB Trace\nas Reference Trace", kNoticeTicks,
         &MENU_CCDF_Marker_Trace_Ctrl},
        {false, false, {}, "popup 6 Please Enable the\ntrace to be Saved", kNoticeTicks, &MENU_CCDF_Marker_Trace_Ctrl},
        {true, true, {}, "popup 1 Select ChA or ChB to save", kKeyLook, &MENU_Select_Reference_Channel},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.popUp);
        lines(k.a, k.b);
        EXPECT_EQ(store(), k.ticks);
        EXPECT_EQ(storeTrace(), k.stored);
        const std::vector<std::string> popUps = takePopUpRequests();
        ASSERT_FALSE(popUps.empty());
        EXPECT_EQ(popUps.front(), k.popUp);
        if (k.ticks != kKeyLook) {
            EXPECT_EQ(popUps.back(), "clear");
        }
        EXPECT_EQ(top(), *k.menuAfter);
    }
}

// Running, the peak channels are stopped (both windows' icons too), the
// trace stored, and everything started again; a CW head on A is left alone.
// Stopped, nothing is stopped or started.
TEST_F(CcdfMenus, ARunningAcquisitionIsStoppedForTheStoreAndStartedAgain) {
    lines(false, true);
    runState(TRIG_RUN);
    store();
    EXPECT_EQ(storeTrace(), (std::vector<std::string>{"trigger A stop", "trigger B stop", "ccdf trace 1 501",
                                                      "trigger A run", "trigger B run"}));
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(icons(), "!!");
    EXPECT_EQ(istReadEnum(IST_CCDF_runStop, 0), TRIG_RUN);

    fit(CHANNEL_A, kDorritPeakHead, CW_MODE);
    store();
    EXPECT_EQ(storeTrace(), (std::vector<std::string>{"trigger B stop", "ccdf trace 1 501", "trigger B run"}));

    runState(TRIG_STOP);
    store();
    EXPECT_EQ(storeTrace(), std::vector<std::string>{"ccdf trace 1 501"});

    // With neither line there is nothing to store: nothing is stopped.
    runState(TRIG_RUN);
    lines(false, false);
    store();
    EXPECT_EQ(storeTrace(), std::vector<std::string>{});
}

// The choice of channel: Chan A stores A with its own notice (12 x 200 ms)
// around a pause, and leaves the choice.
TEST_F(CcdfMenus, ChannelChoiceStoresTheChosenChannel) {
    lines(true, true);
    runState(TRIG_RUN);
    store();
    ASSERT_EQ(top(), MENU_Select_Reference_Channel);
    takePopUpRequests();
    callTrace_take();
    const uint32_t before = tickGet();
    press({kKey1});
    EXPECT_EQ(tickGet() - before, kChannelNoticeTicks);
    EXPECT_EQ(storeTrace(), (std::vector<std::string>{"trigger A stop", "trigger B stop", "ccdf trace 0 501",
                                                      "trigger A run", "trigger B run"}));
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(icons(), "!!");
    const std::vector<std::string> popUps = takePopUpShows();
    ASSERT_FALSE(popUps.empty());
    EXPECT_EQ(popUps.front(), "popup 6 Saving ChA Trace \nas Reference Trace");
    EXPECT_EQ(top(), MENU_CCDF_Marker_Trace_Ctrl);
}

// Cancel of the choice only leaves it: a stopped acquisition stays stopped,
// a running one runs on.
TEST_F(CcdfMenus, CancelOfTheChannelChoiceStartsNothing) {
    lines(true, true);
    for (const triggerRunStop_t state : {TRIG_STOP, TRIG_RUN}) {
        SCOPED_TRACE(state);
        runState(state);
        marker()->SetTraceStatus(marker(), state);
        ccdfFullWindow()->SetTraceStatus(ccdfFullWindow(), state);
        store();
        ASSERT_EQ(top(), MENU_Select_Reference_Channel);
        callTrace_take();
        press({kKey0});
        EXPECT_EQ(top(), MENU_CCDF_Marker_Trace_Ctrl);
        EXPECT_EQ(storeTrace(), std::vector<std::string>{});
        EXPECT_EQ(icons(), state == TRIG_RUN ? "!!" : "((");
        EXPECT_EQ(stored(), -1);
        EXPECT_EQ(istReadEnum(IST_trig_runStop, 0), state);
    }
}

// Enter makes the typed scale (2, in the entry's percent: 0.02) the one
// taken; Cancel of a later entry, whose scale was stepped meanwhile (set as
// a step of the knob leaves it), returns to it.
TEST_F(CcdfMenus, ScaleCancelRestoresTheScaleLastAccepted) {
    menuHandle->menu(menuHandle, MENU_CCDF_Marker_Trace_Ctrl);
    press({kKey1});
    ASSERT_EQ(top(), MENU_ccdfenterCancelTerminationMenu);
    EXPECT_EQ(keypadAF(), AFUN_CCDFtraceCtrl_ScaleDiv);
    type({2});
    press({kKey1});   // Enter
    EXPECT_EQ(top(), MENU_CCDF_Marker_Trace_Ctrl);
    EXPECT_DOUBLE_EQ(istReadF64(IST_CCDFtraceCtrl_scalediv, 0), 0.02);

    for (const double stepped : {0.04, 0.002}) {
        press({kKey1});
        ASSERT_EQ(top(), MENU_ccdfenterCancelTerminationMenu);
        IstSafeWriteFloat64(IST_CCDFtraceCtrl_scalediv, stepped, 0);
        press({kKey0});   // Cancel
        EXPECT_EQ(top(), MENU_CCDF_Marker_Trace_Ctrl);
        EXPECT_DOUBLE_EQ(istReadF64(IST_CCDFtraceCtrl_scalediv, 0), 0.02) << stepped;
    }
}

// Each trace key of the marker-trace menu in its trace's colour while its
// trace is available, greyed and inert otherwise; a channel's trace needs a
// free-running T-Series dorrit besides its line.
TEST_F(CcdfMenus, TraceKeysAreGreyedAndInertWhileTheirTraceIsNotAvailable) {
    IstSafeWriteEnum(IST_acquisitionMode, ACQ_FREE_RUN, CHANNEL_A);
    IstSafeWriteEnum(IST_acquisitionMode, ACQ_CONT_TRIG, CHANNEL_B);
    const struct {
        LEX_CHAR key;
        CCDFTrace_t trace;
        std::atomic<bool>* line;
        Qzl_Int32 pen;
        bool available;
    } cases[] = {
        {kKey1, CHANNEL_A_TRACE, &marker()->trace->graph_chA_Visible, 5, true},
        {kKey2, CHANNEL_B_TRACE, &marker()->trace->graph_chB_Visible, 25, false},   // triggered
        {kKey3, GAUSSIAN_TRACE, &marker()->trace->graph_gauss_Visible, 6, true},
        {kKey4, REF_TRACE, &marker()->trace->graph_ref_Visible, 7, true},
    };
    menuHandle->menu(menuHandle, MENU_CCDF_Marker_Trace);
    for (const auto& k : cases) {
        for (const bool shown : {false, true}) {
            SCOPED_TRACE(std::to_string(k.trace) + (shown ? " shown" : " off"));
            *k.line = shown;
            const bool available = shown && k.available;
            labels();
            EXPECT_EQ(colour(k.key - kKey0), available ? k.pen : 9);
            CCDFCursorItem_t& cursor = marker()->trace->cursors[marker()->trace->activeCursor];
            cursor.cursor_active_trace = NO_TRACE;
            press({k.key});
            EXPECT_EQ(cursor.cursor_active_trace, available ? k.trace : NO_TRACE);
            EXPECT_EQ(top(), MENU_CCDF_Marker_Trace);
        }
    }
}

// The trace display's keys switch their line on and off.
TEST_F(CcdfMenus, TraceDisplayKeysSwitchTheirLine) {
    IstSafeWriteEnum(IST_acquisitionMode, ACQ_FREE_RUN, CHANNEL_B);
    IstSafeWriteBool(IST_ref_trace_status, 1, 0);   // a reference saved
    menuHandle->menu(menuHandle, MENU_CCDF_Trace_Display);
    press({kKey3});
    EXPECT_TRUE(marker()->trace->graph_gauss_Visible);
    press({kKey3});
    EXPECT_FALSE(marker()->trace->graph_gauss_Visible);
    press({kKey4, kKey2});
    EXPECT_TRUE(marker()->trace->graph_ref_Visible);
    EXPECT_TRUE(marker()->trace->graph_chB_Visible);
    EXPECT_EQ(istReadBool(IST_ccdf_chan_trace_status, CHANNEL_B), 1);
}

// Leaving the full-screen table always shows the expanded table of the
// active window's trace channel, with its menu.
TEST_F(CcdfMenus, LeavingTheFullScreenTableShowsTheExpandedTable) {
    // the layout record outlives the test: its active window and feed go back
    struct Layout {
        window_t active = fpWindows.active_window;
        traceFeed_t feed = fpWindows.traceFeed[1];
        ~Layout() {
            fpWindows.active_window = active;
            fpWindows.traceFeed[1] = feed;
        }
    } const layout;
    fpWindows.traceFeed[1] = traceFeed_t(CHANNEL_B);
    fpWindows.active_window = LOWER_WINDOW;
    display->fullTrace = true;
    display->zoomedTrace = false;
    display->ccdfTableFullWnd->isVisible = true;
    menuHandle->menu(menuHandle, MENU_FullCcdfTable);
    callTrace_take();
    press({kKey0});
    EXPECT_EQ(top(), MENU_CcdfTable);
    EXPECT_FALSE(display->ccdfTableFullWnd->isVisible);
    EXPECT_TRUE(display->ccdfTableExpWnd->isVisible);
    EXPECT_EQ(display->ccdfTableExpWnd->channel, CHANNEL_B);
    EXPECT_TRUE(display->zoomedTrace);
    EXPECT_FALSE(display->fullTrace);
    EXPECT_EQ(recorded({"small CCDF"}), std::vector<std::string>{"small CCDF window shown"});

    // and the expanded table's exit gives the measurement windows back
    press({kKey0});
    EXPECT_EQ(top(), MENU_initial_menu);
    EXPECT_FALSE(display->ccdfTableExpWnd->isVisible);
    EXPECT_FALSE(display->zoomedTrace);
    EXPECT_EQ(recorded({"small CCDF"}), std::vector<std::string>{"small CCDF window hidden"});
}

}  // namespace
