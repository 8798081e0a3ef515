// MEASure[n]?: the one-shot measurement of window n, CONFigure followed by
// READ?: the window takes the function of the form and source lists, its
// relative reference, expected value and resolution, a USB sensor named is
// asked, and the configure and read steps give one fresh reading.
#include "src/meas/window.h"
#include "src/scpi/measure_sequence.h"
#include "src/scpi/measure_support.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr const char* kMeasText = "MEAS?";

Qzl_Happening measureOne(const ScpiMeasRequest& r, Qzl_Boolean relative) {
    window_t w{};
    Qzl_Happening hap = scpi_requestWindow(r, &w);
    if (hap != hap_OK) return hap;
    ScpiSourceChoice choice;
    hap = scpi_chooseOneChannel(w, r.windowFunction, r.par3type, r.list1, r.par4type, r.numberOfChannels, &choice);
    if (hap != hap_OK) return hap;
    window_tag* win = scpi_window(w);
    win->settChangeEnabled = 0;
    scpi_followRelative(w, r.windowRelative, relative);
    if (choice.funcChg) scpi_applyExpression(r.istate, r.subop, w, choice.expr);
    win->settChangeEnabled = 1;
    ScpiMeasRequest kept = r;
    kept.resolution = scpi_resolutionIndex(r.par2type, r.resolution, r.windowResolution);
    bool expectedChanged = scpi_takeExpectedValue(w, r.par1type, r.expected);
    int channel = choice.first - 1;
    if (scpi_hasUsbSensor(channel)) {
        Channel* c = scpi_channel(channel);
        if (c->speed == S_FAST_SPEED) {
            hap = formatMeasScpiFastMode_usbSensor(Qzl_UInt8(channel), r.par1type, r.par2type, r.expected,
                                                   kept.resolution, kMeasText);
        } else {
            hap = scpi_usbReading(choice.first, r.par1type, kept, kMeasText, false);
        }
        if (hap != hap_OK) return hap;
    }
    hap = scpi_config(w, expectedChanged, kept.resolution, choice.funcChg);
    if (hap != hap_OK) return hap;
    return scpi_read(r.scpi, w, r.resp);
}

Qzl_Happening measurePair(const ScpiMeasRequest& r, bool ratio, Qzl_Boolean relative) {
    window_t w{};
    Qzl_Happening hap = scpi_requestWindow(r, &w);
    if (hap != hap_OK) return hap;
    ScpiSourceChoice choice;
    hap = scpi_chooseChannelPair(w, r.windowFunction, ratio, SCPI_PAIR_KEEP_FUNCTION, r.par3type, r.list1,
                                 r.par4type, r.list2, r.numberOfChannels, &choice);
    if (hap != hap_OK) return hap;
    window_tag* win = scpi_window(w);
    win->settChangeEnabled = 0;
    scpi_followRelative(w, r.windowRelative, relative);
    if (choice.funcChg) {
        hap = scpi_applyExpression(r.istate, r.subop, w, choice.expr);
        if (hap != hap_OK) {
            win->settChangeEnabled = 1;
            return hap;
        }
    }
    win->settChangeEnabled = 1;
    ScpiMeasRequest kept = r;
    kept.resolution = scpi_resolutionIndex(r.par2type, r.resolution, r.windowResolution);
    bool expectedChanged = scpi_takeExpectedValue(w, r.par1type, r.expected);
    hap = scpi_usbReading(choice.first, SE_DATA_DEFAULT, kept, kMeasText, false);
    if (hap == hap_OK && choice.second != choice.first)
        hap = scpi_usbReading(choice.second, SE_DATA_DEFAULT, kept, kMeasText, false);
    if (hap != hap_OK) return hap;
    hap = scpi_config(w, expectedChanged, kept.resolution, choice.funcChg);
    if (hap != hap_OK) return hap;
    return scpi_read(r.scpi, w, r.resp);
}

}  // namespace

#define MEAS_PARAMS                                                                                              \
    Qzl_IntAlignStruct *subop, Qzl_UInt8 ist_number_of_channels, Se_DataType par1type, Se_DataType par2type,    \
        Se_DataType par3type, Se_DataType par4type, Qzl_Float64 par1data, Qzl_Float64 par2data, char *par3data, \
        char *par4data, Qzl_Float64 *resp1data, Is_Handle handle_istate, Scpi_Handle *handle_scpi,              \
        Qzl_Boolean istIndexed_calc_rel_state, Qzl_GenericEnum istIndexed_function,                            \
        Qzl_Float64 istIndexed_expected_value, Qzl_UInt16 istIndexed_disp_wind_res_uint16
#define MEAS_REQUEST                                                                                               \
    ScpiMeasRequest {                                                                                              \
        subop, handle_istate, handle_scpi, ist_number_of_channels, istIndexed_expected_value,                      \
            istIndexed_disp_wind_res_uint16, istIndexed_calc_rel_state, function_t(istIndexed_function), par1type, \
            par2type, par3type, par4type, par1data, par2data, par3data, par4data, resp1data                        \
    }

Qzl_Happening meas_scal_pow_ac_q(MEAS_PARAMS) { return measureOne(MEAS_REQUEST, 0); }
Qzl_Happening meas_scal_pow_ac_rel_q(MEAS_PARAMS) { return measureOne(MEAS_REQUEST, 1); }
Qzl_Happening meas_scal_pow_ac_diff_q(MEAS_PARAMS) { return measurePair(MEAS_REQUEST, false, 0); }
Qzl_Happening meas_scal_pow_ac_diff_rel_q(MEAS_PARAMS) { return measurePair(MEAS_REQUEST, false, 1); }
Qzl_Happening meas_scal_pow_ac_ratio_q(MEAS_PARAMS) { return measurePair(MEAS_REQUEST, true, 0); }
Qzl_Happening meas_scal_pow_ac_rat_rel_q(MEAS_PARAMS) { return measurePair(MEAS_REQUEST, true, 1); }
