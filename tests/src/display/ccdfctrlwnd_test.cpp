// The CCDF windows on the display start-up makes, with the real channels A
// and B holding dorrit heads that run free and a scripted CCDF measurement
// in place of their controllers: the pixel heights and cursor columns of
// both graphs, the sensor test, the Gaussian and reference curves, the
// marker graph's show, read-outs, reference pop-up, preset and closing, the
// columns passed between the two graphs, and the tables' texts and icons.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/velloch.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/display_fixture.h"
#include "tests/src/display/golden_picture.h"
#include "tests/src/display/screen_layout.h"
#include "tests/src/meas/calc_fixture.h"
#include "tests/support/popup_requests.h"
#include "tests/support/scripted_ccdf.h"

namespace {

class CcdfWindows : public CalcFixture {
protected:
    void SetUp() override {
        fonts_.emplace();
        CalcFixture::SetUp();
        if (HasFatalFailure()) return;
        for (int half : {0, 1}) display_setWindowFormat(half, SINGLE_NUMERIC);
        ccdf_.emplace(ab[0], ab[1]);
        for (int c = 0; c < 2; ++c) {
            dorrit(c);
            ccdf_->results[c].valid = true;
            ccdf_->results[c].table.avePowerDbm = c == 0 ? -10.0f : -20.0f;
            ccdf_->results[c].table.peakPower = c == 0 ? 0.0f : -10.0f;
            ccdf_->results[c].curve = ScriptedCcdf::gaussian;
        }
        statuses.clear();
        ccdfSmallScreen = {[](int running) { statuses.push_back(running); }, nullptr};
        menuClears = 0;
        display->clearMenuStack = [](DisplayInst_t*) { ++menuClears; };
        marker()->ResetState(marker(), full());
        takePopUpRequests();
    }
    void TearDown() override {
        ccdfSmallScreen = {};
        ccdf_.reset();
        CalcFixture::TearDown();
        fonts_.reset();
    }
    void dorrit(int c) {
        ab[c]->sensor->setType(ab[c]->sensor, T_SERIES, DORRIT, STD);
        setEnum(IST_acquisitionMode, c, ACQ_FREE_RUN);
        ab[c]->speed = NORMAL_SPEED;
    }
    static MarkerCCDFWnd_Tag* marker() { return ccdfMarkerWindow(); }
    static FullGraphCCDFWnd_Tag* full() { return ccdfFullWindow(); }
    static CursoredCCDFWnd_Tag* graph() { return marker()->trace; }
    static std::string text(Item i) { return velloch_textOf(i); }
    // The marker graph shown with the Gaussian curve drawn and both cursors on it.
    void gaussianShown() {
        marker()->showWnd(marker(), full(), CHANNEL_A);
        marker()->updateTraceLine(marker(), GAUSSIAN_TRACE);
        for (Cursor_t c : {CURSOR_1, CURSOR_2}) {
            marker()->changeCursorWnd(marker(), c);
            marker()->updateTraceCursor(marker(), GAUSSIAN_TRACE);
        }
        marker()->updateMeasurement(marker());
    }

