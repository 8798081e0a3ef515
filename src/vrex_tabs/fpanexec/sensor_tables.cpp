// Menu actions of the cal-factor and offset table lists and their point
// editors: the lists' on/off keys, leaving a list for the menu that opened
// it, Change by the highlighted column, Insert up to the 80-point limit,
// Delete, the offset entries' units and the rename of an offset table.
#include "include/channel.h"
#include "src/display/display.h"
#include "src/display/popupmgr.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/sensor.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/fpanexec/entry_cleanup.h"
#include "src/vrex_tabs/fpanexec/table_menus.h"

namespace {

using Ret = std::ptrdiff_t;

// Insert compares with >=, so a table of 79 points takes one more and a table of 80 is refused.
constexpr uint16_t MAX_POINTS = 80;
// Longer steps than for a register name: with the 12 steps of fpanexec_duplicateName, 12 of 250
// ms.
constexpr uint32_t TABLE_NAME_STEP_MS = 250;
// The name's key in both menus offsetHiddenMenu() can return; it equals column 2 plus 1 in
// changeOffsetField.
constexpr Qzl_Int16 EDIT_NAME_KEY = 3;
constexpr int KEYPAD_ROLES = 7;

// True while either USB channel's flag is up; without a table object the own tables count as
// shown.
bool mirrorShown() {
    return fdoTable != nullptr && (fdoTable->USBFdoTablesScreenChCEnable || fdoTable->USBFdoTablesScreenChDEnable);
}

// The offset editor in use: a mirror's while its flag is set.
const Fp2_MenuData* offsetEditor() {
    // C is tested first, so with both flags up C's editor is the answer.
    if (fdoTable != nullptr && fdoTable->USBFdoTablesScreenChCEnable) return MENU_EditFDOTableChCMenu;
    if (fdoTable != nullptr && fdoTable->USBFdoTablesScreenChDEnable) return MENU_EditFDOTableChDMenu;
    return MENU_EditFDOTableMenu;
}

// Both mirrors share one hidden menu and the own tables have another. Its keys are picked by
// number, so the two menus must keep the same key order.
const Fp2_MenuData* offsetHiddenMenu() {
    return mirrorShown() ? MENU_EditFDOTableMenu_Hidden : MENU_EditFDOTableNewMenu_Hidden;
}

// The unit is one setting read afresh at each call, not something kept with a table.
bool offsetInDb() { return fpanel_getFdoOffsetUnit() == FDO_DB; }

// The offset entry of a new point: a mirror's in its own unit, an own
// table's in dB or percent by the offset unit.
Fp2_AFPtr insertOffsetAF() {
    // The mirror test comes first, so the offset unit has no say in a mirror's entry.
    if (mirrorShown()) return AFUN_editTableOffset;
    return offsetInDb() ? AFUN_editTableOffsetdB : AFUN_editTableOffsetPct;
}

// Leaving a table list: the menu in its cargo, and the offset screen again
// when that opened it (chosen: the Tables menu when none was noted).
void leaveList(Fp2_MenuHandle menu, const Fp2_MenuData* list) {
    // The cargo was written by the action that opened the list. W_b_fp_execute_3, for instance,
    // notes MENU_TablesMenu under MENU_SensorCalTablesMenu, and showUsbList notes
    // MENU_USBTablesMenu under a mirror's list.
    const auto* back = reinterpret_cast<const Fp2_MenuData*>(menu->getMenuCargo(menu, list));
    if (back == nullptr) back = MENU_TablesMenu;
    if (back == MENU_sorrelOffsetsMenu && sorrelDisplays != nullptr) sorrelDisplays->showOffsetWindow();
    menu->menu(menu, back);
}

// The flag is a reference into fdoTable, so clearing it changes the shared state at once. fdoTable
// is used without a test, so callers check it first.
void leaveMirror(Fp2_MenuHandle menu, const Fp2_MenuData* list, bool& flag) {
    flag = false;
    fdoTable->allDone();
    leaveList(menu, list);
}

// Raises the flag before the point editor opens, so that offsetEditor(), offsetHiddenMenu() and
// insertOffsetAF() all choose the mirror's side. Callers make sure fdoTable exists.
void editMirror(bool& flag) {
    flag = true;
    fdoTable->editValues();
}

// The cal-factor key of a list: greyed for a standard T-Series head, or
// while the highlighted table is empty or its lists differ.
Ret cfTableColour(channel_t c) {
    const Channel* ch = channels[c];
    // A missing channel or sensor does not grey the key by itself: s stays null, the head test is
    // passed over and the table alone decides.
    const sensor_t* s = ch != nullptr && ch->sensor != nullptr ? &ch->sensor->type : nullptr;
    if (s != nullptr && s->series == T_SERIES && s->subtype == STD) return FP_LABEL_GREYED;
    // The 0 is only a filler for a missing cfTable; the next line returns before it is used.
    const uint16_t t = cfTable != nullptr ? uint16_t(cfTable->screenTabPt) : 0;
    // The null test must stay first, since the two calls after it use cfTable.
    if (cfTable == nullptr || cfTable->getSize(t) == 0 || !cfTable->listsEqual(t)) return FP_LABEL_GREYED;
    return FP_LABEL_NORMAL;
}

// Asks the same question as the linearity keys, so label and key agree for either channel.
void linearityColour(Ret* retVal, int channel) {
    *retVal = fpanexec_linearityChoice(channel) ? FP_LABEL_NORMAL : FP_LABEL_GREYED;
}

// Change: the hidden key of the highlighted column.
void changeOffsetField(Fp2_MenuHandle menu, const Fp2_MenuData* hidden) {
    // Columns count from 0 and hidden keys from 1: column 0 pushes key 1 and column 2 pushes key
    // 3, the name.
    const int16_t column = fdoTable->cursorPosition_q();
    // A column outside 0 to 2 is reported and nothing is pushed, so no key number outside 1 to 3
    // can result.
    if (column < 0 || column > 2) {
        handle_assert_error("0", __FILE__, __LINE__);
        return;
    }
    menu->pushKey(menu, Qzl_Int16(column + 1), hidden);
}

// Insert: refused at 80 points; else the frequency of the new point.
void insertOffsetPoint(Fp2_AFHandle af, Fp2_MenuHandle menu, const Fp2_MenuData* editor) {
    // Counts the points of the highlighted table in the set on screen, own or mirror.
    if (fdoTable->getNumFrequencies(fdoTable->screenSet(), fdoTable->getHighlightedTable()) >= MAX_POINTS) {
        fpanel_tableFull();
        // The full table's editor comes from the caller, so a refused Insert ends in the menu it
        // started from.
        menu->menu(menu, editor);
        return;
    }
    // The table is prepared and the termination menu set before the keypad entry is activated.
    fdoTable->insertTableFreq();
    menu->menu(menu, MENU_EditFDOTable_FreqTerminationMenu);
    af->activate(af, AFUN_editTableFreq, KEYPAD_ROLES, &fp2_useTables);
}

// Second stage of the insert. The offset entry and the editor to return to are chosen when the
// unit key is pressed, from the flags and the offset unit of that moment.
void insertOffsetFreq(const char* range, Fp2_AFHandle af, Fp2_MenuHandle menu) {
    fpanel_insertOffsetPoint(range, af, insertOffsetAF(), menu, MENU_EditFDOTable_InsertOffsetTerminationMenu,
                             offsetEditor());
}

}  // namespace

