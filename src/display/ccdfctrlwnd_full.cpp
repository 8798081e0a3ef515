// The full-screen CCDF graph: the four traces and two cursors of the marker
// window over the whole measurement area (290 x 180), the statistics of the
// active cursor's trace below it and the elapsed count in the status line.
// It takes the trace selection and, after cursor moves, the cursor columns
// over from the marker window, and hands them back when it is hidden.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "include/ist_safe_write.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/ccdfctrlwnd_parts.h"
#include "src/display/ccdfctrlwnd_refresh.h"
#include "src/display/display.h"
#include "src/display/velloch.h"
#include "src/display/window_helpers.h"
#include "src/meas/ccdf_ctrl.h"
#include "src/meas/trigger.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr const char* SOURCE = "src/display/ccdfctrlwnd";
constexpr PenId OUTER = PEN_GREY, INNER = PEN_WHITE, INNER_ACTIVE = PEN_GREEN, TITLE_ACTIVE = PEN_INVERSE,
                TITLE_OTHER = PEN_BLACK;
const WINDOW fullCCDFWndSize = {{0, 16}, {320, 208}};
const WINDOW fullTraceCCDFSize = {{29, 27}, {290, 180}};

FullGraphCCDFWnd_Tag* as(ScreenWndInst_t* s) { return static_cast<FullGraphCCDFWnd_Tag*>(s); }

void text(Item item, const char* format, double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, v);
    velloch_reDrawText(item, buffer);
}

void showChannel(FullGraphCCDFWnd_Tag* f, channel_t c) {
    if (c == CHANNEL_A) velloch_show_graph_A(f->graphWindow_chA), velloch_show_graph_A(f->graph_chA);
    else velloch_show_graph_B(f->graphWindow_chB), velloch_show_graph_B(f->graph_chB);
}
void hideChannel(FullGraphCCDFWnd_Tag* f, channel_t c) {
    if (c == CHANNEL_A) velloch_hide_graph_A(f->graph_chA), velloch_hide_graph_A(f->graphWindow_chA);
    else velloch_hide_graph_B(f->graph_chB), velloch_hide_graph_B(f->graphWindow_chB);
}
void hideCurves(FullGraphCCDFWnd_Tag* f) {
    f->graph_gauss_Visible = false;
    f->graph_ref_Visible = false;
    velloch_hide(f->graph_gauss), velloch_hide(f->graphWindow_gauss);
    velloch_hide(f->graph_ref), velloch_hide(f->graphWindow_ref);
}

const int32_t* heightsOf(CCDFTrace_t t) {
    CcdfWindowsState& shared = ccdfWindows();
    switch (t) {
    case CHANNEL_A_TRACE: return shared.plot_data_buff;
    case CHANNEL_B_TRACE: return shared.plot_data_buff_B;
    case REF_TRACE: return shared.plot_data_ref;
    default: return shared.plot_data_gauss;
    }
}

void setActiveCursor(FullGraphCCDFWnd_Tag* f, Cursor_t c) {
    f->activeCursor = c;
    ccdf_setActiveLabel(f->cursors, c);
}

bool cursorMove(FullGraphCCDFWnd_Tag* f, Cursor_t c, int key, const int32_t* heights, bool fast) {
    ccdf_moveMarker(f->cursors[c], key, heights, fast, CCDF_FULL_POINTS - 4, CCDF_FULL_POINTS - 1);
    return true;
}

void dashes(Item i) { velloch_reDrawText(i, "---"); }

void updateTrace(FullGraphCCDFWnd_Tag* f, const float* percent, const int32_t* heights, Cursor_t cursor, int code,
                 bool isActive) {
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    if (heights != nullptr) f->cursorMove(f, cursor, CCDF_KEY_REDRAW, heights, false);
    ccdf_cursorReadout(f->cursors_data[cursor], percent, f->cursors[cursor].position_x, CCDF_FULL_POINTS);
    ccdf_statistics(f->btwnCursors, f->elapsed_count_val, cursor, Cursor_t(f->activeCursor), code, isActive);
}

void statisticsLabels(FullGraphCCDFWnd_Tag* f, const char* avg, const char* pk, const char* pkAvg) {
    velloch_reDrawText(f->btwnCursors.AvgLabel, avg);
    velloch_reDrawText(f->btwnCursors.pkLabel, pk);
    velloch_reDrawText(f->btwnCursors.pkAvgLabel, pkAvg);
}

