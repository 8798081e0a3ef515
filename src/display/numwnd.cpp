// The numeric measurement windows: single numeric (one large reading in a
// channel area), dual numeric (two readings stacked in an area, one per
// screen window), and the expanded and full-screen views of the active
// window.  Each shows the reading and its units, the function text, a mode
// or hold label and up to nine indicators; the trigger indicator animates
// through its slope's icon.  Task DISP only (and start-up).
#include <cstring>

#include "src/display/display.h"
#include "src/display/iconfactory.h"
#include "src/display/measwnd.h"
#include "src/display/measwnd_kind.h"
#include "src/display/panel_services.h"
#include "src/display/velloch.h"
#include "src/display/window_helpers.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr PenId FOCUSED = 19, UNFOCUSED = 20, SCREEN_BACKGROUND = 16;
// The same six dashes that fetchPowerReading prints for a window without a result, so a new, a
// reset and a resultless window look alike.
constexpr const char* NO_READING = "------";

// ---- the slots the four kinds share, over each kind's record ----------------------------------

template <class K>
K* as(MeasWndInst_t* m) {
    // The cast is unchecked: K must be the kind the record was made as. That holds because
    // create<K> stores only slots instantiated for the same K.
    return static_cast<K*>(m);
}

template <class K>
void updateMeasurement(MeasWndInst_t* m, double value, bool settingsChange) {
    // An update that arrives while updates are held is dropped, not queued; the reading changes
    // with the next call after the hold ends.
    if (measWnd_updatesHeld()) return;
    K* k = as<K>(m);
    char reading[MEAS_TEXT_SIZE], units[MEAS_TEXT_SIZE];
    // Units, resolution and relative state come from the window's own settings, so whichWindow
    // must be right before the first update.
    fetchPowerReading(value, m->whichWindow, reading, sizeof reading, units, sizeof units);
    // After a settings change only the units are redrawn. The old number stays on the screen until
    // a call with settingsChange false brings the next reading.
    if (!settingsChange) velloch_reDrawText(k->reading, reading);
    velloch_reDrawText(k->units, units);
}

// Puts the dashes back in place of the number but leaves the units text as it is. Like an update,
// it does nothing while updates are held.
template <class K>
void resetMeasurement(MeasWndInst_t* m) {
    if (measWnd_updatesHeld()) return;
    velloch_reDrawText(as<K>(m)->reading, NO_READING);
}

template <class K>
void updateMeasMode(MeasWndInst_t* m, measMode_t mode) {
    K* k = as<K>(m);
    // The mode indexes the message table, so a value outside AVERAGE to MIN_MEAS is ignored and
    // the label keeps its text and visibility.
    if (mode < AVERAGE || mode > MIN_MEAS) return;
    velloch_show(k->measMode);
    velloch_reDrawText(k->measMode, k->measModeMsg[mode]);
}

template <class K>
void hideMeasMode(MeasWndInst_t* m) {
    velloch_hide(as<K>(m)->measMode);
}

// The single-numeric window leaves hiding the mode label to its caller.
template <class K, bool hidesMode>
void updateMeasHoldStatus(MeasWndInst_t* m, measHold_t hold) {
    K* k = as<K>(m);
    // The same guard for the hold table: the valid range runs from HOLD_OFF to HOLD_MAX, both
    // included. HOLD_OFF has a text of its own and does not hide the label.
    if (hold < HOLD_OFF || hold > HOLD_MAX) return;
    // Every kind draws its mode and hold labels at one and the same position, so with both shown
    // the texts would lie over each other.
    if (hidesMode) velloch_hide(k->measMode);
    velloch_show(k->measHold);
    velloch_reDrawText(k->measHold, k->measHoldMsg[hold]);
}

template <class K>
void hideMeasHoldStatus(MeasWndInst_t* m) {
    velloch_hide(as<K>(m)->measHold);
}

// Guards every index into the indicators array; IND_NUMBER_OF_INDICATORS itself is already
// outside.
bool isIndicator(measWndInd_t i) { return i >= IND_FREQ_INFO && i < IND_NUMBER_OF_INDICATORS; }

