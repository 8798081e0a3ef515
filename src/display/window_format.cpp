// The measurement windows in their slots: the objects made with the display,
// the connections the display and window formats make, the active window,
// and the reading and function string each window shows.
#include <cstddef>

#include "include/ist_safe_write.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/panel_services.h"
#include "src/display/velloch.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/window.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr const char* SOURCE = "src/display/disp";

// Reports a failed creation under the caller's line number but still returns the null, so the code
// after it has to allow for a missing object.
MeasWndInst_t* made(MeasWndInst_t* m, const char* what, int line) {
    if (m == nullptr) handle_assert_error(what, SOURCE, line);
    return m;
}

// A kind's object for window `w`, built for it.
MeasWndInst_t* createFor(MeasWndInst_t* (*create)(), window_t w, const char* what, int line) {
    MeasWndInst_t* m = made(create(), what, line);
    if (m != nullptr) m->initialise(m, w);
    return m;
}

// The screen counterpart of createFor: screens belong to no window, so initialise gets only the
// object itself. A failed creation is reported and null returned.
ScreenWndInst_t* screen(ScreenWndInst_t* (*create)(), const char* what, int line) {
    ScreenWndInst_t* s = create();
    if (s == nullptr) handle_assert_error(what, SOURCE, line);
    else s->initialise(s);
    return s;
}

// An object that could not be created is passed over here, and its slot is not touched. The
// visibility flag is read at the time of the call.
void connect(MeasWndInst_t* m, window_t slot) {
    if (m != nullptr) m->connect(m, slot, fpWindows.measWindowsVisible);
}

// Half 0 owns the two upper windows and half 1 the two lower ones; halfOf is the way back from a
// window to its half.
window_t firstOf(int half) { return half == 0 ? UPPER_WINDOW : LOWER_WINDOW; }
window_t secondOf(int half) { return half == 0 ? UPPER_BOTTOM_WINDOW : LOWER_BOTTOM_WINDOW; }
int halfOf(int w) { return w == UPPER_WINDOW || w == UPPER_BOTTOM_WINDOW ? 0 : 1; }
// The arrays with two objects per kind are filled by window number but read by half, which relies
// on UPPER_WINDOW and LOWER_WINDOW being 0 and 1.
int kindIndex(int w) { return halfOf(w); }

// The half's objects in its two slots for `format`.
void connectHalf(int half, windowFormat_t format) {
    const window_t f = firstOf(half), s = secondOf(half);
    const bool selectedFirst = fpWindows.selectedMeas[half] == f;
    // The last choice takes whatever is left over; display_setWindowFormat sends only the three
    // formats named here and CCDF_TABLE.
    MeasWndInst_t* const* kind = format == SINGLE_NUMERIC ? display->numWnd
                               : format == ANALOG        ? display->anlgWnd
                               : format == TRACE         ? display->traceWnd
                                                         : display->ccdfTabWnd;
    // The half's one object goes to the selected slot and the dummy to the other. With
    // UPPER_BOTTOM_WINDOW selected and TRACE asked for, traceWnd[0] goes to the bottom slot and
    // the dummy to UPPER_WINDOW.
    if (selectedFirst) {
        connect(kind[half], f);
        DummyWndConnect(s);
    } else {
        connect(kind[half], s);
        DummyWndConnect(f);
    }
    if (format == ANALOG) UpdateWindowItem(f, ANALOG_LIMITS_UPDATE);
    // Both windows had their focus handling run before the connect, so the newly connected object
    // is given the focus here, but only if the active window is this half's selected one.
    if (SelectedMeasWindowIsActiveWindow(half)) MeasWindowSetFocusToActiveWindow();
}

void connectDual(int half) {
    const window_t f = firstOf(half), s = secondOf(half);
    const window_t active = fpWindows.active_window;
    // When the active window is in this half it is connected last: with f active the order is s,
    // f, and with s active it is f, s.
    if (active == f) DnumWndConnect2(s, f);
    else DnumWndConnect2(f, s);
    if (active == f || active == s) MeasWindowSetFocusToActiveWindow();
}

