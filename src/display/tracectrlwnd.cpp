/*
 * Draws a channel's power trace with its two gate cursors or its trigger marks, and runs the
 * full-screen trace window built on it. Key steps move a cursor by pixels, turn the new pixel into
 * gate times, show them and then write them to the state variables. Trace updates copy the
 * channel's points under the task lock, and are accepted when their tag matches the window's
 * layout. Time-base and scale changes are posted under a mutex and drawn later by the serve
 * function. One flag, gateCtrl, selects between gate readings and pulse readings throughout.
 */
#include "src/display/tracectrlwnd.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "include/ist_safe_read.h"
#include "include/ist_safe_write.h"
#include "platform/kernel.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/iconfactory.h"
#include "src/display/panel_services.h"
#include "src/display/popupmgr.h"
#include "src/display/trace_readings.h"
#include "src/display/tracectrlwnd_parts.h"
#include "src/display/velloch.h"
#include "src/display/window_helpers.h"
#include "src/meas/meas_state.h"
#include "src/meas/trigger.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"

namespace tracectrl {

constexpr const char* DATA_VALID_MSG = " Settings changed. \n Please re-capture. ";
// Both icon tables are indexed by iconId: 0 for a point left of the trace, 1 for one inside it, 2
// for one to the right. cursoredTraceWnd_positionTrigPoint chooses the index.
constexpr const char* const trigPointIcons[3] = {"!", "\"", "#"};
constexpr const char* const delTrigPointIcons[3] = {"&", "'", "("};
constexpr const char* const trigSourLabel[3] = {"A", "B", "E"};
constexpr const char* const trigSlopeLabel[3] = {"'", "&", "+"};
constexpr PenId TRACE_PEN = PEN_YELLOW, GRATICULE_PEN = PEN_MID_GREY, LABEL_BG = 50;
constexpr FontId FEED_FONT = 1, TRIG_ICON_FONT = 8, TRIG_POINT_FONT = 9;
constexpr int32_t TRIG_POINT_HALF = 5;   // half the width of a trigger point's mark

Channel* channelOf(const CursoredTraceWndInst_t* t) { return display_channel(t->channel); }
// The panel service is asked first, and the state variable is read when no service is installed.
// acquisitionModeOf follows the same rule.
trigger_source_t triggerSourceOf(channel_t c) {
    const auto& s = display_panelServices;
    return s.triggerSource != nullptr ? s.triggerSource(c) : trigger_source_t(istReadEnum(IST_trig_source, c, INTernal1));
}
acquisitionMode_t acquisitionModeOf(channel_t c) {
    const auto& s = display_panelServices;
    return s.acquisitionMode != nullptr ? s.acquisitionMode(c)
                                        : acquisitionMode_t(istReadEnum(IST_acquisitionMode, c, ACQ_FREE_RUN));
}
const ChannelAB* peakChannelOf(const CursoredTraceWndInst_t* t) {
    return display_panelServices.peakChannel != nullptr ? display_panelServices.peakChannel(t->channel) : nullptr;
}

Item lines(DsWindow w, std::initializer_list<int> xy, PenId pen) {
    // The list holds x, y pairs, so the point count is half its size; an odd number of values
    // would drop the last one.
    std::vector<DcUnits> points(xy.begin(), xy.end());
    const Item item = velloch_drawLines(w, points.data(), int16_t(points.size() / 2));
    velloch_pen(item, pen);
    return item;
}
// A closed frame clipped to a window `width` wide: nothing drawn outside it.
Item frame(DsWindow w, int width, int x0, int y0, int x1, int y1, PenId pen) {
    // Just the x coordinates are clipped: in a 320-pixel window a frame asked to reach 329 ends at
    // 319, while y passes through as given.
    const int right = width - 1;
    x0 = x0 > right ? right : x0;
    x1 = x1 > right ? right : x1;
    return lines(w, {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0}, pen);
}
Item skey(DsWindow w, int x, int y, const char* text, AnchorPoint ref, AnchorPoint anchor) {
    return DrawSkeyFont(w, x, y, text, ref, anchor);
}
void setText(Item item, const char* text) { velloch_reDrawText(item, text); }
void setTime(Item item, float seconds) {
    char text[TRACE_TEXT_SIZE];
    formatTimeReading(seconds, text, sizeof text);
    setText(item, text);
}
void setPower(Item item, double watts, TraceReadingUnit units) {
    char text[TRACE_TEXT_SIZE];
    formatPowerReading(watts, units, text, sizeof text);
    setText(item, text);
}

int shownGate() {
    // A stored number outside 1 to 4 falls back to gate 1, so the result can be used for the gate
    // arrays after subtracting one.
    const auto g = istRead<Qzl_UInt8>(IST_traceCtrl_gateNo, 0, QZL_TYPE_U8, 1);
    return g >= 1 && g <= 4 ? g : 1;
}

bool triggerStopped(const Channel* c) {
    if (c == nullptr || c->trigger == nullptr) return false;
    const trigger_state_t s = c->trigger->trigger_state;
    return s == TRIGGER_IDLE_STOPPED || s == TRIGGER_SINGLE_SHOT_STOPPED || s == TRIGGER_CONTINUOUS_STOPPED;
}

// Graticule: `n` lines across a w x h graph, every w/10 and h/10 pixels.
void graticule(CursoredTraceWndInst_t* t, int w, int h) {
    std::vector<DcUnits> v, hz;
    for (int i = 0; i <= 10; ++i) {
        const int x = i * w / 10, y = -i * h / 10;
        for (int k : {x, 0, 3, 0, i % 2 == 0 ? -h : h, 2}) v.push_back(DcUnits(k));
        (void)y;
    }
    // Vertical: move to each column, stroke the height (up and down in turn).
    std::vector<DcUnits> vert;
    // px and py hold where the pen was left, because each group of three values is a step relative
    // to that point, not an absolute position.
    int px = 0, py = 0;
    for (int i = 0; i <= 10; ++i) {
        // Even columns run upwards and odd ones back down, so the pen is already at the right
        // height for the next column. With w = 320 the second column starts with a step of 32, 0.
        const int x = i * w / 10, y0 = i % 2 == 0 ? 0 : -h, y1 = i % 2 == 0 ? -h : 0;
        for (int k : {x - px, y0 - py, 3, 0, y1 - y0, 2}) vert.push_back(DcUnits(k));
        px = x;
        py = y1;
    }
    // The horizontal lines form a separate drawing with its own starting point, so the pen
    // position carried over from the columns must be cleared.
    px = 0;
    py = 0;
    for (int i = 0; i <= 10; ++i) {
        // The same to-and-fro path turned sideways: even rows run left to right and odd rows
        // return, leaving a purely vertical step between rows. y is negative because the graph
        // counts upwards from its bottom edge.
        const int y = -i * h / 10, x0 = i % 2 == 0 ? 0 : w, x1 = i % 2 == 0 ? w : 0;
        for (int k : {x0 - px, y - py, 3, x1 - x0, 0, 2}) hz.push_back(DcUnits(k));
        px = x1;
        py = y;
    }
    t->graticuleLinesV = drawVectors(t->graphWindow, vert.data(), int16_t(vert.size() / 3));
    t->graticuleLinesH = drawVectors(t->graphWindow, hz.data(), int16_t(hz.size() / 3));
    velloch_pen(t->graticuleLinesV, GRATICULE_PEN);
    velloch_pen(t->graticuleLinesH, GRATICULE_PEN);
}

void makeCursors(CursoredTraceWndInst_t* t, int height, int labelY) {
    for (int n = 0; n < 2; ++n) {
        CursorItem_t& c = t->cursors[n];
        // Each cursor line lives in a window one pixel wide. cursoredTraceWnd_positionCursor moves
        // the cursor by placing this window, while the line inside keeps its x of 0.
        c.line = velloch_createWindow(t->graphWindow, 0, 0, 1, DcUnits(height));
        if (n == 0) {
            velloch_background(c.line, TRANSPARENT_BG);
            tagToPtr(c.line)->flags &= uint16_t(~obOpaque);
        }
        const Item l = lines(c.line, {0, 0, 0, -height}, CURSOR_PEN);
        (void)l;
        c.label = n == 0 ? skey(t->graphWindow, c.position + 40, -labelY, c.labelString, LEFT_TOP, RIGHT_BOTTOM)
                         : skey(t->graphWindow, c.position + 60, -labelY, c.labelString, LEFT_BOTTOM, LEFT_BOTTOM);
        velloch_pen(c.label, CURSOR_PEN);
    }
}

void makeTrigPoints(CursoredTraceWndInst_t* t) {
    t->trigPoints[NORM_TRIG_POINT].icon = trigPointIcons;
    t->trigPoints[DEL_TRIG_POINT].icon = delTrigPointIcons;
    // The two marks start 20 pixels apart and hidden. They first appear when
    // cursoredTraceWnd_positionTrigPoint places them, since that function ends by showing the
    // mark.
    for (int k = 0; k < 2; ++k) {
        TrigPointItem_t& p = t->trigPoints[k];
        p.iconId = 1;
        p.item = velloch_drawTextFont(t->graphWindow, UserUnits(p.position + 20 * k), 14, p.icon[1], LEFT_BOTTOM,
                                      LEFT_TOP, TRIG_POINT_FONT);
        velloch_pen(p.item, CURSOR_PEN);
        velloch_background(p.item, LABEL_BG);
        velloch_hide(p.item);
    }
}

void makeNotice(CursoredTraceWndInst_t* t, int x, int y) {
    // The notice has its own small window over the graph, so cursoredTraceWnd_traceUpdate can show
    // or hide the frame and text together. It starts hidden.
    t->dataValidWnd = velloch_createWindow(t->graphWindow, DcUnits(x), DcUnits(y), 108, 35);
    t->dataValidMsg = skey(t->dataValidWnd, 0, 0, DATA_VALID_MSG, LEFT_CENTER, LEFT_CENTER);
    velloch_pen(t->dataValidMsg, PEN_LIGHT_GREY);
    velloch_hide(t->dataValidWnd);
}

void feedTexts(CursoredTraceWndInst_t* t, int iconX, int sourceX, int iconY, int sourceY) {
    t->trigFeedLabel = velloch_drawTextFont(t->graphWindow, 2, 3, "A1", LEFT_TOP, LEFT_TOP, FEED_FONT);
    t->trigIcon = velloch_drawTextFont(t->graphWindow, UserUnits(iconX), UserUnits(iconY), "'", LEFT_TOP, LEFT_TOP,
                                       TRIG_ICON_FONT);
    t->trigSourceLabel = skey(t->graphWindow, sourceX, sourceY, "A");
    for (Item i : {t->trigFeedLabel, t->trigIcon, t->trigSourceLabel}) {
        velloch_pen(i, DIMMED_PEN);
        velloch_background(i, LABEL_BG);
    }
}

// Needs t->dataLength set beforehand, because the graph is created with that many points. It
// starts as a flat line of zeros, and takeTrace later redraws the same graph item with real data.
void setGraphWindow(CursoredTraceWndInst_t* t, DsWindow parent, int x, int y, int w, int h) {
    t->graphWindow = velloch_createWindow(parent, DcUnits(x), DcUnits(y), DcUnits(w), DcUnits(h));
    velloch_background(t->graphWindow, PEN_BLACK);
    graticule(t, w, h);
    std::vector<UserUnits> zeros(t->dataLength, 0);
    t->graph = velloch_drawGraphY(t->graphWindow, zeros.data(), int16_t(t->dataLength));
    velloch_pen(t->graph, TRACE_PEN);
}

void checkObscuringCursorLabels(CursoredTraceWndInst_t* t, Cursor_t, Cursor_t other) {
    // With the other cursor off the trace there is nothing for the moved label to disturb, so the
    // redraw is skipped. Otherwise both labels are hidden and shown again to repaint them.
    const int32_t p = t->cursors[other].position;
    if (p < 0 || p > t->traceWidth - 1) return;
    for (CursorItem_t& c : t->cursors) {
        velloch_hide(c.label);
        velloch_show(c.label);
    }
}
void checkObscuringTriggerPoints(CursoredTraceWndInst_t* t) {
    for (TrigPointItem_t& p : t->trigPoints) setText(p.item, p.icon[p.iconId]);
}

// Right or left one step (5 while repeating) inside 0 .. W - 1; an
// off-screen position comes back to the edge first.
bool stepPosition(int32_t p, int direction, bool autoRepeat, int32_t width, int32_t* next) {
    // Anything other than KEY_LEFT_ARROW counts as a step to the right. On a false return *next is
    // not written, so the caller must keep its own position.
    if (direction != KEY_LEFT_ARROW) {
        // With a width of 320, a repeat from 314 adds 5 and lands on 319, and from 315 on the step
        // is cut to end at 319 as well. A position of -20 first comes back to 0.
        if (p >= width - 1) return false;
        *next = p < 0 ? 0 : autoRepeat ? (p > width - 6 ? width - 1 : p + 5) : p + 1;
        return true;
    }
    // The mirror case: a repeat from 5 reaches 0, from 3 it is cut to 0, and a position of 400 on
    // a 320-pixel trace first comes back to 319.
    if (p <= 0) return false;
    *next = p > width - 1 ? width - 1 : autoRepeat ? (p > 4 ? p - 5 : 0) : p - 1;
    return true;
}

void placeTimeBase(CursoredTraceWndInst_t* t, double start, double length, bool force) {
    const Channel* c = channelOf(t);
    // cursoredTraceWnd_pixelOf divides by the length, so a zero or negative time base must stop
    // here. The marks then stay where they are.
    if (c == nullptr || length <= 0) return;
    if (t->editingMode == CURSOR_MODE) {
        // The gate as last written (a cursor step, SCPI): the channel takes
        // it into its own record only when it measures the gate again, and
        // a trace drawn before then would put a stepped cursor back.
        const auto index = Is_Index(4 * t->channel + ((t->gate - 1) & 3));
        const double G = istReadF64(IST_sense_timeGatingStart, index);
        const double N = istReadF64(IST_sense_timeGatingLength, index);
        // The second cursor marks start plus length, as the state holds no end time. On a trace
        // from 0 to 100 us across 320 pixels, a gate of 25 us lasting 50 us puts the cursors at 80
        // and 240.
        const auto x1 = cursoredTraceWnd_pixelOf(float(G), start, length, t->traceWidth);
        const auto x2 = cursoredTraceWnd_pixelOf(float(G + N), start, length, t->traceWidth);
        cursoredTraceWnd_positionCursor(t, CURSOR_1, x1, force);
        cursoredTraceWnd_positionCursor(t, CURSOR_2, x2, force);
        return;
    }
    // Without a pixel service the normal trigger mark goes to 0. The delayed mark comes from the
    // time base instead: it stands at time zero, so a 100 us trace starting at -10 us puts it on
    // pixel 32 of 320.
    const int16_t trigPixel =
        display_panelServices.triggerPixel != nullptr ? display_panelServices.triggerPixel(t->channel) : 0;
    cursoredTraceWnd_positionTrigPoint(t, NORM_TRIG_POINT, trigPixel, force);
    cursoredTraceWnd_positionTrigPoint(t, DEL_TRIG_POINT, cursoredTraceWnd_pixelOf(0.0, start, length, t->traceWidth),
                                       force);
}

void updateTriggerIcon(CursoredTraceWndInst_t* t, const char* glyph) { setText(t->trigIcon, glyph); }

const char* slopeGlyph(channel_t c) {
    // The slope is read at index 0 for whichever channel is passed. A value above 2 takes the
    // first glyph, keeping the read inside the table.
    const auto slope = istReadEnum(IST_trig_slope, 0, 0);
    (void)c;
    return trigSlopeLabel[slope <= 2 ? slope : 0];
}

// The pulse panel's snapshot of the channel's transitions (DISP only).
traceTransitionTimes_t ttt;

}  // namespace tracectrl
using namespace tracectrl;

