// CONFigure[n]: sets window n up for a remote measurement without taking one
// (one channel, a difference or a ratio, each with or without the relative
// reference), forwards the set-up to a USB sensor it names, and prepares the
// channels; CONFigure[n]? answers what the window is configured for.
#include "src/scpi/measure_sequence.h"
#include "src/scpi/measure_support.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr const char* kConfText = "CONF:POW:AC";

// The set-up of a USB sensor on channel 1..4, when it is one.
Qzl_Happening sendToUsb(Qzl_Int8 channel, Se_DataType par1type, const ScpiMeasRequest& r) {
    if (!scpi_hasUsbSensor(channel - 1)) return hap_OK;
    return formatConfScpi2Send_usbSensor(Qzl_UInt8(channel - 1), par1type, r.par2type, r.expected, r.resolution,
                                         kConfText);
}

Qzl_Happening finish(const ScpiMeasRequest& r, window_t w, Qzl_Boolean funcChg) {
    Qzl_Float64 resolution = scpi_resolutionIndex(r.par2type, r.resolution, r.windowResolution);
    bool expectedChanged = scpi_takeExpectedValue(w, r.par1type, r.expected);
    return scpi_config(w, expectedChanged, resolution, funcChg);
}

Qzl_Happening configureOne(const ScpiMeasRequest& r, Qzl_Boolean relative) {
    window_t w{};
    Qzl_Happening hap = scpi_requestWindow(r, &w);
    if (hap != hap_OK) return hap;
    ScpiSourceChoice choice;
    hap = scpi_chooseOneChannel(w, r.windowFunction, r.par3type, r.list1, r.par4type, r.numberOfChannels, &choice);
    if (hap != hap_OK) return hap;
    hap = sendToUsb(choice.first, r.par1type, r);
    if (hap != hap_OK) return hap;
    scpi_followRelative(w, r.windowRelative, relative);
    if (choice.funcChg) scpi_applyExpression(r.istate, r.subop, w, choice.expr);
    return finish(r, w, choice.funcChg);
}

Qzl_Happening configurePair(const ScpiMeasRequest& r, bool ratio, Qzl_Boolean relative) {
    window_t w{};
    Qzl_Happening hap = scpi_requestWindow(r, &w);
    if (hap != hap_OK) return hap;
    ScpiSourceChoice choice;
    hap = scpi_chooseChannelPair(w, r.windowFunction, ratio, SCPI_PAIR_FAMILY_DEFAULT, r.par3type, r.list1,
                                 r.par4type, r.list2, r.numberOfChannels, &choice);
    if (hap != hap_OK) return hap;
    hap = sendToUsb(choice.first, SE_DATA_DEFAULT, r);
    if (hap == hap_OK && choice.second != choice.first) hap = sendToUsb(choice.second, SE_DATA_DEFAULT, r);
    if (hap != hap_OK) return hap;
    scpi_followRelative(w, r.windowRelative, relative);
    if (choice.funcChg) {
        hap = scpi_applyExpression(r.istate, r.subop, w, choice.expr);
        if (hap != hap_OK) return hap;
    }
    return finish(r, w, choice.funcChg);
}

ScpiMeasRequest request(Qzl_IntAlignStruct* subop, Is_Handle is, Qzl_UInt8 channels, Qzl_Float64 expected,
                        Se_DataType t1, Se_DataType t2, Se_DataType t3, Se_DataType t4, Qzl_Boolean relative,
                        Qzl_GenericEnum function, Qzl_UInt16 resolution, Qzl_Float64 p1, Qzl_Float64 p2,
                        const char* p3, const char* p4) {
    return {subop, is, nullptr, channels, expected, resolution, relative, function_t(function),
            t1, t2, t3, t4, p1, p2, p3, p4, nullptr};
}

// The CONFigure? channel-list code of a function (table of the answer).
Qzl_Int8 channelListCode(Qzl_GenericEnum f) {
    if (f >= FUNCTION_A && f <= FUNCTION_D) return Qzl_Int8(f + 1);
    if (f >= FUNCTION_A_OVER_A && f <= FUNCTION_D_MINUS_D) return Qzl_Int8(5 + (f - FUNCTION_A_OVER_A) % 4);
    channel_t a = CHANNEL_A, b = CHANNEL_A;
    if (!functionChannels(int(f), &a, &b)) return 0;
    int others = b < a ? b : b - 1;  // position of the second among the three others
    return Qzl_Int8(9 + 3 * a + others);
}

}  // namespace

