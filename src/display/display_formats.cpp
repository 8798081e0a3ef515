// The display formats: windowed, the active window expanded, full screen,
// with the trace and CCDF screens that stand for an expanded or full-screen
// trace or CCDF window; the display-format key's cycle; the removal of the
// full-screen lists, editors and settings screens; the measurement windows
// hidden behind a full screen and brought back.
#include <cstddef>

#include "include/ist_safe_write.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/panel_services.h"
#include "src/display/tracectrlwnd.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/pre_preset_state.h"
#include "src/display/velloch.h"
#include "src/display/window_items.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr const char* SOURCE = "src/display/disp";

int halfOf(int w) { return w == UPPER_WINDOW || w == UPPER_BOTTOM_WINDOW ? 0 : 1; }

bool visible(const ScreenWndInst_t* s) { return s != nullptr && s->isVisible; }
void hide(ScreenWndInst_t* s, bool flag) {
    if (s != nullptr) s->hide(s, flag);
}
void show(ScreenWndInst_t* s, int channel) {
    if (s != nullptr) s->show(s, channel);
}
void smallCcdf(bool shown) {
    if (display_panelServices.smallCcdfWindow != nullptr) display_panelServices.smallCcdfWindow(shown);
}

const Fp2_MenuData* currentMenu() { return menuHandle != nullptr ? menuHandle->getMenu(menuHandle) : nullptr; }
void showMenu(const Fp2_MenuData* m) {
    if (menuHandle != nullptr) menuHandle->menu(menuHandle, m);
}
// The screen's menu shown, remembering the menu to go back to.
void showMenuOver(const Fp2_MenuData* m, const Fp2_MenuData* back) {
    if (menuHandle == nullptr) return;
    menuHandle->setMenuCargo(menuHandle, m, reinterpret_cast<std::ptrdiff_t>(back));
    menuHandle->menu(menuHandle, m);
}
void clearMenus() {
    if (display->clearMenuStack != nullptr) display->clearMenuStack(display);
}

void dummyEverywhere() {
    for (window_t w : {UPPER_WINDOW, UPPER_BOTTOM_WINDOW, LOWER_WINDOW, LOWER_BOTTOM_WINDOW}) DummyWndConnect(w);
}
void hideAll() {
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) MeasWindowHide(window_t(w), WND_SCR_ALL);
    MeasWindowGetFocus(fpWindows.active_window);
}
void showRightColumn() {
    const bool initial = menuHandle == nullptr || menuHandle->isActiveMenu(menuHandle, MENU_initial_menu);
    velloch_show(initial ? fpWindows.summaryWindow : fpWindows.softkeysWindow);
}
void hideSidePanels() {
    velloch_hide(fpWindows.statusWindowSideTop);
    velloch_hide(fpWindows.statusWindowSideBottom);
}
// The side panel's top goes, the softkeys and the bottom status line come
// back in place of a full trace or CCDF screen.
void leaveFullSpecial() {
    velloch_hide(fpWindows.statusWindowSideTop);
    display->fullTrace = false;
    velloch_show(fpWindows.softkeysWindow);
    velloch_show(fpWindows.statusWindowBottom);
}
void enterFullSpecial() {
    display->fullTrace = true;
    velloch_hide(fpWindows.softkeysWindow);
    velloch_show(fpWindows.statusWindowSideTop);
}

const MeasWndInst_t* activeObject() { return display->meas_window[fpWindows.active_window]; }
measWndType_t activeKind() {
    const MeasWndInst_t* m = activeObject();
    return m != nullptr ? m->windowType : WND_DUMMY;
}
bool activeIsTraceOrTable() { return activeKind() == WND_TRACE || activeKind() == WND_CCDF_TABLE; }
int activeFeedChannel() { return fpWindows.traceFeed[halfOf(fpWindows.active_window)] & 3; }
bool ccdfGraphShown() { return visible(display->ccdfFullScreen) || visible(display->ccdfMarkerScreen); }
// The channel a CCDF graph shows: the upper feed's, the lower's when the
// upper's channel is not free running.
int ccdfGraphChannel() {
    const int upper = fpWindows.traceFeed[0] & 3;
    if (istReadEnum(IST_acquisitionMode, upper, ACQ_FREE_RUN) == ACQ_FREE_RUN) return upper;
    return fpWindows.traceFeed[1] & 3;
}

