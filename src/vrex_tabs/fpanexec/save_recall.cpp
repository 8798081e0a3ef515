// Menu actions of the frequency and cal-factor, save/recall and table menus.
#include "include/channel.h"
#include "src/display/display.h"
#include "src/display/panel_hold.h"
#include "src/display/popupmgr.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/sensor.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/saveRecall/save_recall.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/fpanexec/table_menus.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

using Ret = std::ptrdiff_t;

// Step time of the refused register name's notice, handed with NAME_STEPS to display_noticeWait:
// 12 steps of 150 ms here, against 250 ms steps for an offset table's name.
constexpr uint32_t REGISTER_NAME_STEP_MS = 150;
// Number of the key in MENU_Save_Recall that starts the name entry. A refused name pushes it
// again, so it has to follow that menu's key order.
constexpr Qzl_Int16 EDIT_NAME_KEY = 3;
constexpr int NAME_STEPS = 12;

// Null when the channel or its sensor is missing. A non-null result can still carry the series
// NO_SENSOR, so callers test that too. The index is not range-checked.
const sensor_t* sensorOf(int c) {
    const Channel* ch = channels[c];
    return ch != nullptr && ch->sensor != nullptr ? &ch->sensor->type : nullptr;
}

// Both tests are needed: a sensor record may exist and still say NO_SENSOR.
bool hasSensor(int c) {
    const sensor_t* s = sensorOf(c);
    return s != nullptr && s->series != NO_SENSOR;
}

// The cal-factor key: greyed without a sensor, or while the channel's
// factors come from a table or from a KESTO family head.
Ret calFactorColour(channel_t c) {
    // fpanel_tableOnOrKesto is asked only once a sensor is found, because && stops at the first
    // false.
    return hasSensor(c) && !fpanel_tableOnOrKesto(c) ? FP_LABEL_NORMAL : FP_LABEL_GREYED;
}

void calFactorPressed(Fp2_MenuHandle menu, Fp2_AFHandle af, channel_t c, Fp2_AFPtr afun) {
    // The same test that greys the label, so a press while a table supplies the factors starts no
    // entry. A missing sensor is not tested here; that press goes on to
    // fpanel_sensorDependentKeyPressed.
    if (fpanel_tableOnOrKesto(c)) return;
    fpanel_sensorDependentKeyPressed(QV622X, menu, af, channels[c], FP2_KEY_AF, afun, IST_sense_corr_gain1_mag,
                                     MENU_percentTerminationMenu);
}

// Gives register 0 while saveRecall is not made, so the recall key and its label colour still have
// a number to pass.
uint16_t highlightedRegister() { return saveRecall != nullptr ? saveRecall->GetScreenFilePt() : 0; }

// Sets both mirror flags in one go. The offset editor's actions read them to choose editor, hidden
// menu and offset entry, so a flag left up would send work on the meter's own tables to a mirror's
// menus.
void setUsbFlags(bool c, bool d) {
    if (fdoTable == nullptr) return;
    fdoTable->USBFdoTablesScreenChCEnable = c;
    fdoTable->USBFdoTablesScreenChDEnable = d;
}

// Notes in the cargo of menu `of` the menu to go back to. The pointer travels as an integer, and
// the action that leaves `of` casts it back to the same type, so nothing else may be stored in
// that slot.
void setCargo(Fp2_MenuHandle menu, const Fp2_MenuData* of, const Fp2_MenuData* to) {
    menu->setMenuCargo(menu, of, reinterpret_cast<std::ptrdiff_t>(to));
}

// Opens the offset list of one USB channel. CHANNEL_C raises C's flag and any other value raises
// D's. The other channel's flag is not lowered here.
void showUsbList(Fp2_MenuHandle menu, const Fp2_MenuData* list, channel_t c) {
    // Noted before the null test, so the way back is known even when there is no table object.
    setCargo(menu, list, MENU_USBTablesMenu);
    if (fdoTable == nullptr) return;
    (c == CHANNEL_C ? fdoTable->USBFdoTablesScreenChCEnable : fdoTable->USBFdoTablesScreenChDEnable) = true;
    // Called with the channel's flag already up.
    fdoTable->edit();
}

void waitPopUpsClear() {
    if (popUpMgr != nullptr) popUpMgr->waitAllPopUpsClear(popUpMgr);
}

}  // namespace

// Tells whether the linearity key has a choice to offer; the key actions and their label colours
// both ask here, so that they agree. A QV622X head qualifies by A_TYPE alone, a T_SERIES head only
// as SOLBAN and by its minor revision.
bool fpanexec_linearityChoice(int channel) {
    const sensor_t* s = sensorOf(channel);
    if (s == nullptr || s->series == NO_SENSOR) return false;
    if (s->series == QV622X) return s->type == A_TYPE;
    if (s->series != T_SERIES || s->type != SOLBAN) return false;
    // The channel and sensor need no second null test, since sensorOf found both above. The
    // revision is a character, not a number: '2' and '3' give false, while '1' or '4' gives true.
    const char minor = channels[channel]->sensor->eepromRamImage.header.revMinor;
    return minor != '2' && minor != '3';
}

