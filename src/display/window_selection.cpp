// A window's function and the choices around it: the items and the front
// panel's units re-established for a (new) function, the calculation
// window's function changed from the panel, the down- and up-key order of
// the shown windows, a window taken out of view, and a half's trace feed
// followed.
#include "include/ist_safe_write.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/panel_services.h"
#include "src/display/watt_multiplier.h"
#include "src/display/window_items.h"
#include "src/fpanel/keyboard/fpanelDrv.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/window.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// Keeps a window's function, its place on the screen and the front panel in agreement.
// display_setWindowFunction is the centre: it works out the units, passes them to the panel
// services and marks the items that depend on the function, for a panel request as well as for a
// general refresh. The selection methods work on the shared fpWindows record, where each half has
// a format, a selected window and a trace feed. Where a half's format changes, the choice is made
// from that record and handed to display_setWindowFormat or the panel's format command.
constexpr const char* SOURCE = "src/display/disp";

int halfOf(int w) { return w == UPPER_WINDOW || w == UPPER_BOTTOM_WINDOW ? 0 : 1; }
// Gives the partner within the same half, so applying it twice returns to the start. The default
// case serves LOWER_BOTTOM_WINDOW.
window_t otherOf(window_t w) {
    switch (w) {
    case UPPER_WINDOW: return UPPER_BOTTOM_WINDOW;
    case UPPER_BOTTOM_WINDOW: return UPPER_WINDOW;
    case LOWER_WINDOW: return LOWER_BOTTOM_WINDOW;
    default: return LOWER_WINDOW;
    }
}

// Null stands for no calculation, a number out of range or an empty entry, and callers skip the
// window in each case.
windowInst_t* windowRecord(int w) {
    CalculateInst_t* calc = display_calculation();
    return calc != nullptr && w >= 0 && w < NUMBER_OF_WINDOWS ? calc->windows[w] : nullptr;
}

bool isRatio(int f) {
    return (f >= FUNCTION_A_OVER_A && f <= FUNCTION_D_OVER_D) || (f >= FUNCTION_A_OVER_B && f <= FUNCTION_B_OVER_D) ||
           (f >= FUNCTION_C_OVER_A && f <= FUNCTION_D_OVER_C);
}

// The units for the window's function; false (an assertion failure) for a
// value outside the table.
bool unitsForFunction(window_t w, int f, fpUnits_t* units) {
    const auto measUnits = units_t(istReadEnum(IST_meas_units, w, DBM));
    // The END_ markers lie inside the range but are not functions, so they are refused by name.
    if (f < 0 || f == END_SINGLE_FUNCTIONS || f == END_SINGLE_CHANNEL_FUNCTIONS || f > FUNCTION_D_MINUS_C) {
        handle_assert_error("0", SOURCE, __LINE__);
        return false;
    }
    if (f < END_SINGLE_FUNCTIONS) {
        // Single functions carry the same numbers as their channels, which is what makes this cast
        // valid. The frequency is redrawn by a signal.
        processFreqInfo(channel_t(f), w);
        *units = MeasUnitsToFpUnits(measUnits, w);
        return true;
    }
    // A function of two feeds has no single frequency to show.
    display_nullFreqInfo(w);
    // A ratio is relative by nature, so with WATTS A/B gives percent at once, while A-B stays in
    // watts unless the window is relative.
    if (isRatio(f)) *units = measUnits == WATTS ? FP_PERCENT : FP_DB;
    else *units = MeasUnitsToFpUnits(measUnits, w);
    return true;
}

// The shown windows in key order: each half's two in dual numeric, else
// its selection.
int shownWindows(window_t list[4]) {
    // The count runs from 2 to 4. With the upper half in dual numeric and LOWER_BOTTOM_WINDOW
    // selected below, the list is UPPER_WINDOW, UPPER_BOTTOM_WINDOW, LOWER_BOTTOM_WINDOW.
    int n = 0;
    for (int half : {0, 1}) {
        const window_t first = half == 0 ? UPPER_WINDOW : LOWER_WINDOW;
        if (fpWindows.windowFormat[half] == DUAL_NUMERIC) {
            list[n++] = first;
            list[n++] = otherOf(first);
        } else {
            list[n++] = fpWindows.selectedMeas[half];
        }
    }
    return n;
}

