// [SENSe[n]]:FREQuency[:CW|:FIXed]: the measurement frequency of channel n,
// which the correction tables and the sensor's own data follow.
#include <cmath>
#include <cstdio>

#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/scpi/handler_support.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

const Is_IdStruct* frequencyField(channel_t channel) {
    const Is_IdStruct* const fields[] = {IST_freq_field_A, IST_freq_field_B, IST_freq_field_C, IST_freq_field_D};
    return fields[channel];
}

}  // namespace

// FREQuency (set hook): the evaluator has stored the frequency as given in
// IST_conf_frequency_tmp; the channel measures at it cut down to whole kHz.
Qzl_Happening conf_frequency_c(Is_Handle handle_istate, Qzl_Boolean istIndexed_sense_corr_cset_state,
                               Qzl_UInt16 istIndexed_sense_corr_cset_sel, Qzl_Boolean istIndexed_sense_corr_cset2_state,
                               Qzl_UInt16 istIndexed_sense_corr_cset2_sel, Qzl_Float64 istIndexed_conf_frequency_tmp,
                               Qzl_IntAlignStruct* subop) {
    int index = scpi_suffixIndex(subop);
    if (!scpi_isChannel(index)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (handle_istate == nullptr) return hap_systemError;
    channel_t channel = channel_t(index);
    Qzl_Float64 given = istIndexed_conf_frequency_tmp;
    if (scpi_channelHasUsbSensor(channel)) {
        char text[64];
        std::snprintf(text, sizeof text, "SENS:FREQ %.6f", given);
        Qzl_Happening sent = scpi_usbSensorSend(channel, text);
        if (sent != hap_OK) return sent;
    }
    Qzl_Float64 kHz = std::trunc(given / 1000);
    Qzl_Float64 frequency = kHz * 1000;
    Qzl_Int32 measFreq = Qzl_Int32(kHz);
    handle_istate->safeWrite(handle_istate, IST_conf_frequency, &frequency, index, QZL_TYPE_F64);
    handle_istate->safeWrite(handle_istate, frequencyField(channel), &frequency, 0, QZL_TYPE_F64);
    handle_istate->safeWrite(handle_istate, IST_meas_freq, &measFreq, index, QZL_TYPE_I32);
    scpi_refreshInputSettings();
    Qzl_Happening result = scpi_applyFrequencyCorrections(
        channel, measFreq, {istIndexed_sense_corr_cset_state, istIndexed_sense_corr_cset_sel},
        {istIndexed_sense_corr_cset2_state, istIndexed_sense_corr_cset2_sel});
    scpi_channelDataInvalid(channel);
    scpi_refreshWindowLabels();
    return result;
}

// FREQuency? [MIN|MAX]: the stored frequency or a limit (DEF answers the
// stored value); a USB sensor answers for itself.
Qzl_Happening conf_frequency_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_conf_frequency_min,
                               Qzl_Float64 istIndexed_conf_frequency_max, Qzl_Float64 istIndexed_conf_frequency,
                               Qzl_IntAlignStruct* subop) {
    int index = scpi_suffixIndex(subop);
    if (!scpi_isChannel(index)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    channel_t channel = channel_t(index);
    if (scpi_channelHasUsbSensor(channel)) {
        Se_DataType kind = scpi_queryKind(fop);
        const char* text = kind == SE_DATA_MIN ? "SENS:FREQ? MIN" : kind == SE_DATA_MAX ? "SENS:FREQ? MAX" : "SENS:FREQ?";
        return scpi_usbSensorQueryFloat64(channel, text, resp1data);
    }
    *resp1data = scpi_valueOrLimit(fop, istIndexed_conf_frequency, istIndexed_conf_frequency_min,
                                   istIndexed_conf_frequency_max);
    return hap_OK;
}
