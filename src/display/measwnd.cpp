// The measurement windows' shared base: the one base object every kind is
// copied from, the slots the kinds share (connecting an object to a screen
// window, switching between its measurement and condition screens), the
// framed channel windows the kinds draw into, the update gate, and the
// creation and deletion of the objects.  Task DISP only (and start-up).
#include "src/display/measwnd.h"

#include <new>

#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/popupmgr.h"
#include "src/display/reading_tables.h"
#include "src/display/velloch.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"

// The position of each text is its measMode_t value, so a change to that enumeration must be
// matched in both mode tables.
const char* const measModeShortMsg[4] = {"Avg", "Peak", "Pk-Avg", "Min"};
const char* const measHoldShortMsg[3] = {"Off", "Min\nHold", "Max\nHold"};
const char* const measModeLongMsg[4] = {"Average", "Peak", "Peak to Average", "Minimum"};
const char* const measHoldLongMsg[3] = {"Off", "Minimum Hold", "Maximum Hold"};
// Same texts as measHoldShortMsg but a table of its own: a change to one does not reach the other.
const char* const measHoldShortSmallMsg[3] = {"Off", "Min\nHold", "Max\nHold"};

namespace {

constexpr const char* SOURCE = "src/display/measwnd";
constexpr PenId FRAME_LIGHT = 8, FRAME_DARK = 1, AREA_BACKGROUND = 16;
constexpr DcUnits AREA_WIDTH = 236, AREA_HEIGHT = 103;
// With a height of 103 the lower area runs from 16 to 119, just short of the upper one at 120.
constexpr DcUnits AREA_Y[2] = {120, 16};   // the upper and the lower channel area

// Made once, shared by every kind that lives in the area; the shadows stay 0.
DsWindow channelUpperWindow_Tag = 0, channelLowerWindow_Tag = 0;
const Item upperWindowShadow_Tag = 0, lowerWindowShadow_Tag = 0;

void nothing(MeasWndInst_t*) {}
void nothingScr(MeasWndInst_t*, measWndScrType_t) {}
void nothingUpdate(MeasWndInst_t*, double, bool) {}
void nothingCondition(MeasWndInst_t*, const char*, const char*) {}
void nothingMode(MeasWndInst_t*, measMode_t) {}
void nothingHold(MeasWndInst_t*, measHold_t) {}
void nothingInd(MeasWndInst_t*, measWndInd_t) {}
void nothingUpdateInd(MeasWndInst_t*, measWndInd_t, const char*) {}
void nothingInitialise(MeasWndInst_t*, window_t) {}

// The base has no windows to draw in, so connecting it only records the slot; the show flag is
// ignored.
void measWnd_connect(MeasWndInst_t* m, window_t w, bool) {
    m->whichWindow = w;
    if (display != nullptr) display->meas_window[w] = m;
}

// The values are matched to MeasWnd_Tag by position. A field added there needs its value at the
// same place here, and slots of equal signature, such as show and hide, can be swapped without a
// compile error.
const MeasWnd_Tag rom_measWnd = {
    WND_DUMMY,     UPPER_WINDOW,      0,           0,           0,           0,
    0,             0,                 0,           measWnd_connect, nothingScr, nothingScr,
    nothingUpdate, nothing,           nothingCondition, nothing,  nothing,     nothingMode,
    nothing,       nothingHold,       nothing,     nothingInd,  nothingInd,  nothingUpdateInd,
    nothingInd,    nothingInitialise, nothing,     nothing,     nullptr};

DsWindow makeChannelWindow(int area) {
    const DsWindow w = velloch_createWindow(fpWindows.rootWindow, 1, AREA_Y[area], AREA_WIDTH, AREA_HEIGHT);
    velloch_background(w, AREA_BACKGROUND);
    // Both lines join the same two corners, one by way of (0, -103) and the other by way of (236,
    // 0) in reverse, and so close the frame. Each is 6 numbers, 3 points.
    const DcUnits topLeft[] = {0, 0, 0, -AREA_HEIGHT, AREA_WIDTH, -AREA_HEIGHT};
    const DcUnits bottomRight[] = {AREA_WIDTH, -AREA_HEIGHT, AREA_WIDTH, 0, 0, 0};
    velloch_pen(velloch_drawLines(w, topLeft, 3), FRAME_LIGHT);
    velloch_pen(velloch_drawLines(w, bottomRight, 3), FRAME_DARK);
    velloch_hide(w);   // until an object is connected and shown
    return w;
}

// Keeps one of the two screens visible and remembers it in activeScreen, which WND_SCR_LAST and
// WND_SCR_ALL act on later.
void showScreen(MeasWndInst_t* m, DsWindow on, DsWindow off) {
    velloch_hide(off);
    velloch_show(on);
    m->activeScreen = on;
}

}  // namespace

// Either reason is enough. Before the pop-up manager exists only the flag counts. The shared slots
// below do not ask; an updateMeasurement such as the CCDF table's does so itself.
bool measWnd_updatesHeld() {
    return fpWindows.dontUpdateMeasurement || (popUpMgr != nullptr && popUpMgr->popUpActive);
}

// Any window other than the two upper ones gets the lower area. Either output pointer may be null.
// Kinds in one area receive the same channel window, so hiding it as a parent hides whatever they
// have in it.
void getChannelWindowAndShadow(window_t w, DsWindow* channel, Item* shadow) {
    const bool upper = w == UPPER_WINDOW || w == UPPER_BOTTOM_WINDOW;
    // A reference, so that the window made below is stored in the static tag and found again on
    // the next call.
    DsWindow& made = upper ? channelUpperWindow_Tag : channelLowerWindow_Tag;
    if (made == 0) made = makeChannelWindow(upper ? 0 : 1);
    if (channel != nullptr) *channel = made;
    if (shadow != nullptr) *shadow = upper ? upperWindowShadow_Tag : lowerWindowShadow_Tag;
}

