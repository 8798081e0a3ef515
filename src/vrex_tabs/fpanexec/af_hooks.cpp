// Menu actions of the active functions themselves: the sub-operation
// selectors that number a command's channel, window, gate or table from the
// front panel's selection at activation, the hooks run when some functions
// come to the top of the active-function stack or leave it, and the
// termination menus of the graphical trigger-control screen.
#include "src/vrex_tabs/fpanexec/af_hooks.h"

#include "src/display/display.h"
#include "src/display/measwnd.h"
#include "src/display/velloch.h"
#include "src/display/velloch/display.h"
#include "src/fpanel/fpan_windows.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/scpi/scpi_settings.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

// Two kinds of actions share this code. The selectors write a number, counted from 1, through
// retVal, computed from the front panel state at the moment of the call and keeping nothing
// between calls. The hooks act on the handles the menu engine passes in: two put up the trigger
// termination window with its menu, and the execute_1 actions take both down again, the committing
// ones first copying a temporary setting into the instrument state. The gate entry hooks share one
// flag, handed over by address, so its latest value is what a holder of that address reads.
Qzl_Int32 afunEdit = 0;

namespace {

using Ret = std::ptrdiff_t;

// The display window of the active measurement window: 1 for the upper
// ones, 2 for the lower ones.
Ret displayWindow() {
    // Read once, so both comparisons judge the same window; whatever is not one of the two upper
    // values counts as lower.
    const window_t w = fpWindows.active_window;
    return w == UPPER_WINDOW || w == UPPER_BOTTOM_WINDOW ? 1 : 2;
}

// The highlight is kept per screen set as an index from 0, so index 3 gives 4. Without a table
// object the result is 1, the same as for index 0.
Ret highlightedFdoTable() {
    return fdoTable != nullptr ? Ret(fdoTable->highlightedTable[fdoTable->screenSet()]) + 1 : 1;
}

// Undoes one showTriggerTerm: a single menu level is popped and the window hidden, but its handle
// is kept, so the window can be shown again. A handle of 0 means there is no window; either half
// runs without the other.
void leaveTriggerTerm(Fp2_MenuHandle menu) {
    if (menu != nullptr) menu->popMenu(menu);
    if (terminationWindow != 0) velloch_hide(terminationWindow);
}

// Pushes exactly one menu level, which the single pop in leaveTriggerTerm relies on.
void showTriggerTerm(Fp2_MenuHandle menu, const Fp2_MenuData* term) {
    if (terminationWindow != 0) dsshow(terminationWindow);
    if (menu != nullptr) menu->pushMenu(menu, term);
}

// The cargo is the address of the global, not the number, so it stays valid after the hook
// returns. The flag is set even when there is no active-function handle.
void gatingEntryOnTop(Fp2_AFHandle af, Fp2_AFPtr gating, Qzl_Int32 editing) {
    afunEdit = editing;
    if (af != nullptr) af->setAFCargo(af, gating, &afunEdit);
}

// An empty channel slot, a missing sensor and a sensor of series NO_SENSOR all count as absent.
// The channel indexes the array directly, so it must be a valid one.
bool sensorPresentOn(channel_t c) {
    const Channel* ch = channels[c];
    return ch != nullptr && ch->sensor != nullptr && ch->sensor->type.series != NO_SENSOR;
}

// A trigger source the screen committed is applied to the channel when the
// channel has a sensor that takes it.
void applyTriggerSource(trigger_source_t source, channel_t c) {
    // The presence test comes first, so the source check is not asked about a channel without a
    // sensor.
    if (sensorPresentOn(c) && fpanel_checkTriggerSource(source, c)) (void)scpi_trig_source(source, c);
}

}  // namespace

// ---- sub-operation selectors ----------------------------------------------------------------
void W_a_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = Ret(fpanel_getTriggeredChannel()) + 1;
}
void W_b_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = Ret(fpanel_inputSettingsCh()) + 1;
}
void W_c_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = Ret(fpWindows.active_window) + 1;
}
// Upper and lower only, so 1 or 2, whereas W_c numbers the active window itself.
void W_d_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = displayWindow();
}
void W_e_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = displayWindow();
}
void W_f_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = Ret(fpanel_selectedRecorderOutput(fpWindows.active_window)) + 1;
}
void W_g_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) { *retVal = 1; }
void W_h_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = Ret(fpWindows.active_window) + 1;
}
void W_i_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) { *retVal = 2; }
// Two items, start and length, a row: the gate of the row under the cursor.
void W_j_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    // Eight items make four gates: item 5 gives 5 / 2 + 1 = 3, and item 8 wraps to 0 and gives
    // gate 1.
    const ScreenWndInst_t* gate = display != nullptr ? display->gateWnd : nullptr;
    *retVal = Ret(screenWnd_cursorItem(gate) % 8) / 2 + 1;
}
void W_k_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) { *retVal = 1; }
void W_l_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) { *retVal = 2; }
void W_m_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) { *retVal = 3; }
void W_n_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) { *retVal = 4; }
void W_o_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = Ret(fpanel_triggerSettingsChannel()) + 1;
}
// Without a table object the index is taken as 0, which selects number 1.
void W_p_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = Ret(cfTable != nullptr ? cfTable->screenTabPt : 0) + 1;
}
void W_q_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = highlightedFdoTable();
}
void W_r_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, Ret* retVal, void*, void*, void*) {
    *retVal = highlightedFdoTable();
}

// ---- active-function hooks ----------------------------------------------------------------
void W_a_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    showTriggerTerm(menu, MENU_trigModeTerm);
}
void W_b_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    showTriggerTerm(menu, MENU_enumTerm);
}
void W_c_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    gatingEntryOnTop(af, AFUN_mytimeGatingStart, 1);
}
void W_d_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    gatingEntryOnTop(af, AFUN_mytimeGatingStart, 0);
}
void W_e_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    gatingEntryOnTop(af, AFUN_mytimeGatingLength, 1);
}
void W_f_fp_execute_0(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    gatingEntryOnTop(af, AFUN_mytimeGatingLength, 0);
}
void W_g_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { pell_printf("ACTIVE function\n"); }

// ---- trigger-control termination menus -----------------------------------------------------
void W_f_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) { leaveTriggerTerm(menu); }
// Nothing is written to the instrument state here, so the temporary choice is not taken over.
void W_g_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) { leaveTriggerTerm(menu); }
void W_i_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) { leaveTriggerTerm(menu); }

// The temporary mode is copied to the instrument state before the menu and window go.
void W_j_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    istWriteEnum(IST_tovanSorrelTempTrigMode, 0, istReadEnum(IST_triggerTempMode, 0));
    leaveTriggerTerm(menu);
}

void W_h_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle menu, void*, void*, void*) {
    // Read once, so the value stored and the source applied below come from the same choice.
    const Qzl_GenericEnum v = istReadEnum(IST_triggerTempSource, 0);
    istWriteEnum(IST_tovanSorrelTempTrigSource, 0, v);
    // The value is already stored by now, whether or not the channel takes the source. 1 goes to
    // the triggered channel, 0 to channel A whichever channel is triggered; other values are
    // stored without being applied.
    if (v == 1) applyTriggerSource(EXTernal, fpanel_getTriggeredChannel());
    if (v == 0) applyTriggerSource(INTernal1, CHANNEL_A);
    leaveTriggerTerm(menu);
}
