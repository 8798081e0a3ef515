// Menu actions of the error list and the interface menus: the LAN and USB
// screens' exits, the LAN reset, the command set, the 651 modes and the
// GPIB address entry.
#include "src/display/display.h"
#include "src/display/language_switch.h"
#include "src/display/popupmgr.h"
#include "src/display/undo.h"
#include "src/fpanel/fp2proc.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/fpan_windows.h"
#include "src/fpanel/screen_focus.h"
#include "src/fpanel/error_list.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/web/config/web_settings.h"

namespace {

// Key 0 of a settings screen: with a choice list open it is the focused
// field's home key, which closes the list; otherwise the screen goes, the
// remote-interfaces summary comes back and with it the menu `back`.
void leaveScreen(Fp2_MenuHandle menu, void (SorrelDisplays::*hide)(), const Fp2_MenuData* back) {
    if (screenFocus != nullptr && screenFocus->closeList()) return;
    if (sorrelDisplays != nullptr) {
        (sorrelDisplays->*hide)();
        sorrelDisplays->showSystemRemoteInterfacesWindow();
    }
    menu->menu(menu, back);
}

}  // namespace

// The error list: leaving it, clearing it, its next entry.
void W_f_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { errorListAllDone(); }
void W_g_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { clearErrorList(); }
void W_h_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fetchErrorMessage(); }

// The LAN screens' key 0.
void W_i_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    leaveScreen(menu, &SorrelDisplays::hideSystemRemoteInterfacesDhcpWindow, MENU_remote_interfaces);
}
void W_j_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    leaveScreen(menu, &SorrelDisplays::hideSystemRemoteInterfacesAutoIpWindow, MENU_remote_interfaces);
}
void W_k_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    leaveScreen(menu, &SorrelDisplays::hideSystemRemoteInterfacesManualWindow, MENU_remote_interfaces);
}

// USB Connection: the summary gives way to the USB screen; its key 0 back.
void W_l_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (sorrelDisplays != nullptr) sorrelDisplays->hideSystemRemoteInterfacesWindow();
    display_hideMeasurementWindows(systemRemoteInterfacesUsbWindow);
    if (sorrelDisplays != nullptr) sorrelDisplays->showSystemRemoteInterfacesUsbWindow();
}
void W_o_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    leaveScreen(menu, &SorrelDisplays::hideSystemRemoteInterfacesUsbWindow, MENU_remote_interfaces2);
}

// LAN reset: its confirmation menu warns; only its Confirm restores the LAN
// and web settings (the web password included) and reboots, here in FPAN.
void W_n_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    requestPopUp(ATTENTION_TITLE,
                 " Password and network\nconfig will be restored\nto factory default.\nInstrument will Reboot !!!.");
}
void W_m_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { factoryDefaultsTask(); }

// Back from the command set: nothing to do.
void W_p_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {}

// The command-set keys: the language in force noted first, then (by the
// chain) the new one assigned, then the switch.
void W_r_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { saveLastLang(LANG_SCPI); }
void W_q_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { switchBackToSCPI_Lang(); }
void W_t_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { saveLastLang(LANG_QV653); }
void W_s_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { switchTo65X_Lang(); }

// The " QV 653A" key is always offered, in its normal pen (colour 1).
void W_q_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* retVal, void*, void*, void*) {
    *retVal = 1;
}

// The 651 language's modes, after their active function has stepped.
void W_u_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { zero_modes_651(); }
void W_v_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { filter_modes_651(); }

// GPIB address: the address as the entry starts is the undo copy; Cancel
// writes it back; Enter keeps the entry unless the averaging check refuses
// what it left, in which case the undo copy goes back.
void W_w_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    display_saveCurrentIState(IST_qvibAddress, nullptr, 0);
}
void W_y_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    display_restoreCurrentIState();
    menu->popMenu(menu);
}
void W_x_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    menu->popMenu(menu);
    if (FP_filterAvgTest() != 0) display_restoreCurrentIState();
}
