// A window's function and the selection around it, with the real channels,
// calculation and display: the units and resolution a new function hands
// on, the panel's function change, the key order of the shown windows, a
// window taken out of view and a half's trace feed followed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/display/panel_services.h"
#include "tests/support/call_trace.h"
#include "src/display/display.h"
#include "src/display/window_items.h"
#include "src/fpanel/keyboard/fpanelDrv.h"
#include "src/meas/meas_state.h"
#include "qzl/fpanel/fp2.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/display_fixture.h"
#include "tests/src/meas/calc_fixture.h"
#include "tests/support/output_capture.h"
#include "tests/support/scoped_global.h"
#include "tests/support/window_screen.h"

namespace {

class Selection : public CalcFixture {
protected:
    void SetUp() override {
        fonts_.emplace();
        CalcFixture::SetUp();
        if (HasFatalFailure()) return;
        unitsGiven.clear();
        display_panelServices.unitsKeyPressed = [](fpUnits_t u, window_t w) { unitsGiven.emplace_back(u, w); };
        for (int half : {0, 1}) display_setWindowFormat(half, SINGLE_NUMERIC);
        callTrace_take();
    }
    void TearDown() override {
        display_panelServices.unitsKeyPressed = nullptr;
        CalcFixture::TearDown();
        fonts_.reset();
    }
    void layout(windowFormat_t upper, windowFormat_t lower, window_t active) {
        fpWindows.active_window = active;
        display_setWindowFormat(0, upper);
        display_setWindowFormat(1, lower);
    }

