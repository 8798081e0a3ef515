// The marker CCDF graph window of the expanded format: the cursored graph
// with its axes, the elapsed sample count, a read-out box per cursor, the
// differences and the statistics of the trace under the active cursor, and
// the run/stop icon.  It owns the CCDF display state: the full-screen graph
// and the tables are reached through it for the trace selection, run/stop,
// reference and preset.
#include <cmath>

#include "include/ist_safe_write.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/ccdfctrlwnd_parts.h"
#include "src/display/ccdfctrlwnd_graph_ops.h"
#include "src/display/display.h"
#include "src/display/popupmgr.h"
#include "src/display/velloch.h"
#include "src/display/window_helpers.h"
#include "src/meas/ccdf_ctrl.h"
#include "src/meas/meas_state.h"
#include "src/meas/trigger.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

using namespace ccdfpens;
constexpr int REF_POPUP_TICKS = 200;
const WINDOW MarkerWndSize = {{0, 17}, {236, 208}};

// Filled by SaveWindowState and written back by restore_previous_window_type. A restore with no
// save before it sets both windows to SINGLE_NUMERIC.
windowFormat_t local_windowFormat[2] = {SINGLE_NUMERIC, SINGLE_NUMERIC};

// The cast is unchecked: the slots using it must only be called on a record made by
// MarkerCCDFWnd_create.
MarkerCCDFWnd_Tag* as(ScreenWndInst_t* s) { return static_cast<MarkerCCDFWnd_Tag*>(s); }

// ---- read-outs --------------------------------------------------------------------------------------

void updateTrace(MarkerCCDFWnd_Tag* m, const float* percent, const int32_t* heights, Cursor_t cursor, int code,
                 bool isActive) {
    // Callers such as ccdf_updateMeasurement and changeCursor already hold this lock, and the
    // methods below nest in the same way, so it must let one task take it repeatedly.
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    CursoredCCDFWnd_Tag* g = m->trace;
    // Heights come only with a new trace, when the cursor has to be redrawn on the changed curve.
    // After a key move or a cursor change they are null and position_x is used as it stands. The
    // redraw goes first because the read-out takes its column from position_x.
    if (heights != nullptr) g->cursorMove(g, cursor, CCDF_KEY_REDRAW, heights, false);
    ccdf_cursorReadout(m->cursors[cursor], percent, g->cursors[cursor].position_x, CCDF_MARKER_POINTS);
    // The level difference keeps its sign, the probability difference does not. With cursor 1 at
    // 5dB and 10% and cursor 2 at 3dB and 20%, the box shows -2.00dB and 10.0000%.
    ccdf_text(m->btwnCursors.power, "%.2fdB", m->cursors[CURSOR_2].power_value - m->cursors[CURSOR_1].power_value);
    ccdf_text(m->btwnCursors.prob, "%.4f%%",
         std::fabs(m->cursors[CURSOR_2].percent_value - m->cursors[CURSOR_1].percent_value));
    ccdf_statistics(m->btwnCursors, g->elapsed_count, cursor, g->activeCursor, code, isActive);
}

void changeCursor(MarkerCCDFWnd_Tag* m, Cursor_t cursor) {
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    ccdf_titlesFollow(m, m->cursors, cursor);
    const bool two = cursor == CURSOR_2;
    // ccdf_titlesFollow has destroyed both inner boxes, so both handles must be replaced here; the
    // next change of cursor destroys whatever they hold.
    m->cursorOneInnerLines = ccdf_box(m->window, 3, -32, 116, -59, two ? INNER : INNER_ACTIVE);
    m->cursorTwoInnerLines = ccdf_box(m->window, 3, -1, 116, -29, two ? INNER_ACTIVE : INNER);
    ccdf_cursorStatistics(m, m->trace, cursor);
    m->trace->setActiveCursor(m->trace, cursor);
    m->activeCursor = cursor;
}

