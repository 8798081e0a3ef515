// Menu actions of the hard keys: the local key, the display-format key, the
// windowed format the main-menu keys return to, the channel key's hiding of
// the measurement windows, and the preset key.
#include "src/display/display.h"
#include "src/display/requests.h"
#include "src/fpanel/fp2proc.h"
#include "src/vrex_tabs/fpanel_table.h"

// Local: back from remote control; nothing when already local.
void W_x_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { presetRequest(0); }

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
