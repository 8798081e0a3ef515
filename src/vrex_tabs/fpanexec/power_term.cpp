// Menu actions of the power, frequency, offset and duty-cycle termination
// menus: the watts and percent entries' Cancel and page keys, the dB power
// key's analog refresh, the step-size and temporary entries, the
// Enter/Cancel entry, the frequency entry, the channel offset and the duty
// cycle.  The table ends each entry with power
// of ten 0; the key's unit is applied here.
#include "qzl/core/mcat.h"
#include "src/display/channel_entries.h"
#include "src/display/display.h"
#include "src/display/popupmgr.h"
#include "src/display/undo.h"
#include "src/display/watt_multiplier.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/fpanel.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/fpanexec/entry_cleanup.h"

namespace {

void pop() {
    if (menuHandle != nullptr) menuHandle->popMenu(menuHandle);
}
void english(Fp2_AFHandle af) {
    if (af != nullptr && af->mcatHandle != nullptr) af->mcatHandle->setLanguage(af->mcatHandle, mcat_english);
}
void holdPopUp(bool held) {
    if (popUpMgr != nullptr) popUpMgr->dontClearPopUp = held;
}
// The analog meter of the active window redrawn with its new limits.
void refreshAnalogLimits() {
    const window_t w = fpWindows.active_window;
    if (display == nullptr || w < UPPER_WINDOW || w > LOWER_BOTTOM_WINDOW) return;
    const MeasWndInst_t* wnd = display->meas_window[w];
    if (wnd != nullptr && wnd->windowType == WND_ANALOG) display->updateWindowItem(display, w, ANALOG_LIMITS_UPDATE);
}

// A watts or percent unit key once the table has chosen its multiplier and
// terminated: accepted only within the edited item's limits, then the
// watt-based settings rescaled.
void acceptLinear(Fp2_AFHandle af, Qzl_Float64 multiplier) {
    if (!fpanel_linearTerminationValid(multiplier)) {
        pell_printf("Not terminating\n");
        return;
    }
    english(af);
    pop();
    display_unitsScaling();
}
std::ptrdiff_t colourOf(bool valid) { return valid ? 1 : 9; }
void setColour(std::ptrdiff_t* r, bool valid) {
    if (r != nullptr) *r = colourOf(valid);
}

}  // namespace

// ---- the dBm power entry ---------------------------------------------------------------
// The maximum/minimum pairs kept apart, except for entries that are no pair.
void W_W_fp_execute_6(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    const Fp2_AFPtr entry = af != nullptr ? af->getAFPtr(af, 1) : nullptr;
    pop();
    if (entry == AFUN_trigLevel || entry == AFUN_traceYScaleDiv_dB || entry == AFUN_traceYScaleDiv_W) return;
    fpanel_adjustMaxMin();
    refreshAnalogLimits();
}

// ---- the watts and percent unit keys ---------------------------------------------------
void W_X_fp_execute_6(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { acceptLinear(af, 1e-3); }
void W_Y_fp_execute_6(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { acceptLinear(af, 1e-6); }
void W_Z_fp_execute_6(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { acceptLinear(af, 1e-9); }
void W_f_fp_execute_7(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) { acceptLinear(af, 1.0); }
// Page 2's multiplier key: the value in the multiplier shown; both pages go.
void W_h_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    if (!fpanel_linearTerminationValidIncDec()) return;
    english(af);
    pop();
    display_unitsScaling();
    pop();
}
void W_i_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    if (af != nullptr && fpanel_linearTerminationValidIncrement())
        af->stepAF(af, AFUN_afun_current_watts_multiplier, 1, &fp2_useTables);
}
void W_j_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    if (af != nullptr && fpanel_linearTerminationValidDecrement())
        af->stepAF(af, AFUN_afun_current_watts_multiplier, -1, &fp2_useTables);
}
// The percent keys' colours: greyed where the value would be refused.
void W_k_fp_execRet_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    setColour(r, fpanel_linearTerminationValid(1.0));
}
void W_l_fp_execRet_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    setColour(r, fpanel_linearTerminationValidIncDec());
}
void W_m_fp_execRet_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    setColour(r, fpanel_linearTerminationValidIncrement());
}
void W_n_fp_execRet_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    setColour(r, fpanel_linearTerminationValidDecrement());
}