// Shared by the register and offset table renames. It clears the entry's pop-up, shows the notice
// while the keys are held, leaves the name menu and pushes the key that opens the entry again. The
// caller must not pop the menu itself, because that is done here once.
void fpanexec_duplicateName(Fp2_MenuHandle menu, uint32_t stepMs, Qzl_Int16 key, const Fp2_MenuData* keyMenu) {
    restorePopUpArea();
    waitPopUpsClear();
    // Paired with display_giveKeysBack at the end; an early return added between them would leave
    // the keys held.
    display_holdKeys(false);
    requestPopUp(ERROR_TITLE, " Duplicate name ");
    display_noticeWait(NAME_STEPS, stepMs);
    menu->popMenu(menu);
    // The second wait lets the notice go before the pushed key opens the next entry.
    waitPopUpsClear();
    menu->pushKey(menu, key, keyMenu);
    display_giveKeysBack(false);
}

// ---- frequency and cal factor ----------------------------------------------------------------

void W_h_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = fpanel_freqEntryAllowed(channels[CHANNEL_A]) ? 1 : 0;
}
// The execRet actions answer through *retVal, here 1 when channel B's frequency may be entered and
// 0 when not.
void W_j_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = fpanel_freqEntryAllowed(channels[CHANNEL_B]) ? 1 : 0;
}
void W_H_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    fpanel_freqKeyPressed(menu, af, channels[CHANNEL_B], AFUN_freqChB_CED, IST_display_freq,
                          MENU_frequencyTerminationMenu);
}
void W_G_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    calFactorPressed(menu, af, CHANNEL_A, AFUN_calFacChA);
}
void W_I_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    calFactorPressed(menu, af, CHANNEL_B, AFUN_calFacChB);
}
// Colour of the label whose key is handled by calFactorPressed for the same channel.
void W_i_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = calFactorColour(CHANNEL_A);
}
void W_k_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = calFactorColour(CHANNEL_B);
}

// ---- save and recall -------------------------------------------------------------------------

void W_J_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (saveRecall != nullptr) saveRecall->allDone();
}
// Only asks the question; the register is written by W_M_fp_execute_2.
void W_N_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    requestPopUp(CONFIRM_TITLE, " OK to SAVE? ");
}
void W_M_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (saveRecall == nullptr) return;
    // The highlighted register is read and saved before allDone() ends the work with the screen.
    saveRecall->saveState(highlightedRegister());
    saveRecall->allDone();
}
void W_K_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    fpanel_recallKeyPressed(highlightedRegister(), menu, MENU_RecallTerminationMenu);
}
// Uses the same register as the recall key, so the colour follows the highlight.
void W_l_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = fpanel_labelColourRecallKey(highlightedRegister());
}
void W_L_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (saveRecall != nullptr) saveRecall->editFileName();
}

// Enter of the register name: a name another register has is refused and
// its entry starts again.
void W_P_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, void*, void*, void*) {
    // The keypad entry is closed first, even when saveRecall is null.
    af->termKey(af, 0, nullptr);
    if (saveRecall == nullptr) return;
    // Only 1 counts as accepted. Every other result goes to fpanexec_duplicateName, which pops the
    // menu itself, so each path pops once.
    if (saveRecall->editFileNameDone() == 1) {
        menu->popMenu(menu);
        saveRecall->drawScreen();
        return;
    }
    fpanexec_duplicateName(menu, REGISTER_NAME_STEP_MS, EDIT_NAME_KEY, MENU_Save_Recall);
}

// ---- the tables menus ------------------------------------------------------------------------

void W_W_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { setUsbFlags(false, false); }
// Enters the meter's own tables from the USB menu. Lowering both flags makes the offset editor
// work on the own tables again, and the noted menu is the one W_a_fp_execute_3 returns to.
void W_X_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    setUsbFlags(false, false);
    if (sorrelDisplays != nullptr) sorrelDisplays->hideSystemRemoteInterfacesWindow();
    setCargo(menu, MENU_TablesMenu, MENU_USBTablesMenu);
}
void W_Y_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    showUsbList(menu, MENU_USBFDOTablesChCMenu, CHANNEL_C);
}
void W_Z_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    showUsbList(menu, MENU_USBFDOTablesChDMenu, CHANNEL_D);
}
void W_m_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = hasSensor(CHANNEL_C) ? 1 : 0;
}
void W_n_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = hasSensor(CHANNEL_D) ? 1 : 0;
}

// Back from the meter's tables to the menu that opened them (chosen: the
// USB tables menu when none was noted).
void W_a_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    // Reads back the pointer that setCargo stored under MENU_TablesMenu.
    const auto* back = reinterpret_cast<const Fp2_MenuData*>(menu->getMenuCargo(menu, MENU_TablesMenu));
    menu->menu(menu, back != nullptr ? back : MENU_USBTablesMenu);
}
// The list is left through its cargo, so the Tables menu is noted before the list opens.
void W_b_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    setCargo(menu, MENU_SensorCalTablesMenu, MENU_TablesMenu);
    if (cfTable != nullptr) cfTable->editCalTables();
}
void W_c_fp_execute_3(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    setCargo(menu, MENU_FDOTablesMenu, MENU_TablesMenu);
    if (fdoTable != nullptr) fdoTable->edit();
}

// A Linearity: the choice steps only for a sensor that takes it.
void W_d_fp_execute_3(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    // Tests what the key's label colour tests, so a greyed key steps nothing.
    if (fpanexec_linearityChoice(CHANNEL_A)) af->stepAF(af, AFUN_V2P_Override_A, 1, &fp2_useTables);
}

// "Delete\nChar" of the name entries: the character at the cursor goes.
void W_Q_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    // The delete code goes to the active entry as a key, so the entry function does the editing
    // itself.
    if (af != nullptr) af->keyCode(af, QZL_DEL, FP2_EZR_KEY);
}