// Moves the cursors that are on `kind` to a trace still shown; NO_TRACE picks up the cursors that
// have none. The caller must set or clear the shown flag first: with A's flag still up, cursors
// leaving A would be put straight back on it.
void UpdateActiveTrace(MarkerCCDFWnd_Tag* m, CCDFTrace_t kind) {
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    CursoredCCDFWnd_Tag* g = m->trace;
    ccdf_cursorsLeave(g, kind, [m, g](int i) {
        CCDFDataBtwnCursors_t& b = m->btwnCursors;
        // This runs only when no trace is shown at all, so the differences and statistics shared
        // by both cursors lose their meaning along with this cursor's own values.
        ccdf_dashes({m->cursors[i].power, m->cursors[i].percent, b.power, b.prob, b.avg, b.pk, b.pkAvg,
                     g->elapsed_count});
        // The plain labels survive the changeCursorWnd call below, since ccdf_cursorStatistics
        // leaves the labels alone for a cursor on NO_TRACE.
        ccdf_statisticsLabels(b, "Avg:", "Pk:", "Pk-Avg:");
    });
    // Selecting the same cursor again renames the statistics labels for the trace it may just have
    // moved to.
    m->changeCursorWnd(m, g->activeCursor);
}

// Returns true only when the channel's trace was switched. A call to show a channel whose sensor
// is absent changes nothing.
bool onSensorUpdate(MarkerCCDFWnd_Tag* m, channel_t c, bool on) {
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    if (c != CHANNEL_A && c != CHANNEL_B) return false;
    CursoredCCDFWnd_Tag* g = m->trace;
    if (on && !CheckSensorState(c)) return false;
    // With the last sensor gone there is nothing to measure, so the whole window goes and the
    // measurement windows return. hideWnd reads the shown flags to keep the selection, so the flag
    // of the lost channel is left up until then.
    if (!on && !CheckSensorState(CHANNEL_A) && !CheckSensorState(CHANNEL_B)) {
        m->hideWnd(m, true);
        if (display != nullptr && display->clearMenuStack != nullptr) display->clearMenuStack(display);
        return false;
    }
    std::atomic<bool>& shown = ccdf_shown(g, c);
    const CCDFTrace_t kind = c == CHANNEL_A ? CHANNEL_A_TRACE : CHANNEL_B_TRACE;
    if (on) {
        // The flag goes up before UpdateActiveTrace so that cursors without a trace can find this
        // one.
        shown = true;
        ccdf_showChannel(g, c);
        IstSafeWriteBool(IST_ccdf_chan_trace_status, 1, c);
        m->UpdateActiveTrace(m, NO_TRACE);
    } else {
        // The flag goes down first; otherwise the cursors on this channel would choose it again.
        shown = false;
        ccdf_hideChannel(g, c);
        m->UpdateActiveTrace(m, kind);
        IstSafeWriteBool(IST_ccdf_chan_trace_status, 0, c);
    }
    return true;
}

// ---- show and hide ------------------------------------------------------------------------------------

void show(MarkerCCDFWnd_Tag* m, FullGraphCCDFWnd_Tag* full, channel_t channel) {
    CcdfWindowsState& shared = ccdfWindows();
    const CcdfLock w(shared.ccdfWindowsSem);
    CursoredCCDFWnd_Tag* g = m->trace;
    display_hideMeasurementWindows(m->window);
    g->channel = channel;
    ccdf_hideAll(g);
    m->UpdateActiveTrace(m, NO_TRACE);
    if (full != nullptr) {
        // Cursor columns are carried over only after a cursor was moved, scaled from the full
        // graph's width to this one's. The offset of 3 is added before and removed after: column
        // 142 becomes 145 * 0.68965518 = 100.0, cut to 100, less 3 = 97.
        if (shared.cursor_changed)
            for (int i = 0; i < 2; ++i)
                g->cursors[i].position_x =
                    int16_t(int(std::trunc((full->cursors[i].position_x + 3) * 0.68965518)) - 3);
        // The full graph's selection replaces this graph's own; without a full graph the bits left
        // by the last hide are used.
        g->windowItemUpdates = full->windowItemUpdates.load();
    }
    const uint16_t bits = g->windowItemUpdates;
    bool shown = false;
    // updateTraceLine is a toggle. It turns a curve on here only because ccdf_hideAll has just put
    // the flags down.
    if (bits & CCDF_BIT_GAUSS) m->updateTraceLine(m, GAUSSIAN_TRACE), shared.update_gauss_trace = 1, shown = true;
    if (bits & CCDF_BIT_REF) m->updateTraceLine(m, REF_TRACE), shared.update_ref_trace = 1, shown = true;
    for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
        const uint16_t bit = c == CHANNEL_A ? CCDF_BIT_A : CCDF_BIT_B;
        if (CheckSensorState(c) && (bits & bit)) {
            m->onSensorUpdateWnd(m, c, true);
            shown = true;
        } else {
            // Cursors left on this channel from the last showing must move off it, as it stays
            // hidden.
            m->UpdateActiveTrace(m, c == CHANNEL_A ? CHANNEL_A_TRACE : CHANNEL_B_TRACE);
            IstSafeWriteBool(IST_ccdf_chan_trace_status, 0, c);
        }
    }
    // Covers a selection that cannot be shown. With only A selected but a sensor only on B, the
    // loop above shows nothing, and B is then shown here so that the graph does not open empty.
    if (!shown)
        for (channel_t c : {CHANNEL_A, CHANNEL_B})
            if (CheckSensorState(c)) m->onSensorUpdateWnd(m, c, true);
    m->UpdateActiveTrace(m, NO_TRACE);
    shared.cursor_changed = 0;
    velloch_show(m->window);
    // ccdf_updateMeasurement returns without drawing until this is set, so it comes after the
    // traces and cursors are in place.
    m->isVisible = true;
}

