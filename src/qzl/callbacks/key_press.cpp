// The key-press callout: which keys the engine may run now.  It keeps keys
// from acting under a pop-up, the blank screens and the remote lock-out,
// closes the settings and table screens a hard menu key leaves, and runs the
// zoom steps of the graphical trace and CCDF screens on the display-format
// key.  Task FPAN only; it reads display state without a lock, and every
// menu operation takes the menu module's own.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "src/common/language_state.h"
#include "src/display/display.h"
#include "src/display/popupmgr.h"
#include "src/fpanel/error_list.h"
#include "src/fpanel/fp2proc.h"
#include "src/fpanel/fpanel_refresh.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/keyboard/kbd_drv.h"
#include "src/qzl/callbacks/callout_services.h"
#include "src/qzl/callbacks/fp_callbacks.h"
#include "src/qzl/qzl_manager.h"
#include "src/qzl/qzl_remote_control.h"
#include "src/bist/self_test.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/saveRecall/save_recall.h"
#include "src/scpi/system_cmds.h"
#include "src/utils/logging.h"
#include "qzl/core/scum.h"
#include "src/vrex_tabs/istate_table.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/form_key_handler.h"

namespace {

// The class from keyType cannot tell these keys apart: 66 and 67 are both HARD_NON_MENU_KEY and 73
// is one of the softkeys, so the handlers compare the raw code as well.
constexpr Qzl_Int16 KEYBUFFER_EMPTY = 127, DISPLAY_FORMAT_KEY = 67, WINDOW_SELECT_KEY = 66, BACK_KEY = 73;
constexpr int KEY_DOWN_ARROW = 97;
constexpr Qzl_Boolean CONSUME = 1, PASS = 0;

// Menus are compared by address, so a menu matches through the very table object the engine
// returned, not through equal contents.
bool in(const Fp2_MenuData* menu, std::initializer_list<const Fp2_MenuData*> menus) {
    for (const Fp2_MenuData* m : menus)
        if (m == menu) return true;
    return false;
}

// The helpers below test this handle themselves. While it is null topMenu gives null and showing,
// clearing or setting cargo does nothing, so a key can still be decided.
Fp2_MenuHandle menus() { return menuHandle; }
const Fp2_MenuData* topMenu() { return menus() != nullptr ? menus()->getMenu(menus()) : nullptr; }
void showMenu(const Fp2_MenuData* m) {
    if (menus() != nullptr) menus()->menu(menus(), m);
}
void clearMenus() {
    if (menus() != nullptr) menus()->clearMenuStack(menus());
}
// The cargo is an integer the menu module keeps for a menu. Here it carries the address of another
// menu, and cargoOf undoes the same cast without any check, so it may be used just on menus whose
// cargo was set as a menu.
void setCargo(const Fp2_MenuData* m, const Fp2_MenuData* cargo) {
    if (menus() != nullptr) menus()->setMenuCargo(menus(), m, reinterpret_cast<std::ptrdiff_t>(cargo));
}
const Fp2_MenuData* cargoOf(const Fp2_MenuData* m) {
    return menus() != nullptr ? reinterpret_cast<const Fp2_MenuData*>(menus()->getMenuCargo(menus(), m)) : nullptr;
}

// The state starts as FP_LOCAL, so without the state table no lock-out is assumed and keys go on
// to the other rules.
Qzl_GenericEnum fpState() {
    Qzl_GenericEnum state = FP_LOCAL;
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, IST_fp_state, &state, 0, QZL_TYPE_ENUM);
    return state;
}

// While an emulation runs, its own flag alone answers and the manager is not asked; otherwise a
// missing manager counts as local.
bool meterRemote() {
    if (languageState().emulationRuns()) return languageState().Flcl_to_rmt != 0;
    return qzlManager != nullptr && qzlManager->isRemote();
}

// Reads display without a test, which holds because keyPressCallback has returned before decide
// when display is null.
void disableKeyboard() {
    if (fp_Keyboard* kb = display->keyboard) kb->disable(kb);
}

// Two kinds of pop-up exist side by side: the manager's active one and the enum pop-up held in its
// own global. Either one switches decide from the menu rules to underPopUp.
bool popUpUp() {
    return (popUpMgr != nullptr && popUpMgr->getActivePopUp(popUpMgr) != nullptr) || pCurrentEnumPopup != nullptr;
}