// The CCDF graph with markers over the measurement windows, of the upper
// feed's channel (the lower's when the upper's is not free running), with
// its menu over the current one.
void showCcdfTrace() {
    // The mask keeps the feed within channels 0 to 3. The lower feed's channel is taken without a
    // test of its own acquisition mode.
    int channel = fpWindows.traceFeed[0] & 3;
    if (istReadEnum(IST_acquisitionMode, channel, ACQ_FREE_RUN) != ACQ_FREE_RUN) channel = fpWindows.traceFeed[1] & 3;
    // closeCcdfGraphs later goes by this flag to tell the marker screen from the full graph.
    display->zoomedTrace = true;
    if (ScreenWndInst_t* s = display->ccdfMarkerScreen) s->show(s, channel);
    if (menuHandle != nullptr) {
        // The menu now showing is stored as the marker menu's cargo; it has to be read before the
        // next call switches menus.
        menuHandle->setMenuCargo(menuHandle, MENU_CCDF_Marker_Ctrl,
                                 reinterpret_cast<std::ptrdiff_t>(menuHandle->getMenu(menuHandle)));
        menuHandle->menu(menuHandle, MENU_CCDF_Marker_Ctrl);
    }
    display_noteDisplayFormat(EXPANDED);
}

// The half's trace acquisition switched by its feed's channel (the event
// waited for where the caller may wait).
void traceOnOrOff(int half) {
    Channel* channel = display_channel(fpWindows.traceFeed[half] & 3);
    // The event carries no on or off state. Without a channel or an installed service nothing is
    // sent, and the format change goes on.
    if (channel != nullptr && display_panelServices.sendEventToChannelAndWait != nullptr)
        display_panelServices.sendEventToChannelAndWait(channel, TRIGGER_PARAM_EVENT);
}

bool visible(const ScreenWndInst_t* s) { return s != nullptr && s->isVisible; }
void hideScreen(ScreenWndInst_t* s) {
    if (s != nullptr) s->hide(s, true);
}
void clearMenus() {
    if (display->clearMenuStack != nullptr) display->clearMenuStack(display);
}

// A CCDF graph over the windows closed (the one with markers, or the full
// graph with the softkeys and the bottom status line back).
void closeCcdfGraphs() {
    DisplayInst_t* d = display;
    // zoomedTrace and fullTrace are shared with the CCDF tables, so the flags alone do not say
    // what is open. This test keeps a table's flag from being cleared here, and leaves the menus
    // alone when no graph is up.
    if (!visible(d->ccdfFullScreen) && !visible(d->ccdfMarkerScreen)) return;
    if (d->zoomedTrace) {
        d->zoomedTrace = false;
        hideScreen(d->ccdfMarkerScreen);
    } else if (d->fullTrace) {
        // The full graph had the side status line in place of the softkeys and bottom line, so the
        // swap is undone along with hiding the screen.
        velloch_hide(fpWindows.statusWindowSideTop);
        d->fullTrace = false;
        hideScreen(d->ccdfFullScreen);
        velloch_show(fpWindows.softkeysWindow);
        velloch_show(fpWindows.statusWindowBottom);
    }
    clearMenus();
}

// An expanded or full CCDF table closed.
void closeCcdfTables() {
    DisplayInst_t* d = display;
    // As with the graphs, visibility is tested first because the two flags below may belong to a
    // graph.
    if (!visible(d->ccdfTableFullWnd) && !visible(d->ccdfTableExpWnd)) return;
    if (d->zoomedTrace) {
        d->zoomedTrace = false;
        hideScreen(d->ccdfTableExpWnd);
        if (display_panelServices.smallCcdfWindow != nullptr) display_panelServices.smallCcdfWindow(false);
    } else if (d->fullTrace) {
        velloch_hide(fpWindows.statusWindowSideTop);
        hideScreen(d->ccdfTableFullWnd);
        d->fullTrace = false;
        velloch_show(fpWindows.softkeysWindow);
    }
    clearMenus();
}

