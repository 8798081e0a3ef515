// Menu actions of the display, secure blank, backlight, battery and
// low-battery menus.
#include <cstdint>
#include <cstring>

#include "platform/kernel.h"
#include "src/display/display.h"
#include "src/display/popupmgr.h"
#include "src/display/secure_blank.h"
#include "src/display/undo.h"
#include "src/fpanel/keyboard/fpanelDrv.h"
#include "src/hardware/frontPanelIfaceAssembly/FrontPanelIfaceAssembly.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardBatteryCtrl.h"
#include "src/qzl/callbacks/callout_services.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// The brightness softkeys repeat while held in the backlight menu, at rate
// 200; elsewhere the rate is 100 and they do not.  Chosen: milliseconds, the
// driver's unit, in which the keyboard's set-up gives the arrow keys 100.
constexpr uint8_t BRIGHTNESS_KEYS[] = {74, 75};
constexpr uint16_t BRIGHTNESS_REPEAT_RATE = 200, NORMAL_REPEAT_RATE = 100;
// Power Off: the power-down notice stands 30 s (ticks of the 100 Hz clock).
constexpr int POWER_DOWN_TICKS = 3000;

Hardware* hardware(HardwareManager::HardwareIndex index) {
    return hwManager != nullptr ? hwManager->GetHardware(index) : nullptr;
}
FPanelDrvInst_t* panelDriver() {
    auto* fp = static_cast<FrontPanelIfaceAssembly*>(hardware(HardwareManager::HW_FRONT_PANEL_IFACE_ASSEMBLY));
    return fp != nullptr ? fp->GetFPDrvHandle() : nullptr;
}
MotherboardAssembly* motherboard() {
    return static_cast<MotherboardAssembly*>(hardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
}

void wipe(char* text, std::size_t size) {
    volatile char* p = text;
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

// Enter of a password entry: the entry ended, then the display task's check
// of it, unless the keypad holds the hold-off entry (its undo copy goes
// back).  The display's copy of a non-digit entry is wiped after the check
// whatever the check made of it.
void passwordEnter(Fp2_AFHandle af, void (*check)(Is_Index, Is_Handle)) {
    if (af == nullptr) return;
    af->termKey(af, 0, nullptr);
    if (af->getAFPtr(af, 1) == AFUN_trigHoldoff) {
        display_restoreCurrentIState();
        return;
    }
    check(fpWindows.currentAFIndex, istateHandle);
    if (display == nullptr) return;
    display->max_char_limit = false;
    display->sec_blank_is_nondigit_passwd = false;
    wipe(display->sec_blank_nondigit_passwd, sizeof display->sec_blank_nondigit_passwd);
}
void setBacklightMode(backlight_mode_t mode) {
    if (display == nullptr) return;
    display->backlightModeSet(display, mode);
    display->backlightUpdate(display);
}
void holdPopUp(bool held) {
    if (popUpMgr != nullptr) popUpMgr->dontClearPopUp = held;
}
}  // namespace

// The VGA key is always offered, in its normal pen.
void W_i_fp_execRet_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* retVal, void*, void*, void*) {
    *retVal = 1;
}

// Blank Screen: dark until the next key.
void W_C_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { display_activateBlankScreen(); }

// Brightness + and -.
void W_I_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (display != nullptr) display->backlightUp(display);
}
void W_J_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (display != nullptr) display->backlightDown(display);
}

// The battery status screen, its end, and the backlight modes on battery.
void W_B_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { display_showBatteryStatus(); }
void W_E_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    display_showBatteryStatusDone();
}
void W_F_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { setBacklightMode(BACKLIGHT_ON); }
void W_G_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    setBacklightMode(BACKLIGHT_OFF);
}
void W_H_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    setBacklightMode(BACKLIGHT_TIMED);
}