// ---- the Tables menu's linearity keys --------------------------------------------------------

void W_e_fp_execute_3(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    // Channel B's counterpart of W_d_fp_execute_3, with the same test in front of the step.
    if (fpanexec_linearityChoice(CHANNEL_B)) af->stepAF(af, AFUN_V2P_Override_B, 1, &fp2_useTables);
}
// Greys the label exactly when W_d_fp_execute_3 would do nothing.
void W_o_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    linearityColour(retVal, CHANNEL_A);
}
void W_p_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    linearityColour(retVal, CHANNEL_B);
}

// ---- the cal-factor table list and its editor ------------------------------------------------

void W_z_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    // The table work is ended before the list is left; the menu changes even without a cfTable.
    if (cfTable != nullptr) cfTable->allDone();
    leaveList(menu, MENU_SensorCalTablesMenu);
}
// A second way out with the same effect. The parameters are named only to be passed on.
void W_D_fp_execute_3(Fp2_Handle h, Fp2_AFHandle af, Fp2_MenuHandle menu, void* a, void* b, void* c) {
    W_z_fp_execute_3(h, af, menu, a, b, c);
}
void W_A_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (cfTable != nullptr) cfTable->editCalValues();
}
// The table on/off key uses the increment kind of key, where the cal-factor keys use FP2_KEY_AF
// with a termination menu. It needs no IST item, hence the nullptr.
void W_B_fp_execute_3(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    fpanel_sensorDependentKeyPressed(QV622X, menu, af, channels[CHANNEL_A], FP2_KEY_AF_INCREMENT,
                                     AFUN_tableOnOffChA, nullptr, MENU_SensorCalTablesMenu);
}
void W_C_fp_execute_3(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    fpanel_sensorDependentKeyPressed(QV622X, menu, af, channels[CHANNEL_B], FP2_KEY_AF_INCREMENT,
                                     AFUN_tableOnOffChB, nullptr, MENU_SensorCalTablesMenu);
}
// Label colour that goes with the on/off key of the same channel.
void W_r_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = cfTableColour(CHANNEL_A);
}
void W_s_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = cfTableColour(CHANNEL_B);
}
void W_O_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (cfTable != nullptr) cfTable->editCalTablesScreen();
}