// ---- the pixel rule -----------------------------------------------------------------------------

int32_t cursoredTraceWnd_pixelOf(double t, double start, double length, int32_t width) {
    // Half away from zero on both sides: an exact -64 stays -64 (floor(x - 0.5) would give -65).
    const float x = float(double(width) * (t - start) / length);
    // The result is deliberately left unclipped: a time before the start gives a negative pixel,
    // and start plus length gives the width itself, one past the last pixel. The placing functions
    // use such values to tell on which side a mark lies.
    return int32_t(x >= 0 ? std::floor(x + 0.5f) : -std::floor(-x + 0.5f));
}

// ---- creation and layout ------------------------------------------------------------------------

CursoredTraceWndInst_t* cursoredTraceWnd_create() {
    // The empty braces value-initialise the object, and nothrow makes a failed allocation come
    // back as null. That null is reported and, if the handler returns, passed on to the caller.
    auto* this_inst = new (std::nothrow) CursoredTraceWnd_Tag{};
    if (this_inst == nullptr) handle_assert_error("this_inst != NULL", SOURCE, __LINE__);
    return this_inst;
}
void cursoredTraceWnd_delete(CursoredTraceWndInst_t* t) { delete t; }

// Builds the small 230 by 130 layout inside a parent window. The graph window has to come first,
// since the feed texts, cursors, trigger marks and notice are all created inside it. The caller
// must have set dataLength.
void cursoredTraceWnd_initialise(CursoredTraceWndInst_t* t, DsWindow parent, TraceCtrlWnd_t which) {
    t->whichWindow = which;
    t->traceWidth = which == FULL_TRACE_WND ? 320 : 230;
    setGraphWindow(t, parent, 4, 73, 230, 130);
    // Chosen: the trigger icon's box (44 pixels from x 1 of the glyph) from
    // x 184, not 202, ends inside the 230-pixel graph, a pixel clear of its
    // right edge; the source letter stands in the box's empty upper left
    // corner, off the slope that crosses the box.
    feedTexts(t, 184, 188, 1, 3);
    t->xStartLabel = DrawOmbrel7FontLtLt(parent, 3, 137, "X:Start ");
    t->xStart = DrawOmbrel7FontLtLt(parent, 30, 137, "0.0");
    t->xScaleDiv = DrawOmbrel7FontLtLt(parent, 61, 137, "0.0");
    (void)DrawOmbrel7FontLtLt(parent, 92, 137, "/Div");
    t->yStartLabel = DrawOmbrel7FontLtLt(parent, 113, 137, "Y:Top ");
    t->yStart = DrawOmbrel7FontLtLt(parent, 136, 137, "0.0");
    t->yScaleDiv = DrawOmbrel7FontLtLt(parent, 178, 137, "0.0");
    (void)DrawOmbrel7FontLtLt(parent, 213, 137, "/Div");
    makeCursors(t, 130, 130);
    makeTrigPoints(t);
    makeNotice(t, 57, 40);
}

