// The display formats with the real channels, calculation, display and menu
// engine: the trace and CCDF screens standing for an expanded or full-screen
// trace or CCDF window, the CCDF graph between its two screens, the
// removal of the full screens and the menus it closes, a half's trace
// switched on and off by its channel, and a trace left when it cannot be
// shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/panel_services.h"
#include "tests/support/call_trace.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/display.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/display_fixture.h"
#include "tests/src/meas/calc_fixture.h"
#include "tests/support/scoped_global.h"
#include "tests/support/window_screen.h"
#include "tests/support/installed_fpanel.h"

namespace {

class Formats : public CalcFixture {
protected:
    void SetUp() override {
        fonts_.emplace();
        CalcFixture::SetUp();
        if (HasFatalFailure()) return;
        engine_ = fp2_open(mm_, installedFpanel(), 1, nullptr);
        ASSERT_NE(engine_, nullptr);
        menuHandle = static_cast<Fp2_MenuHandle>(engine_->getHandle(engine_, "menuHandle"));
        closed.clear();
        display_panelServices.closeListScreens = [](ListScreens_t s) { closed.push_back(s); };
        smallCcdf.clear();
        display_panelServices.smallCcdfWindow = [](bool shown) { smallCcdf.push_back(shown); };
        for (int half : {0, 1}) display_setWindowFormat(half, SINGLE_NUMERIC);
        callTrace_take();
    }
    void TearDown() override {
        display_panelServices.closeListScreens = nullptr;
        display_panelServices.smallCcdfWindow = nullptr;
        fpWindows.measWindowsVisible = true;
        fpWindows.displayFormat = WINDOWED;
        menuHandle = nullptr;
        if (engine_ != nullptr) engine_->close(engine_);
        CalcFixture::TearDown();
        fonts_.reset();
    }
    void layout(windowFormat_t upper, windowFormat_t lower, window_t active) {
        fpWindows.active_window = active;
        display_setWindowFormat(0, upper);
        display_setWindowFormat(1, lower);
    }
    // Channel A with a peak head that triggers on its own signal.
    void triggeredPeakHeadOnA(sensor_type_t type) {
        fakeSensor(CHANNEL_A, type);
        setEnum(IST_trig_source, CHANNEL_A, INTernal1);
        setEnum(IST_acquisitionMode, CHANNEL_A, ACQ_CONT_TRIG);
    }
    const Fp2_MenuData* menu() const { return menuHandle->getMenu(menuHandle); }
    static bool traced(const std::vector<std::string>& t, const std::string& line) {
        return std::find(t.begin(), t.end(), line) != t.end();
    }