void hide(MarkerCCDFWnd_Tag* m, bool restore) {
    CcdfWindowsState& shared = ccdfWindows();
    const CcdfLock w(shared.ccdfWindowsSem);
    CursoredCCDFWnd_Tag* g = m->trace;
    // The bits must be gathered before ccdf_hideAll, which clears the flags they are read from.
    uint16_t bits = 0;
    if (m->statuscheckTraceLine(m, CHANNEL_A_TRACE)) bits |= CCDF_BIT_A;
    if (m->statuscheckTraceLine(m, CHANNEL_B_TRACE)) bits |= CCDF_BIT_B;
    if (m->statuscheckTraceLine(m, GAUSSIAN_TRACE)) bits |= CCDF_BIT_GAUSS;
    if (m->statuscheckTraceLine(m, REF_TRACE)) bits |= CCDF_BIT_REF;
    // The full graph takes the selection from this graph's bits when shown:
    // both hold it, or a trace shown here would be lost there.
    g->windowItemUpdates = bits;
    if (FullGraphCCDFWnd_Tag* f = ccdfFullWindow()) f->windowItemUpdates = bits;
    ccdf_hideAll(g);
    // Refreshes still pending are dropped; show asks again for the curves it turns on.
    shared.update_gauss_trace = 0;
    shared.update_ref_trace = 0;
    velloch_hide(m->window);
    m->isVisible = false;
    // Without `restore` the measurement windows stay hidden and the window formats are not put
    // back.
    if (restore) ccdf_restoreMeasurementWindows();
}

// ---- the refresh --------------------------------------------------------------------------------------

void updateMeasurement(MarkerCCDFWnd_Tag* m) {
    CursoredCCDFWnd_Tag* g = m->trace;
    ccdf_updateMeasurement(m, g, CCDF_MARKER_POINTS, g->cal_gauss_data_normal, g->cal_ref_data_normal);
}

// ---- traces, cursors, span ------------------------------------------------------------------------------

// A cursor on no trace moves as on the Gaussian curve.
void moveCursor(MarkerCCDFWnd_Tag* m, int key, bool fast) { ccdf_moveCursor(m, m->trace, key, fast, true); }

// Puts the graph's cursor on another trace. A curve is drawn only when its refresh flag is set, so
// the flag is raised to bring the cursor's read-outs up to date; a shown channel is fetched at
// each refresh and needs none.
void updateTraceCursor(MarkerCCDFWnd_Tag* m, CCDFTrace_t kind) {
    CcdfWindowsState& shared = ccdfWindows();
    const CcdfLock w(shared.ccdfWindowsSem);
    m->trace->traceCursorUpdate(m->trace, kind);
    if (kind == GAUSSIAN_TRACE) shared.update_gauss_trace = 1;
    if (kind == REF_TRACE) shared.update_ref_trace = 1;
    m->changeCursorWnd(m, m->trace->activeCursor);
}