// ---- the slots ----------------------------------------------------------------------------------

void cursoredTraceWnd_setActiveCursor(CursoredTraceWndInst_t* t, Cursor_t n) {
    // Relies on the two cursors being numbered 0 and 1, so that 1 - n is the other one. The texts
    // are set again after the pens change so that both labels are repainted in their new colours.
    velloch_pen(t->cursors[n].label, CURSOR_PEN);
    velloch_pen(t->cursors[1 - n].label, DIMMED_PEN);
    setText(t->cursors[n].label, t->cursors[n].labelString);
    setText(t->cursors[1 - n].label, t->cursors[1 - n].labelString);
    t->activeCursor = n;
}

// Cursors and trigger marks share the graph, and one set is hidden while the other is in use. The
// trigger marks need no show call here: the forced placement at the end shows them.
void cursoredTraceWnd_setEditingMode(CursoredTraceWndInst_t* t, EditingMode_t m) {
    t->editingMode = m;
    if (m == TRIG_DELAY_MODE) {
        for (CursorItem_t& c : t->cursors) {
            velloch_hide(c.line);
            velloch_hide(c.label);
        }
    } else {
        for (TrigPointItem_t& p : t->trigPoints) velloch_hide(p.item);
        for (CursorItem_t& c : t->cursors) {
            velloch_show(c.line);
            velloch_show(c.label);
        }
    }
    // Force is needed because a mark whose pixel has not changed would otherwise return early from
    // its placing function and stay hidden.
    cursoredTraceWnd_updateCursorsTrigPoints(t, true);
}

void cursoredTraceWnd_updateCursorsTrigPoints(CursoredTraceWndInst_t* t, bool force) {
    const Channel* c = channelOf(t);
    if (c != nullptr) placeTimeBase(t, c->traceData.start, c->traceData.period, force);
}

void cursoredTraceWnd_moveCursorsTrigPoints(CursoredTraceWndInst_t* t, float start, float length) {
    // Only notes the new time base; cursoredTraceWnd_serve does the drawing. A second post before
    // that overwrites the first, so the latest time base wins.
    std::lock_guard<std::mutex> lock(t->postedLock);
    t->posted = true;
    t->postedStart = start;
    t->postedLength = length;
}

void cursoredTraceWnd_serve(CursoredTraceWndInst_t* t) {
    float start = 0, length = 0;
    bool timeBase = false, scale = false;
    channel_t scaleChannel = CHANNEL_A;
    {
        // The posted values are copied and their flags cleared in one locked block, and the
        // drawing follows after the lock is released. A post arriving during the drawing therefore
        // sets its flag again and is kept for the next call.
        std::lock_guard<std::mutex> lock(t->postedLock);
        timeBase = t->posted;
        scale = t->scalePosted;
        t->posted = t->scalePosted = false;
        start = t->postedStart;
        length = t->postedLength;
        scaleChannel = t->scaleChannel;
    }
    if (timeBase) placeTimeBase(t, start, length, true);
    // A scale post for a channel this window is not showing is dropped, as its flag was cleared
    // above. Showing a channel reads the scales afresh in showOnChannel.
    if (scale && scaleChannel == t->channel) updateScaleInfo(t, scaleChannel);
}

// Places a cursor's line and label for pixel x. The position is stored unclipped even when the
// line is held at an edge, so later steps and redraws can still tell that the cursor lies off the
// trace.
void cursoredTraceWnd_positionCursor(CursoredTraceWndInst_t* t, Cursor_t n, int32_t x, bool force) {
    CursorItem_t& c = t->cursors[n];
    // Away from the edges the labels point outwards: cursor 1's ends two pixels left of its line
    // and cursor 2's begins one pixel right of its own, which keeps them apart when the cursors
    // are close.
    const AnchorPoint anchor = n == CURSOR_1 ? RIGHT_TOP : LEFT_TOP;
    const int offset = n == CURSOR_1 ? -2 : 1;
    const int32_t w = t->traceWidth;
    if (x == c.position && !force) return;
    c.position = x;
    setText(c.label, c.labelString);
    // Left of the trace the line is parked on pixel 0, with the label just inside the edge.
    if (x < 0) {
        velloch_place(c.label, 5, 10, LEFT_BOTTOM, anchor);
        velloch_place(c.line, 0, 0, LEFT_TOP, LEFT_TOP);
        return;
    }
    if (x > w) {
        velloch_place(c.label, 0, 10, RIGHT_BOTTOM, anchor);
        velloch_place(c.line, DcUnits(w), 0, LEFT_TOP, LEFT_TOP);
        return;
    }
    // Near the right edge an outward label of cursor 2 would run out of the graph, so it is pinned
    // at w - 6. Cursor 1's label moves to height 20 instead of 10, leaving room for both. With w =
    // 320 this covers x from 314 to 320.
    if (x >= w - 6) {
        if (n == CURSOR_2) velloch_place(c.label, DcUnits(w - 6), 10, LEFT_BOTTOM, anchor);
        else velloch_place(c.label, DcUnits(x < w - 1 ? x - 2 : w - 3), 20, LEFT_BOTTOM, anchor);
    } else if (x <= 6) {
        // The left edge mirrors this: cursor 1's label is pinned at 5, and cursor 2's keeps
        // following its line but at height 20.
        if (n == CURSOR_2) velloch_place(c.label, DcUnits(x + 1), 20, LEFT_BOTTOM, anchor);
        else velloch_place(c.label, 5, 10, LEFT_BOTTOM, anchor);
    } else {
        velloch_place(c.label, DcUnits(x + offset), 10, LEFT_BOTTOM, anchor);
    }
    velloch_place(c.line, DcUnits(x), 0, LEFT_TOP, LEFT_TOP);
}

void cursoredTraceWnd_positionTrigPoint(CursoredTraceWndInst_t* t, TrigPoint_t k, int32_t x, bool force) {
    TrigPointItem_t& p = t->trigPoints[k];
    const int32_t w = t->traceWidth;
    // An unchanged mark is neither redrawn nor shown, so a caller that has hidden it must pass
    // force.
    if (x == p.position && !force) return;
    p.position = x;
    if (x < 0) {
        // The icon index is chosen together with the placement. The glyph itself changes when
        // checkObscuringTriggerPoints sets both texts again below.
        p.iconId = 0;
        velloch_place(p.item, 0, 14, LEFT_BOTTOM, LEFT_TOP);
    } else if (x < w) {
        // Chosen: within half a mark of an edge the mark stands against
        // that edge, whole inside the graph, not centred half out of it.
        p.iconId = 1;
        if (x < TRIG_POINT_HALF) velloch_place(p.item, 0, 14, LEFT_BOTTOM, LEFT_TOP);
        else if (x > w - 1 - TRIG_POINT_HALF) velloch_place(p.item, DcUnits(w - 1), 14, LEFT_BOTTOM, RIGHT_TOP);
        else velloch_place(p.item, DcUnits(x), 14, LEFT_BOTTOM, CENTER_TOP);
    } else {
        p.iconId = 2;
        velloch_place(p.item, DcUnits(w - 2), 14, LEFT_BOTTOM, RIGHT_TOP);
    }
    // Both marks are repainted, not just the moved one, since the two may overlap.
    checkObscuringTriggerPoints(t);
    velloch_show(p.item);
}

// Steps one cursor and keeps cursor 1 from passing cursor 2 by pushing the other along. Returns
// false, with nothing moved, when the cursor already stands at the edge it is heading for.
bool cursoredTraceWnd_cursorMove(CursoredTraceWndInst_t* t, Cursor_t n, int direction, bool autoRepeat) {
    const Cursor_t other = n == CURSOR_1 ? CURSOR_2 : CURSOR_1;
    const int32_t p = t->cursors[n].position;
    // Remembered before the move, because coinciding cursors that part need the one left behind to
    // be redrawn.
    const bool equalBefore = p == t->cursors[other].position;
    int32_t next = p;
    if (!stepPosition(p, direction, autoRepeat, t->traceWidth, &next)) return false;
    cursoredTraceWnd_positionCursor(t, n, next, false);
    // With both cursors at 100, a right step of cursor 1 takes both to 101. The next line does the
    // same for cursor 2 moving left.
    if (n == CURSOR_1 && next > t->cursors[CURSOR_2].position) cursoredTraceWnd_positionCursor(t, CURSOR_2, next, false);
    if (n == CURSOR_2 && t->cursors[CURSOR_1].position > next) cursoredTraceWnd_positionCursor(t, CURSOR_1, next, false);
    checkObscuringCursorLabels(t, n, other);
    // If cursor 2 steps from 100 to 101 while cursor 1 stays at 100, cursor 1 is placed again. Its
    // position has not changed, so the call has to be forced.
    if (equalBefore && t->cursors[n].position != t->cursors[other].position)
        cursoredTraceWnd_positionCursor(t, other, t->cursors[other].position, true);
    return true;
}