void changeCursor(FullGraphCCDFWnd_Tag* f, Cursor_t cursor) {
    CcdfWindowsState& shared = ccdfWindows();
    const CcdfLock w(shared.ccdfWindowsSem);
    velloch_destroyObject(f->cursorOneInnerLines);
    velloch_destroyObject(f->cursorTwoInnerLines);
    const bool two = cursor == CURSOR_2;
    velloch_pen(f->cursors_data[CURSOR_1].title, two ? TITLE_OTHER : TITLE_ACTIVE);
    velloch_pen(f->cursors_data[CURSOR_2].title, two ? TITLE_ACTIVE : TITLE_OTHER);
    f->cursorOneInnerLines = ccdf_box(f->window, 1, 13, 69, -16, two ? INNER : INNER_ACTIVE);
    f->cursorTwoInnerLines = ccdf_box(f->window, 72, 13, 139, -16, two ? INNER_ACTIVE : INNER);
    switch (f->cursors[cursor].cursor_active_trace.load()) {
    case REF_TRACE:
        f->updateTrace(f, shared.original_data_ref, nullptr, cursor, CCDF_STATS_REF, false);
        statisticsLabels(f, "Avg(R):", "Pk(R):", "Pk-Avg(R):");
        break;
    case GAUSSIAN_TRACE:
        f->updateTrace(f, shared.original_data_gauss, nullptr, cursor, CCDF_STATS_GAUSS, false);
        statisticsLabels(f, "Avg(G):", "Pk(G):", "Pk-Avg(G):");
        break;
    case CHANNEL_A_TRACE: statisticsLabels(f, "Avg(A):", "Pk(A):", "Pk-Avg(A):"); break;
    case CHANNEL_B_TRACE: statisticsLabels(f, "Avg(B):", "Pk(B):", "Pk-Avg(B):"); break;
    default: break;
    }
    f->setActiveCursor(f, cursor);
}

// With no trace left the cursor follows none, and its read-outs show "---".
void UpdateActiveTrace(FullGraphCCDFWnd_Tag* f, CCDFTrace_t kind) {
    CcdfWindowsState& shared = ccdfWindows();
    const CcdfLock w(shared.ccdfWindowsSem);
    for (int i = 0; i < 2; ++i) {
        CCDFCursorItem_t& c = f->cursors[i];
        if (c.cursor_active_trace != kind) continue;
        if (f->graph_chA_Visible) c.cursor_active_trace = CHANNEL_A_TRACE;
        else if (f->graph_chB_Visible) c.cursor_active_trace = CHANNEL_B_TRACE;
        else if (f->graph_ref_Visible) c.cursor_active_trace = REF_TRACE, shared.update_ref_trace = 1;
        else if (f->graph_gauss_Visible) c.cursor_active_trace = GAUSSIAN_TRACE, shared.update_gauss_trace = 1;
        else c.cursor_active_trace = NO_TRACE;
        if (c.cursor_active_trace != NO_TRACE) {
            velloch_show(c.line);
            velloch_show(c.label);
            continue;
        }
        velloch_hide(c.line);
        velloch_hide(c.label);
        dashes(f->cursors_data[i].power);
        dashes(f->cursors_data[i].percent);
        for (Item t : {f->btwnCursors.avg, f->btwnCursors.pk, f->btwnCursors.pkAvg, f->elapsed_count_val}) dashes(t);
    }
}

void hide(FullGraphCCDFWnd_Tag* f, bool restore) {
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    uint16_t bits = 0;
    for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
        std::atomic<bool>& shown = c == CHANNEL_A ? f->graph_chA_Visible : f->graph_chB_Visible;
        if (shown) {
            bits |= c == CHANNEL_A ? CCDF_BIT_A : CCDF_BIT_B;
            shown = false;
            hideChannel(f, c);
            IstSafeWriteBool(IST_ccdf_chan_trace_status, 0, c);
        }
    }
    if (f->graph_gauss_Visible) bits |= CCDF_BIT_GAUSS;
    if (f->graph_ref_Visible) bits |= CCDF_BIT_REF;
    f->windowItemUpdates = bits;
    hideCurves(f);
    for (CCDFCursorItem_t& c : f->cursors) velloch_hide(c.label), velloch_hide(c.line);
    velloch_hide(f->elapsed_count_lbl);
    velloch_hide(f->elapsed_count_val);
    velloch_hide(f->window);
    f->isVisible = false;
    if (restore) {
        display_restoreMeasurementWindows();
        restore_previous_window_type();
        IstSafeWriteBool(IST_ccdf_chan_trace_status, 0, 0);
        IstSafeWriteBool(IST_ccdf_chan_trace_status, 0, 1);
    }
}