MeasWndInst_t* slotObject(window_t w) {
    // Covers a display not yet made and a window number out of range, so the MeasWindow functions
    // built on this quietly do nothing in both cases. The slot itself may also hold null, as after
    // display_deleteWindows.
    const int i = w;
    return display != nullptr && i >= 0 && i < NUMBER_OF_WINDOWS ? display->meas_window[i] : nullptr;
}

}  // namespace

void display_createMeasurementWindows(DisplayInst_t* d) {
    measWnd_newDisplayTree();
    // One dummy serves all four slots, so unlike the other kinds it is not initialised for a
    // particular window.
    d->dummyWnd = made(measWnd_create(), "display->dummyWnd != NULL", __LINE__);
    for (window_t w : {UPPER_WINDOW, LOWER_WINDOW}) {
        d->numWnd[w] = createFor(numWnd_create, w, "display->numWnd[window] != NULL", __LINE__);
        d->anlgWnd[w] = createFor(anlgWnd_create, w, "display->anlgWnd[window] != NULL", __LINE__);
    }
    // Dual numeric has an object for each of the four windows, since both windows of a half show a
    // reading at once; the other kinds need one per half.
    for (window_t w : {UPPER_WINDOW, UPPER_BOTTOM_WINDOW, LOWER_WINDOW, LOWER_BOTTOM_WINDOW})
        d->dnumWnd[w] = createFor(dnumWnd_create, w, "display->dnumWnd[window] != NULL", __LINE__);
    for (window_t w : {UPPER_WINDOW, LOWER_WINDOW}) {
        d->traceWnd[w] = createFor(traceWnd_create, w, "display->traceWnd[window] != NULL", __LINE__);
        d->ccdfTabWnd[w] = createFor(ccdfTabWnd_create, w, "display->ccdfTabWnd[window] != NULL", __LINE__);
    }
    d->expWnd = createFor(expWnd_create, UPPER_WINDOW, "display->expWnd != NULL", __LINE__);
    d->fullScrWnd = createFor(fullScrWnd_create, UPPER_WINDOW, "display->fullScrWnd != NULL", __LINE__);
    // All slots start with the dummy until a format is connected. The call goes through d and not
    // DummyWndConnect, which would use the global display.
    for (window_t w : {UPPER_WINDOW, UPPER_BOTTOM_WINDOW, LOWER_WINDOW, LOWER_BOTTOM_WINDOW})
        if (d->dummyWnd != nullptr) d->dummyWnd->connect(d->dummyWnd, w, fpWindows.measWindowsVisible);
}

void display_deleteWindows(DisplayInst_t* d) {
    // The slots only point at objects held in the members below, so they are emptied first and no
    // slot is left with a deleted object.
    for (MeasWndInst_t*& m : d->meas_window) m = nullptr;
    for (MeasWndInst_t** kind : {d->numWnd, d->anlgWnd, d->traceWnd, d->ccdfTabWnd})
        for (int i = 0; i < 2; ++i) {
            // kind is a plain pointer by now and carries no array size, hence the fixed bound of
            // two objects per kind.
            measWnd_delete(kind[i]);
            kind[i] = nullptr;
        }
    for (MeasWndInst_t*& m : d->dnumWnd) {
        measWnd_delete(m);
        m = nullptr;
    }
    measWnd_delete(d->expWnd);
    measWnd_delete(d->fullScrWnd);
    d->expWnd = d->fullScrWnd = nullptr;
    // The list holds the addresses of the members, so that the loop can null each member itself
    // and not a copy.
    for (ScreenWndInst_t** s : {&d->measSelectWnd, &d->inputSettingsWnd, &d->gateWnd, &d->presetWnd, &d->traceSetupWnd,
                                &d->fullTraceWnd, &d->tagsWnd, &d->gtcsWnd, &d->ccdfTableExpWnd, &d->ccdfTableFullWnd,
                                &d->ccdfMarkerScreen, &d->ccdfFullScreen}) {
        screenWnd_delete(*s);
        *s = nullptr;
    }
}

