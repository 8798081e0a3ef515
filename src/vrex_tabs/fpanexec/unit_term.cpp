// Menu actions of the unit termination menus: the temporary menus of the
// trace-scale and gating entries, the time menus that turn the typed value
// into seconds, the step-size, reference-percent, sample-count and recorder
// menus, and the not-top and Cancel actions that many termination menus
// share (entry clean-up, pop-up only).
#include <atomic>

#include "qzl/core/mcat.h"
#include "qzl/core/scum.h"
#include "src/display/channel_entries.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/popupmgr.h"
#include "src/display/time_entry.h"
#include "src/display/undo.h"
#include "src/display/velloch/display.h"
#include "src/display/watt_multiplier.h"
#include "src/fpanel/fpan_windows.h"
#include "src/meas/calculate.h"
#include "src/meas/sensor.h"
#include "src/meas/window.h"
#include "src/fpanel/fpanel.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/fpanexec/entry_cleanup.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

bool popUpHeld() { return popUpMgr != nullptr && popUpMgr->dontClearPopUp; }

// The page the watts temporary menu shows, 0 for page 1: it outlives the
// menu (the table gives the menu no cargo), so the menu reopens on the page
// it showed last.  Written by its page key (task FPAN), read by its label
// chains (FPAN or the task that redraws).
std::atomic<int> wattsTempPage{0};

Fp2_AFPtr keypadAF(Fp2_AFHandle af) { return af != nullptr ? af->getAFPtr(af, 1) : nullptr; }
void terminate(Fp2_AFHandle af, Qzl_Int8 power) {
    if (af != nullptr) af->termKey(af, power, nullptr);
}
void pop() {
    if (menuHandle != nullptr) menuHandle->popMenu(menuHandle);
}
void label(const char* text, Qzl_Int32 font, Qzl_Int32 colour) {
    if (menuHandle != nullptr) menuHandle->labelKey(menuHandle, text, 0, font, colour, 0);
}
void english(Fp2_AFHandle af) {
    if (af != nullptr && af->mcatHandle != nullptr) af->mcatHandle->setLanguage(af->mcatHandle, mcat_english);
}
// The pop-up taken down and the stack emptied whatever the pop-up manager
// holds: a unit key has ended the entry.
void endEntryNow(Fp2_AFHandle af) {
    restorePopUpArea();
    if (af != nullptr) af->clearAFStack(af);
}
bool holdOffEntry(Fp2_AFHandle af) { return keypadAF(af) == AFUN_trigHoldoff; }

// The entry's value, typed in unit u, turned into seconds in the variable the
// entry began on.
void toSeconds(timeUnits_t u) {
    display_deNormalizeTime(u, fpWindows.currentAFIndex, fpWindows.currentAFIstate);
}
// A time unit key of the time menus: terminate, convert, re-apply, pop.
void timeUnitKey(Fp2_AFHandle af, timeUnits_t u) {
    terminate(af, 0);
    toSeconds(u);
    display_actOnCurrentIState();
    pop();
}
// Cancel of a temporary menu: a second pop when the entry was the one that
// pushed its own menu under this one.
void tempCancel(Fp2_AFHandle af, Fp2_AFPtr ownEntry) {
    english(af);
    fpWindows.currentSuffix = FP_DEFAULT;
    const bool twice = keypadAF(af) == ownEntry;
    pop();
    if (twice) pop();
    fpanexec_endEntry();
}
// A unit key of the watts temporary menu that terminates in the body.
void wattsTempKey(Fp2_AFHandle af, Qzl_Int8 page1Power, Qzl_Int8 page2Power) {
    terminate(af, wattsTempPage.load() == 0 ? page1Power : page2Power);
    fpanexec_endEntry();
    pop();
}
void wattsTempLabel(const char* page1, const char* page2) { label(wattsTempPage.load() == 0 ? page1 : page2, 2, 1); }
// The seconds temporary menu's unit keys.
void secTempKey(Fp2_AFHandle af, Qzl_Int8 power) {
    terminate(af, power);
    display_actOnCurrentIState();
    pop();
    endEntryNow(af);
}
Qzl_Float64 readFloat(const Is_IdStruct* id) {
    Qzl_Float64 v = 0;
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, id, &v, 0, QZL_TYPE_F64);
    return v;
}
void gatingTimeKey(Fp2_AFHandle af, const char* line) {
    pell_printf(line, readFloat(IST_sense_timeGatingStart));
    if (af != nullptr) af->clearAFStack(af);
}
void sampleCountKey(Fp2_AFHandle af, sample_units_t unit) {
    terminate(af, 0);
    display_deNormalizedSampleCounts(unit, fpWindows.currentAFIstate);
    display_actOnCurrentIState();
    pop();
}
bool hasSensor(int ch) {
    const Channel* c = ch >= 0 && ch < NUMBER_OF_CHANNELS ? display_channel(ch) : nullptr;
    return c != nullptr && c->sensor != nullptr && c->sensor->type.series != NO_SENSOR;
}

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

// Cancel of the shared numeric termination menus: the value saved when the
// entry began goes back.
void W_X_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    display_restoreCurrentIState();
    pop();
}
void W_b_fp_execute_2(Fp2_Handle h, Fp2_AFHandle af, Fp2_MenuHandle m, void* u0, void* u1, void* u2) {
    W_X_fp_execute_1(h, af, m, u0, u1, u2);
}