bool onSensorUpdate(FullGraphCCDFWnd_Tag* f, channel_t c, bool on) {
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    if (c != CHANNEL_A && c != CHANNEL_B) return false;
    if (on) {
        if (!CheckSensorState(c)) return false;
        f->windowItemUpdates |= c == CHANNEL_A ? CCDF_BIT_A : CCDF_BIT_B;
        if (!f->isVisible) return false;
    } else if (!CheckSensorState(CHANNEL_A) && !CheckSensorState(CHANNEL_B)) {
        velloch_hide(fpWindows.statusWindowSideTop);
        if (display != nullptr) display->fullTrace = false;
        f->hideWnd(f, true);
        velloch_show(fpWindows.statusWindowBottom);
        if (display != nullptr && display->clearMenuStack != nullptr) display->clearMenuStack(display);
        return false;
    }
    std::atomic<bool>& shown = c == CHANNEL_A ? f->graph_chA_Visible : f->graph_chB_Visible;
    if (on && !shown) {
        shown = true;
        showChannel(f, c);
        f->UpdateActiveTrace(f, NO_TRACE);
        IstSafeWriteBool(IST_ccdf_chan_trace_status, 1, c);
    } else if (!on && shown) {
        shown = false;
        hideChannel(f, c);
        IstSafeWriteBool(IST_ccdf_chan_trace_status, 0, c);
    }
    f->UpdateActiveTrace(f, c == CHANNEL_A ? CHANNEL_A_TRACE : CHANNEL_B_TRACE);
    return true;
}

void show(FullGraphCCDFWnd_Tag* f, MarkerCCDFWnd_Tag* marker, channel_t channel) {
    CcdfWindowsState& shared = ccdfWindows();
    const CcdfLock w(shared.ccdfWindowsSem);
    display_hideMeasurementWindows(f->window);
    hideChannel(f, CHANNEL_A);
    hideChannel(f, CHANNEL_B);
    f->graph_chA_Visible = false;
    f->graph_chB_Visible = false;
    hideCurves(f);
    for (CCDFCursorItem_t& c : f->cursors) velloch_hide(c.label), velloch_hide(c.line);
    f->channel = channel;
    if (marker != nullptr) {
        CursoredCCDFWnd_Tag* g = marker->trace;
        if (shared.cursor_changed)
            for (int i = 0; i < 2; ++i)
                f->cursors[i].position_x = int16_t(int(std::trunc((g->cursors[i].position_x + 3) * 1.45)) - 3);
        for (int i = 0; i < 2; ++i) f->cursors[i].cursor_active_trace = g->cursors[i].cursor_active_trace.load();
        f->windowItemUpdates = g->windowItemUpdates.load();
    }
    shared.cursor_changed = 0;
    const uint16_t bits = f->windowItemUpdates;
    if (bits & CCDF_BIT_GAUSS) {
        f->graph_gauss_Visible = true;
        for (CCDFCursorItem_t& c : f->cursors) velloch_show(c.label);
        shared.update_gauss_trace = 1;
        velloch_show(f->graphWindow_gauss);
    }
    if (bits & CCDF_BIT_REF) {
        f->graph_ref_Visible = true;
        for (CCDFCursorItem_t& c : f->cursors) velloch_show(c.label);
        shared.update_ref_trace = 1;
        velloch_show(f->graphWindow_ref);
    }
    f->isVisible = true;
    const bool none = (bits & (CCDF_BIT_A | CCDF_BIT_B | CCDF_BIT_GAUSS | CCDF_BIT_REF)) == 0;
    if ((bits & CCDF_BIT_B) || none) f->onSensorUpdateWnd(f, CHANNEL_B, true);
    if ((bits & CCDF_BIT_A) || none) f->onSensorUpdateWnd(f, CHANNEL_A, true);
    text(f->xScaleDiv, "%.2fdB", shared.maxdB.load());
    if (f->elapsed_count_val == 0) {
        f->elapsed_count_lbl = velloch_drawTextFont(fpWindows.statusWindow, 145, 12, " ", LEFT_BOTTOM, LEFT_TOP, 2);
        f->elapsed_count_val =
            velloch_drawTextFont(fpWindows.statusWindowSideTop, 2, 12, "0M", LEFT_BOTTOM, LEFT_TOP, 2);
    } else {
        velloch_show(f->elapsed_count_lbl);
        velloch_show(f->elapsed_count_val);
    }
    f->UpdateActiveTrace(f, NO_TRACE);
    f->changeCursorWnd(f, Cursor_t(f->activeCursor));
    velloch_show(f->window);
    f->isVisible = true;
}