// Change: the frequency, the cal factor (a point's or the reference) or the
// table's name, by the highlighted field.
void W_P_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    if (cfTable == nullptr) return;
    // The field type decides the hidden key: frequency 1, either kind of cal factor 2, name 3.
    switch (cfTable->cf_changeType()) {
        case CfTable::CF_FREQ: menu->pushKey(menu, 1, MENU_hiddenMenu); break;
        case CfTable::CF_VALUE:
        case CfTable::CF_RCF: menu->pushKey(menu, 2, MENU_hiddenMenu); break;
        case CfTable::CF_TABLENAME: menu->pushKey(menu, 3, MENU_hiddenMenu); break;
        // An unknown field type is reported and no key is pushed.
        default: handle_assert_error("0", __FILE__, __LINE__);
    }
}

void W_Q_fp_execute_3(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    if (cfTable == nullptr) return;
    // The same limit as for offset tables: the 80th point is still taken and the 81st is refused
    // with the menu set back to the editor.
    if (cfTable->getNumFrequencies(uint16_t(cfTable->screenTabPt)) >= MAX_POINTS) {
        fpanel_tableFull();
        menu->menu(menu, MENU_EditCalTableMenu);
        return;
    }
    // Follows the order of insertOffsetPoint: table first, then the termination menu, then the
    // keypad entry.
    cfTable->insertTableFreq();
    menu->menu(menu, MENU_EditCalTable_FreqTerminationMenu);
    af->activate(af, AFUN_editTableFreq, KEYPAD_ROLES, &fp2_useTables);
}
void W_R_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (cfTable == nullptr) return;
    // The points are drawn again after the deletion, so the screen follows the table.
    cfTable->deleteTableEntry();
    cfTable->drawCfScreen();
}

// ---- the offset table lists ------------------------------------------------------------------

