// The gates/trace control settings window: the 230-pixel trace with its
// pulse values, and the trace's top, bottom, start and length stepped on a
// one-column grid.
#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/panel_services.h"
#include "src/display/tracectrlwnd.h"
#include "src/display/tracectrlwnd_parts.h"
#include "src/display/velloch.h"
#include "src/meas/meas_state.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

using namespace tracectrl;

// Lets four scale items of a trace (maximum, minimum, start and length) be stepped by key while
// the trace and its pulse values stay on view. Showing the window copies the channel's settings
// into the items; a key step then proposes a new value, which is either refused with nothing
// changed or stored, written to the state and followed by a batched trigger event. The maximum and
// minimum hold each other's value as a limit, so a change to one has to be carried to the other.
// The window must be initialised before it is shown, because that creates its drawing items and
// reads the outer limits. A change of time base made elsewhere is not drawn at once but left as a
// posted request under a lock.
DsWindow smallTraceSetupWindow = 0;

// Entries must stay in ascending order: findNextBreakPoint takes the first larger entry going up
// and the first smaller one found from the end going down. The count is repeated in readLimits.
const float traceLengthBreakPoints[25] = {
    1e-6f, 2e-6f, 4e-6f, 8e-6f, 10e-6f, 20e-6f, 40e-6f, 80e-6f, 100e-6f, 200e-6f, 400e-6f, 800e-6f, 1e-3f,
    2e-3f, 4e-3f, 8e-3f, 10e-3f, 20e-3f, 40e-3f, 80e-3f, 0.1f,   0.2f,   0.4f,   0.8f,   1.0f,
};
// Steps run 1-2-4-8 per decade between 1e-6 and 1 W and are much coarser outside, so 8e-6 is
// followed by 1e-5 but 1 by 10. The count is repeated in readScale.
const float traceMinMaxWattsBreakPoints[40] = {
    1e-18f, 1e-15f, 1e-12f, 1e-9f, 1e-6f, 2e-6f, 4e-6f, 8e-6f, 1e-5f, 2e-5f, 4e-5f, 8e-5f, 1e-4f, 2e-4f,
    4e-4f,  8e-4f,  1e-3f,  2e-3f, 4e-3f, 8e-3f, 1e-2f, 2e-2f, 4e-2f, 8e-2f, 0.1f,  0.2f,  0.4f,  0.8f,
    1.0f,   10.0f,  100.0f, 1e3f,  1e4f,  1e5f,  1e6f,  1e9f,  1e12f, 1e15f, 1e18f, 1e20f,
};
namespace {
// Subtracting 30 turns dB over a milliwatt into dB over a watt: 0 dBm gives 10^-3 W and 30 dBm
// gives 1 W.
float dBmInWatts(double dBm) { return float(std::pow(10.0, (dBm - 30.0) / 10.0)); }
}  // namespace
// The spacing is chosen in dBm but the entries are watts, like the item values they are compared
// with. The range equals that of the watts table: -150 dBm is 1e-18 W and 230 dBm is 1e20 W. The
// entries are computed by calls at program start, so another file's static initialiser must not
// rely on them.
const float traceMinMaxDbmBreakPoints[43] = {
    dBmInWatts(-150), dBmInWatts(-120), dBmInWatts(-100), dBmInWatts(-80), dBmInWatts(-50), dBmInWatts(-40),
    dBmInWatts(-30),  dBmInWatts(-20),  dBmInWatts(-18),  dBmInWatts(-16), dBmInWatts(-14), dBmInWatts(-12),
    dBmInWatts(-10),  dBmInWatts(-8),   dBmInWatts(-6),   dBmInWatts(-5),  dBmInWatts(-4),  dBmInWatts(-3),
    dBmInWatts(-2),   dBmInWatts(-1),   dBmInWatts(0),    dBmInWatts(1),   dBmInWatts(2),   dBmInWatts(3),
    dBmInWatts(4),    dBmInWatts(5),    dBmInWatts(6),    dBmInWatts(8),   dBmInWatts(10),  dBmInWatts(12),
    dBmInWatts(14),   dBmInWatts(16),   dBmInWatts(18),   dBmInWatts(20),  dBmInWatts(30),  dBmInWatts(40),
    dBmInWatts(50),   dBmInWatts(80),   dBmInWatts(100),  dBmInWatts(120), dBmInWatts(150), dBmInWatts(200),
    dBmInWatts(230),
};