bool fetch(channel_t c, float* out, int points) {
    return ccdf_trace(c, true, out, points, ccdfWindows().maxdB.load());
}

void updateMeasurement(FullGraphCCDFWnd_Tag* f) {
    CcdfWindowsState& shared = ccdfWindows();
    float a[CCDF_FULL_POINTS + 1], b[CCDF_FULL_POINTS + 1];
    const bool gotA = f->graph_chA_Visible && fetch(CHANNEL_A, a, CCDF_FULL_POINTS + 1);
    const bool gotB = f->graph_chB_Visible && fetch(CHANNEL_B, b, CCDF_FULL_POINTS + 1);
    const CcdfLock w(shared.ccdfWindowsSem);
    if (!f->isVisible) return;
    if (gotA && f->graph_chA_Visible) ccdf_refreshChannel(f, f, CHANNEL_A, a, CCDF_FULL_POINTS);
    if (gotB && f->graph_chB_Visible) ccdf_refreshChannel(f, f, CHANNEL_B, b, CCDF_FULL_POINTS);
    if (shared.update_gauss_trace == 1 && f->graph_gauss_Visible)
        ccdf_refreshCurve(f, f, GAUSSIAN_TRACE, f->cal_gauss_data_full);
    if (shared.update_ref_trace == 1 && f->graph_ref_Visible) ccdf_refreshCurve(f, f, REF_TRACE, f->cal_ref_data_full);
}

void moveCursor(FullGraphCCDFWnd_Tag* f, int key, bool fast) {
    CcdfWindowsState& shared = ccdfWindows();
    const CcdfLock w(shared.ccdfWindowsSem);
    if (!f->graph_chA_Visible && !f->graph_chB_Visible && !f->graph_gauss_Visible && !f->graph_ref_Visible) return;
    const auto c = Cursor_t(f->activeCursor);
    const CCDFTrace_t t = f->cursors[c].cursor_active_trace;
    if (t == NO_TRACE) return;
    shared.cursor_changed = 1;
    f->cursorMove(f, c, key, heightsOf(t), fast);
    if (t == REF_TRACE) f->updateTrace(f, shared.original_data_ref, nullptr, c, CCDF_STATS_REF, false);
    else if (t == GAUSSIAN_TRACE) f->updateTrace(f, shared.original_data_gauss, nullptr, c, CCDF_STATS_GAUSS, false);
}

void SetTraceStatus(FullGraphCCDFWnd_Tag* f, int state) {
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    velloch_reDrawText(f->status_Icon, ccdf_icon(state == TRIG_RUN));
}

void calRef(FullGraphCCDFWnd_Tag*) { ccdf_referenceCurve(CCDF_FULL_POINTS); }
void calGauss(FullGraphCCDFWnd_Tag*) { ccdf_gaussCurve(CCDF_FULL_POINTS); }

