// The full-screen CCDF graph: the four traces and two cursors of the marker
// window over the whole measurement area (290 x 180), the statistics of the
// active cursor's trace below it and the elapsed count in the status line.
// It takes the trace selection and, after cursor moves, the cursor columns
// over from the marker window, and hands them back when it is hidden.
#include <cmath>
#include <cstring>

#include "include/ist_safe_write.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/ccdfctrlwnd_parts.h"
#include "src/display/ccdfctrlwnd_graph_ops.h"
#include "src/display/display.h"
#include "src/display/velloch.h"
#include "src/display/window_helpers.h"
#include "src/meas/ccdf_ctrl.h"
#include "src/meas/trigger.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

using namespace ccdfpens;
// The object's methods sit in function pointers that FullGraphCCDFWnd_create sets, and they call
// one another through it. initialise has to run first, since it makes the locks and the drawn
// items. show then takes over the selection mask and cursors and sends the selected channels
// through onSensorUpdate, and hide folds what was visible back into the mask. Curves lie in
// buffers that the marker window also fills, at another width. ccdfWindowsSem is taken again in
// nested calls, which a VxWorks mutex allows to the task that owns it.
const WINDOW fullCCDFWndSize = {{0, 16}, {320, 208}};
// The width is ten graticule columns of 29 and the height six rows of 30, one row for each decade
// from 0.0001% to 100%.
const WINDOW fullTraceCCDFSize = {{29, 27}, {290, 180}};

FullGraphCCDFWnd_Tag* as(ScreenWndInst_t* s) { return static_cast<FullGraphCCDFWnd_Tag*>(s); }

void setActiveCursor(FullGraphCCDFWnd_Tag* f, Cursor_t c) {
    f->activeCursor = c;
    ccdf_setActiveLabel(f->cursors, c);
}

// The marker's tip is three columns right of its position, so the last permitted position is
// CCDF_FULL_POINTS - 4 and heights[x + 3] stays within CCDF_FULL_POINTS entries.
bool cursorMove(FullGraphCCDFWnd_Tag* f, Cursor_t c, int key, const int32_t* heights, bool fast) {
    ccdf_moveMarker(f->cursors[c], key, heights, fast, CCDF_FULL_POINTS - 4, CCDF_FULL_POINTS - 1);
    return true;
}

// Null heights leave the marker as drawn and refresh only the read-outs. Otherwise the redraw key
// keeps the column but lets the marker follow the new height under it.
void updateTrace(FullGraphCCDFWnd_Tag* f, const float* percent, const int32_t* heights, Cursor_t cursor, int code,
                 bool isActive) {
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    if (heights != nullptr) f->cursorMove(f, cursor, CCDF_KEY_REDRAW, heights, false);
    ccdf_cursorReadout(f->cursors_data[cursor], percent, f->cursors[cursor].position_x, CCDF_FULL_POINTS);
    ccdf_statistics(f->btwnCursors, f->elapsed_count_val, cursor, Cursor_t(f->activeCursor), code, isActive);
}

// The statistics get the cursor as an argument because activeCursor changes only in the last step.
void changeCursor(FullGraphCCDFWnd_Tag* f, Cursor_t cursor) {
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    ccdf_titlesFollow(f, f->cursors_data, cursor);
    const bool two = cursor == CURSOR_2;
    f->cursorOneInnerLines = ccdf_box(f->window, 1, 13, 69, -16, two ? INNER : INNER_ACTIVE);
    f->cursorTwoInnerLines = ccdf_box(f->window, 72, 13, 139, -16, two ? INNER_ACTIVE : INNER);
    ccdf_cursorStatistics(f, f, cursor);
    f->setActiveCursor(f, cursor);
}