namespace {

constexpr int GTCS_WIDTH = 236, GTCS_HEIGHT = 208, TRACE_WIDTH = 230, TRACE_HEIGHT = 130;
// Labels are picked by item index in gtcsWnd_create, so their order must match the numbering of
// the GTCS items.
constexpr const char* const scaleLabels[GTCS_ITEMS] = {" Max: ", " Min: ", " Start: ", " Length: "};
// Start values this close to zero snap to 0 or to +-START_SNAP.
constexpr float START_SNAP = 4e-9f, START_HALF_SNAP = 2e-9f;

GtcsWnd_Tag* gtcs(ScreenWndInst_t* s) { return static_cast<GtcsWnd_Tag*>(s); }

// The pulse values are refreshed here together with the trace, because this window's
// updateMeasurement slot does nothing.
void updateTrace(ScreenWndInst_t* s) {
    GtcsWnd_Tag* w = gtcs(s);
    cursoredTraceWnd_traceUpdate(w->trace);
    updateMeasurementCursorData(w->trace, &w->pulseValues);
    cursoredTraceWnd_updateCursorsTrigPoints(w->trace, false);
}

// The scale items from the channel's trace settings; the Y items' break
// points by the trace's units.
void readScale(GtcsWnd_Tag* w) {
    const Channel* c = channelOf(w->trace);
    VHItem_t& max = w->items[GTCS_MAX_ITEM];
    VHItem_t& min = w->items[GTCS_MIN_ITEM];
    const bool watts = wattsTrace(w->trace);
    for (VHItem_t* y : {&max, &min}) {
        // Set before the channel check, so the Y items have a table even without a channel; the
        // units then count as dBm and the 43-entry table is used.
        y->breakPoints = watts ? traceMinMaxWattsBreakPoints : traceMinMaxDbmBreakPoints;
        y->noOfBreakPoints = watts ? 40 : 43;
    }
    if (c == nullptr) return;
    max.value = float(c->traceData.max);
    min.value = float(c->traceData.min);
    // Each Y item is bounded by the other's current value. With Max at 1e-3 W and Min at 1e-6 W,
    // Min can rise only to below 1e-3 and Max can fall only to above 1e-6.
    max.minLimit = min.value;
    min.maxLimit = max.value;
    w->items[GTCS_START_ITEM].value = float(c->traceData.start);
    w->items[GTCS_LENGTH_ITEM].value = float(c->traceData.period);
}

// showOnChannel comes first because it records the channel that readScale looks up and reads the
// trigger state copied below it. endShow comes last, so the window appears only once its contents
// are up to date.
void show(ScreenWndInst_t* s, int channel) {
    GtcsWnd_Tag* w = gtcs(s);
    CursoredTraceWndInst_t* t = w->trace;
    showOnChannel(w, w->window, t, channel, TRACE_WIDTH, TRACE_HEIGHT);
    w->trigStopped = t->trigStopped;
    gtcsWnd_changeGate(s, shownGate());
    cursoredTraceWnd_trigModeUpdate(t, IST_acquisitionMode);
    readScale(w);
    updateTrace(s);
    endShow(w, w->window, t);
}

// Hidden, the trace windows of its channel redraw their limits: the scale
// may have changed meanwhile.
void redrawTraceLimits(GtcsWnd_Tag* w) {
    DisplayInst_t* d = display;
    // Window n shows trace feed n % 2, so windows 0 and 2 share one feed and 1 and 3 the other.
    // Without a display the loop ends before its first pass.
    for (int n = 0; d != nullptr && d->updateWindowItem != nullptr && n < NUMBER_OF_WINDOWS; ++n) {
        const MeasWndInst_t* m = d->meas_window[n];
        if (m != nullptr && m->windowType == WND_TRACE && int(fpWindows.traceFeed[n % 2]) == int(w->trace->channel))
            d->updateWindowItem(d, window_t(n), TRACE_LIMITS_UPDATE);
    }
}

// A start value near zero snaps: 0 < v < 4 ns to 0 below 2 ns, else to
// 4 ns; the same below zero.
float snapStart(float v) {
    // A residue left by repeated float steps thus becomes an exact 0. For example 1 ns gives 0,
    // while 2 ns and 3 ns give 4 ns; exactly 4 ns passes unchanged.
    if (v > 0 && v < START_SNAP) return v < START_HALF_SNAP ? 0 : START_SNAP;
    if (v < 0 && v > -START_SNAP) return v > -START_HALF_SNAP ? 0 : -START_SNAP;
    return v;
}

// The next value of item `n` for a step; false when it is refused (a limit,
// the other Y item crossed, no further break point).
bool nextValue(GtcsWnd_Tag* w, int n, bool up, bool autoRepeat, float* next) {
    VHItem_t& item = w->items[n];
    float v = item.value;
    switch (n) {
        case GTCS_MAX_ITEM:
            v = findNextBreakPoint(item, item.value, up);
            // The comparison is strict only towards Min: Max may reach its outer limit but may not
            // equal Min. With Min at 8e-4 W and Max at 1e-3 W, a step down in the watts table
            // proposes 8e-4 and is refused. Written as a negated condition, the test refuses NaN
            // too.
            if (!(v <= item.maxLimit && v > item.minLimit)) return false;
            break;
        case GTCS_MIN_ITEM:
            v = findNextBreakPoint(item, item.value, up);
            if (!(v < item.maxLimit && v >= item.minLimit)) return false;
            break;
        case GTCS_START_ITEM: {
            const float length = w->items[GTCS_LENGTH_ITEM].value;
            // The step scales with the visible length: at 1 ms it is 50 us for a single press and
            // 200 us while the key repeats.
            const float step = autoRepeat ? length / 5 : length / 20;
            v = snapStart(up ? item.value + step : item.value - step);
            // A step past a limit is refused, not shortened, so the start can stop less than one
            // step away from the limit.
            if (!(v >= item.minLimit && v <= item.maxLimit)) return false;
            break;
        }
        case GTCS_LENGTH_ITEM:
            v = findNextBreakPoint(item, item.value, up);
            if (!(v >= item.minLimit && v <= item.maxLimit)) return false;
            break;
        default: handle_assert_error("0", SOURCE, __LINE__); return false;
    }
    // findNextBreakPoint returns its input when the table has no further entry. Treating that as a
    // refusal avoids a state write and an event for an unchanged value.
    if (v == item.value) return false;
    *next = v;
    return true;
}

// The default can stand for the length because nextValue has already refused any unknown item
// before this is reached.
const Is_IdStruct* stateOf(int n) {
    switch (n) {
        case GTCS_MAX_ITEM: return IST_sens_trac_lim_upp;
        case GTCS_MIN_ITEM: return IST_sens_trac_lim_low;
        case GTCS_START_ITEM: return IST_sense_traceStart;
        default: return IST_sense_traceLength;
    }
}

// The dashes hold the place of the readings; updateTrace later hands these same items to
// updateMeasurementCursorData.
void pulseReadings(GtcsWnd_Tag* w) {
    TracePulseValues_t& p = w->pulseValues;
    p.riseTime = skey(w->window, 143, 150, NOT_AVAILABLE);
    p.fallTime = skey(w->window, 143, 164, NOT_AVAILABLE);
    p.riseEdge = skey(w->window, 194, 150, NOT_AVAILABLE);
    p.fallEdge = skey(w->window, 194, 164, NOT_AVAILABLE);
    p.width = skey(w->window, 143, 179, NOT_AVAILABLE);
    p.dutyCycle = skey(w->window, 188, 179, NOT_AVAILABLE);
    p.period = skey(w->window, 143, 194, NOT_AVAILABLE);
    p.freq = skey(w->window, 188, 194, NOT_AVAILABLE);
}

// The numbers are x, y pairs of one continuous stroke. An arrow therefore returns to its tip
// before drawing the shaft, as 127, -22 does in the first pictogram, and the markers end on their
// starting point to close.
void pictograms(GtcsWnd_Tag* w) {
    DsWindow win = w->window;
    w->markerLegends[0] = lines(win, {192, -54, 184, -54, 188, -50, 192, -54}, 18);
    w->markerLegends[1] = lines(win, {192, -40, 184, -40, 188, -36, 192, -40}, 2);
    w->riseTimeLabel = lines(win, {122, -47, 127, -47, 137, -55, 142, -55}, 18);
    w->fallTimeLabel = lines(win, {122, -41, 127, -41, 137, -34, 142, -34}, 2);
    w->pictograms[0] = lines(win, {131, -24, 127, -22, 131, -20, 127, -22, 132, -22}, 1);
    w->pictograms[1] = lines(win, {135, -24, 139, -22, 135, -20, 139, -22, 134, -22}, 1);
    w->pictograms[2] = lines(win, {122, -18, 124, -18, 127, -27, 140, -27, 142, -18, 144, -18}, 5);
    w->pictograms[3] = lines(win, {128, -11, 125, -9, 139, -9, 136, -11}, 1);
    w->pictograms[4] = lines(win, {128, -7, 125, -9, 139, -9, 136, -7}, 1);
    w->pictograms[5] = lines(win, {122, -4, 123, -4, 125, -15, 131, -15, 133, -4, 139, -4, 141, -15, 142, -15}, 5);
}

// Only the fixed outer limits are read here, once, when the window is initialised. Max's lower and
// Min's upper limit are each other's values and come from readScale, as do the Y break points,
// which depend on the trace's units.
void readLimits(GtcsWnd_Tag* w) {
    VHItem_t* i = w->items;
    i[GTCS_MAX_ITEM].maxLimit = float(istReadF64(IST_sens_trac_lim_upp_max, 0));
    i[GTCS_MIN_ITEM].minLimit = float(istReadF64(IST_sens_trac_lim_low_min, 0));
    i[GTCS_START_ITEM].minLimit = float(istReadF64(IST_sense_traceStart_min, 0));
    i[GTCS_START_ITEM].maxLimit = float(istReadF64(IST_sense_traceStart_max, 0));
    i[GTCS_LENGTH_ITEM].minLimit = float(istReadF64(IST_sense_traceLength_min, 0));
    i[GTCS_LENGTH_ITEM].maxLimit = float(istReadF64(IST_sense_traceLength_max, 0));
    // The table and its count belong together: a count larger than the table would make
    // findNextBreakPoint read past its end.
    i[GTCS_LENGTH_ITEM].breakPoints = traceLengthBreakPoints;
    i[GTCS_LENGTH_ITEM].noOfBreakPoints = 25;
}

void initialise(ScreenWndInst_t* s) {
    GtcsWnd_Tag* w = gtcs(s);
    w->dataEntry->initialise(w->dataEntry, CURSOR{0, 0, GTCS_ITEMS, 1, w->grid}, 0, w->gridInfo, GTCS_ITEMS);
    // The window has to exist before the trace, readings and frames, which are all created in it.
    // It is hidden straight away and stays so until a show.
    w->window = velloch_createWindow(fpWindows.rootWindow, 0, 17, GTCS_WIDTH, GTCS_HEIGHT);
    velloch_background(w->window, PEN_LIGHT_GREY);
    velloch_hide(w->window);
    cursoredTraceWnd_initialise(w->trace, w->window, GTCS_WND);
    smallTraceSetupWindow = velloch_createWindow(w->window, 2, 1, 116, 60);
    velloch_background(smallTraceSetupWindow, PEN_LIGHT_GREY);
    // The form places its fields from the window's top, the value boxes
    // (windows of their own) too.
    velloch_setAnchor(smallTraceSetupWindow, LEFT_TOP);
    pulseReadings(w);
    pictograms(w);
    w->panelInnerFrame = frame(w->window, GTCS_WIDTH, 120, -1, 235, -59, FRAME_PEN);
    // The outer frame would reach x 236: it ends at the window's edge.
    w->panelOuterFrame = frame(w->window, GTCS_WIDTH, 119, 0, 236, -60, DIMMED_PEN);
    readLimits(w);
}

// Its X start and scale follow the time base.
void followScale(GtcsWnd_Tag* w) { gtcsWnd_updateScaleInfo(channel_t(w->channel)); }

// Replaces the destroy slot filled by makeCursoredWindow, which frees the trace and the record but
// knows nothing of the data entry. The record goes last, since it holds the pointers to both.
void destroy(ScreenWndInst_t* s) {
    GtcsWnd_Tag* w = gtcs(s);
    cursoredTraceWnd_delete(w->trace);
    dataEntryWnd_delete(w->dataEntry);
    delete w;
}

void postScale(ScreenWndInst_t* s, channel_t channel) {
    CursoredTraceWndInst_t* t = screenWnd_cursoredTrace(s);
    if (t == nullptr) return;
    // Flag and channel are written under one lock, so a reader holding the same lock gets a
    // matching pair. There is room for one request: a second post before the first is served
    // overwrites its channel.
    std::lock_guard<std::mutex> lock(t->postedLock);
    t->scalePosted = true;
    t->scaleChannel = channel;
}

}  // namespace