void FindPlacePosX(FullGraphCCDFWnd_Tag* f, float p, Cursor_t cursor) {
    CcdfWindowsState& shared = ccdfWindows();
    const float step = shared.maxdB.load() / float(CCDF_FULL_POINTS);
    const CCDFTrace_t t = f->cursors[cursor].cursor_active_trace;
    float pos = 0.0f;
    if (t == CHANNEL_A_TRACE || t == CHANNEL_B_TRACE) {
        CCDFCtrl* ccdf = ccdf_controllerOf(t);
        if (ccdf != nullptr && ccdfMeasurement.power != nullptr) ccdfMeasurement.power(ccdf, true, p, &pos);
    }
    const CcdfLock w(shared.ccdfWindowsSem);
    if (t == REF_TRACE || t == GAUSSIAN_TRACE) {
        const CcdfLock data(t == REF_TRACE ? shared.ccdfgraphSem_ref : shared.ccdfgraphSem_gauss);
        const float* percent = t == REF_TRACE ? shared.original_data_ref : shared.original_data_gauss;
        for (int i = 0; i < CCDF_FULL_POINTS && percent[i] > p; ++i) pos += step;
    }
    f->cursors[cursor].position_x = int16_t(int(std::trunc(pos / step)) - 2);
    f->moveCursorWnd(f, CCDF_KEY_LEFT, false);
}

void initialise(FullGraphCCDFWnd_Tag* f) {
    ccdf_createLocks();
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    f->window = CreateWindow(fpWindows.rootWindow, fullCCDFWndSize);
    velloch_background(f->window, PEN_LIGHT_GREY);
    velloch_hide(f->window);
    f->graphWindow_base = CreateWindow(f->window, fullTraceCCDFSize);
    velloch_background(f->graphWindow_base, PEN_BLACK);
    ccdf_graticule(f->graphWindow_base, 290, 180, 29, 30, &f->graticuleLinesV, &f->graticuleLinesH);
    f->traceWidth = CCDF_FULL_POINTS;
    f->dataLength = CCDF_FULL_POINTS;
    static const struct {
        long x, y;
        const char* t;
    } axis[] = {{0, 175, "0.0001"}, {2, 148, " 0.001"}, {1, 118, "   0.01"}, {4, 87, "    0.1"},
                {6, 57, "      1"},  {3, 28, "     10"},  {1, 0, "    100"}};
    for (const auto& a : axis) DrawOmbrel7FontLtLt(f->window, a.x, a.y, a.t);
    DrawOmbrel7FontLtLt(f->window, 1, 0, "%");
    f->xStart = DrawOmbrel7FontLtLt(f->window, 30, 182, "0.0dB");
    f->xScaleDiv = DrawOmbrel7FontLtLt(f->window, 285, 182, "0.00dB");
    DsWindow windows[4];
    Item graphs[4];
    ccdf_makeTraceWindows(f->window, fullTraceCCDFSize, f->dataLength, windows, graphs);
    f->graphWindow_chA = windows[0], f->graphWindow_chB = windows[1], f->graphWindow_gauss = windows[2],
    f->graphWindow_ref = windows[3];
    f->graph_chA = graphs[0], f->graph_chB = graphs[1], f->graph_gauss = graphs[2], f->graph_ref = graphs[3];
    ccdf_makeCursors(f->cursors, f->window, f->graphWindow_base, fullTraceCCDFSize);
    f->cursorOneOuterLines = ccdf_box(f->window, 0, 14, 70, -17, OUTER);
    f->cursorOneInnerLines = ccdf_box(f->window, 1, 13, 69, -16, INNER);
    f->cursorTwoOuterLines = ccdf_box(f->window, 71, 14, 140, -17, OUTER);
    f->cursorTwoInnerLines = ccdf_box(f->window, 72, 13, 139, -16, INNER);
    CCDFDataAtCursor_t* d = f->cursors_data;
    d[0].title = DrawSkeyFontLtLt(f->window, 4, 192, "1");
    velloch_pen(d[0].title, TITLE_ACTIVE);
    d[0].power = DrawSkeyFontLtLt(f->window, 11, 200, "00.00dB");
    d[0].percent = DrawSkeyFontLtLt(f->window, 11, 210, "00.00%");
    d[1].title = DrawSkeyFontLtLt(f->window, 74, 192, "2");
    d[1].power = DrawSkeyFontLtLt(f->window, 81, 200, "00.00dB");
    d[1].percent = DrawSkeyFontLtLt(f->window, 81, 210, "00.00%");
    f->changeCursorWnd(f, CURSOR_1);
    f->cursors[CURSOR_2].position_x = 275;
    ccdf_box(f->window, 141, 14, 318, -17, OUTER);
    ccdf_box(f->window, 142, 13, 317, -16, INNER);
    CCDFDataBtwnCursors_t& b = f->btwnCursors;
    b.AvgLabel = DrawSkeyFontLtLt(f->window, 143, 195, "Avg:");
    b.avg = DrawSkeyFontLtLt(f->window, 182, 195, "00.00dBm");
    b.pkLabel = DrawSkeyFontLtLt(f->window, 143, 210, "Pk:");
    b.pk = DrawSkeyFontLtLt(f->window, 178, 210, "00.00dBm");
    b.pkAvgLabel = DrawSkeyFontLtLt(f->window, 250, 195, "Pk-Avg:");
    b.pkAvg = DrawSkeyFontLtLt(f->window, 250, 210, "00.00dB");
    f->status_Icon = velloch_drawTextFont(f->window, 271, 2, "!", LEFT_TOP, LEFT_TOP, FONT_TRIGGER_SYMBOL);
    velloch_pen(f->status_Icon, PEN_MID_GREY);
    velloch_background(f->status_Icon, 50);
}

