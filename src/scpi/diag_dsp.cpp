// DIAGnostic commands on a peak channel's acquisition path: the DSP's
// filters, gain corrections, trigger and window set-up and raw memory words,
// the raw range ADC, the filter and video-bandwidth data of the sensor's
// image and the trace transition analysis.
#include <cstdio>
#include <cstring>
#include <memory>

#include "include/cwProcessing.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_acq_ctrl.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_host_to_dsp_ctrl.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_msg.h"
#include "src/meas/mp.h"
#include "src/scpi/diag_support.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr int MAX_COEFFICIENTS = 150;
constexpr int FIRST_COEFFICIENT = 5;
constexpr int TRANSITIONS_BYTES = 492;
static_assert(sizeof(traceTransitionTimes_t) == TRANSITIONS_BYTES, "the transitions block is 123 words");

dspInterface* dspOf(const Qzl_IntAlignStruct* subop) {
    Channel* c = diag_channel(subop);
    return c != nullptr && c->path != nullptr ? c->path->dsp : nullptr;
}

// The guard, then the channel's DSP; HAP_HARDWARE_MISSING without one.
Qzl_Happening guardedDsp(const Qzl_IntAlignStruct* subop, Qzl_Boolean continuous, Qzl_Boolean tcUpdate,
                         dspInterface** dsp) {
    Qzl_Happening hap = diag_busyGuard(continuous, tcUpdate);
    if (hap != hap_OK) return hap;
    *dsp = dspOf(subop);
    return *dsp != nullptr ? hap_OK : HAP_HARDWARE_MISSING;
}

bool isWexel(const struct sensor* s) { return diag_isTSeriesType(s, WEXEL); }

// The sensor image's bandwidth data: format 4, or format 5 where the video
// bandwidth of a dorrit sensor is asked.
Qzl_Happening imageOf(const Qzl_IntAlignStruct* subop, bool videoBandwidth, struct sensor** record) {
    struct sensor* s = diag_sensor(subop);
    if (!diag_isTSeries(s)) return HAP_HARDWARE_MISSING;
    const int wanted = videoBandwidth && s->type.type == DORRIT ? 5 : 4;
    if (s->type.eeprom_format != wanted) return HAP_HARDWARE_MISSING;
    *record = s;
    return hap_OK;
}
const bandwidthBlock_t& bandwidthOf(struct sensor* s) {
    return s->type.eeprom_format == 5 ? s->eepromRamImage.formatDependent.format5.bandwidth
                                      : s->eepromRamImage.formatDependent.format4.bandwidth;
}
const videoBandwidthBlock_t& videoBandwidthOf(struct sensor* s) {
    return s->type.eeprom_format == 5 ? s->eepromRamImage.formatDependent.format5.videoBandwidth
                                      : s->eepromRamImage.formatDependent.format4.videoBandwidth;
}

// The filter of the header's keyword: LOW 1, MEDium 2, HIGH 3 (sub-opcode level 1).
Qzl_Happening imageFilter(const Qzl_IntAlignStruct* subop, const bandwidth_settings_t** filter) {
    struct sensor* s = nullptr;
    Qzl_Happening hap = imageOf(subop, false, &s);
    if (hap != hap_OK) return hap;
    int index = subop->levelValues[1] - 1;
    if (index < 0 || index > 2) return hap_illegalParmValue;
    *filter = &bandwidthOf(s).setting[index];
    return hap_OK;
}

template <class T>
Qzl_Happening printList(const T* values, int n, const char* format, Qzl_Block* answer) {
    char* out = standard_tmp_scpi_buff;
    int length = 0;
    for (int i = 0; i < n && length < int(STANDARD_TMP_SCPI_BUFF_SIZE) - 1; ++i) {
        if (i > 0) out[length++] = ',';
        length += std::snprintf(out + length, STANDARD_TMP_SCPI_BUFF_SIZE - size_t(length), format, values[i]);
    }
    return diag_textAnswer(answer, length);
}

int countOf(int points) { return points < 0 ? 0 : points > 32 ? 32 : points; }