// Both searches compare strictly, so the value need not be in the table: 3e-6 goes up to 4e-6 or
// down to 2e-6, and 4e-6 itself goes up to 8e-6. With no table or no further entry the value comes
// back unchanged.
float findNextBreakPoint(const VHItem_t& item, float value, bool next) {
    if (item.breakPoints == nullptr) return value;
    if (next) {
        for (uint16_t i = 0; i < item.noOfBreakPoints; ++i)
            if (item.breakPoints[i] > value) return item.breakPoints[i];
        return value;
    }
    // The index is signed so that it can pass below 0 and end the loop; with an empty table it
    // starts at -1.
    for (int i = int(item.noOfBreakPoints) - 1; i >= 0; --i)
        if (item.breakPoints[i] < value) return item.breakPoints[i];
    return value;
}

uint16_t gtcsWnd_getItemColor(DataEntryWndInst_t* base, uint16_t item) {
    if (item >= GTCS_ITEMS) {
        handle_assert_error("0", SOURCE, __LINE__);
        return DE_PEN_ENABLED;
    }
    if (item != base->cursorPosition) return DE_PEN_ENABLED;
    // Asking for a colour can have a side effect: if the cursor stands on a disabled item, the
    // data entry is told to adjust its cursor position. This call still returns the cursor pen.
    if (!base->isItemEnabled(base, item)) base->adjustCursorPosition(base);
    return DE_PEN_CURSOR;
}

