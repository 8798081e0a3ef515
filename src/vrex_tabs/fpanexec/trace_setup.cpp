// Menu actions of the trace set-up menu: its window's grid of five items
// (start, length, maximum, minimum, unit) on the channel of the set-up
// screens, the Change key that presses the item under the grid cursor, the
// way back to the input settings, and the trace control it leads to while the
// channel's trigger runs.
#include "qzl/core/mcat.h"
#include "src/display/display.h"
#include "src/display/measwnd.h"
#include "src/display/time_entry.h"
#include "src/display/undo.h"
#include "src/display/watt_multiplier.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr Fp2_SopcType USE_SOPC{FP2_USE_SOPC};
constexpr int kFirstGridKey = 6;   // keys 6 to 10 stand for the grid's items 0 to 4
enum GridItem { ITEM_START = 0, ITEM_LENGTH = 1, ITEM_MAX = 2, ITEM_MIN = 3, ITEM_UNIT = 4 };

ScreenWndInst_t* setupWnd() { return display != nullptr ? display->traceSetupWnd : nullptr; }

std::ptrdiff_t itemColour(int item) {
    ScreenWndInst_t* w = setupWnd();
    return w != nullptr ? screenWnd_itemColor(w, item) : FP_LABEL_NORMAL;
}

bool realSource(trigger_source_t s) { return s == INTernal || s == INTernal1 || s == INTernal2 || s == EXTernal; }

bool triggerStopped(trigger_state_t s) {
    return s == TRIGGER_IDLE_STOPPED || s == TRIGGER_SINGLE_SHOT_STOPPED || s == TRIGGER_CONTINUOUS_STOPPED;
}

// The trace control needs a sensor on the channel that is continuously
// triggered from a real source, and a trigger that is not stopped.
bool traceControlAvailable(channel_t ch) {
    const Channel* c = channels[ch];
    if (c == nullptr || c->sensor == nullptr || c->sensor->type.series == NO_SENSOR) return false;
    if (!realSource(trigger_getTriggerSource(ch)) || trigger_getAcquisitionMode(ch) != ACQ_CONT_TRIG) return false;
    return c->trigger != nullptr && !triggerStopped(c->trigger->trigger_state);
}

void leaveToInputSettings() {
    if (display == nullptr) return;
    const channel_t ch = fpanel_inputSettingsCh();
    display->traceSetupWnd->hide(display->traceSetupWnd, false);
    display->inputSettingsWnd->show(display->inputSettingsWnd, ch);
}

// A time item's entry: its value kept for Cancel, shown in the display's
// time unit.
void startTimeEntry(const Is_IdStruct* istate) {
    const channel_t ch = fpanel_inputSettingsCh();
    display_saveCurrentIState(istate, nullptr, uint16_t(ch));
    display_normalizeTime(Is_Index(ch), istate);
}

struct LimitEntry {
    const Is_IdStruct* istate;
    Fp2_AFPtr logFunction;   // the dBm entry
    Fp2_AFPtr wattsFunction;   // whose suffix the linear entry takes
    Mcat_Language linearTitle;
};
constexpr Qzl_Int16 kDbmTermination = 1, kWattsTermination = 2;   // keys of MENU_hiddenUnitsMenu

void startDbmEntry(Fp2_AFHandle af, const LimitEntry& e) {
    if (af == nullptr || menuHandle == nullptr) return;
    const channel_t ch = fpanel_inputSettingsCh();
    display_saveCurrentIState(e.istate, nullptr, uint16_t(ch));
    menuHandle->pushKey(menuHandle, kDbmTermination, MENU_hiddenUnitsMenu);
    af->activate(af, e.logFunction, FP2_ROLE_ALL, &USE_SOPC, 1, int(ch) + 1);
}

void startWattsEntry(Fp2_AFHandle af, const LimitEntry& e) {
    if (af == nullptr || menuHandle == nullptr) return;
    const channel_t ch = fpanel_inputSettingsCh();
    display_saveCurrentIState(e.istate, nullptr, uint16_t(ch));
    display_setAFunSuffix(e.wattsFunction, e.istate, FP_WATTS, int(ch));
    menuHandle->pushKey(menuHandle, kWattsTermination, MENU_hiddenUnitsMenu);
    if (af->mcatHandle != nullptr) af->mcatHandle->setLanguage(af->mcatHandle, e.linearTitle);
    af->activate(af, AFUN_afun_linear_editing_WOnly, FP2_ROLE_ALL, &USE_SOPC, 1, int(ch) + 1);
}

const LimitEntry& maximum() {
    static const LimitEntry e{IST_sens_trac_lim_upp, AFUN_traceMax_dBm, AFUN_traceMax_W, mcat_language1};
    return e;
}
const LimitEntry& minimum() {
    static const LimitEntry e{IST_sens_trac_lim_low, AFUN_traceMin_dBm, AFUN_traceMin_W, mcat_language2};
    return e;
}

}  // namespace

// Keys 0 and 4: back to the input settings of the same channel.
void W_u_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { leaveToInputSettings(); }
void W_x_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { leaveToInputSettings(); }

// Change: the key of the item under the grid cursor, when it may be edited.
void W_v_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    ScreenWndInst_t* w = setupWnd();
    if (w == nullptr || menuHandle == nullptr) return;
    const int item = screenWnd_cursorItem(w);
    if (!screenWnd_isItemEnabled(w, item)) return;
    menuHandle->pushKey(menuHandle, Qzl_Int16(item + kFirstGridKey), MENU_TraceSetupMenu);
}

// Trace control: the gate-and-trigger control window, which returns here.
void W_Y_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = traceControlAvailable(fpanel_inputSettingsCh()) ? 1 : 0;
}
void W_w_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (display == nullptr || menuHandle == nullptr) return;
    display->traceSetupWnd->hide(display->traceSetupWnd, false);
    display->gtcsWnd->show(display->gtcsWnd, fpanel_inputSettingsCh());
    menuHandle->setMenuCargo(menuHandle, MENU_GtcsMenu, reinterpret_cast<std::ptrdiff_t>(MENU_TraceSetupMenu));
    menuHandle->menu(menuHandle, MENU_GtcsMenu);
}

// The grid's colours.
void W_Z_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = itemColour(ITEM_START);
}
void W_a_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = itemColour(ITEM_LENGTH);
}
void W_c_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = itemColour(ITEM_MAX);
}
void W_d_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = itemColour(ITEM_MIN);
}
void W_e_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = itemColour(ITEM_UNIT);
}

// Start and length, after the table activated their entry.
void W_y_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    startTimeEntry(IST_sense_traceStart);
}
void W_z_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    startTimeEntry(IST_sense_traceLength);
}

// Maximum and minimum in the channel's trace units: dBm, or W.
void W_b_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    *r = traceUnitsLogarithmic(fpanel_traceUnits(fpanel_inputSettingsCh())) ? 1 : 0;
}
void W_B_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { startDbmEntry(af, maximum()); }
void W_A_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    startWattsEntry(af, maximum());
}
void W_D_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { startDbmEntry(af, minimum()); }
void W_C_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    startWattsEntry(af, minimum());
}