// Both window formats again, the active window's half last.
void reapplyWindowFormats() {
    const window_t active = fpWindows.active_window;
    const int first = active == UPPER_WINDOW || active == UPPER_BOTTOM_WINDOW ? 1 : 0;
    display_setWindowFormat(first, fpWindows.windowFormat[first]);
    display_setWindowFormat(1 - first, fpWindows.windowFormat[1 - first]);
}

void setWindowed() {
    DisplayInst_t* d = display;
    if (d->zoomedTrace) {
        d->zoomedTrace = false;
        if (visible(d->ccdfMarkerScreen)) hide(d->ccdfMarkerScreen, true);
        else if (visible(d->ccdfTableExpWnd)) {
            hide(d->ccdfTableExpWnd, true);
            smallCcdf(false);
        } else if (visible(d->tagsWnd)) hide(d->tagsWnd, true);
        else if (visible(d->gtcsWnd)) hide(d->gtcsWnd, true);
        showMenu(MENU_initial_menu);
    } else if (d->fullTrace) {
        leaveFullSpecial();
        if (visible(d->ccdfFullScreen)) hide(d->ccdfFullScreen, true);
        else if (visible(d->ccdfTableFullWnd)) hide(d->ccdfTableFullWnd, true);
        else if (visible(d->fullTraceWnd)) hide(d->fullTraceWnd, true);
        showMenu(MENU_initial_menu);
    }
    display_noteDisplayFormat(WINDOWED);
    hideAll();
    showRightColumn();
    hideSidePanels();
    reapplyWindowFormats();
}

// The full CCDF graph back to the graph with markers.
void ccdfGraphExpanded() {
    DisplayInst_t* d = display;
    if (d->fullTrace) {
        d->fullTrace = false;
        hide(d->ccdfFullScreen, false);
        d->zoomedTrace = true;
        show(d->ccdfMarkerScreen, ccdfGraphChannel());
        velloch_show(fpWindows.statusWindowBottom);
        velloch_hide(fpWindows.statusWindowSideTop);
        velloch_show(fpWindows.softkeysWindow);
        clearMenus();
        showMenuOver(MENU_CCDF_Marker_Ctrl, currentMenu());
    }
    display_noteDisplayFormat(EXPANDED);
}

void setExpanded() {
    DisplayInst_t* d = display;
    if (!fpWindows.measWindowsVisible && !visible(d->ccdfFullScreen) && !visible(d->ccdfTableFullWnd) &&
        !visible(d->fullTraceWnd) && !visible(d->ccdfMarkerScreen))
        return;
    if (ccdfGraphShown()) {
        ccdfGraphExpanded();
        return;
    }
    if (d->fullTrace) {
        leaveFullSpecial();
        if (visible(d->ccdfTableFullWnd)) hide(d->ccdfTableFullWnd, true);
        else if (visible(d->fullTraceWnd)) hide(d->fullTraceWnd, true);
        showMenu(MENU_initial_menu);
    }
    if (activeIsTraceOrTable()) {
        if (fpWindows.displayFormat == WINDOWED) display_toggleDisplayFormat();
        return;
    }
    display_noteDisplayFormat(EXPANDED);
    hideAll();
    showRightColumn();
    hideSidePanels();
    dummyEverywhere();
    ExpWndConnect(fpWindows.active_window);
    display_measHoldUpdate(fpWindows.active_window);
}

// The graph with markers to the full CCDF graph.
void ccdfGraphFull() {
    DisplayInst_t* d = display;
    if (d->zoomedTrace) {
        const int channel = ccdfGraphChannel();
        d->zoomedTrace = false;
        hide(d->ccdfMarkerScreen, false);
        velloch_hide(fpWindows.softkeysWindow);
        velloch_show(fpWindows.statusWindowSideTop);
        velloch_hide(fpWindows.statusWindowBottom);
        d->fullTrace = true;
        show(d->ccdfFullScreen, channel);
        showMenuOver(MENU_CCDF_Full_Ctrl, currentMenu());
    }
    display_noteDisplayFormat(FULL_SCR);
}

