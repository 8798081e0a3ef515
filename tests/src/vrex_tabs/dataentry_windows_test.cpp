// The data-entry windows on the display start-up makes, with channels A and
// B whose heads a test fits: showing and hiding them over the measurement
// windows, the preset window's cursor and pens, the input settings window's
// label swap and item rules, and the measurement select window's feeds.
#include "src/display/dataentry_windows.h"

#include "include/ist_safe_write.h"
#include "src/display/velloch.h"
#include "src/display/velloch/display.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/grid_cursor.h"
#include "tests/src/vrex_tabs/trace_channels_fixture.h"

namespace {

constexpr sensor_t kWexelHead = {T_SERIES, WEXEL, STD, 0};
constexpr sensor_t kSolbanHead = {T_SERIES, SOLBAN, STD, 0};

class DataEntryWindows : public TraceChannels {
protected:
    static uint16_t pen(ScreenWndInst_t* w, int item) { return screenWnd_itemColor(w, item); }
    static bool shown(DsWindow w) { return isShow(w) != 0; }
};

TEST_F(DataEntryWindows, GateAndTraceSetupShowTheirChannelOverTheMeasurementWindows) {
    const struct {
        ScreenWndInst_t* DisplayInst_t::*window;
        int channel;
        const char* title;
    } cases[] = {
        {&DisplayInst_t::gateWnd, CHANNEL_B, "Channel B Gates"},
        {&DisplayInst_t::gateWnd, CHANNEL_A, "Channel A Gates"},
        {&DisplayInst_t::traceSetupWnd, CHANNEL_B, "Channel B Trace"},
        {&DisplayInst_t::traceSetupWnd, CHANNEL_A, "Channel A Trace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ScreenWndInst_t* s = display->*c.window;
        auto* w = static_cast<DataEntryScreen_Tag*>(s);
        s->show(s, c.channel);
        EXPECT_TRUE(s->isVisible);
        EXPECT_TRUE(shown(w->window));
        EXPECT_FALSE(fpWindows.measWindowsVisible);
        const Item title = c.window == &DisplayInst_t::gateWnd ? static_cast<GateWnd_Tag*>(s)->title
                                                               : static_cast<TraceSetupWnd_Tag*>(s)->title;
        EXPECT_EQ(velloch_textOf(title), c.title);
        s->hide(s, false);
        EXPECT_FALSE(s->isVisible);
        EXPECT_FALSE(shown(w->window));
        EXPECT_TRUE(fpWindows.measWindowsVisible);
    }
}

// The preset window: its cursor back on " DEFAULT " at each show, its
// measurement windows restored only when asked.
TEST_F(DataEntryWindows, PresetWindowReopensOnTheDefault) {
    ScreenWndInst_t* p = display->presetWnd;
    for (uint16_t from : {uint16_t(1), uint16_t(0), uint16_t(21)}) {
        SCOPED_TRACE(from);
        gridCursorOn(p, from);
        p->show(p, 0);
        EXPECT_EQ(screenWnd_cursorItem(p), 0);
        EXPECT_EQ(p->dataEntry->cursor.row, 0);
        EXPECT_EQ(p->dataEntry->cursor.col, 0);
        p->hide(p, false);
        EXPECT_FALSE(fpWindows.measWindowsVisible);
        p->show(p, 0);
        p->hide(p, true);
        EXPECT_TRUE(fpWindows.measWindowsVisible);
    }
    EXPECT_EQ(std::string(presetWnd_getItemLabel(0)), " DEFAULT ");
    EXPECT_EQ(std::string(presetWnd_getItemLabel(21)), " DME-PRT ");
}

// Items 1 to 21 need a wexel or dorrit head on A or B, whichever channel
// the set-up screens work on.
TEST_F(DataEntryWindows, PresetItemsNeedAPeakHeadOnAOrB) {
    const struct {
        const char* what;
        sensor_t a, b;
        bool enabled;
    } cases[] = {
        {"A empty, dorrit on B", NO_SENSOR_ID, kDorritPeakHead, true},
        {"wexel on A, B empty", kWexelHead, NO_SENSOR_ID, true},
        {"solban heads", kSolbanHead, kSolbanHead, false},
        {"no heads", NO_SENSOR_ID, NO_SENSOR_ID, false},
    };
    ScreenWndInst_t* p = display->presetWnd;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fit(CHANNEL_A, c.a, CW_MODE);
        fit(CHANNEL_B, c.b, CW_MODE);
        gridCursorOn(p, 0);
        EXPECT_EQ(pen(p, 0), 255);
        for (int item = 1; item < P_NUMBER_OF_ITEMS; ++item) EXPECT_EQ(pen(p, item), c.enabled ? 1 : 9) << item;
    }
}

TEST_F(DataEntryWindows, InputSettingsFrequencyLabelSwapsOnce) {
    ScreenWndInst_t* w = display->inputSettingsWnd;
    const Item label = static_cast<InputSettingsWnd_Tag*>(w)->staticItem[9];
    EXPECT_EQ(velloch_textOf(label), "Frequency:");
    inputSettingsWnd_changeItemLabel(w, 9);
    inputSettingsWnd_changeItemLabel(w, 9);
    EXPECT_EQ(velloch_textOf(label), "Cal Fac:");
    inputSettingsWnd_restoreItemLabel(w, 9);
    EXPECT_EQ(velloch_textOf(label), "Frequency:");
    inputSettingsWnd_restoreItemLabel(w, 9);
    EXPECT_EQ(velloch_textOf(label), "Frequency:");
}

// The input settings items by the head and settings of the set-up screens'
// channel (B); an item in a row's second column follows its row's first.
TEST_F(DataEntryWindows, InputSettingsItemsFollowTheChannel) {
    ScreenWndInst_t* w = display->inputSettingsWnd;
    IstSafeWriteEnum(IST_inputSettingsChannel, CHANNEL_B, 0);
    struct Case {
        const char* what;
        sensor_t head;
        m_mode_t mode;
        bool averaging, autoCount, dutyCycle, offset, videoAvg;
        std::vector<int> enabled;   // of items 1 to 8 and 12 to 14
    };
    const Case cases[] = {
        {"wexel CW, all off", kWexelHead, CW_MODE, false, false, false, false, false, {1, 2, 3, 5, 7}},
        {"wexel CW, manual averaging, duty cycle, offset", kWexelHead, CW_MODE, true, false, true, true, false,
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"wexel CW, automatic averaging", kWexelHead, CW_MODE, true, true, false, false, false, {1, 2, 3, 5, 7}},
        {"dorrit peak, video averaging", kDorritPeakHead, PEAK_MODE, false, false, true, false, true,
         {2, 3, 7, 12, 13, 14}},
        {"no head", NO_SENSOR_ID, CW_MODE, false, false, false, false, false, {3, 5, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fit(CHANNEL_B, c.head, c.mode);
        channels[CHANNEL_B]->mode = c.mode;
        IstSafeWriteBool(IST_sense_average_state, c.averaging, CHANNEL_B);
        IstSafeWriteBool(IST_sense_average_count_auto, c.autoCount, CHANNEL_B);
        IstSafeWriteBool(IST_sense_corr_dcycle_state, c.dutyCycle, CHANNEL_B);
        IstSafeWriteBool(IST_sense_corr_gain2_state, c.offset, CHANNEL_B);
        IstSafeWriteBool(IST_sense_videoAvgState, c.videoAvg, CHANNEL_B);
        gridCursorOn(w, 15);
        std::vector<int> enabled;
        for (int item : {1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14})
            if (pen(w, item) == 1) enabled.push_back(item);
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST_F(DataEntryWindows, MeasurementSelectWritesTheFeedsOfTheFunction) {
    enum { FEED_SINGLE = 0, FEED_COMB = 1, FEED1_OVER_FEED2 = 2, FEED1_MINUS_FEED2 = 3 };
    const struct {
        function_t function;
        int feed, combination;
        bool dual;
    } cases[] = {
        {FUNCTION_B_MINUS_C, FEED_COMB, FEED1_MINUS_FEED2, true},
        {FUNCTION_C, FEED_SINGLE, -1, false},
        {FUNCTION_A_OVER_B, FEED_COMB, FEED1_OVER_FEED2, true},
        {FUNCTION_D_MINUS_D, FEED_COMB, FEED1_MINUS_FEED2, true},
        {FUNCTION_C_OVER_C, FEED_COMB, FEED1_OVER_FEED2, true},
        {FUNCTION_A, FEED_SINGLE, -1, false},
    };
    auto* select = static_cast<MeasSelectWnd_Tag*>(display->measSelectWnd);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        // A combination the function does not give, to see it written or left.
        IstSafeWriteEnum(IST_feedCombination, c.combination == FEED1_OVER_FEED2 ? FEED1_MINUS_FEED2 : FEED1_OVER_FEED2,
                         LOWER_WINDOW);
        const auto before = istReadEnum(IST_feedCombination, LOWER_WINDOW);
        IstSafeWriteEnum(IST_function, c.function, LOWER_WINDOW);
        measSelectWnd_updateISTs(LOWER_WINDOW);
        EXPECT_EQ(istReadEnum(IST_feedFunction, LOWER_WINDOW), c.feed);
        EXPECT_EQ(istReadEnum(IST_feedCombination, LOWER_WINDOW), c.combination < 0 ? before : c.combination);
        EXPECT_EQ(select->dualFeed, c.dual);
    }
}

}  // namespace
