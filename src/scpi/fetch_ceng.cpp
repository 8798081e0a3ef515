// FETCh[n]?: window n's reading without a new measurement.  The function and
// relative reference follow the form and the source lists (a one-channel
// form without a list reads a ratio or difference window as it stands); an expected value
// or resolution other than the window's is refused, since fetching must not
// change how the reading was taken.  A USB sensor named is asked for its own
// reading first.
#include "include/ist_safe_write.h"
#include "src/meas/window.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/measure_sequence.h"
#include "src/scpi/measure_support.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr const char* kFetchText = "FETCH?";

bool resolutionDiffers(const ScpiMeasRequest& r) {
    return r.par2type != SE_DATA_DEFAULT && r.resolution != Qzl_Float64(r.windowResolution) - 1;
}

// Relative state and expression changed with the window's settings-change
// handling held off, then one settings change; a refused expression is
// returned.
Qzl_Happening applyChoice(const ScpiMeasRequest& r, window_t w, const ScpiSourceChoice& choice,
                          Qzl_Boolean relative) {
    window_tag* win = scpi_window(w);
    bool changed = false;
    if ((r.windowRelative != 0) != (relative != 0)) {
        win->settChangeEnabled = 0;
        changed = scpi_followRelative(w, r.windowRelative, relative);
    }
    if (choice.funcChg) {
        win->settChangeEnabled = 0;
        Qzl_Happening hap = scpi_applyExpression(r.istate, r.subop, w, choice.expr);
        if (hap != hap_OK) {
            win->settChangeEnabled = 1;
            return hap;
        }
        changed = true;
    }
    if (changed) {
        win->settChangeEnabled = 1;
        calculate->settingsChange(calculate, w);
    }
    return hap_OK;
}

// A plain FETCh? on a window that combines two feeds (set by CALCulate:MATH,
// MEASure:RATio? or the panel) reads that combination: fetching changes no
// function, and the window's feeds are the channels read.
bool keepsCombination(const ScpiMeasRequest& r, ScpiSourceChoice* choice) {
    if (r.par3type != SE_DATA_DEFAULT || r.par4type != SE_DATA_DEFAULT || r.windowFunction < END_SINGLE_FUNCTIONS)
        return false;
    channel_t first = CHANNEL_A, second = CHANNEL_A;
    if (!functionChannels(r.windowFunction, &first, &second)) return false;
    choice->first = Qzl_Int8(first + 1);
    choice->second = Qzl_Int8((isTwoChannelFunction(r.windowFunction) ? second : first) + 1);
    return true;
}

// The USB readings of the chosen channels, asked for and handed to their
// channels; the fetch then waits for the window's result of them, within the
// fetch's own limit: right after a change of the window (its function, say)
// the window holds no result, and the readings' result is due only when the
// channels' and the calculation's tasks have run.
Qzl_Happening usbReadings(const ScpiMeasRequest& r, window_t w, const ScpiSourceChoice& choice) {
    windowInst_t* win = scpi_window(w);
    const Qzl_UInt32 seen = win != nullptr ? window_validResults(win) : 0;
    bool posted = false;
    Qzl_Happening hap = scpi_usbReading(choice.first, r.par1type, r, kFetchText, true, &posted);
    if (hap == hap_OK && choice.second != 0 && choice.second != choice.first)
        hap = scpi_usbReading(choice.second, r.par1type, r, kFetchText, true, &posted);
    if (hap == hap_OK && posted && win != nullptr) (void)window_waitResultAfter(win, seen, scpi_fetchLimitTicks());
    return hap;
}

Qzl_Happening fetchOne(const ScpiMeasRequest& r, Qzl_Boolean relative) {
    window_t w{};
    Qzl_Happening hap = scpi_requestWindow(r, &w);
    if (hap != hap_OK) return hap;
    if ((r.par1type != SE_DATA_DEFAULT && r.expected != r.windowExpected) || resolutionDiffers(r))
        return HAP_SETTINGS_CONFLICT;
    if (r.par4type != SE_DATA_DEFAULT) return hap_illegalParmValue;
    channel_t fed = scpi_window(w)->feed[FEED1].channel;
    Qzl_GenericEnum speed = NORMAL_SPEED;
    if (r.istate != nullptr) r.istate->safeRead(r.istate, IST_sense_speed, &speed, fed, QZL_TYPE_ENUM);
    if (speed == S_FAST_SPEED) {
        if (r.par3type != SE_DATA_DEFAULT) return hap_illegalParmValue;
        if ((r.windowFunction == FUNCTION_C || r.windowFunction == FUNCTION_D) &&
            scpi_hasUsbSensor(r.windowFunction)) {
            hap = formatMeasScpiFastMode_usbSensor(Qzl_UInt8(r.windowFunction), r.par1type, r.par2type, r.expected,
                                                   r.resolution, kFetchText);
            if (hap != hap_OK) return hap;
        }
        return scpi_fetch(r.scpi, w, r.resp);
    }
    ScpiSourceChoice choice;
    if (keepsCombination(r, &choice)) {
        // A feed without a head gives no combination to wait for.
        if (!scpi_hasSensor(scpi_channel(choice.first - 1)) || !scpi_hasSensor(scpi_channel(choice.second - 1)))
            return HAP_HARDWARE_MISSING;
    } else {
        hap = scpi_chooseOneChannel(w, r.windowFunction, r.par3type, r.list1, r.par4type, r.numberOfChannels, &choice);
        if (hap != hap_OK) return hap;
    }
    applyChoice(r, w, choice, relative);
    hap = usbReadings(r, w, choice);
    if (hap != hap_OK) return hap;
    return scpi_fetch(r.scpi, w, r.resp);
}