void fullTrace() {
    DisplayInst_t* d = display;
    // The tags or trace-control screen goes first: its hide gives the
    // measurement windows back, which leaves the full-screen state.
    if (d->zoomedTrace) {
        d->zoomedTrace = false;
        if (visible(d->tagsWnd)) hide(d->tagsWnd, true);
        else if (visible(d->gtcsWnd)) hide(d->gtcsWnd, true);
    }
    enterFullSpecial();
    showMenuOver(MENU_fullTraceMenu, MENU_GtcsMenu);
    show(d->fullTraceWnd, activeFeedChannel());
    display_noteDisplayFormat(FULL_SCR);
}

void fullCcdfTable() {
    DisplayInst_t* d = display;
    // The expanded table goes first: its hide gives the measurement windows
    // back, which leaves the full-screen state, so that is entered after it.
    if (d->zoomedTrace) {
        d->zoomedTrace = false;
        hide(d->ccdfTableExpWnd, true);
        smallCcdf(false);
    }
    enterFullSpecial();
    showMenuOver(MENU_FullCcdfTable, currentMenu());
    show(d->ccdfTableFullWnd, activeFeedChannel());
    display_noteDisplayFormat(FULL_SCR);
}

bool validDisplay() {
    const DisplayInst_t* d = display;
    return visible(d->ccdfMarkerScreen) || visible(d->ccdfTableExpWnd) || visible(d->tagsWnd) || visible(d->gtcsWnd) ||
           visible(d->ccdfFullScreen);
}

void setFullScreen() {
    if (!fpWindows.measWindowsVisible && !validDisplay()) return;
    if (activeIsTraceOrTable() && fpWindows.displayFormat != EXPANDED) return;
    if (ccdfGraphShown()) {
        ccdfGraphFull();
        return;
    }
    if (activeKind() == WND_TRACE) {
        fullTrace();
        return;
    }
    if (activeKind() == WND_CCDF_TABLE) {
        fullCcdfTable();
        return;
    }
    // Windows hidden under a screen: its removal below may give them back
    // already.
    const bool windowsHidden = !fpWindows.measWindowsVisible;
    display_noteDisplayFormat(FULL_SCR);
    display_removeFullScreens();
    clearMenus();
    hideAll();
    velloch_obscuring(fpWindows.softkeysWindow, 1);
    velloch_hide(fpWindows.softkeysWindow);
    velloch_obscuring(fpWindows.summaryWindow, 1);
    velloch_hide(fpWindows.summaryWindow);
    velloch_show(fpWindows.statusWindowSideTop);
    velloch_show(fpWindows.statusWindowSideBottom);
    dummyEverywhere();
    FullScrWndConnect(fpWindows.active_window);
    display_measHoldUpdate(fpWindows.active_window);
    // The windows come back under the full screen; the format stays full
    // screen (the restore alone would leave it windowed).
    if (windowsHidden) {
        if (!fpWindows.measWindowsVisible) display_restoreMeasurementWindows();
        display_noteDisplayFormat(FULL_SCR);
    }
    velloch_flushSync();
    velloch_obscuring(fpWindows.summaryWindow, 0);
    velloch_obscuring(fpWindows.softkeysWindow, 0);
}

// The softkey menu current when the key went from expanded to full screen.
const Fp2_MenuData* lastSoftKeyMenu = nullptr;

bool hasSensor(int c) {
    const Channel* channel = display_channel(c);
    return channel != nullptr && channel->sensor != nullptr && channel->sensor->type.series != NO_SENSOR;
}
bool realTriggerSource(int c) {
    const auto s = trigger_source_t(istReadEnum(IST_trig_source, c, IMMEDIATE));
    return s == INTernal || s == INTernal1 || s == INTernal2 || s == EXTernal;
}