Qzl_Happening vbwTable(const videoBandwidthBlock_t& block, Qzl_UInt16 range, bool magnitude, Qzl_Block* answer) {
    if (range != 1 && range != 2) return hap_illegalParmValue;
    const float* table = magnitude ? block.magnitude[range - 1] : block.phase[range - 1];
    double values[32];
    const int n = countOf(block.no_of_points);
    for (int i = 0; i < n; ++i) values[i] = table[i];
    return printList(values, n, "%e", answer);
}

Qzl_Happening combinedTable(const Qzl_IntAlignStruct* subop, Qzl_UInt16 range, bool magnitude, Qzl_Block* answer) {
    ChannelAB* c = diag_channelAB(subop);
    struct sensor* s = c != nullptr ? c->sensor : nullptr;
    if (!diag_isTSeries(s) || (s->type.eeprom_format != 4 && s->type.eeprom_format != 5))
        return HAP_HARDWARE_MISSING;
    return vbwTable(c->combinedVBFR, range, magnitude, answer);
}

// An address (or block) outside the DSP's SDRAM is refused before anything
// is sent: the board would read or write nothing there.
Qzl_Happening peek(int board, Qzl_UInt32 address, Qzl_UInt32 size, Qzl_UInt32* answer) {
    if (!DAPDspBlockInSdram(address, size)) return hap_illegalParmValue;
    std::unique_ptr<DAPMsg> reply = DAPHostToDSPCtrlBlockMsgPeek(board, address, size);
    if (reply == nullptr || reply->data == nullptr || reply->size == 0) return hap_fail;
    *answer = reply->data[0];
    return hap_OK;
}
Qzl_Happening poke(int board, Qzl_UInt32 address, Qzl_UInt32 word) {
    if (!DAPDspBlockInSdram(address, 1)) return hap_illegalParmValue;
    return DAPHostToDSPCtrlBlockMsgPoke(board, address, word, 1) ? hap_OK : hap_fail;
}

void putBigWords(Qzl_UInt8* out, const void* record, int bytes) {
    const auto* in = static_cast<const Qzl_UInt8*>(record);
    for (int w = 0; w < bytes; w += 4) {
        uint32_t v = 0;
        std::memcpy(&v, in + w, 4);
        for (int b = 0; b < 4; ++b) out[w + b] = Qzl_UInt8(v >> (24 - 8 * b));
    }
}

bool signalSource(Qzl_GenericEnum source) {
    return source == INTernal1 || source == INTernal2 || source == EXTernal || source == INTernal ||
           source == INTERNAL1_DUMMY || source == INTERNAL2_DUMMY;
}

Qzl_GenericEnum readEnum(const Is_IdStruct* item, int channel) {
    Qzl_GenericEnum v = 0;
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, item, &v, channel, QZL_TYPE_ENUM);
    return v;
}

}  // namespace

// ---- DSP set-up by hand ----------------------------------------------------------------------
Qzl_Happening diag_dsp_peak_bw_filt_coef_c(Qzl_IntAlignStruct* subop, Qzl_Boolean istIndexed_init_continuous,
                                           Qzl_Boolean ist_diag_TC_update, Se_Fop* fop) {
    dspInterface* dsp = nullptr;
    Qzl_Happening hap = guardedDsp(subop, istIndexed_init_continuous, ist_diag_TC_update, &dsp);
    if (hap != hap_OK) return hap;
    if (fop == nullptr || fop->nparms < FIRST_COEFFICIENT) return hap_illegalParmValue;
    auto value = [fop](int i) { return se_parm(fop->parmPtr[i])->i32.value; };
    int numeric = 0;
    for (int i = FIRST_COEFFICIENT; i < fop->nparms; ++i)
        if (diag_parmType(fop, i) == SE_DATA_NUMERIC) ++numeric;
    if (numeric > MAX_COEFFICIENTS) return hap_tooManyParameters;
    const int filter = value(0);
    if (filter < VIDEO_BW_OFF || filter > VIDEO_BW_HIGH) return hap_illegalParmValue;
    bandwidth_settings_t setting{};
    setting.interpolationRate = uint8_t(value(3));
    setting.decimationRate = uint8_t(value(4));
    for (int i = FIRST_COEFFICIENT; i < fop->nparms; ++i)
        if (diag_parmType(fop, i) == SE_DATA_NUMERIC) setting.coeff[setting.no_of_coeffs++] = value(i);
    const bool wexel = isWexel(diag_sensor(subop));
    dsp->write_filter_coefficients(static_cast<videoBW_t>(filter), value(2) != 0 ? RANGE_UPPER : RANGE_LOWER,
                                   uint32_t(value(1)), wexel ? 5000000u : 31250000u, &setting,
                                   wexel ? 20000000u : 100000000u);
    return hap_OK;
}

