// TRACe[n]: the remote trace of a peak channel (A or B): its state,
// decimation and unit, the captured trace sent as a binary block, the DSP's
// pulse analysis of the displayed trace (transition times and instants,
// pulse widths, separations, periods), the reference levels of that analysis
// and the instants at which the trace crosses a level.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "include/ist_safe_write.h"
#include "qzl/core/scpi_status.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi_conv.h"
#include "src/display/display.h"
#include "src/display/tracectrlwnd.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/meas/maths.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/trace_unit.h"
#include "src/meas/trigger.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/measure_support.h"
#include "src/scpi/result_format.h"
#include "src/scpi/task_buffers.h"
#include "src/scpi/trace_panel_services.h"
#include "src/scpi/trace_support.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr int MAX_EDGES = 10;
constexpr Qzl_UInt32 MRES_POINTS = 1000;
constexpr Qzl_UInt32 CHUNK_POINTS = 256;
constexpr Qzl_UInt32 CHUNK_BYTES = CHUNK_POINTS * 4;  // one half of the response buffer
constexpr int COUNT_FIELD = 11;                      // the byte count's field in the block header
constexpr int CODE_PER_CHANNEL = 256;                // the data query's code: channel x 256 + resolution
constexpr double LEVEL_LOWEST_PERCENT = -25.0, LEVEL_HIGHEST_PERCENT = 125.0;
constexpr double DEF_LOWER_REF = 0.1, DEF_UPPER_REF = 0.9, DEF_DURATION_REF = 0.5;
constexpr int TRACE_WINDOWS = 4;
constexpr int INSTANTS = 10;

static_assert(2 * CHUNK_BYTES <= STANDARD_TMP_SCPI_BUFF_SIZE, "two chunks share the response buffer");

bool cwMode(int c) { return scpi_channel(c)->mode == CW_MODE; }

// The trace state and decimation need a peak sensor on the peak path at the
// normal rate (no sensor: refused at once).
Qzl_Happening traceSwitchRefusal(int c) {
    if (!trace_isPeakSensor(c)) return HAP_HARDWARE_MISSING;
    if ((scpi_channel(c)->sensor->type.type == WEXEL && cwMode(c)) || scpi_channel(c)->speed == S_FAST_SPEED)
        return HAP_SETTINGS_CONFLICT;
    return hap_OK;
}

// The pulse queries read the channel's analysis of a triggered peak capture.
Qzl_Happening pulseChecks(int c) {
    if (!trace_hasSensor(c)) return HAP_HARDWARE_MISSING;
    if (trigger_getAcquisitionMode(channel_t(c)) == ACQ_FREE_RUN || scpi_channel(c)->mode != PEAK_MODE)
        return HAP_SETTINGS_CONFLICT;
    return hap_OK;
}

// The channel's pulse analysis and the number (second suffix, from 0) a
// pulse query asks for.
Qzl_Happening pulseRecord(const Qzl_IntAlignStruct* subop, const traceTransitionTimes_t** t, int* i) {
    int c = 0;
    Qzl_Happening hap = trace_checkChannel(subop, &c);
    if (hap == hap_OK) hap = pulseChecks(c);
    if (hap != hap_OK) return hap;
    *t = &trace_channel(c)->displayTraceTransitionTimes;
    *i = scpi_suffixIndex(subop, 1);
    return hap_OK;
}

using EdgeField = float traceTransition_t::*;

Qzl_Happening edgeQuery(const Qzl_IntAlignStruct* subop, Qzl_Float32* resp, bool rising, EdgeField field) {
    const traceTransitionTimes_t* t = nullptr;
    int i = 0;
    const Qzl_Happening hap = pulseRecord(subop, &t, &i);
    if (hap != hap_OK) return hap;
    const int found = rising ? t->rising_found : t->falling_found;
    const bool there = i >= 0 && i < MAX_EDGES && i < found;
    *resp = there ? (rising ? t->rise[i] : t->fall[i]).*field : 0.0f;
    return hap_OK;
}

