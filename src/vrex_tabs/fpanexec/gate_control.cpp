// Menu actions of the menus that go with the expanded and full-screen trace
// views of a peak channel: gate control (the tags window: markers, trigger
// delay, automatic gate), its automatic-gate settings, trace control (the
// trace-control window with its scale items and autoscale) and the
// full-screen trace's keys.  Each of the three menus that is left with key 0
// holds the menu to go back to as its cargo.
#include "src/display/tracectrlwnd.h"
#include "src/display/display.h"
#include "src/display/time_entry.h"
#include "src/display/undo.h"
#include "src/display/velloch.h"
#include "src/fpanel/screen_focus.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/scpi/bus_events.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

using Ret = std::ptrdiff_t;
constexpr Fp2_SopcType USE_SOPC{FP2_USE_SOPC};

Fp2_MenuHandle menus(void* menuHandle) { return static_cast<Fp2_MenuHandle>(menuHandle); }

const Fp2_MenuData* cargoOf(void* m, const Fp2_MenuData* menu) {
    return reinterpret_cast<const Fp2_MenuData*>(menus(m)->getMenuCargo(menus(m), menu));
}
void setCargo(void* m, const Fp2_MenuData* menu, const Fp2_MenuData* cargo) {
    menus(m)->setMenuCargo(menus(m), menu, reinterpret_cast<std::ptrdiff_t>(cargo));
}
// A menu left with key 0 goes back to its cargo; one never given a cargo
// stays where it is.
void showCargo(void* m, const Fp2_MenuData* cargo) {
    if (cargo != nullptr) menus(m)->menu(menus(m), cargo);
}

void show(ScreenWndInst_t* s, int channel) {
    if (s != nullptr && s->show != nullptr) s->show(s, channel);
}
void hide(ScreenWndInst_t* s, bool restoreMeasWnds) {
    if (s != nullptr && s->hide != nullptr) s->hide(s, restoreMeasWnds);
}
void setGateCtrl(bool on) {
    if (display != nullptr) fullTraceWnd_setGateCtrl(display->fullTraceWnd, on);
}

void focusField() {
    if (screenFocus != nullptr) screenFocus->fieldTakesFocus();
}
void unfocusField() {
    if (screenFocus != nullptr) screenFocus->fieldLosesFocus();
}
void forgetField() {
    if (screenFocus != nullptr) screenFocus->forgetField();
}

// The channel of the trace feed of the active window's half: feeds 0, 1
// and 2 are channels A, B and C, any other D.
channel_t traceChannel() {
    const window_t w = fpWindows.active_window;
    const int feed = int(fpWindows.traceFeed[w == UPPER_WINDOW || w == UPPER_BOTTOM_WINDOW ? 0 : 1]);
    return feed >= 0 && feed <= 2 ? channel_t(feed) : CHANNEL_D;
}

bool fitted(channel_t c) {
    const Channel* ch = channels[c];
    return ch != nullptr && ch->sensor != nullptr && ch->sensor->type.series != NO_SENSOR;
}

// Autoscale asks for triggered captures of a signal the meter triggers on.
bool autoscaleAvailable() {
    const channel_t c = traceChannel();
    return fitted(c) && trigger_getAcquisitionMode(c) != ACQ_FREE_RUN && trigger_getTriggerSource(c) != EXTernal;
}

// Gate control, from the trace-control menu or the gate entry.
void toTraceControl(void* m) {
    setGateCtrl(false);
    if (display != nullptr) {
        hide(display->tagsWnd, false);
        show(display->gtcsWnd, fpanel_inputSettingsCh());
    }
    setCargo(m, MENU_GtcsMenu, cargoOf(m, MENU_TagsMenu));
    menus(m)->menu(menus(m), MENU_GtcsMenu);
    if (sorrelDisplays != nullptr) sorrelDisplays->showSmallTraceSetupWindow();
    focusField();
}

// The reference entry of an automatic-gate marker for one gate: the value
// kept for Cancel (the table activates the function and its menu).
void keepMarkerRef(const Is_IdStruct* state, int gate) { display_saveCurrentIState(state, nullptr, uint16_t(gate)); }

// A trace-control scale item's label in the pen the grid gives it.
void labelScaleItem(void* m, int item) {
    const ScreenWndInst_t* g = display != nullptr ? display->gtcsWnd : nullptr;
    if (g == nullptr) return;
    menus(m)->labelKey(menus(m), g->activeItems[item].labelString, 0, 0, screenWnd_itemColor(g, item), 0);
}

Ret truth(bool b) { return b ? 1 : 0; }

}  // namespace

// ---- the full-screen trace ------------------------------------------------------------------
// Key 0: back to the expanded view, with the gate control or the trace
// control that the full screen was opened from.
void W_G_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    const Fp2_MenuData* cargo = cargoOf(m, MENU_fullTraceMenu);
    if (display == nullptr) return;
    velloch_hide(fpWindows.statusWindowSideTop);
    hide(display->fullTraceWnd, true);
    display->fullTrace = false;
    velloch_show(fpWindows.softkeysWindow);
    display->zoomedTrace = true;
    const channel_t c = traceChannel();
    if (cargo == MENU_TagsMenu) {
        setGateCtrl(true);
        show(display->tagsWnd, c);
    } else {
        setGateCtrl(false);
        show(display->gtcsWnd, c);
        if (screenFocus != nullptr) screenFocus->smallTraceSetupDefault();
        focusField();
    }
    showCargo(m, cargo);
    display_noteScreenFormat();
}
// Key 5: the full trace's measurements or its markers.
void W_H_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    ScreenWndInst_t* s = display != nullptr ? display->fullTraceWnd : nullptr;
    if (s != nullptr && s->toggleDisplayedMeasurements != nullptr) s->toggleDisplayedMeasurements(s);
}