// Does nothing while there is no front panel handle. The changes are passed on before the display
// is signalled.
void refreshSoftkeys() {
    if (Fp2_Handle fp = fp2Handle) {
        fp->updateChanges(fp, FP2_ALL_CHANGES);
        fp->signalDisplay(fp);
    }
}

// Toggles one trace. A channel goes through onSensorUpdateWnd; the two curves share one path that
// differs only in the items, flags and state entries picked for it.
void updateTraceLine(MarkerCCDFWnd_Tag* m, CCDFTrace_t kind) {
    CcdfWindowsState& shared = ccdfWindows();
    bool noReference = false;
    {
        const CcdfLock w(shared.ccdfWindowsSem);
        CursoredCCDFWnd_Tag* g = m->trace;
        if (kind == CHANNEL_A_TRACE || kind == CHANNEL_B_TRACE) {
            const channel_t c = kind == CHANNEL_A_TRACE ? CHANNEL_A : CHANNEL_B;
            // A channel without a sensor cannot be toggled, and the soft keys are left as they
            // are.
            if (!CheckSensorState(c)) return;
            // The new state is worked out before the call, since onSensorUpdateWnd changes the
            // flag it is read from.
            const bool on = !ccdf_shown(g, kind);
            m->onSensorUpdateWnd(m, c, on);
            IstSafeWriteBool(IST_ccdf_chan_trace_status, on ? 1 : 0, c);
        } else {
            const bool gauss = kind == GAUSSIAN_TRACE;
            std::atomic<bool>& shown = ccdf_shown(g, kind);
            const DsWindow window = gauss ? g->graphWindow_gauss : g->graphWindow_ref;
            const Item graph = gauss ? g->graph_gauss : g->graph_ref;
            const Is_IdStruct* state = gauss ? IST_gauss_trace_state : IST_ref_trace_state;
            std::atomic<int>& flag = gauss ? shared.update_gauss_trace : shared.update_ref_trace;
            if (shown) {
                // Flag first, then the cursors, so that they leave for another trace. If that is
                // the other curve, ccdf_cursorsLeave asks for its refresh; this curve's own
                // request is cancelled below.
                shown = false;
                m->UpdateActiveTrace(m, kind);
                velloch_hide(graph), velloch_hide(window);
                IstSafeWriteBool(state, 0, 0);
                flag = 0;
            } else if (gauss || istReadBool(IST_ref_trace_status, 0)) {
                // The Gaussian curve can be turned on at any time, the reference only when the
                // state reports one. The flag makes the next updateMeasurement calculate and draw
                // the curve.
                flag = 1;
                IstSafeWriteBool(state, 1, 0);
                shown = true;
                m->UpdateActiveTrace(m, NO_TRACE);
                velloch_show(window), velloch_show(graph);
            } else {
                noReference = true;
            }
        }
    }
    if (noReference) {
        // Outside the windows' lock: the other tasks go on while the notice shows.
        requestPopUp(ATTENTION_TITLE, "No Reference Trace Saved\nPlease save Trace");
        taskDelay(REF_POPUP_TICKS);
        restorePopUpArea();
        return;
    }
    refreshSoftkeys();
}

bool statuscheckTraceLine(MarkerCCDFWnd_Tag* m, CCDFTrace_t kind) {
    // ccdf_shown answers with the reference's flag for any kind it does not list, so larger values
    // must be turned away here.
    if (kind > REF_TRACE) return false;
    return ccdf_shown(m->trace, kind);
}

// Works in two directions. With `fromState` false the current maxdB is only stored in the state;
// with true it is read from there, drawn on both graphs and applied to the curves.
void onMaxdB_Update(MarkerCCDFWnd_Tag* m, FullGraphCCDFWnd_Tag* full, bool fromState) {
    CcdfWindowsState& shared = ccdfWindows();
    const CcdfLock w(shared.ccdfWindowsSem);
    if (!fromState) {
        IstSafeWriteFloat64(IST_CCDFtraceCtrl_scalediv, double(shared.maxdB.load()) / 1000.0, 0);
        return;
    }
    // The state holds a thousandth of the displayed value: 0.05 is read as 50 and shown as
    // 50.00dB.
    shared.maxdB = float(istReadF64(IST_CCDFtraceCtrl_scalediv, 0) * 1000.0);
    ccdf_text(m->trace->xScaleDiv, "%.2fdB", shared.maxdB.load());
    if (full != nullptr && full->isVisible) ccdf_text(full->xScaleDiv, "%.2fdB", shared.maxdB.load());
    // Both curves were calculated for the old scale and have to be done again. The channels need
    // no request, as each fetch passes the current maxdB.
    shared.update_gauss_trace = 1;
    shared.update_ref_trace = 1;
}