bool bothEdges(const traceTransitionTimes_t& t) { return t.rising_found != 0 && t.falling_found != 0; }
bool startsRising(const traceTransitionTimes_t& t) { return t.rise[0].edgeTime < t.fall[0].edgeTime; }
// Entry k of either list exists.
bool edgeAt(int32_t found, int k) { return k >= 0 && k < MAX_EDGES && k < found; }

float width(const traceTransitionTimes_t& t, int i) {
    if (!bothEdges(t) || i < 0 || i >= MAX_EDGES || t.pulseDuration[i] == 0.0f) return TRACE_NOT_A_NUMBER;
    return t.pulseDuration[i];
}

float period(const traceTransitionTimes_t& t, int i) {
    if (!bothEdges(t) || i < 0) return TRACE_NOT_A_NUMBER;
    if (startsRising(t))
        return edgeAt(t.rising_found, i + 1) ? t.rise[i + 1].edgeTime - t.rise[i].edgeTime : TRACE_NOT_A_NUMBER;
    return edgeAt(t.falling_found, i + 1) ? t.fall[i + 1].edgeTime - t.fall[i].edgeTime : TRACE_NOT_A_NUMBER;
}

float separation(const traceTransitionTimes_t& t, int i) {
    if (!bothEdges(t) || i < 0 || i >= MAX_EDGES) return TRACE_NOT_A_NUMBER;
    if (startsRising(t))
        return edgeAt(t.rising_found, i + 1) ? t.rise[i + 1].edgeTime - t.fall[i].edgeTime : TRACE_NOT_A_NUMBER;
    return edgeAt(t.rising_found, i) ? t.rise[i].edgeTime - t.fall[i].edgeTime : TRACE_NOT_A_NUMBER;
}

using PulseValue = float (*)(const traceTransitionTimes_t&, int);

Qzl_Happening pulseQuery(const Qzl_IntAlignStruct* subop, Qzl_Float32* resp, PulseValue value) {
    const traceTransitionTimes_t* t = nullptr;
    int i = 0;
    const Qzl_Happening hap = pulseRecord(subop, &t, &i);
    if (hap == hap_OK) *resp = value(*t, i);
    return hap;
}

float frequency(const traceTransitionTimes_t& t, int i) {
    const float p = period(t, i);
    return p == TRACE_NOT_A_NUMBER ? TRACE_NOT_A_NUMBER : float(1.0 / double(p));
}

float dutyCycle(const traceTransitionTimes_t& t, int i) {
    const float w = width(t, i), p = period(t, i);
    return w == TRACE_NOT_A_NUMBER || p == TRACE_NOT_A_NUMBER ? TRACE_NOT_A_NUMBER : w / p * 100.0f;
}

// The level checks of the reference and instant queries.
Qzl_Happening levelChecks(int c, double percent) {
    if (percent < LEVEL_LOWEST_PERCENT || percent > LEVEL_HIGHEST_PERCENT) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (!trace_hasSensor(c) || !trace_isPeakSensor(c)) return HAP_HARDWARE_MISSING;
    return hap_OK;
}

// A reference level in percent, DEF giving its default (a fraction).
double referenceFraction(const Qzl_Float64* value, Se_DataType type, double def) {
    return type == SE_DATA_DEFAULT || value == nullptr ? def : *value / 100.0;
}

void referencesStored(int c) {
    measConfig_storeCurrentRefPoints();
    Qzl_Int32 channel = c;
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, IST_ist_meas_channel, &channel, 0, QZL_TYPE_I32);
}

// ---- the trace block ---------------------------------------------------------------------------

Qzl_UInt32 tracePoints(const ChannelAB* ch, trace_type_t resolution) {
    switch (resolution) {
        case HRES: return ch->path->dsp->traceParams.numberOfSamples;
        case MRES: return MRES_POINTS;
        case LRES: return Qzl_UInt32(std::max<int32_t>(ch->path->dsp->traceParams.length, 0));
    }
    return 0;
}

