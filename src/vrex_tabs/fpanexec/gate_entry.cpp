// Menu actions of the gate entry menu, which edits the start and length of
// the four time gates of the input-settings channel in the gate window's
// grid, and of the sensor-mode termination menu.  The grid's eight items are
// gate 1 start, gate 1 length, ... gate 4 length; their keys are 6 to 13.
#include "src/display/display.h"
#include "src/display/time_entry.h"
#include "src/display/undo.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/scpi/scpi_settings.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

using Ret = std::ptrdiff_t;
constexpr int GATES_PER_CHANNEL = 4;
constexpr Qzl_Int16 FIRST_ITEM_KEY = 6;

Fp2_MenuHandle menus(void* menuHandle) { return static_cast<Fp2_MenuHandle>(menuHandle); }

ScreenWndInst_t* gateWindow() { return display != nullptr ? display->gateWnd : nullptr; }

bool fitted(channel_t c) {
    const Channel* ch = channels[c];
    return ch != nullptr && ch->sensor != nullptr && ch->sensor->type.series != NO_SENSOR;
}

void show(ScreenWndInst_t* s, int channel) {
    if (s != nullptr && s->show != nullptr) s->show(s, channel);
}
void hide(ScreenWndInst_t* s, bool restore) {
    if (s != nullptr && s->hide != nullptr) s->hide(s, restore);
}

// Keys 0 and 4: back to the input-settings window (the table shows its menu).
void backToInputSettings() {
    if (display == nullptr) return;
    hide(display->gateWnd, false);
    show(display->inputSettingsWnd, fpanel_inputSettingsCh());
}

// The zeroing needs a sensor used on the peak path.
bool zeroValueAvailable() {
    const channel_t c = fpanel_inputSettingsCh();
    return fitted(c) && fpanel_isSensorOnPeakPath(c);
}

// Gate control needs a sensor triggered by a signal.
bool gateControlAvailable() {
    const channel_t c = fpanel_inputSettingsCh();
    if (!fitted(c)) return false;
    const trigger_source_t s = trigger_getTriggerSource(c);
    return s == INTernal || s == INTernal1 || s == INTernal2 || s == EXTernal;
}

Ret itemColour(int item) {
    const ScreenWndInst_t* g = gateWindow();
    return g != nullptr ? screenWnd_itemColor(g, item) : FP_LABEL_GREYED;
}

// An item's entry: the value kept for Cancel and offered in its display unit.
void startItemEntry(const Is_IdStruct* state, int gate) {
    const auto index = Is_Index(fpanel_inputSettingsCh() * GATES_PER_CHANNEL + gate);
    display_saveCurrentIState(state, nullptr, uint16_t(index));
    display_normalizeTime(index, state);
}

}  // namespace

// ---- the sensor-mode termination menu -------------------------------------------------------
// Enter: the mode chosen on the input-settings screen goes to its channel.
void W_r_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    menus(m)->popMenu(menus(m));
    const channel_t c = fpanel_inputSettingsCh();
    (void)scpi_sensorMode(sensorMode_t(istReadEnum(IST_inputSettingsSensorMode, c, SENS_CW)), c);
}
// Cancel.
void W_s_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    menus(m)->popMenu(menus(m));
}

// ---- the gate entry menu --------------------------------------------------------------------
void W_t_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { backToInputSettings(); }
void W_x_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { backToInputSettings(); }

// Change: the item under the cursor is pressed, when it can be edited.
void W_u_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    const ScreenWndInst_t* g = gateWindow();
    if (g == nullptr) return;
    const int item = screenWnd_cursorItem(g);
    if (!screenWnd_isItemEnabled(g, item) || item >= 2 * GATES_PER_CHANNEL) return;
    (void)menus(m)->pushKey(menus(m), Qzl_Int16(item + FIRST_ITEM_KEY), MENU_GateMenu);
}

// Zero Value: the start or length under the cursor set to 0 s as the
// command would set it.
void W_v_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    const ScreenWndInst_t* g = gateWindow();
    if (g == nullptr) return;
    const int item = screenWnd_cursorItem(g);
    const channel_t c = fpanel_inputSettingsCh();
    const int gate = (item / 2) % GATES_PER_CHANNEL;
    if (item % 2 != 0)
        (void)scpi_senseTimeGatingLength(c, gate, 0.0);
    else
        (void)scpi_senseTimeGatingStart(c, gate, 0.0);
}

// Gate Control: the tags window in place of the gate window; its menu
// returns here.
void W_w_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    if (display == nullptr) return;
    hide(display->gateWnd, false);
    show(display->tagsWnd, fpanel_inputSettingsCh());
    menus(m)->setMenuCargo(menus(m), MENU_TagsMenu, reinterpret_cast<std::ptrdiff_t>(MENU_GateMenu));
    menus(m)->menu(menus(m), MENU_TagsMenu);
}

// The items' entries (the active function and its termination menu are the
// table's).
void W_y_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    startItemEntry(IST_sense_timeGatingStart, 0);
}
void W_z_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    startItemEntry(IST_sense_timeGatingLength, 0);
}
void W_A_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    startItemEntry(IST_sense_timeGatingStart, 1);
}
void W_B_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    startItemEntry(IST_sense_timeGatingLength, 1);
}
void W_C_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    startItemEntry(IST_sense_timeGatingStart, 2);
}
void W_D_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    startItemEntry(IST_sense_timeGatingLength, 2);
}
void W_E_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    startItemEntry(IST_sense_timeGatingStart, 3);
}
void W_F_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    startItemEntry(IST_sense_timeGatingLength, 3);
}

void W_x_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) {
    *r = zeroValueAvailable() ? 1 : 0;
}
void W_y_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) {
    *r = gateControlAvailable() ? 1 : 0;
}
// The items' label pens, as the grid gives them.
void W_z_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) { *r = itemColour(0); }
void W_A_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) { *r = itemColour(1); }
void W_B_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) { *r = itemColour(2); }
void W_C_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) { *r = itemColour(3); }
void W_D_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) { *r = itemColour(4); }
void W_E_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) { *r = itemColour(5); }
void W_F_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) { *r = itemColour(6); }
void W_G_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) { *r = itemColour(7); }
