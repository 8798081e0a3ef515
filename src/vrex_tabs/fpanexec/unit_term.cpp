// Menu actions of the unit termination menus: the not-top actions that many
// termination menus share (entry clean-up, pop-up only).
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/fpanexec/entry_cleanup.h"
#include "src/display/display.h"
#include "src/display/popupmgr.h"

namespace {
bool popUpHeld() { return popUpMgr != nullptr && popUpMgr->dontClearPopUp; }
}  // namespace

void fpanexec_endEntry() {
    if (popUpHeld()) return;
    restorePopUpArea();
    if (afHandle != nullptr) afHandle->clearAFStack(afHandle);
}

void fpanexec_removePopUp() {
    if (!popUpHeld()) restorePopUpArea();
}

// Entry clean-up: the common one and its copies for other menus.
void W_x_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fpanexec_endEntry(); }
void W_u_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fpanexec_endEntry(); }
void W_f_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fpanexec_endEntry(); }
void W_i_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fpanexec_endEntry(); }
void W_n_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fpanexec_endEntry(); }

// Pop-up only: leaving the frequency termination menu.
void W_F_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fpanexec_removePopUp(); }