// Showing also raises the item, because some indicators share a place: the over and under limit
// marks have the same coordinates, and the one shown last must lie on top.
template <class K>
void showIndicator(MeasWndInst_t* m, measWndInd_t i) {
    if (!isIndicator(i)) return;
    velloch_show(as<K>(m)->indicators[i]);
    velloch_raise(as<K>(m)->indicators[i]);
}

// The reverse of showIndicator: the item is lowered too, so that it does not stay above a
// neighbour at the same place.
template <class K>
void hideIndicator(MeasWndInst_t* m, measWndInd_t i) {
    if (!isIndicator(i)) return;
    velloch_hide(as<K>(m)->indicators[i]);
    velloch_lower(as<K>(m)->indicators[i]);
}

// A slope glyph on the trigger indicator takes that slope's icon; any other
// text drops it, which stops the animation.
template <class K>
void updateIndicator(MeasWndInst_t* m, measWndInd_t i, const char* text) {
    if (!isIndicator(i)) return;
    K* k = as<K>(m);
    // A null text counts as empty. It must be replaced before the strcmp calls below, which need a
    // real string.
    if (text == nullptr) text = "";
    // Only the trigger indicator has an icon. "'" selects the positive slope and "&" the negative
    // one; the icon is asked for by window as well as by kind.
    if (i == IND_TRIG_INFO) {
        if (std::strcmp(text, "'") == 0) k->trigInfoInd = iconFactory_createIcon(ANIM_TRIG_POS_SLOPE_ICON, m->whichWindow);
        else if (std::strcmp(text, "&") == 0)
            k->trigInfoInd = iconFactory_createIcon(ANIM_TRIG_NEG_SLOPE_ICON, m->whichWindow);
        else k->trigInfoInd = nullptr;
    }
    // The text is drawn at once, for a slope glyph too, so the indicator is right before
    // animateIndicator draws its first frame.
    velloch_reDrawText(k->indicators[i], text);
}

// Each call draws one frame: the icon's animate returns the next glyph as a single character,
// which is made into a one-character text. The speed therefore depends on how often this slot is
// called.
template <class K>
void animateIndicator(MeasWndInst_t* m, measWndInd_t i) {
    K* k = as<K>(m);
    // Without an icon there is nothing to animate. This is the usual case after updateIndicator
    // was given a text that is no slope glyph.
    if (i != IND_TRIG_INFO || k->trigInfoInd == nullptr) return;
    const char frame[2] = {k->trigInfoInd->animate(k->trigInfoInd), '\0'};
    velloch_reDrawText(k->indicators[i], frame);
}

// The highlight member and the pen are template arguments, so each instance is a plain function
// that fits the setFocus and getFocus slots. The condition screen's highlight is coloured along
// with the measurement screen's, so the focus shows correctly whichever of the two is visible.
template <class K, Item K::*highlight, PenId pen>
void focus(MeasWndInst_t* m) {
    velloch_pen(as<K>(m)->*highlight, pen);
    velloch_pen(as<K>(m)->condWndHighlight, pen);
}

// The creation pattern with the shared slots and the kind's own.
template <class K, bool hidesModeForHold>
K* create(measWndType_t type, int line, const char* const* modes, const char* const* holds) {
    K* k = measWnd_newKind<K>(type, line);
    if (k == nullptr) return nullptr;
    // The tables are indexed directly by mode and by hold, so they must have an entry for each
    // value that updateMeasMode and updateMeasHoldStatus let through. The record keeps only the
    // pointers, so the tables must outlive it.
    k->measModeMsg = modes;
    k->measHoldMsg = holds;
    // The initialise slot is not stored here: each kind's _create must add its own. A kind may
    // also replace a shared slot, but only after this function has returned.
    k->connect = shared_connect;
    k->show = shared_show;
    k->hide = shared_hide;
    k->updateCondition = shared_updateCondition;
    k->updateMeasurement = updateMeasurement<K>;
    k->resetMeasurement = resetMeasurement<K>;
    k->updateMeasMode = updateMeasMode<K>;
    k->hideMeasMode = hideMeasMode<K>;
    k->updateMeasHoldStatus = updateMeasHoldStatus<K, hidesModeForHold>;
    k->hideMeasHoldStatus = hideMeasHoldStatus<K>;
    k->showIndicator = showIndicator<K>;
    k->hideIndicator = hideIndicator<K>;
    k->updateIndicator = updateIndicator<K>;
    k->animateIndicator = animateIndicator<K>;
    return k;
}

