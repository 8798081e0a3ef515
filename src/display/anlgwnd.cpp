// The analogue meter window: a needle along a scale of 200 units between
// the channel area's meter limits, the limits printed at the scale's ends
// and the reading above it, with the usual function text, mode or hold
// label and condition screen.  Between results the display task moves the
// needle alone (fastNeedleUpdate).  Task DISP only (and start-up).
#include <cmath>
#include <cstdio>

#include "src/display/measwnd.h"
#include "src/display/measwnd_kind.h"
#include "src/display/reading_tables.h"
#include "src/display/velloch.h"
#include "src/display/window_helpers.h"
#include "src/display/window_items.h"
#include "src/meas/meas_state.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr const char* SOURCE = "src/display/measwnd";
constexpr PenId FOCUSED = 19, UNFOCUSED = 20, SCREEN_BACKGROUND = 16;
constexpr const char* needleHead = "\\f7%";   // font 7's needle glyph inside a font-2 text
// The scale runs from x = 17 to 17 + 200 = 217, the same ends as the frame and ticks drawn in
// initialise; change them together.
constexpr long NEEDLE_Y = 35, RANGE_MESSAGE_X = 117, SCALE_LEFT = 17, SCALE_UNITS = 200;

DcUnits meterFrame[20];
bool meterFrameBuilt = false;

AnlgWnd_Tag* as(MeasWndInst_t* m) { return static_cast<AnlgWnd_Tag*>(m); }

void copyText(char* out, size_t size, const char* text) { reading_detail::joinTexts(out, size, text, ""); }

// The meter limits are stored per channel area, not per window, so both upper windows share index
// 0 and the other windows index 1.
int areaOf(window_t w) { return w == UPPER_WINDOW || w == UPPER_BOTTOM_WINDOW ? 0 : 1; }

// A limit in watts in the window's display units; false for units that cannot be.
bool inDisplayUnits(fpUnits_t u, double x, double* out) {
    // 0.001 W gives 10 * -3 + 30 = 0 dBm, and a ratio of 0.5 gives 50 %. A limit of 0 gives minus
    // infinity in the logarithmic units and still returns true; anlgWnd_positionNeedle tests for
    // that before it divides.
    switch (u) {
    case FP_DBM: *out = 10.0 * std::log10(x) + 30.0; return true;
    case FP_WATTS: *out = x; return true;
    case FP_DB: *out = 10.0 * std::log10(x); return true;
    case FP_PERCENT: *out = 100.0 * x; return true;
    default: return false;
    }
}

struct Limits {
    double low, upp;
};
// Reads both limits of the window's area and converts them to the window's units. The line is the
// caller's, so that the assertion report tells which caller met the bad unit. On false the limits
// must not be used.
bool limitsOf(window_t w, Limits* l, int line) {
    const int a = areaOf(w);
    const auto u = fpUnits_t(istReadEnum(IST_fpUnits, w, FP_DBM));
    if (!inDisplayUnits(u, istReadF64(IST_disp_wind_met_low, a), &l->low) ||
        !inDisplayUnits(u, istReadF64(IST_disp_wind_met_upp, a), &l->upp)) {
        handle_assert_error("0", SOURCE, line);
        return false;
    }
    return true;
}

// Formats the value, then redraws the reading text. After a settings change the new units are
// taken over, but the digits and the needle stay as the last result left them.
void updateMeasurement(MeasWndInst_t* m, double value, bool settingsChange) {
    if (measWnd_updatesHeld()) return;
    AnlgWnd_Tag* a = as(m);
    char reading[MEAS_TEXT_SIZE], units[MEAS_TEXT_SIZE];
    const double r = fetchPowerReading(value, m->whichWindow, reading, sizeof reading, units, sizeof units);
    copyText(a->unitsString, sizeof a->unitsString, units);
    if (!settingsChange) {
        copyText(a->readingString, sizeof a->readingString, reading);
        anlgWnd_positionNeedle(a, m->whichWindow, r);
    }
    // Twice the size, because the reading and its units can each fill a buffer of MEAS_TEXT_SIZE.
    char text[2 * MEAS_TEXT_SIZE];
    reading_detail::joinTexts(text, sizeof text, a->readingString, a->unitsString);
    velloch_reDrawText(a->reading, text);
}

// Draws dashes in front of the last units. The stored readingString and the needle are left as
// they are.
void resetMeasurement(MeasWndInst_t* m) {
    if (measWnd_updatesHeld()) return;
    char text[2 * MEAS_TEXT_SIZE];
    reading_detail::joinTexts(text, sizeof text, "------", as(m)->unitsString);
    velloch_reDrawText(as(m)->reading, text);
}

template <PenId pen>
void focus(MeasWndInst_t* m) {
    // Both halves get the pen, so the highlight is right whichever of the measurement and
    // condition windows is shown. The pen is a template argument because the setFocus and getFocus
    // slots pass just the window.
    velloch_pen(as(m)->measWndHighlight, pen);
    velloch_pen(as(m)->condWndHighlight, pen);
}