// Only forgets the tags and destroys nothing. Objects keep the old tag in parentWindow until their
// initialise runs again.
void measWnd_newDisplayTree() { channelUpperWindow_Tag = channelLowerWindow_Tag = 0; }

// The order matters: whichWindow comes first because the update slots may read it, the condition
// step then picks the screen, and the parent is shown last, when its contents are current. With
// showNow false the parent's visibility is left alone.
void shared_connect(MeasWndInst_t* m, window_t w, bool showNow) {
    m->whichWindow = w;
    if (display != nullptr) display->meas_window[w] = m;
    m->updateMeasurement(m, istReadF64Atomic(IST_final_measurement, w, READING_NO_RESULT), false);
    const CalculateInst_t* calc = display_calculation();
    // Without a calculation or a record for the window, the function text is not set and the
    // condition step falls back to the measurement screen.
    windowInst_t* record = calc != nullptr ? calc->windows[w] : nullptr;
    if (record != nullptr && display != nullptr) display_setWindowFunction(w, record->measurementFunction);
    shared_connectCondition(m, w, CALC_CONDITION_TYPE);
    if (showNow) velloch_show(m->parentWindow);
}

// The type is a parameter because kinds differ: shared_connect asks for the calculation's
// condition, the CCDF table for the trace's.
void shared_connectCondition(MeasWndInst_t* m, window_t w, conditionDataType_t type) {
    const CalculateInst_t* calc = display_calculation();
    windowInst_t* record = calc != nullptr ? calc->windows[w] : nullptr;
    const char *symbol = nullptr, *text = nullptr;
    if (record != nullptr && record->getLastCondString != nullptr &&
        record->getLastCondString(record, type, &symbol, &text)) {
        // The texts are written before the screen is shown, so that an earlier condition does not
        // appear first.
        m->updateCondition(m, symbol, text);
        m->show(m, WND_SCR_CONDITION);
    } else {
        // Needed even with nothing to report, as the object may still be on its condition screen
        // from before.
        m->show(m, WND_SCR_MEASUREMENT);
    }
}

void shared_show(MeasWndInst_t* m, measWndScrType_t part) {
    switch (part) {
    case WND_SCR_MEASUREMENT: showScreen(m, m->measWindow, m->condWindow); return;
    case WND_SCR_CONDITION: showScreen(m, m->condWindow, m->measWindow); return;
    // Brings back the screen that activeScreen names, then the parent; the two cases above leave
    // the parent untouched. WND_SCR_ALL is not accepted here and asserts.
    case WND_SCR_LAST:
        velloch_show(m->activeScreen);
        velloch_show(m->parentWindow);
        return;
    default: handle_assert_error("0", SOURCE, __LINE__);
    }
}

// Hiding one screen means showing the other: hiding WND_SCR_CONDITION shows measWindow and makes
// it the active screen.
void shared_hide(MeasWndInst_t* m, measWndScrType_t part) {
    switch (part) {
    case WND_SCR_MEASUREMENT: showScreen(m, m->condWindow, m->measWindow); return;
    case WND_SCR_CONDITION: showScreen(m, m->measWindow, m->condWindow); return;
    // activeScreen keeps its value, so a later shared_show with WND_SCR_LAST restores the same
    // screen.
    case WND_SCR_ALL:
        velloch_hide(m->activeScreen);
        velloch_hide(m->parentWindow);
        return;
    default: handle_assert_error("0", SOURCE, __LINE__);
    }
}

void shared_updateCondition(MeasWndInst_t* m, const char* symbol, const char* text) {
    // A null symbol or text becomes an empty string, which clears what the item showed before.
    velloch_reDrawText(m->condSymbol, symbol != nullptr ? symbol : "");
    velloch_reDrawText(m->condText, text != nullptr ? text : "");
}

MeasWndInst_t* measWnd_create() {
    // The static is initialised once, on the first call, with a writable copy of the constant
    // base. The nothrow form turns a failed allocation into null, which the assertion below
    // reports.
    static MeasWndInst_t* const measWndSingleton = new (std::nothrow) MeasWnd_Tag(rom_measWnd);
    if (measWndSingleton == nullptr) handle_assert_error("this_inst != NULL", SOURCE, __LINE__);
    return measWndSingleton;
}

void measWnd_delete(MeasWndInst_t* m) {
    // Null is tested first, so that deleting null does not create the base just to compare with
    // it.
    if (m == nullptr || m == measWnd_create()) return;
    // The head has no virtual destructor, so each object must be deleted as the type it was made
    // with, and windowType is what tells it. A new kind whose record extends the head needs its
    // own case here.
    switch (m->windowType) {
    case WND_SINGLE_NUMERIC: delete static_cast<NumWnd_Tag*>(m); return;
    case WND_DUAL_NUMERIC: delete static_cast<DNumWnd_Tag*>(m); return;
    case WND_EXPANDED: delete static_cast<ExpWnd_Tag*>(m); return;
    case WND_FULL_SCR: delete static_cast<FullScrWnd_Tag*>(m); return;
    case WND_ANALOG: delete static_cast<AnlgWnd_Tag*>(m); return;
    case WND_TRACE: delete static_cast<TraceWnd_Tag*>(m); return;
    case WND_CCDF_TABLE: delete static_cast<CcdfTabWnd_Tag*>(m); return;
    default: delete m; return;
    }
}
