// The small trace window: the power envelope of the channel that feeds the
// area (its display trace of 230 points by 80), over a graticule, with the
// trace's upper and lower limits printed at the top and bottom right and a
// marker below the graph at the trigger's position.  The lower limit's label
// steps aside (is hidden) while the marker would cover it.  Task DISP only
// (and start-up); traceWnd_setTraceLimits may be called from any task.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/fonts/dsfonts.h"
#include "src/display/measwnd.h"
#include "src/display/measwnd_kind.h"
#include "src/display/panel_services.h"
#include "src/display/reading_tables.h"
#include "src/display/velloch.h"
#include "src/display/window_helpers.h"
#include "src/meas/meas_state.h"
#include "src/meas/trace_unit.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

const UserUnits clearTrace[TRACE_WND_POINTS] = {};

namespace {

constexpr const char* SOURCE = "src/display/measwnd";
constexpr PenId FOCUSED = 19, UNFOCUSED = 20, TRACE_PEN = 5, GRAPH_BACKGROUND = 1, GRATICULE_PEN = 23,
                SCREEN_BACKGROUND = 16;
constexpr DcUnits GRAPH_HEIGHT = 80, GRAPH_Y = 11, GRATICULE_STEP_X = 23, GRATICULE_STEP_Y = 8;
constexpr int GRATICULE_ENTRIES = 22;
constexpr DcUnits MARKER_Y = 11, MARKER_LAST = TRACE_WND_POINTS - 1, LABEL_CLEARANCE = 4;

// Eleven strokes each, (dx, dy, code): code 3 moves the pen, 2 draws.
// Vertical lines every 23 units, drawn down and up in turn; horizontal ones
// every 8 units downward, drawn right and left in turn.
struct Graticule {
    DcUnits vertical[GRATICULE_ENTRIES * 3], horizontal[GRATICULE_ENTRIES * 3];
};
constexpr Graticule makeGraticule() {
    Graticule g{};
    for (int i = 0; i <= 10; ++i) {
        const DcUnits down = i % 2 == 0 ? DcUnits(-GRAPH_HEIGHT) : GRAPH_HEIGHT;
        const DcUnits move[6] = {DcUnits(i == 0 ? 0 : GRATICULE_STEP_X), 0, 3, 0, down, 2};
        const DcUnits across = i % 2 == 0 ? DcUnits(TRACE_WND_POINTS) : DcUnits(-TRACE_WND_POINTS);
        const DcUnits step[6] = {0, DcUnits(i == 0 ? 0 : -GRATICULE_STEP_Y), 3, across, 0, 2};
        for (int k = 0; k < 6; ++k) {
            g.vertical[6 * i + k] = move[k];
            g.horizontal[6 * i + k] = step[k];
        }
    }
    return g;
}
constexpr Graticule graticules = makeGraticule();

TraceWnd_Tag* as(MeasWndInst_t* m) { return static_cast<TraceWnd_Tag*>(m); }

int areaOf(window_t w) { return w == UPPER_WINDOW || w == UPPER_BOTTOM_WINDOW ? 0 : 1; }

channel_t feedOf(const MeasWndInst_t* m) { return traceWnd_feedChannel(fpWindows.traceFeed[areaOf(m->whichWindow)]); }

void traceParamsChange(channel_t c) {
    if (display_panelServices.traceParamsChange != nullptr)
        display_panelServices.traceParamsChange(c, TRACE_WND_POINTS, GRAPH_HEIGHT);
}

int16_t triggerPixel(channel_t c) {
    return display_panelServices.triggerPixel != nullptr ? display_panelServices.triggerPixel(c) : 0;
}

// The width of a text in a font, as the text items lay it out on one line.
int textWidth(const char* text, FontId font) {
    int width = 0;
    for (const char* p = text; *p != '\0'; ++p) width += queryCharCellWidthDC(uint8_t(*p), font);
    return width;
}

void checkObscuringItems(TraceWnd_Tag* t) {
    if (t->trigPosition + LABEL_CLEARANCE < t->minLabelPosition) velloch_show(t->minLabelWindow);
    else velloch_hide(t->minLabelWindow);
}

struct Marker {
    const char* glyph;
    DcUnits x;
    AnchorPoint anchor;
};
// The marker's glyph of font 9 for a trigger position: off the trace to
// the left or right an arrow at the edge, near the edges a glyph that keeps
// inside the window, else the plain mark centred on the position.
Marker markerFor(int16_t p) {
    if (p < 0) return {"!", 1, LEFT_TOP};
    if (p > MARKER_LAST) return {"#", MARKER_LAST - 1, RIGHT_TOP};
    if (p <= 2) return {"$", p, LEFT_TOP};
    if (p >= MARKER_LAST - 2) return {"%", p, CENTER_TOP};
    return {"\"", p, CENTER_TOP};
}

void drawFrom(TraceWnd_Tag* t, const UserUnits* values, int16_t trigPosition) {
    velloch_hide(t->graph);
    velloch_reDrawSubGraph(t->graph, values, 0, int16_t(t->dataLength));
    velloch_show(t->graph);
    traceWnd_positionTraceTrig(t, trigPosition);
}

// The channel's task writes its trace while the window may draw it: the
// window draws a copy taken under the channel's trace lock.
const UserUnits* traceCopy(TraceWnd_Tag* t) {
    const Channel* c = display_channel(feedOf(t));
    if (t->data == nullptr || c == nullptr) return clearTrace;
    c->copyDisplayTrace(t->shown, std::min<int>(t->dataLength, TRACE_WND_POINTS));
    return t->shown;
}

void draw(TraceWnd_Tag* t, int16_t trigPosition) { drawFrom(t, traceCopy(t), trigPosition); }

void updateMeasurement(MeasWndInst_t* m, double, bool) {
    if (measWnd_updatesHeld()) return;
    as(m)->draw(as(m), triggerPixel(feedOf(m)));
}

void channelDisplayUpdate(TraceWnd_Tag* t) {
    const char letter[2] = {char('A' + feedOf(t)), '\0'};
    velloch_reDrawText(t->channelLabel, letter);
}

void connect(MeasWndInst_t* m, window_t w, bool showNow) {
    m->whichWindow = w;
    if (display != nullptr) display->meas_window[w] = m;
    const channel_t feed = feedOf(m);
    traceParamsChange(feed);
    const Channel* c = display_channel(feed);
    m->data = c != nullptr ? c->displayTraceData : nullptr;
    if (c != nullptr && c->dataValid) m->updateMeasurement(m, 0.0, false);
    else traceWnd_clear(m, 0);
    UpdateWindowItem(w, FEED_STRING_UPDATE);
    UpdateWindowItem(w, TRACE_LIMITS_UPDATE);
    shared_connectCondition(m, w, TRACE_CONDITION_TYPE);
    if (showNow) velloch_show(m->parentWindow);
}

void show(MeasWndInst_t* m, measWndScrType_t part) {
    traceParamsChange(feedOf(m));
    as(m)->channelDisplayUpdate(as(m));
    shared_show(m, part);
}

void setFocus(MeasWndInst_t* m) {
    velloch_pen(as(m)->measWndHighlight, FOCUSED);
    velloch_pen(as(m)->condWndHighlight, FOCUSED);
    velloch_show(as(m)->windowShadow);
}
void getFocus(MeasWndInst_t* m) {
    velloch_pen(as(m)->measWndHighlight, UNFOCUSED);
    velloch_pen(as(m)->condWndHighlight, UNFOCUSED);
}

// A limit (watts) as the trace's units print it; false for a unit the
// setting does not offer.
bool limitText(TraceUnit units, double watts, char* out, size_t size) {
    if (units != TraceUnit::watts && units != TraceUnit::dBm) return false;
    if (traceUnitsLogarithmic(units)) {
        std::snprintf(out, size, "%.3f%s", 10.0 * std::log10(watts) + 30.0, "dBm");
        return true;
    }
    char reading[MEAS_TEXT_SIZE], unit[MEAS_TEXT_SIZE] = "W";
    rangeLinearReading(watts, unit, sizeof unit, reading, sizeof reading, 4);
    reading_detail::joinTexts(out, size, reading, unit);
    return true;
}

void setTraceLimits(MeasWndInst_t* m) {
    TraceWnd_Tag* t = as(m);
    const channel_t c = feedOf(m);
    const TraceUnit units = readTraceUnit(c);
    char upper[2 * MEAS_TEXT_SIZE], lower[2 * MEAS_TEXT_SIZE];
    if (!limitText(units, istReadF64(IST_sens_trac_lim_upp, c), upper, sizeof upper) ||
        !limitText(units, istReadF64(IST_sens_trac_lim_low, c), lower, sizeof lower)) {
        handle_assert_error("0", SOURCE, __LINE__);
        return;
    }
    velloch_reDrawText(t->maxLabel, upper);
    velloch_reDrawText(t->minLabel, lower);
    const int width = textWidth(lower, FONT_LABEL);
    t->minLabelPosition = uint16_t(width < TRACE_WND_POINTS ? TRACE_WND_POINTS - width : 0);
    checkObscuringItems(t);
}

Item coloured(Item i, PenId pen) {
    velloch_pen(i, pen);
    return i;
}

void initialise(MeasWndInst_t* m, window_t w) {
    TraceWnd_Tag* t = as(m);
    t->whichWindow = w;
    getChannelWindowAndShadow(w, &t->parentWindow, &t->windowShadow);
    t->measWindow = CreateHalfWindow(t->parentWindow, GRAPH_BACKGROUND);
    velloch_hide(t->measWindow);
    t->activeScreen = t->measWindow;
    const DsWindow s = t->measWindow;
    t->graphWindow = velloch_createWindow(s, 0, GRAPH_Y, TRACE_WND_POINTS, GRAPH_HEIGHT);
    velloch_background(t->graphWindow, GRAPH_BACKGROUND);
    velloch_lower(t->graphWindow);
    t->graph = coloured(velloch_drawGraphY(t->graphWindow, clearTrace, int16_t(t->dataLength)), TRACE_PEN);
    for (const DcUnits* list : {graticules.vertical, graticules.horizontal})
        velloch_lower(coloured(drawVectors(t->graphWindow, list, GRATICULE_ENTRIES), GRATICULE_PEN));
    velloch_raise(t->graph);
    t->measWndHighlight = DrawHalfWindowHighlight(s);
    t->channelLabel = coloured(DrawSkeyFontLtLt(s, 0, 0, ""), TRACE_PEN);
    t->windowFunction = coloured(DrawSkeyFontLtLt(s, 2, 0, ""), TRACE_PEN);
    velloch_hide(t->windowFunction);
    t->maxLabel = coloured(DrawSkeyFont(s, 10, 0, "", RIGHT_TOP, RIGHT_TOP), TRACE_PEN);
    t->minLabelWindow = velloch_createWindow(s, 155, 0, 80, 13);
    velloch_lower(t->minLabelWindow);
    t->minLabel = coloured(DrawSkeyFont(t->minLabelWindow, 10, -4, "", RIGHT_BOTTOM, RIGHT_BOTTOM), TRACE_PEN);
    t->trigLabel = coloured(velloch_drawTextFont(s, 0, MARKER_Y, "$", LEFT_BOTTOM, LEFT_TOP, FONT_SMALL_TRIGGER),
                            TRACE_PEN);
    t->condWindow = CreateHalfWindow(t->parentWindow, SCREEN_BACKGROUND);
    velloch_hide(t->condWindow);
    t->condWndHighlight = DrawHalfWindowHighlight(t->condWindow);
    t->condSymbol = DrawAttentionSymbolLbCc(t->condWindow, 20, 24);
    t->condText = DrawCedFontLbLb(t->condWindow, 46, 15, "");
}

}  // namespace

