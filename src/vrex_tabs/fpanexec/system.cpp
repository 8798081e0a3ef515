// Menu actions of the settings-screen and system menus: the summary in place
// of the softkeys under the initial menu; the channel set-up screen with its
// gates, trace set-up and offsets screens; the measurement set-up and
// configuration screens; the exit menu; the system menu with the meter's
// USB-sensor answer, and the remote-interfaces screens with Restart Network.
// A screen is shown over the measurement windows, hidden for it first, and
// its default field gets the focus; its menu's key 0 leaves it, except that
// while one of its choice lists is open the key only closes the list.
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/velloch.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/fpan_windows.h"
#include "src/fpanel/screen_focus.h"
#include "src/fpanel/error_list.h"
#include "src/saveRecall/save_recall.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/fpanel/fpanel.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"

namespace {

Channel* channelOf(int ch) { return ch >= 0 && ch < NUMBER_OF_CHANNELS ? display_channel(ch) : nullptr; }
bool hasSensor(int ch) {
    const Channel* c = channelOf(ch);
    return c != nullptr && c->sensor != nullptr && c->sensor->type.series != NO_SENSOR;
}
// The channel of the trace feed of the active display window.
int traceFeedChannel() {
    const window_t w = fpWindows.active_window;
    return int(fpWindows.traceFeed[w == UPPER_WINDOW || w == UPPER_BOTTOM_WINDOW ? 0 : 1]);
}
void swap(Item hidden, Item shown) {
    if (hidden != 0) velloch_hide(hidden);
    if (shown != 0) velloch_show(shown);
}

void retBool(std::ptrdiff_t* r, bool v) {
    if (r != nullptr) *r = v ? 1 : 0;
}

// An open choice list takes the home key through its field and closes; the
// screen stays.  True when it did.
bool closedChoiceList() { return screenFocus != nullptr && screenFocus->closeList(); }
void focusDefaultField() {
    if (screenFocus != nullptr) screenFocus->focusField();
}
// A screen over the measurement area: the measurement windows hidden for
// its window, the screen shown, its default field focused.
void showScreen(DsWindow window, void (SorrelDisplays::*show)()) {
    display_hideMeasurementWindows(window);
    if (sorrelDisplays != nullptr) (sorrelDisplays->*show)();
    focusDefaultField();
}
void hide(void (SorrelDisplays::*hideOp)()) {
    if (sorrelDisplays != nullptr) (sorrelDisplays->*hideOp)();
}
IInputSettingsScreen* inputSettings() {
    return sorrelDisplays != nullptr ? &sorrelDisplays->inputSettingsScreen() : nullptr;
}
IMeasConfigScreen* measConfig() { return sorrelDisplays != nullptr ? &sorrelDisplays->measConfigScreen() : nullptr; }
void press(SettingsScreenButton* button) {
    if (button != nullptr) button->onSelectKeyPress();
}
void label(Fp2_MenuHandle m, const SettingsScreenButton* button) {
    if (m != nullptr && button != nullptr) m->labelKey(m, button->getLabel(), 0, 2, 1, 0);
}
// A sub-screen of the channel set-up: its button pressed on the channel
// set-up screen, which goes, and the sub-screen shown in its place.
void openSubScreen(SettingsScreenButton& (IInputSettingsScreen::*button)(), DsWindow window,
                   void (SorrelDisplays::*show)()) {
    hide(&SorrelDisplays::hideInputSettingsWindow);
    display_hideMeasurementWindows(window);
    if (IInputSettingsScreen* screen = inputSettings()) press(&(screen->*button)());
    if (sorrelDisplays != nullptr) (sorrelDisplays->*show)();
    focusDefaultField();
}
// Back from a sub-screen to the channel set-up screen.
void backToInputSettings(void (SorrelDisplays::*hideOp)()) {
    hide(hideOp);
    if (sorrelDisplays != nullptr) sorrelDisplays->showInputSettingsWindow();
    display_hideMeasurementWindows(inputSettingsWindow);
}
// Gates and trace set-up need a peak-path sensor on the set-up channel.
bool peakPathSensor() {
    const channel_t ch = fpanel_inputSettingsCh();
    return hasSensor(ch) && fpanel_isSensorOnPeakPath(ch);
}
void leaveRemoteInterfacesFor(DsWindow window, void (SorrelDisplays::*show)()) {
    hide(&SorrelDisplays::hideSystemRemoteInterfacesWindow);
    showScreen(window, show);
}

}  // namespace

// The initial menu: the channels' summary takes the softkey column's place.
void W_h_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    swap(fpWindows.softkeysWindow, fpWindows.summaryWindow);
}
void W_i_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    swap(fpWindows.summaryWindow, fpWindows.softkeysWindow);
}

// ---- channel set-up ----------------------------------------------------------------
void W_R_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) {
    if (closedChoiceList()) return;
    hide(&SorrelDisplays::hideInputSettingsWindow);
    display_restoreMeasurementWindows();
    if (m != nullptr) m->clearMenuStack(m);
}
void W_S_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (IInputSettingsScreen* screen = inputSettings()) press(&screen->channelToggle());
}
void W_T_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) {
    if (IInputSettingsScreen* screen = inputSettings()) label(m, &screen->channelToggle());
}
void W_t_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    retBool(r, peakPathSensor());
}
void W_u_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    retBool(r, peakPathSensor());
}
void W_U_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    openSubScreen(&IInputSettingsScreen::gatesButton, textualGatesSetupWindow,
                  &SorrelDisplays::showTextualGatesSetupWindow);
}
void W_V_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    openSubScreen(&IInputSettingsScreen::acqTraceButton, acqTraceSetupWindow, &SorrelDisplays::showAcqTraceSetupWindow);
}
void W_W_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    openSubScreen(&IInputSettingsScreen::offsetButton, offsetWindow, &SorrelDisplays::showOffsetWindow);
}
// The sub-screens' back keys.
void W_M_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) {
    if (closedChoiceList()) return;
    backToInputSettings(&SorrelDisplays::hideTextualGatesSetupWindow);
    if (m != nullptr) m->popMenu(m);
}
void W_N_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) {
    if (closedChoiceList()) return;
    backToInputSettings(&SorrelDisplays::hideAcqTraceSetupWindow);
    if (m != nullptr) m->popMenu(m);
}
void W_P_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) {
    if (closedChoiceList()) return;
    hide(&SorrelDisplays::hideOffsetWindow);
    if (sorrelDisplays != nullptr) sorrelDisplays->showInputSettingsWindow();
    if (m != nullptr) m->menu(m, MENU_sorrelInputSettingsUSBOptionMenu);
    display_hideMeasurementWindows(inputSettingsWindow);
}