void setIcon(Item icon, int running) { velloch_reDrawText(icon, ccdf_icon(running)); }

// The tables' icons follow a run or stop: "!" while their channel runs free.
void tableIcons() {
    // Only tables on screen are touched, and each icon follows the table's own channel, not the
    // state given to SetTraceStatus.
    if (CcdfTableWnd_Tag* t = ccdfTableExpWindow(); t != nullptr && t->isVisible) {
        const bool run = ccdf_channelRunning(channel_t(t->channel));
        setIcon(t->status_Icon, run);
        if (ccdfSmallScreen.status != nullptr) ccdfSmallScreen.status(run ? TRIG_RUN : TRIG_STOP);
    }
    if (CcdfTableWnd_Tag* t = ccdfTableFullWindow(); t != nullptr && t->isVisible)
        setIcon(t->status_Icon, ccdf_channelRunning(channel_t(t->channel)));
}

void SetTraceStatus(MarkerCCDFWnd_Tag* m, int state) {
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    IstSafeWriteEnum(IST_CCDF_runStop, state, 0);
    setIcon(m->status_Icon, state == TRIG_RUN);
    ccdfWindows().g_state_run = state == TRIG_RUN ? 1 : 0;
    tableIcons();
}

void SaveReferenceTrace(MarkerCCDFWnd_Tag*, channel_t channel) { ccdf_saveReference(channel); }

// Has to run before the formats are changed for the graph, since hiding with restore writes back
// whatever was saved last.
void SaveWindowState(MarkerCCDFWnd_Tag*) {
    local_windowFormat[0] = fpWindows.windowFormat[0];
    local_windowFormat[1] = fpWindows.windowFormat[1];
}

// Takes no lock on purpose: ccdf_placeCursor asks the controller for the level before it takes
// ccdfWindowsSem, and locking here would defeat that order.
void FindPlacePosX(MarkerCCDFWnd_Tag* m, float p, Cursor_t cursor) {
    ccdf_placeCursor(m, m->trace, p, cursor, CCDF_MARKER_POINTS);
}

// Points into the shared record, so the reader sees later changes to it, and no lock is held for
// the reader.
const CCDFReferenceSavedData_t* GetCCDFRefDataPtr(MarkerCCDFWnd_Tag*) { return &ccdfWindows().SavedRefData; }

// Turns a curve off whatever its state, where updateTraceLine would turn a hidden one on.
// ResetState calls it with the windows' lock held.
void curveOff(MarkerCCDFWnd_Tag* m, CCDFTrace_t kind) {
    CursoredCCDFWnd_Tag* g = m->trace;
    const bool gauss = kind == GAUSSIAN_TRACE;
    ccdf_shown(g, kind) = false;
    m->UpdateActiveTrace(m, kind);
    velloch_hide(gauss ? g->graph_gauss : g->graph_ref);
    velloch_hide(gauss ? g->graphWindow_gauss : g->graphWindow_ref);
    IstSafeWriteBool(gauss ? IST_gauss_trace_state : IST_ref_trace_state, 0, 0);
    (gauss ? ccdfWindows().update_gauss_trace : ccdfWindows().update_ref_trace) = 0;
}

void ResetState(MarkerCCDFWnd_Tag* m, FullGraphCCDFWnd_Tag* full) {
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    // 0.05 in the state is 50dB; onMaxdB_Update then reads it back as if the state had changed.
    IstSafeWriteFloat64(IST_CCDFtraceCtrl_scalediv, 0.05, 0);
    m->onMaxdB_Update(m, full, true);
    // The curves go off after the scale update, because that update raises both refresh flags and
    // curveOff clears them.
    curveOff(m, GAUSSIAN_TRACE);
    curveOff(m, REF_TRACE);
    // The next show copies these bits from the full graph, so it opens with the two channels and
    // no curves.
    if (full != nullptr) full->windowItemUpdates = CCDF_BIT_A | CCDF_BIT_B;
}

