// The CCDF windows as the display object holds them, and what the rest of
// the instrument tells all of them: run and stop of a channel's CCDF, the
// CCDF preset and a sensor found or lost.
#include "include/ist_safe_write.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/ccdfctrlwnd_parts.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/velloch.h"
#include "src/meas/meas_state.h"
#include "src/meas/trigger.h"
#include "src/vrex_tabs/istate_table.h"

// Null while there is no display object, and the cast keeps a null window pointer null, so callers
// test the result before using it. The three getters below work the same way.
MarkerCCDFWnd_Tag* ccdfMarkerWindow() {
    return display != nullptr ? static_cast<MarkerCCDFWnd_Tag*>(display->ccdfMarkerScreen) : nullptr;
}
FullGraphCCDFWnd_Tag* ccdfFullWindow() {
    return display != nullptr ? static_cast<FullGraphCCDFWnd_Tag*>(display->ccdfFullScreen) : nullptr;
}
CcdfTableWnd_Tag* ccdfTableExpWindow() {
    return display != nullptr ? static_cast<CcdfTableWnd_Tag*>(display->ccdfTableExpWnd) : nullptr;
}
CcdfTableWnd_Tag* ccdfTableFullWindow() {
    return display != nullptr ? static_cast<CcdfTableWnd_Tag*>(display->ccdfTableFullWnd) : nullptr;
}

// Counts the two graph windows only; display_ccdfWindowVisible adds the two tables.
bool ccdf_graphVisible() {
    const MarkerCCDFWnd_Tag* m = ccdfMarkerWindow();
    const FullGraphCCDFWnd_Tag* f = ccdfFullWindow();
    return (m != nullptr && m->isVisible) || (f != nullptr && f->isVisible);
}

bool display_ccdfWindowVisible() {
    const CcdfTableWnd_Tag* e = ccdfTableExpWindow();
    const CcdfTableWnd_Tag* t = ccdfTableFullWindow();
    return ccdf_graphVisible() || (e != nullptr && e->isVisible) || (t != nullptr && t->isVisible);
}

// Five x, y pairs go round the corners, and the fifth repeats the first because a polyline does
// not close itself.
Item ccdf_box(DsWindow parent, int x0, int y0, int x1, int y1, PenId pen) {
    const DcUnits p[10] = {DcUnits(x0), DcUnits(y0), DcUnits(x1), DcUnits(y0), DcUnits(x1),
                           DcUnits(y1), DcUnits(x0), DcUnits(y1), DcUnits(x0), DcUnits(y0)};
    const Item box = velloch_drawLines(parent, p, 5);
    velloch_pen(box, pen);
    return box;
}

const char* ccdf_icon(int running) { return running ? "!" : "("; }

// The range test comes first, so display_channel is only asked for A to D. A missing channel
// counts as not running, but a free-running channel without a trigger object counts as running.
bool ccdf_channelRunning(channel_t c) {
    const Channel* ch = c >= CHANNEL_A && c <= CHANNEL_D ? display_channel(c) : nullptr;
    if (ch == nullptr || istReadEnum(IST_acquisitionMode, c, ACQ_FREE_RUN) != ACQ_FREE_RUN) return false;
    const trigger* t = ch->trigger;
    return t == nullptr || t->trigger_state != TRIGGER_CONTINUOUS_STOPPED;
}

