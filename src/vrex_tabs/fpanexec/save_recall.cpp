// Menu actions of the frequency and cal-factor, save/recall and table menus.
#include "src/vrex_tabs/fpanel_table.h"

// "Delete\nChar" of the name entries: the character at the cursor goes.
void W_Q_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    if (af != nullptr) af->keyCode(af, QZL_DEL, FP2_EZR_KEY);
}