#define CONF_PARAMS                                                                                              \
    Qzl_IntAlignStruct *subop, Is_Handle handle_istate, Qzl_UInt8 ist_number_of_channels,                      \
        Qzl_Float64 istIndexed_expected_value, Se_DataType par1type, Se_DataType par2type, Se_DataType par3type, \
        Se_DataType par4type
#define CONF_DATA Qzl_Float64 par1data, Qzl_Float64 par2data, char *par3data, char *par4data
#define CONF_REQUEST                                                                                            \
    request(subop, handle_istate, ist_number_of_channels, istIndexed_expected_value, par1type, par2type,      \
            par3type, par4type, istIndexed_calc_rel_state, istIndexed_function, istIndexed_disp_wind_res_uint16, \
            par1data, par2data, par3data, par4data)

Qzl_Happening conf_scal_pow_ac_c(CONF_PARAMS, Qzl_Boolean istIndexed_calc_rel_state,
                                 Qzl_GenericEnum istIndexed_function, Qzl_UInt16 istIndexed_disp_wind_res_uint16,
                                 CONF_DATA) {
    return configureOne(CONF_REQUEST, 0);
}

Qzl_Happening conf_scal_pow_ac_rel_c(CONF_PARAMS, Qzl_Boolean istIndexed_calc_rel_state,
                                     Qzl_GenericEnum istIndexed_function, Qzl_UInt16 istIndexed_disp_wind_res_uint16,
                                     CONF_DATA) {
    return configureOne(CONF_REQUEST, 1);
}

Qzl_Happening conf_scal_pow_ac_diff_c(CONF_PARAMS, Qzl_UInt16 istIndexed_disp_wind_res_uint16,
                                      Qzl_GenericEnum istIndexed_function, Qzl_Boolean istIndexed_calc_rel_state,
                                      CONF_DATA) {
    return configurePair(CONF_REQUEST, false, 0);
}

Qzl_Happening conf_scal_pow_ac_diff_rel_c(CONF_PARAMS, Qzl_GenericEnum istIndexed_function,
                                          Qzl_Boolean istIndexed_calc_rel_state,
                                          Qzl_UInt16 istIndexed_disp_wind_res_uint16, CONF_DATA) {
    return configurePair(CONF_REQUEST, false, 1);
}

Qzl_Happening conf_scal_pow_ac_rat_c(CONF_PARAMS, Qzl_GenericEnum istIndexed_function,
                                     Qzl_Boolean istIndexed_calc_rel_state, Qzl_UInt16 istIndexed_disp_wind_res_uint16,
                                     CONF_DATA) {
    return configurePair(CONF_REQUEST, true, 0);
}

Qzl_Happening conf_scal_pow_ac_rat_rel_c(CONF_PARAMS, Qzl_GenericEnum istIndexed_function,
                                         Qzl_Boolean istIndexed_calc_rel_state,
                                         Qzl_UInt16 istIndexed_disp_wind_res_uint16, CONF_DATA) {
    return configurePair(CONF_REQUEST, true, 1);
}

Qzl_Happening conf_q(Qzl_IntAlignStruct* subop, Qzl_UInt8, Qzl_Float64 istIndexed_expected_value,
                     Qzl_GenericEnum istIndexed_function, Qzl_UInt16 istIndexed_disp_wind_res_uint16, Qzl_Boolean,
                     Qzl_Float64* resp1data, Qzl_Int16* resp2data, Qzl_Int8* resp3data) {
    int index = subop->levelValues[0] - 1;
    if (index < UPPER_WINDOW || index > LOWER_BOTTOM_WINDOW) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istIndexed_expected_value;
    *resp2data = Qzl_Int16(istIndexed_disp_wind_res_uint16);
    *resp3data = channelListCode(istIndexed_function);
    return hap_OK;
}