// The lock is held throughout, so the icons and the visibility flags they depend on are handled in
// one go. A table follows only its own channel, while the graph windows can show A and B together
// and need the separate rules further down.
void UpdateAllCCDFWndState(channel_t channel, bool running) {
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    const char* icon = ccdf_icon(running);
    CcdfTableWnd_Tag* exp = ccdfTableExpWindow();
    CcdfTableWnd_Tag* full = ccdfTableFullWindow();
    // At most one table is redrawn: the full-screen one is looked at only when the expanded one is
    // hidden or shows another channel.
    if (exp != nullptr && exp->isVisible && exp->channel == channel) {
        velloch_reDrawText(exp->status_Icon, icon);
        if (ccdfSmallScreen.status != nullptr) ccdfSmallScreen.status(running ? 1 : 0);
    } else if (full != nullptr && full->isVisible && full->channel == channel) {
        velloch_reDrawText(full->status_Icon, icon);
    }
    MarkerCCDFWnd_Tag* m = ccdfMarkerWindow();
    FullGraphCCDFWnd_Tag* f = ccdfFullWindow();
    // One running channel is enough for the graph windows: both icons change, even in a hidden
    // window, and the run setting is stored whichever channel started.
    if (running) {
        if (m != nullptr) velloch_reDrawText(m->status_Icon, icon);
        if (f != nullptr) velloch_reDrawText(f->status_Icon, icon);
        IstSafeWriteEnum(IST_CCDF_runStop, TRIG_RUN, 0);
        return;
    }
    // A stop counts here only when exactly one of the A and B traces is shown. With both shown,
    // stopping A leaves the icon and the stored setting as they were, since B may still run.
    if (m != nullptr && m->trace->graph_chA_Visible != m->trace->graph_chB_Visible) {
        velloch_reDrawText(m->status_Icon, icon);
        IstSafeWriteEnum(IST_CCDF_runStop, TRIG_STOP, 0);
    }
    // Tested apart from the marker window, as each graph has its own visible traces; either one is
    // enough to store the stop.
    if (f != nullptr && f->graph_chA_Visible != f->graph_chB_Visible) {
        velloch_reDrawText(f->status_Icon, icon);
        IstSafeWriteEnum(IST_CCDF_runStop, TRIG_STOP, 0);
    }
}

// The full-screen window is handed over as it is, so ResetState can receive null for it.
void display_resetCcdfMarkers() {
    if (MarkerCCDFWnd_Tag* m = ccdfMarkerWindow()) m->ResetState(m, ccdfFullWindow());
}

// The marker window hears of a sensor change only while visible, the full-screen graph even while
// hidden.
void ccdf_sensorUpdate(channel_t channel, bool on) {
    if (MarkerCCDFWnd_Tag* m = ccdfMarkerWindow(); m != nullptr && m->isVisible)
        m->onSensorUpdateWnd(m, channel, on);
    if (FullGraphCCDFWnd_Tag* f = ccdfFullWindow()) f->onSensorUpdateWnd(f, channel, on);
}

// One CCDF window a cycle: the first shown of the expanded table, the
// full-screen table, the marker graph and the full-screen graph.
void display_doExpFullCcdfMeasurementUpdates() {
    if (CcdfTableWnd_Tag* t = ccdfTableExpWindow(); t != nullptr && t->isVisible) return t->updateMeasurement(t);
    if (CcdfTableWnd_Tag* t = ccdfTableFullWindow(); t != nullptr && t->isVisible) return t->updateMeasurement(t);
    if (MarkerCCDFWnd_Tag* m = ccdfMarkerWindow(); m != nullptr && m->isVisible) return m->updateMeasurement(m);
    if (FullGraphCCDFWnd_Tag* f = ccdfFullWindow(); f != nullptr && f->isVisible) f->updateMeasurement(f);
}

// Starts with null function pointers; until they are set, ccdf_table and ccdf_trace return false.
CcdfMeasurement ccdfMeasurement{};

// Only A and B have a controller here, so C and D give null although ccdf_channelRunning accepts
// them.
CCDFCtrl* ccdf_controllerOf(int c) {
    if (c != CHANNEL_A && c != CHANNEL_B) return nullptr;
    Channel* ch = display_channel(c);
    return ch != nullptr ? ch->ccdf : nullptr;
}
// The tests run left to right and stop at the first failure, so without a controller or a table
// function out is left untouched. Callers must look at the result before using it.
bool ccdf_table(int c, bool wait, resultsTable_t* out) {
    CCDFCtrl* ccdf = ccdf_controllerOf(c);
    return ccdf != nullptr && ccdfMeasurement.table != nullptr && ccdfMeasurement.table(ccdf, wait, out);
}
// Same order of tests as ccdf_table; out needs room for points values.
bool ccdf_trace(int c, bool wait, float* out, int points, float maxDb) {
    CCDFCtrl* ccdf = ccdf_controllerOf(c);
    return ccdf != nullptr && ccdfMeasurement.trace != nullptr && ccdfMeasurement.trace(ccdf, wait, out, points, maxDb);
}