// Returns its argument so that a creation call can be wrapped in place. It is used for windows as
// well as for text items.
Item hidden(Item i) {
    velloch_hide(i);
    return i;
}

// ---- single numeric ---------------------------------------------------------------------------

void numWnd_initialise(MeasWndInst_t* m, window_t w) {
    auto* n = as<NumWnd_Tag>(m);
    n->whichWindow = w;
    // The parent and the shadow must be known first, as both half windows below are created inside
    // this parent.
    getChannelWindowAndShadow(w, &n->parentWindow, &n->windowShadow);
    n->measWindow = hidden(CreateHalfWindow(n->parentWindow, SCREEN_BACKGROUND));
    // The measurement screen is the active one at the start; the condition screen is built further
    // down and stays hidden.
    n->activeScreen = n->measWindow;
    const DsWindow s = n->measWindow;
    // The reading is anchored at its right end and the units at their left end, so a longer number
    // grows to the left and the units keep their place.
    n->reading = velloch_drawTextFont(s, 60, 1, NO_READING, RIGHT_BOTTOM, RIGHT_BOTTOM, FONT_NUMERIC_READING);
    n->units = DrawUnitsFont(s, 172, 2, UnitsStr(w), LEFT_BOTTOM, LEFT_BOTTOM);
    n->measWndHighlight = DrawHalfWindowHighlight(s);
    n->windowFunction = DrawCedFont(s, 4, 3, "", LEFT_TOP, LEFT_TOP);
    // Mode and hold share position (4, 19), and this kind's hold update does not hide the mode
    // label.
    n->measMode = hidden(DrawSkeyFontLtLt(s, 4, 19, ""));
    n->measHold = hidden(DrawSkeyFontLtLt(s, 4, 19, ""));
    Item* ind = n->indicators;
    // The frequency and the trigger icon are visible from the start; the other indicators wait for
    // showIndicator.
    ind[IND_FREQ_INFO] = DrawSkeyFontLtLt(s, 44, 3, "50.0MHz");
    ind[IND_DTY_CYC_INFO] = hidden(DrawSkeyFontLtLt(s, 112, 3, "Dty\nCyc"));
    // The trigger icon's slope crosses its whole box: the source letter
    // stands in the box's empty upper left corner and the range hold right
    // of the box, the offset, relative and limit marks after it (chosen).
    ind[IND_TRIG_INFO] = DrawTriggerSymbolFontLtLt(s, 135, 3, "'");
    ind[IND_TRIG_SOUR_INFO] = hidden(DrawSkeyFontLtLt(s, 139, 5, "A"));
    ind[IND_RNG_HLD_INFO] = hidden(DrawSkeyFontLtLt(s, 182, 3, "Rng\nHld"));
    ind[IND_OFS_INFO] = hidden(DrawSkeyFontLtLt(s, 201, 3, "Ofs"));
    ind[IND_REL_INFO] = hidden(DrawSkeyFontLtLt(s, 218, 3, "Rel"));
    // The two limit marks share one position, so only one of them should be shown at a time.
    ind[IND_OVR_LMT_INFO] = hidden(DrawSkeyFontLtLt(s, 201, 18, "Over\nLmt"));
    ind[IND_UNDR_LMT_INFO] = hidden(DrawSkeyFontLtLt(s, 201, 18, "Undr\nLmt"));
    n->condWindow = hidden(CreateHalfWindow(n->parentWindow, SCREEN_BACKGROUND));
    n->condWndHighlight = DrawHalfWindowHighlight(n->condWindow);
    n->condSymbol = DrawAttentionSymbolLbCc(n->condWindow, 20, 24);
    n->condText = DrawCedFontLbLb(n->condWindow, 46, 15, "");
    // Raised last, after both half windows exist, so that no window created here changes the
    // shadow's place in the order.
    velloch_raise(n->windowShadow);
}