// A screen that could not be created stays null in its member; visible, hideScreen and
// showCcdfTrace test for that before using it.
void display_createDataEntryWindows(DisplayInst_t* d) {
    d->measSelectWnd = screen(measSelectWnd_create, "display->measSelectWnd != NULL", __LINE__);
    d->inputSettingsWnd = screen(inputSettingsWnd_create, "display->inputSettingsWnd != NULL", __LINE__);
    d->gateWnd = screen(gateWnd_create, "display->gateWnd != NULL", __LINE__);
    d->presetWnd = screen(presetWnd_create, "display->presetWnd != NULL", __LINE__);
    d->traceSetupWnd = screen(traceSetupWnd_create, "display->traceSetupWnd != NULL", __LINE__);
    d->fullTraceWnd = screen(fullTraceWnd_create, "display->fullTraceWnd != NULL", __LINE__);
    d->tagsWnd = screen(tagsWnd_create, "display->tagsWnd != NULL", __LINE__);
    d->gtcsWnd = screen(gtcsWnd_create, "display->gtcsWnd != NULL", __LINE__);
    d->ccdfTableExpWnd = screen(ccdfTableExpWnd_create, "display->ccdfTableExpWnd != NULL", __LINE__);
    d->ccdfTableFullWnd = screen(ccdfTableFullWnd_create, "display->ccdfTableFullWnd != NULL", __LINE__);
    d->ccdfMarkerScreen = screen(MarkerCCDFWnd_create, "display->ccdfMarkerWnd != NULL", __LINE__);
    d->ccdfFullScreen = screen(FullGraphCCDFWnd_create, "display->ccdfFullWnd != NULL", __LINE__);
}

void fpWindows_initialise(fp_windows* f) {
    // The mask forces a stored number into the four windows: a 5 would become 1. The same is done
    // below for the selection and the feed, which are used as indexes or compared with window
    // numbers.
    f->active_window = window_t(istReadEnum(IST_active_window, 0, UPPER_WINDOW) & 3);
    // The active window is kept in two variables, an enum and an index; display_setActiveWindow
    // writes the same pair.
    IstSafeWriteInt32(IST_active_window_index, f->active_window, 0);
    for (int h = 0; h < 2; ++h) {
        f->windowFormat[h] = windowFormat_t(istReadEnum(IST_disp_wind_form, h, SINGLE_NUMERIC));
        f->selectedMeas[h] = window_t(istReadEnum(IST_disp_selected_meas, h, h) & 3);
        f->traceFeed[h] = traceFeed_t(istReadEnum(IST_disp_traceFeed, h, h) & 3);
    }
    f->displayFormat = displayFormat_t(istReadEnum(IST_displayFormat, 0, WINDOWED));
    f->measWindowsVisible = true;
}

// This and the connect functions after it use display without a null test, so the display must
// exist before they are called.
void DummyWndConnect(window_t w) { connect(display->dummyWnd, w); }
// w1 picks the object by its half and w2 the slot it goes to: with LOWER_WINDOW and
// LOWER_BOTTOM_WINDOW, numWnd[1] goes to the lower bottom slot.
void NumWndConnect2(window_t w1, window_t w2) { connect(display->numWnd[kindIndex(w1)], w2); }
void DnumWndConnect(window_t w) { connect(display->dnumWnd[w], w); }
// The order of the arguments is the order of connection; connectDual uses this to put the active
// window last.
void DnumWndConnect2(window_t w1, window_t w2) {
    DnumWndConnect(w1);
    DnumWndConnect(w2);
}
void ExpWndConnect(window_t w) { connect(display->expWnd, w); }
void FullScrWndConnect(window_t w) { connect(display->fullScrWnd, w); }