// With no trace left the cursor follows none, and its read-outs show "---".
void UpdateActiveTrace(FullGraphCCDFWnd_Tag* f, CCDFTrace_t kind) {
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    ccdf_cursorsLeave(f, kind, [f](int i) {
        const CCDFDataBtwnCursors_t& b = f->btwnCursors;
        ccdf_dashes({f->cursors_data[i].power, f->cursors_data[i].percent, b.avg, b.pk, b.pkAvg, f->elapsed_count_val});
    });
}

// The mask is rebuilt from what is visible now: with channel A and the Gaussian curve on screen it
// becomes CCDF_BIT_A | CCDF_BIT_GAUSS. A later show without a marker window starts from it.
void hide(FullGraphCCDFWnd_Tag* f, bool restore) {
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    uint16_t bits = 0;
    for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
        std::atomic<bool>& shown = ccdf_shown(f, c);
        if (shown) {
            bits |= c == CHANNEL_A ? CCDF_BIT_A : CCDF_BIT_B;
            // onSensorUpdate draws a channel only when this flag is false, so leaving it set would
            // keep the channel off the next show.
            shown = false;
            ccdf_hideChannel(f, c);
            IstSafeWriteBool(IST_ccdf_chan_trace_status, 0, c);
        }
    }
    // Both flags are read before ccdf_hideCurves, because the mask must describe the state before
    // hiding.
    if (f->graph_gauss_Visible) bits |= CCDF_BIT_GAUSS;
    if (f->graph_ref_Visible) bits |= CCDF_BIT_REF;
    f->windowItemUpdates = bits;
    ccdf_hideCurves(f);
    for (CCDFCursorItem_t& c : f->cursors) velloch_hide(c.label), velloch_hide(c.line);
    velloch_hide(f->elapsed_count_lbl);
    velloch_hide(f->elapsed_count_val);
    velloch_hide(f->window);
    f->isVisible = false;
    if (restore) ccdf_restoreMeasurementWindows();
}

// Gives true only if the call reaches the trace update at the end. A rejected sensor, switching on
// while the window is hidden, or leaving the full screen gives false.
bool onSensorUpdate(FullGraphCCDFWnd_Tag* f, channel_t c, bool on) {
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    if (c != CHANNEL_A && c != CHANNEL_B) return false;
    if (on) {
        if (!CheckSensorState(c)) return false;
        // The bit is set even while the window is hidden, so that a later show can include the
        // channel. That show comes back through this method, which tests the sensor again.
        f->windowItemUpdates |= c == CHANNEL_A ? CCDF_BIT_A : CCDF_BIT_B;
        if (!f->isVisible) return false;
    } else if (!CheckSensorState(CHANNEL_A) && !CheckSensorState(CHANNEL_B)) {
        // With neither channel passing CheckSensorState there is nothing left to measure, so the
        // full screen is left altogether, whichever channel was switched off.
        velloch_hide(fpWindows.statusWindowSideTop);
        if (display != nullptr) display->fullTrace = false;
        f->hideWnd(f, true);
        velloch_show(fpWindows.statusWindowBottom);
        if (display != nullptr && display->clearMenuStack != nullptr) display->clearMenuStack(display);
        return false;
    }
    std::atomic<bool>& shown = ccdf_shown(f, c);
    // Only a change of the flag touches the graph and the stored status; a repeated on or off goes
    // straight to the cursor update.
    if (on && !shown) {
        shown = true;
        ccdf_showChannel(f, c);
        f->UpdateActiveTrace(f, NO_TRACE);
        IstSafeWriteBool(IST_ccdf_chan_trace_status, 1, c);
    } else if (!on && shown) {
        shown = false;
        ccdf_hideChannel(f, c);
        IstSafeWriteBool(IST_ccdf_chan_trace_status, 0, c);
    }
    f->UpdateActiveTrace(f, c == CHANNEL_A ? CHANNEL_A_TRACE : CHANNEL_B_TRACE);
    return true;
}

