// The small trace and CCDF table windows of a channel area, on the display
// start-up makes with the real channels A and B: the trace drawn from the
// feed channel's display trace, the trigger marker's glyph and place, the
// limit labels and the lower one stepping aside for the marker, the feed
// that picks the channel, and the table's six levels from a scripted CCDF
// measurement; read back through the display core's items and the frame.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "include/ist_safe_write.h"
#include "platform/kernel.h"
#include "platform/lcd.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/measwnd.h"
#include "src/display/panel_services.h"
#include "src/display/velloch.h"
#include "src/meas/meas_state.h"
#include "src/meas/trace_unit.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/display_fixture.h"
#include "tests/src/display/golden_picture.h"
#include "tests/src/meas/calc_fixture.h"
#include "tests/support/output_capture.h"
#include "tests/support/scoped_global.h"
#include "tests/support/scripted_ccdf.h"
#include "tests/support/window_screen.h"

namespace {

constexpr PenId TRACE_PEN = 5;
FontId fontOfItem(Item i) { return peekFont(tagToPtr(i)); }

class AreaWindows : public CalcFixture {
protected:
    void SetUp() override {
        fonts_.emplace();
        CalcFixture::SetUp();
        if (HasFatalFailure()) return;
        pixel = 0;
        asked.clear();
        services_.emplace(display_panelServices);
        display_panelServices.triggerPixel = [](channel_t) { return pixel; };
        display_panelServices.traceParamsChange = [](channel_t c, int32_t w, int32_t h) {
            asked.push_back({c, {w, h}});
        };
        for (int half : {0, 1}) {
            fpWindows.traceFeed[half] = traceFeed_t(half == 0 ? TRACE_FEED_CHA : TRACE_FEED_CHB);
            display_setWindowFormat(half, SINGLE_NUMERIC);
        }
    }
    void TearDown() override {
        setPopUpShown(false);
        for (int half : {0, 1}) fpWindows.traceFeed[half] = traceFeed_t(half);
        services_.reset();
        CalcFixture::TearDown();
        fonts_.reset();
    }
    TraceWnd_Tag* trace(int half = 0) {
        display_setWindowFormat(half, TRACE);
        auto* t = static_cast<TraceWnd_Tag*>(display->meas_window[half]);
        EXPECT_EQ(t->windowType, WND_TRACE);
        return t;
    }
    static std::string text(Item i) { return velloch_textOf(i); }
    // The trace's height at column x of the graph, from the frame: the
    // highest pixel of the trace's pen above the graph's bottom row.
    static int heightAt(const TraceWnd_Tag* t, int x) {
        flushSync();
        const DsNode* g = tagToPtr(t->graphWindow);
        const int bottom = g->ulc.y + g->dy - 1;
        for (int y = g->ulc.y; y <= bottom; ++y)
            if (lcdVisiblePixel(g->ulc.x + x, y) == TRACE_PEN) return bottom - y;
        return -1;
    }

