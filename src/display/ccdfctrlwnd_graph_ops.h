// What both CCDF graph windows do alike, each over its own geometry: the
// show and hide of their traces, the refresh of a channel's trace or a
// curve with the read-outs of the cursors on it, a cursor following the
// traces still shown, a cursor's statistics labels and titles, a cursor
// moved or placed at a probability, and the window's record made with the
// slots of its screen head.  A graph is
// the record holding the four Y-graphs with their windows and shown flags,
// the cursors and the plotted length (the full screen's own record, the
// marker window's cursored graph); a window is the screen record whose
// updateTrace draws the read-outs.  Under ccdfWindowsSem unless said.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <new>

#include "src/display/ccdfctrlwnd.h"
#include "src/display/ccdfctrlwnd_parts.h"
#include "src/display/measwnd.h"
#include "src/display/velloch.h"
#include "src/meas/trigger.h"
#include "src/utils/assert_error.h"

// `v` in `format` drawn into a text item.
void ccdf_text(Item item, const char* format, double v);
// "---" drawn into each item.
void ccdf_dashes(std::initializer_list<Item> items);
// The pixel heights a trace's cursor moves over.
const int32_t* ccdf_heightsOf(CCDFTrace_t t);
// The three statistics labels (average, peak, peak-to-average).
void ccdf_statisticsLabels(CCDFDataBtwnCursors_t& b, const char* avg, const char* pk, const char* pkAvg);
// A graph hidden with its restore: the measurement windows and the two
// window formats back, neither channel's trace shown in the state.
void ccdf_restoreMeasurementWindows();

// The read-out of a cursor on column `column` of a graph of `points`
// points: its level and probability set and drawn.
void ccdf_cursorReadout(CCDFDataAtCursor_t& d, const float* percent, int column, int points);
// The statistics between the cursors and the elapsed count: the channel's
// (code CHANNEL_A or CHANNEL_B) for the active cursor's trace, else, when
// `cursor` is the active one, the saved reference's (CCDF_STATS_REF) or
// dashes (CCDF_STATS_GAUSS); another cursor's refresh leaves them.
void ccdf_statistics(CCDFDataBtwnCursors_t& b, Item elapsed, Cursor_t cursor, Cursor_t active, int code,
                     bool isActive);

// The shown flag of a trace (the reference's for any kind past Gaussian).
template <class Graph>
std::atomic<bool>& ccdf_shown(Graph* g, CCDFTrace_t t) {
    switch (t) {
    case CHANNEL_A_TRACE: return g->graph_chA_Visible;
    case CHANNEL_B_TRACE: return g->graph_chB_Visible;
    case GAUSSIAN_TRACE: return g->graph_gauss_Visible;
    default: return g->graph_ref_Visible;
    }
}
template <class Graph>
std::atomic<bool>& ccdf_shown(Graph* g, channel_t c) {
    return ccdf_shown(g, c == CHANNEL_A ? CHANNEL_A_TRACE : CHANNEL_B_TRACE);
}
template <class Graph>
bool ccdf_anyShown(Graph* g) {
    return g->graph_chA_Visible || g->graph_chB_Visible || g->graph_gauss_Visible || g->graph_ref_Visible;
}

// A channel's window and Y-graph shown (window first) or hidden (graph
// first), each under its channel's lock; the shown flag is the caller's.
template <class Graph>
void ccdf_showChannel(Graph* g, channel_t c) {
    if (c == CHANNEL_A) velloch_show_graph_A(g->graphWindow_chA), velloch_show_graph_A(g->graph_chA);
    else velloch_show_graph_B(g->graphWindow_chB), velloch_show_graph_B(g->graph_chB);
}
template <class Graph>
void ccdf_hideChannel(Graph* g, channel_t c) {
    if (c == CHANNEL_A) velloch_hide_graph_A(g->graph_chA), velloch_hide_graph_A(g->graphWindow_chA);
    else velloch_hide_graph_B(g->graph_chB), velloch_hide_graph_B(g->graphWindow_chB);
}
// Both curves hidden, their flags down.
template <class Graph>
void ccdf_hideCurves(Graph* g) {
    g->graph_gauss_Visible = false;
    g->graph_ref_Visible = false;
    velloch_hide(g->graph_gauss), velloch_hide(g->graphWindow_gauss);
    velloch_hide(g->graph_ref), velloch_hide(g->graphWindow_ref);
}
// Every trace hidden, every flag down.
template <class Graph>
void ccdf_hideAll(Graph* g) {
    g->graph_chA_Visible = false;
    g->graph_chB_Visible = false;
    ccdf_hideChannel(g, CHANNEL_A);
    ccdf_hideChannel(g, CHANNEL_B);
    ccdf_hideCurves(g);
}

