#include "src/meas/predefined_setups.h"

#include <cmath>

#include "include/channel.h"
#include "platform/kernel.h"
#include "qzl/core/istate.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/scum.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "qzl/core/os_wrap.h"
#include "src/display/display.h"
#include "src/fpanel/fp2proc.h"
#include "src/hardware/pit.h"
#include "src/meas/calculate.h"
#include "src/meas/mp.h"
#include "src/meas/predefined_setups_table.h"
#include "src/meas/sensor.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/calculate_ceng.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_haps.h"

namespace {

constexpr const char* ASSERT_FILE = "src/meas/predefinedsetups";
constexpr int POPUP_STEPS = 10;
constexpr int POPUP_STEP_US = 250000;

// ---- the safe-write family ----------------------------------------------------------------

void IstSafeWrite(const Is_IdStruct* isid, const void* value, Is_Index index, Qzl_Type type) {
    if (Is_Handle is = istateHandle; is != nullptr) is->safeWrite(is, isid, value, index, type);
}
void IstSafeWriteBool(const Is_IdStruct* isid, Qzl_Boolean v, Is_Index index) {
    IstSafeWrite(isid, &v, index, QZL_TYPE_BOOLEAN);
}
void IstSafeWriteEnum(const Is_IdStruct* isid, Qzl_GenericEnum v, Is_Index index) {
    IstSafeWrite(isid, &v, index, QZL_TYPE_ENUM);
}
void IstSafeWriteFloat64(const Is_IdStruct* isid, Qzl_Float64 v, Is_Index index) {
    IstSafeWrite(isid, &v, index, QZL_TYPE_F64);
}
void IstSafeWriteInt32(const Is_IdStruct* isid, Qzl_Int32 v, Is_Index index) {
    IstSafeWrite(isid, &v, index, QZL_TYPE_I32);
}
void IstSafeWriteUint8(const Is_IdStruct* isid, Qzl_UInt8 v, Is_Index index) {
    IstSafeWrite(isid, &v, index, QZL_TYPE_U8);
}
void IstSafeWriteUint16(const Is_IdStruct* isid, Qzl_UInt16 v, Is_Index index) {
    IstSafeWrite(isid, &v, index, QZL_TYPE_U16);
}

template <typename T>
T safeRead(const Is_IdStruct* isid, Is_Index index, Qzl_Type type, T fallback) {
    T v = fallback;
    if (Is_Handle is = istateHandle; is != nullptr) is->safeRead(is, isid, &v, index, type);
    return v;
}

// ---- sensors ------------------------------------------------------------------------------

struct sensor* sensorOf(int channel) { return channels[channel] != nullptr ? channels[channel]->sensor : nullptr; }

bool absent(const struct sensor* s) { return s == nullptr || s->type.series == NO_SENSOR; }
bool isWexel(const struct sensor* s) { return s != nullptr && s->type.series == T_SERIES && s->type.type == WEXEL; }
bool isDorrit(const struct sensor* s) { return s != nullptr && s->type.series == T_SERIES && s->type.type == DORRIT; }

// The support flag of the wexel model's group; true for a model of no group.
bool supported(const Preset_t& p, wexelModel_t model) {
    switch (model) {
    case WEXEL_T4121A:
    case WEXEL_T4125A: return p.T4121A_25A_support;
    case WEXEL_T4122A:
    case WEXEL_T4126A: return p.T4122A_26A_support;
    case WEXEL_T4123A:
    case WEXEL_T4127A: return p.T4123A_27A_support;
    default: return true;
    }
}

// ---- the steps of a setup -----------------------------------------------------------------

void PresetT412xVideoBw(wexelModel_t model_type, const T412xVideoBw_t& vbw, Qzl_UInt16 channel) {
    switch (model_type) {
    case WEXEL_T4121A:
    case WEXEL_T4125A: IstSafeWriteEnum(IST_sense_videoBW, vbw.T4121A_25A, channel); break;
    case WEXEL_T4122A:
    case WEXEL_T4126A: IstSafeWriteEnum(IST_sense_videoBW, vbw.T4122A_26A, channel); break;
    case WEXEL_T4123A:
    case WEXEL_T4127A: IstSafeWriteEnum(IST_sense_videoBW, vbw.T4123A_27A, channel); break;
    default: break;
    }
}

void PresetGates(const GatePreset_t (&gates)[4], Qzl_UInt16 channel) {
    for (int g = 0; g < 4; ++g) {
        IstSafeWriteFloat64(IST_sense_timeGatingStart, gates[g].start, channel * 4 + g);
        IstSafeWriteFloat64(IST_sense_timeGatingLength, gates[g].length, channel * 4 + g);
    }
}

void PresetChannelTrigger(const TriggerChannelPreset_t& trigger, Qzl_GenericEnum primaryChannel, Qzl_UInt16 channel) {
    IstSafeWriteEnum(IST_trig_source, trigger.source == PRIMARY ? primaryChannel : trigger.source, channel);
    IstSafeWriteBool(IST_init_continuous, trigger.initCont, channel);
}

void PresetCommonTrigger(const TriggerCommonPreset_t& trigger) {
    IstSafeWriteEnum(IST_trig_level_auto, trigger.autoLevel, 0);
    IstSafeWriteFloat64(IST_trig_level, trigger.level, 0);
    IstSafeWriteEnum(IST_trig_slope, trigger.slope, 0);
    IstSafeWriteFloat64(IST_trig_delay, trigger.delay, 0);
    IstSafeWriteFloat64(IST_trig_holdoff, trigger.holdoff, 0);
    IstSafeWriteFloat64(IST_trig_hysteresis,
                        trigger.autoLevel == TRIG_NORM ? std::pow(10.0, trigger.hysteresis / 10) : trigger.hysteresis, 0);
    IstSafeWriteBool(IST_trig_output, trigger.output, 0);
}

// Ten divisions each way; the vertical one stored as the power in watts
// whose dBm value is the decibels per division.
void PresetChannelTrace(const TraceChannelPreset_t& trace, Qzl_UInt16 channel) {
    IstSafeWriteFloat64(IST_sense_traceStart, trace.start, channel);
    IstSafeWriteFloat64(IST_sense_traceLength, trace.length, channel);
    IstSafeWriteFloat64(IST_sense_traceXScaleDiv, trace.length / 10, channel);
    IstSafeWriteFloat64(IST_sens_trac_lim_upp, trace.max, channel);
    IstSafeWriteFloat64(IST_sens_trac_lim_low, trace.min, channel);
    double dBmax = 10 * std::log10(trace.max * 1000);
    double dBmin = 10 * std::log10(trace.min * 1000);
    IstSafeWriteFloat64(IST_sense_traceYScaleDiv, std::pow(10.0, ((dBmax - dBmin) / 10) / 10) / 1000, channel);
}

void updateMeasConfigData2DSP(int index) {
    pell_printf("need to update DSP\n");
    double ref1 = safeRead<Qzl_Float64>(IST_meas_config_ref1_val, index, QZL_TYPE_F64, 0);
    double ref2 = safeRead<Qzl_Float64>(IST_meas_config_ref2_val, index, QZL_TYPE_F64, 0);
    double durref = safeRead<Qzl_Float64>(IST_meas_config_durref_val, index, QZL_TYPE_F64, 0);
    Channel* c = channels[index];
    if (c != nullptr && c->path != nullptr && c->path->dsp != nullptr) c->path->dsp->write_trace_ref_values(ref1, ref2, durref);
}

void PresetTracePulseRefLvl(const RefLevel_t& measConfig, Qzl_UInt16 channel) {
    if (measConfig.traceRefLvl1 != KEEP_LEVEL) IstSafeWriteFloat64(IST_meas_config_ref1_val, measConfig.traceRefLvl1, channel);
    if (measConfig.traceRefLvl2 != KEEP_LEVEL) IstSafeWriteFloat64(IST_meas_config_ref2_val, measConfig.traceRefLvl2, channel);
    if (measConfig.pulseDurRefLvl != KEEP_LEVEL)
        IstSafeWriteFloat64(IST_meas_config_durref_val, measConfig.pulseDurRefLvl, channel);
    updateMeasConfigData2DSP(channel);
}

void PresetWindowFormat(const WindowFmtPreset_t& wnd_fmt) {
    IstSafeWriteEnum(IST_disp_wind_form, wnd_fmt.upper, 0);
    IstSafeWriteEnum(IST_disp_wind_form, wnd_fmt.lower, 1);
}

// The channel's settings; true when a fitted wexel's video bandwidth is too
// low for the setup.
bool applyChannel(const Preset_t& p, int c, Qzl_GenericEnum primary, const struct sensor* priChSensor) {
    const struct sensor* s = sensorOf(c);
    bool warn = false;
    IstSafeWriteFloat64(IST_conf_frequency, p.frequency, c);
    IstSafeWriteInt32(IST_meas_freq, static_cast<Qzl_Int32>(p.frequency / 1000), c);
    IstSafeWriteEnum(IST_sense_sensorMode, p.sensorMode, c);
    if (isWexel(s)) {
        PresetT412xVideoBw(s->wexelModel, p.t412xVideoBW, c);
        warn = !supported(p, s->wexelModel);
    } else if (isDorrit(s)) {
        IstSafeWriteEnum(IST_sense_videoBW, p.videoBW_K2210, c);
    } else if (priChSensor != nullptr) {
        PresetT412xVideoBw(priChSensor->wexelModel, p.t412xVideoBW, c);
    }
    Qzl_GenericEnum vbw = safeRead<Qzl_GenericEnum>(IST_sense_videoBW, c, QZL_TYPE_ENUM, VIDEO_BW_OFF);
    if (vbw != VIDEO_BW_OFF) IstSafeWriteEnum(IST_sense_lastVideoBW, vbw, c);
    PresetGates(p.gates, c);
    if (!isDorrit(s)) IstSafeWriteEnum(IST_range_setting, p.range, c);
    IstSafeWriteBool(IST_sense_average_state, p.avgState, c);
    IstSafeWriteBool(IST_sense_average_count_auto, p.avgCountAuto, c);
    IstSafeWriteEnum(IST_filterMode, p.filterMode, c);
    if (!p.avgCountAuto) IstSafeWriteInt32(IST_sense_average_count, static_cast<Qzl_Int32>(p.avgCount), c);
    IstSafeWriteBool(IST_sense_videoAvgState, p.videoAvg, c);
    if (p.videoAvg) IstSafeWriteUint16(IST_sense_videoAvgCount, p.videoAvgCount, c);
    IstSafeWriteBool(IST_sense_average_sdet, p.stepDetect, c);
    PresetChannelTrigger(p.channelTrigger, primary, c);
    PresetCommonTrigger(p.commonTrigger);
    PresetChannelTrace(p.channelTrace, c);
    PresetTracePulseRefLvl(p.tracePulseRefLvl, c);
    return warn;
}

Qzl_GenericEnum resolve(Qzl_GenericEnum v, Qzl_GenericEnum primary, Qzl_GenericEnum secondary) {
    return v == PRIMARY ? primary : v == SECONDARY ? secondary : v;
}

void applyLines(const CalcPreset_t (&calc)[4], const MeasPreset_t (&meas)[4], Qzl_GenericEnum primary,
                Qzl_GenericEnum secondary) {
    for (int w = UPPER_WINDOW; w <= LOWER_BOTTOM_WINDOW; ++w) {
        if (calc[w].feedChannel != DEFAULT)
            IstSafeWriteEnum(IST_calc_feedChannel, resolve(calc[w].feedChannel, primary, secondary), 2 * w);
        if (calc[w].function != DEFAULT) {
            Qzl_GenericEnum function = resolve(calc[w].function, primary, secondary);
            IstSafeWriteEnum(IST_function, function, w);
            calc_math_expr_update_forFunction(static_cast<function_t>(function), static_cast<window_t>(w));
        }
        IstSafeWriteEnum(IST_calc_measMode, meas[w].measMode, 2 * w);
        IstSafeWriteUint8(IST_calc_gateNumber, meas[w].gateNo, 2 * w);
    }
}

void reportBandwidth(const bool (&bwWarning)[NUMBER_OF_CHANNELS], Qzl_Boolean fpRequest) {
    const char* text = bwWarning[CHANNEL_A] && bwWarning[CHANNEL_B]
                           ? "Higher bandwidth sensor required on channel A and B. Measurements on channel A and B may be inaccurate"
                       : bwWarning[CHANNEL_A] ? "Higher bandwidth sensor required on channel A. Measurements on channel A may be inaccurate"
                       : bwWarning[CHANNEL_B] ? "Higher bandwidth sensor required on channel B. Measurements on channel B may be inaccurate"
                                              : nullptr;
    if (text == nullptr) return;
    if (hrScpiHandle != nullptr) hrScpiHandle->writeString(hrScpiHandle, HAP_HARDWARE_MISSING, "%s", text);
    if (!fpRequest) return;
    fp_Keyboard_Tag* keyboard = display != nullptr ? display->keyboard : nullptr;
    if (keyboard != nullptr) {
        keyboard->disable(keyboard);
        keyboard->disablePreset(keyboard);
    }
    requestPopUp(ATTENTION_TITLE, bwWarning[CHANNEL_A] && bwWarning[CHANNEL_B]
                                      ? "Higher B/W sensors\nrequired. Measurements\n may be inaccurate"
                                      : "Higher B/W sensor\nrequired. Measurements\n may be inaccurate");
    uint32_t ticks = pit != nullptr ? pit->ticksPer_uS(pit, POPUP_STEP_US)
                                    : static_cast<uint32_t>(uint64_t(sysClkRateGet()) * POPUP_STEP_US / 1000000);
    for (int i = 0; i < POPUP_STEPS; ++i) os_delay(ticks);
    restorePopUpArea();
    if (keyboard != nullptr) {
        keyboard->clearFifo(keyboard);
        keyboard->enable(keyboard);
        keyboard->enablePreset(keyboard);
    }
}

}  // namespace