    static inline std::vector<ListScreens_t> closed;
    static inline std::vector<bool> smallCcdf;
    Fp2_Handle engine_ = nullptr;
    std::optional<InstalledFonts> fonts_;
};

// A trace window of a triggered channel: the key opens the tags screen with
// its menu, full screen the full trace over the gated-trace menu, and the
// key again the windowed format with the trace window back.
TEST_F(Formats, ATraceWindowGoesThroughItsScreens) {
    triggeredPeakHeadOnA(WEXEL);
    layout(TRACE, SINGLE_NUMERIC, UPPER_WINDOW);
    display_toggleDisplayFormat();
    EXPECT_EQ(fpWindows.displayFormat, EXPANDED);
    EXPECT_TRUE(display->zoomedTrace);
    EXPECT_TRUE(display->tagsWnd->isVisible);
    EXPECT_TRUE(display->fullTraceWnd->gateCtrl);
    EXPECT_EQ(menu(), MENU_TagsMenu);
    EXPECT_EQ(istReadEnum(IST_inputSettingsChannel, 0), CHANNEL_A);

    display_toggleDisplayFormat();
    EXPECT_EQ(fpWindows.displayFormat, FULL_SCR);
    EXPECT_FALSE(display->zoomedTrace);
    EXPECT_TRUE(display->fullTrace);
    EXPECT_FALSE(display->tagsWnd->isVisible);
    EXPECT_TRUE(display->fullTraceWnd->isVisible);
    EXPECT_EQ(display->fullTraceWnd->channel, CHANNEL_A);
    EXPECT_EQ(menu(), MENU_fullTraceMenu);
    EXPECT_EQ(*MENU_fullTraceMenu->cargo, reinterpret_cast<std::ptrdiff_t>(MENU_GtcsMenu));

    display_toggleDisplayFormat();
    EXPECT_EQ(fpWindows.displayFormat, WINDOWED);
    EXPECT_FALSE(display->fullTrace);
    EXPECT_FALSE(display->fullTraceWnd->isVisible);
    EXPECT_EQ(menu(), MENU_initial_menu);   // leaving the full trace
    EXPECT_EQ(slotObject(UPPER_WINDOW), display->traceWnd[0]);
}

// A CCDF table window: the expanded table with the small CCDF screen, the
// full table in its place, and windowed again with both gone.
TEST_F(Formats, ACcdfTableWindowGoesThroughItsScreens) {
    triggeredPeakHeadOnA(DORRIT);
    layout(CCDF_TABLE, SINGLE_NUMERIC, UPPER_WINDOW);
    display_toggleDisplayFormat();
    EXPECT_TRUE(display->ccdfTableExpWnd->isVisible);
    EXPECT_EQ(menu(), MENU_CcdfTable);
    EXPECT_EQ(smallCcdf, std::vector<bool>{true});
    display_toggleDisplayFormat();
    EXPECT_EQ(fpWindows.displayFormat, FULL_SCR);
    EXPECT_FALSE(display->ccdfTableExpWnd->isVisible);
    EXPECT_TRUE(display->ccdfTableFullWnd->isVisible);
    EXPECT_EQ(smallCcdf, (std::vector<bool>{true, false}));
    EXPECT_EQ(menu(), MENU_FullCcdfTable);
    display_toggleDisplayFormat();
    EXPECT_EQ(fpWindows.displayFormat, WINDOWED);
    EXPECT_FALSE(display->ccdfTableFullWnd->isVisible);
    EXPECT_EQ(slotObject(UPPER_WINDOW), display->ccdfTabWnd[0]);
    EXPECT_TRUE(fpWindows.measWindowsVisible);
}

// The CCDF trace format shows the graph with markers over its menu; full
// screen takes the full graph of the same channel, expanded brings the
// markers back, windowed closes them.  The lower feed's channel is taken
// when the upper's is triggered.
TEST_F(Formats, TheCcdfGraphBetweenItsTwoScreens) {
    setEnum(IST_acquisitionMode, CHANNEL_A, ACQ_CONT_TRIG);
    setEnum(IST_acquisitionMode, CHANNEL_B, ACQ_FREE_RUN);
    display_setWindowFormat(0, CCDF_TRACE);
    EXPECT_TRUE(display->ccdfMarkerScreen->isVisible);
    EXPECT_EQ(ccdfMarkerWindow()->trace->channel, CHANNEL_B);
    EXPECT_EQ(fpWindows.displayFormat, EXPANDED);
    EXPECT_EQ(menu(), MENU_CCDF_Marker_Ctrl);
    EXPECT_TRUE(display_validdisplay());

    display_setDisplayFormat(FULL_SCR);
    EXPECT_EQ(fpWindows.displayFormat, FULL_SCR);
    EXPECT_FALSE(display->ccdfMarkerScreen->isVisible);
    EXPECT_TRUE(display->ccdfFullScreen->isVisible);
    EXPECT_EQ(display->ccdfFullScreen->channel, CHANNEL_B);
    EXPECT_EQ(menu(), MENU_CCDF_Full_Ctrl);
    EXPECT_EQ(*MENU_CCDF_Full_Ctrl->cargo, reinterpret_cast<std::ptrdiff_t>(MENU_CCDF_Marker_Ctrl));

    display_setDisplayFormat(EXPANDED);
    EXPECT_TRUE(display->ccdfMarkerScreen->isVisible);
    EXPECT_FALSE(display->ccdfFullScreen->isVisible);
    EXPECT_TRUE(display->zoomedTrace);
    EXPECT_FALSE(display->fullTrace);
    EXPECT_EQ(menu(), MENU_CCDF_Marker_Ctrl);

    // Windowed closes the graph and gives the half the format it had before
    // the graph covered the windows.
    display_setDisplayFormat(WINDOWED);
    EXPECT_FALSE(display->ccdfMarkerScreen->isVisible);
    EXPECT_EQ(fpWindows.windowFormat[0], SINGLE_NUMERIC);
    EXPECT_EQ(istReadEnum(IST_disp_wind_form, 0), SINGLE_NUMERIC);
    EXPECT_EQ(fpWindows.displayFormat, WINDOWED);
}

// Leaving the CCDF trace format for another closes the graph and the menus.
TEST_F(Formats, AnotherWindowFormatClosesTheCcdfScreens) {
    display_setWindowFormat(0, CCDF_TRACE);
    display_setWindowFormat(0, SINGLE_NUMERIC);
    EXPECT_FALSE(display->ccdfMarkerScreen->isVisible);
    EXPECT_FALSE(display->zoomedTrace);
    EXPECT_EQ(menu(), MENU_initial_menu);
    EXPECT_EQ(slotObject(UPPER_WINDOW), display->numWnd[0]);
}

// Full screen with the windows hidden under a gated-trace screen: the
// screen closed, the windows back under the full screen, still full screen.
TEST_F(Formats, FullScreenOverHiddenWindowsKeepsItsFormat) {
    layout(SINGLE_NUMERIC, SINGLE_NUMERIC, UPPER_WINDOW);
    display_setDisplayFormat(EXPANDED);
    display->gtcsWnd->show(display->gtcsWnd, 0);
    display_hideMeasurementWindows();
    display_setDisplayFormat(FULL_SCR);
    EXPECT_FALSE(display->gtcsWnd->isVisible);
    EXPECT_TRUE(fpWindows.measWindowsVisible);
    EXPECT_EQ(fpWindows.displayFormat, FULL_SCR);
    EXPECT_EQ(istReadEnum(IST_displayFormat, 0), FULL_SCR);
    EXPECT_EQ(slotObject(UPPER_WINDOW), display->fullScrWnd);
}

// What the removal closes, by the menu shown and the screens open; the
// menu stack is cleared after those that mark it.
TEST_F(Formats, RemovingTheFullScreens) {
    struct Case {
        const char* what;
        const Fp2_MenuData* const* menu;
        ScreenWndInst_t* DisplayInst_t::*screen;
        std::vector<ListScreens_t> closed;
        bool cleared;
    };
    const Case cases[] = {
        {"cal table editor", &MENU_EditCalTable_ChangeCfTerminationMenu, nullptr, {CF_TABLE_SCREENS}, true},
        {"offset tables of C", &MENU_USBFDOTablesChCMenu, nullptr, {FDO_TABLE_SCREENS}, true},
        {"save/recall", &MENU_RecallTerminationMenu, nullptr, {SAVE_RECALL_SCREENS}, true},
        {"error list", &MENU_ErrorsMenu, nullptr, {ERROR_LIST_SCREEN}, true},
        {"self test", &MENU_SelfTestTermMenu3, nullptr, {SELF_TEST_SCREEN}, true},
        {"input settings", &MENU_TagsMenu, &DisplayInst_t::inputSettingsWnd, {}, true},
        {"expanded table", &MENU_CcdfTable, &DisplayInst_t::ccdfTableExpWnd, {}, true},
        {"full table", &MENU_FullCcdfTable, &DisplayInst_t::ccdfTableFullWnd, {}, false},
        {"full trace", &MENU_fullTraceMenu, &DisplayInst_t::fullTraceWnd, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closed.clear();
        menuHandle->menu(menuHandle, *c.menu);
        ScreenWndInst_t* s = c.screen != nullptr ? display->*c.screen : nullptr;
        if (s != nullptr) s->show(s, 0);
        display_hideMeasurementWindows();
        display_removeFullScreens();
        EXPECT_EQ(closed, c.closed);
        if (s != nullptr) {
            EXPECT_FALSE(s->isVisible);
        }
        EXPECT_EQ(menu() == MENU_initial_menu, c.cleared);
        display_clearMenuStack(display);
    }
}

// With the windows shown nothing is removed; a preset window and a
// save/recall menu both open are both closed and the stack cleared.
TEST_F(Formats, RemovingAPresetWindowAndASaveRecallMenu) {
    menuHandle->menu(menuHandle, MENU_Save_Recall);
    menuHandle->menu(menuHandle, MENU_presetTerminationMenu);
    display->presetWnd->show(display->presetWnd, 0);
    display_restoreMeasurementWindows();
    display_removeFullScreens();
    EXPECT_TRUE(display->presetWnd->isVisible);   // the windows are shown: nothing to remove
    EXPECT_TRUE(closed.empty());

    display_hideMeasurementWindows();
    display_removeFullScreens();
    EXPECT_FALSE(display->presetWnd->isVisible);
    EXPECT_EQ(closed, std::vector<ListScreens_t>{SAVE_RECALL_SCREENS});
    EXPECT_EQ(menu(), MENU_initial_menu);
}

// Into or out of the trace format the feed's channel is told and waited
// for; between other formats it is not.
TEST_F(Formats, TheTraceFormatTellsTheFeedsChannel) {
    static std::vector<std::pair<Channel*, channel_event_t>> sent;
    sent.clear();
    ScopedGlobal hook(display_panelServices.sendEventToChannelAndWait,
                      +[](Channel* c, channel_event_t e) { sent.emplace_back(c, e); });
    fpWindows.traceFeed[1] = TRACE_FEED_CHB;
    display_setWindowFormat(1, ANALOG);
    EXPECT_TRUE(sent.empty());
    display_setWindowFormat(1, TRACE);
    display_setWindowFormat(1, TRACE);
    display_setWindowFormat(1, DUAL_NUMERIC);
    const std::pair<Channel*, channel_event_t> toB{ab[CHANNEL_B], TRIGGER_PARAM_EVENT};
    EXPECT_EQ(sent, (std::vector<std::pair<Channel*, channel_event_t>>{toB, toB}));
}

// A half's trace is left for single numeric by the window-format command
// only when the half shows that window's trace.
TEST_F(Formats, ATraceIsLeftOnlyWhereItIsShown) {
    static std::vector<std::pair<int, windowFormat_t>> commands;
    commands.clear();
    ScopedGlobal hook(display_panelServices.windowFormatCommand, +[](int w, windowFormat_t f) {
        commands.emplace_back(w, f);
        return hap_OK;
    });
    layout(TRACE, DUAL_NUMERIC, UPPER_WINDOW);
    display_removeTraceWindow(UPPER_BOTTOM_WINDOW);   // not the half's selection
    display_removeTraceWindow(LOWER_WINDOW);          // dual numeric
    EXPECT_TRUE(commands.empty());
    display_removeTraceWindow(UPPER_WINDOW);
    EXPECT_EQ(commands, (std::vector<std::pair<int, windowFormat_t>>{{1, SINGLE_NUMERIC}}));
    EXPECT_EQ(istReadEnum(IST_disp_wind_form, 0), SINGLE_NUMERIC);
}

}  // namespace