void MeasWindowShow(window_t w, measWndScrType_t part) {
    if (MeasWndInst_t* m = slotObject(w)) m->show(m, part);
}
void MeasWindowHide(window_t w, measWndScrType_t part) {
    if (MeasWndInst_t* m = slotObject(w)) m->hide(m, part);
}
void MeasWindowSetFocus(window_t w) {
    if (MeasWndInst_t* m = slotObject(w)) m->setFocus(m);
}
void MeasWindowGetFocus(window_t w) {
    if (MeasWndInst_t* m = slotObject(w)) m->getFocus(m);
}
void MeasWindowSetFocusToActiveWindow() { MeasWindowSetFocus(fpWindows.active_window); }
// An empty slot also differs from the dummy, so true does not promise that the slot holds an
// object. Without a display the answer is false.
bool MeasWindowIsNotDummy(window_t w) { return display != nullptr && slotObject(w) != display->dummyWnd; }
void MeasWindowShowIndicator(window_t w, measWndInd_t indicator) {
    if (MeasWndInst_t* m = slotObject(w)) m->showIndicator(m, indicator);
}
void MeasWindowHideIndicator(window_t w, measWndInd_t indicator) {
    if (MeasWndInst_t* m = slotObject(w)) m->hideIndicator(m, indicator);
}
void MeasWindowUpdateIndicator(window_t w, measWndInd_t indicator, const char* text) {
    if (MeasWndInst_t* m = slotObject(w)) m->updateIndicator(m, indicator, text);
}
void MeasWindowShowUpdateIndicator(window_t w, measWndInd_t indicator, const char* text) {
    MeasWindowShowIndicator(w, indicator);
    MeasWindowUpdateIndicator(w, indicator, text);
}
void MeasWindowAnimateIndicator(window_t w, measWndInd_t indicator) {
    if (MeasWndInst_t* m = slotObject(w)) m->animateIndicator(m, indicator);
}
void UpdateWindowItem(window_t w, WindowItemUpdates_t item) {
    if (display != nullptr && display->updateWindowItem != nullptr) display->updateWindowItem(display, w, item);
}
bool SelectedMeasWindowIsActiveWindow(int half) { return fpWindows.selectedMeas[half & 1] == fpWindows.active_window; }

// The layout record as the instrument state holds it, and its display format.
void display_layOutScreen(displayFormat_t) {
    // The argument is ignored: the record is read again from the instrument state first, and the
    // format just loaded is the one applied.
    fpWindows_initialise(&fpWindows);
    display_setDisplayFormat(fpWindows.displayFormat);
}