// ---- the layout ------------------------------------------------------------------------------------------

void initialise(MarkerCCDFWnd_Tag* m) {
    CcdfWindowsState& shared = ccdfWindows();
    // The locks must exist before the first CcdfLock on the next line.
    ccdf_createLocks();
    const CcdfLock w(shared.ccdfWindowsSem);
    m->window = CreateWindow(fpWindows.rootWindow, MarkerWndSize);
    velloch_background(m->window, PEN_LIGHT_GREY);
    velloch_hide(m->window);
    CursoredCCDFWnd_Tag* g = m->trace;
    // The graph is initialised first, as its xScaleDiv item is drawn into further down.
    g->initialise(g, m->window, MARKER_CCDF_WND);
    DrawOmbrel7FontLtLt(m->window, 7, 2, "(%)");
    static const struct {
        long x, y;
        const char* t;
    } axis[] = {{1, 12, "    100"}, {3, 30, "     10"}, {6, 50, "      1"}, {4, 70, "    0.1"},
                {1, 90, "   0.01"}, {2, 110, " 0.001"}, {0, 128, "0.0001"}};
    for (const auto& a : axis) DrawOmbrel7FontLtLt(m->window, a.x, a.y, a.t);
    ccdf_text(g->xScaleDiv, "%.2fdB", shared.maxdB.load());
    DrawSkeyFontLtRt(m->window, 165, 3, "Elapsed Counts:");
    g->elapsed_count = DrawSkeyFontLtLt(m->window, 170, 3, "0M");
    ccdf_box(m->window, 119, 0, 236, -60, OUTER);
    ccdf_box(m->window, 120, -1, 235, -59, INNER);
    // Both inner boxes must exist before changeCursorWnd is called below, because it starts by
    // destroying them.
    m->cursorOneInnerLines = ccdf_box(m->window, 3, -32, 116, -59, INNER);
    m->cursorOneOuterLines = ccdf_box(m->window, 2, -31, 117, -60, OUTER);
    m->cursorTwoInnerLines = ccdf_box(m->window, 3, -1, 116, -29, INNER);
    m->cursorTwoOuterLines = ccdf_box(m->window, 2, 0, 117, -30, OUTER);
    CCDFDataAtCursor_t* c = m->cursors;
    c[0].title = DrawSkeyFontLtLt(m->window, 5, 150, "1");
    velloch_pen(c[0].title, TITLE_ACTIVE);
    c[0].powerLabel = DrawSkeyFontLtRt(m->window, 44, 150, "Pow:");
    c[0].probLabel = DrawSkeyFontLtRt(m->window, 44, 164, " Prob:");
    c[0].power = DrawSkeyFontLtLt(m->window, 51, 150, "00.00dB");
    c[0].percent = DrawSkeyFontLtLt(m->window, 51, 164, "00.00%");
    c[1].title = DrawSkeyFontLtLt(m->window, 5, 180, "2");
    c[1].powerLabel = DrawSkeyFontLtRt(m->window, 44, 180, "Pow:");
    c[1].probLabel = DrawSkeyFontLtRt(m->window, 44, 196, " Prob:");
    c[1].power = DrawSkeyFontLtLt(m->window, 51, 180, "00.00dB");
    c[1].percent = DrawSkeyFontLtLt(m->window, 51, 196, "00.00%");
    CCDFDataBtwnCursors_t& b = m->btwnCursors;
    DrawOmbrel7FontLtLt(m->window, 123, 151, "2-1");
    DrawOmbrel7FontLtLt(m->window, 123, 162, "2-1");
    b.PowerLabel = DrawSkeyFontLtLt(m->window, 135, 151, "\\f7)\\f2 Pow:");
    b.ProbLabel = DrawSkeyFontLtLt(m->window, 135, 162, "\\f7)\\f2 Prob:");
    b.power = DrawSkeyFontLtLt(m->window, 178, 150, "00.00dB");
    b.prob = DrawSkeyFontLtLt(m->window, 178, 162, "00.0000%");
    b.AvgLabel = DrawSkeyFont_Bold8(m->window, 123, 174, "Avg:");
    b.pkLabel = DrawSkeyFont_Bold8(m->window, 123, 185, "Pk:");
    b.pkAvgLabel = DrawSkeyFont_Bold8(m->window, 123, 195, "Pk-Avg:");
    b.avg = DrawSkeyFont_Bold8(m->window, 178, 174, "00.00dBm");
    b.pk = DrawSkeyFont_Bold8(m->window, 178, 185, "00.00dBm");
    b.pkAvg = DrawSkeyFont_Bold8(m->window, 183, 195, "0.00dB");
    m->changeCursorWnd(m, CURSOR_1);
    // Starts cursor 2 well to the right; with the offset of 3 its read-out takes entry 199 of the
    // curve.
    g->cursors[CURSOR_2].position_x = 196;
    // Chosen: at (182, 16), not (205, 14), the icon's 44-pixel box stands in
    // the graph's upper right corner, not over its edge and the soft keys.
    m->status_Icon = velloch_drawTextFont(m->window, 182, 16, "!", LEFT_TOP, LEFT_TOP, FONT_TRIGGER_SYMBOL);
    velloch_pen(m->status_Icon, PEN_MID_GREY);
    velloch_background(m->status_Icon, 50);
    // Taken while ccdfWindowsSem is held, the same order as in ccdf_refreshCurve and
    // ccdf_placeCursor. Taking the two the other way round could deadlock.
    const CcdfLock ref(shared.ccdfgraphSem_ref);
    shared.SavedRefData = {};
}