ScreenWndInst_t* gtcsWnd_create() {
    auto* this_inst =
        makeCursoredWindow<GtcsWnd_Tag, followScale, redrawTraceLimits>("gtcsWnd", TRACE_WIDTH, TRACE_HEIGHT);
    if (this_inst == nullptr) return nullptr;
    this_inst->dataEntry = dataEntryWnd_create(this_inst);
    // The trace already belongs to the record, so both must be released here; the data entry was
    // never made.
    if (this_inst->dataEntry == nullptr) {
        cursoredTraceWnd_delete(this_inst->trace);
        delete this_inst;
        return nullptr;
    }
    this_inst->dataEntry->getItemColor = gtcsWnd_getItemColor;
    for (int i = 0; i < GTCS_ITEMS; ++i)
        std::snprintf(this_inst->activeItems[i].labelString, sizeof this_inst->activeItems[i].labelString, "%s",
                      scaleLabels[i]);
    this_inst->initialise = initialise;
    this_inst->show = show;
    this_inst->updateTrace = updateTrace;
    this_inst->updateMeasurement = [](ScreenWndInst_t*) {};
    this_inst->destroy = destroy;   // with its data entry
    return this_inst;
}

void gtcsWnd_changeGate(ScreenWndInst_t* s, int gate) {
    if (s == nullptr) return;
    // The callback is empty because nothing in this window beyond what changeGate itself redraws
    // is refreshed for a new gate.
    changeGate(gtcs(s)->trace, gate, [] {});
}

