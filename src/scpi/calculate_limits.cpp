// CALCulate (and [SENSe]) LIMit handlers: the window limit test's state, its
// two limits held apart, and its failure flag and count.  The test itself is
// the window's (run by the calculation at each result).
#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/meas/meas_state.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/panel_services.h"
#include "src/scpi/scpi_settings.h"
#include "src/scpi/status_report.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "src/common/language_state.h"

namespace {

// A factor on linear values, not a difference in dB: a limit of 0.001 is held apart from
// 0.0010023028502. It separates positive values only.
constexpr Qzl_Float64 LIMIT_SEPARATION = 1.0023028502;  // 0.01 dB

bool isWindowIndex(int w) { return scpi_isWindow(w); }

// Both channel limits go off: the window test and the channel test exclude
// one another.
void channelLimitsOff() {
    // The stored states go off first, then the display conditions at both positions, and last the
    // status bits of each channel, so that no old limit failure stays visible once the test is
    // off.
    IstSafeWriteBool(IST_sense_lim_state, 0, CHANNEL_A);
    IstSafeWriteBool(IST_sense_lim_state, 0, CHANNEL_B);
    if (languageState().currentLang != 0) fpanel_limitsOff("Channel Limits OFF");
    for (int position : {0, 1}) {
        DisplayClearCondition(UNDER_LIMIT, position);
        DisplayClearCondition(OVER_LIMIT, position);
    }
    for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
        status_report_channel(STATUS_UNDER_LIMIT_CLR, c);
        status_report_channel(STATUS_OVER_LIMIT_CLR, c);
    }
    clear_limit_state_653();
}

// Removes the marks of a limit failure from one window. The window object may not exist yet; the
// status report is cleared in either case.
void windowLimitsCleared(window_t window) {
    if (calculate != nullptr && calculate->windows[window] != nullptr) {
        windowInst_t* w = calculate->windows[window];
        for (int position : {0, 1}) {
            w->clearCondition(w, UNDER_LIMIT, position);
            w->clearCondition(w, OVER_LIMIT, position);
        }
    }
    status_report_window(STATUS_LOWER_LIMIT_FAIL_CLR, window);
    status_report_window(STATUS_UPPER_LIMIT_FAIL_CLR, window);
}

}  // namespace