// A trace window into the tags screen, a CCDF table window into the
// expanded table with the small CCDF screen, when the channel can fill
// them; the format is expanded in any case.
void expandTrace(int c) {
    DisplayInst_t* d = display;
    if (hasSensor(c) && realTriggerSource(c) && d->tagsWnd != nullptr) {
        fullTraceWnd_setGateCtrl(d->fullTraceWnd, true);
        d->zoomedTrace = true;
        IstSafeWriteEnum(IST_inputSettingsChannel, c, 0);
        show(d->tagsWnd, c);
        showMenuOver(MENU_TagsMenu, currentMenu());
    }
    display_noteDisplayFormat(EXPANDED);
}
void expandCcdfTable(int c) {
    DisplayInst_t* d = display;
    if (hasSensor(c) && d->ccdfTableExpWnd != nullptr) {
        d->zoomedTrace = true;
        IstSafeWriteEnum(IST_inputSettingsChannel, c, 0);
        show(d->ccdfTableExpWnd, c);
        showMenuOver(MENU_CcdfTable, currentMenu());
        smallCcdf(true);
    }
    display_noteDisplayFormat(EXPANDED);
}

void toggleFromWindowed() {
    const measWndType_t kind = activeKind();
    if (kind == WND_TRACE) expandTrace(activeFeedChannel());
    else if (kind == WND_CCDF_TABLE) expandCcdfTable(activeFeedChannel());
    else if (kind != WND_ANALOG) display_setDisplayFormat(EXPANDED);
}

void closeList(ListScreens_t screens) {
    if (display_panelServices.closeListScreens != nullptr) display_panelServices.closeListScreens(screens);
}
bool oneOf(const Fp2_MenuData* m, std::initializer_list<const Fp2_MenuData*> menus) {
    for (const Fp2_MenuData* x : menus)
        if (m == x) return true;
    return false;
}
// A full trace or CCDF screen closed, the softkeys back.
void closeFullSpecial(ScreenWndInst_t* s) {
    hideSidePanels();
    hide(s, true);
    display->fullTrace = false;
    velloch_show(fpWindows.softkeysWindow);
}

// The first open list, editor or screen of the removal's order closed; true
// when what it closed asks for the menu stack to be cleared.
bool closeFirstFullScreen(const Fp2_MenuData* m) {
    DisplayInst_t* d = display;
    if (oneOf(m, {MENU_SensorCalTablesMenu, MENU_EditCalTableMenu, MENU_EditCalTable_FreqTerminationMenu,
                  MENU_EditCalTable_ChangeFreqTerminationMenu, MENU_EditCalTable_ChangeCfTerminationMenu,
                  MENU_EditCalTable_ChangeNameTerminationMenu})) {
        closeList(CF_TABLE_SCREENS);
        return true;
    }
    if (oneOf(m, {MENU_FDOTablesMenu, MENU_USBFDOTablesChCMenu, MENU_USBFDOTablesChDMenu, MENU_EditFDOTableMenu,
                  MENU_EditFDOTableMenu2, MENU_EditFDOTableChCMenu, MENU_EditFDOTableChDMenu,
                  MENU_EditFDOTable_FreqTerminationMenu, MENU_EditFDOTable_ChangeFreqTerminationMenu,
                  MENU_EditFDOTable_ChangeOffsetTerminationMenu, MENU_EditFDOTable_ChangeNameTerminationMenu})) {
        closeList(FDO_TABLE_SCREENS);
        return true;
    }
    if (oneOf(m, {MENU_Save_Recall, MENU_SaveRecall_EditFilenameTerminationMenu, MENU_SaveTerminationMenu,
                  MENU_RecallTerminationMenu})) {
        closeList(SAVE_RECALL_SCREENS);
        return true;
    }
    if (m == MENU_ErrorsMenu) {
        closeList(ERROR_LIST_SCREEN);
        return true;
    }
    if (m == MENU_VersionTermMenu) {
        display_showVersionInfoDone();
        return true;
    }
    if (oneOf(m, {MENU_SelfTestTermMenu, MENU_SelfTestTermMenu2, MENU_SelfTestTermMenu3, MENU_SelfTestTermMenu4})) {
        closeList(SELF_TEST_SCREEN);
        return true;
    }
    for (ScreenWndInst_t* s : {d->measSelectWnd, d->inputSettingsWnd, d->gateWnd, d->traceSetupWnd})
        if (visible(s)) {
            s->hide(s, false);
            return true;
        }
    for (ScreenWndInst_t* s : {d->tagsWnd, d->gtcsWnd, d->ccdfTableExpWnd})
        if (visible(s)) {
            s->hide(s, true);
            return true;
        }
    if (visible(d->ccdfTableFullWnd)) closeFullSpecial(d->ccdfTableFullWnd);
    else if (visible(d->ccdfMarkerScreen)) hide(d->ccdfMarkerScreen, true);
    else if (visible(d->ccdfFullScreen)) closeFullSpecial(d->ccdfFullScreen);
    else if (m == MENU_battery) display_showBatteryStatusDone();
    else if (visible(d->fullTraceWnd)) closeFullSpecial(d->fullTraceWnd);
    return false;
}

}  // namespace