    static inline int16_t pixel = 0;
    static inline std::vector<std::pair<channel_t, std::pair<int32_t, int32_t>>> asked;
    std::optional<InstalledFonts> fonts_;
    std::optional<ScopedGlobal<DisplayPanelServices>> services_;
};

// The x the marker's anchor stands at, from the left edge of its window.
int anchoredX(Item i) {
    const DsNode* n = tagToPtr(i);
    const int left = n->ulc.x - n->parent->ulc.x;
    switch (n->point) {
    case RIGHT_TOP: return left + n->dx - 1;
    case CENTER_TOP: return left + n->dx / 2;
    default: return left;
    }
}

TEST_F(AreaWindows, TheMarkerStandsAtTheTriggerPosition) {
    TraceWnd_Tag* t = trace();
    struct Case {
        int16_t position;
        const char* glyph;
        int x;
        AnchorPoint anchor;
    };
    const Case cases[] = {
        {-5, "!", 1, LEFT_TOP},     {240, "#", 228, RIGHT_TOP}, {2, "$", 2, LEFT_TOP},
        {228, "%", 228, CENTER_TOP}, {100, "\"", 100, CENTER_TOP}, {0, "$", 0, LEFT_TOP},
        {229, "%", 229, CENTER_TOP}, {230, "#", 228, RIGHT_TOP}, {3, "\"", 3, CENTER_TOP},
    };
    for (const Case& c : cases) {
        pixel = c.position;
        t->updateMeasurement(t, 0.0, false);
        EXPECT_EQ(text(t->trigLabel), c.glyph) << c.position;
        EXPECT_EQ(tagToPtr(t->trigLabel)->point, c.anchor) << c.position;
        EXPECT_NEAR(anchoredX(t->trigLabel), c.x, 1) << c.position;
        EXPECT_EQ(fontOfItem(t->trigLabel), FONT_SMALL_TRIGGER);
    }
}

// A position drawn already is neither logged nor placed again.
TEST_F(AreaWindows, OnePositionTwiceDrawsOnce) {
    TraceWnd_Tag* t = trace();
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    pixel = 50;
    t->updateMeasurement(t, 0.0, false);
    velloch_place(t->trigLabel, 7, 11, LEFT_BOTTOM, CENTER_TOP);   // moved away behind its back
    t->updateMeasurement(t, 0.0, false);
    const std::string log = out.log();
    SetV1PrintfLogThresholdLevel(logLevelFault);
    EXPECT_NEAR(anchoredX(t->trigLabel), 7, 1);
    size_t logged = 0;
    for (size_t at = log.find("Trig position: 50\n"); at != std::string::npos; at = log.find("Trig position", at + 1))
        ++logged;
    EXPECT_EQ(logged, 1u) << log;
}

TEST_F(AreaWindows, LimitLabelsByTraceUnits) {
    TraceWnd_Tag* t = trace();
    struct Case {
        TraceUnit units;
        double low, upp;
        const char *min, *max;
    };
    const Case cases[] = {
        {TraceUnit::dBm, 1e-5, 0.1, "-20.000dBm", "20.000dBm"},
        {TraceUnit::dBm, 1e-3, 1e-3, "0.000dBm", "0.000dBm"},
        {TraceUnit::watts, 1e-5, 0.1, " 10.00uW", " 100.0mW"},
        {TraceUnit::watts, 1e-3, 2.0, "1000.0uW", " 2.000W"},
    };
    for (const Case& c : cases) {
        writeTraceUnit(c.units, CHANNEL_A);
        IstSafeWriteFloat64(IST_sens_trac_lim_low, c.low, CHANNEL_A);
        IstSafeWriteFloat64(IST_sens_trac_lim_upp, c.upp, CHANNEL_A);
        t->setTraceLimits(t);
        EXPECT_EQ(text(t->minLabel), c.min) << int(c.units) << " " << c.low;
        EXPECT_EQ(text(t->maxLabel), c.max) << int(c.units) << " " << c.upp;
        // The label begins where its width in font 2 leaves it, right-aligned at the trace's end.
        EXPECT_EQ(t->minLabelPosition, TRACE_WND_POINTS - tagToPtr(t->minLabel)->dx) << c.min;
    }
}

// The lower label is shown while the marker stands 5 columns or more to its left.
TEST_F(AreaWindows, TheLowerLabelStepsAsideForTheMarker) {
    TraceWnd_Tag* t = trace();
    writeTraceUnit(TraceUnit::dBm, CHANNEL_A);
    IstSafeWriteFloat64(IST_sens_trac_lim_low, 1e-5, CHANNEL_A);
    t->setTraceLimits(t);
    const int from = t->minLabelPosition;
    ASSERT_GT(from, 100);
    struct Case {
        int16_t position;
        bool shown;
    };
    for (const Case& c : {Case{int16_t(from - 5), true}, Case{int16_t(from - 4), false}, Case{int16_t(from), false},
                          Case{-5, true}, Case{240, false}}) {
        pixel = c.position;
        t->updateMeasurement(t, 0.0, false);
        EXPECT_EQ(itemShown(t->minLabelWindow), c.shown) << c.position << " against " << from;
    }
    // A label 40 wide begins at 190: shown for the marker up to 185, hidden from 186.
    t->minLabelPosition = 190;
    for (const Case& c : {Case{185, true}, Case{186, false}}) {
        pixel = c.position;
        t->updateMeasurement(t, 0.0, false);
        EXPECT_EQ(itemShown(t->minLabelWindow), c.shown) << c.position << " against 190";
    }
    // A wider label begins further left: the same marker now covers it.
    pixel = int16_t(from - 5);
    t->updateMeasurement(t, 0.0, false);
    IstSafeWriteFloat64(IST_sens_trac_lim_low, 1e-13, CHANNEL_A);   // "-100.000dBm"
    t->setTraceLimits(t);
    EXPECT_LT(t->minLabelPosition, from);
    EXPECT_FALSE(itemShown(t->minLabelWindow));
}

// Any task may ask for the labels: task DISP draws them at its next serving
// of the windows' items, for the area's trace window only.
TEST_F(AreaWindows, LimitsAskedFromAnyTaskAreDrawnByTheDisplay) {
    TraceWnd_Tag* t = trace();
    TraceWnd_Tag* lower = trace(1);
    display_setWindowFormat(1, SINGLE_NUMERIC);
    processWindowItemUpdates();
    writeTraceUnit(TraceUnit::dBm, CHANNEL_A);
    writeTraceUnit(TraceUnit::dBm, CHANNEL_B);
    IstSafeWriteFloat64(IST_sens_trac_lim_upp, 0.01, CHANNEL_A);
    IstSafeWriteFloat64(IST_sens_trac_lim_upp, 0.01, CHANNEL_B);
    const std::string lowerBefore = text(lower->maxLabel);
    traceWnd_setTraceLimits(0);
    traceWnd_setTraceLimits(1);   // the lower area shows no trace window
    EXPECT_NE(display->windowItemUpdates[UPPER_WINDOW].load() & (1u << TRACE_LIMITS_UPDATE), 0u);
    EXPECT_NE(text(t->maxLabel), "10.000dBm");
    processWindowItemUpdates();
    EXPECT_EQ(text(t->maxLabel), "10.000dBm");
    EXPECT_EQ(text(lower->maxLabel), lowerBefore);
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) EXPECT_EQ(display->windowItemUpdates[w].load(), 0u) << w;
}