// Looks at the manager's pop-up alone; an enum pop-up does not count here, so underPopUp tests
// that one separately.
bool editPopUpActive() {
    if (popUpMgr == nullptr) return false;
    const PopUpWndInst_t* w = popUpMgr->getActivePopUp(popUpMgr);
    return w != nullptr && w->windowType == EDIT_POPUP_WND;
}

// Null when there is no handle or no such entry. keepPrePresetEntry asks for the suboperations
// with the same index 1, so that function and suboperations belong to one entry.
Fp2_AFPtr keypadAF() { return afHandle != nullptr ? afHandle->getAFPtr(afHandle, 1) : nullptr; }

// Cursor keys edit a trace scale or a name even under a pop-up.
bool cursorKeysEditing(const Fp2_MenuData* top) {
    const Fp2_AFPtr af = keypadAF();
    if (af == nullptr) return false;
    // A scale function counts as being edited just while its own unit menu is on top: the X scale
    // with the seconds menu, the Y scale with the dB or the watts one. The names and the CCDF
    // scale below need no particular menu.
    if (af == AFUN_traceXScaleDiv && top == MENU_stepSecTerminationMenu) return true;
    if (af == AFUN_traceYScaleDiv_dB && top == MENU_dBStepTempTerminationMenu) return true;
    if (af == AFUN_traceYScaleDiv_W && top == MENU_stepWattsTerminationMenu) return true;
    return af == AFUN_editTableName || af == AFUN_editFileName || af == AFUN_lanHostNameStr ||
           af == AFUN_lanDomainNameStr || af == AFUN_CCDFtraceCtrl_ScaleDiv;
}

// The keypad entry a Preset interrupts, kept for after it.
void keepPrePresetEntry() {
    prePresetState.afun = keypadAF();
    // Cleared before the copy, so suboperations that are not copied, or that an earlier Preset
    // left here, read as 0.
    std::memset(prePresetState.afunSubop, 0, sizeof prePresetState.afunSubop);
    if (afHandle == nullptr) return;
    if (const Qzl_IntAlign* sub = afHandle->getActiveSubop(afHandle, 1)) {
        // The smaller of the two sizes keeps the copy inside both arrays: with room for 4 and a
        // maximum of 6, 4 are copied; with a maximum of 2, 2 are copied and the rest stay 0.
        const int n = std::min<int>(PrePresetState::SUBOPS, afHandle->maxSubops);
        std::memcpy(prePresetState.afunSubop, sub, sizeof(Qzl_IntAlign) * std::size_t(n));
    }
}

// Replaces the menu rules while a pop-up is up. Hard menu keys fall to the default and are
// consumed, so the screen beneath cannot be left with the pop-up still standing.
Qzl_Boolean underPopUp(fpkeys::key_t key, const Fp2_MenuData* top) {
    switch (key) {
        case SOFTKEY:
            return PASS;
        case CURSOR_KEY:
            // The condition covers all three alternatives, so any one of them passes the key: a
            // scale or name being edited, an edit pop-up, or an enum pop-up.
            return cursorKeysEditing(top) || editPopUpActive() || pCurrentEnumPopup != nullptr ? PASS : CONSUME;
        case PRESET_KEY:
            display_hidePrePresetScreen();
            return PASS;
        default:
            return CONSUME;
    }
}

// The secure blank screen: the first key after start-up and the keys of
// the lock-out do nothing; any other key starts an unlock attempt.
Qzl_Boolean secureBlankKey() {
    if (display->sec_blank_at_init) {
        display->sec_blank_at_init = false;
        return CONSUME;
    }
    // The check runs just while the timer is marked active. As long as it answers false the key is
    // swallowed here and no unlock attempt starts.
    if (display->sec_blank_timer_activated && !display_secBlankCheckDeactTimer()) return CONSUME;
    char empty[16] = {};
    if (istateHandle != nullptr)
        istateHandle->safeWrite(istateHandle, IST_secure_blank_deact_attempt_passwd, empty, 0, QZL_TYPE_STRING);
    showMenu(MENU_secureBlankDeactPasswordAttemptMenu);
    if (afHandle != nullptr) afHandle->activate(afHandle, AFUN_secureBlankDeactPasswdAttempt, 7, &fp2_useTables);
    velloch_raise(fpWindows.softkeysWindow);
    velloch_show(fpWindows.softkeysWindow);
    // The engine draws nothing after a key the callout consumes: the menu
    // and the entry pop-up are drawn now, or the digits typed next find no
    // pop-up up and each would start the attempt again.
    fpanel_signalDisplay();
    return CONSUME;
}