void display_setWindowFormat(int half, windowFormat_t format) {
    // half indexes two-entry arrays throughout, so any other number is reported and nothing is
    // changed.
    if (half != 0 && half != 1) {
        handle_assert_error("0", SOURCE, __LINE__);
        return;
    }
    fp_windows& f = fpWindows;
    const window_t first = firstOf(half), second = secondOf(half);
    const bool activeHere = f.active_window == first || f.active_window == second;
    // On leaving dual numeric only one window of the half stays in use, and it should be the
    // active one. With UPPER_BOTTOM_WINDOW active and UPPER_WINDOW selected, a change to ANALOG
    // moves the selection to the bottom window, where connectHalf then puts the meter. The old
    // format is still needed here, so this comes before the record is updated.
    if (format != DUAL_NUMERIC && f.windowFormat[half] == DUAL_NUMERIC && activeHere &&
        f.selectedMeas[half] != f.active_window) {
        f.selectedMeas[half] = f.active_window;
        IstSafeWriteEnum(IST_disp_selected_meas, f.active_window, half);
    }
    // True only when the trace is entered or left: ANALOG to TRACE sends the event, TRACE to TRACE
    // or ANALOG to DUAL_NUMERIC does not.
    if ((format == TRACE) != (f.windowFormat[half] == TRACE)) traceOnOrOff(half);
    if (display != nullptr) {
        if (format == CCDF_TRACE && display->ccdfMarkerScreen != nullptr &&
            display->ccdfMarkerScreen->saveWindowState != nullptr)
            display->ccdfMarkerScreen->saveWindowState(display->ccdfMarkerScreen);
        // Graphs are closed for any new format, even when showCcdfTrace opens the marker screen
        // again below; an open table stays only if the new format is CCDF_TABLE.
        closeCcdfGraphs();
        if (format != CCDF_TABLE) closeCcdfTables();
    }
    // Recorded before the display test, so the format is kept even with no display. It goes into
    // fpWindows only; this function does not write it to the instrument state.
    f.windowFormat[half] = format;
    if (display == nullptr) return;
    // Both slots are hidden while they still hold the old objects; once the connects below have
    // run, the slots would lead to the new ones.
    for (window_t w : {first, second}) MeasWindowHide(w, WND_SCR_ALL);
    for (window_t w : {first, second}) MeasWindowGetFocus(w);
    switch (format) {
    case SINGLE_NUMERIC:
    case ANALOG:
    case TRACE:
    case CCDF_TABLE: connectHalf(half, format); return;
    case DUAL_NUMERIC: connectDual(half); return;
    case CCDF_TRACE: showCcdfTrace(); return;
    default: handle_assert_error("0", SOURCE, __LINE__);
    }
}

void display_setActiveWindow(window_t from, window_t to) {
    if (from == to) return;
    fp_windows& f = fpWindows;
    const int h = halfOf(to);
    // In dual numeric both windows of the half are in use, so moving between them leaves the
    // selection alone.
    const bool selectionChanged = f.windowFormat[h] != DUAL_NUMERIC && f.selectedMeas[h] != to;
    if (selectionChanged) {
        f.selectedMeas[h] = to;
        IstSafeWriteEnum(IST_disp_selected_meas, to, h);
    }
    // Set before the format is applied again, because connectHalf compares the selection with the
    // active window to decide on the focus.
    f.active_window = to;
    if (display != nullptr && f.displayFormat == WINDOWED) {
        MeasWindowGetFocus(from);
        // Applying the same format again moves the half's object: going from UPPER_WINDOW to
        // UPPER_BOTTOM_WINDOW in SINGLE_NUMERIC puts the reading in the bottom slot and the dummy
        // in the upper one.
        if (selectionChanged) display_setWindowFormat(h, f.windowFormat[h]);
        MeasWindowSetFocus(to);
    } else if (display != nullptr) {
        // Expanded and full screen have one object each, so it moves to the new window's slot and
        // the dummy fills the one left behind.
        DummyWndConnect(from);
        if (f.displayFormat == EXPANDED) ExpWndConnect(to);
        else FullScrWndConnect(to);
    }
    IstSafeWriteEnum(IST_active_window, to, 0);
    IstSafeWriteInt32(IST_active_window_index, to, 0);
}

void display_doMeasurementUpdate(window_t window) {
    MeasWndInst_t* m = slotObject(window);
    // Trace windows take no single reading. The null test also rules out a window number out of
    // range before it indexes calc->windows below.
    if (m == nullptr || m->windowType == WND_TRACE) return;
    const CalculateInst_t* calc = display_calculation();
    const windowInst_t* w = calc != nullptr ? calc->windows[window] : nullptr;
    // Without a calculation or a window record the reading is still shown, with the settings
    // change given as false.
    m->updateMeasurement(m, istReadF64Atomic(IST_final_measurement, window, -9.91e37),
                         w != nullptr && w->settingsChange);
}
