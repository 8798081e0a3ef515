// What the trace control windows share inside the display: the channel
// they show, their drawing helpers, the gate their cursors write and the
// channel events they send or batch while a key repeats.
#pragma once

#include <initializer_list>
#include <new>

#include "src/display/display.h"
#include "src/display/tracectrlwnd.h"
#include "src/display/trace_readings.h"
#include "src/display/velloch.h"
#include "src/display/window_helpers.h"
#include "src/utils/assert_error.h"

namespace tracectrl {

inline constexpr const char* SOURCE = "src/display/tracectrlwnd";
inline constexpr int KEY_LEFT_ARROW = 94, KEY_UP_ARROW = 93;
inline constexpr const char* NOT_AVAILABLE = "------";
inline constexpr PenId CURSOR_PEN = PEN_GREEN, DIMMED_PEN = PEN_GREY, FRAME_PEN = PEN_WHITE;
// A cursor's title: inverse while its cursor is the active one.
inline constexpr PenId ACTIVE_TITLE_PEN = PEN_INVERSE, TITLE_PEN = PEN_BLACK;

Channel* channelOf(const CursoredTraceWndInst_t* t);
trigger_source_t triggerSourceOf(channel_t c);
acquisitionMode_t acquisitionModeOf(channel_t c);
const ChannelAB* peakChannelOf(const CursoredTraceWndInst_t* t);
// The units of the window's trace (dBm without a channel).
inline TraceUnit traceUnitsOf(const CursoredTraceWndInst_t* t) {
    const Channel* c = channelOf(t);
    return c != nullptr ? c->traceData.units : TraceUnit::dBm;
}
inline bool wattsTrace(const CursoredTraceWndInst_t* t) { return !traceUnitsLogarithmic(traceUnitsOf(t)); }
// The gate the menus chose (IST_traceCtrl_gateNo, 1 to 4; 1 for anything else).
int shownGate();
// The channel's trigger stopped (idle, single shot or continuous).
bool triggerStopped(const Channel* c);

// The start of a cursored window's show on `channel`: the measurement
// windows under `window` hidden, the channel recorded in the window and its
// trace, the trace parameters told of the trace's width x height, the trace
// restarted, its scale drawn and whether the trigger stands still read.
void showOnChannel(ScreenWnd_Tag* w, DsWindow window, CursoredTraceWndInst_t* t, int channel, int width,
                   int height);
// The end of its show: the trigger source drawn, `window` shown and the
// screen visible.
void endShow(ScreenWnd_Tag* w, DsWindow window, CursoredTraceWndInst_t* t);


// The cursors (or trigger points) at their pixels of a time base.
void placeTimeBase(CursoredTraceWndInst_t* t, double start, double length, bool force);

Item lines(DsWindow w, std::initializer_list<int> xy, PenId pen);
// A closed frame clipped to a window `width` wide: nothing drawn outside it.
Item frame(DsWindow w, int width, int x0, int y0, int x1, int y1, PenId pen);
Item skey(DsWindow w, int x, int y, const char* text, AnchorPoint ref = LEFT_TOP, AnchorPoint anchor = LEFT_TOP);
void setText(Item item, const char* text);
void setTime(Item item, float seconds);
void setPower(Item item, double watts, TraceReadingUnit units);

// The measurements of the gate the trace shows (null without a channel).
const peak_measurements_t* gateMeasurementsOf(const CursoredTraceWndInst_t* t);
// The gate's average, peak and peak-to-average in the trace's units, in
// the panel between the cursors.
void setGateReadings(const CursoredTraceWndInst_t* t, const peak_measurements_t& m, DataBtwnCursors_t& between);

// A change of the gate shown: the trace's gate and its feed label ("A1"),
// then what the window shows of the gate (`readings`), then the cursors
// and trigger points placed again and, in cursor mode, the trace drawn
// again whole.
template <class Readings>
void changeGate(CursoredTraceWndInst_t* t, int gate, Readings&& readings) {
    t->gate = uint8_t(gate);
    const char feed[3] = {char('A' + t->channel), char('0' + gate), 0};
    setText(t->trigFeedLabel, feed);
    readings();
    cursoredTraceWnd_updateCursorsTrigPoints(t, false);
    if (t->editingMode == CURSOR_MODE) cursoredTraceWnd_redrawTrace(t, 0, int16_t(t->dataLength));
}

// Cursor `cursor` (CURSOR_2, else CURSOR_1) made the active one: the
// trace's, its frames drawn again by `drawFrames`, the titles "1" and "2"
// in the active and the other title pen, and the screen's copy.
template <class Window>
void activateCursor(Window* w, int cursor, void (*drawFrames)(Window*)) {
    const Cursor_t n = cursor == CURSOR_2 ? CURSOR_2 : CURSOR_1;
    w->trace->activeCursor = n;
    drawFrames(w);
    velloch_pen(w->cursors[n].title, ACTIVE_TITLE_PEN);
    velloch_pen(w->cursors[1 - n].title, TITLE_PEN);
    setText(w->cursors[0].title, "1");
    setText(w->cursors[1].title, "2");
    cursoredTraceWnd_setActiveCursor(w->trace, n);
    w->activeCursor = n;
}

// A gate cursor's step by a key: false at its limit.  Else the trace under
// its former place is drawn again, the stepped cursor's end of the gate
// takes the time of its new pixel while the other end keeps its time, the
// panels show the gate's start, end and length (their texts redrawn) and
// `gate` holds the gate's start and length.
struct GateTimes {
    double start, length;
};
bool moveGateCursor(CursoredTraceWndInst_t* t, int direction, bool autoRepeat, DataAtCursor_t cursors[2],
                    DataBtwnCursors_t* between, GateTimes* gate);
// The gate written to the state for the trace's channel and gate, and the
// channel asked to measure it again.
void writeGate(CursoredTraceWndInst_t* t, const GateTimes& gate);

// The other channel of the pair the trigger settings are shared with: B
// for A, A for any other.
channel_t pairedChannel(channel_t c);
// TRIGGER_PARAM_EVENT to `c` with its data invalidated first, and, with
// `withPaired`, the same to the paired channel when that one triggers on a
// real source.
void sendTriggerParams(channel_t c, bool withPaired);
// One step of a repeating key: the first records the event, every
// countMax-th sends it; without a repeat the event goes at once.
void batchTriggerParams(EventCache_t& cache, channel_t c, bool autoRepeat, bool withPaired);
// The repeat ended: an event still held goes now.
void flushTriggerParams(EventCache_t& cache, bool withPaired);

// What a cursored window's hide does after its own: nothing.
template <class Window>
void nothingAfterHide(Window*) {}

// The head every cursored trace window's creator shares: the record made
// (an assertion where memory runs out) with its cursored trace laid out for
// `width` x `height` pixels (no trace: nothing made), its name and the slots
// every such window fills alike: the trigger-mode update and the requests
// served on its trace, the cursors and trigger points moved on it (after
// which followScale redraws what follows the time base), the hide (its
// window and the trace's items hidden, then afterHide, then with a restore
// the measurement windows back) and the trace and record deleted at its end.
template <class Window, void (*followScale)(Window*), void (*afterHide)(Window*) = nothingAfterHide<Window>>
Window* makeCursoredWindow(const char* name, int32_t width, int32_t height) {
    auto* w = new (std::nothrow) Window{};
    if (w == nullptr) {
        handle_assert_error("this_inst != NULL", SOURCE, __LINE__);
        return nullptr;
    }
    w->trace = cursoredTraceWnd_create();
    if (w->trace == nullptr) {
        delete w;
        return nullptr;
    }
    w->trace->traceTag = traceLayoutTag(width, height);
    w->gateCtrl = w->trace->gateCtrl;
    w->name = name;
    w->trigModeUpdate = [](ScreenWndInst_t* s, const Is_IdStruct* ist) {
        cursoredTraceWnd_trigModeUpdate(static_cast<Window*>(s)->trace, ist);
    };
    w->serveRequests = [](ScreenWndInst_t* s) { cursoredTraceWnd_serve(static_cast<Window*>(s)->trace); };
    w->moveCursorsTrigPoints = [](ScreenWndInst_t* s, float start, float length) {
        cursoredTraceWnd_moveCursorsTrigPoints(static_cast<Window*>(s)->trace, start, length);
        followScale(static_cast<Window*>(s));
    };
    w->hide = [](ScreenWndInst_t* s, bool restore) {
        auto* window = static_cast<Window*>(s);
        velloch_hide(window->window);
        window->isVisible = false;
        cursoredTraceWnd_onWindowHide(window->trace);
        afterHide(window);
        if (restore) display_restoreMeasurementWindows();
    };
    w->destroy = [](ScreenWndInst_t* s) {
        auto* window = static_cast<Window*>(s);
        cursoredTraceWnd_delete(window->trace);
        delete window;
    };
    return w;
}

}  // namespace tracectrl