// ---- the watts temporary menu -----------------------------------------------------------
void W_j_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    tempCancel(af, AFUN_traceYScaleDiv_W);
}
void W_k_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { wattsTempKey(af, -3, 3); }
void W_l_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { wattsTempLabel("mW", "kW"); }
void W_m_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { wattsTempKey(af, -6, 6); }
void W_n_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { wattsTempLabel("uW", "MW"); }
// Keys 3 and 4: the table terminates (power -9, 0) on both pages.
void W_o_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    fpanexec_endEntry();
    pop();
}
void W_p_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { wattsTempLabel("nW", ""); }
void W_q_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    fpanexec_endEntry();
    pop();
}
void W_r_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { wattsTempLabel("W", ""); }
void W_s_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    wattsTempPage.store(wattsTempPage.load() == 1 ? 0 : 1);
    if (menuHandle != nullptr) menuHandle->menuUpdate(menuHandle, 1);
}
void W_t_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    wattsTempLabel("1 of 2\\f7(", "2 of 2\\f7(");
}

// ---- the dB and dBm temporary menus ----------------------------------------------------
void W_v_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    const bool twice = keypadAF(af) == AFUN_traceYScaleDiv_dB;
    pop();
    if (twice) pop();
    fpanexec_endEntry();
}
void W_w_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    pop();
    endEntryNow(af);
}

// ---- the seconds temporary menu --------------------------------------------------------
void W_G_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    tempCancel(af, AFUN_traceXScaleDiv);
}
void W_H_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { secTempKey(af, 0); }
void W_I_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { secTempKey(af, -3); }
void W_J_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { secTempKey(af, -6); }
void W_K_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { secTempKey(af, -9); }

// ---- the gating time menu --------------------------------------------------------------
void W_B_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (timeTerminationWindow != 0) dsshow(timeTerminationWindow);
}
void W_C_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    restorePopUpArea();
    if (timeTerminationWindow != 0) hide(timeTerminationWindow);
    if (af != nullptr) af->clearAFStack(af);
}
void W_y_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    gatingTimeKey(af, "TIME s %f\n");
}
void W_z_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    gatingTimeKey(af, "TIME ms %f\n");
}
void W_A_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    gatingTimeKey(af, "TIME us %f\n");
}

// ---- the frequency menu: the frequency before and after its GHz key ----------------
void W_D_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    pell_printf("conf_frequency %f\n", readFloat(IST_conf_frequency));
}
void W_E_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    pell_printf("conf_frequency %f\n", readFloat(IST_conf_frequency));
}

// ---- the time menus that convert to seconds --------------------------------------------
// "s": greyed for the trigger hold-off, whose saved value it leaves in place.
void W_c_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    terminate(af, 0);
    if (holdOffEntry(af)) display_restoreCurrentIState();
    toSeconds(SECOND);
    display_actOnCurrentIState();
    pop();
}
void W_d_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    label("s", 1, holdOffEntry(af) ? 9 : 1);
}
void W_V_fp_execute_1(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    timeUnitKey(af, MILISECOND);
}
void W_W_fp_execute_1(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    timeUnitKey(af, MICROSECOND);
}
void W_e_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    timeUnitKey(af, NANOSECOND);
}

// ---- the step-size menus ---------------------------------------------------------------
void W_Y_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    display_restoreCurrentIState();
    pop();
    fpanexec_endEntry();
}
void W_Z_fp_execute_1(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    terminate(af, 0);
    toSeconds(SECOND);
    display_actOnCurrentIState();
    pop();
    endEntryNow(af);
}
// Leaving a step entry returns to the set-up screen's entry, which stays
// open, unless the screen is gone or its channel has lost its sensor.
void W_a_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    const bool presetShown = display != nullptr && display->presetWnd != nullptr && display->presetWnd->isVisible;
    if (presetShown || !hasSensor(fpanel_inputSettingsCh())) endEntryNow(af);
}

// ---- the reference-percent menu --------------------------------------------------------
void W_g_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    terminate(af, 0);
    if (holdOffEntry(af)) display_restoreCurrentIState();
    display_markerRefPercentage(fpWindows.currentAFIndex, fpWindows.currentAFIstate);
    display_actOnCurrentIState();
    pop();
}
void W_h_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    label("%", 1, holdOffEntry(af) ? 9 : 1);
}

// ---- the sample-count menu -------------------------------------------------------------
void W_k_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { sampleCountKey(af, GIGA); }
void W_l_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { label("G", 1, 1); }
void W_m_fp_execute_2(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { sampleCountKey(af, MEGA); }

// ---- the recorder menu: the active window told only of a changed output ----------------
void W_j_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    const int window = fpWindows.active_window;
    Qzl_GenericEnum output = 0;
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, IST_calc_recorderOutput, &output, window, QZL_TYPE_ENUM);
    if (output != fpWindows.ist_enum && calculate != nullptr && window >= 0 && window < NUMBER_OF_WINDOWS) {
        if (windowInst_t* w = calculate->windows[window]) w->recorderOutputChange(w, static_cast<recorderOutput_t>(output), 1);
    }
    pop();
}