// Moves the delayed trigger's mark on the screen and nothing else: no delay is calculated or
// written here. The caller learns from the return value whether a step took place.
bool cursoredTraceWnd_trigDelayMove(CursoredTraceWndInst_t* t, int direction, bool autoRepeat) {
    int32_t next = 0;
    if (!stepPosition(t->trigPoints[DEL_TRIG_POINT].position, direction, autoRepeat, t->traceWidth, &next))
        return false;
    cursoredTraceWnd_positionTrigPoint(t, DEL_TRIG_POINT, next, false);
    return true;
}

int32_t cursoredTraceWnd_delayedTrigPointMove(int direction, bool autoRepeat) {
    // Gives the signed pixel step alone, -5, -1, 1 or 5, without looking at a window or stopping
    // at an edge.
    const int32_t step = autoRepeat ? 5 : 1;
    return direction == KEY_LEFT_ARROW ? -step : step;
}

void cursoredTraceWnd_redrawCursors(CursoredTraceWndInst_t* t) {
    for (CursorItem_t& c : t->cursors) {
        // A cursor held at the edge for an off-trace position is skipped. The others are hidden
        // and shown so that they are painted again over a freshly drawn trace.
        if (c.position < 0 || c.position > t->traceWidth - 1) continue;
        velloch_hide(c.line);
        velloch_hide(c.label);
        velloch_show(c.line);
        velloch_show(c.label);
    }
}

void cursoredTraceWnd_redrawTrace(CursoredTraceWndInst_t* t, int16_t start, int16_t end) {
    // An end outside the data is replaced by the end of the data, and a start outside it by 0. For
    // 320 points, a request for 318 to 323 redraws 318 to 320, and one for -3 to 2 redraws 0 to 2.
    const int16_t s = start >= 0 && start <= int16_t(t->dataLength) ? start : 0;
    const int16_t e = end >= 0 && end <= int16_t(t->dataLength) ? end : int16_t(t->dataLength);
    // The original start and end are compared as well as the corrected ones, so a reversed request
    // is ignored instead of growing into a full redraw. Before a trace has been accepted there are
    // no points worth drawing.
    if (!(start < end) || !t->traceDrawn || s >= e) return;
    velloch_hide(t->graph);
    velloch_reDrawSubGraph(t->graph, t->traceData.data() + s, s, int16_t(e - s));
    velloch_show(t->graph);
}

namespace {
// The channel's display trace into the window's own and drawn when it was
// made for this layout; the window's left as it was for another layout.
// The channel's task publishes the tag and the points without a switch
// between them: with the tasks held off they are read as one.
void takeTrace(CursoredTraceWndInst_t* t) {
    const Channel* c = channelOf(t);
    const ChannelAB* ab = peakChannelOf(t);
    if (c == nullptr || ab == nullptr) return;
    // The lock spans the tag test and the copy; releasing it between them would let points for
    // another layout in under a matching tag. The drawing waits until after taskUnlock, to keep
    // the locked stretch short.
    taskLock();
    const bool ours = int32_t(ab->displayTraceTag) == t->traceTag;
    if (ours) std::memcpy(t->traceData.data(), c->displayTraceData, sizeof t->traceData);
    taskUnlock();
    if (!ours) return;
    // From here on partial redraws and edge markers may use traceData, which both check through
    // this flag.
    t->traceDrawn = true;
    velloch_hide(t->graph);
    velloch_reDrawSubGraph(t->graph, t->traceData.data(), 0, int16_t(t->dataLength));
    velloch_show(t->graph);
}
}  // namespace

void cursoredTraceWnd_restartTrace(CursoredTraceWndInst_t* t) {
    // The flag is cleared and the graph hidden before a new trace is sought, so points from the
    // previous channel or layout are not shown while the matching one is awaited.
    t->traceDrawn = false;
    velloch_hide(t->graph);
    takeTrace(t);
}

void cursoredTraceWnd_traceUpdate(CursoredTraceWndInst_t* t) {
    // The edge markers belong to the old trace and go first. Their handles are zeroed so that
    // edgeMarker and showItems do not touch destroyed items.
    for (Item* marker : {&t->riseTimeDiamond, &t->fallTimeDiamond}) {
        if (*marker != 0) velloch_destroyObject(*marker);
        *marker = 0;
    }
    const Channel* c = channelOf(t);
    if (c == nullptr) return;
    // With the trigger stopped, no valid data and no measurement running, no new trace is on its
    // way: the notice is shown and the old trace stays on screen. Any other state hides the notice
    // and takes the channel's trace.
    if (t->trigStopped && !c->dataValid && !c->measurement_in_progress) {
        velloch_show(t->dataValidWnd);
        t->dataValid = false;
        return;
    }
    velloch_hide(t->dataValidWnd);
    t->dataValid = true;
    takeTrace(t);
    // In trigger-delay mode the marks may have a new pixel, so they are placed again. With gate
    // cursors the positions stand, and they just need painting over the new trace.
    if (t->editingMode == TRIG_DELAY_MODE) cursoredTraceWnd_updateCursorsTrigPoints(t, false);
    else if (t->gateCtrl) cursoredTraceWnd_redrawCursors(t);
}

// Reacts to two state variables, told apart by their descriptor's address: the acquisition mode
// and the trigger slope. A call for any other variable changes nothing.
void cursoredTraceWnd_trigModeUpdate(CursoredTraceWndInst_t* t, const Is_IdStruct* ist) {
    if (ist == IST_acquisitionMode) {
        const acquisitionMode_t mode = acquisitionModeOf(t->channel);
        const Channel* c = channelOf(t);
        const trigger_state_t s = c != nullptr && c->trigger != nullptr ? c->trigger->trigger_state : TRIGGER_IDLE;
        // Free run leaves the icon and the source letter as they are.
        if (mode == ACQ_FREE_RUN) return;
        // A single-shot channel that is merely idle gets the same glyph as a stopped one. In the
        // other triggered modes the icon changes to it when the trigger state is one of the
        // stopped ones.
        if (mode == ACQ_SINGLE_TRIG &&
            (s == TRIGGER_IDLE || s == TRIGGER_IDLE_STOPPED || s == TRIGGER_SINGLE_SHOT_STOPPED)) {
            updateTriggerIcon(t, "(");
            return;
        }
        if (triggerStopped(c)) {
            updateTriggerIcon(t, "(");
            return;
        }
        const trigger_source_t src = triggerSourceOf(t->channel);
        // An armed trigger shows its slope and source. A source outside these four leaves both the
        // icon and the letter untouched.
        if (src == INTernal || src == INTernal1 || src == INTernal2 || src == EXTernal) {
            updateTriggerIcon(t, slopeGlyph(t->channel));
            cursoredTraceWnd_updateTrigSource(t);
        }
        return;
    }
    if (ist == IST_trig_slope) updateTriggerIcon(t, slopeGlyph(t->channel));
}

void cursoredTraceWnd_updateTrigSource(CursoredTraceWndInst_t* t) {
    // INTernal names no channel, so the letter follows the channel shown: B for channel B and A
    // for the rest. An unlisted source keeps the letter already there.
    const trigger_source_t src = triggerSourceOf(t->channel);
    if (src == INTernal1) setText(t->trigSourceLabel, trigSourLabel[0]);
    else if (src == INTernal2) setText(t->trigSourceLabel, trigSourLabel[1]);
    else if (src == EXTernal) setText(t->trigSourceLabel, trigSourLabel[2]);
    else if (src == INTernal) setText(t->trigSourceLabel, trigSourLabel[t->channel == CHANNEL_B ? 1 : 0]);   // chosen
}

namespace {
void edgeMarker(CursoredTraceWndInst_t* t, Item* marker, int32_t m, PenId pen) {
    // The old marker is destroyed before the checks, so passing -1 is the way to remove a marker
    // without drawing a new one.
    if (*marker != 0) velloch_destroyObject(*marker);
    *marker = 0;
    // The marker sits on the trace itself, so its height is read from traceData. That needs an
    // accepted trace and an index inside it.
    if (m < 0 || m >= int32_t(t->dataLength) || !t->traceDrawn) return;
    const int v = int(t->traceData[size_t(m)]);
    *marker = lines(t->graphWindow, {m, -v, m + 4, -v - 4, m - 4, -v - 4, m, -v}, pen);
    // For m = 100 and a trace height of 50 the outline runs 100,-50 to 104,-54 to 96,-54 and back:
    // a triangle standing on its point at the curve.
    velloch_show(*marker);
}
}  // namespace