// "#", the digit count and the byte count, written buffered.
Qzl_Happening writeBlockHeader(STREAM* out, Qzl_UInt32 bytes) {
    char* head = standard_tmp_scpi_buff;
    Qzl_Index16 start = COUNT_FIELD + 2;
    if (bytes > Qzl_UInt32(INT32_MAX) || scpi_formIntToAscii(bytes, head, &start) != hap_OK || start < 2)
        return hap_formatterError;
    const int digits = COUNT_FIELD + 2 - start;
    if (digits > 9) return hap_formatterError;
    head[--start] = char('0' + digits);
    head[--start] = '#';
    out->vectors->putBlock(out, reinterpret_cast<const Qzl_UInt8*>(head + start), Qzl_Int32(COUNT_FIELD + 2 - start));
    return hap_OK;
}

// (The response buffer is named by its array: the task that runs a transfer
// may not have set up its pointer to it.)
// One chunk from the DSP, each point big-endian; a chunk the DSP does not
// deliver (or delivers short) is sent as not-a-number points, so that the
// block keeps the length its header announced.
void fetchChunk(dspInterface* dsp, bool first, Qzl_UInt32 total, Qzl_UInt32 n, Qzl_UInt8* half) {
    uint32_t words[CHUNK_POINTS];
    const uint32_t missing = std::bit_cast<uint32_t>(TRACE_NOT_A_NUMBER);
    std::fill(words, words + n, missing);
    dspInterface::bigTraceParams_t params{first ? 1u : 0u, total, n};
    if (!dsp->fetchBigTrace(&params, words))
        vantor1_printf(logLevelWarning, "trace block: chunk of %u points not delivered\n", unsigned(n));
    for (Qzl_UInt32 i = 0; i < n; ++i)
        for (int b = 0; b < 4; ++b) half[i * 4 + b] = Qzl_UInt8(words[i] >> (24 - 8 * b));
}

}  // namespace

// Writes the block: 256-point chunks fetched into the two halves of the
// response buffer in turn, each sent unbuffered while the next is fetched.
// A device clear ends the transfer after the chunk in progress.
Qzl_Happening trac_data_capture(STREAM* out, ChannelAB* ch, trace_type_t resolution) {
    const Qzl_UInt32 points = tracePoints(ch, resolution);
    const Qzl_Happening hap = writeBlockHeader(out, points * 4);
    if (hap != hap_OK) return hap;
    dspInterface* dsp = ch->path->dsp;
    auto send = out->vectors->putBlockUnbuff != nullptr ? out->vectors->putBlockUnbuff : out->vectors->putBlock;
    Qzl_UInt8* halves[2] = {reinterpret_cast<Qzl_UInt8*>(standard_tmp_scpi_buff),
                            reinterpret_cast<Qzl_UInt8*>(standard_tmp_scpi_buff) + CHUNK_BYTES};
    int half = 0;
    for (Qzl_UInt32 sent = 0; sent < points && !dsp->device_clear_sent;) {
        const Qzl_UInt32 n = std::min(points - sent, CHUNK_POINTS);
        fetchChunk(dsp, sent == 0, points, n, halves[half]);
        if (dsp->device_clear_sent) break;
        if (out->vectors->putWait != nullptr) out->vectors->putWait(out);
        send(out, halves[half], Qzl_Int32(n * 4));
        half ^= 1;
        sent += n;
    }
    if (out->vectors->putWait != nullptr) out->vectors->putWait(out);
    return hap_OK;
}