// A filter number outside the three filters, or a range other than 0 or 1,
// is refused (chosen: the arrays hold no more).
Qzl_Happening diag_dsp_peak_bw_filt_coef_q(Qzl_IntAlignStruct* subop, Qzl_Int32 filter_num, Qzl_Int32 rangeNumber,
                                           Qzl_Block* resp1data) {
    resp1data->count = 0;
    ChannelAB* c = diag_channelAB(subop);
    if (c == nullptr) return HAP_HARDWARE_MISSING;
    if (filter_num < 0 || filter_num > 2 || rangeNumber < 0 || rangeNumber > 1) return hap_illegalParmValue;
    const bandwidth_settings_t& s = c->mergedBandwidthFilters[rangeNumber].setting[filter_num];
    const int n = s.no_of_coeffs > MAX_COEFFICIENTS ? MAX_COEFFICIENTS : s.no_of_coeffs;
    return printList(s.coeff, n, "%d", resp1data);
}

Qzl_Happening diag_dsp_peak_bw_filt_stat_c(Qzl_IntAlignStruct* subop, Qzl_Boolean istIndexed_init_continuous,
                                           Qzl_Boolean ist_diag_TC_update, Qzl_UInt32 par1data, Qzl_Boolean par2data) {
    dspInterface* dsp = nullptr;
    Qzl_Happening hap = guardedDsp(subop, istIndexed_init_continuous, ist_diag_TC_update, &dsp);
    if (hap != hap_OK) return hap;
    if (par1data > VIDEO_BW_HIGH) return hap_illegalParmValue;
    dsp->select_filter(static_cast<videoBW_t>(par1data), par2data != 0, 1);
    return hap_OK;
}

Qzl_Happening diag_dsp_peak_cont_c(Qzl_IntAlignStruct* subop, Qzl_Boolean istIndexed_init_continuous,
                                   Qzl_Boolean ist_diag_TC_update, Qzl_Boolean par1data) {
    dspInterface* dsp = nullptr;
    Qzl_Happening hap = guardedDsp(subop, istIndexed_init_continuous, ist_diag_TC_update, &dsp);
    if (hap == hap_OK) dsp->write_dspCaptureContinuousOn(par1data != 0);
    return hap;
}

Qzl_Happening diag_dsp_peak_gcor_c(Qzl_IntAlignStruct* subop, Qzl_Boolean istIndexed_init_continuous,
                                   Qzl_Boolean ist_diag_TC_update, Qzl_Float32 par1data, Qzl_Int32 par2data,
                                   Qzl_Int32 par3data, Qzl_Int32 par4data, Qzl_Int32 par5data) {
    dspInterface* dsp = nullptr;
    Qzl_Happening hap = guardedDsp(subop, istIndexed_init_continuous, ist_diag_TC_update, &dsp);
    if (hap != hap_OK) return hap;
    bool dspApplies = true;
    Channel* c = diag_channel(subop);
    if (diag_isTSeriesType(c->sensor, DORRIT) && c->path->dapAssemblyCtrl != nullptr &&
        c->path->dapAssemblyCtrl->acqCtrl != nullptr) {
        c->path->dapAssemblyCtrl->acqCtrl->SetGainOffsetCorr(par1data, uint32_t(par2data), uint32_t(par3data));
        dspApplies = false;
    }
    dsp->write_gainCorrections(par1data, uint32_t(par2data), uint32_t(par3data), uint32_t(par4data),
                               uint32_t(par5data), dspApplies);
    return hap_OK;
}