// ---- dual numeric -----------------------------------------------------------------------------

void dnumWnd_initialise(MeasWndInst_t* m, window_t w) {
    auto* d = as<DNumWnd_Tag>(m);
    d->whichWindow = w;
    getChannelWindowAndShadow(w, &d->parentWindow, &d->windowShadow);
    // The area is split in two: the two bottom windows take the lower quarter and the other
    // windows the upper one.
    const bool bottom = w == UPPER_BOTTOM_WINDOW || w == LOWER_BOTTOM_WINDOW;
    // Used for the measurement and the condition window alike, so both cover exactly the same
    // quarter and one can replace the other.
    auto quarter = [&] {
        return bottom ? CreateQuarterWindowLower(d->parentWindow, SCREEN_BACKGROUND)
                      : CreateQuarterWindowUpper(d->parentWindow, SCREEN_BACKGROUND);
    };
    d->measWindow = quarter();
    d->activeWndPtr = DrawQuarterWindowHighlight(d->measWindow);
    velloch_hide(d->measWindow);
    d->activeScreen = d->measWindow;
    const DsWindow s = d->measWindow;
    // Both texts are placed from the right edge: the reading ends 77 units from it and the units
    // text begins 75 units from it, which leaves a gap of 2 however many digits are printed.
    d->reading = DrawUnitsFont(s, 77, 45, NO_READING, RIGHT_TOP, RIGHT_BOTTOM);
    d->units = DrawCedFont(s, 75, 45, UnitsStr(w), RIGHT_TOP, LEFT_BOTTOM);
    d->windowFunction = DrawCedFont(s, 4, 3, "", LEFT_TOP, LEFT_TOP);
    // The option decides which font the labels use and whether indicators exist at all. It is read
    // once here, so the items of an existing window do not follow a later change.
    if (display_usbOption()) {
        d->measMode = hidden(DrawSmallerIndFontLtLt(s, 4, 19, ""));
        d->measHold = hidden(DrawSmallerIndFontLtLt(s, 4, 19, ""));
        Item* ind = d->indicators;
        ind[IND_FREQ_INFO] = DrawSmallerIndFontLtLt(s, 35, 3, "50.0MHz");
        ind[IND_DTY_CYC_INFO] = hidden(DrawSmallerIndFontLtLt(s, 91, 3, "Dty Cyc"));
        ind[IND_TRIG_INFO] = hidden(DrawTriggerSymbolFontLtLt(s, 170, 3, "'"));
        ind[IND_TRIG_SOUR_INFO] = hidden(DrawSmallerIndFontLtLt(s, 185, 11, "A"));
        ind[IND_RNG_HLD_INFO] = hidden(DrawSmallerIndFontLtLt(s, 134, 3, "Rng Hld"));
        ind[IND_OFS_INFO] = hidden(DrawSmallerIndFontLtLt(s, 195, 3, "Ofs"));
        ind[IND_REL_INFO] = hidden(DrawSmallerIndFontLtLt(s, 216, 3, "Rel"));
        ind[IND_OVR_LMT_INFO] = hidden(DrawSmallerIndFontLtLt(s, 206, 18, "Over\nLmt"));
        ind[IND_UNDR_LMT_INFO] = hidden(DrawSmallerIndFontLtLt(s, 206, 18, "Undr\nLmt"));
    } else {
        // No indicator items: the indicator slots act on tag 0, which the display layer ignores.
        d->measMode = hidden(DrawSkeyFontLtLt(s, 4, 21, ""));
        d->measHold = hidden(DrawSkeyFontLtLt(s, 4, 21, ""));
    }
    d->condWindow = hidden(quarter());
    d->condSymbol = DrawAttentionSymbol(d->condWindow, 4, 45, LEFT_TOP, LEFT_BOTTOM);
    d->condText = DrawSkeyFont(d->condWindow, 50, 31, "", LEFT_TOP, LEFT_BOTTOM);
    d->condWndHighlight = DrawQuarterWindowHighlight(d->condWindow);
    d->activeCondWndPtr = hidden(DrawCedFont(d->condWindow, 20, 29, "<", RIGHT_TOP, LEFT_BOTTOM));
    velloch_raise(d->parentWindow);
}