void W_E_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    // Ends the own tables' work, then goes where the list's cargo says.
    if (fdoTable != nullptr) fdoTable->allDone();
    leaveList(menu, MENU_FDOTablesMenu);
}
void W_F_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    // Raises no flag, unlike editMirror: the own tables are edited on the strength of both flags
    // being down already.
    if (fdoTable != nullptr) fdoTable->editValues();
}
void W_G_fp_execute_3(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    fpanel_fdoTable_TableOnOff(menu, af, AFUN_FDOTableOnOffChA, MENU_FDOTablesMenu);
}
void W_H_fp_execute_3(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    fpanel_fdoTable_TableOnOff(menu, af, AFUN_FDOTableOnOffChB, MENU_FDOTablesMenu);
}
void W_I_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    // The null test has to come first, because the argument binds a reference to a member of
    // fdoTable.
    if (fdoTable != nullptr) leaveMirror(menu, MENU_USBFDOTablesChCMenu, fdoTable->USBFdoTablesScreenChCEnable);
}
void W_J_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    // C's list key; it raises C's flag only and leaves D's as it is.
    if (fdoTable != nullptr) editMirror(fdoTable->USBFdoTablesScreenChCEnable);
}
void W_K_fp_execute_3(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    fpanel_fdoTable_TableOnOff(menu, af, AFUN_FDOTableOnOffChC, MENU_USBFDOTablesChCMenu);
}
void W_L_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    if (fdoTable != nullptr) leaveMirror(menu, MENU_USBFDOTablesChDMenu, fdoTable->USBFdoTablesScreenChDEnable);
}
void W_M_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (fdoTable != nullptr) editMirror(fdoTable->USBFdoTablesScreenChDEnable);
}
void W_N_fp_execute_3(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    fpanel_fdoTable_TableOnOff(menu, af, AFUN_FDOTableOnOffChD, MENU_USBFDOTablesChDMenu);
}
void W_t_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    // The set and table fall back to fillers without fdoTable, and the null test opening `usable`
    // keeps them from being used.
    const FdoSet set = fdoTable != nullptr ? fdoTable->screenSet() : FDO_SET_OWN;
    const uint16_t t = fdoTable != nullptr ? fdoTable->getHighlightedTable() : 0;
    // A table with no entries or with unequal lists is greyed. Unlike cfTableColour, no sensor is
    // looked at, so one answer serves whichever set is on screen.
    const bool usable = fdoTable != nullptr && fdoTable->getSize(set, t) != 0 && fdoTable->listsEqual(set, t);
    *retVal = usable ? FP_LABEL_NORMAL : FP_LABEL_GREYED;
}

// ---- the offset point editors ----------------------------------------------------------------

void W_S_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    // Returns from the points to the list of tables; the other two editors' keys forward here.
    if (fdoTable != nullptr) fdoTable->returnToFdoTablesScreen();
}
void W_W_fp_execute_3(Fp2_Handle h, Fp2_AFHandle af, Fp2_MenuHandle menu, void* a, void* b, void* c) {
    W_S_fp_execute_3(h, af, menu, a, b, c);
}
void W_X_fp_execute_3(Fp2_Handle h, Fp2_AFHandle af, Fp2_MenuHandle menu, void* a, void* b, void* c) {
    W_S_fp_execute_3(h, af, menu, a, b, c);
}
void W_T_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    // The hidden menu follows the flags here, while W_Y_fp_execute_3 names the mirrors' menu
    // outright.
    if (fdoTable != nullptr) changeOffsetField(menu, offsetHiddenMenu());
}
void W_Y_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    if (fdoTable != nullptr) changeOffsetField(menu, MENU_EditFDOTableMenu_Hidden);
}
void W_U_fp_execute_3(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    // Each editor's Insert passes its own menu, the one shown again when the table is full.
    if (fdoTable != nullptr) insertOffsetPoint(af, menu, MENU_EditFDOTableMenu);
}
void W_Z_fp_execute_3(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    if (fdoTable != nullptr) insertOffsetPoint(af, menu, MENU_EditFDOTableChCMenu);
}
void W_a_fp_execute_4(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    if (fdoTable != nullptr) insertOffsetPoint(af, menu, MENU_EditFDOTableChDMenu);
}
void W_V_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (fdoTable == nullptr) return;
    // Delete first, then redraw, so the removed point leaves the screen.
    fdoTable->deleteTableEntry();
    fdoTable->drawTablePointsScreen();
}
void W_b_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (fdoTable != nullptr) fdoTable->drawTablePointsScreen();
}
void W_c_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {}
void W_d_fp_execute_4(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    fpanel_FDOUnitsKeyPressed(FDO_DB, af, AFUN_FDOUnits, AFUN_FDOUnits, window_t(fpWindows.active_window));
}
void W_e_fp_execute_4(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    fpanel_FDOUnitsKeyPressed(FDO_PERCENT, af, AFUN_FDOUnits, AFUN_FDOUnits, window_t(fpWindows.active_window));
}