// A settings screen left by a hard menu key: hidden, the measurement windows
// back and the menu stack emptied before the key's own menu shows.
Qzl_Boolean settingsScreen(fpkeys::key_t key, void (SorrelDisplays::*hide)()) {
    // The caller passes the hide method of its own window, so one rule serves all the settings
    // screens. Preset does not use that method but display_hidePrePresetScreen, and it must be
    // settled before the last line, whose rule would consume it.
    if (key == HARD_MENU_KEY) {
        if (sorrelDisplays != nullptr) (sorrelDisplays->*hide)();
        display_restoreMeasurementWindows();
        clearMenus();
        return PASS;
    }
    if (key == PRESET_KEY) {
        display_hidePrePresetScreen();
        return PASS;
    }
    return SoftkeyOrCursorCallback(key);
}

// A list screen left by a hard menu key through its owner's allDone.
template <typename Done>
Qzl_Boolean listScreen(fpkeys::key_t key, Done done, Qzl_Boolean (*rule)(fpkeys::key_t)) {
    // done runs for a hard menu key alone. A Preset goes to the rule instead, which hides the
    // screen through display_hidePrePresetScreen, so the owner's allDone is not called from here
    // in that case.
    if (key == HARD_MENU_KEY) {
        done();
        return PASS;
    }
    return rule(key);
}

// The two lower windows take the second feed and any other active window the first: with
// LOWER_BOTTOM_WINDOW active the result is traceFeed[1].
int traceChannel() {
    const window_t w = fpWindows.active_window;
    const int feed = w == LOWER_WINDOW || w == LOWER_BOTTOM_WINDOW ? 1 : 0;
    return int(fpWindows.traceFeed[feed]);
}

// With restore true the measurement windows come back into the area. The steps from a zoomed to a
// full screen pass false, because the next screen takes the area at once.
void hideScreen(ScreenWndInst_t* s, bool restore) {
    if (s != nullptr && s->hide != nullptr) s->hide(s, restore);
}
void showScreen(ScreenWndInst_t* s, int channel) {
    if (s != nullptr && s->show != nullptr) s->show(s, channel);
}
bool visible(const ScreenWndInst_t* s) { return s != nullptr && s->isVisible; }

// Swaps the softkey area for the side status window and sets the flag that backFromFull clears.
// zoomedTrace is left alone, so the callers clear it themselves before they come here; with both
// flags set the next format key would not find its step.
void toFull() {
    velloch_hide(fpWindows.softkeysWindow);
    velloch_show(fpWindows.statusWindowSideTop);
    display->fullTrace = true;
}
void backFromFull() {
    velloch_show(fpWindows.softkeysWindow);
    velloch_hide(fpWindows.statusWindowSideTop);
    display->fullTrace = false;
}

void hideSmallCcdf() {
    if (sorrelDisplays != nullptr) sorrelDisplays->hideSmallCCDFWindow();
}

// The form is told before the pointer is cleared, since the pointer is the way to reach it; with
// no form in focus nothing happens.
void dropFocus() {
    if (pCurrentFormDisplay != nullptr) pCurrentFormDisplay->onLoseFocus();
    pCurrentFormDisplay = nullptr;
}

// Without the state table the channel counts as free running, which makes ccdfMenu stay with the
// first feed.
bool acquisitionFreeRun(int channel) {
    Qzl_GenericEnum mode = ACQ_FREE_RUN;
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, IST_acquisitionMode, &mode, channel, QZL_TYPE_ENUM);
    return mode == ACQ_FREE_RUN;
}

// The zoomed CCDF table to the full one (CCDF and table menus).
void ccdfTableToFull(const Fp2_MenuData* top) {
    // Shared by the CCDF menus and the table menu. The flags change first, then the cargo, the
    // menu and the screen. Keys are dispatched by the menu on top, so once MENU_FullCcdfTable
    // shows, the next format key goes to fullCcdfTable.
    display->zoomedTrace = false;
    hideScreen(display->ccdfTableExpWnd, false);
    hideSmallCcdf();
    toFull();
    setCargo(MENU_FullCcdfTable, top);
    showMenu(MENU_FullCcdfTable);
    showScreen(display->ccdfTableFullWnd, traceChannel());
}