Qzl_Happening diag_dsp_peak_meas_q(Qzl_IntAlignStruct* subop, Qzl_Boolean istIndexed_init_continuous,
                                   Qzl_Boolean ist_diag_TC_update, Qzl_Int16, Qzl_Float32*, Qzl_Float32*,
                                   Qzl_Float32*, Qzl_Float32*, Qzl_Float32*, Qzl_Float32*, Qzl_Float32*,
                                   Qzl_Float32*) {
    Qzl_Happening hap = diag_busyGuard(istIndexed_init_continuous, ist_diag_TC_update);
    if (hap != hap_OK) return hap;
    struct sensor* s = diag_sensor(subop);
    const bool peakSensor = diag_isTSeriesType(s, DORRIT) || diag_isTSeriesType(s, WEXEL);
    if (!peakSensor || s->mode != PEAK_MODE) return HAP_SETTINGS_CONFLICT;
    return hap_systemError;
}

Qzl_Happening diag_dsp_peak_trig_c(Qzl_IntAlignStruct* subop, Qzl_Boolean istIndexed_init_continuous,
                                   Qzl_Boolean ist_diag_TC_update, Qzl_Int32, Qzl_Int32 par2data, Qzl_Int32 par3data,
                                   Qzl_Int32, Qzl_Int32, Qzl_Int32, Qzl_Int32, Qzl_Int32) {
    dspInterface* dsp = nullptr;
    Qzl_Happening hap = guardedDsp(subop, istIndexed_init_continuous, ist_diag_TC_update, &dsp);
    if (hap != hap_OK) return hap;
    dsp->writeTriggerData(par2data, par2data + par3data, 0, 0, 0.0f, 0);
    dsp->writeTriggerMode(FPGA_TRIG_FREE_RUN, IMMEDIATE);
    return hap_OK;
}

Qzl_Happening diag_dsp_peak_vav_c(Qzl_IntAlignStruct* subop, Qzl_Boolean istIndexed_init_continuous,
                                  Qzl_Boolean ist_diag_TC_update, Qzl_UInt16 par1data) {
    dspInterface* dsp = nullptr;
    Qzl_Happening hap = guardedDsp(subop, istIndexed_init_continuous, ist_diag_TC_update, &dsp);
    if (hap == hap_OK) dsp->setVideoAverage(par1data);
    return hap;
}

Qzl_Happening diag_dsp_peak_wind_c(Qzl_IntAlignStruct* subop, Qzl_Boolean istIndexed_init_continuous,
                                   Qzl_Boolean ist_diag_TC_update, Qzl_Int32 par1data, Qzl_Int32 par2data,
                                   Qzl_Int32 par3data, Qzl_Int32) {
    dspInterface* dsp = nullptr;
    Qzl_Happening hap = guardedDsp(subop, istIndexed_init_continuous, ist_diag_TC_update, &dsp);
    if (hap == hap_OK) dsp->writeMeasWindowData(par1data, uint32_t(par2data), uint32_t(par3data));
    return hap;
}

// The state keeps the setting for a channel without an acquisition path
// (channels C and D, or a meter without boards); only a path present is told.
// A refusal writes back into the state what the channel applies.
Qzl_Happening diag_dsp_v2p_corr_stat_c(Qzl_IntAlignStruct* subop, Qzl_Boolean istIndexed_init_continuous,
                                       Qzl_Boolean ist_diag_TC_update, Qzl_Boolean par1data) {
    Channel* c = diag_channel(subop);
    MeasPath* path = c != nullptr ? c->path : nullptr;
    Qzl_Happening hap = diag_busyGuard(istIndexed_init_continuous, ist_diag_TC_update);
    if (hap != hap_OK) {
        if (path != nullptr && path->cwChanProcessing != nullptr && istateHandle != nullptr) {
            Qzl_Boolean applied = path->cwChanProcessing->V2Pcorrection();
            istateHandle->safeWrite(istateHandle, IST_serv_V2P_corrections_stat, &applied, scpi_suffixIndex(subop),
                                    QZL_TYPE_BOOLEAN);
        }
        return hap;
    }
    if (path == nullptr) return hap_OK;
    if (path->dsp != nullptr) path->dsp->write_dspV2PcorrectionOn(par1data != 0);
    if (path->cwChanProcessing != nullptr) path->cwChanProcessing->setV2Pcorrection(par1data != 0);
    return hap_OK;
}

Qzl_Happening diag_dsp_linearity_samples_c(Qzl_IntAlignStruct* subop, Qzl_UInt32 par1data) {
    dspInterface* dsp = dspOf(subop);
    if (dsp == nullptr) return HAP_HARDWARE_MISSING;
    dsp->write_dspLinearitySamples(par1data);
    return hap_OK;
}