// ---- the watts entry -------------------------------------------------------------------
// Cancel of both pages: the value of before the entry, in English titles.
void W_a_fp_execute_7(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    english(af);
    fpWindows.currentSuffix = FP_DEFAULT;
    display_restoreCurrentIState();
    pop();
}
// Page 1's page key: the entry and its pop-up stay while page 2 comes up.
void W_b_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    holdPopUp(true);
    if (menuHandle != nullptr) menuHandle->menu(menuHandle, MENU_wattsTerminationMenu2);
}
// Top of both pages: the hand-over is over.
void W_c_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { holdPopUp(false); }
// Page 2's page key: back to page 1, the entry kept.
void W_k_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    holdPopUp(true);
    pop();
}

// ---- the dB power entry ----------------------------------------------------------------
void W_d_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { refreshAnalogLimits(); }
void W_e_fp_execute_7(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { pop(); }

// ---- the percent entry: Cancel of both pages -------------------------------------------
void W_g_fp_execute_7(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    english(af);
    display_restoreCurrentIState();
    fpWindows.currentSuffix = FP_DEFAULT;
    pop();
}

// ---- step-size and temporary entries ---------------------------------------------------
void W_b_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    display_restoreCurrentIState();
    pop();
    fpanexec_endEntry();
}
// "Enter" of the watts step: the table has chosen the multiplier W.
void W_c_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    if (af != nullptr) af->termKey(af, 0, nullptr);
    pop();
    restorePopUpArea();
    if (af != nullptr) af->clearAFStack(af);
}
void W_d_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    pop();
    fpanexec_endEntry();
}
void W_e_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    display_restoreCurrentIState();
    pop();
    fpanexec_endEntry();
}
void W_f_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    pop();
    fpanexec_endEntry();
}
// Leaving the dB step entry: as the seconds and watts step menus.
void W_g_fp_execute_8(Fp2_Handle h, Fp2_AFHandle af, Fp2_MenuHandle m, void* u0, void* u1, void* u2) {
    W_a_fp_execute_2(h, af, m, u0, u1, u2);
}

// ---- the Enter/Cancel and frequency entries' Cancels -----------------------------------
// "Enter": the table terminates and pops; nothing more.
void W_l_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {}
void W_m_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    display_restoreCurrentIState();
    pop();
}
void W_p_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    display_restoreCurrentIState();
    pop();
}

// ---- the frequency, offset and duty-cycle entries --------------------------------------
namespace {

std::ptrdiff_t cargoOf(const Fp2_MenuData* m) {
    return menuHandle != nullptr ? menuHandle->getMenuCargo(menuHandle, m) : 0;
}
bool cargoIs(const Fp2_MenuData* m, const Fp2_MenuData* from) {
    return cargoOf(m) == reinterpret_cast<std::ptrdiff_t>(from);
}
Fp2_AFPtr keypadAF(Fp2_AFHandle af) { return af != nullptr ? af->getAFPtr(af, 1) : nullptr; }

// The typed frequency in the key's unit; the channel set-up screen shows it
// when the entry started there.  The table pops the menu after.
void frequencyKey(frequency_units_t unit) {
    display_setFrequency(unit);
    const bool fromSetup = cargoIs(MENU_frequencyTerminationMenu, MENU_sorrelInputSettingsMenu) ||
                           cargoIs(MENU_frequencyTerminationMenu, MENU_sorrelInputSettingsUSBOptionMenu);
    if (fromSetup && sorrelDisplays != nullptr) sorrelDisplays->showInputSettingsWindow();
}

}  // namespace

void W_n_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { frequencyKey(GIGAHERTZ); }
void W_o_fp_execute_8(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { frequencyKey(MEGAHERTZ); }

// " dB": a channel offset typed on the offsets screen is set and shown there.
void W_q_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    const Fp2_AFPtr entry = keypadAF(af);
    const bool offset = entry == AFUN_offsetChA_CED_USB || entry == AFUN_offsetChB_CED_USB ||
                        entry == AFUN_offsetChC_CED_USB || entry == AFUN_offsetChD_CED_USB;
    if (offset && cargoIs(MENU_dbTerminationMenu, MENU_sorrelOffsetsMenu)) {
        display_setChannelOffset();
        if (sorrelDisplays != nullptr) sorrelDisplays->showOffsetWindow();
    }
    pop();
}

// " %": a duty cycle gets the T-Series accuracy note of its channel; a value
// of the measurement configuration screen is brought within range.
void W_r_fp_execute_8(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    const Fp2_AFPtr entry = keypadAF(af);
    pop();
    if (entry == AFUN_dutyCycle) {
        if (fpanel_inputSettingsCh() == CHANNEL_A)
            dtyCycTSeriesChA();
        else
            dtyCycTSeriesChB();
    }
    if (menuHandle != nullptr && menuHandle->getMenu(menuHandle) == MENU_MeasConfigMenu && sorrelDisplays != nullptr)
        sorrelDisplays->measConfigScreen().setValueWithinRange();
}