// graphicalScreen has already answered softkeys, cursor keys and Preset, so this handler and its
// siblings below decide on the hard, Local and dummy keys.
Qzl_Boolean fullTraceMenu(fpkeys::key_t key, Qzl_Int16 code) {
    if (key == HARD_MENU_KEY) {
        // The flag guards the swap: the softkey area and the side status window are exchanged just
        // while the full trace really holds the display.
        if (display->fullTrace) {
            hideScreen(display->fullTraceWnd, true);
            backFromFull();
        }
        return PASS;
    }
    if (code == DISPLAY_FORMAT_KEY) {
        hideScreen(display->fullTraceWnd, true);
        backFromFull();
        showMenu(cargoOf(MENU_TagsMenu));
        fullTraceWnd_setGateCtrl(display->fullTraceWnd, true);
        return CONSUME;
    }
    return CONSUME;
}

Qzl_Boolean tagsMenu(fpkeys::key_t key, Qzl_Int16 code, const Fp2_MenuData* top) {
    if (key == HARD_MENU_KEY) {
        if (display->fullTrace) {
            hideScreen(display->fullTraceWnd, true);
            backFromFull();
        } else if (display->zoomedTrace) {
            hideScreen(display->tagsWnd, true);
        }
        return PASS;
    }
    if (code == DISPLAY_FORMAT_KEY) {
        // One key makes two different steps. With zoomedTrace true and fullTrace false, key 67
        // leads to the full trace and leaves zoomedTrace false and fullTrace true; in any other
        // state it goes back to the initial menu and the measurement windows.
        if (display->zoomedTrace && !display->fullTrace) {
            display->zoomedTrace = false;
            hideScreen(display->tagsWnd, false);
            toFull();
            setCargo(MENU_fullTraceMenu, top);
            showMenu(MENU_fullTraceMenu);
            showScreen(display->fullTraceWnd, traceChannel());
        } else {
            showMenu(MENU_initial_menu);
            hideScreen(display->tagsWnd, true);
        }
    }
    return CONSUME;
}

// Takes the graphical menus that graphicalScreen names no other handler for: the marker, trace
// display and statistical settings menus.
Qzl_Boolean ccdfMenu(fpkeys::key_t key, Qzl_Int16 code, const Fp2_MenuData* top) {
    if (key == HARD_MENU_KEY) {
        if (display->zoomedTrace) hideScreen(display->ccdfMarkerScreen, true);
        hideScreen(display->ccdfTableExpWnd, true);
        return PASS;
    }
    // Window select works under this one menu and moves the active window on as a down arrow
    // would; under the other menus of this handler the key is consumed without effect.
    if (code == WINDOW_SELECT_KEY && top == MENU_StatisticalSettingsMenu) {
        const window_t from = fpWindows.active_window;
        display_setActiveWindow(from, display_getNextMeasWindow(from, KEY_DOWN_ARROW));
        return CONSUME;
    }
    if (code != DISPLAY_FORMAT_KEY) return CONSUME;
    // zoomedTrace alone does not tell which zoomed screen is up, the marker screen or the expanded
    // table, so the marker screen's visibility is tested first and the table is the second choice.
    if (display->zoomedTrace && visible(display->ccdfMarkerScreen)) {
        int channel = int(fpWindows.traceFeed[0]);
        // The first feed's channel is shown if it runs free; otherwise the second feed's is taken
        // without a test of its own. With feeds 0 and 1 and channel 0 not free running, the screen
        // opens for channel 1.
        if (!acquisitionFreeRun(channel)) channel = int(fpWindows.traceFeed[1]);
        display->zoomedTrace = false;
        hideScreen(display->ccdfMarkerScreen, false);
        toFull();
        // toFull does not touch the bottom status window, so it is hidden here, and the ways out
        // of the full CCDF screen have to show it again themselves.
        velloch_hide(fpWindows.statusWindowBottom);
        showScreen(display->ccdfFullScreen, channel);
        setCargo(MENU_CCDF_Full_Ctrl, top);
        showMenu(MENU_CCDF_Full_Ctrl);
    } else if (display->zoomedTrace && !display->fullTrace) {
        ccdfTableToFull(top);
    } else {
        showMenu(MENU_initial_menu);
        hideScreen(display->ccdfTableExpWnd, true);
    }
    return CONSUME;
}