// With channels C and D possible the hold label takes the small texts from the first hold update on.
void dnumWnd_updateMeasHoldStatus(MeasWndInst_t* m, measHold_t hold) {
    // The table must be exchanged before the shared update, which takes its text from it. The new
    // table stays in the record for later calls.
    if (display_usbOption()) as<DNumWnd_Tag>(m)->measHoldMsg = measHoldShortSmallMsg;
    // The true argument hides the mode label first, as in the slot that this function replaces.
    updateMeasHoldStatus<DNumWnd_Tag, true>(m, hold);
}

// ---- expanded and full screen -----------------------------------------------------------------

struct WideLayout {
    // The numbers that differ between the two large views; what they share stands in
    // wideInitialise. The names ending in X are the indicators' horizontal positions, and limitX
    // serves both limit marks.
    DcUnits parentY, parentWidth, parentHeight, measWidth, measHeight;
    FontId readingFont;
    long unitsY, modeY;
    long freqX, dutyX, trigX, sourceX, rangeX, offsetX, relX, limitX;
    DcUnits condWidth, condHeight;
};
// The values are matched to the fields by position, so a field added or moved in WideLayout must
// be changed in both tables. Here the inner windows are 241 by 183 in a parent of 243 by 185:
// placed at (1, 1), they leave a border of one unit on each side.
constexpr WideLayout EXPANDED = {20, 243, 185, 241, 183, FONT_EXPANDED_READING, 6, 8, 51, 120, 143, 159, 170, 196, 218,
                                 203, 241, 183};
constexpr WideLayout FULL_SCREEN = {0, 319, 210, 317, 220, FONT_FULL_SCREEN_READING, 16, 18, 53, 129, 157, 175, 192,
                                    221, 250, 230, 317, 208};

// Builds either large view from its layout; a full-screen record is passed as an ExpWnd_Tag.
// Neither the window number nor focus highlights are set here.
void wideInitialise(ExpWnd_Tag* e, const WideLayout& l) {
    // Only the parent is hidden. The measurement window inside it is left shown, so showing the
    // parent is enough to bring it up. The root window must already exist.
    e->parentWindow = hidden(velloch_createWindow(fpWindows.rootWindow, 0, l.parentY, l.parentWidth, l.parentHeight));
    e->measWindow = velloch_createWindow(e->parentWindow, 1, 1, l.measWidth, l.measHeight);
    e->activeScreen = e->measWindow;
    const DsWindow s = e->measWindow;
    // These views belong to no fixed window, so the first units text comes from the active one.
    // The mask keeps the stored number within 0 to 3: a 5 would give 1.
    const window_t active = window_t(istReadEnum(IST_active_window, 0, UPPER_WINDOW) & 3);
    e->reading = velloch_drawTextFont(s, 6, 40, NO_READING, RIGHT_BOTTOM, RIGHT_BOTTOM, l.readingFont);
    e->units = DrawUnitsFont(s, 6, l.unitsY, UnitsStr(active), RIGHT_BOTTOM, RIGHT_BOTTOM);
    e->windowFunction = DrawUnitsFont(s, 6, 4, "", LEFT_TOP, LEFT_TOP);
    // Mode and hold again share one position; create is given true for both large kinds, so their
    // hold update hides the mode label.
    e->measMode = hidden(DrawCedFontLbLb(s, 6, l.modeY, ""));
    e->measHold = hidden(DrawCedFontLbLb(s, 6, l.modeY, ""));
    Item* ind = e->indicators;
    ind[IND_FREQ_INFO] = DrawSkeyFontLtLt(s, l.freqX, 6, "Freq\n50.0MHz");
    ind[IND_DTY_CYC_INFO] = hidden(DrawSkeyFontLtLt(s, l.dutyX, 6, "Dty\nCyc"));
    ind[IND_TRIG_INFO] = hidden(DrawTriggerSymbolFontLtLt(s, l.trigX, 6, "'"));
    ind[IND_TRIG_SOUR_INFO] = hidden(DrawSkeyFontLtLt(s, l.sourceX, 14, "A"));
    ind[IND_RNG_HLD_INFO] = hidden(DrawSkeyFontLtLt(s, l.rangeX, 6, "Rng\nHld"));
    ind[IND_OFS_INFO] = hidden(DrawSkeyFontLtLt(s, l.offsetX, 6, "Ofs"));
    ind[IND_REL_INFO] = hidden(DrawSkeyFontLtLt(s, l.relX, 6, "Rel"));
    ind[IND_OVR_LMT_INFO] = hidden(DrawSkeyFontLtLt(s, l.limitX, 21, "Over\nLmt"));
    ind[IND_UNDR_LMT_INFO] = hidden(DrawSkeyFontLtLt(s, l.limitX, 21, "Undr\nLmt"));
    // Placed at the same corner of the parent as the measurement window, so that the condition
    // screen takes its place when shown.
    e->condWindow = hidden(velloch_createWindow(e->parentWindow, 1, 1, l.condWidth, l.condHeight));
    velloch_background(e->condWindow, SCREEN_BACKGROUND);
    e->condSymbol = DrawAttentionSymbol(e->condWindow, 6, 40, LEFT_BOTTOM, LEFT_BOTTOM);
    e->condText = DrawCedFontLbLb(e->condWindow, 50, 48, "");
}