// The formatter of TRACe[n][:DATA]?: the slot holds channel x 256 + resolution.
Qzl_Happening trac_data_form_binary(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo*,
                                    const Scpi_SuffixElement*) {
    const int code = int(static_cast<Se_Parm*>(slot)->f32.value);
    const int c = code / CODE_PER_CHANNEL;
    const int resolution = code % CODE_PER_CHANNEL;
    if (resolution < HRES || resolution > LRES) return hap_formatterError;
    ChannelAB* ch = trace_channel(c);
    const bool dsp = ch != nullptr && ch->path != nullptr && ch->path->dsp != nullptr;
    if (dsp) ch->path->dsp->device_clear_sent = false;
    if (!dsp || !trace_hasSensor(c)) return HAP_HARDWARE_MISSING;
    if (!trace_realTriggerSource(c)) return HAP_SETTINGS_CONFLICT;
    if (ch->mode != PEAK_MODE || ch->channel_init_mode != WAIT_MODE) return HAP_SETTINGS_CONFLICT;
    return trac_data_capture(out, ch, trace_type_t(resolution));
}

Qzl_Happening diag_trac_data_form_binary(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo*,
                                         const Scpi_SuffixElement*) {
    const int code = int(static_cast<Se_Parm*>(slot)->f32.value);
    const int resolution = code % CODE_PER_CHANNEL;
    if (resolution < HRES || resolution > LRES) return hap_formatterError;
    ChannelAB* ch = trace_channel(code / CODE_PER_CHANNEL);
    if (ch == nullptr || ch->path == nullptr || ch->path->dsp == nullptr) return HAP_HARDWARE_MISSING;
    ch->path->dsp->device_clear_sent = false;
    return trac_data_capture(out, ch, trace_type_t(resolution));
}

// ---- state, decimation, unit -------------------------------------------------------------------