void updateMeasMode(MeasWndInst_t* m, measMode_t mode) {
    // The mode indexes measModeMsg below, so a value outside the enumeration must stop here.
    if (mode < AVERAGE || mode > MIN_MEAS) return;
    velloch_show(as(m)->measMode);
    velloch_reDrawText(as(m)->measMode, as(m)->measModeMsg[mode]);
}
void hideMeasMode(MeasWndInst_t* m) { velloch_hide(as(m)->measMode); }
void updateMeasHoldStatus(MeasWndInst_t* m, measHold_t hold) {
    if (hold < HOLD_OFF || hold > HOLD_MAX) return;
    // The mode and hold labels are drawn at the same place (4, 19), so the mode goes before the
    // hold label appears.
    velloch_hide(as(m)->measMode);
    velloch_show(as(m)->measHold);
    velloch_reDrawText(as(m)->measHold, as(m)->measHoldMsg[hold]);
}
void hideMeasHoldStatus(MeasWndInst_t* m) { velloch_hide(as(m)->measHold); }

// Logarithmic limits get three decimals, so 20 dBm becomes "20.000dBm"; watts and percent go
// through rangeLinearReading. The default case means percent, since setAnlgMtrLimits has already
// turned away the units that limitsOf refuses.
void limitText(fpUnits_t u, double converted, char* out, size_t size) {
    char reading[MEAS_TEXT_SIZE], units[MEAS_TEXT_SIZE];
    switch (u) {
    case FP_DBM: std::snprintf(out, size, "%.3f%s", converted, "dBm"); return;
    case FP_DB: std::snprintf(out, size, "%.3f%s", converted, "dB"); return;
    case FP_WATTS: copyText(units, sizeof units, "W"); break;
    default: copyText(units, sizeof units, "%"); break;
    }
    rangeLinearReading(converted, units, sizeof units, reading, sizeof reading, 4);
    reading_detail::joinTexts(out, size, reading, units);
}

// Prints the upper limit at the right end and the lower at the left. With a unit that cannot be
// converted it returns before drawing, so the old texts stay. The needle is not moved; the next
// reading does that.
void setAnlgMtrLimits(MeasWndInst_t* m) {
    AnlgWnd_Tag* a = as(m);
    Limits l;
    if (!limitsOf(m->whichWindow, &l, __LINE__)) return;
    const auto u = fpUnits_t(istReadEnum(IST_fpUnits, m->whichWindow, FP_DBM));
    char text[MEAS_TEXT_SIZE];
    limitText(u, l.upp, text, sizeof text);
    velloch_reDrawText(a->mtrMax, text);
    limitText(u, l.low, text, sizeof text);
    velloch_reDrawText(a->mtrMin, text);
}

// Moves the needle and leaves the formatted reading in the caller's buffers; the window's own
// strings and reading item are untouched. Unlike updateMeasurement it does not ask
// measWnd_updatesHeld.
void fastNeedleUpdate(AnlgWnd_Tag* a, double value, char* reading, size_t readingSize, char* units,
                      size_t unitsSize) {
    const double r = fetchPowerReading(value, a->whichWindow, reading, readingSize, units, unitsSize);
    anlgWnd_positionNeedle(a, a->whichWindow, r);
}

// Returns the item it hides, so that a creation call can be wrapped in place.
Item hidden(Item i) {
    velloch_hide(i);
    return i;
}

void initialise(MeasWndInst_t* m, window_t w) {
    AnlgWnd_Tag* a = as(m);
    a->whichWindow = w;
    if (!meterFrameBuilt) {
        // Ten x, y pairs drawn as one path: the left end bar, the base line from 17 to 217 at -17,
        // then the right end bar.
        const DcUnits frame[20] = {16, -8, 16, -34, 17, -34, 17, -8, 17, -17, 217, -17, 217, -8, 218, -8, 218, -34, 217, -34};
        for (int i = 0; i < 20; ++i) meterFrame[i] = frame[i];
        meterFrameBuilt = true;
    }
    getChannelWindowAndShadow(w, &a->parentWindow, &a->windowShadow);
    a->measWindow = hidden(CreateHalfWindow(a->parentWindow, SCREEN_BACKGROUND));
    // The measurement half is the active one at first; the condition half made further down starts
    // hidden too.
    a->activeScreen = a->measWindow;
    const DsWindow s = a->measWindow;
    a->windowFunction = DrawCedFont(s, 4, 3, "", LEFT_TOP, LEFT_TOP);
    a->measMode = hidden(DrawSkeyFontLtLt(s, 4, 19, ""));
    a->measHold = hidden(DrawSkeyFontLtLt(s, 4, 19, ""));
    a->mtrMin = DrawSkeyFont(s, 20, 2, "", LEFT_BOTTOM, LEFT_BOTTOM);
    a->mtrMax = DrawSkeyFont(s, 20, 2, "", RIGHT_BOTTOM, RIGHT_BOTTOM);
    a->reading = DrawCedFont(s, 52, 60, "------", CENTER_BOTTOM, RIGHT_BOTTOM);
    a->mtrNeedle = hidden(DrawSkeyFont(s, 27, NEEDLE_Y, needleHead, LEFT_BOTTOM, CENTER_BOTTOM));
    velloch_drawLines(s, meterFrame, 10);
    for (DcUnits x0 = 17; x0 <= 197; x0 = DcUnits(x0 + 20)) {
        // Each pass draws 20 units of scale with a short tick in the middle and a long one at its
        // end, going back to the base line after each. Ten passes, x0 = 17 to 197, fill the 200
        // units: the first has ticks at 27 and 37, the last at 207 and 217.
        const DcUnits tick[14] = {x0, -18, DcUnits(x0 + 10), -18, DcUnits(x0 + 10), -28, DcUnits(x0 + 10), -18,
                                  DcUnits(x0 + 20), -18, DcUnits(x0 + 20), -33, DcUnits(x0 + 20), -18};
        velloch_drawLines(s, tick, 7);
    }
    a->measWndHighlight = DrawHalfWindowHighlight(s);
    a->condWindow = hidden(CreateHalfWindow(a->parentWindow, SCREEN_BACKGROUND));
    a->condWndHighlight = DrawHalfWindowHighlight(a->condWindow);
    a->condSymbol = DrawAttentionSymbolLbCc(a->condWindow, 20, 24);
    a->condText = DrawCedFontLbLb(a->condWindow, 46, 15, "Error");
    velloch_raise(a->windowShadow);
}

}  // namespace