// ---- DSP memory words: board 0 (PEEK1, POKE1) or board 1 (PEEK2, POKE2) ----------------------
// A missing reply is answered hap_fail, as the poke does.
Qzl_Happening DiagDspPeekQuery(HardwareManager*, Qzl_UInt32 par1data, Qzl_UInt32 par2data, Qzl_UInt32* resp1data) {
    return peek(0, par1data, par2data, resp1data);
}
Qzl_Happening DiagDspPeekQuery2(HardwareManager*, Qzl_UInt32 par1data, Qzl_UInt32 par2data, Qzl_UInt32* resp1data) {
    return peek(1, par1data, par2data, resp1data);
}
Qzl_Happening DiagDspPokeCmd(HardwareManager*, Qzl_UInt32 par1data, Qzl_UInt32 par2data) {
    return poke(0, par1data, par2data);
}
Qzl_Happening DiagDspPokeCmd2(HardwareManager*, Qzl_UInt32 par1data, Qzl_UInt32 par2data) {
    return poke(1, par1data, par2data);
}

// ---- trigger qualifier count -----------------------------------------------------------------
Qzl_Happening diag_trig_qual_count_c(Is_Handle, Qzl_UInt32, Qzl_IntAlignStruct*) { return hap_OK; }

Qzl_Happening diag_trig_qual_count_q(Qzl_IntAlignStruct* subop, Qzl_UInt32* resp1data,
                                     Qzl_UInt32 istIndexed_trig_qualCount) {
    if (!scpi_isChannel(scpi_suffixIndex(subop))) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istIndexed_trig_qualCount;
    return hap_OK;
}

// ---- raw range ADC ---------------------------------------------------------------------------
Qzl_Happening read_raw_ADC(Qzl_IntAlignStruct* subop, Qzl_Boolean istIndexed_init_continuous, Qzl_Int32* resp1data) {
    if (istIndexed_init_continuous) return HAP_SETTINGS_CONFLICT;
    ChannelAB* c = diag_channelAB(subop);
    if (c == nullptr || c->path == nullptr) return HAP_HARDWARE_MISSING;
    cwProcessingChannel* cw = c->path->cwChanProcessing;
    if (c->mode != PEAK_MODE) {
        *resp1data = cw != nullptr ? cw->getLastCWMeas(false) : 0;
        return hap_OK;
    }
    dspInterface* dsp = c->path->dsp;
    if (dsp != nullptr && dsp->peakContinousOn) dsp->write_dspCaptureContinuousOn(false);
    dspInterface::dsp_raw_meas_t raw{};
    c->InitAndFetchRawMeasurement(&raw);
    const bool upper = cw != nullptr && cw->getCWMeterRange() == METER_RANGE_UPPER;
    *resp1data = Qzl_Int32(upper ? raw.HRangeAver : raw.LRangeAver);
    return hap_OK;
}

Qzl_Happening convert_raw_ADC(Qzl_UInt16 par1data, Qzl_Boolean par2data, Qzl_Boolean par3data,
                              Qzl_GenericEnum istIndexed_sense_sensorMode, Qzl_Boolean istIndexed_init_continuous,
                              Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data) {
    if (istIndexed_init_continuous || istIndexed_sense_sensorMode != 1) return HAP_SETTINGS_CONFLICT;
    Channel* c = diag_channel(subop);
    if (c == nullptr || c->path == nullptr) return HAP_HARDWARE_MISSING;
    *resp1data = c->path->convertRADCtoPower(par1data, par2data != 0, false, par3data != 0);
    return hap_OK;
}