// Pen 18 for the rising edge and pen 2 for the falling one match the sample markers drawn in the
// full-trace window's pulse panel, which is how a user tells them apart.
void cursoredTraceWnd_riseTimeMidPointUpdate(CursoredTraceWndInst_t* t, int32_t m) {
    edgeMarker(t, &t->riseTimeDiamond, m, 18);
}
void cursoredTraceWnd_fallTimeMidPointUpdate(CursoredTraceWndInst_t* t, int32_t m) {
    edgeMarker(t, &t->fallTimeDiamond, m, 2);
}

void cursoredTraceWnd_onWindowHide(CursoredTraceWndInst_t* t) {
    Channel* c = channelOf(t);
    // Publishes the new-measurement topic through the channel's own subject as the window goes,
    // with each link checked because a channel may have no subject or no notify function.
    if (c != nullptr && c->subject != nullptr && c->subject->notify != nullptr)
        c->subject->notify(c->subject, Topic_t{CHAN_NEW_MEASUREMENT_TOPIC, c});
}

// ---- the shared panels --------------------------------------------------------------------------

void updateScaleInfo(CursoredTraceWndInst_t* t, channel_t channel) {
    // The values are read for the channel passed in, whereas the choice between watts and dB
    // depends on the window's trace. cursoredTraceWnd_serve makes sure the two are the same
    // channel.
    const int feed = channel;
    const double top = istReadF64(IST_sens_trac_lim_upp, feed);
    const double yScale = istReadF64(IST_sense_traceYScaleDiv, feed);
    const double xScale = istReadF64(IST_sense_traceXScaleDiv, feed);
    const double xStart = istReadF64(IST_sense_traceStart, feed);
    char text[TRACE_TEXT_SIZE];
    if (wattsTrace(t)) {
        formatPowerReading(top, TraceReadingUnit::watts, text, sizeof text);
        setText(t->yStart, text);
        formatPowerReading(yScale, TraceReadingUnit::watts, text, sizeof text);
        setText(t->yScaleDiv, text);
    } else {
        formatPowerReading(top, TraceReadingUnit::dBm, text, sizeof text);
        setText(t->yStart, text);
        // The scale needs formatScaleReading, not formatPowerReading with dB: it is stored with
        // the 30 dB offset, so 0.01 has to read as 10.00 dB.
        formatScaleReading(yScale, TraceReadingUnit::dB, text, sizeof text);
        setText(t->yScaleDiv, text);
    }
    setTime(t->xStart, float(xStart));
    setTime(t->xScaleDiv, float(xScale));
}

void initialiseTimeData(CursoredTraceWndInst_t* t, DataAtCursor_t cursors[2], DataBtwnCursors_t* between) {
    const Channel* c = channelOf(t);
    if (c == nullptr) return;
    // The mask maps gates 1 to 4 onto 0 to 3 and keeps any other number inside the array. These
    // times come from the channel's record, while the cursor lines follow the state variables.
    const gateData_t& g = c->gateData[(t->gate - 1) & 3];
    cursors[0].timeValue = float(g.timeGatingStart);
    cursors[1].timeValue = float(g.timeGatingStart + g.timeGatingLength);
    between->timeValue = float(g.timeGatingLength);
    updateTimeData(cursors, between);
}

void updateTimeData(DataAtCursor_t cursors[2], DataBtwnCursors_t* between) {
    setTime(cursors[0].time, cursors[0].timeValue);
    setTime(cursors[1].time, cursors[1].timeValue);
    setTime(between->time, between->timeValue);
}

void updateMeasurementCursorData(CursoredTraceWndInst_t* t, TracePulseValues_t* pv) {
    const ChannelAB* c = peakChannelOf(t);
    if (c == nullptr) return;
    // Copied whole under the task lock, so the counts, edges and duration belong to the same
    // trace. Everything below works from the copy in ttt.
    taskLock();
    std::memcpy(&ttt, &c->displayTraceTransitionTimes, sizeof ttt);
    taskUnlock();
    // The first rising edge supplies the rise time, the edge time and the marker's pixel. Without
    // one, the readings go to the not-available text and -1 takes the marker away.
    if (ttt.rising_found != 0) {
        setTime(pv->riseTime, ttt.rise[0].time);
        setTime(pv->riseEdge, ttt.rise[0].edgeTime);
        cursoredTraceWnd_riseTimeMidPointUpdate(t, int32_t(ttt.rise[0].edge));
    } else {
        setText(pv->riseTime, NOT_AVAILABLE);
        setText(pv->riseEdge, NOT_AVAILABLE);
        cursoredTraceWnd_riseTimeMidPointUpdate(t, -1);
    }
    if (ttt.falling_found != 0) {
        setTime(pv->fallTime, ttt.fall[0].time);
        setTime(pv->fallEdge, ttt.fall[0].edgeTime);
        cursoredTraceWnd_fallTimeMidPointUpdate(t, int32_t(ttt.fall[0].edge));
    } else {
        setText(pv->fallTime, NOT_AVAILABLE);
        setText(pv->fallEdge, NOT_AVAILABLE);
        cursoredTraceWnd_fallTimeMidPointUpdate(t, -1);
    }
    const float width = ttt.pulseDuration[0];
    // A pulse width needs both a rising and a falling edge; a duration of zero counts as not
    // measured.
    if (ttt.rising_found != 0 && ttt.falling_found != 0 && width != 0) setTime(pv->width, width);
    else setText(pv->width, NOT_AVAILABLE);
    float period = 0;
    // The period is the distance between two edges of the same direction, rising ones preferred.
    // Rising edges at 10 us and 110 us give 100 us and a frequency of 10 kHz. With neither pair it
    // stays 0.
    if (ttt.rising_found >= 2) period = ttt.rise[1].edgeTime - ttt.rise[0].edgeTime;
    else if (ttt.falling_found >= 2) period = ttt.fall[1].edgeTime - ttt.fall[0].edgeTime;
    char text[TRACE_TEXT_SIZE];
    // Zero stands for "not found" and is also what must be kept out of the division for the
    // frequency.
    if (period != 0) {
        setTime(pv->period, period);
        formatFreqReading(float(1.0 / double(period)), text, sizeof text);
        setText(pv->freq, text);
    } else {
        setText(pv->period, NOT_AVAILABLE);
        setText(pv->freq, NOT_AVAILABLE);
    }
    // The duty cycle needs both figures, and a width below the period: 25 us of 100 us shows as
    // 25.0%. A width as long as the period or longer gives the not-available text.
    if (width != 0 && period != 0 && width < period) {
        formatPercentReading(width / period * 100, text, sizeof text);
        setText(pv->dutyCycle, text);
    } else {
        setText(pv->dutyCycle, NOT_AVAILABLE);
    }
}

void updatePowerAtCursors(const peak_measurements_t& meas, TraceReadingUnit measUnits, DataAtCursor_t cursors[2]) {
    // The cursors' powers are the gate measurement's start and stop powers, not heights read from
    // the drawn trace, so they change when the gate is measured and not when a cursor moves.
    setPower(cursors[0].power, meas.peakData.startPower, measUnits);
    setPower(cursors[1].power, meas.peakData.stopPower, measUnits);
}