void display_setDisplayFormat(displayFormat_t format) {
    if (display == nullptr) return;
    switch (format) {
    case WINDOWED: setWindowed(); return;
    case EXPANDED: setExpanded(); return;
    case FULL_SCR: setFullScreen(); return;
    }
}

void display_toggleDisplayFormat() {
    if (display == nullptr) return;
    switch (fpWindows.displayFormat) {
    case WINDOWED: toggleFromWindowed(); return;
    case EXPANDED:
        lastSoftKeyMenu = currentMenu();
        display_setDisplayFormat(FULL_SCR);
        return;
    case FULL_SCR:
        if (lastSoftKeyMenu != nullptr && lastSoftKeyMenu != MENU_initial_menu) showMenu(lastSoftKeyMenu);
        display_setDisplayFormat(WINDOWED);
        return;
    default: handle_assert_error("0", SOURCE, __LINE__);
    }
}

void display_noteDisplayFormat(displayFormat_t f) {
    fpWindows.displayFormat = f;
    if (istReadEnum(IST_displayFormat, 0, WINDOWED) != f) IstSafeWriteEnum(IST_displayFormat, f, 0);
}

void display_noteScreenFormat() {
    if (display == nullptr) return;
    if (display->zoomedTrace) display_noteDisplayFormat(EXPANDED);
    else if (display->fullTrace) display_noteDisplayFormat(FULL_SCR);
}

bool display_validdisplay() { return display != nullptr && validDisplay(); }

void display_removeFullScreens() {
    if (display == nullptr || fpWindows.measWindowsVisible) return;
    bool removed = false;
    const Fp2_MenuData* m = currentMenu();
    if (visible(display->presetWnd)) {
        display->presetWnd->hide(display->presetWnd, true);
        if (menuHandle != nullptr) menuHandle->popMenu(menuHandle);
        m = currentMenu();
        removed = true;
    }
    if (closeFirstFullScreen(m)) removed = true;
    if (removed) clearMenus();
}

bool display_measWindowsHidden() { return !fpWindows.measWindowsVisible; }

// The windows go under a page or a notice over them and come back in the
// windowed format, no trace or CCDF screen in their place.
void display_hideMeasurementWindows(DsWindow fullScreen) {
    if (display != nullptr)
        for (window_t w : {UPPER_WINDOW, UPPER_BOTTOM_WINDOW, LOWER_WINDOW, LOWER_BOTTOM_WINDOW})
            MeasWindowHide(w, WND_SCR_ALL);
    if (display != nullptr) MeasWindowGetFocus(fpWindows.active_window);
    fpWindows.measWindowsVisible = false;
    prePresetState.fullScreen = fullScreen;
}
void display_hidePrePresetScreen() {
    if (prePresetState.fullScreen != 0) velloch_hide(prePresetState.fullScreen);
}

void display_restoreMeasurementWindows() {
    if (display != nullptr) {
        for (window_t w : {UPPER_WINDOW, UPPER_BOTTOM_WINDOW, LOWER_WINDOW, LOWER_BOTTOM_WINDOW})
            MeasWindowShow(w, WND_SCR_LAST);
        MeasWindowSetFocusToActiveWindow();
        display->zoomedTrace = false;
        display->fullTrace = false;
    }
    fpWindows.measWindowsVisible = true;
    prePresetState.fullScreen = 0;
    display_noteDisplayFormat(WINDOWED);
}