// Low battery: leaving the warning takes its pop-up down unless the pop-up
// manager holds it; Continue ends the warning's backlight override.
void W_p_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (popUpMgr == nullptr || !popUpMgr->dontClearPopUp) restorePopUpArea();
}
void W_o_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    restorePopUpArea();
    if (display == nullptr) return;
    if (display->backlight_mode_override > 0) --display->backlight_mode_override;
    display->backlightUpdate(display);
}

// The shutdown prompt keeps its pop-up while it is left; Continue lets it go
// and the instrument runs on.
void W_s_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { holdPopUp(true); }
void W_q_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    holdPopUp(false);
    restorePopUpArea();
}

// Power Off: the notice, 30 s, then the motherboard switches off.
void W_r_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    holdPopUp(false);
    restorePopUpArea();
    ShutdownDispRequest();
    taskDelay(POWER_DOWN_TICKS);
    if (MotherboardAssembly* mb = motherboard()) mb->SystemPowerOff();
}

// Battery offered while its controller passed its self test; the backlight
// modes only on battery (not on mains) with a battery that answered.
void W_h_fp_execRet_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* retVal, void*, void*, void*) {
    MotherboardAssembly* mb = motherboard();
    MotherboardBatteryCtrl* b = mb != nullptr ? mb->GetBatteryCtrlHandle() : nullptr;
    *retVal = b != nullptr && b->IsSelfTestOK() ? 1 : 0;
}
void W_j_fp_execRet_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* retVal, void*, void*, void*) {
    *retVal = battery != nullptr && !battery->IsACPresent() && battery->IsBatterySelfTestOK() ? 1 : 0;
}

// The backlight menu: the brightness keys repeat while it is on top.
void W_K_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    FPanelDrvInst_t* drv = panelDriver();
    if (drv == nullptr) return;
    drv->enableKeyRepeat(drv, BRIGHTNESS_KEYS, int(sizeof BRIGHTNESS_KEYS));
    drv->keyRepeatRate(drv, BRIGHTNESS_REPEAT_RATE);
}
void W_L_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    FPanelDrvInst_t* drv = panelDriver();
    if (drv == nullptr) return;
    drv->disableKeyRepeat(drv, BRIGHTNESS_KEYS, int(sizeof BRIGHTNESS_KEYS));
    drv->keyRepeatRate(drv, NORMAL_REPEAT_RATE);
}

// Secure Blank: the password entry begins; the undo keeps nothing of a
// password (undo.h), so only the edited variable is noted.
void W_D_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    display_saveCurrentIState(IST_secure_blank_act_passwd, nullptr, 0);
}

// On top of the second entry: the same, with its question.
void W_v_fp_execute_7(Fp2_Handle engine, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (engine != nullptr) engine->setDisplayOptimization(engine, 0);
    requestPopUp(ENTRY_TITLE, " Reconfirm Password ");
}

// The three Enters.
void W_N_fp_execute_6(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    passwordEnter(af, display_secureBlankPasswordHandler);
}
void W_u_fp_execute_7(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    passwordEnter(af, display_secureBlankConfirmPasswordHandler);
}
void W_z_fp_execute_7(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    passwordEnter(af, display_secureBlankDeactPasswordAttemptHandler);
}

// Cancel of the first entry: back, its pop-up down, no entry left.
void W_M_fp_execute_6(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    menu->popMenu(menu);
    restorePopUpArea();
    if (af != nullptr) af->clearAFStack(af);
}
// Cancel of the second entry (the table has shown the display menu).
void W_t_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { restorePopUpArea(); }
// Cancel of the unlock attempt: the screen stays locked.
void W_y_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    menu->popMenu(menu);
    restorePopUpArea();
}

// The confirmation's question, and its Confirm: the lock window, no entry
// and no menu left (they start again from the initial menu at the unlock).
void W_x_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    requestPopUp(CONFIRM_TITLE, " OK to blank screen? ");
}
void W_w_fp_execute_7(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    display_activateSecureBlankScreen();
    restorePopUpArea();
    if (af != nullptr) af->clearAFStack(af);
    menu->clearMenuStack(menu);
}