Qzl_Happening fetchPair(const ScpiMeasRequest& r, bool ratio, Qzl_Boolean relative) {
    window_t w{};
    Qzl_Happening hap = scpi_requestWindow(r, &w);
    if (hap != hap_OK) return hap;
    if (resolutionDiffers(r)) return HAP_SETTINGS_CONFLICT;
    ScpiSourceChoice choice;
    hap = scpi_chooseChannelPair(w, r.windowFunction, ratio, SCPI_PAIR_FAMILY_DEFAULT, r.par3type, r.list1,
                                 r.par4type, r.list2, r.numberOfChannels, &choice);
    if (hap != hap_OK) return hap;
    hap = applyChoice(r, w, choice, relative);
    if (hap != hap_OK) return hap;
    hap = usbReadings(r, w, choice);
    if (hap != hap_OK) return hap;
    return scpi_fetch(r.scpi, w, r.resp);
}

}  // namespace

#define FETC_PARAMS                                                                                            \
    Qzl_IntAlignStruct *subop, Is_Handle handle_istate, Scpi_Handle *handle_scpi,                             \
        Qzl_UInt8 ist_number_of_channels, Qzl_Float64 istIndexed_expected_value, Se_DataType par1type,        \
        Se_DataType par2type, Se_DataType par3type, Se_DataType par4type
#define FETC_DATA \
    Qzl_Float64 par1data, Qzl_Float64 par2data, char *par3data, char *par4data, Qzl_Float64 *resp1data
#define FETC_REQUEST                                                                                               \
    ScpiMeasRequest {                                                                                              \
        subop, handle_istate, handle_scpi, ist_number_of_channels, istIndexed_expected_value,                      \
            istIndexed_disp_wind_res_uint16, istIndexed_calc_rel_state, function_t(istIndexed_function), par1type, \
            par2type, par3type, par4type, par1data, par2data, par3data, par4data, resp1data                        \
    }

Qzl_Happening fetc_scal_pow_ac_q(FETC_PARAMS, Qzl_UInt16 istIndexed_disp_wind_res_uint16,
                                 Qzl_Boolean istIndexed_calc_rel_state, Qzl_GenericEnum istIndexed_function,
                                 FETC_DATA) {
    return fetchOne(FETC_REQUEST, 0);
}

Qzl_Happening fetc_scal_pow_ac_rel_q(FETC_PARAMS, Qzl_Boolean istIndexed_calc_rel_state,
                                     Qzl_GenericEnum istIndexed_function, Qzl_UInt16 istIndexed_disp_wind_res_uint16,
                                     FETC_DATA) {
    return fetchOne(FETC_REQUEST, 1);
}

Qzl_Happening fetc_scal_pow_ac_diff_q(FETC_PARAMS, Qzl_UInt16 istIndexed_disp_wind_res_uint16,
                                      Qzl_GenericEnum istIndexed_function, Qzl_Boolean istIndexed_calc_rel_state,
                                      FETC_DATA) {
    return fetchPair(FETC_REQUEST, false, 0);
}

Qzl_Happening fetc_scal_pow_ac_diff_rel_q(FETC_PARAMS, Qzl_GenericEnum istIndexed_function,
                                          Qzl_Boolean istIndexed_calc_rel_state,
                                          Qzl_UInt16 istIndexed_disp_wind_res_uint16, FETC_DATA) {
    return fetchPair(FETC_REQUEST, false, 1);
}

Qzl_Happening fetc_scal_pow_ac_rat_q(FETC_PARAMS, Qzl_GenericEnum istIndexed_function,
                                     Qzl_Boolean istIndexed_calc_rel_state, Qzl_UInt16 istIndexed_disp_wind_res_uint16,
                                     FETC_DATA) {
    return fetchPair(FETC_REQUEST, true, 0);
}

Qzl_Happening fetc_scal_pow_ac_rat_rel_q(FETC_PARAMS, Qzl_GenericEnum istIndexed_function,
                                         Qzl_Boolean istIndexed_calc_rel_state,
                                         Qzl_UInt16 istIndexed_disp_wind_res_uint16, FETC_DATA) {
    return fetchPair(FETC_REQUEST, true, 1);
}