// The hidden keys: the entry of the highlighted field starts.
void W_f_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    // Starts the entry that the GHz or MHz key of W_i_fp_execute_4 or W_j_fp_execute_4 ends.
    if (fdoTable != nullptr) fdoTable->editTableFreq();
}
void W_g_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    // Starts the entry that W_k_fp_execute_4 completes.
    if (fdoTable != nullptr) fdoTable->editTableOffset();
}
void W_h_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    // Starts the entry that W_n_fp_execute_4 checks; a refused name comes back to it through the
    // pushed key.
    if (fdoTable != nullptr) fdoTable->editTableName();
}
void W_u_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = offsetInDb() ? 1 : 0;
}
void W_v_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = offsetInDb() ? 1 : 0;
}
void W_w_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    // With the unit in dB and one flag up the answer is 1; with both flags up it is 0, and in
    // percent it is 0 whatever the flags.
    const bool both = fdoTable != nullptr && fdoTable->USBFdoTablesScreenChCEnable &&
                      fdoTable->USBFdoTablesScreenChDEnable;
    *retVal = offsetInDb() && !both ? 1 : 0;
}

// The termination keys of the offset entries.
void W_i_fp_execute_4(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    // The unit goes along as text, and offsetEditor() is read at the press, so the change returns
    // to the editor whose flag is up.
    fpanel_changeFdoFreqPoint("GHz", af, menu, offsetEditor());
}
void W_j_fp_execute_4(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    fpanel_changeFdoFreqPoint("MHz", af, menu, offsetEditor());
}
void W_k_fp_execute_4(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    // The keypad entry is ended before the table is told that the change is done and the points
    // are drawn.
    af->termKey(af, 0, nullptr);
    if (fdoTable != nullptr) {
        fdoTable->editTableOffsetDone();
        fdoTable->drawTablePointsScreen();
    }
    // Runs without fdoTable too, so the entry is cleaned up on either path.
    fpanexec_endEntry();
}
// Ends the entry without editTableOffsetDone(), so the table is not told of a new offset.
void W_l_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { fpanexec_endEntry(); }
// Leaving the offset change's menu: the entry's clean-up is its keys'.
void W_m_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {}
// Ends the frequency stage of an insert and opens the offset stage, unlike W_i_fp_execute_4, which
// changes an existing point.
void W_o_fp_execute_4(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    insertOffsetFreq("GHz", af, menu);
}
void W_p_fp_execute_4(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    insertOffsetFreq("MHz", af, menu);
}
void W_q_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (fdoTable == nullptr) return;
    // Last stage of the insert. It calls insertTableOffsetDone(), not the editTableOffsetDone() of
    // a changed point, and then draws the list with the new point.
    fdoTable->insertTableOffsetDone();
    fdoTable->drawTablePointsScreen();
}

// Enter of an offset table's name: a name another table has is refused and
// its entry starts again.
void W_n_fp_execute_4(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    // The entry is closed before the name is judged, and also when there is no table.
    af->termKey(af, 0, nullptr);
    if (fdoTable == nullptr) return;
    // As with register names, only 1 is acceptance. This path pops the menu itself, while the
    // refusal leaves that to fpanexec_duplicateName.
    if (fdoTable->editTableNameDone() == 1) {
        fdoTable->drawTablePointsScreen();
        menu->popMenu(menu);
        return;
    }
    // The hidden menu is chosen by the flags, so the name entry restarts for the same kind of
    // table, own or mirror.
    fpanexec_duplicateName(menu, TABLE_NAME_STEP_MS, EDIT_NAME_KEY, offsetHiddenMenu());
}
