// The display as task FPAN makes and initialises it: every slot holds the
// dummy window in a fresh tree anchored at its bottom left, the slots are
// filled, the initialisation loads the layout from the instrument state and
// drops a pending icon change; the conditions of the channels feeding a
// window are refreshed, the first-named channel of a pair first.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "platform/lcd.h"
#include "tests/support/call_trace.h"
#include "src/display/display.h"
#include "src/display/velloch/display.h"
#include "src/meas/meas_state.h"
#include "src/meas/window.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/display_fixture.h"
#include "tests/src/meas/calc_fixture.h"

namespace {

class DisplayObject : public CalcFixture {
protected:
    void SetUp() override {
        fonts_.emplace();
        CalcFixture::SetUp();
    }
    void TearDown() override {
        CalcFixture::TearDown();
        fonts_.reset();
    }
    static std::vector<std::string> conditionRequests() {
        std::vector<std::string> got;
        for (const std::string& line : callTrace_take())
            if (line.find("Condition ") != std::string::npos) got.push_back(line);
        return got;
    }
    static std::string request(const char* verb, condition_t c, int channel) {
        return std::string(verb) + " " + std::to_string(c) + " " + std::to_string(channel);
    }
    // A display made again here: the fixture's layout record is its own.
    static DisplayInst_t* madeAgain() {
        display = display_create();
        keptObjects().push_back(display);
        return display;
    }
    std::optional<InstalledFonts> fonts_;
};

TEST_F(DisplayObject, EverySlotHoldsTheDummyInAFreshTree) {
    madeAgain();
    for (window_t w : {UPPER_WINDOW, LOWER_WINDOW, UPPER_BOTTOM_WINDOW, LOWER_BOTTOM_WINDOW}) {
        EXPECT_FALSE(MeasWindowIsNotDummy(w)) << w;
        EXPECT_EQ(display->meas_window[w], display->dummyWnd) << w;
        EXPECT_EQ(display->windowItemUpdates[w].load(), 0) << w;
        EXPECT_EQ(display->trigModeItemIST[w].load(), nullptr) << w;
    }
    const DsNode* root = tagToPtr(fpWindows.rootWindow);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, dsRootNode());
    EXPECT_EQ(root->point, LEFT_BOTTOM);
    // The fixed parts of the screen lie in the new tree.
    for (DsObject tag : {DsObject(fpWindows.softkeysWindow), DsObject(fpWindows.statusWindow),
                         DsObject(fpWindows.statusWindowBottom), DsObject(fpWindows.summaryWindow)})
        EXPECT_NE(tagToPtr(tag), nullptr) << tag;
    EXPECT_EQ(display->instDisp_state, InstState_Local);
    EXPECT_FALSE(display->resetRequest.load());
    EXPECT_TRUE(display->animationDone.load());
}

// What showed before (the splash) goes: the made display's first flush
// draws its screen over a cleared frame.
TEST_F(DisplayObject, TheFirstFlushDrawsOverTheSplash) {
    constexpr uint8_t SPLASH_PEN = 7;
    lcdSolidFill(lcdStartAddress(), 0, 0, LCD_WIDTH, LCD_HEIGHT, SPLASH_PEN);
    madeAgain();
    flushSync();
    const std::vector<uint8_t> shown = lcdVisibleImage();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), SPLASH_PEN), 0);
    EXPECT_GT(std::count_if(shown.begin(), shown.end(), [&](uint8_t p) { return p != shown.front(); }), 0)
        << "the screen's parts are drawn";
}

// The slots FPAN and the rest reach the display through.
TEST_F(DisplayObject, TheSlotsAreFilled) {
    EXPECT_EQ(display->initialise, display_initialise);
    EXPECT_EQ(display->updateWindowItem, display_updateWindowItem);
    EXPECT_EQ(display->changeTriggerIcon, display_changeTriggerIcon);
    EXPECT_EQ(display->animateTriggerIcon, display_animateTriggerIcon);
    EXPECT_EQ(display->clearMenuStack, display_clearMenuStack);
    EXPECT_EQ(display->initialiseObserver, display_initialiseObserver);
    EXPECT_EQ(display->observer.update, display_observerUpdate);
    EXPECT_EQ(display->observer.aggregator, display);
    EXPECT_NE(display->backlightUpdate, nullptr);
    EXPECT_NE(display->displayModeSet, nullptr);
    EXPECT_NE(display->animateKey, nullptr);
}

// The screen test is read once, when the display is made.
TEST_F(DisplayObject, TheTraceScreenTestIsReadAtCreation) {
    IstSafeWriteBool(IST_diag_screenTest, 1, 0);
    const DisplayInst_t* made = madeAgain();
    EXPECT_TRUE(made->enableTraceCtrlScreenTest);
    IstSafeWriteBool(IST_diag_screenTest, 0, 0);
    EXPECT_TRUE(made->enableTraceCtrlScreenTest);
    EXPECT_FALSE(madeAgain()->enableTraceCtrlScreenTest);
}