Qzl_Happening trac_stat_c(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_Boolean) {
    const int c = scpi_suffixIndex(subop);
    if (!scpi_isChannel(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (!trace_hasSensor(c)) return HAP_HARDWARE_MISSING;
    Qzl_Happening refusal = traceSwitchRefusal(c);
    if (!trace_realTriggerSource(c)) refusal = HAP_SETTINGS_CONFLICT;
    if (refusal == hap_OK && trace_channel(c) != nullptr) {
        scpi_sendEventToChannelAndWait(scpi_channel(c), MODE_CHANGE_EVENT);
        return hap_OK;
    }
    if (refusal == hap_OK) refusal = HAP_HARDWARE_MISSING;  // C and D keep no trace
    if (c <= CHANNEL_B) IstSafeWriteBool(IST_trac_stat, 0, c);
    return refusal;
}

Qzl_Happening trac_dec_stat_c(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_Boolean) {
    const int c = scpi_suffixIndex(subop);
    if (!scpi_isChannel(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (!trace_hasSensor(c)) return HAP_HARDWARE_MISSING;
    const Qzl_Happening refusal = traceSwitchRefusal(c);
    if (refusal != hap_OK) return refusal;
    if (trace_channel(c) == nullptr) return HAP_HARDWARE_MISSING;  // C and D keep no trace
    scpi_sendEventToChannelAndWait(scpi_channel(c), MODE_CHANGE_EVENT);
    return hap_OK;
}

Qzl_Happening trac_unit_c(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_GenericEnum istIndexed_trac_unit) {
    int c = 0;
    const Qzl_Happening check = trace_checkChannel(subop, &c);
    if (check != hap_OK) return check;
    Channel* ch = scpi_channel(c);
    Qzl_Happening refusal = hap_OK;
    if (!trace_hasSensor(c) || !trace_isPeakSensor(c)) refusal = HAP_HARDWARE_MISSING;
    else if (cwMode(c)) refusal = HAP_SETTINGS_CONFLICT;
    if (refusal != hap_OK) {
        if (ch != nullptr) writeTraceUnit(ch->traceData.units, c);
        return refusal;
    }
    // Display windows 0 and 2 show the upper trace window, 1 and 3 the lower.
    for (int w = 0; w < TRACE_WINDOWS && display != nullptr && display->updateWindowItem != nullptr; ++w) {
        const MeasWndInst_t* wnd = display->meas_window[w];
        if (wnd != nullptr && wnd->windowType == WND_TRACE && int(fpWindows.traceFeed[w % 2]) == c)
            display->updateWindowItem(display, window_t(w), TRACE_LIMITS_UPDATE);
    }
    if (!ch->traceData.display_traceOn && !ch->traceData.gpib_traceOn) {
        ch->traceData.units = TraceUnit(istIndexed_trac_unit);
    } else {
        ch->dataValidChange(false);
        scpi_sendEventToChannelAndWait(ch, TRIGGER_PARAM_EVENT);
    }
    fpanel_synchronizeTraceScaleFields(channel_t(c));
    sorrel_synchronizeSmallTraceSetupWindow(channel_t(c));
    fullTraceWnd_updateScaleInfo(channel_t(c));
    gtcsWnd_updateScaleInfo(channel_t(c));
    return hap_OK;
}

// TRACe[n][:DATA]? HRES|MRES|LRES: the code the block formatter decodes.
Qzl_Happening trac_data_bin_q(Qzl_IntAlignStruct* subop, Qzl_GenericEnum par1data, Qzl_Float32* resp1data) {
    int c = 0;
    const Qzl_Happening hap = trace_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    if (!istReadBool(IST_trac_stat, c)) return HAP_SETTINGS_CONFLICT;
    *resp1data = Qzl_Float32(c * CODE_PER_CHANNEL + int(par1data));
    return hap_OK;
}

// The front panel's trace-data code answers its parameter.
Qzl_Happening trac_data_q(Qzl_IntAlignStruct*, Qzl_GenericEnum par1data, Qzl_Float32* resp1data) {
    *resp1data = Qzl_Float32(par1data);
    return hap_OK;
}

// ---- pulse analysis ----------------------------------------------------------------------------

Qzl_Happening rise_time_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data) {
    return edgeQuery(subop, resp1data, true, &traceTransition_t::time);
}
Qzl_Happening rise_occurance_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data) {
    return edgeQuery(subop, resp1data, true, &traceTransition_t::edgeTime);
}
Qzl_Happening fall_time_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data) {
    return edgeQuery(subop, resp1data, false, &traceTransition_t::time);
}
Qzl_Happening fall_occurance_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data) {
    return edgeQuery(subop, resp1data, false, &traceTransition_t::edgeTime);
}
Qzl_Happening pulse_width_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data) {
    return pulseQuery(subop, resp1data, width);
}
Qzl_Happening pulse_separation_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data) {
    return pulseQuery(subop, resp1data, separation);
}
Qzl_Happening pulse_period_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data) {
    return pulseQuery(subop, resp1data, period);
}
Qzl_Happening pulse_frequency_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data) {
    return pulseQuery(subop, resp1data, frequency);
}
Qzl_Happening pulse_dutyCycle_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data) {
    return pulseQuery(subop, resp1data, dutyCycle);
}

// TRACe[n]:MEASurement:REFerence? p: the level p % of the way from the base
// to the top, in watts or dBm as the trace.
Qzl_Happening trace_reference(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_Int16* par1data, Qzl_Float32* resp1data) {
    int c = 0;
    Qzl_Happening hap = trace_checkChannel(subop, &c);
    const double percent = par1data != nullptr ? *par1data : 0;
    if (hap == hap_OK) hap = levelChecks(c, percent);
    if (hap == hap_OK) hap = pulseChecks(c);
    if (hap != hap_OK) return hap;
    const traceTransitionTimes_t& t = trace_channel(c)->displayTraceTransitionTimes;
    const double watts = double(t.lowerAve) + percent / 100.0 * (double(t.upperAve) - double(t.lowerAve));
    *resp1data = Qzl_Float32(traceUnitsLogarithmic(readTraceUnit(c)) ? cvtWattsToDbm(watts) : watts);
    return hap_OK;
}