Qzl_Happening calc_lim_state_c(Is_Handle, Qzl_GenericEnum istIndexed_function, Qzl_IntAlignStruct* subop) {
    const int w = scpi_suffixIndex(subop);
    if (!isWindowIndex(w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    // The same choice as rateChannel in calculate_ceng.cpp, so the two must change together. A
    // combination of channels such as "(SENS2/SENS1)" is judged by channel A.
    const channel_t looked = istIndexed_function == FUNCTION_B || istIndexed_function == FUNCTION_B_OVER_B ||
                                     istIndexed_function == FUNCTION_B_MINUS_B
                                 ? CHANNEL_B
                                 : CHANNEL_A;
    // The new state is already stored when the handler runs and is read from there. A refusal
    // therefore writes it back to off, and switching off is not refused for speed.
    const bool on = istReadBool(IST_calc_lim_state, w) != 0;
    if (on && scpi_channelAtFastSpeed(looked)) {
        IstSafeWriteBool(IST_calc_lim_state, 0, w);
        return HAP_SETTINGS_CONFLICT;
    }
    if (on) {
        // Channel limits are cleared only if at least one of them is on, so enabling a window
        // limit does not otherwise disturb the display or status.
        if (istReadBool(IST_sense_lim_state, CHANNEL_A) || istReadBool(IST_sense_lim_state, CHANNEL_B)) channelLimitsOff();
    } else {
        // Switching off removes the failure marks but does not write the stored failure flag or
        // count; calc_lim_clear_imm_c resets those.
        windowLimitsCleared(window_t(w));
    }
    return hap_OK;
}

Qzl_Happening calc_lim_low_c(Qzl_IntAlignStruct* subop, Qzl_Float64, Is_Handle, Qzl_Float64 istIndexed_calc_lim_low) {
    const int w = scpi_suffixIndex(subop);
    if (!isWindowIndex(w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    // The limit just set wins and the other gives way. With an upper limit of 0.001, a new lower
    // limit of 0.002 moves the upper one to 0.0020046057. Equal limits are moved apart too, but a
    // lower limit already below the upper one changes nothing, however close they are.
    if (istIndexed_calc_lim_low >= istReadF64(IST_calc_lim_upp, w))
        IstSafeWriteFloat64(IST_calc_lim_upp, istIndexed_calc_lim_low * LIMIT_SEPARATION, w);
    return hap_OK;
}

Qzl_Happening calc_lim_upp_c(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_Float64, Qzl_Float64 istIndexed_calc_lim_upp) {
    const int w = scpi_suffixIndex(subop);
    if (!isWindowIndex(w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    // The mirror case: with a lower limit of 0.005, a new upper limit of 0.002 moves the lower one
    // to about 0.0019954.
    if (istIndexed_calc_lim_upp <= istReadF64(IST_calc_lim_low, w))
        IstSafeWriteFloat64(IST_calc_lim_low, istIndexed_calc_lim_upp / LIMIT_SEPARATION, w);
    return hap_OK;
}

// The maximum arrives before the minimum here, but scpi_valueOrLimit takes the minimum first. All
// are of the same type, so the compiler would not notice a swap.
Qzl_Happening calc_lim_low_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_calc_lim_low,
                             Qzl_Float64 ist_calc_lim_low_max, Qzl_Float64 ist_calc_lim_low_min) {
    *resp1data = scpi_valueOrLimit(fop, istIndexed_calc_lim_low, ist_calc_lim_low_min, ist_calc_lim_low_max);
    return hap_OK;
}

Qzl_Happening calc_lim_upp_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_calc_lim_upp,
                             Qzl_Float64 ist_calc_lim_upp_max, Qzl_Float64 ist_calc_lim_upp_min) {
    *resp1data = scpi_valueOrLimit(fop, istIndexed_calc_lim_upp, ist_calc_lim_upp_min, ist_calc_lim_upp_max);
    return hap_OK;
}

// Reading the failure flag does not reset it.
Qzl_Happening calc_lim_fail_q(Qzl_Boolean* resp1data, Qzl_Boolean istIndexed_calc_lim_fail, Qzl_IntAlignStruct* subop) {
    if (!isWindowIndex(scpi_suffixIndex(subop))) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istIndexed_calc_lim_fail;
    return hap_OK;
}

Qzl_Happening calc_lim_fco_q(Qzl_IntAlignStruct* subop, Qzl_UInt16 istIndexed_calc_lim_fco, Qzl_UInt16* resp1data) {
    if (!isWindowIndex(scpi_suffixIndex(subop))) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istIndexed_calc_lim_fco;
    return hap_OK;
}

// Stores the mode and clears nothing itself, not even for ONCE. The range test relies on OFF and
// ONCE being the lowest and highest codes.
Qzl_Happening calc_clear_auto(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_GenericEnum par1data) {
    const int w = scpi_suffixIndex(subop);
    if (!isWindowIndex(w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (par1data < LIM_CLEAR_AUTO_OFF || par1data > LIM_CLEAR_AUTO_ONCE) return hap_illegalParmValue;
    IstSafeWriteEnum(IST_calc_lim_clear_auto, par1data, w);
    return hap_OK;
}

Qzl_Happening calc_calc_lim_clear_auto_q(Qzl_IntAlignStruct* subop, Qzl_GenericEnum istIndexed_calc_lim_clear_auto,
                                         Qzl_Boolean* resp1data) {
    // The answer is a boolean, so ON and ONCE cannot be told apart: both give 1.
    if (!isWindowIndex(scpi_suffixIndex(subop))) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istIndexed_calc_lim_clear_auto != LIM_CLEAR_AUTO_OFF;
    return hap_OK;
}

Qzl_Happening calc_lim_clear_imm_c(Qzl_IntAlignStruct* subop) {
    const int w = scpi_suffixIndex(subop);
    if (!isWindowIndex(w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    // Count and flag are reset together, so a count of 0 does not stand beside a failure still
    // flagged. The limit test's state and its two limits are left as they are.
    IstSafeWriteUint16(IST_calc_lim_fco, 0, w);
    IstSafeWriteBool(IST_calc_lim_fail, 0, w);
    for (int position : {0, 1}) {
        DisplayClearCondition(UNDER_LIMIT, position);
        DisplayClearCondition(OVER_LIMIT, position);
    }
    return hap_OK;
}