// Each cursor on the trace `kind` follows the first trace still shown (A,
// B, the reference, the Gaussian curve; a curve's refresh asked for) with
// its line and label shown; with none left it follows none, its line and
// label are hidden and `noTrace(i)` clears cursor i's read-outs.
template <class Graph, class NoTrace>
void ccdf_cursorsLeave(Graph* g, CCDFTrace_t kind, NoTrace&& noTrace) {
    CcdfWindowsState& shared = ccdfWindows();
    for (int i = 0; i < 2; ++i) {
        CCDFCursorItem_t& c = g->cursors[i];
        if (c.cursor_active_trace != kind) continue;
        if (g->graph_chA_Visible) c.cursor_active_trace = CHANNEL_A_TRACE;
        else if (g->graph_chB_Visible) c.cursor_active_trace = CHANNEL_B_TRACE;
        else if (g->graph_ref_Visible) c.cursor_active_trace = REF_TRACE, shared.update_ref_trace = 1;
        else if (g->graph_gauss_Visible) c.cursor_active_trace = GAUSSIAN_TRACE, shared.update_gauss_trace = 1;
        else c.cursor_active_trace = NO_TRACE;
        if (c.cursor_active_trace != NO_TRACE) {
            velloch_show(c.line);
            velloch_show(c.label);
            continue;
        }
        velloch_hide(c.line);
        velloch_hide(c.label);
        noTrace(i);
    }
}

// The statistics of the trace under the cursor made active: a curve's
// read-outs drawn again, and the labels named for the trace.
template <class Window, class Graph>
void ccdf_cursorStatistics(Window* w, Graph* g, Cursor_t cursor) {
    CcdfWindowsState& shared = ccdfWindows();
    switch (g->cursors[cursor].cursor_active_trace.load()) {
    case REF_TRACE:
        w->updateTrace(w, shared.original_data_ref, nullptr, cursor, CCDF_STATS_REF, false);
        ccdf_statisticsLabels(w->btwnCursors, "Avg(R):", "Pk(R):", "Pk-Avg(R):");
        break;
    case GAUSSIAN_TRACE:
        w->updateTrace(w, shared.original_data_gauss, nullptr, cursor, CCDF_STATS_GAUSS, false);
        ccdf_statisticsLabels(w->btwnCursors, "Avg(G):", "Pk(G):", "Pk-Avg(G):");
        break;
    case CHANNEL_A_TRACE: ccdf_statisticsLabels(w->btwnCursors, "Avg(A):", "Pk(A):", "Pk-Avg(A):"); break;
    case CHANNEL_B_TRACE: ccdf_statisticsLabels(w->btwnCursors, "Avg(B):", "Pk(B):", "Pk-Avg(B):"); break;
    default: break;
    }
}

// The channel's trace (points values) kept, turned into heights and drawn,
// then the read-outs of the cursors on it.
template <class Window, class Graph>
void ccdf_refreshChannel(Window* w, Graph* g, channel_t c, const float* trace, int points) {
    CcdfWindowsState& shared = ccdfWindows();
    int32_t* heights = c == CHANNEL_A ? shared.plot_data_buff : shared.plot_data_buff_B;
    const Item graph = c == CHANNEL_A ? g->graph_chA : g->graph_chB;
    {
        const CcdfLock data(shared.ccdfgraphDataAccessSem);
        for (int i = 0; i < points; ++i) {
            shared.original_data_buff[i] = trace[i];
            heights[i] = ccdf_height(trace[i], points);
        }
        if (c == CHANNEL_A) velloch_hide_graph_A(graph);
        else velloch_hide_graph_B(graph);
        velloch_reDrawSubGraph(graph, heights, 0, int16_t(g->dataLength));
    }
    const CCDFTrace_t kind = c == CHANNEL_A ? CHANNEL_A_TRACE : CHANNEL_B_TRACE;
    for (Cursor_t cur : {CURSOR_1, CURSOR_2})
        if (g->cursors[cur].cursor_active_trace == kind)
            w->updateTrace(w, shared.original_data_buff, heights, cur, c, cur == g->activeCursor);
    if (c == CHANNEL_A) velloch_show_graph_A(graph);
    else velloch_show_graph_B(graph);
}

