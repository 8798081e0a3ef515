// Menu actions of the hard keys: the local key, window select, the
// display-format key, the windowed format the main-menu keys return to, the
// channel and measurement set-up keys' screens, run/stop, and the preset key.
#include "qzl/fpanel/fp2_disc.h"
#include "src/display/display.h"
#include "src/display/popupmgr.h"
#include "src/display/requests.h"
#include "src/fpanel/fp2proc.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/fpanel.h"
#include "src/fpanel/screen_focus.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/meas/window.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

bool passwordMenu(const Fp2_MenuData* m) {
    return m == MENU_secureBlankPasswordMenu || m == MENU_secureBlankConfirmPasswordMenu ||
           m == MENU_secureBlankDeactPasswordAttemptMenu;
}
// Names are typed with the string discipline: the keypad feeds them nothing.
bool nameMenu(const Fp2_MenuData* m) {
    return m == MENU_EditCalTable_ChangeNameTerminationMenu || m == MENU_EditFDOTable_ChangeNameTerminationMenu ||
           m == MENU_EditLanName;
}

// One keypad key: a focused numeric field of a screen takes it first, then
// the discipline code goes to the active function by the menu shown.  A
// full password field takes no more digits.
void keypad(Fp2_AFHandle af, Qzl_Int16 code) {
    if (popUpMgr == nullptr || !popUpMgr->popUpActive) activateNumericField();
    if (af == nullptr || menuHandle == nullptr) return;
    const Fp2_MenuData* m = menuHandle->getMenu(menuHandle);
    if (nameMenu(m)) return;
    if (passwordMenu(m)) {
        if (code == QZL_BACKSP_CHS) code = QZL_BACKSP;
        const bool digit = code >= QZL_DIGIT0 && code <= QZL_DIGIT9;
        if (digit && display != nullptr && display->max_char_limit) return;
    }
    af->keyCode(af, code, FP2_EZR_KEY);
}

bool peakChannel(channel_t ch) {
    const Channel* c = channels[ch];
    return c != nullptr && c->sensor != nullptr && c->sensor->type.series != NO_SENSOR && c->mode == PEAK_MODE;
}

void ccdfRunStop(ScreenWndInst_t* w, int running) {
    if (w != nullptr && w->setTraceStatus != nullptr) w->setTraceStatus(w, running);
}

}  // namespace

// Local: back from remote control; nothing when already local.
void W_x_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { presetRequest(0); }

// Window select: the highlight to the next shown measurement window.
void W_y_fp_execute_8(Fp2_Handle fp, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    display_moveWindowHighlight(fp, 97);
}

// Display format: windowed, expanded, full screen in turn.
void W_z_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { display_toggleDisplayFormat(); }

// The windowed format, the last action of every main-menu key: it leaves any
// expanded or full-screen view, the zoomed and full traces too.
void W_A_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    display_setDisplayFormat(WINDOWED);
    if (display == nullptr) return;
    if (display->zoomedTrace) display->zoomedTrace = false;
    if (display->fullTrace) display->fullTrace = false;
}

// The channel key first hides the measurement windows under its screen.
void W_C_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    display_hideMeasurementWindows();
}

// The channel key's screen, shown over the hidden measurement windows.
void W_B_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (sorrelDisplays != nullptr) sorrelDisplays->showInputSettingsWindow();
}

// The measurement set-up screen with its default field focused.
void W_D_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (sorrelDisplays != nullptr) sorrelDisplays->showMeasSetupWindow();
    if (screenFocus != nullptr) screenFocus->focusField();
}

// Run/stop: the active window's min/max hold restarts; the peak channels'
// triggering runs or stops in turn, and the CCDF views follow.
void W_E_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    const window_t w = fpWindows.active_window;
    if (calculate != nullptr && w >= UPPER_WINDOW && w <= LOWER_BOTTOM_WINDOW) {
        windowInst_t* win = calculate->windows[w];
        if (win != nullptr && win->resetMinMax != nullptr) win->resetMinMax(win);
    }
    const auto next = istReadEnum(IST_trig_runStop, 0) == TRIG_STOP ? TRIG_RUN : TRIG_STOP;
    for (channel_t ch : {CHANNEL_A, CHANNEL_B})
        if (peakChannel(ch)) trigger_runStopKeyPressed(ch, next);
    if (sorrelDisplays != nullptr) sorrelDisplays->statusSmallCCDFWindow(next);
    const int ccdf = istReadEnum(IST_CCDF_runStop, 0) == 0 ? 1 : 0;
    if (display == nullptr) return;
    ccdfRunStop(display->ccdfMarkerScreen, ccdf);
    ccdfRunStop(display->ccdfFullScreen, ccdf);
}

// Preset: the preset screen and its menu, from the full screen by way of the
// expanded format; refused while the low-battery warning waits for its answer.
void W_W_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (fpWindows.displayFormat == FULL_SCR) display_setDisplayFormat(EXPANDED);
    if (menuHandle == nullptr || menuHandle->getMenu(menuHandle) == MENU_batteryWarningTerminationMenu) return;
    if (display != nullptr && display->presetWnd != nullptr) display->presetWnd->show(display->presetWnd, 0);
    menuHandle->menu(menuHandle, MENU_presetTerminationMenu);
    if (display != nullptr && display->keyboard != nullptr && display->keyboard->enable != nullptr)
        display->keyboard->enable(display->keyboard);
}

// The numeric keypad, codes 81 to 92 (84 and 85 are 5 and 4).
void W_F_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { keypad(af, 7); }
void W_G_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { keypad(af, 8); }
void W_H_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { keypad(af, 9); }
void W_I_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { keypad(af, 5); }
void W_J_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { keypad(af, 4); }
void W_K_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { keypad(af, 6); }
void W_L_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { keypad(af, 1); }
void W_M_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { keypad(af, 2); }
void W_N_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { keypad(af, 3); }
// Minus on an empty entry, else backspace; backspace alone for a password.
void W_O_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    keypad(af, QZL_BACKSP_CHS);
}
void W_P_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { keypad(af, 0); }
void W_Q_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { keypad(af, QZL_DEC_PT); }
