// Menu actions of the display, backlight, battery and low-battery menus.
#include "src/display/display.h"
#include "src/display/popupmgr.h"
#include "src/vrex_tabs/fpanel_table.h"

namespace {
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
