// Menu actions of the cal-factor table editor's hidden keys and its entry
// menus: the frequency, cal factor and name of a point or table changed,
// and a new point's frequency and cal factor.
#include "src/fpanel/fpanel.h"
#include "src/saveRecall/cf_table.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/fpanexec/table_menus.h"

namespace {
constexpr uint32_t TABLE_NAME_STEP_MS = 250;
constexpr Qzl_Int16 EDIT_NAME_KEY = 3;
}  // namespace

// The hidden keys: the entry of the highlighted field starts.
void W_h_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (cfTable != nullptr) cfTable->editTableFreq();
}
void W_i_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (cfTable != nullptr) cfTable->editTableCf(cfTable->cf_changeType());
}
void W_j_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (cfTable != nullptr) cfTable->editTableName();
}

// A point's frequency changed, or refused as a duplicate.
void W_k_fp_execute_7(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    fpanel_changeCfFreqPoint("GHz", af, menu, MENU_EditCalTableMenu);
}
void W_l_fp_execute_7(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    fpanel_changeCfFreqPoint("MHz", af, menu, MENU_EditCalTableMenu);
}

// A cal factor changed (the table has ended the entry and left its menu).
void W_m_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (cfTable == nullptr) return;
    cfTable->editTableCfDone(cfTable->cf_changeType());
    cfTable->drawCfScreen();
}

// Enter of the table's name: a name another table has is refused and the
// entry starts again.
void W_n_fp_execute_7(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    af->termKey(af, 0, nullptr);
    if (cfTable == nullptr) return;
    if (cfTable->editTableNameDone() == 1) {
        menu->popMenu(menu);
        cfTable->drawCfScreen();
        return;
    }
    fpanexec_duplicateName(menu, TABLE_NAME_STEP_MS, EDIT_NAME_KEY, MENU_hiddenMenu);
}

// A new point: its frequency, then its cal factor.
void W_Z_fp_execute_7(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    fpanel_insertCfPoint("GHz", af, AFUN_editTableCf, menu, MENU_PopUpMenu7B, MENU_EditCalTableMenu);
}
void W_a_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    fpanel_insertCfPoint("MHz", af, AFUN_editTableCf, menu, MENU_PopUpMenu7B, MENU_EditCalTableMenu);
}
void W_s_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (cfTable == nullptr) return;
    cfTable->insertTableCfDone();
    cfTable->drawCfScreen();
}