// With a null marker the window keeps its own mask, cursor traces and columns from its last use.
void show(FullGraphCCDFWnd_Tag* f, MarkerCCDFWnd_Tag* marker, channel_t channel) {
    CcdfWindowsState& shared = ccdfWindows();
    const CcdfLock w(shared.ccdfWindowsSem);
    display_hideMeasurementWindows(f->window);
    ccdf_hideAll(f);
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
        // The shared buffers may still hold the curve at the marker window's width, so it has to
        // be calculated again for this one. The reference below needs the same.
        shared.update_gauss_trace = 1;
        velloch_show(f->graphWindow_gauss);
    }
    if (bits & CCDF_BIT_REF) {
        f->graph_ref_Visible = true;
        for (CCDFCursorItem_t& c : f->cursors) velloch_show(c.label);
        shared.update_ref_trace = 1;
        velloch_show(f->graphWindow_ref);
    }
    // This must come before the calls below: onSensorUpdate turns back while isVisible is false,
    // and no channel would appear.
    f->isVisible = true;
    // An empty mask makes both channels candidates; CheckSensorState still decides which of them
    // is shown.
    const bool none = (bits & (CCDF_BIT_A | CCDF_BIT_B | CCDF_BIT_GAUSS | CCDF_BIT_REF)) == 0;
    if ((bits & CCDF_BIT_B) || none) f->onSensorUpdateWnd(f, CHANNEL_B, true);
    if ((bits & CCDF_BIT_A) || none) f->onSensorUpdateWnd(f, CHANNEL_A, true);
    ccdf_text(f->xScaleDiv, "%.2fdB", shared.maxdB.load());
    // The count's items belong to the status windows, not to this one, so they are made at the
    // first show and then shown and hidden separately.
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

void updateMeasurement(FullGraphCCDFWnd_Tag* f) {
    ccdf_updateMeasurement(f, f, CCDF_FULL_POINTS, f->cal_gauss_data_full, f->cal_ref_data_full);
}

// A cursor on no trace stays.
void moveCursor(FullGraphCCDFWnd_Tag* f, int key, bool fast) { ccdf_moveCursor(f, f, key, fast, false); }

void SetTraceStatus(FullGraphCCDFWnd_Tag* f, int state) {
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    velloch_reDrawText(f->status_Icon, ccdf_icon(state == TRIG_RUN));
}

void calRef(FullGraphCCDFWnd_Tag*) { ccdf_referenceCurve(CCDF_FULL_POINTS); }
void calGauss(FullGraphCCDFWnd_Tag*) { ccdf_gaussCurve(CCDF_FULL_POINTS); }

void FindPlacePosX(FullGraphCCDFWnd_Tag* f, float p, Cursor_t cursor) {
    ccdf_placeCursor(f, f, p, cursor, CCDF_FULL_POINTS);
}

// The locks are made first, because a CcdfLock built before they exist takes nothing.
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
    // The labels lie about 30 pixels apart to match ccdf_height: 100% gives 30 * 2 + 120 = 180,
    // the top edge, and 0.0001% gives 30 * -4 + 120 = 0, the bottom.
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
    // Set after ccdf_makeCursors, which zeroes both columns. Cursor 2 thus starts near the right
    // edge, well apart from cursor 1.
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

}  // namespace

ScreenWndInst_t* FullGraphCCDFWnd_create() {
    auto* f = ccdf_makeWindow<FullGraphCCDFWnd_Tag, ccdfMarkerWindow>("ccdfFullWnd", "full_ccddf_inst != NULL");
    if (f == nullptr) return nullptr;
    f->windowItemUpdates = CCDF_BIT_A | CCDF_BIT_B;
    // The labels must be in place before initialise, since ccdf_makeCursors draws them.
    std::strcpy(f->cursors[0].labelString, "1");
    std::strcpy(f->cursors[1].labelString, "2");
    for (CCDFCursorItem_t& c : f->cursors) c.position_x = 0;
    f->destroy = FullGraphCCDFWnd_delete;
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

// A null instance is ignored, so this may be called when there is no full-screen window.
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