void headInitialise(ScreenWndInst_t* s) { as(s)->initialiseWnd(as(s)); }
void headShow(ScreenWndInst_t* s, int channel) { as(s)->showWnd(as(s), ccdfMarkerWindow(), channel_t(channel)); }
void headHide(ScreenWndInst_t* s, bool restore) { as(s)->hideWnd(as(s), restore); }
void headSensor(ScreenWndInst_t* s, int channel, bool on) { as(s)->onSensorUpdateWnd(as(s), channel_t(channel), on); }
void headMove(ScreenWndInst_t* s, int key, bool fast) { as(s)->moveCursorWnd(as(s), key, fast); }
void headChange(ScreenWndInst_t* s, int cursor) {
    as(s)->changeCursorWnd(as(s), cursor == CURSOR_2 ? CURSOR_2 : CURSOR_1);
}
void headStatus(ScreenWndInst_t* s, int running) { as(s)->SetTraceStatus(as(s), running ? TRIG_RUN : TRIG_STOP); }

}  // namespace

ScreenWndInst_t* FullGraphCCDFWnd_create() {
    auto* f = new (std::nothrow) FullGraphCCDFWnd_Tag;
    if (f == nullptr) {
        handle_assert_error("full_ccddf_inst != NULL", SOURCE, __LINE__);
        return nullptr;
    }
    f->name = "ccdfFullWnd";
    f->windowItemUpdates = CCDF_BIT_A | CCDF_BIT_B;
    std::strcpy(f->cursors[0].labelString, "1");
    std::strcpy(f->cursors[1].labelString, "2");
    for (CCDFCursorItem_t& c : f->cursors) c.position_x = 0;
    f->destroy = FullGraphCCDFWnd_delete;
    f->initialise = headInitialise;
    f->show = headShow;
    f->hide = headHide;
    f->onSensorUpdate = headSensor;
    f->moveCursor = headMove;
    f->changeCursor = headChange;
    f->setTraceStatus = headStatus;
    f->initialiseWnd = initialise;
    f->setActiveCursor = setActiveCursor;
    f->cursorMove = cursorMove;
    f->showWnd = show;
    f->hideWnd = hide;
    f->updateTrace = updateTrace;
    f->updateMeasurement = updateMeasurement;
    f->moveCursorWnd = moveCursor;
    f->changeCursorWnd = changeCursor;
    f->onSensorUpdateWnd = onSensorUpdate;
    f->UpdateActiveTrace = UpdateActiveTrace;
    f->SetTraceStatus = SetTraceStatus;
    f->cal_ref_data_full = calRef;
    f->cal_gauss_data_full = calGauss;
    f->FindPlacePosX = FindPlacePosX;
    return f;
}

void FullGraphCCDFWnd_delete(ScreenWndInst_t* s) { delete as(s); }

void ccdfFullWnd_hideElapsedCount(ScreenWndInst_t* s) {
    if (s == nullptr) return;
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    velloch_hide(as(s)->elapsed_count_lbl);
    velloch_hide(as(s)->elapsed_count_val);
}
void ccdfFullWnd_showElapsedCount(ScreenWndInst_t* s) {
    if (s == nullptr) return;
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    velloch_show(as(s)->elapsed_count_lbl);
    velloch_show(as(s)->elapsed_count_val);
}