// ---- gate control -------------------------------------------------------------------------
// Key 0: the tags window goes, and the window of the menu it came from
// returns with that menu.
void W_I_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    const Fp2_MenuData* cargo = cargoOf(m, MENU_TagsMenu);
    if (display == nullptr) return;
    if (display->fullTrace) {
        handle_assert_error("0", "src/vrex_tabs/fpanexec/gate_control", __LINE__);
        pell_printf("Should never be here tags menu\n");
    }
    hide(display->tagsWnd, true);
    if (cargo == MENU_GateMenu) show(display->gateWnd, fpanel_inputSettingsCh());
    else if (cargo == MENU_GtcsMenu) show(display->gtcsWnd, fpanel_inputSettingsCh());
    showCargo(m, cargo);
}

// Trigger delay mode: the delay's entry on the settings channel.
void W_J_fp_execute_4(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void* m, void*, void*) {
    const int c = fpanel_triggerSettingsChannel();
    display_saveCurrentIState(IST_trig_delay, nullptr, uint16_t(c));
    display_normalizeTime(Is_Index(c), IST_trig_delay);
    if (af != nullptr) af->activate(af, AFUN_trigDelay, FP2_ROLE_ALL, &USE_SOPC, Qzl_Int32(1), Qzl_Int32(c + 1));
    menus(m)->menu(menus(m), MENU_secTerminationMenu);
}

void W_K_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) { toTraceControl(m); }
void W_M_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) { toTraceControl(m); }

// Auto Gate: one search on the feed's channel for the selected gate.
void W_L_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    display_setAutoGate(fpanel_traceFeedSelection(), int(fpanel_gateSel()));
}

// The automatic-gate markers' references, gates 4 to 1.
void W_N_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { keepMarkerRef(IST_marker1_ref, 3); }
void W_O_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { keepMarkerRef(IST_marker1_ref, 2); }
void W_P_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { keepMarkerRef(IST_marker1_ref, 1); }
void W_Q_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { keepMarkerRef(IST_marker1_ref, 0); }
void W_R_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { keepMarkerRef(IST_marker2_ref, 3); }
void W_S_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { keepMarkerRef(IST_marker2_ref, 2); }
void W_T_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { keepMarkerRef(IST_marker2_ref, 1); }
void W_U_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { keepMarkerRef(IST_marker2_ref, 0); }

// ---- trace control ------------------------------------------------------------------------
// Key 0: the trace-control window goes, its field loses the focus.
void W_V_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    const Fp2_MenuData* cargo = cargoOf(m, MENU_GtcsMenu);
    if (display != nullptr) hide(display->gtcsWnd, true);
    unfocusField();
    forgetField();
    showCargo(m, cargo);
}

// Auto Scale: the trace channel's task sets the scale up, as for the
// command; the operation stays pending until it has.  Without a running
// task nothing is asked, so that nothing waits for an answer never coming.
void W_W_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    Channel* ch = channels[traceChannel()];
    if (ch == nullptr || ch->pid == 0) return;
    scpi_operationPending(ch, 1);
    eventSend(ch->pid, AUTOSCALE_PARAM_EVENT);
}

// Gate Control: the tags window in place of the trace-control window; the
// gate-control menu keeps the menu it returns to.
void W_X_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) {
    unfocusField();
    setGateCtrl(true);
    if (display != nullptr) {
        hide(display->gtcsWnd, false);
        show(display->tagsWnd, fpanel_inputSettingsCh());
    }
    menus(m)->menu(menus(m), MENU_TagsMenu);
}

// The labels of the four scale items, drawn into the trace-control window.
void W_Y_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) { labelScaleItem(m, 0); }
void W_Z_fp_execute_4(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) { labelScaleItem(m, 1); }
void W_a_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) { labelScaleItem(m, 2); }
void W_b_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void* m, void*, void*) { labelScaleItem(m, 3); }

// ---- conditions ---------------------------------------------------------------------------
// Select: while the tags window's trace runs.
void W_H_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) {
    const ScreenWndInst_t* t = display != nullptr ? display->tagsWnd : nullptr;
    *r = truth(t != nullptr && !t->trigStopped);
}
// Marker: not while perpetual gating places the selected gate.
void W_I_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) {
    *r = truth(fpanel_isAnyPerpetualGateStateActive() && fpanel_activePerpetualGateState() == fpanel_gateSel());
}
// The tags window edits its markers (else the trigger delay).
void W_J_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) {
    const ScreenWndInst_t* t = display != nullptr ? display->tagsWnd : nullptr;
    *r = truth(t == nullptr || t->editingMode == CURSOR_MODE);
}
// The automatic-gate settings' branches: the selected gate and the feed.
void W_K_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) {
    *r = truth(fpanel_gateSel() == GATE_3);
}
void W_L_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) {
    *r = truth(fpanel_gateSel() == GATE_2);
}
void W_M_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) {
    *r = truth(fpanel_gateSel() == GATE_1);
}
void W_N_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) {
    *r = truth(fpanel_traceFeedSelection() == CHANNEL_A);
}
void W_O_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) {
    *r = truth(fpanel_gateSel() == GATE_3);
}
void W_P_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) {
    *r = truth(fpanel_gateSel() == GATE_2);
}
void W_Q_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) {
    *r = truth(fpanel_gateSel() == GATE_1);
}
// Auto Scale.
void W_R_fp_execRet_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* r, void*, void*, void*) {
    *r = truth(autoscaleAvailable());
}