    static inline std::vector<std::pair<fpUnits_t, window_t>> unitsGiven;
    std::optional<InstalledFonts> fonts_;
};

// The units key's units by function: a channel's own units, percent or dB
// for a ratio, the difference's as the channel's.
TEST_F(Selection, ANewFunctionGivesThePanelItsUnits) {
    const struct {
        function_t function;
        units_t units;
        fpUnits_t key;
    } cases[] = {
        {FUNCTION_B, WATTS, FP_WATTS},        {FUNCTION_B, DBM, FP_DBM},
        {FUNCTION_A_OVER_B, WATTS, FP_PERCENT}, {FUNCTION_A_OVER_B, DBM, FP_DB},
        {FUNCTION_A_MINUS_B, WATTS, FP_WATTS}, {FUNCTION_B_MINUS_B, DBM, FP_DBM},
    };
    for (const auto& c : cases) {
        unitsGiven.clear();
        setEnum(IST_meas_units, LOWER_WINDOW, c.units);
        display_setWindowFunction(LOWER_WINDOW, c.function);
        EXPECT_EQ(unitsGiven, (std::vector<std::pair<fpUnits_t, window_t>>{{c.key, LOWER_WINDOW}})) << c.function;
    }
}

// The same function changes nothing; a new one is the calculation's, the
// window's items follow and the panel gets the ratio's units.
TEST_F(Selection, InputSelectChangesOnlyANewFunction) {
    setFunction(UPPER_WINDOW, FUNCTION_A);
    setEnum(IST_meas_units, UPPER_WINDOW, DBM);
    for (auto& bits : display->windowItemUpdates) bits = 0;
    unitsGiven.clear();
    EXPECT_FALSE(inputSelectRequest(FUNCTION_A, UPPER_WINDOW));
    EXPECT_EQ(display->windowItemUpdates[UPPER_WINDOW].load(), 0);
    EXPECT_TRUE(unitsGiven.empty());

    EXPECT_TRUE(inputSelectRequest(FUNCTION_A_OVER_B, UPPER_WINDOW));
    EXPECT_EQ(window(UPPER_WINDOW)->measurementFunction, FUNCTION_A_OVER_B);
    EXPECT_NE(display->windowItemUpdates[UPPER_WINDOW] & (1u << FUNCTION_STRING_UPDATE), 0);
    ASSERT_FALSE(unitsGiven.empty());
    EXPECT_EQ(unitsGiven.front(), std::make_pair(FP_DB, UPPER_WINDOW));
}

// The shown windows in key order, wrapping; a window not shown gives the
// first or the last.
TEST_F(Selection, TheArrowKeysVisitTheShownWindows) {
    layout(SINGLE_NUMERIC, DUAL_NUMERIC, UPPER_WINDOW);
    std::vector<window_t> visited;
    window_t w = UPPER_WINDOW;
    for (int i = 0; i < 3; ++i) visited.push_back(w = display_getNextMeasWindow(w, KEY_DOWN_ARROW));
    EXPECT_EQ(visited, (std::vector<window_t>{LOWER_WINDOW, LOWER_BOTTOM_WINDOW, UPPER_WINDOW}));
    EXPECT_EQ(display_getNextMeasWindow(UPPER_WINDOW, KEY_UP_ARROW), LOWER_BOTTOM_WINDOW);
    EXPECT_EQ(display_getNextMeasWindow(UPPER_BOTTOM_WINDOW, KEY_DOWN_ARROW), UPPER_WINDOW);   // not shown
    EXPECT_EQ(display_getNextMeasWindow(UPPER_BOTTOM_WINDOW, KEY_UP_ARROW), LOWER_BOTTOM_WINDOW);
}

// Leaving dual numeric with the bottom window active keeps it the shown one.
TEST_F(Selection, LeavingDualNumericKeepsTheActiveBottomWindow) {
    layout(DUAL_NUMERIC, SINGLE_NUMERIC, UPPER_BOTTOM_WINDOW);
    display_setWindowFormat(0, SINGLE_NUMERIC);
    EXPECT_EQ(fpWindows.selectedMeas[0], UPPER_BOTTOM_WINDOW);
    EXPECT_EQ(slotObject(UPPER_BOTTOM_WINDOW), display->numWnd[0]);
    EXPECT_EQ(slotObject(UPPER_WINDOW), display->dummyWnd);
}

// Hiding a half's selected window selects the other and keeps the format;
// a dual half becomes single; the active window moves on.
TEST_F(Selection, HidingAMeasurement) {
    layout(SINGLE_NUMERIC, DUAL_NUMERIC, UPPER_WINDOW);
    display_hideMeasurement(UPPER_WINDOW);
    EXPECT_EQ(fpWindows.active_window, LOWER_WINDOW);
    EXPECT_EQ(fpWindows.selectedMeas[0], UPPER_BOTTOM_WINDOW);
    EXPECT_EQ(fpWindows.windowFormat[0], SINGLE_NUMERIC);
    EXPECT_EQ(istReadEnum(IST_disp_selected_meas, 0), UPPER_BOTTOM_WINDOW);
    display_hideMeasurement(LOWER_BOTTOM_WINDOW);
    EXPECT_EQ(fpWindows.windowFormat[1], SINGLE_NUMERIC);
    EXPECT_EQ(fpWindows.selectedMeas[1], LOWER_WINDOW);
    EXPECT_EQ(istReadEnum(IST_disp_wind_form, 1), SINGLE_NUMERIC);
    display_hideMeasurement(UPPER_WINDOW);   // not shown: the half stays
    EXPECT_EQ(fpWindows.selectedMeas[0], UPPER_BOTTOM_WINDOW);
}

// A new feed in free run leaves a trace; a CCDF table stays only for a
// free-running dorrit head.
TEST_F(Selection, TheTraceFeedRules) {
    struct Case {
        const char* what;
        windowFormat_t format;
        acquisitionMode_t acquisition;
        sensor_type_t type;
        windowFormat_t after;
    };
    const Case cases[] = {
        {"trace, free run", TRACE, ACQ_FREE_RUN, WEXEL, SINGLE_NUMERIC},
        {"trace, triggered", TRACE, ACQ_CONT_TRIG, WEXEL, TRACE},
        {"table, triggered", CCDF_TABLE, ACQ_CONT_TRIG, DORRIT, SINGLE_NUMERIC},
        {"table, free wexel", CCDF_TABLE, ACQ_FREE_RUN, WEXEL, SINGLE_NUMERIC},
        {"table, free dorrit", CCDF_TABLE, ACQ_FREE_RUN, DORRIT, CCDF_TABLE},
    };
    for (const Case& c : cases) {
        fpWindows.traceFeed[1] = TRACE_FEED_CHB;
        fakeSensor(CHANNEL_B, c.type);
        setEnum(IST_acquisitionMode, CHANNEL_B, c.acquisition);
        display_setWindowFormat(1, c.format);
        display_traceFeedChangeRequest(LOWER_BOTTOM_WINDOW);
        EXPECT_EQ(fpWindows.windowFormat[1], c.after) << c.what;
        EXPECT_EQ(display->traceWnd[1]->data, ab[CHANNEL_B]->displayTraceData) << c.what;
    }
}

// The display-format key: three presses on a numeric window come back to
// the windowed format; an analogue window stays; a trace window whose
// channel has no sensor becomes expanded with nothing new drawn.
TEST_F(Selection, TheDisplayFormatKeysCycle) {
    layout(SINGLE_NUMERIC, SINGLE_NUMERIC, UPPER_WINDOW);
    std::vector<displayFormat_t> formats;
    for (int press = 0; press < 3; ++press) {
        display_toggleDisplayFormat();
        formats.push_back(fpWindows.displayFormat);
    }
    EXPECT_EQ(formats, (std::vector<displayFormat_t>{EXPANDED, FULL_SCR, WINDOWED}));
    EXPECT_EQ(slotObject(UPPER_WINDOW), display->numWnd[0]);
    EXPECT_EQ(istReadEnum(IST_displayFormat, 0), WINDOWED);

    layout(ANALOG, SINGLE_NUMERIC, UPPER_WINDOW);
    display_toggleDisplayFormat();
    EXPECT_EQ(fpWindows.displayFormat, WINDOWED);
    EXPECT_EQ(slotObject(UPPER_WINDOW), display->anlgWnd[0]);

    layout(TRACE, SINGLE_NUMERIC, UPPER_WINDOW);
    callTrace_take();
    display_toggleDisplayFormat();
    EXPECT_EQ(fpWindows.displayFormat, EXPANDED);
    EXPECT_FALSE(display->zoomedTrace);
    for (const std::string& line : callTrace_take()) EXPECT_EQ(line.find("tagsWnd show"), std::string::npos) << line;
    fpWindows.displayFormat = WINDOWED;
}

// Full screen is refused for a trace window in the windowed format.
TEST_F(Selection, NoFullScreenForAWindowedTrace) {
    layout(TRACE, SINGLE_NUMERIC, UPPER_WINDOW);
    display_setDisplayFormat(FULL_SCR);
    EXPECT_EQ(fpWindows.displayFormat, WINDOWED);
    EXPECT_EQ(slotObject(UPPER_WINDOW), display->traceWnd[0]);
}

// The windows' functions applied again, the active window's last.
TEST_F(Selection, RefreshingTheWindowFunctionsEndsWithTheActiveWindow) {
    fpWindows.active_window = UPPER_BOTTOM_WINDOW;
    unitsGiven.clear();
    refreshWindowFunctions();
    std::vector<window_t> order;
    for (const auto& given : unitsGiven) order.push_back(given.second);
    EXPECT_EQ(order, (std::vector<window_t>{UPPER_WINDOW, LOWER_WINDOW, LOWER_BOTTOM_WINDOW, UPPER_BOTTOM_WINDOW}));
}

// What the arrow keys' move asks of the front-panel engine, in order.
std::vector<std::string> engineAsks;

// An arrow key moves the active window to the next shown one, redraws the
// front panel and gives the analogue maximum the new window's units; units
// outside the four stop the asking task before the suffix is set.
TEST_F(Selection, TheArrowKeysMoveTheHighlightAndTheMaximumsUnits) {
    Fp2_HandleRec fp{};
    fp.updateChanges = [](Fp2_Handle, Qzl_UInt8 changes) {
        engineAsks.push_back("updateChanges " + std::to_string(changes));
        return changes;
    };
    fp.signalDisplay = [](Fp2_Handle) { engineAsks.push_back("signalDisplay"); };
    Fp2_AFHandleRec af{};
    af.setCurrSuffix = [](Fp2_AFHandle, Fp2_AFPtr a, const Fp2_SuffixData* suffix) -> Qzl_Boolean {
        const std::pair<const Fp2_SuffixData* const*, const char*> names[] = {
            {&SUFF_dbm, "dbm"}, {&SUFF_watt, "watt"}, {&SUFF_db, "db"}, {&SUFF_percent, "percent"}};
        std::string name = "other";
        for (const auto& [cell, n] : names)
            if (*cell == suffix) name = n;
        engineAsks.push_back(std::string(a == AFUN_anaMax ? "anaMax " : "other ") + name);
        return 1;
    };
    ScopedGlobal<Fp2_AFHandle> engine(afHandle, &af);
    layout(SINGLE_NUMERIC, DUAL_NUMERIC, UPPER_WINDOW);
    const struct {
        int key;
        fpUnits_t units;
        window_t lands;
        const char* suffix;
    } cases[] = {
        {KEY_DOWN_ARROW, FP_DBM, LOWER_WINDOW, "anaMax dbm"},
        {KEY_DOWN_ARROW, FP_WATTS, LOWER_BOTTOM_WINDOW, "anaMax watt"},
        {KEY_DOWN_ARROW, FP_DB, UPPER_WINDOW, "anaMax db"},
        {KEY_UP_ARROW, FP_PERCENT, LOWER_BOTTOM_WINDOW, "anaMax percent"},
    };
    for (const auto& c : cases) {
        setEnum(IST_fpUnits, c.lands, c.units);
        engineAsks.clear();
        display_moveWindowHighlight(&fp, c.key);
        EXPECT_EQ(fpWindows.active_window, c.lands) << c.suffix;
        EXPECT_EQ(engineAsks, (std::vector<std::string>{"updateChanges 127", "signalDisplay", c.suffix}));
    }

    static Fp2_HandleRec* moving = nullptr;
    static bool returned = false;
    moving = &fp;
    returned = false;
    setEnum(IST_fpUnits, LOWER_WINDOW, FP_PERCENT + 1);
    engineAsks.clear();
    OutputCapture err;   // the assertion's report
    const TASK_ID t = taskSpawn("tMove", 160, 0, 16000, [](long, long, long, long, long, long, long, long, long, long) {
        display_moveWindowHighlight(moving, KEY_UP_ARROW);
        returned = true;
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_TRUE(taskIsSuspended(t));
    EXPECT_FALSE(returned);
    taskDelete(t);
    EXPECT_EQ(fpWindows.active_window, LOWER_WINDOW);
    EXPECT_EQ(engineAsks, (std::vector<std::string>{"updateChanges 127", "signalDisplay"}));
}

}  // namespace