bool predefinedSetups_sensorFitted() {
    for (int c : {CHANNEL_A, CHANNEL_B})
        if (isWexel(sensorOf(c)) || isDorrit(sensorOf(c))) return true;
    return false;
}

void predefinedSetups_preset(commsPresets_t commsPreset, Qzl_Boolean fpRequest) {
    bool bwWarning[NUMBER_OF_CHANNELS] = {};
    const struct sensor* a = sensorOf(CHANNEL_A);
    Qzl_GenericEnum primary = !absent(a) && (isWexel(a) || isDorrit(a)) ? CHANNEL_A : CHANNEL_B;
    Qzl_GenericEnum secondary = primary == CHANNEL_A ? CHANNEL_B : CHANNEL_A;
    const struct sensor* priChSensor = sensorOf(primary);
    const struct sensor* secChSensor = sensorOf(secondary);
    if (commsPreset == DEF_PRESET) return;
    if (commsPreset > g_numPresets) {
        handle_assert_error("commsPreset <= g_numPresets", ASSERT_FILE, __LINE__);
        return;
    }
    const Preset_t& p = g_presets[commsPreset - 1];
    if (p.preset != commsPreset) {
        handle_assert_error("preset.preset == commsPreset", ASSERT_FILE, __LINE__);
        return;
    }
    for (int c = CHANNEL_A; c < NUMBER_OF_CHANNELS; ++c) {
        const struct sensor* s = sensorOf(c);
        if (absent(s) || isWexel(s) || isDorrit(s)) bwWarning[c] = applyChannel(p, c, primary, priChSensor);
    }
    if (absent(secChSensor)) {
        applyLines(p.CalcNoSensor, p.MeasNoSensor, primary, secondary);
        PresetWindowFormat(p.WndNoSensor);
    } else if (isWexel(secChSensor) || isDorrit(secChSensor)) {
        applyLines(p.CalcWexelDorrit, p.MeasWexelDorrit, primary, secondary);
        PresetWindowFormat(p.WndWexelDorrit);
    } else {
        applyLines(p.CalcNotWexelDorrit, p.MeasNotWexelDorrit, primary, secondary);
        PresetWindowFormat(p.WndNotWexelDorrit);
    }
    IstSafeWriteEnum(IST_disp_traceFeed, primary == CHANNEL_A ? TRACE_FEED_CHA : TRACE_FEED_CHB, 0);
    reportBandwidth(bwWarning, fpRequest);
}