// ---- the exit menu ---------------------------------------------------------------------
// Only a trigger menu that opened it has a sorrel window to close.
void W_k_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) {
    if (m == nullptr) return;
    const auto cargo = reinterpret_cast<const Fp2_MenuData*>(m->getMenuCargo(m, MENU_sorrelExitMenu));
    if (cargo != MENU_TriggerMenu) return;
    if (screenFocus != nullptr) screenFocus->closeWindow();
    display_restoreMeasurementWindows();
}

// ---- measurement set-up and configuration ----------------------------------------------
void W_b_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) {
    hide(&SorrelDisplays::hideMeasSetupWindow);
    if (m != nullptr) m->clearMenuStack(m);
}
// "Meas Select": the next measurement window, and its set-up on the screen.
void W_c_fp_execute_1(Fp2_Handle fp, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    closedChoiceList();
    display_moveWindowHighlight(fp, 'a');
    if (sorrelDisplays != nullptr) sorrelDisplays->showMeasSetupWindow();
    focusDefaultField();
}
// Meas Config is greyed (1) without a peak-path sensor and for the heads
// that have no configuration.
void W_Q_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    const channel_t ch = fpanel_inputSettingsCh();
    const Channel* c = channelOf(ch);
    const sensor_t* type = c != nullptr && c->sensor != nullptr ? &c->sensor->type : nullptr;
    const bool noConfig = type != nullptr && type->series == T_SERIES && (type->type == KESTO || type->type == VIRNA);
    retBool(r, !fpanel_isSensorOnPeakPath(ch) || noConfig);
}
void W_U_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    showScreen(measConfigWindow, &SorrelDisplays::showMeasConfigWindow);
}
void W_Q_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    hide(&SorrelDisplays::hideMeasConfigWindow);
}
void W_R_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (IMeasConfigScreen* screen = measConfig()) press(&screen->channelToggle());
}
void W_S_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) {
    if (IMeasConfigScreen* screen = measConfig()) label(m, &screen->channelToggle());
}
void W_T_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (IMeasConfigScreen* screen = measConfig()) screen->setDefaultValues();
}

// ---- the system menu -------------------------------------------------------------------
void W_M_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    showScreen(systemRemoteInterfacesWindow, &SorrelDisplays::showSystemRemoteInterfacesWindow);
}
void W_N_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    hide(&SorrelDisplays::hideSystemRemoteInterfacesWindow);
}
void W_P_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    hide(&SorrelDisplays::hideSystemRemoteInterfacesWindow);
    if (saveRecall != nullptr) saveRecall->initDisplay();
}
void W_Q_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    hide(&SorrelDisplays::hideSystemRemoteInterfacesWindow);
    initErrorList();
}

// The tables key of the system menu: the table changes the menu; nothing more.
void W_O_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {}

// The meter takes USB sensors on channels C and D.
void W_s_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    if (r != nullptr) *r = 1;
}
// Offsets: always for channels A and B, for C and D with a sensor.
void W_v_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    const channel_t ch = fpanel_inputSettingsCh();
    if (r != nullptr) *r = ch == CHANNEL_A || ch == CHANNEL_B || hasSensor(ch) ? 1 : 0;
}
// Auto scale: the trace's channel has a sensor, is not free running and is
// not triggered externally.
void W_P_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    const int ch = traceFeedChannel();
    const bool ok = hasSensor(ch) && trigger_getAcquisitionMode(channel_t(ch)) != ACQ_FREE_RUN &&
                    trigger_getTriggerSource(channel_t(ch)) != EXTernal;
    if (r != nullptr) *r = ok ? 1 : 0;
}
void W_O_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (const Channel* c = channelOf(traceFeedChannel()); c != nullptr && c->pid != 0)
        eventSend(c->pid, AUTOSCALE_PARAM_EVENT);
}

// ---- the remote-interfaces screens -----------------------------------------------------
void W_R_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (closedChoiceList()) return;
    hide(&SorrelDisplays::hideSystemRemoteInterfacesWindow);
}
void W_S_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    leaveRemoteInterfacesFor(systemRemoteInterfacesDhcpWindow, &SorrelDisplays::showSystemRemoteInterfacesDhcpWindow);
}
void W_T_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    leaveRemoteInterfacesFor(systemRemoteInterfacesAutoIpWindow,
                             &SorrelDisplays::showSystemRemoteInterfacesAutoIpWindow);
}
void W_U_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    leaveRemoteInterfacesFor(systemRemoteInterfacesManualWindow,
                             &SorrelDisplays::showSystemRemoteInterfacesManualWindow);
}

// Restart Network: the LAN restarts and the meter says so.
void W_V_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    SorrelDisplays::RestartNetwork();
    display_RestartNetworkPopup();
}
