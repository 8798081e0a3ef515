// [SENSe[n]]:FREQuency[:CW|:FIXed]: the measurement frequency of channel n,
// which the correction tables and the sensor's own data follow.
#include <cmath>
#include <cstdio>

#include "include/ist_safe_write.h"
#include "platform/kernel.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/fpanel/fpan_screens.h"
#include "src/meas/meas_state.h"
#include "src/meas/wexel_v2p.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/scpi_settings.h"
#include "src/scpi/sense_channel.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

const Is_IdStruct* frequencyField(channel_t channel) {
    const Is_IdStruct* const fields[] = {IST_freq_field_A, IST_freq_field_B, IST_freq_field_C, IST_freq_field_D};
    return fields[channel];
}

// The offset of the selected table at the frequency; true when it changed.
bool followOffsetTable(channel_t channel, Qzl_Int32 kHz, uint16_t table) {
    double offset = 1.0;
    if (fdoTable == nullptr || fdoTable->getOffset(table, uint32_t(kHz), &offset) != 0) return false;
    if (offset == istReadF64(IST_sense_corr_gain4_mag, channel, 1.0)) return false;
    IstSafeWriteFloat64(IST_sense_corr_gain4_mag, offset, channel);
    return true;
}

// A T-Series STD sensor's own correction tables move to the frequency; the
// V2P table of a wexel or dorrit sensor is rebuilt and handed to the channel.
void followSensorTables(ChannelAB* ch, Qzl_Int32 kHz, bool offsetChanged) {
    struct sensor* s = ch->sensor;
    const uint8_t format = s->type.eeprom_format;
    const bool regenerated = format != 5 && s->setTableFreq != nullptr && s->setTableFreq(s, uint32_t(kHz), 1);
    if (format == 4) {
        if (!regenerated && offsetChanged) {
            Format4_V2P_table& table =
                s->eepromRamImage.formatDependent.format4.V2P_table[ch->mode == PEAK_MODE ? 1 : 0];
            table.updatedByParamChange = true;
            taskLock();
            V2P_offset_correct(s, &table, 0);
            taskUnlock();
        }
    } else if (format == 5) {
        s->eepromRamImage.formatDependent.format5.V2P_table.updatedByParamChange = true;
        ch->generateDorritV2P(false);
    } else {
        return;
    }
    scpi_sendEventToChannelAndWait(ch, DSP_UPDATE_V2P_EVENT);
}

}  // namespace

Qzl_Happening scpi_applyFrequencyCorrections(channel_t channel, Qzl_Int32 kHz, ScpiCorrectionSet calFactors,
                                             ScpiCorrectionSet offsets) {
    const int c = channel;
    if (!scpi_channelHasSensor(channel)) return hap_OK;
    bool offsetChanged = false;
    if (offsets.on) {
        if (sense_isUsb(c)) {
            Qzl_Float64 percent = 100;
            const Qzl_Happening hap = sense_usbQueryF64(c, "SENS:CORR:FDOF?", &percent);
            if (hap != hap_OK) return hap;
            IstSafeWriteFloat64(IST_sense_corr_gain4_mag, percent / 100.0, c);
        } else {
            offsetChanged = followOffsetTable(channel, kHz, offsets.table);
        }
    }
    ChannelAB* ab = sense_channelAB(c);
    if (ab != nullptr && sense_isTSeriesStd(c)) {
        followSensorTables(ab, kHz, offsetChanged);
    } else if (calFactors.on && sense_isChannelAB(c)) {
        uint16_t cf = CfTable::DEFAULT_CF;
        if (cfTable == nullptr || cfTable->getCf(calFactors.table, uint32_t(kHz), &cf) != 0) return hap_OK;
        IstSafeWriteFloat64(IST_sense_corr_gain1_mag, cf / 1000.0, c);
        IstSafeWriteFloat64(IST_sense_corr_loss1_mag, 1.0 - cf / 1000.0, c);
    }
    return hap_OK;
}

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
    if (sense_isUsb(channel)) {
        const Qzl_Happening sent = sense_usbSend(index, "SENS:FREQ %.6f", given);
        if (sent != hap_OK) return sent;
    }
    Qzl_Float64 kHz = std::trunc(given / 1000);
    Qzl_Float64 frequency = kHz * 1000;
    Qzl_Int32 measFreq = Qzl_Int32(kHz);
    handle_istate->safeWrite(handle_istate, IST_conf_frequency, &frequency, index, QZL_TYPE_F64);
    handle_istate->safeWrite(handle_istate, frequencyField(channel), &frequency, 0, QZL_TYPE_F64);
    handle_istate->safeWrite(handle_istate, IST_meas_freq, &measFreq, index, QZL_TYPE_I32);
    if (sorrelDisplays != nullptr) {
        IInputSettingsScreen& shown = sorrelDisplays->inputSettingsScreen();
        if (shown.isCurrentScreen()) shown.refreshScreen();
    }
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
    if (sense_isUsb(channel)) {
        Se_DataType kind = scpi_queryKind(fop);
        const char* text = kind == SE_DATA_MIN ? "SENS:FREQ? MIN" : kind == SE_DATA_MAX ? "SENS:FREQ? MAX" : "SENS:FREQ?";
        return sense_usbQueryF64(index, text, resp1data);
    }
    *resp1data = scpi_valueOrLimit(fop, istIndexed_conf_frequency, istIndexed_conf_frequency_min,
                                   istIndexed_conf_frequency_max);
    return hap_OK;
}