TEST_F(AreaWindows, TheFeedPicksTheChannel) {
    struct Case {
        int feed;
        channel_t channel;
        const char* letter;
    };
    const Case cases[] = {{TRACE_FEED_CHA, CHANNEL_A, "A"}, {TRACE_FEED_CHB, CHANNEL_B, "B"},
                          {TRACE_FEED_CHC, CHANNEL_C, "C"}, {TRACE_FEED_CHD, CHANNEL_D, "D"},
                          {4, CHANNEL_D, "D"},              {7, CHANNEL_D, "D"}};
    for (const Case& c : cases) {
        EXPECT_EQ(traceWnd_feedChannel(c.feed), c.channel) << c.feed;
        if (c.feed > TRACE_FEED_CHD) continue;   // no value the layout record holds
        fpWindows.traceFeed[1] = traceFeed_t(c.feed);
        TraceWnd_Tag* t = trace(1);
        asked.clear();
        t->show(t, WND_SCR_MEASUREMENT);
        EXPECT_EQ(text(t->channelLabel), c.letter) << c.feed;
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].first, c.channel);
        EXPECT_EQ(asked[0].second, std::make_pair(int32_t(TRACE_WND_POINTS), int32_t(80)));
        display_setWindowFormat(1, SINGLE_NUMERIC);
    }
}

// The graph shows the zero trace until the channel's trace is valid, then
// the channel's trace, and keeps it under a pop-up.
TEST_F(AreaWindows, TheGraphDrawsTheFeedChannelsTrace) {
    ab[CHANNEL_A]->dataValid = 0;
    for (int x = 0; x < TRACE_WND_POINTS; ++x) ab[CHANNEL_A]->displayTraceData[x] = x >= 50 && x < 80 ? 60 : 10;
    TraceWnd_Tag* t = trace();
    velloch_show(t->parentWindow);
    EXPECT_EQ(t->data, ab[CHANNEL_A]->displayTraceData);
    EXPECT_EQ(heightAt(t, 60), 0);
    ab[CHANNEL_A]->dataValid = 1;
    t->updateMeasurement(t, 0.0, false);
    EXPECT_NEAR(heightAt(t, 60), 60, 1);
    EXPECT_NEAR(heightAt(t, 20), 10, 1);
    setPopUpShown(true);
    for (int x = 0; x < TRACE_WND_POINTS; ++x) ab[CHANNEL_A]->displayTraceData[x] = 30;
    t->updateMeasurement(t, 0.0, false);
    setPopUpShown(false);
    EXPECT_NEAR(heightAt(t, 60), 60, 1);
    t->updateMeasurement(t, 0.0, false);
    EXPECT_NEAR(heightAt(t, 60), 30, 1);
    // Connected again with a valid trace, it is drawn at once.
    display_setWindowFormat(0, SINGLE_NUMERIC);
    for (int x = 0; x < TRACE_WND_POINTS; ++x) ab[CHANNEL_A]->displayTraceData[x] = 70;
    t = trace();
    velloch_show(t->parentWindow);
    EXPECT_NEAR(heightAt(t, 60), 70, 1);
}