// ---- the sensor image's filters and video bandwidth --------------------------------------------
Qzl_Happening diag_bw_q(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    resp1data->count = 0;
    const bandwidth_settings_t* f = nullptr;
    Qzl_Happening hap = imageFilter(subop, &f);
    if (hap != hap_OK) return hap;
    return printList(f->coeff, f->no_of_coeffs > MAX_COEFFICIENTS ? MAX_COEFFICIENTS : f->no_of_coeffs, "%d",
                     resp1data);
}
Qzl_Happening diag_bw_ncoefficients_q(Qzl_IntAlignStruct* subop, Qzl_UInt16* resp1data) {
    const bandwidth_settings_t* f = nullptr;
    Qzl_Happening hap = imageFilter(subop, &f);
    if (hap == hap_OK) *resp1data = f->no_of_coeffs;
    return hap;
}
Qzl_Happening diag_bw_delay_q(Qzl_IntAlignStruct* subop, Qzl_UInt16* resp1data) {
    const bandwidth_settings_t* f = nullptr;
    Qzl_Happening hap = imageFilter(subop, &f);
    if (hap == hap_OK) *resp1data = f->delay;
    return hap;
}
Qzl_Happening diag_vbw_step_q(Qzl_IntAlignStruct* subop, Qzl_UInt32* resp1data) {
    struct sensor* s = nullptr;
    Qzl_Happening hap = imageOf(subop, true, &s);
    if (hap == hap_OK) *resp1data = videoBandwidthOf(s).freq_step;
    return hap;
}
Qzl_Happening diag_vbw_ncoefficients_q(Qzl_IntAlignStruct* subop, Qzl_UInt16* resp1data) {
    struct sensor* s = nullptr;
    Qzl_Happening hap = imageOf(subop, true, &s);
    if (hap == hap_OK) *resp1data = videoBandwidthOf(s).no_of_points;
    return hap;
}
Qzl_Happening diag_vbw_magnitude_q(Qzl_IntAlignStruct* subop, Qzl_UInt16 par1data, Qzl_Block* resp1data) {
    resp1data->count = 0;
    struct sensor* s = nullptr;
    Qzl_Happening hap = imageOf(subop, true, &s);
    return hap != hap_OK ? hap : vbwTable(videoBandwidthOf(s), par1data, true, resp1data);
}
Qzl_Happening diag_vbw_phase_q(Qzl_IntAlignStruct* subop, Qzl_UInt16 par1data, Qzl_Block* resp1data) {
    resp1data->count = 0;
    struct sensor* s = nullptr;
    Qzl_Happening hap = imageOf(subop, true, &s);
    return hap != hap_OK ? hap : vbwTable(videoBandwidthOf(s), par1data, false, resp1data);
}
Qzl_Happening diag_vbw_comb_magnitude_q(Qzl_IntAlignStruct* subop, Qzl_UInt16 par1data, Qzl_Block* resp1data) {
    resp1data->count = 0;
    return combinedTable(subop, par1data, true, resp1data);
}
Qzl_Happening diag_vbw_comb_phase_q(Qzl_IntAlignStruct* subop, Qzl_UInt16 par1data, Qzl_Block* resp1data) {
    resp1data->count = 0;
    return combinedTable(subop, par1data, false, resp1data);
}

// ---- trace transitions -----------------------------------------------------------------------
Qzl_Happening diag_trace_trans_q(Qzl_IntAlignStruct* subop, Qzl_GenericEnum par1data, Qzl_Block* resp1data) {
    resp1data->count = 0;
    resp1data->blockPtr = reinterpret_cast<Qzl_UInt8*>(tmp_scpi_buff);
    ChannelAB* c = diag_channelAB(subop);
    if (c == nullptr || !diag_hasSensor(c->sensor)) return HAP_HARDWARE_MISSING;
    const int channel = scpi_suffixIndex(subop);
    if (readEnum(IST_sense_speed, channel) == S_FAST_SPEED) return HAP_SETTINGS_CONFLICT;
    if (!signalSource(readEnum(IST_trig_source, channel))) return HAP_SETTINGS_CONFLICT;
    if (!c->dataAvailable || !c->dataValid) return HAP_DATA_CORRUPT_OR_STALE;
    if (par1data > LRES) return hap_illegalParmValue;
    traceTransitionTimes_t t{};
    c->CalculateTraceTransitionPoints(static_cast<trace_type_t>(par1data), &t);
    t.rising_found = 0;
    t.falling_found = 0;
    const float rising = float(c->traceTransitionTimes.rising_found);
    const float falling = float(c->traceTransitionTimes.falling_found);
    std::memcpy(&t.rising_found, &rising, 4);
    std::memcpy(&t.falling_found, &falling, 4);
    putBigWords(reinterpret_cast<Qzl_UInt8*>(tmp_scpi_buff), &t, TRANSITIONS_BYTES);
    resp1data->count = TRANSITIONS_BYTES;
    return hap_OK;
}
