// Menu actions of the preset screen, the preset and recall confirmations,
// the LAN name entry and the text-entry menu.
#include <algorithm>

#include "src/display/display.h"
#include "src/display/measwnd.h"
#include "src/display/popupmgr.h"
#include "src/display/pre_preset_state.h"
#include "src/display/requests.h"
#include "src/display/velloch.h"
#include "src/fpanel/fp2proc.h"
#include "src/fpanel/screen_focus.h"
#include "src/qzl/callbacks/callout_services.h"
#include "src/qzl/callbacks/fp_callbacks.h"
#include "src/saveRecall/save_recall.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"

namespace {

// With no field focused, the small trace set-up screen's default field
// takes the focus (nothing while that screen is not made).
void focusSmallTraceSetupScreen() {
    if (screenFocus == nullptr || screenFocus->hasField()) return;
    screenFocus->smallTraceSetupDefault();
    screenFocus->fieldTakesFocus();
}

constexpr Fp2_SopcType USE_SOPC{FP2_USE_SOPC};
constexpr Qzl_Int8 ALL_ROLES = 7;
constexpr int MAX_RESTORED_SUBOPS = 4;

// The label of preset item `item` at its position of the preset menu, in the
// colour the preset window gives it.
void presetItemLabel(Fp2_MenuHandle menu, int item) {
    ScreenWndInst_t* window = display != nullptr ? display->presetWnd : nullptr;
    menu->labelKey(menu, presetWnd_getItemLabel(item), 0, 1, presetWnd_getItemColor(window, item), 0);
}

// The keypad entry the preset key interrupted, active again with the
// sub-operations it had (a function without any with one, the first kept).
void reactivateInterruptedEntry(Fp2_Handle engine, Fp2_AFHandle af) {
    const Fp2_AFPtr saved = prePresetState.afun;
    if (saved == nullptr) return;
    const int count = std::clamp(int(saved->sopcCount), 1, MAX_RESTORED_SUBOPS);
    const Qzl_IntAlign* v = prePresetState.afunSubop;
    if (af != nullptr)
        af->activate(af, saved, ALL_ROLES, &USE_SOPC, Qzl_Int32(count), Qzl_Int32(v[0]), Qzl_Int32(v[1]),
                     Qzl_Int32(v[2]), Qzl_Int32(v[3]));
    prePresetState.afun = nullptr;
    if (engine != nullptr) engine->updateChanges(engine, FP2_ALL_CHANGES);
}

// The full-screen menus' own windows, as they were before the preset key.
void restoreFullScreenMenu(const Fp2_MenuData* top) {
    if (display == nullptr) return;
    if (top == MENU_fullTraceMenu) {
        velloch_show(fpWindows.statusWindowSideTop);
        velloch_hide(fpWindows.softkeysWindow);
        display->fullTrace = true;
    } else if (top == MENU_CCDF_Full_Ctrl) {
        velloch_show(fpWindows.statusWindowSideTop);
        ccdfFullWnd_showElapsedCount(display->ccdfFullScreen);
        velloch_hide(fpWindows.statusWindowSideBottom);
        velloch_hide(fpWindows.statusWindowBottom);
        velloch_hide(fpWindows.softkeysWindow);
        display->fullTrace = true;
    } else if (top == MENU_FullCcdfTable) {
        velloch_hide(fpWindows.softkeysWindow);
        velloch_show(fpWindows.statusWindowSideTop);
        display->fullTrace = true;
    }
    display_noteScreenFormat();
}

bool fastSpeed() { return isMeterInFastMode(); }

}  // namespace

// On top of the preset menu (and of the first secure-blank password entry
// and its unlock attempt): every label is rebuilt on each redraw.
void W_O_fp_execute_6(Fp2_Handle engine, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (engine != nullptr) engine->setDisplayOptimization(engine, 0);
}

// Cancel of the preset screen: the window goes and the view the preset key
// interrupted comes back, the full screen and the entry under way with it;
// at the fastest speed the keyboard is held off again.
void W_C_fp_execute_7(Fp2_Handle engine, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    const DsWindow full = prePresetState.fullScreen;
    ScreenWndInst_t* window = display != nullptr ? display->presetWnd : nullptr;
    if (window != nullptr) window->hide(window, full == 0);
    menu->popMenu(menu);
    if (full != 0) {
        velloch_show(full);
        if (menu->getMenu(menu) == MENU_GtcsMenu) focusSmallTraceSetupScreen();
    }
    restoreFullScreenMenu(menu->getMenu(menu));
    reactivateInterruptedEntry(engine, af);
    if (fastSpeed() && display != nullptr && display->keyboard != nullptr)
        display->keyboard->disable(display->keyboard);
    if (engine != nullptr) engine->setDisplayOptimization(engine, 1);
}

// The labels of the preset items 0 to 21 (positions 6 to 27).
void W_D_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 0); }
void W_E_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 1); }
void W_F_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 2); }
void W_G_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 3); }
void W_H_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 4); }
void W_I_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 5); }
void W_J_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 6); }
void W_K_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 7); }
void W_L_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 8); }
void W_M_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 9); }
void W_N_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 10); }
void W_O_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 11); }
void W_P_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 12); }
void W_Q_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 13); }
void W_R_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 14); }
void W_S_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 15); }
void W_T_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 16); }
void W_U_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 17); }
void W_V_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 18); }
void W_W_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 19); }
void W_X_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 20); }
void W_Y_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle m, void*, void*, void*) { presetItemLabel(m, 21); }

// The preset's question, and its Confirm (after the system menu is shown):
// the preset of the type under the window's cursor.
void W_B_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    requestPopUp(CONFIRM_TITLE, " OK to Preset? ");
}
void W_A_fp_execute_7(Fp2_Handle engine, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    presetRequest(1);
    if (engine != nullptr) engine->setDisplayOptimization(engine, 1);
}

// The recall's question, and its Confirm: the highlighted register
// recalled; the system menu shown unless a channel measures at the fastest
// speed.
void W_u_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    requestPopUp(CONFIRM_TITLE, " OK to Recall? ");
}
void W_t_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    if (saveRecall == nullptr) return;
    saveRecall->allDone();
    saveRecall->recallState(saveRecall->GetScreenFilePt());
    if (!fastSpeed()) menu->menu(menu, MENU_System);
}

// The LAN name: Enter ends the entry (an unchanged name too) and leaves;
// leaving takes the pop-up and the entry away unless the pop-up is held.
void W_v_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    if (af != nullptr) af->termKey(af, 0, nullptr);
    menu->popMenu(menu);
}
void W_w_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    if (popUpMgr != nullptr && popUpMgr->dontClearPopUp) return;
    restorePopUpArea();
    if (af != nullptr) af->clearAFStack(af);
}

// Backspace of the text-entry menu: the edited text loses its last character.
void W_j_fp_execute_6(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (screenFocus != nullptr) screenFocus->editedTextBackspace();
}