// ---- the screen head's slots ------------------------------------------------------------------------------

void headSave(ScreenWndInst_t* s) { as(s)->SaveWindowState(as(s)); }

}  // namespace

// Allocates the record and its graph and fills the slots, but draws nothing; initialise does that
// later. It returns null if either allocation fails.
ScreenWndInst_t* MarkerCCDFWnd_create() {
    auto* m = ccdf_makeWindow<MarkerCCDFWnd_Tag, ccdfFullWindow>("ccdfMarkerWnd", "marker_ccddf_inst != NULL");
    if (m == nullptr) return nullptr;
    m->trace = cursoredCCDFGraphWnd_create();
    if (m->trace == nullptr) {
        MarkerCCDFWnd_delete(m);
        return nullptr;
    }
    m->trace->traceTag = 320;
    m->destroy = MarkerCCDFWnd_delete;
    m->saveWindowState = headSave;
    // The methods call one another through these slots, so all must be set before initialise runs,
    // which itself uses changeCursorWnd.
    m->initialiseWnd = initialise;
    m->showWnd = show;
    m->hideWnd = hide;
    m->updateTrace = updateTrace;
    m->updateTraceCursor = updateTraceCursor;
    m->updateTraceLine = updateTraceLine;
    m->statuscheckTraceLine = statuscheckTraceLine;
    m->updateMeasurement = updateMeasurement;
    m->moveCursorWnd = moveCursor;
    m->changeCursorWnd = changeCursor;
    m->onSensorUpdateWnd = onSensorUpdate;
    m->onMaxdB_Update = onMaxdB_Update;
    m->UpdateActiveTrace = UpdateActiveTrace;
    m->SetTraceStatus = SetTraceStatus;
    m->SaveReferenceTrace = SaveReferenceTrace;
    m->SaveWindowState = SaveWindowState;
    m->FindPlacePosX = FindPlacePosX;
    m->GetCCDFRefDataPtr = GetCCDFRefDataPtr;
    m->ResetState = ResetState;
    return m;
}

// The window owns its graph, so the graph goes first, while the record pointing to it still
// exists. The record is deleted through its full type, not through the screen base.
void MarkerCCDFWnd_delete(ScreenWndInst_t* s) {
    if (s == nullptr) return;
    cursoredCCDFGraphWnd_delete(as(s)->trace);
    delete as(s);
}

void restore_previous_window_type() {
    for (int i = 0; i < 2; ++i) {
        // Each format goes to the live record and to the state under the same index, so that the
        // two agree.
        fpWindows.windowFormat[i] = local_windowFormat[i];
        IstSafeWriteEnum(IST_disp_wind_form, local_windowFormat[i], i);
    }
}