void gtcsWnd_changeActiveItem(ScreenWndInst_t* s, int direction, bool autoRepeat) {
    if (s == nullptr) return;
    GtcsWnd_Tag* w = gtcs(s);
    CursoredTraceWndInst_t* t = w->trace;
    const int n = w->dataEntry->cursorPosition;
    pell_printf("Active Item: %i\n", n);
    float v = 0;
    // A refused step leaves before the item, the state or the event cache is touched. Any
    // direction other than the up arrow counts as down.
    if (!nextValue(w, n, direction == KEY_UP_ARROW, autoRepeat, &v)) return;
    w->items[n].value = v;
    // Carries the new value to the other Y item's limit, which nextValue checks on the next step.
    if (n == GTCS_MAX_ITEM) w->items[GTCS_MIN_ITEM].maxLimit = v;
    if (n == GTCS_MIN_ITEM) w->items[GTCS_MAX_ITEM].minLimit = v;
    if (n == GTCS_START_ITEM || n == GTCS_LENGTH_ITEM) {
        // The cursors go to the new scale at once, the trace drawn again
        // where they stood.
        const int32_t old[2] = {t->cursors[0].position, t->cursors[1].position};
        // Takes both values from the items, so the one just stepped must already be stored. The
        // old cursor positions are copied beforehand because this call moves the cursors.
        placeTimeBase(t, w->items[GTCS_START_ITEM].value, w->items[GTCS_LENGTH_ITEM].value, true);
        for (int32_t p : old) cursoredTraceWnd_redrawTrace(t, int16_t(p), int16_t(p + 1));
    }
    // The state is written before the event, which goes out at once when the key is not repeating,
    // so the new value is already in place by then.
    IstSafeWriteFloat64(stateOf(n), v, Is_Index(t->channel));
    batchTriggerParams(w->eventCache, t->channel, autoRepeat, false);
}

// During a repeat only every countMax-th step sends an event; without this call the steps after
// the last one sent would stay held.
void gtcsWnd_onAutoRepeatOff(ScreenWndInst_t* s) {
    if (s != nullptr) flushTriggerParams(gtcs(s)->eventCache, false);
}

// Both cursored windows get the request, whichever one caused the change, and nothing is drawn in
// the caller's context.
void gtcsWnd_updateScaleInfo(channel_t channel) {
    if (display == nullptr) return;
    postScale(display->tagsWnd, channel);
    postScale(display->gtcsWnd, channel);
}