channel_t feedChannel(int feed) { return traceWnd_feedChannel(feed); }

bool dorritOn(channel_t c) {
    const Channel* channel = display_channel(c);
    const sensor* s = channel != nullptr ? channel->sensor : nullptr;
    return s != nullptr && s->type.series == T_SERIES && s->type.type == DORRIT;
}

}  // namespace

void display_setWindowFunction(int window, int function) {
    if (window < 0 || window >= NUMBER_OF_WINDOWS) return;
    const auto w = window_t(window);
    fpUnits_t units = FP_DBM;
    // A refused function stops here, before the panel or an item is touched.
    if (!unitsForFunction(w, function, &units)) return;
    if (display_panelServices.unitsKeyPressed != nullptr) display_panelServices.unitsKeyPressed(units, w);
    if (display_panelServices.applyResolution != nullptr) display_panelServices.applyResolution(w);
    for (WindowItemUpdates_t item : {FUNCTION_STRING_UPDATE, MEAS_MODE_UPDATE, MEAS_HOLD_UPDATE, LIMITS_UPDATE,
                                     DUTY_CYCLE_UPDATE, RANGE_HOLD_UPDATE, OFFSET_UPDATE, RELATIVE_UPDATE})
        UpdateWindowItem(w, item);
    // Naming the sensor mode as the changed variable makes display_trigModeUpdate redraw the whole
    // icon set instead of one part. It must be stored before the item is marked.
    if (display != nullptr) display->trigModeItemIST[w] = IST_sense_sensorMode;
    UpdateWindowItem(w, TRIGGER_MODE_UPDATE);
}

bool inputSelectRequest(function_t function, window_t window) {
    windowInst_t* w = windowRecord(window);
    if (w == nullptr) return false;
    // The error is cleared even when the same function is chosen again, which then returns false.
    display_clearCondition(display, LOG_ERROR, w->window);
    if (w->measurementFunction == function) return false;
    display_setWindowFunction(w->window, function);
    // Old conditions go before the new connections are made, and the check comes last so that it
    // judges the new function.
    w->clearAllConditions(w, CALC_CONDITION_TYPE);
    w->makeConnections(w, function);
    display_verifyWindowConditions(w, CALC_CONDITION_TYPE);
    return true;
}

window_t display_getNextMeasWindow(window_t current, int key) {
    window_t list[4];
    const int n = shownWindows(list);
    // Stays -1 when the current window is not shown; the down key then enters at the first window
    // and the up key at the last.
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (list[i] == current) at = i;
    if (key == KEY_DOWN_ARROW) return at < 0 ? list[0] : list[(at + 1) % n];
    // Adding n keeps the index from going negative: with three windows, up from 0 gives (0 + 3 -
    // 1) % 3 = 2.
    if (key == KEY_UP_ARROW) return at < 0 ? list[n - 1] : list[(at + n - 1) % n];
    handle_assert_error("0", SOURCE, __LINE__);
    return current;
}

void display_moveWindowHighlight(Fp2_Handle fp, int direction) {
    fp_windows& f = fpWindows;
    display_setActiveWindow(f.active_window, display_getNextMeasWindow(f.active_window, direction));
    if (fp != nullptr) {
        fp->updateChanges(fp, FP2_ALL_CHANGES);
        fp->signalDisplay(fp);
    }
    const Fp2_SuffixData* suffix = nullptr;
    switch (windowUnits()) {
    case FP_DBM: suffix = SUFF_dbm; break;
    case FP_WATTS: suffix = SUFF_watt; break;
    case FP_DB: suffix = SUFF_db; break;
    case FP_PERCENT: suffix = SUFF_percent; break;
    default: handle_assert_error("0", SOURCE, __LINE__); return;
    }
    if (afHandle != nullptr) afHandle->setCurrSuffix(afHandle, AFUN_anaMax, suffix);
}