Qzl_Boolean ccdfFullCtrl(fpkeys::key_t key, Qzl_Int16 code, const Fp2_MenuData* top) {
    if (key == HARD_MENU_KEY) {
        if (display->fullTrace) {
            backFromFull();
            hideScreen(display->ccdfFullScreen, true);
            velloch_show(fpWindows.statusWindowBottom);
        }
        return PASS;
    }
    if (code == DISPLAY_FORMAT_KEY || code == BACK_KEY) {
        if (display->fullTrace && visible(display->ccdfFullScreen)) {
            display->fullTrace = false;
            hideScreen(display->ccdfFullScreen, false);
            // Set before the marker screen is shown, so that the next format key, which then
            // reaches ccdfMenu, finds both the flag and the visible screen and zooms to full
            // again.
            display->zoomedTrace = true;
            showScreen(display->ccdfMarkerScreen, traceChannel());
            velloch_show(fpWindows.statusWindowBottom);
            setCargo(MENU_CCDF_Marker_Ctrl, top);
            showMenu(MENU_CCDF_Marker_Ctrl);
        }
        return CONSUME;
    }
    return CONSUME;
}

Qzl_Boolean ccdfTable(fpkeys::key_t key, Qzl_Int16 code, const Fp2_MenuData* top) {
    if (key == HARD_MENU_KEY) {
        // The full table is tested first; the expanded table and its small CCDF window are taken
        // down just when the display is zoomed and not full.
        if (display->fullTrace) {
            hideScreen(display->ccdfTableFullWnd, true);
            backFromFull();
        } else if (display->zoomedTrace) {
            hideScreen(display->ccdfTableExpWnd, true);
            hideSmallCcdf();
        }
        return PASS;
    }
    if (code == DISPLAY_FORMAT_KEY) {
        if (display->zoomedTrace && !display->fullTrace) {
            ccdfTableToFull(top);
        } else {
            showMenu(MENU_initial_menu);
            hideScreen(display->ccdfTableExpWnd, true);
        }
    }
    return CONSUME;
}

Qzl_Boolean fullCcdfTable(fpkeys::key_t key, Qzl_Int16 code) {
    if (key == HARD_MENU_KEY) {
        if (display->fullTrace) {
            // Not asked to restore anything, because display_restoreMeasurementWindows does that
            // below, after backFromFull has put the softkey area back and cleared fullTrace.
            hideScreen(display->ccdfTableFullWnd, false);
            backFromFull();
            display_restoreMeasurementWindows();
        }
        return PASS;
    }
    if (code == DISPLAY_FORMAT_KEY) {
        // Chosen: the measurement windows come back, as from the full
        // trace; left hidden, nothing would fill the area.
        hideScreen(display->ccdfTableFullWnd, true);
        backFromFull();
        showMenu(cargoOf(MENU_CcdfTable));
    }
    return CONSUME;
}

Qzl_Boolean gtcsMenu(fpkeys::key_t key, Qzl_Int16 code) {
    if (key == HARD_MENU_KEY) {
        hideScreen(display->gtcsWnd, true);
        dropFocus();
        return PASS;
    }
    // Without the zoom the format key has nothing to enlarge and is consumed with no effect. With
    // it, the screen gives way to the full trace, whose menu then handles the next keys.
    if (code == DISPLAY_FORMAT_KEY && display->zoomedTrace) {
        display->zoomedTrace = false;
        hideScreen(display->gtcsWnd, false);
        pCurrentFormDisplay = nullptr;
        toFull();
        setCargo(MENU_fullTraceMenu, MENU_GtcsMenu);
        showMenu(MENU_fullTraceMenu);
        showScreen(display->fullTraceWnd, traceChannel());
    }
    return CONSUME;
}

// Must hold each menu graphicalScreen has a case for: one tested there but absent here would reach
// the end of byMenu and have its keys passed. One listed here without a case there is treated by
// ccdfMenu.
bool graphicalMenu(const Fp2_MenuData* top) {
    return in(top, {MENU_fullTraceMenu, MENU_TagsMenu, MENU_TagsMenu2, MENU_AutoGateSettingsMenu,
                    MENU_CCDF_Marker_Ctrl, MENU_CCDF_Marker_Trace, MENU_CCDF_Marker_Trace_Ctrl,
                    MENU_CCDF_Trace_Display, MENU_StatisticalSettingsMenuOne, MENU_StatisticalSettingsMenu,
                    MENU_CCDF_Full_Ctrl, MENU_CcdfTable, MENU_FullCcdfTable, MENU_GtcsMenu});
}