TEST_F(DisplayObject, InitialiseLoadsTheLayoutAndDropsAPendingIcon) {
    IstSafeWriteEnum(IST_active_window, LOWER_WINDOW, 0);
    IstSafeWriteEnum(IST_disp_wind_form, TRACE, 0);
    IstSafeWriteEnum(IST_disp_wind_form, DUAL_NUMERIC, 1);
    IstSafeWriteEnum(IST_disp_selected_meas, UPPER_BOTTOM_WINDOW, 0);
    IstSafeWriteEnum(IST_disp_traceFeed, TRACE_FEED_CHB, 0);
    IstSafeWriteEnum(IST_displayFormat, EXPANDED, 0);
    display->changeTriggerIcon(display, IST_trig_source);
    display->animateTriggerIcon(display);
    display->zoomedTrace = display->fullTrace = true;
    fpWindows.measWindowsVisible = false;

    display->initialise(display);

    EXPECT_EQ(fpWindows.active_window, LOWER_WINDOW);
    EXPECT_EQ(istReadI32(IST_active_window_index, 0), LOWER_WINDOW);
    EXPECT_EQ(fpWindows.windowFormat[0], TRACE);
    EXPECT_EQ(fpWindows.windowFormat[1], DUAL_NUMERIC);
    EXPECT_EQ(fpWindows.selectedMeas[0], UPPER_BOTTOM_WINDOW);
    EXPECT_EQ(fpWindows.traceFeed[0], TRACE_FEED_CHB);
    EXPECT_EQ(fpWindows.displayFormat, EXPANDED);
    EXPECT_TRUE(fpWindows.measWindowsVisible);
    EXPECT_FALSE(display->changeIcon.load());
    EXPECT_EQ(display->reqIstate.load(), nullptr);
    EXPECT_FALSE(display->doAnimation.load());
    EXPECT_TRUE(display->animationDone.load());
    EXPECT_FALSE(display->zoomedTrace);
    EXPECT_FALSE(display->fullTrace);
}

// Channel A has a sensor, B and the absent C and D none: each function
// refreshes its own channels, the first-named of its pair first.
TEST_F(DisplayObject, AWindowsChannelsConditionsAreRefreshed) {
    fakeSensor(0, DORRIT);
    IstSafeWriteBool(IST_cal_rcal, 0, 0);
    const std::string clearA = request("clearCondition", SENSOR_NOT_CONNECTED, CHANNEL_A);
    const auto missing = [&](channel_t c) { return request("setCondition", SENSOR_NOT_CONNECTED, c); };
    const struct {
        function_t function;
        std::vector<std::string> want;
    } cases[] = {
        {FUNCTION_A, {clearA}},
        {FUNCTION_A_MINUS_A, {clearA}},
        {FUNCTION_B_OVER_B, {missing(CHANNEL_B)}},
        {FUNCTION_D, {missing(CHANNEL_D)}},
        {FUNCTION_B_MINUS_A, {clearA, missing(CHANNEL_B)}},
        {FUNCTION_A_OVER_C, {missing(CHANNEL_C), clearA}},
        {FUNCTION_D_MINUS_A, {missing(CHANNEL_D), clearA}},
        {FUNCTION_B_OVER_D, {missing(CHANNEL_D), missing(CHANNEL_B)}},
        {FUNCTION_C_MINUS_D, {missing(CHANNEL_C), missing(CHANNEL_D)}},
    };
    windowInst_t* w = calculate->windows[UPPER_WINDOW];
    const function_t kept = w->measurementFunction;
    for (const auto& c : cases) {
        callTrace_take();
        w->measurementFunction = c.function;
        display_verifyWindowConditions(w, CALC_CONDITION_TYPE);
        EXPECT_EQ(conditionRequests(), c.want) << c.function;
    }
    w->measurementFunction = kept;
}

// With the calibrator's reminder on, the zero/cal condition follows the
// channel's zero and calibration; a trace window refreshes its feed's.
TEST_F(DisplayObject, TheZeroCalConditionFollowsTheReminder) {
    fakeSensor(1, DORRIT);
    IstSafeWriteBool(IST_cal_rcal, 1, 0);
    fpWindows.traceFeed[LOWER_WINDOW] = TRACE_FEED_CHB;
    windowInst_t* w = calculate->windows[LOWER_WINDOW];
    for (bool done : {false, true}) {
        ab[1]->haveZeroed = ab[1]->haveCalibrated = done;
        callTrace_take();
        display_verifyWindowConditions(w, TRACE_CONDITION_TYPE);
        EXPECT_EQ(conditionRequests(),
                  (std::vector<std::string>{request("clearCondition", SENSOR_NOT_CONNECTED, CHANNEL_B),
                                            request(done ? "clearCondition" : "setCondition", PLEASE_ZERO_CAL, CHANNEL_B)}))
            << done;
    }
    ab[1]->haveZeroed = 1;
    ab[1]->haveCalibrated = 0;
    callTrace_take();
    display_verifyWindowConditions(w, TRACE_CONDITION_TYPE);
    EXPECT_EQ(conditionRequests().back(), request("setCondition", PLEASE_ZERO_CAL, CHANNEL_B));
    IstSafeWriteBool(IST_cal_rcal, 0, 0);
}

}  // namespace