// Rounds to the nearest integer with an exact half going down: 117.5 gives 117 and 117.6 gives
// 118. Negative values are just truncated, -2.7 to -2. The value must be finite and fit an int,
// which the needle's range check ensures.
int anlgWnd_rounder(double x) {
    const double i = std::trunc(x);
    return int(i) + (x - i > 0.5 ? 1 : 0);
}

// Limits that make no scale (upp not above low) and readings that are no
// number do not divide: such a reading outside the limits shows its range
// message, any other the needle at the scale's left end.
void anlgWnd_positionNeedle(AnlgWnd_Tag* a, window_t w, double r) {
    Limits l;
    if (!limitsOf(w, &l, __LINE__)) return;
    // Both comparisons are false for a NaN, which therefore goes on to the needle branch.
    const bool over = r > l.upp, under = r < l.low;
    if (over || under) {
        // The message borrows the needle's own item, which is why the normal path below has to put
        // the glyph back each time.
        velloch_reDrawText(a->mtrNeedle, over ? " OVER RANGE " : " UNDER RANGE ");
        velloch_inverseText(a->mtrNeedle);
        velloch_place(a->mtrNeedle, RANGE_MESSAGE_X, NEEDLE_Y, LEFT_BOTTOM, CENTER_BOTTOM);
        velloch_show(a->mtrNeedle);
        return;
    }
    long x = SCALE_LEFT + 4;
    const bool scale = l.upp > l.low && std::isfinite(l.low) && std::isfinite(l.upp) && std::isfinite(r);
    // With limits -70 and 20, a reading of -25 gives 45 * 200 / 90 + 17 = 117, placed at 121. As
    // the reading lies within the limits, x runs from 21 to 221.
    if (scale) x = anlgWnd_rounder((r - l.low) * SCALE_UNITS / (l.upp - l.low) + SCALE_LEFT) + 4;
    velloch_reDrawText(a->mtrNeedle, needleHead);
    // The needle is moved while hidden and shown again at its new place.
    velloch_hide(a->mtrNeedle);
    velloch_place(a->mtrNeedle, DcUnits(x), NEEDLE_Y, LEFT_BOTTOM, CENTER_BOTTOM);
    velloch_show(a->mtrNeedle);
}

// Makes the record and fills its slots, the shared_ functions for what is not special to the
// meter. No item exists until initialise has run, so that comes before any slot that draws.
// Returns null when the record cannot be made.
MeasWndInst_t* anlgWnd_create() {
    AnlgWnd_Tag* a = measWnd_newKind<AnlgWnd_Tag>(WND_ANALOG, __LINE__);
    if (a == nullptr) return nullptr;
    a->measModeMsg = measModeShortMsg;
    a->measHoldMsg = measHoldShortMsg;
    a->connect = shared_connect;
    a->show = shared_show;
    a->hide = shared_hide;
    a->updateCondition = shared_updateCondition;
    a->updateMeasurement = updateMeasurement;
    a->resetMeasurement = resetMeasurement;
    a->setFocus = focus<FOCUSED>;
    a->getFocus = focus<UNFOCUSED>;
    a->updateMeasMode = updateMeasMode;
    a->hideMeasMode = hideMeasMode;
    a->updateMeasHoldStatus = updateMeasHoldStatus;
    a->hideMeasHoldStatus = hideMeasHoldStatus;
    a->initialise = initialise;
    a->setAnlgMtrLimits = setAnlgMtrLimits;
    a->fastNeedleUpdate = fastNeedleUpdate;
    return a;
}