// The graphical screens' keys (their zoom steps and what leaves them).
Qzl_Boolean graphicalScreen(fpkeys::key_t key, Qzl_Int16 code, const Fp2_MenuData* top) {
    const bool fullOnly = in(top, {MENU_fullTraceMenu, MENU_TagsMenu, MENU_TagsMenu2, MENU_AutoGateSettingsMenu,
                                   MENU_CcdfTable, MENU_FullCcdfTable});
    // In full size the softkey area is hidden, so its keys must not act unseen. With the full
    // trace up key 74 is consumed and 73, the way back, passes. The numeric keypad counts as
    // SOFTKEY and is held back too. The full CCDF menu is not in the list, so its softkeys pass.
    if (key == SOFTKEY) return fullOnly && display->fullTrace && code != BACK_KEY ? CONSUME : PASS;
    if (key == CURSOR_KEY) return PASS;
    if (key == PRESET_KEY) {
        display_hidePrePresetScreen();
        // These two menus are put up by the steps that call toFull, so the swap is undone before
        // the engine runs the Preset. The full CCDF screen has its own steps below because of its
        // bottom status window and elapsed count.
        if (in(top, {MENU_fullTraceMenu, MENU_FullCcdfTable})) backFromFull();
        if (top == MENU_CCDF_Full_Ctrl) {
            velloch_show(fpWindows.softkeysWindow);
            velloch_show(fpWindows.statusWindowBottom);
            ccdfFullWnd_hideElapsedCount(display->ccdfFullScreen);
            display->fullTrace = false;
        }
        if (top == MENU_GtcsMenu) dropFocus();
        return PASS;
    }
    if (top == MENU_fullTraceMenu) return fullTraceMenu(key, code);
    if (in(top, {MENU_TagsMenu, MENU_TagsMenu2, MENU_AutoGateSettingsMenu})) return tagsMenu(key, code, top);
    if (top == MENU_CCDF_Full_Ctrl) return ccdfFullCtrl(key, code, top);
    if (top == MENU_CcdfTable) return ccdfTable(key, code, top);
    if (top == MENU_FullCcdfTable) return fullCcdfTable(key, code);
    if (top == MENU_GtcsMenu) return gtcsMenu(key, code);
    return ccdfMenu(key, code, top);
}