namespace tracectrl {

namespace {
// The trace's gate in the gate times' state variables.
Is_Index gateIndex(const CursoredTraceWndInst_t* t) { return Is_Index(4 * t->channel + t->gate - 1); }
}  // namespace

// Steps the active cursor and works out the gate that results, showing its times but not storing
// it: the caller passes *gate to writeGate. On a false return *gate is not filled in and must not
// be written.
bool moveGateCursor(CursoredTraceWndInst_t* t, int direction, bool autoRepeat, DataAtCursor_t cursors[2],
                    DataBtwnCursors_t* between, GateTimes* gate) {
    const Channel* c = channelOf(t);
    const Cursor_t n = t->activeCursor;
    const int32_t old = t->cursors[n].position;
    if (!cursoredTraceWnd_cursorMove(t, n, direction, autoRepeat)) return false;
    // The repaint starts at the left end of the step: the new pixel when moving left, the old one
    // when moving right. A repeat step covers at most 5 pixels, so the range restores the trace
    // the line was covering.
    const int32_t from = direction == KEY_LEFT_ARROW ? t->cursors[n].position : old;
    cursoredTraceWnd_redrawTrace(t, int16_t(from), int16_t(from + 5));
    if (c == nullptr) return false;   // no channel: no gate to write
    // The stepped cursor takes the time of its new pixel; the other keeps the
    // gate's time it marks, which need not lie on a pixel of this trace.
    const double S = c->traceData.start, L = c->traceData.period, W = t->traceWidth;
    const Is_Index index = gateIndex(t);
    // Both ends are taken from the state variables first, and the step then replaces just the
    // active cursor's end. On a 100 us trace starting at -10 us, pixel 32 of 320 becomes (32 * 100
    // - 10 * 320) / 320 = 0 us.
    double start = IstSafeReadFloat64(IST_sense_timeGatingStart, index);
    double end = start + IstSafeReadFloat64(IST_sense_timeGatingLength, index);
    (n == CURSOR_1 ? start : end) = (t->cursors[n].position * L + S * W) / W;
    cursors[0].timeValue = float(start);
    cursors[1].timeValue = float(end);
    between->timeValue = float(end - start);
    updateTimeData(cursors, between);
    *gate = {start, end - start};
    return true;
}

// Stores a gate worked out by moveGateCursor in the state variables and tells the rest of the
// instrument. Without a channel nothing is written.
void writeGate(CursoredTraceWndInst_t* t, const GateTimes& gate) {
    Channel* c = channelOf(t);
    if (c == nullptr) return;
    const Is_Index index = gateIndex(t);
    IstSafeWriteFloat64(IST_sense_timeGatingStart, gate.start, index);
    IstSafeWriteFloat64(IST_sense_timeGatingLength, gate.length, index);
    if (t->gate == 1) c->gate1changed = 1;
    // With a stopped trigger the data keeps its valid mark, because cursoredTraceWnd_traceUpdate
    // would otherwise put up the re-capture notice for a mere cursor step.
    if (!t->trigStopped) c->dataValidChange(0);
    // The service takes the gate counted from 0, while the window counts from 1.
    if (display_panelServices.traceCursorMove != nullptr)
        display_panelServices.traceCursorMove(t->channel, int16_t(t->gate - 1), int16_t(t->activeCursor));
}

// Any channel other than A is paired with A.
channel_t pairedChannel(channel_t c) { return c == CHANNEL_A ? CHANNEL_B : CHANNEL_A; }

namespace {
bool realSource(channel_t c) {
    const auto& s = display_panelServices;
    // Without the service no channel counts as a real trigger source, and so the paired channel is
    // not told of changes.
    return s.isRealTrigSource != nullptr && s.isRealTrigSource(c);
}
void invalidate(channel_t c) {
    if (Channel* ch = display_channel(c)) ch->dataValidChange(0);
}
void send(channel_t c, uint32_t event) {
    if (display_panelServices.sendChannelEvent != nullptr) display_panelServices.sendChannelEvent(c, event);
}
void sendEvent(channel_t c, uint32_t event, bool withPaired) {
    // Whether the paired channel is concerned is decided once, before anything is sent. Both
    // channels are then marked invalid ahead of either event, so neither event goes out while old
    // readings still count as valid.
    const channel_t other = pairedChannel(c);
    const bool tellOther = withPaired && realSource(other);
    invalidate(c);
    if (tellOther) invalidate(other);
    send(c, event);
    // The paired channel gets TRIGGER_PARAM_EVENT whatever event the first one was sent.
    if (tellOther) send(other, TRIGGER_PARAM_EVENT);
}
}  // namespace

void sendTriggerParams(channel_t c, bool withPaired) { sendEvent(c, TRIGGER_PARAM_EVENT, withPaired); }

// Thins out the events of a held key. A single press is sent at once, while repeats are gathered
// in the cache and sent once per countMax steps. The state itself is written elsewhere; just the
// notice to the channel is held back.
void batchTriggerParams(EventCache_t& cache, channel_t c, bool autoRepeat, bool withPaired) {
    if (!autoRepeat) return sendTriggerParams(c, withPaired);
    // The first repeat opens the batch and counts as 1. With countMax at 5, repeats one to four
    // are held, the fifth sends the event, and the sixth opens a new batch.
    if (!cache.pending) {
        cache.channel = c;
        cache.event = TRIGGER_PARAM_EVENT;
        cache.pending = true;
        cache.count = 1;
        return;
    }
    if (++cache.count < cache.countMax) return;
    // The event goes to the channel that opened the batch, not to the one passed with the latest
    // repeat.
    sendEvent(cache.channel, cache.event, withPaired);
    cache.count = 0;
    cache.pending = false;
}

void flushTriggerParams(EventCache_t& cache, bool withPaired) {
    // Sends what an unfinished batch still holds; without this call, a repeat ending short of
    // countMax would leave the channel unaware of the last steps. With nothing pending it does
    // nothing, so extra calls do no harm.
    if (!cache.pending) return;
    sendEvent(cache.channel, cache.event, withPaired);
    cache.count = 0;
    cache.pending = false;
}

void showOnChannel(ScreenWnd_Tag* w, DsWindow window, CursoredTraceWndInst_t* t, int channel, int width,
                   int height) {
    display_hideMeasurementWindows(window);
    // The channel has to be set before the steps that follow, since restarting the trace, reading
    // the scales and testing the trigger all look it up through t->channel.
    t->channel = channel_t(channel);
    w->channel = channel;
    // The new size is announced before the trace is restarted, so that the channel can prepare
    // points for this layout. Until their tag matches, the graph stays hidden.
    if (display_panelServices.traceParamsChange != nullptr)
        display_panelServices.traceParamsChange(t->channel, width, height);
    cursoredTraceWnd_restartTrace(t);
    updateScaleInfo(t, t->channel);
    // Single-trigger mode counts as stopped whatever the trigger state is, so a cursor step there
    // does not invalidate the capture.
    t->trigStopped = triggerStopped(channelOf(t)) || acquisitionModeOf(t->channel) == ACQ_SINGLE_TRIG;
}

void endShow(ScreenWnd_Tag* w, DsWindow window, CursoredTraceWndInst_t* t) {
    cursoredTraceWnd_updateTrigSource(t);
    velloch_show(window);
    // Set once the window is complete: the update functions at the end of the file use this flag
    // to decide which screen receives an event.
    w->isVisible = true;
}

// Points into the channel's own record instead of copying it, so the figures may change with the
// next measurement. Null means there is no channel.
const peak_measurements_t* gateMeasurementsOf(const CursoredTraceWndInst_t* t) {
    const Channel* c = channelOf(t);
    return c != nullptr ? &c->peakMeas[(t->gate - 1) & 3] : nullptr;
}

void setGateReadings(const CursoredTraceWndInst_t* t, const peak_measurements_t& m, DataBtwnCursors_t& b) {
    const TraceReadingUnit units = powerReadingUnit(traceUnitsOf(t));
    // Peak-to-average is a ratio and needs its own unit: percent on a watts trace and dB on a
    // logarithmic one.
    const TraceReadingUnit ratio = ratioReadingUnit(traceUnitsOf(t));
    setPower(b.avg, m.peakData.average, units);
    setPower(b.pk, m.peakData.peak, units);
    setPower(b.pkAvg, m.peakData.peakToAvg, ratio);
}

}  // namespace tracectrl

// ---- the full-trace window ----------------------------------------------------------------------