channel_t traceWnd_feedChannel(int feed) {
    switch (feed) {
    case TRACE_FEED_CHA: return CHANNEL_A;
    case TRACE_FEED_CHB: return CHANNEL_B;
    case TRACE_FEED_CHC: return CHANNEL_C;
    default: return CHANNEL_D;
    }
}

void traceWnd_positionTraceTrig(TraceWnd_Tag* t, int16_t p) {
    if (p == t->trigPosition) return;
    pell_printf("Trig position: %i\n", int(p));
    t->trigPosition = p;
    checkObscuringItems(t);
    const Marker marker = markerFor(p);
    velloch_reDrawText(t->trigLabel, marker.glyph);
    velloch_place(t->trigLabel, marker.x, MARKER_Y, LEFT_BOTTOM, marker.anchor);
}

void traceWnd_clear(MeasWndInst_t* m, int16_t trigPosition) { drawFrom(as(m), clearTrace, trigPosition); }

// The limits are drawn by task DISP, as a stale item of the area's two
// screen windows: DISP draws them for the one that shows the trace window.
// The asking task reads nothing of the display's windows.
void traceWnd_setTraceLimits(int traceWindow) {
    const int area = traceWindow & 1;
    for (int w : {area, area + 2}) UpdateWindowItem(window_t(w), TRACE_LIMITS_UPDATE);
}

MeasWndInst_t* traceWnd_create() {
    TraceWnd_Tag* t = measWnd_newKind<TraceWnd_Tag>(WND_TRACE, __LINE__);
    if (t == nullptr) return nullptr;
    t->dataLength = TRACE_WND_POINTS;
    t->maxDataLength = TRACE_WND_POINTS;
    t->minLabelPosition = TRACE_WND_POINTS;
    t->trigPosition = 0;
    t->connect = connect;
    t->show = show;
    t->hide = shared_hide;
    t->updateCondition = shared_updateCondition;
    t->updateMeasurement = updateMeasurement;
    t->setFocus = setFocus;
    t->getFocus = getFocus;
    t->initialise = initialise;
    t->setTraceLimits = setTraceLimits;
    t->draw = draw;
    t->channelDisplayUpdate = channelDisplayUpdate;
    return t;
}