// The rule of the menu on top (step 6), once no pop-up is up.
Qzl_Boolean byMenu(fpkeys::key_t key, Qzl_Int16 code, const Fp2_MenuData* top, bool remoteMode) {
    // Has a branch of its own because it passes the Local key, which the rules given to listScreen
    // would consume.
    if (top == MENU_SensorCalTablesMenu) {
        if (key == HARD_MENU_KEY) {
            if (cfTable != nullptr) cfTable->allDone();
            return PASS;
        }
        if (key == PRESET_KEY) {
            display_hidePrePresetScreen();
            return PASS;
        }
        return key == LOCAL_KEY ? PASS : SoftkeyOrCursorCallback(key);
    }
    // On a blanked display the key just wakes the screen and is consumed, so it does not also act
    // on a menu the user could not see.
    if (top == MENU_displayMenu && display->blank_scr_activated) {
        display_deactivateBlankScreen();
        return CONSUME;
    }
    // Stands before the screen rules that follow, many of which pass softkeys; with the secure
    // blank up a key is answered by the unlock steps instead.
    if (display->sec_blank_scr_activated) return secureBlankKey();
    if (in(top, {MENU_sorrelInputSettingsMenu, MENU_sorrelInputSettingsUSBOptionMenu}))
        return settingsScreen(key, &SorrelDisplays::hideInputSettingsWindow);
    if (in(top, {MENU_remote_interfaces, MENU_remote_interfaces2, MENU_commandSet, MENU_QV651AModes}))
        return settingsScreen(key, &SorrelDisplays::hideSystemRemoteInterfacesWindow);
    if (top == MENU_network_dhcp) return settingsScreen(key, &SorrelDisplays::hideSystemRemoteInterfacesDhcpWindow);
    if (top == MENU_network_autoip)
        return settingsScreen(key, &SorrelDisplays::hideSystemRemoteInterfacesAutoIpWindow);
    if (top == MENU_network_manual)
        return settingsScreen(key, &SorrelDisplays::hideSystemRemoteInterfacesManualWindow);
    if (top == MENU_connection_usb) return settingsScreen(key, &SorrelDisplays::hideSystemRemoteInterfacesUsbWindow);
    if (top == MENU_MeasSetupMenu) return settingsScreen(key, &SorrelDisplays::hideMeasSetupWindow);
    if (top == MENU_MeasConfigMenu) return settingsScreen(key, &SorrelDisplays::hideMeasConfigWindow);
    if (top == MENU_sorrelAcqnTraceMenu) return settingsScreen(key, &SorrelDisplays::hideAcqTraceSetupWindow);
    if (top == MENU_sorrelGatesMenu) return settingsScreen(key, &SorrelDisplays::hideTextualGatesSetupWindow);
    if (top == MENU_sorrelOffsetsMenu) return settingsScreen(key, &SorrelDisplays::hideOffsetWindow);
    if (top == MENU_EditCalTableMenu)
        return listScreen(key, [] { if (cfTable != nullptr) cfTable->allDone(); }, PresetAndSoftkeyOrCursorCallback);
    if (in(top, {MENU_FDOTablesMenu, MENU_EditFDOTableMenu, MENU_EditFDOTableMenu2, MENU_USBFDOTablesChCMenu,
                 MENU_USBFDOTablesChDMenu, MENU_EditFDOTableChCMenu, MENU_EditFDOTableChDMenu}))
        return listScreen(key, [] { if (fdoTable != nullptr) fdoTable->allDone(); }, PresetAndSoftkeyOrCursorCallback);
    if (top == MENU_Save_Recall)
        return listScreen(key, [] { if (saveRecall != nullptr) saveRecall->allDone(); },
                          PresetAndSoftkeyOrCursorCallback);
    // The errors, version and self-test screens take the rule that consumes cursor keys, while the
    // battery screen and the table lists let them pass.
    if (top == MENU_ErrorsMenu) return listScreen(key, errorListAllDone, PresetAndSoftkeyCallback);
    if (top == MENU_VersionTermMenu) return listScreen(key, display_showVersionInfoDone, PresetAndSoftkeyCallback);
    if (top == MENU_battery) return listScreen(key, display_showBatteryStatusDone, PresetAndSoftkeyOrCursorCallback);
    if (in(top, {MENU_SelfTestTermMenu, MENU_SelfTestTermMenu2, MENU_SelfTestTermMenu3, MENU_SelfTestTermMenu4}))
        return listScreen(key, SelfTestDone, PresetAndSoftkeyCallback);
    if (in(top, {MENU_InputSettingsMenu, MENU_GateMenu, MENU_TraceSetupMenu})) {
        if (key == HARD_MENU_KEY) {
            // The list above admits three menus, so the last alternative can be none but the trace
            // setup menu.
            ScreenWndInst_t* s = top == MENU_InputSettingsMenu ? display->inputSettingsWnd
                                 : top == MENU_GateMenu         ? display->gateWnd
                                                                : display->traceSetupWnd;
            hideScreen(s, false);
            return PASS;
        }
        if (key == PRESET_KEY) {
            // In remote mode the Preset still passes, but the screen is not hidden from here.
            if (!remoteMode) display_hidePrePresetScreen();
            return PASS;
        }
        return SoftkeyOrCursorCallback(key);
    }
    // The preset question has to be answered: hard menu keys cannot leave it, while softkeys,
    // cursor keys and Local pass. A second Preset passes as well, without hiding a screen again.
    if (top == MENU_presetTerminationMenu) {
        if (key == HARD_MENU_KEY) return CONSUME;
        if (key == PRESET_KEY) return PASS;
        return key == SOFTKEY || key == CURSOR_KEY || key == LOCAL_KEY ? PASS : CONSUME;
    }
    if (graphicalMenu(top)) return graphicalScreen(key, code, top);
    // A menu with no rule above, or no menu at all, leaves the key to the engine.
    return PASS;
}