namespace {

constexpr int FT_WIDTH = 320, FT_HEIGHT = 170;

// An unchecked cast: s must be the window made by fullTraceWnd_create.
FullTraceWnd_Tag* fullTrace(ScreenWndInst_t* s) { return static_cast<FullTraceWnd_Tag*>(s); }

void updateMeasurementData(FullTraceWnd_Tag* w) {
    CursoredTraceWndInst_t* t = w->trace;
    const peak_measurements_t* m = gateMeasurementsOf(t);
    // The average, peak and ratio belong to the gate view. In the pulse view they are hidden, so
    // they are not refreshed.
    if (t->gateCtrl && m != nullptr) setGateReadings(t, *m, w->btwnCursors);
}

void updateCursorData(FullTraceWnd_Tag* w) {
    CursoredTraceWndInst_t* t = w->trace;
    const peak_measurements_t* m = gateMeasurementsOf(t);
    if (m == nullptr) return;
    // Fills whichever panel is showing: powers at the cursors in the gate view, edges and timing
    // in the pulse view.
    if (t->gateCtrl) updatePowerAtCursors(*m, powerReadingUnit(traceUnitsOf(t)), w->cursors);
    else updateMeasurementCursorData(t, &w->pulseValues);
}

void showItems(std::initializer_list<Item> items, bool show) {
    for (Item i : items) {
        // A zero handle means the item does not exist at present, as with edge markers after a
        // trace update.
        if (i == 0) continue;
        if (show) velloch_show(i);
        else velloch_hide(i);
    }
}

void showRelevantMeas(FullTraceWnd_Tag* w) {
    CursoredTraceWndInst_t* t = w->trace;
    const bool gateView = t->gateCtrl;
    // The label names the view the key would switch to, not the one on screen.
    setText(w->toggleLabel, gateView ? "Trace Meas \\f7(" : "Gate Meas \\f7(");
    const TracePulseValues_t& p = w->pulseValues;
    showItems({w->riseTimeLabel, w->fallTimeLabel, w->annotRiseTimeDiamond, w->annotFallTimeDiamond,
               w->pulseWidthRightArrows, w->pulseWidthLeftArrows, w->pulseWidthLines, w->pulsePeriodRightArrows,
               w->pulsePeriodLeftArrows, w->pulsePeriodLines, t->riseTimeDiamond, t->fallTimeDiamond, p.riseTime,
               p.fallTime, p.riseEdge, p.fallEdge, p.width, p.period, p.freq, p.dutyCycle, w->traceMeasOuterFrame,
               w->traceMeasInnerFrame},
              !gateView);
    const DataBtwnCursors_t& b = w->btwnCursors;
    showItems({w->measOuterFrame, w->measInnerFrame, b.timeLabel, b.avgLabel, b.pkLabel, b.pkAvgLabel, b.time, b.avg,
               b.pk, b.pkAvg, t->cursors[0].line, t->cursors[0].label, t->cursors[1].line, t->cursors[1].label,
               w->markerOneOuterFrame, w->markerOneInnerFrame, w->markerTwoOuterFrame, w->markerTwoInnerFrame},
              gateView);
    for (const DataAtCursor_t& c : w->cursors) showItems({c.title, c.time, c.power}, gateView);
}

void drawInnerFrames(FullTraceWnd_Tag* w) {
    // The frames are drawn anew to change their pens: the active cursor's box takes the cursor
    // colour. Handles are still zero on the first call from initialise, hence the test.
    for (Item* f : {&w->markerOneInnerFrame, &w->markerTwoInnerFrame})
        if (*f != 0) velloch_destroyObject(*f);
    const bool one = w->trace->activeCursor == CURSOR_1;
    w->markerOneInnerFrame = frame(w->window, FT_WIDTH, 2, -1, 69, -28, one ? CURSOR_PEN : 8);
    w->markerTwoInnerFrame = frame(w->window, FT_WIDTH, 73, -1, 140, -28, one ? 8 : CURSOR_PEN);
    // Newly drawn frames would appear even in the pulse view, so there they are hidden again at
    // once.
    if (!w->trace->gateCtrl) showItems({w->markerOneInnerFrame, w->markerTwoInnerFrame}, false);
}

void changeCursor(ScreenWndInst_t* s, int cursor) { activateCursor(fullTrace(s), cursor, drawInnerFrames); }

void moveCursor(ScreenWndInst_t* s, int direction, bool autoRepeat) {
    FullTraceWnd_Tag* w = fullTrace(s);
    GateTimes gate{};
    if (!moveGateCursor(w->trace, direction, autoRepeat, w->cursors, &w->btwnCursors, &gate)) return;
    // The powers are shown before writeGate marks the data invalid, and a refused step ends above
    // without writing anything.
    updateCursorData(w);
    writeGate(w->trace, gate);
}

void toggleDisplayedMeasurements(ScreenWndInst_t* s) {
    FullTraceWnd_Tag* w = fullTrace(s);
    CursoredTraceWndInst_t* t = w->trace;
    if (t->gateCtrl) {
        // gateCtrl is switched first; then the pulse panel is filled, since its readings were not
        // refreshed while the gate view was showing.
        fullTraceWnd_setGateCtrl(s, false);
        updateMeasurementCursorData(t, &w->pulseValues);
    } else {
        // Any stored value other than CURSOR_2 selects cursor 1. The frames that changeCursor
        // draws stay hidden for the moment, because gateCtrl is still false; showRelevantMeas
        // brings them up at the end.
        t->activeCursor = Cursor_t(istReadEnum(IST_traceCtrl_cursorNo, 0, CURSOR_1) == CURSOR_2 ? CURSOR_2 : CURSOR_1);
        if (t->editingMode == CURSOR_MODE) changeCursor(s, t->activeCursor);
        fullTraceWnd_setGateCtrl(s, true);
    }
    showRelevantMeas(w);
}

// Prepares everything while the window is still hidden and shows it last. The channel is set
// before the gate, and the gate before the cursors are placed, as each step looks up what the
// previous one stored.
void show(ScreenWndInst_t* s, int channel) {
    FullTraceWnd_Tag* w = fullTrace(s);
    CursoredTraceWndInst_t* t = w->trace;
    showRelevantMeas(w);
    showOnChannel(w, w->window, t, channel, FT_WIDTH, FT_HEIGHT);
    fullTraceWnd_changeGate(s, shownGate());
    cursoredTraceWnd_updateCursorsTrigPoints(t, true);
    if (t->gateCtrl) {
        // The gate view needs the cursors, so the editing mode is set to match and written to its
        // state variable too, keeping the menus and the window in step.
        t->editingMode = CURSOR_MODE;
        IstSafeWriteEnum(IST_traceCtrl_editingMode, CURSOR_MODE, 0);
        changeCursor(s, istReadEnum(IST_traceCtrl_cursorNo, 0, CURSOR_1) == CURSOR_2 ? CURSOR_2 : CURSOR_1);
    }
    // Passing the acquisition mode's descriptor makes the icon and source letter catch up with the
    // channel just chosen.
    cursoredTraceWnd_trigModeUpdate(t, IST_acquisitionMode);
    fullTraceWnd_updateTrace(s);
    endShow(w, w->window, t);
}

void cursorPanel(FullTraceWnd_Tag* w, DataAtCursor_t& c, int x, const char* title, const char* time,
                 const char* power) {
    // The title ends at x and the two readings begin three pixels further on, so the cursor's
    // number stands to the left of its time and power.
    c.title = skey(w->window, x, 182, title, LEFT_TOP, RIGHT_TOP);
    c.time = skey(w->window, x + 3, 182, time);
    c.power = skey(w->window, x + 3, 194, power);
    for (Item i : {c.title, c.time, c.power}) velloch_pen(i, PEN_BLACK);
}

void initialise(ScreenWndInst_t* s) {
    FullTraceWnd_Tag* w = fullTrace(s);
    CursoredTraceWndInst_t* t = w->trace;
    w->window = velloch_createWindow(fpWindows.rootWindow, 0, 16, FT_WIDTH, 208);
    velloch_background(w->window, PEN_LIGHT_GREY);
    velloch_hide(w->window);
    // The width and data length must be in place before setGraphWindow, which sizes the graph's
    // points by them.
    t->whichWindow = FULL_TRACE_WND;
    t->traceWidth = FT_WIDTH;
    t->dataLength = FT_WIDTH;
    setGraphWindow(t, w->window, 0, 40, FT_WIDTH, FT_HEIGHT);
    w->toggleLabel = skey(w->window, 243, 210, "Trace Meas \\f7(");
    cursorPanel(w, w->cursors[0], 9, "1", "----s", "----dBm");
    cursorPanel(w, w->cursors[1], 80, "2", "-- s", "-- dBm");
    DataBtwnCursors_t& b = w->btwnCursors;
    b.timeLabel = skey(w->window, 256, 194, "\\f7)\\f2T:");
    b.avgLabel = skey(w->window, 150, 194, "Avg:");
    b.pkLabel = skey(w->window, 145, 182, "Peak:");
    b.pkAvgLabel = skey(w->window, 232, 182, "Pk-Avg:");
    b.time = skey(w->window, 274, 194, "-- us");
    b.avg = skey(w->window, 174, 194, "-- dBm");
    b.pk = skey(w->window, 174, 182, "-- dBm");
    b.pkAvg = skey(w->window, 272, 182, "-- dB");
    // Coordinates passed to frame and lines count upwards from the bottom as negative y, so this
    // box runs from the bottom edge to 29 pixels above it.
    w->markerOneOuterFrame = frame(w->window, FT_WIDTH, 1, 0, 70, -29, DIMMED_PEN);
    w->markerTwoOuterFrame = frame(w->window, FT_WIDTH, 72, 0, 141, -29, DIMMED_PEN);
    drawInnerFrames(w);
    // The between-cursors frame would reach x 329: it ends at the window's edge.
    w->measOuterFrame = frame(w->window, FT_WIDTH, 143, 0, 329, -29, DIMMED_PEN);
    w->measInnerFrame = frame(w->window, FT_WIDTH, 144, -1, 328, -28, 8);
    w->traceMeasOuterFrame = frame(w->window, FT_WIDTH, 18, 0, 299, -29, DIMMED_PEN);
    w->traceMeasInnerFrame = frame(w->window, FT_WIDTH, 19, -1, 298, -28, 8);
    makeCursors(t, FT_HEIGHT, FT_HEIGHT);
    feedTexts(t, 272, 276, 2, 4);   // the letter off the slope, as above (chosen)
    t->xStartLabel = DrawOmbrel7FontLtLt(w->window, 3, 169, "X:Start ");
    t->xStart = DrawOmbrel7FontLtLt(w->window, 32, 169, "-- us");
    // Chosen: the scale and its "/Div" 3 pixels right of their places, a
    // word's gap after the start's "-25.0us" and a pixel clear of " 10.0us".
    t->xScaleDiv = DrawOmbrel7FontLtLt(w->window, 63, 169, "-- us/div");
    (void)DrawOmbrel7FontLtLt(w->window, 94, 169, "/Div");
    t->yStartLabel = DrawOmbrel7FontLtLt(w->window, 119, 169, "Y:Top ");
    t->yStart = DrawOmbrel7FontLtLt(w->window, 145, 169, "-- dB");
    t->yScaleDiv = DrawOmbrel7FontLtLt(w->window, 190, 169, "-- dB/div");
    (void)DrawOmbrel7FontLtLt(w->window, 225, 169, "/Div");
    // A small ramp from -16 to -24 climbs on the screen, marking the rise time; the falling one
    // below goes from -12 to -4.
    w->riseTimeLabel = lines(w->window, {21, -16, 26, -16, 36, -24, 39, -24}, 18);
    w->fallTimeLabel = lines(w->window, {21, -12, 26, -12, 36, -4, 39, -4}, 2);
    // Samples of the edge markers, in the same pens as the ones placed on the trace, serve as a
    // key beside the edge times.
    w->annotRiseTimeDiamond = lines(w->window, {94, -22, 86, -22, 90, -17, 94, -22}, 18);
    w->annotFallTimeDiamond = lines(w->window, {94, -10, 86, -10, 90, -5, 94, -10}, 2);
    w->pulseWidthLeftArrows = lines(w->window, {157, -21, 150, -18, 157, -15, 152, -18, 160, -18}, 1);
    w->pulseWidthRightArrows = lines(w->window, {161, -21, 168, -18, 161, -15, 168, -18, 158, -18}, 1);
    w->pulseWidthLines = lines(w->window, {143, -15, 147, -15, 149, -24, 169, -24, 171, -15, 175, -15}, 5);
    w->pulsePeriodLines =
        lines(w->window, {224, -5, 225, -5, 227, -24, 236, -24, 238, -5, 247, -5, 249, -24, 250, -24}, 5);
    w->pulsePeriodLeftArrows = lines(w->window, {233, -12, 227, -15, 247, -15, 241, -18}, 1);
    w->pulsePeriodRightArrows = lines(w->window, {233, -18, 227, -15, 247, -15, 241, -12}, 1);
    TracePulseValues_t& p = w->pulseValues;
    p.riseTime = skey(w->window, 40, 182, NOT_AVAILABLE);
    p.fallTime = skey(w->window, 40, 194, NOT_AVAILABLE);
    p.riseEdge = skey(w->window, 94, 182, NOT_AVAILABLE);
    p.fallEdge = skey(w->window, 94, 194, NOT_AVAILABLE);
    p.width = skey(w->window, 177, 182, NOT_AVAILABLE);
    p.dutyCycle = skey(w->window, 177, 194, NOT_AVAILABLE);
    p.period = skey(w->window, 252, 182, NOT_AVAILABLE);
    p.freq = skey(w->window, 252, 194, NOT_AVAILABLE);
    makeTrigPoints(t);
    makeNotice(t, 106, 65);
    // Both panels now exist on top of each other, so the one that does not belong to the current
    // view has to be hidden.
    showRelevantMeas(w);
}

// Its X start and scale follow the time base.
void followScale(FullTraceWnd_Tag* w) { fullTraceWnd_updateScaleInfo(w->trace->channel); }

}  // namespace