void display_hideMeasurement(window_t window) {
    fp_windows& f = fpWindows;
    // The highlight moves on while the window is still in the shown list, because its successor is
    // found from its position there.
    if (window == f.active_window) display_setActiveWindow(f.active_window, display_getNextMeasWindow(window, KEY_DOWN_ARROW));
    if (f.displayFormat != WINDOWED) return;
    const int h = halfOf(window);
    // A half that shows one window, and not this one, has nothing to hide.
    if (f.windowFormat[h] != DUAL_NUMERIC && f.selectedMeas[h] != window) return;
    const windowFormat_t format = f.windowFormat[h] == DUAL_NUMERIC ? SINGLE_NUMERIC : f.windowFormat[h];
    // The partner takes over the half. Hiding UPPER_WINDOW in dual numeric leaves
    // UPPER_BOTTOM_WINDOW in single numeric.
    f.selectedMeas[h] = otherOf(window);
    IstSafeWriteEnum(IST_disp_selected_meas, f.selectedMeas[h], h);
    IstSafeWriteEnum(IST_disp_wind_form, format, h);
    display_setWindowFormat(h, format);
}

void display_traceFeedChangeRequest(window_t window) {
    const int h = halfOf(window);
    const channel_t ch = feedChannel(fpWindows.traceFeed[h]);
    Channel* channel = display_channel(ch);
    if (display != nullptr && display->traceWnd[h] != nullptr && channel != nullptr)
        display->traceWnd[h]->data = channel->displayTraceData;
    const window_t both[2] = {h == 0 ? UPPER_WINDOW : LOWER_WINDOW, h == 0 ? UPPER_BOTTOM_WINDOW : LOWER_BOTTOM_WINDOW};
    // Both windows are cleared before either is checked, so the second clearing cannot remove a
    // condition that the check has just raised.
    for (window_t w : both)
        if (windowInst_t* r = windowRecord(w)) r->clearAllConditions(r, TRACE_CONDITION_TYPE);
    for (window_t w : both)
        if (windowInst_t* r = windowRecord(w)) display_verifyWindowConditions(r, TRACE_CONDITION_TYPE);
    const bool freeRun = istReadEnum(IST_acquisitionMode, ch, ACQ_FREE_RUN) == ACQ_FREE_RUN;
    const windowFormat_t f = fpWindows.windowFormat[h];
    // A trace needs a triggered channel, while the CCDF table needs free run and a sensor that
    // dorritOn accepts; otherwise the half falls back to single numeric. A table that remains
    // valid is set again for the new feed.
    if (!freeRun && f == CCDF_TABLE) display_setWindowFormat(h, SINGLE_NUMERIC);
    else if (freeRun && f == TRACE) display_setWindowFormat(h, SINGLE_NUMERIC);
    else if (!dorritOn(ch) && f == CCDF_TABLE) display_setWindowFormat(h, SINGLE_NUMERIC);
    else if (freeRun && f == CCDF_TABLE) display_setWindowFormat(h, CCDF_TABLE);
    display_sendSignal(ch == CHANNEL_A ? TRACE_CHA_EVENT : TRACE_CHB_EVENT);
}

void display_removeTraceWindow(int window) {
    if (window < 0 || window >= NUMBER_OF_WINDOWS) return;
    const int h = halfOf(window);
    if (fpWindows.windowFormat[h] != TRACE || fpWindows.selectedMeas[h] != window) return;
    IstSafeWriteEnum(IST_disp_wind_form, SINGLE_NUMERIC, h);
    // The command counts halves from 1, so half 0 is passed as 1.
    if (const auto formatCommand = display_panelServices.windowFormatCommand) formatCommand(h + 1, SINGLE_NUMERIC);
}

void refreshWindowFunctions() {
    // The active window is done last, so the units and resolution handed last to the panel
    // services are its own.
    const window_t active = fpWindows.active_window;
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w)
        if (w != active)
            if (const windowInst_t* r = windowRecord(w)) display_setWindowFunction(w, r->measurementFunction);
    if (const windowInst_t* r = windowRecord(active)) display_setWindowFunction(active, r->measurementFunction);
}