// The window argument is ignored, since the view follows the active window.
void expWnd_initialise(MeasWndInst_t* m, window_t) { wideInitialise(as<ExpWnd_Tag>(m), EXPANDED); }
void fullScrWnd_initialise(MeasWndInst_t* m, window_t) { wideInitialise(as<FullScrWnd_Tag>(m), FULL_SCREEN); }

}  // namespace

MeasWndInst_t* numWnd_create() {
    // The false argument leaves the mode label alone on a hold update. The short message tables
    // suit the small area.
    NumWnd_Tag* n = create<NumWnd_Tag, false>(WND_SINGLE_NUMERIC, __LINE__, measModeShortMsg, measHoldShortMsg);
    if (n == nullptr) return nullptr;
    n->setFocus = focus<NumWnd_Tag, &NumWnd_Tag::measWndHighlight, FOCUSED>;
    n->getFocus = focus<NumWnd_Tag, &NumWnd_Tag::measWndHighlight, UNFOCUSED>;
    n->initialise = numWnd_initialise;
    return n;
}

MeasWndInst_t* dnumWnd_create() {
    DNumWnd_Tag* d = create<DNumWnd_Tag, true>(WND_DUAL_NUMERIC, __LINE__, measModeShortMsg, measHoldShortMsg);
    if (d == nullptr) return nullptr;
    // The dual window marks focus on the highlight of its quarter, kept in activeWndPtr, where the
    // single window uses measWndHighlight.
    d->setFocus = focus<DNumWnd_Tag, &DNumWnd_Tag::activeWndPtr, FOCUSED>;
    d->getFocus = focus<DNumWnd_Tag, &DNumWnd_Tag::activeWndPtr, UNFOCUSED>;
    // Replaces the slot that create has just stored, so it must come after the call to create.
    d->updateMeasHoldStatus = dnumWnd_updateMeasHoldStatus;
    d->initialise = dnumWnd_initialise;
    return d;
}

// Uses the long message tables, as the large view has room for them. No focus slots are stored, so
// those copied from the shared base stay in force.
MeasWndInst_t* expWnd_create() {
    ExpWnd_Tag* e = create<ExpWnd_Tag, true>(WND_EXPANDED, __LINE__, measModeLongMsg, measHoldLongMsg);
    // If creation failed, the null pointer is passed on to the caller, who must test for it.
    if (e != nullptr) e->initialise = expWnd_initialise;
    return e;
}

// Differs from the expanded view only in its record type, its window type and the layout its
// initialise slot chooses.
MeasWndInst_t* fullScrWnd_create() {
    FullScrWnd_Tag* f = create<FullScrWnd_Tag, true>(WND_FULL_SCR, __LINE__, measModeLongMsg, measHoldLongMsg);
    if (f != nullptr) f->initialise = fullScrWnd_initialise;
    return f;
}
