// Menu actions of the service, self-test, version and secure-erase menus.
#include "src/bist/board_tests.h"
#include "src/bist/self_test.h"
#include "src/bist/supply_tests.h"
#include "src/display/display.h"
#include "src/display/popupmgr.h"
#include "src/scpi/measure_support.h"
#include "src/utils/logging.h"
#include "src/fpanel/fp2proc.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/fpanexec/entry_cleanup.h"
#include "src/vrex_tabs/stubs_table.h"
#include "platform/kernel.h"

#include <atomic>

namespace {
// How long the RTC battery's result stays up, in ticks of the 100 Hz clock.
constexpr int RTC_RESULT_TICKS = 500;
// The pause before a test takes the screen, after its pop-up went.
constexpr uint32_t SETTLE_US = 250000;

// The instrument self test asked for by Run: the task whose key asked (task
// FPAN), until that task's drawing of the blank menu starts the test.
std::atomic<TASK_ID> selfTestTask{0};

fp_Keyboard* keyboard() { return display != nullptr ? display->keyboard : nullptr; }
void presetKey(bool enabled) {
    if (fp_Keyboard* k = keyboard()) (enabled ? k->enablePreset : k->disablePreset)(k);
}
void clearKeys() {
    if (fp_Keyboard* k = keyboard()) k->clearFifo(k);
}

void fontTest() { vantor1_printf(logLevelDebug, "font test\n"); }
}  // namespace

// Pop-up only: leaving a confirmation menu.
void W_O_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fpanexec_removePopUp(); }

// Version screens: the meter's, the USB sensors', and their end.
void W_k_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { display_showVersionInfo(); }
void W_x_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    display_showUSBSensorVersionInfo();
}
void W_y_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    display_showVersionInfoDone();
}

// The Sensor key is offered while channel C or D holds a sensor.
void W_g_fp_execRet_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* retVal, void*, void*, void*) {
    *retVal = scpi_hasSensor(scpi_channel(CHANNEL_C)) || scpi_hasSensor(scpi_channel(CHANNEL_D)) ? 1 : 0;
}

// Warm Start is offered only while a warm start is possible.
void W_f_fp_execRet_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* retVal, void*, void*, void*) {
    *retVal = display_checkWarmStartConditions() ? 1 : 0;
}

// Secure erase: the question on entering its menu; the erase only from its
// Confirm; Cancel (after the pop) takes the question down.
void W_l_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    requestPopUp(CONFIRM_TITLE, "OK to begin Secure Erase?");
}
void W_z_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    restorePopUpArea();
    menu->popMenu(menu);
    SecureEraseRequest();
}
void W_A_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { restorePopUpArea(); }

// Keyboard test: its abort sequence ends the test at once, else the result menu.
void W_u_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    keyboardTest();
    if (keyboardTestState().abortKeyboardTest) SelfTestDone();
    else menu->menu(menu, MENU_SelfTestTermMenu);
}

// RTC battery: the result shown for 5 s, then taken down.
void W_w_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    requestPopUp(ATTENTION_TITLE, rtcBatteryTest() ? " RTC battery test \n passed " : " RTC battery test \n failed ");
    taskDelay(RTC_RESULT_TICKS);
    restorePopUpArea();
}

// Done of the test result menus.
void W_T_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { SelfTestDone(); }

// The greyed Time Base key does nothing.
void W_P_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {}

// The font test menu's keys.
void W_m_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fontTest(); }
void W_n_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fontTest(); }
void W_o_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fontTest(); }
void W_p_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fontTest(); }
void W_q_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fontTest(); }
void W_r_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fontTest(); }
void W_s_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fontTest(); }

// Instrument Self Test: the note that the state comes back afterwards, and
// the question to run it.
void W_t_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    selfTestInfoMessage();
    menu->menu(menu, MENU_selftest_do_or_quit_Menu);
}

// Run Self Test: the preset key held off and the blank "Testing" menu
// shown and drawn here, in this key's task: drawing its labels runs the
// test, with the title already up.
void W_R_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    restorePopUpArea();
    selfTestWait(SETTLE_US);
    presetKey(false);
    selfTestTask = taskIdSelf();
    menu->menu(menu, MENU_blank_menu);
    menu->menuUpdate(menu, 0);
}

// The label of the blank menu's hidden key: the self test, once, and only in
// the task that pressed Run (task FPAN).  The test takes a minute: drawn by
// task DISP it would stop the redraws that task makes meanwhile, so a
// drawing in any other task leaves it to FPAN.
void W_S_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    TASK_ID asked = taskIdSelf();
    if (asked == 0 || !selfTestTask.compare_exchange_strong(asked, 0)) return;
    selfTestWait(SETTLE_US);
    instrumentSelfTest();
    clearKeys();
    presetKey(true);
    menu->menu(menu, MENU_SelfTestTermMenu4);
}

// Bitmap Displays: the patterns with the preset key held off.
void W_v_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    presetKey(false);
    displayTest(2);
    menu->menu(menu, MENU_SelfTestTermMenu);
    clearKeys();
    presetKey(true);
}

// The trigger in/out loop-back's Run.
void W_Q_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    restorePopUpArea();
    selfTestWait(SETTLE_US);
    measurementTest(3);
    menu->menu(menu, MENU_SelfTestTermMenu3);
}

// The 10 MHz time base on the rear trigger output, its note kept up while
// it is on; and off again.
void W_U_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    restorePopUpArea();
    selfTestWait(SETTLE_US);
    setUpMessage_timeBase(2);
    diag_bist_10MHz_on_off(1);
    if (popUpMgr != nullptr) popUpMgr->dontClearPopUp = true;
    menu->menu(menu, MENU_timeBaseTermMenu);
}
void W_V_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    if (popUpMgr != nullptr) popUpMgr->dontClearPopUp = false;
    diag_bist_10MHz_on_off(0);
    menu->menu(menu, MENU_selfTestMenu2);
}