    std::optional<InstalledFonts> fonts_;
    std::optional<ScriptedCcdf> ccdf_;
    static inline std::vector<int> statuses;
    static inline int menuClears = 0;
};

TEST_F(CcdfWindows, HeightsOfAProbability) {
    const struct {
        float percent;
        int marker, full;
    } cases[] = {{100.0f, 120, 180}, {1.0f, 80, 120}, {0.0001f, 0, 0}, {0.0f, 0, 0}, {0.00001f, -20, -30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(ccdf_height(c.percent, CCDF_MARKER_POINTS), c.marker);
        EXPECT_EQ(ccdf_height(c.percent, CCDF_FULL_POINTS), c.full);
    }
}

TEST_F(CcdfWindows, SensorTest) {
    sensor* head = ab[0]->sensor;
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool can;
    } cases[] = {
        {"free-running dorrit", [] {}, true},
        {"no sensor", [head] { head->setType(head, NO_SENSOR, DORRIT, STD); }, false},
        {"wexel head", [head] { head->setType(head, T_SERIES, WEXEL, STD); }, false},
        {"fastest rate", [this] { ab[0]->speed = S_FAST_SPEED; }, false},
        {"continuous trigger", [this] { setEnum(IST_acquisitionMode, 0, ACQ_CONT_TRIG); }, false},
        {"single trigger", [this] { setEnum(IST_acquisitionMode, 0, ACQ_SINGLE_TRIG); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dorrit(0);
        c.arrange();
        EXPECT_EQ(CheckSensorState(CHANNEL_A), c.can);
    }
}

// The keys move the active cursor one point, a held key five; the column
// stays between -3 and the graph's last (196, 286); the label goes left of
// a cursor near the right edge.
TEST_F(CcdfWindows, CursorColumnsClampAndFastStepsFive) {
    gaussianShown();
    full()->graph_gauss_Visible = true;
    full()->cursors[CURSOR_1].cursor_active_trace = GAUSSIAN_TRACE;
    full()->activeCursor = CURSOR_1;
    marker()->changeCursorWnd(marker(), CURSOR_1);
    const struct {
        bool fullGraph;
        int16_t from;
        int key;
        bool fast;
        int16_t to;
    } cases[] = {
        {false, -1, CCDF_KEY_LEFT, true, -3}, {false, 194, CCDF_KEY_RIGHT, true, 196},
        {false, 100, CCDF_KEY_RIGHT, true, 105}, {false, 0, CCDF_KEY_LEFT, false, -1},
        {false, 50, CCDF_KEY_REDRAW, true, 50}, {true, 284, CCDF_KEY_RIGHT, true, 286},
        {true, -2, CCDF_KEY_LEFT, false, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.fullGraph ? " full" : " marker"));
        if (c.fullGraph) {
            full()->cursors[CURSOR_1].position_x = c.from;
            full()->moveCursorWnd(full(), c.key, c.fast);
            EXPECT_EQ(full()->cursors[CURSOR_1].position_x, c.to);
        } else {
            graph()->cursors[CURSOR_1].position_x = c.from;
            marker()->moveCursorWnd(marker(), c.key, c.fast);
            EXPECT_EQ(graph()->cursors[CURSOR_1].position_x, c.to);
        }
    }
    // The label's right edge 12 right of the cursor, or 3 left of it past column 187.
    auto labelRight = [](int16_t column) {
        CCDFCursorItem_t& c = graph()->cursors[CURSOR_1];
        c.position_x = column;
        marker()->moveCursorWnd(marker(), CCDF_KEY_REDRAW, false);
        const DsNode* n = tagToPtr(c.label);
        return n->ulc.x + n->dx;
    };
    EXPECT_EQ(labelRight(190) - labelRight(100), (190 - 3) - (100 + 12));
    EXPECT_EQ(labelRight(187) - labelRight(100), 187 + 12 - (100 + 12));
}

// The two graphs move their cursors through one move, apart in one thing: a
// cursor on no trace (a trace still shown) moves on the marker graph, as on
// the Gaussian curve, and stays on the full graph; nothing moves while no
// trace is shown.
TEST_F(CcdfWindows, ACursorOnNoTraceMovesOnlyOnTheMarkerGraph) {
    gaussianShown();
    marker()->changeCursorWnd(marker(), CURSOR_1);
    full()->activeCursor = CURSOR_1;
    auto shownFlags = [](bool fullGraph) {
        if (fullGraph)
            return std::vector<std::atomic<bool>*>{&full()->graph_chA_Visible, &full()->graph_chB_Visible,
                                                   &full()->graph_gauss_Visible, &full()->graph_ref_Visible};
        return std::vector<std::atomic<bool>*>{&graph()->graph_chA_Visible, &graph()->graph_chB_Visible,
                                               &graph()->graph_gauss_Visible, &graph()->graph_ref_Visible};
    };
    const struct {
        bool fullGraph;
        bool traceShown;
        int16_t to;
    } cases[] = {{false, true, 51}, {true, true, 50}, {false, false, 50}, {true, false, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fullGraph ? "full" : "marker") + (c.traceShown ? " shown" : " none shown"));
        CCDFCursorItem_t& cursor = c.fullGraph ? full()->cursors[CURSOR_1] : graph()->cursors[CURSOR_1];
        for (std::atomic<bool>* shown : shownFlags(c.fullGraph)) *shown = false;
        (c.fullGraph ? full()->graph_gauss_Visible : graph()->graph_gauss_Visible) = c.traceShown;
        cursor.cursor_active_trace = NO_TRACE;
        cursor.position_x = 50;
        ccdfWindows().cursor_changed = 0;
        if (c.fullGraph) full()->moveCursorWnd(full(), CCDF_KEY_RIGHT, false);
        else marker()->moveCursorWnd(marker(), CCDF_KEY_RIGHT, false);
        EXPECT_EQ(cursor.position_x, c.to);
        EXPECT_EQ(ccdfWindows().cursor_changed, c.to != 50 ? 1 : 0) << "a move is passed to the other graph";
        EXPECT_EQ(cursor.cursor_active_trace, NO_TRACE);
    }
}

// At 50 dB the Gaussian curve starts at 36.79 % (e^-1) and is 0.00454 % at
// 10 dB: point 40 of the marker graph, 58 of the full graph.
TEST_F(CcdfWindows, GaussianCurve) {
    const struct {
        int points, at10dB, height0, height10;
    } cases[] = {{CCDF_MARKER_POINTS, 40, 111, 33}, {CCDF_FULL_POINTS, 58, 166, 49}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        ccdf_gaussCurve(c.points);
        EXPECT_NEAR(ccdfWindows().original_data_gauss[0], 36.79f, 0.005f);
        EXPECT_EQ(ccdfWindows().plot_data_gauss[0], c.height0);
        EXPECT_NEAR(ccdfWindows().original_data_gauss[c.at10dB], 0.00454f, 0.00001f);
        EXPECT_EQ(ccdfWindows().plot_data_gauss[c.at10dB], c.height10);
        EXPECT_LT(ccdfWindows().plot_data_gauss[c.at10dB * 13 / 10], 0);   // below the bottom edge past 11.4 dB
    }
}

// A reference saved at 50 dB and shown at 25 dB spreads its first half over
// the graph; points at or above the saved peak are 0 %.
TEST_F(CcdfWindows, ReferenceFollowsTheSpan) {
    ccdf_->results[0].curve = [](float dB) { return dB < 8.0f ? 100.0f * std::pow(10.0f, -dB / 2.0f) : 0.0f; };
    ccdf_->results[0].table.peakPower = -10.0f + 8.0f;   // 8 dB above the -10 dBm average
    ASSERT_TRUE(ccdf_saveReference(CHANNEL_A));
    EXPECT_EQ(istReadBool(IST_ref_trace_status, 0), 1);
    EXPECT_FLOAT_EQ(ccdfWindows().SavedRefData.ref_data_maxdB, 50.0f);
    IstSafeWriteFloat64(IST_CCDFtraceCtrl_scalediv, 0.025, 0);
    marker()->onMaxdB_Update(marker(), full(), true);
    ccdf_referenceCurve(CCDF_MARKER_POINTS);
    for (int i : {0, 20, 40, 60}) {
        SCOPED_TRACE(i);
        const float dB = i * 25.0f / 200.0f;
        EXPECT_NEAR(ccdfWindows().original_data_ref[i] / (100.0f * std::pow(10.0f, -dB / 2.0f)), 1.0f, 0.05f);
    }
    for (int i : {64, 100, 199}) EXPECT_EQ(ccdfWindows().original_data_ref[i], 0.0f) << i;   // 8 dB and above
    EXPECT_EQ(ccdfWindows().plot_data_ref[100], 0);
}

// A save without a trace keeps the reference there was.
TEST_F(CcdfWindows, AFailedSaveKeepsTheReference) {
    ASSERT_TRUE(ccdf_saveReference(CHANNEL_B));
    ccdf_->results[0].valid = false;
    EXPECT_FALSE(ccdf_saveReference(CHANNEL_A));
    EXPECT_FLOAT_EQ(ccdfWindows().SavedRefData.ref_data_avg, -20.0f);
    EXPECT_EQ(istReadBool(IST_ref_trace_status, 0), 1);
}

// Shown with both channel bits, a channel that cannot show CCDF stays off.
TEST_F(CcdfWindows, ShowTakesOnlyQualifyingChannels) {
    setEnum(IST_acquisitionMode, 0, ACQ_CONT_TRIG);
    IstSafeWriteBool(IST_ccdf_chan_trace_status, 1, 0);
    marker()->showWnd(marker(), full(), CHANNEL_B);
    EXPECT_TRUE(marker()->isVisible);
    EXPECT_FALSE(graph()->graph_chA_Visible);
    EXPECT_TRUE(graph()->graph_chB_Visible);
    EXPECT_EQ(istReadBool(IST_ccdf_chan_trace_status, 0), 0);
    EXPECT_EQ(istReadBool(IST_ccdf_chan_trace_status, 1), 1);
    EXPECT_EQ(graph()->cursors[CURSOR_1].cursor_active_trace, CHANNEL_B_TRACE);
    // the refresh draws B's curve and reads cursor 1 off it
    graph()->cursors[CURSOR_1].position_x = 37;   // point 40: 10 dB
    marker()->updateMeasurement(marker());
    EXPECT_FLOAT_EQ(marker()->cursors[CURSOR_1].power_value, 10.0f);
    EXPECT_NEAR(marker()->cursors[CURSOR_1].percent_value, ScriptedCcdf::gaussian(10.0f), 1e-6f);
    EXPECT_EQ(text(marker()->btwnCursors.avg), "-20.00dBm");
}

// Cursor columns pass between the graphs after a move: 196 -> 285 -> 195,
// -3 both ways.
TEST_F(CcdfWindows, ColumnsPassBetweenTheGraphs) {
    const struct {
        int16_t markerColumn, fullColumn, back;
    } cases[] = {{196, 285, 195}, {-3, -3, -3}, {0, 1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markerColumn);
        graph()->cursors[CURSOR_1].position_x = c.markerColumn;
        ccdfWindows().cursor_changed = 1;
        full()->showWnd(full(), marker(), CHANNEL_A);
        EXPECT_EQ(full()->cursors[CURSOR_1].position_x, c.fullColumn);
        full()->hideWnd(full(), false);
        ccdfWindows().cursor_changed = 1;
        marker()->showWnd(marker(), full(), CHANNEL_A);
        EXPECT_EQ(graph()->cursors[CURSOR_1].position_x, c.back);
        marker()->hideWnd(marker(), false);
    }
}

TEST_F(CcdfWindows, DifferenceOfTheCursors) {
    gaussianShown();
    graph()->cursors[CURSOR_1].position_x = 37;   // 10 dB
    graph()->cursors[CURSOR_2].position_x = 17;   // 5 dB
    marker()->changeCursorWnd(marker(), CURSOR_1);
    marker()->changeCursorWnd(marker(), CURSOR_2);
    EXPECT_EQ(text(marker()->btwnCursors.power), "-5.00dB");
    const float p = std::fabs(ScriptedCcdf::gaussian(5.0f) - ScriptedCcdf::gaussian(10.0f));
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.4f%%", p);
    EXPECT_EQ(text(marker()->btwnCursors.prob), expected);
    EXPECT_EQ(text(marker()->btwnCursors.AvgLabel), "Avg(G):");
}

// The reference switched on before any save: the notice for 200 ticks, no
// state change.
TEST_F(CcdfWindows, ReferenceBeforeAnySave) {
    IstSafeWriteBool(IST_ref_trace_status, 0, 0);
    marker()->showWnd(marker(), full(), CHANNEL_A);
    takePopUpRequests();
    const uint32_t before = tickGet();
    marker()->updateTraceLine(marker(), REF_TRACE);
    EXPECT_EQ(tickGet() - before, 200u);
    const std::vector<std::string> popUps = takePopUpRequests();
    ASSERT_EQ(popUps.size(), 2u);
    EXPECT_EQ(popUps[0], "popup 6 No Reference Trace Saved\nPlease save Trace");
    EXPECT_EQ(popUps[1], "clear");
    EXPECT_FALSE(graph()->graph_ref_Visible);
    EXPECT_EQ(istReadBool(IST_ref_trace_state, 0), 0);
}

TEST_F(CcdfWindows, PresetPutsTheSpanAndCurvesBack) {
    gaussianShown();
    IstSafeWriteFloat64(IST_CCDFtraceCtrl_scalediv, 0.02, 0);
    marker()->onMaxdB_Update(marker(), full(), true);
    full()->windowItemUpdates = CCDF_BIT_GAUSS;
    display_resetCcdfMarkers();
    EXPECT_FLOAT_EQ(ccdfWindows().maxdB, 50.0f);
    EXPECT_EQ(text(graph()->xScaleDiv), "50.00dB");
    EXPECT_FALSE(graph()->graph_gauss_Visible);
    EXPECT_EQ(istReadBool(IST_gauss_trace_state, 0), 0);
    EXPECT_EQ(full()->windowItemUpdates, CCDF_BIT_A | CCDF_BIT_B);
    EXPECT_NE(graph()->cursors[CURSOR_1].cursor_active_trace, GAUSSIAN_TRACE);
}

// With neither channel able to show CCDF the graph closes, gives the
// windows and their formats back and clears the menus.
TEST_F(CcdfWindows, NoChannelLeftClosesTheGraph) {
    display_setWindowFormat(0, ANALOG);
    display_setWindowFormat(0, CCDF_TRACE);
    ASSERT_TRUE(marker()->isVisible);
    menuClears = 0;
    ab[0]->sensor->setType(ab[0]->sensor, NO_SENSOR, DORRIT, STD);
    EXPECT_TRUE(marker()->onSensorUpdateWnd(marker(), CHANNEL_A, false));   // B still can
    EXPECT_TRUE(marker()->isVisible);
    ab[1]->sensor->setType(ab[1]->sensor, T_SERIES, WEXEL, STD);
    EXPECT_FALSE(marker()->onSensorUpdateWnd(marker(), CHANNEL_B, false));
    EXPECT_FALSE(marker()->isVisible);
    EXPECT_TRUE(fpWindows.measWindowsVisible);
    EXPECT_EQ(fpWindows.windowFormat[0], ANALOG);
    EXPECT_EQ(istReadBool(IST_ccdf_chan_trace_status, 0), 0);
    EXPECT_EQ(istReadBool(IST_ccdf_chan_trace_status, 1), 0);
    EXPECT_GE(menuClears, 1);
}

// The tables: two decimals, "-----dB" outside (0, 100); "A" or "B"; the
// icon and the small screen's state by the acquisition.
TEST_F(CcdfWindows, Tables) {
    resultsTable_t& t = ccdf_->results[0].table;
    t.prob_10_per = 4.5f, t.prob_1_per = 12.345f, t.prob_pt1_per = 0.0f, t.prob_pt01_per = 100.0f;
    t.prob_pt001_per = 0.004f, t.prob_pt0001_per = 99.994f;
    const std::vector<std::string> rows = {"4.50dB", "12.35dB", "-----dB", "-----dB", "0.00dB", "99.99dB"};
    for (CcdfTableWnd_Tag* table : {ccdfTableExpWindow(), ccdfTableFullWindow()}) {
        SCOPED_TRACE(table->full ? "full" : "expanded");
        table->show(table, CHANNEL_A);
        table->updateMeasurement(table);
        for (int k = 0; k < CCDF_TABLE_ROWS; ++k) EXPECT_EQ(text(table->pctValue[k]), rows[k]) << k;
        EXPECT_EQ(text(table->channelStr), "A");
        EXPECT_EQ(text(table->status_Icon), "!");
        table->hide(table, true);
        table->show(table, CHANNEL_C);
        EXPECT_EQ(text(table->channelStr), "B");
        table->hide(table, true);
    }
    statuses.clear();
    setEnum(IST_acquisitionMode, 0, ACQ_SINGLE_TRIG);
    CcdfTableWnd_Tag* exp = ccdfTableExpWindow();
    exp->show(exp, CHANNEL_A);
    EXPECT_EQ(text(exp->status_Icon), "(");
    EXPECT_EQ(statuses, std::vector<int>{TRIG_STOP});
    ccdf_->results[0].valid = false;
    exp->updateMeasurement(exp);
    EXPECT_EQ(text(exp->pctValue[0]), "-----dB");
    exp->hide(exp, true);
}

// The tables' texts in their cells, with the widest value of each row,
// "99.99dB", and the widest label, "0.0001%", and the run icon clear of the
// table: none across a rule or beside one with less than two clear pixels.
TEST_F(CcdfWindows, TheTablesHoldTheirWidestTexts) {
    resultsTable_t& t = ccdf_->results[0].table;
    t.prob_10_per = t.prob_1_per = t.prob_pt1_per = t.prob_pt01_per = t.prob_pt001_per = t.prob_pt0001_per = 99.99f;
    for (CcdfTableWnd_Tag* table : {ccdfTableExpWindow(), ccdfTableFullWindow()}) {
        SCOPED_TRACE(table->full ? "full" : "expanded");
        table->show(table, CHANNEL_A);
        table->updateMeasurement(table);
        ASSERT_EQ(text(table->pctValue[5]), "99.99dB");
        EXPECT_EQ(layoutFaults(screenLayout(tagToPtr(table->window))), std::vector<std::string>{});
        table->hide(table, true);
    }
}

// The two graphs as the panel shows them: channel A's trace, the Gaussian
// curve and a reference saved from B, the cursors on A and the Gaussian.
// The elapsed count, which follows the measurement, is masked.
TEST_F(CcdfWindows, Pictures) {
    ccdf_->results[1].curve = [](float dB) { return dB < 6.0f ? 100.0f * std::pow(10.0f, -dB / 1.5f) : 0.0f; };
    ccdf_->results[0].curve = [](float dB) { return dB < 9.0f ? 100.0f * std::pow(10.0f, -dB / 2.5f) : 0.0f; };
    ccdf_->results[0].table = {-10.0f, 50.0f, 2.5f, 5.0f, 7.5f, 8.0f, 8.5f, 8.9f, 9.0f, -1.0f, 300000000, 300000000};
    ASSERT_TRUE(ccdf_saveReference(CHANNEL_B));
    display_setWindowFormat(0, CCDF_TRACE);
    ASSERT_TRUE(marker()->isVisible);
    marker()->updateTraceLine(marker(), CHANNEL_B_TRACE);   // B off: A, Gaussian and reference
    marker()->updateTraceLine(marker(), GAUSSIAN_TRACE);
    marker()->updateTraceLine(marker(), REF_TRACE);
    marker()->changeCursorWnd(marker(), CURSOR_2);
    marker()->updateTraceCursor(marker(), GAUSSIAN_TRACE);
    marker()->changeCursorWnd(marker(), CURSOR_1);
    graph()->cursors[CURSOR_1].position_x = 37;
    graph()->cursors[CURSOR_2].position_x = 17;
    marker()->updateMeasurement(marker());
    expectPicture("ccdf_marker_graph", {170, 15, 66, 14});
    display_setDisplayFormat(FULL_SCR);
    ASSERT_TRUE(full()->isVisible);
    EXPECT_EQ(full()->windowItemUpdates, CCDF_BIT_A | CCDF_BIT_GAUSS | CCDF_BIT_REF);   // the selection carried over
    full()->updateMeasurement(full());
    expectPicture("ccdf_full_graph", {240, 0, 80, 16});
}

// DISP refreshing, a parser placing markers, storing the reference and
// setting the span, FPAN switching traces and cursors, a channel task
// reporting its sensor and the trigger code its run and stop, all at once
// for 20 s of the virtual clock: every task goes round and ends when asked.
struct Crowd {
    std::atomic<bool> stop{false};
    std::atomic<int> rounds[4] = {};
    std::atomic<int> ended{0};
};
Crowd* crowd = nullptr;

template <int K>
int worker(long, long, long, long, long, long, long, long, long, long) {
    for (int i = 0; !crowd->stop.load(); ++i) {
        MarkerCCDFWnd_Tag* m = ccdfMarkerWindow();
        switch (K) {
        case 0: display_doExpFullCcdfMeasurementUpdates(); break;
        case 1:
            if (i % 3 == 0) m->FindPlacePosX(m, 5.0f, CURSOR_2);
            if (i % 3 == 1) {
                m->trace->cursors[CURSOR_1].position_x = int16_t(i % 200 - 3);
                m->moveCursorWnd(m, CCDF_KEY_LEFT, false);
            }
            if (i % 3 == 2) m->SaveReferenceTrace(m, CHANNEL_A);
            if (i % 7 == 0) {
                IstSafeWriteFloat64(IST_CCDFtraceCtrl_scalediv, i % 2 ? 0.025 : 0.05, 0);
                m->onMaxdB_Update(m, ccdfFullWindow(), true);
            }
            break;
        case 2:
            m->updateTraceLine(m, i % 2 ? GAUSSIAN_TRACE : CHANNEL_A_TRACE);
            m->updateTraceCursor(m, CCDFTrace_t(i % 4));
            m->changeCursorWnd(m, i % 2 ? CURSOR_2 : CURSOR_1);
            m->moveCursorWnd(m, CCDF_KEY_RIGHT, i % 3 == 0);
            break;
        default:
            ccdf_sensorUpdate(CHANNEL_B, i % 2 == 0);
            UpdateAllCCDFWndState(CHANNEL_A, i % 2 == 0);
            break;
        }
        crowd->rounds[K].fetch_add(1);
        taskDelay(1 + K % 2);
    }
    crowd->ended.fetch_add(1);
    return 0;
}

TEST_F(CcdfWindows, AllTasksAtOnceNeitherDeadlockNorRace) {
    Crowd c;
    crowd = &c;
    IstSafeWriteBool(IST_ref_trace_status, 1, 0);   // no pop-up waits in the FPAN task
    marker()->showWnd(marker(), full(), CHANNEL_A);
    taskSpawn("DISP", 120, 0, 64000, worker<0>);
    taskSpawn("tParser", 120, 0, 64000, worker<1>);
    taskSpawn("FPAN", 120, 0, 64000, worker<2>);
    taskSpawn("tChanB", 120, 0, 64000, worker<3>);
    const uint32_t seconds20 = uint32_t(20 * sysClkRateGet());
    for (uint32_t t = 0; t < seconds20; ++t) kernelAdvance(1);
    c.stop = true;
    for (int t = 0; t < 100 && c.ended.load() < 4; ++t) kernelAdvance(1);
    EXPECT_EQ(c.ended.load(), 4);
    for (int k = 0; k < 4; ++k) EXPECT_GT(c.rounds[k].load(), int(seconds20) / 4) << k;
    EXPECT_TRUE(marker()->isVisible);
    crowd = nullptr;
}

}  // namespace