// ---- reference levels --------------------------------------------------------------------------

Qzl_Happening meascfg_instref_c(Qzl_Float64* par1data, Qzl_Float64* par2data, Is_Handle, Qzl_IntAlignStruct* subop,
                                Se_DataType par1type, Se_DataType par2type) {
    int c = 0;
    const Qzl_Happening hap = trace_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    const double lower = referenceFraction(par1data, par1type, DEF_LOWER_REF);
    const double upper = referenceFraction(par2data, par2type, DEF_UPPER_REF);
    if (upper <= lower || lower < 0 || upper > 1.0) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    referencesStored(c);
    IstSafeWriteFloat64(IST_meas_config_ref1_val, lower, c);
    IstSafeWriteFloat64(IST_meas_config_ref2_val, upper, c);
    return hap_OK;
}

Qzl_Happening meascfg_instref_q(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_Float64* resp1data, Qzl_Float64* resp2data) {
    int c = 0;
    const Qzl_Happening hap = trace_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    *resp1data = istReadF64(IST_meas_config_ref1_val, c) * 100.0;
    *resp2data = istReadF64(IST_meas_config_ref2_val, c) * 100.0;
    return hap_OK;
}

Qzl_Happening meascfg_durref_c(Qzl_Float64* par1data, Is_Handle, Qzl_IntAlignStruct* subop, Se_DataType par1type) {
    int c = 0;
    const Qzl_Happening hap = trace_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    const double fraction = referenceFraction(par1data, par1type, DEF_DURATION_REF);
    if (fraction > 1.0 || fraction < 0) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    referencesStored(c);
    IstSafeWriteFloat64(IST_meas_config_durref_val, fraction, c);
    return hap_OK;
}

Qzl_Happening meascfg_durref_q(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_Float64* resp1data) {
    int c = 0;
    const Qzl_Happening hap = trace_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    *resp1data = istReadF64(IST_meas_config_durref_val, c) * 100.0;
    return hap_OK;
}

// TRACe[n]:MEASurement:INSTant:REFerence? p: the ten instants (seconds from
// the trigger) at which the trace crosses p % of the pulse.
Qzl_Happening measinst_ref_q(Qzl_IntAlignStruct* subop, Qzl_Float32* par1data, Qzl_Block* resp1data) {
    int c = 0;
    Qzl_Happening hap = trace_checkChannel(subop, &c);
    const double percent = par1data != nullptr ? *par1data : 0;
    if (hap == hap_OK) hap = levelChecks(c, percent);
    if (hap != hap_OK) return hap;
    if (cwMode(c) || trigger_getAcquisitionMode(channel_t(c)) == ACQ_FREE_RUN) return HAP_SETTINGS_CONFLICT;
    ChannelAB* ch = trace_channel(c);
    if (ch->path == nullptr || ch->path->dsp == nullptr) return HAP_HARDWARE_MISSING;
    dspInterface* dsp = ch->path->dsp;
    dsp->write_trace_inst_values(float(percent / 100.0));
    const float rate = float(ch->trigData.fpga_sample_rate);
    const float samplePeriod = rate > 0.0f ? float(unsigned(ch->trigData.dsp_decimation_rate)) / rate : 0.0f;
    float instants[INSTANTS] = {};
    if (!dsp->fetchTraceInstant(instants, samplePeriod)) return HAP_DATA_CORRUPT_OR_STALE;
    int used = 0;
    for (int i = 0; i < INSTANTS; ++i)
        used += std::snprintf(standard_tmp_scpi_buff + used, STANDARD_TMP_SCPI_BUFF_SIZE - size_t(used), "%s%e", i > 0 ? "," : "",
                              ch->traceData.start + double(instants[i]));
    resp1data->count = used;
    resp1data->blockPtr = reinterpret_cast<Qzl_UInt8*>(standard_tmp_scpi_buff);
    return hap_OK;
}