// The Gaussian or reference curve computed again (by the graph's own
// calculation) and drawn, then the read-outs of the cursors on it; its
// refresh flag cleared.
template <class Window, class Graph>
void ccdf_refreshCurve(Window* w, Graph* g, CCDFTrace_t kind, void (*calculate)(Graph*)) {
    CcdfWindowsState& shared = ccdfWindows();
    const bool gauss = kind == GAUSSIAN_TRACE;
    calculate(g);
    const Item graph = gauss ? g->graph_gauss : g->graph_ref;
    velloch_hide(graph);
    {
        const CcdfLock data(gauss ? shared.ccdfgraphSem_gauss : shared.ccdfgraphSem_ref);
        velloch_reDrawSubGraph(graph, gauss ? shared.plot_data_gauss : shared.plot_data_ref, 0, int16_t(g->dataLength));
    }
    for (Cursor_t cur : {CURSOR_1, CURSOR_2})
        if (g->cursors[cur].cursor_active_trace == kind)
            w->updateTrace(w, gauss ? shared.original_data_gauss : shared.original_data_ref,
                           gauss ? shared.plot_data_gauss : shared.plot_data_ref, cur,
                           gauss ? CCDF_STATS_GAUSS : CCDF_STATS_REF, false);
    (gauss ? shared.update_gauss_trace : shared.update_ref_trace) = 0;
    velloch_show(graph);
}

// Task DISP's refresh of a shown graph of `points` points: the shown
// channels' traces (fetched before any CCDF lock: the controller may wait
// for its measurement) and the curves whose refresh was asked for, by the
// graph's own calculations.  Takes ccdfWindowsSem itself.
template <class Window, class Graph>
void ccdf_updateMeasurement(Window* w, Graph* g, int points, void (*gauss)(Graph*), void (*ref)(Graph*)) {
    CcdfWindowsState& shared = ccdfWindows();
    float a[CCDF_MAX_POINTS + 1], b[CCDF_MAX_POINTS + 1];
    const bool gotA = g->graph_chA_Visible && ccdf_trace(CHANNEL_A, true, a, points + 1, shared.maxdB.load());
    const bool gotB = g->graph_chB_Visible && ccdf_trace(CHANNEL_B, true, b, points + 1, shared.maxdB.load());
    const CcdfLock lock(shared.ccdfWindowsSem);
    if (!w->isVisible) return;
    if (gotA && g->graph_chA_Visible) ccdf_refreshChannel(w, g, CHANNEL_A, a, points);
    if (gotB && g->graph_chB_Visible) ccdf_refreshChannel(w, g, CHANNEL_B, b, points);
    if (shared.update_gauss_trace == 1 && g->graph_gauss_Visible) ccdf_refreshCurve(w, g, GAUSSIAN_TRACE, gauss);
    if (shared.update_ref_trace == 1 && g->graph_ref_Visible) ccdf_refreshCurve(w, g, REF_TRACE, ref);
}

// The active cursor moved by a key over its trace's heights, a curve's
// read-outs drawn again after.  Nothing while no trace is shown; a cursor
// on no trace stays unless `withoutTrace`, when it moves as on the Gaussian
// curve.  Takes ccdfWindowsSem itself.
template <class Window, class Graph>
void ccdf_moveCursor(Window* w, Graph* g, int key, bool fast, bool withoutTrace) {
    CcdfWindowsState& shared = ccdfWindows();
    const CcdfLock lock(shared.ccdfWindowsSem);
    if (!ccdf_anyShown(g)) return;
    const auto c = Cursor_t(g->activeCursor);
    const CCDFTrace_t t = g->cursors[c].cursor_active_trace;
    if (t == NO_TRACE && !withoutTrace) return;
    shared.cursor_changed = 1;
    g->cursorMove(g, c, key, ccdf_heightsOf(t), fast);
    if (t == REF_TRACE) w->updateTrace(w, shared.original_data_ref, nullptr, c, CCDF_STATS_REF, false);
    else if (t == GAUSSIAN_TRACE || t == NO_TRACE)
        w->updateTrace(w, shared.original_data_gauss, nullptr, c, CCDF_STATS_GAUSS, false);
}