ScreenWndInst_t* fullTraceWnd_create() {
    // Just the object is made here. Its windows and texts are created when the initialise slot
    // runs, and followScale is handed over as the function that keeps the X readings in step with
    // the time base.
    auto* this_inst = makeCursoredWindow<FullTraceWnd_Tag, followScale>("fullTraceWnd", FT_WIDTH, FT_HEIGHT);
    if (this_inst == nullptr) return nullptr;
    this_inst->trace->traceWidth = FT_WIDTH;
    this_inst->trace->dataLength = FT_WIDTH;
    this_inst->initialise = initialise;
    this_inst->show = show;
    this_inst->moveCursor = moveCursor;
    this_inst->changeCursor = changeCursor;
    this_inst->toggleDisplayedMeasurements = toggleDisplayedMeasurements;
    this_inst->updateTrace = fullTraceWnd_updateTrace;
    this_inst->updateMeasurement = fullTraceWnd_updateMeasurement;
    return this_inst;
}

void fullTraceWnd_updateTrace(ScreenWndInst_t* s) {
    FullTraceWnd_Tag* w = fullTrace(s);
    // While a pop-up is active the whole update is skipped, not postponed: the next one reads the
    // channel's current data.
    if (popUpMgr != nullptr && popUpMgr->popUpActive) return;
    updateMeasurementData(w);
    // The trace has to come before updateCursorData: it destroys the edge markers, and the new
    // ones take their heights from the points just copied.
    cursoredTraceWnd_traceUpdate(w->trace);
    updateCursorData(w);
    cursoredTraceWnd_updateCursorsTrigPoints(w->trace, false);
    initialiseTimeData(w->trace, w->cursors, &w->btwnCursors);
}
void fullTraceWnd_updateMeasurement(ScreenWndInst_t* s) { updateMeasurementData(fullTrace(s)); }

void fullTraceWnd_changeGate(ScreenWndInst_t* s, int gate) {
    FullTraceWnd_Tag* w = fullTrace(s);
    // The refill is handed to changeGate as a callback, because each of these readings is looked
    // up through the trace's gate number.
    changeGate(w->trace, gate, [w] {
        initialiseTimeData(w->trace, w->cursors, &w->btwnCursors);
        updateCursorData(w);
        updateMeasurementData(w);
    });
}

// The one place here where the view flag changes, so the trace's and the screen's copies cannot
// drift apart. It does not redraw: follow it with showRelevantMeas.
void fullTraceWnd_setGateCtrl(ScreenWndInst_t* s, bool on) {
    if (s == nullptr) return;
    fullTrace(s)->trace->gateCtrl = on;
    s->gateCtrl = on;   // the screen's copy the key actions read
}
void fullTraceWnd_updateScaleInfoOf(ScreenWndInst_t* s, channel_t channel) {
    // Redraws the scale texts straight away, unlike fullTraceWnd_updateScaleInfo, which leaves
    // them to be drawn by cursoredTraceWnd_serve.
    if (s != nullptr) updateScaleInfo(fullTrace(s)->trace, channel);
}

CursoredTraceWndInst_t* screenWnd_cursoredTrace(ScreenWndInst_t* s) {
    if (display == nullptr || s == nullptr) return nullptr;
    // The screen's type is recognised by comparing it with the display's known windows, which
    // makes the casts valid. Any other screen gives null.
    if (s == display->fullTraceWnd) return fullTrace(s)->trace;
    if (s == display->tagsWnd) return static_cast<TagsWnd_Tag*>(s)->trace;
    if (s == display->gtcsWnd) return static_cast<GtcsWnd_Tag*>(s)->trace;
    return nullptr;
}

void fullTraceWnd_updateScaleInfo(channel_t channel) {
    CursoredTraceWndInst_t* t = display != nullptr ? screenWnd_cursoredTrace(display->fullTraceWnd) : nullptr;
    if (t == nullptr) return;
    // Posts the request under the same lock that cursoredTraceWnd_serve takes. A single channel is
    // kept, so a second request before it is served replaces the first.
    std::lock_guard<std::mutex> lock(t->postedLock);
    t->scalePosted = true;
    t->scaleChannel = channel;
}

// ---- what task DISP's events ask of the trace screens -------------------------------------------

namespace {
bool visible(const ScreenWndInst_t* s) { return s != nullptr && s->isVisible; }
}  // namespace

void display_doNewGateMeasUpdate(channel_t channel) {
    DisplayInst_t* d = display;
    if (d == nullptr) return;
    // The first visible screen showing this channel takes the update, and the search ends there. A
    // screen on another channel is passed over.
    for (ScreenWndInst_t* s : {d->tagsWnd, d->fullTraceWnd}) {
        if (!visible(s) || s->channel != channel) continue;
        if (s->updateMeasurement != nullptr) s->updateMeasurement(s);
        return;
    }
}

void display_doTraceUpdate(channel_t channel) {
    DisplayInst_t* d = display;
    if (d == nullptr) return;
    for (ScreenWndInst_t* s : {d->tagsWnd, d->gtcsWnd, d->fullTraceWnd}) {
        // The channel is not compared here: the visible trace screen refreshes from the channel it
        // shows itself. Having found one, the function returns, since showing such a screen hides
        // the measurement windows.
        if (!visible(s)) continue;
        if (s->updateTrace != nullptr) s->updateTrace(s);
        return;
    }
    for (int half = 0; half < 2; ++half) {
        const bool traceWindow = [&] {
            // Each half of the display holds windows half and half + 2: 0 and 2 for the first, 1
            // and 3 for the second. One of them must be a trace window for the update to go on.
            for (int w : {half, half + 2}) {
                const MeasWndInst_t* m = d->meas_window[w];
                if (m != nullptr && m->windowType == WND_TRACE) return true;
            }
            return false;
        }();
        MeasWndInst_t* trace = d->traceWnd[half];
        // The half's trace is redrawn only when its feed is the channel that changed.
        if (traceWindow && int(fpWindows.traceFeed[half]) == int(channel) && trace != nullptr)
            trace->updateMeasurement(trace, 0.0, false);
    }
}

// The remote/local state changed: a tags or trace-control screen goes with
// its menus (unless the trace screens are under test), and the battery
// warning's menu is left.
void display_menuRefresh() {
    DisplayInst_t* d = display;
    if (d == nullptr) return;
    if (!d->enableTraceCtrlScreenTest) {
        for (ScreenWndInst_t* s : {d->tagsWnd, d->gtcsWnd}) {
            if (!visible(s) || s->hide == nullptr) continue;
            s->hide(s, true);
            display_clearMenuStack(d);
            // One screen is enough: the menu stack has been cleared with it, and a second pass
            // would clear it again.
            break;
        }
    }
    if (menuHandle != nullptr && menuHandle->getMenu(menuHandle) == MENU_batteryWarningTerminationMenu)
        display_clearMenuStack(d);
}