class CcdfTable : public AreaWindows {
protected:
    void SetUp() override {
        AreaWindows::SetUp();
        if (HasFatalFailure()) return;
        ccdf_.emplace(ab[0], ab[1]);
        for (Result& r : ccdf_->results) r.valid = true;
    }
    void TearDown() override {
        ccdf_.reset();
        AreaWindows::TearDown();
    }
    using Result = ScriptedCcdf::Result;
    CcdfTabWnd_Tag* table(int half) {
        display_setWindowFormat(half, CCDF_TABLE);
        auto* t = static_cast<CcdfTabWnd_Tag*>(display->meas_window[half]);
        EXPECT_EQ(t->windowType, WND_CCDF_TABLE);
        return t;
    }
    static std::vector<std::string> rows(const CcdfTabWnd_Tag* t) {
        std::vector<std::string> shown;
        for (Item v : t->pctValue) shown.push_back(text(v));
        return shown;
    }
    std::optional<ScriptedCcdf> ccdf_;
};

TEST_F(CcdfTable, LevelsStrictlyBetweenZeroAndAHundredDb) {
    resultsTable_t& r = ccdf_->results[CHANNEL_B].table;
    r.prob_10_per = 3.456f, r.prob_1_per = 12.3f, r.prob_pt1_per = 0.0f, r.prob_pt01_per = -1.0f;
    r.prob_pt001_per = 100.0f, r.prob_pt0001_per = 99.994f;
    CcdfTabWnd_Tag* t = table(1);
    t->updateMeasurement(t, 0.0, false);
    EXPECT_EQ(rows(t), (std::vector<std::string>{"3.46dB", "12.30dB", "-----dB", "-----dB", "-----dB", "99.99dB"}));
    std::vector<std::string> labels;
    for (Item l : t->pctLabel) labels.push_back(text(l));
    EXPECT_EQ(labels, (std::vector<std::string>{"10%", "1%", "0.1%", "0.01%", "0.001%", "0.0001%"}));
    // Under a pop-up the rows stay; without a table they go.
    ccdf_->results[CHANNEL_B].valid = false;
    setPopUpShown(true);
    t->updateMeasurement(t, 0.0, false);
    t->resetMeasurement(t);
    EXPECT_EQ(rows(t)[0], "3.46dB");
    setPopUpShown(false);
    t->updateMeasurement(t, 0.0, false);
    EXPECT_EQ(rows(t), std::vector<std::string>(CCDF_TABLE_ROWS, "-----dB"));
}

// The feed names the channel the table reads; a channel without a CCDF
// controller has no table.
TEST_F(CcdfTable, TheFeedPicksTheTable) {
    ccdf_->results[CHANNEL_A].table.prob_10_per = 5.0f;
    ccdf_->results[CHANNEL_B].table.prob_10_per = 7.0f;
    struct Case {
        int feed;
        const char* first;
    };
    for (const Case& c : {Case{TRACE_FEED_CHA, "5.00dB"}, Case{TRACE_FEED_CHB, "7.00dB"}, Case{TRACE_FEED_CHC, "-----dB"},
                          Case{TRACE_FEED_CHD, "-----dB"}}) {
        fpWindows.traceFeed[0] = traceFeed_t(c.feed);
        CcdfTabWnd_Tag* t = table(0);
        t->updateMeasurement(t, 0.0, false);
        EXPECT_EQ(rows(t)[0], c.first) << c.feed;
        display_setWindowFormat(0, SINGLE_NUMERIC);
    }
}