// A cursor placed where its trace (of a graph of `points` points) falls to
// the probability `p`: a channel's level from its controller (before any
// CCDF lock), a curve's from its saved percent values; then redrawn through
// a move.  Takes ccdfWindowsSem itself.
template <class Window, class Graph>
void ccdf_placeCursor(Window* w, Graph* g, float p, Cursor_t cursor, int points) {
    CcdfWindowsState& shared = ccdfWindows();
    const float step = shared.maxdB.load() / float(points);
    const CCDFTrace_t t = g->cursors[cursor].cursor_active_trace;
    float pos = 0.0f;
    if (t == CHANNEL_A_TRACE || t == CHANNEL_B_TRACE) {
        CCDFCtrl* ccdf = ccdf_controllerOf(t);
        if (ccdf != nullptr && ccdfMeasurement.power != nullptr) ccdfMeasurement.power(ccdf, true, p, &pos);
    }
    const CcdfLock lock(shared.ccdfWindowsSem);
    if (t == REF_TRACE || t == GAUSSIAN_TRACE) {
        const CcdfLock data(t == REF_TRACE ? shared.ccdfgraphSem_ref : shared.ccdfgraphSem_gauss);
        const float* percent = t == REF_TRACE ? shared.original_data_ref : shared.original_data_gauss;
        for (int i = 0; i < points && percent[i] > p; ++i) pos += step;
    }
    g->cursors[cursor].position_x = int16_t(int(std::trunc(pos / step)) - 2);
    w->moveCursorWnd(w, CCDF_KEY_LEFT, false);
}

// The cursors' inner boxes taken away, for the caller to draw again in the
// active cursor's pens, and the titles of `data` in the title pens of the
// active cursor and of the other.
template <class Window>
void ccdf_titlesFollow(Window* w, CCDFDataAtCursor_t* data, Cursor_t active) {
    velloch_destroyObject(w->cursorOneInnerLines);
    velloch_destroyObject(w->cursorTwoInnerLines);
    const bool two = active == CURSOR_2;
    velloch_pen(data[CURSOR_1].title, two ? ccdfpens::TITLE_OTHER : ccdfpens::TITLE_ACTIVE);
    velloch_pen(data[CURSOR_2].title, two ? ccdfpens::TITLE_ACTIVE : ccdfpens::TITLE_OTHER);
}

// A graph window's record made with its name (an assertion naming `what`
// where memory runs out) and the screen head's slots both fill alike, each
// passed on to the window's own: initialise, hide, a sensor found or lost,
// a cursor move and change, run/stop; the show with the other graph, from
// which the trace selection and cursor columns pass over.
template <class Window, auto otherGraph>
Window* ccdf_makeWindow(const char* name, const char* what) {
    auto* w = new (std::nothrow) Window;
    if (w == nullptr) {
        handle_assert_error(what, CCDF_SOURCE, __LINE__);
        return nullptr;
    }
    w->name = name;
    static constexpr auto as = [](ScreenWndInst_t* s) { return static_cast<Window*>(s); };
    w->initialise = [](ScreenWndInst_t* s) { as(s)->initialiseWnd(as(s)); };
    w->show = [](ScreenWndInst_t* s, int channel) { as(s)->showWnd(as(s), otherGraph(), channel_t(channel)); };
    w->hide = [](ScreenWndInst_t* s, bool restore) { as(s)->hideWnd(as(s), restore); };
    w->onSensorUpdate = [](ScreenWndInst_t* s, int channel, bool on) {
        as(s)->onSensorUpdateWnd(as(s), channel_t(channel), on);
    };
    w->moveCursor = [](ScreenWndInst_t* s, int key, bool fast) { as(s)->moveCursorWnd(as(s), key, fast); };
    w->changeCursor = [](ScreenWndInst_t* s, int cursor) {
        as(s)->changeCursorWnd(as(s), cursor == CURSOR_2 ? CURSOR_2 : CURSOR_1);
    };
    w->setTraceStatus = [](ScreenWndInst_t* s, int running) {
        as(s)->SetTraceStatus(as(s), running ? TRIG_RUN : TRIG_STOP);
    };
    return w;
}