Qzl_Boolean decide(Qzl_Int16 code) {
    // The trace of each key the callout sees (messOn's level, not the
    // console's own).
    vantor1_printf(logLevelInfo, "display_keyPress: key %d\n", int(code));
    const fpkeys::key_t key = keyType(code);
    // The full lock-out comes before everything else, so even the Local key, which passes in
    // remote mode further down, is consumed.
    if (fpState() == RWLOCK) return CONSUME;
    const bool remoteMode = meterRemote() || display->instDisp_state == InstState_Remote;
    if (remoteMode) {
        // In remote mode waking the blanked display also disables the keyboard, and this key is
        // spent on the waking.
        if (display->blank_scr_activated) {
            display_deactivateBlankScreen();
            disableKeyboard();
            return CONSUME;
        }
        // Local passes ahead of the pop-up and menu rules, so no open screen can hold it back; the
        // secure blank is the exception. Other keys in remote mode go on to the rules below.
        if (!display->sec_blank_scr_activated && key == LOCAL_KEY) return PASS;
    }
    // Read once and handed down. The handlers change the menu while they work and store this one
    // as cargo, so reading it again later could give a different menu.
    const Fp2_MenuData* top = topMenu();
    // The entry comes back after the preset screen's Cancel whether or not
    // the display task has put its pop-up up yet.
    if (key == PRESET_KEY && top != MENU_presetTerminationMenu) keepPrePresetEntry();
    if (popUpUp()) return underPopUp(key, top);
    return byMenu(key, code, top, remoteMode);
}

}  // namespace

// The ranges do not overlap, so the order of the tests does not matter. For example 75 is a
// softkey, 80 a hard menu key and 95 a cursor key, while 110 fits no range, is logged and counts
// as a softkey.
fpkeys::key_t keyType(Qzl_Int16 code) {
    if (code >= 73 && code <= 78) return SOFTKEY;
    if (code == 98) return PRESET_KEY;
    if (code == 65) return LOCAL_KEY;
    if ((code >= 68 && code <= 72) || code == 79 || code == 80) return HARD_MENU_KEY;
    if (code == 66 || code == 67) return HARD_NON_MENU_KEY;
    if (code >= 93 && code <= 97) return CURSOR_KEY;
    if (code >= 115 && code <= 130) return DUMMY_SKEY;
    // The numeric keypad's keys and the graphical screens' own are taken as
    // softkeys are, without a word.
    if ((code >= 81 && code <= 92) || (code >= 131 && code <= 136)) return SOFTKEY;
    pell_printf("keyType: key %d, not recognised\n", int(code));
    return SOFTKEY;
}

// Consumes a Preset too, so the callers settle that key before they use this rule.
Qzl_Boolean SoftkeyOrCursorCallback(fpkeys::key_t key) {
    return key == SOFTKEY || key == CURSOR_KEY ? PASS : CONSUME;
}

// Cursor keys are consumed here, which is the one difference from
// PresetAndSoftkeyOrCursorCallback. The screen is hidden before the return, so it is gone when the
// engine runs the Preset.
Qzl_Boolean PresetAndSoftkeyCallback(fpkeys::key_t key) {
    if (key == SOFTKEY) return PASS;
    if (key == PRESET_KEY) {
        display_hidePrePresetScreen();
        return PASS;
    }
    return CONSUME;
}

Qzl_Boolean PresetAndSoftkeyOrCursorCallback(fpkeys::key_t key) {
    if (key == SOFTKEY || key == CURSOR_KEY) return PASS;
    if (key == PRESET_KEY) {
        display_hidePrePresetScreen();
        return PASS;
    }
    return CONSUME;
}

Qzl_Boolean keyPressCallback(Qzl_Int16 keyCode, void*) {
    if (keyCode == KBD_NO_KEY) return CONSUME;   // the keyboard stream's empty read
    // Has to be tested before keyType, where 127 lies within 115 to 130 and would be taken for a
    // dummy key.
    if (keyCode == KEYBUFFER_EMPTY) {
        pell_printf("display_keyPress: KEYBUFFER_EMPTY\n");
        return CONSUME;
    }
    // Without the display object the engine runs the key by itself. The code behind decide uses
    // display without testing it again and relies on this line.
    if (display == nullptr) return PASS;
    const Qzl_Boolean result = decide(keyCode);
    // Called after the decision, because the handlers may have changed the zoom and full flags;
    // the result is kept in a variable so that this call comes before the return.
    display_noteScreenFormat();
    return result;
}

void helpCallback(const char*, void*) {}
void menuEventCallback(Fp2_MenuHandle, Qzl_Boolean, void*) {}
void menuChangedCallback(Fp2_MenuHandle, Fp2_MenuChanges, void*) {}