// Both kinds as the panel shows them: a pulse on channel A's trace with its
// limits and marker above, channel B's table below.
TEST_F(CcdfTable, Picture) {
    for (int x = 0; x < TRACE_WND_POINTS; ++x) ab[CHANNEL_A]->displayTraceData[x] = x >= 40 && x < 63 ? 64 : 4;
    ab[CHANNEL_A]->dataValid = 1;
    writeTraceUnit(TraceUnit::dBm, CHANNEL_A);
    IstSafeWriteFloat64(IST_sens_trac_lim_low, 1e-5, CHANNEL_A);
    IstSafeWriteFloat64(IST_sens_trac_lim_upp, 0.1, CHANNEL_A);
    pixel = 40;
    TraceWnd_Tag* t = trace(0);
    t->setTraceLimits(t);
    t->show(t, WND_SCR_MEASUREMENT);
    velloch_show(t->parentWindow);
    resultsTable_t& r = ccdf_->results[CHANNEL_B].table;
    r = {-10.0f, 0.0f, 3.456f, 9.8f, 10.2f, 10.3f, 10.4f, 0.0f, 0.0f, 0.0f, 0, 0};
    CcdfTabWnd_Tag* c = table(1);
    c->updateMeasurement(c, 0.0, false);
    velloch_show(c->parentWindow);
    expectPicture("small_trace_and_ccdf_table");
}

}  // namespace

namespace {

// Both area kinds connect to the condition of the channel that feeds them
// (the trace conditions), not to that of the window's measurement.
TEST_F(CcdfTable, TheAreaKindsShowTheFeedsCondition) {
    setFunction(LOWER_WINDOW, FUNCTION_A);   // the lower area measures A and traces B
    windowInst_t* w = calculate->windows[LOWER_WINDOW];
    auto condition = [w](int channel) {
        w->setCondition(w, SENSOR_NOT_CONNECTED, channel);
        w->conditionChange(w);
    };
    struct Case {
        int channel;
        bool shown;
    };
    for (const Case& c : {Case{CHANNEL_A, false}, Case{CHANNEL_B, true}}) {
        condition(c.channel);
        for (windowFormat_t format : {TRACE, CCDF_TABLE}) {
            display_setWindowFormat(1, format);
            EXPECT_EQ(conditionShown(LOWER_WINDOW), c.shown) << format << " " << c.channel;
            if (c.shown) {
                EXPECT_NE(conditionTexts(LOWER_WINDOW).find("ChB"), std::string::npos) << conditionTexts(LOWER_WINDOW);
            }
            display_setWindowFormat(1, SINGLE_NUMERIC);
        }
    }
    w->clearAllConditions(w, CALC_CONDITION_TYPE);
    w->clearAllConditions(w, TRACE_CONDITION_TYPE);
}

}  // namespace

namespace {

// A channel task asks for the limits while task DISP switches the upper
// area between the trace and a numeric window and serves the items: both
// go round to the end, and the labels come once the trace window stays.
std::atomic<bool> stopAsking{false};
std::atomic<int> asks{0}, ended{0};

int asker(long, long, long, long, long, long, long, long, long, long) {
    while (!stopAsking.load()) {
        traceWnd_setTraceLimits(0);
        asks.fetch_add(1);
        taskDelay(1);
    }
    ended.fetch_add(1);
    return 0;
}

int displayer(long, long, long, long, long, long, long, long, long, long) {
    for (int i = 0; !stopAsking.load(); ++i) {
        display_setWindowFormat(0, i % 2 == 0 ? TRACE : SINGLE_NUMERIC);
        processWindowItemUpdates();
        taskDelay(1);
    }
    display_setWindowFormat(0, TRACE);
    ended.fetch_add(1);
    return 0;
}

TEST_F(AreaWindows, LimitsAskedWhileTheDisplaySwitchesFormats) {
    stopAsking = false;
    asks = ended = 0;
    writeTraceUnit(TraceUnit::dBm, CHANNEL_A);
    IstSafeWriteFloat64(IST_sens_trac_lim_upp, 0.01, CHANNEL_A);
    const TASK_ID a = taskSpawn("tChanA", 125, 0, 16000, asker);
    const TASK_ID d = taskSpawn("DISP", 160, 0, 64000, displayer);
    ASSERT_NE(a, ERROR);
    ASSERT_NE(d, ERROR);
    for (int t = 0; t < 5 * sysClkRateGet(); ++t) kernelAdvance(1);
    stopAsking = true;
    for (int t = 0; t < 100 && ended.load() < 2; ++t) kernelAdvance(1);
    ASSERT_EQ(ended.load(), 2);
    EXPECT_GT(asks.load(), 100);
    traceWnd_setTraceLimits(0);
    processWindowItemUpdates();
    EXPECT_EQ(text(static_cast<TraceWnd_Tag*>(display->meas_window[UPPER_WINDOW])->maxLabel), "10.000dBm");
}

}  // namespace
