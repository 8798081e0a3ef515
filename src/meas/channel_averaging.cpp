// Averaging of a channel's readings: the moving average with automatic
// length by power level and resolution, step detection that restarts the
// average when the input changes, and the measurement speed with the CW
// result period and pre-filter it implies.
#include <cmath>
#include <cstring>

#include "include/channel.h"
#include "qzl/core/int64.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/pit.h"
#include "src/meas/filter.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/common/language_state.h"

namespace {

constexpr int MAX_BREAK_POINTS = 10, LEVELS = 11, RESOLUTIONS = 4;
constexpr int FAST_PERIOD_NUMERATOR_MS = 999;

// The break points of range r that the table holds (at most ten).
int breakPoints(const struct sensor* s, Qzl_UInt16 r) {
    const int nb = s->auto_average_number_of_break_points[r & 1];
    return nb > MAX_BREAK_POINTS ? MAX_BREAK_POINTS : nb;
}

// Level index of `level` against the break points, with the hysteresis
// against the last index; Less(a, b) is a < b in the table's element type.
template <typename Value, typename Less>
int levelIndex(const struct sensor* s, Qzl_UInt16 r, Value level, Value (*element)(const f64_i64_t&), Less less) {
    const int nb = breakPoints(s, r);
    const f64_i64_t* B = s->auto_average_index[r & 1];
    int k;
    if (nb == 0 || less(level, element(B[0]))) {
        k = 0;
    } else if (less(element(B[nb - 1]), level)) {
        k = nb;
    } else {
        k = nb;
        for (int i = 1; i < nb; ++i)
            if (less(level, element(B[i]))) {
                k = i;
                break;
            }
    }
    const int L = s->lastAutoAverageIndex;
    const auto& H = s->auto_average_hysteresis[r & 1];
    if (k == L + 1 && k >= 1 && less(level, element(H[k - 1][0]))) k = L;
    else if (k == L - 1 && k < MAX_BREAK_POINTS && less(element(H[k][1]), level)) k = L;
    return k;
}

Qzl_Int64 asInt64(const f64_i64_t& v) { return v.i64; }
double asDouble(const f64_i64_t& v) { return v.f64; }
bool lessInt64(Qzl_Int64 a, Qzl_Int64 b) { return cmpr64(a, b) < 0; }
bool lessDouble(double a, double b) { return a < b; }

// The table's length at level k, limited to what the main filter's buffer
// holds; 0 when the sensor has no table.
short tableLength(struct sensor* s, Qzl_UInt16 r, int k, resolution_setting_t res, Qzl_UInt16 bufferSize) {
    s->lastAutoAverageIndex = static_cast<uint8_t>(k);
    if (s->auto_average_lengths == nullptr || res >= RESOLUTIONS) return 0;
    uint16_t length = s->auto_average_lengths[((r & 1) * LEVELS + k) * RESOLUTIONS + res];
    if (length > bufferSize) length = bufferSize;
    return static_cast<short>(length);
}

Qzl_Int64 shiftRight(Qzl_Int64 v, int32_t s) { return right64(v, s); }
Qzl_Int64 abs64(Qzl_Int64 v) { return v.msh < 0 ? neg64(v) : v; }

// A double divided by 4 through its exponent field, as the fixed-point
// code does it: a zero (exponent field 0) wraps to a huge value.
double quarterByExponent(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits -= uint64_t(2) << 52;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The 651 emulation in its second filter mode averages less: at most 3
// readings in dB-reference mode, otherwise 16 where 128 was chosen.
short oldModelFilterLength(short length) {
    const LanguageState& state = languageState();
    const Qv651Language* lang = state.qv651;
    if (state.Channel_Mode_65x != 1 || state.currentLang != 1 || lang == nullptr || lang->filter_mode != FILT_MODE_2)
        return length;
    if (lang->mode == dB_ref_units) return length > 3 ? short(3) : length;
    return length == 128 ? short(16) : length;
}

}  // namespace

short ChannelAB::channel_calcFilterLength(Qzl_Int64 meas64, resolution_setting_t resolution,
                                          Qzl_UInt16 sensor_range_index) {
    const int k = levelIndex(sensor, sensor_range_index, meas64, asInt64, lessInt64);
    return tableLength(sensor, sensor_range_index, k, resolution, measFilters[0].mainFilter->ma_buffer_size);
}

short ChannelAB::channel_calcFilterLength_f64(Qzl_Float64 meas64, resolution_setting_t resolution,
                                              Qzl_UInt16 sensor_range_index) {
    const int k = levelIndex(sensor, sensor_range_index, meas64, asDouble, lessDouble);
    return tableLength(sensor, sensor_range_index, k, resolution, measFilters[0].mainFilter->ma_buffer_size);
}

bool ChannelAB::channel_doStepDetection(f64_i64_t meas64, Qzl_Int64 mainFilterResult, filter* miniFilter,
                                        Qzl_UInt16 sensor_range_index) {
    const int r = sensor_range_index & 1;
    const Qzl_Int64 shortAvg = miniFilter->filter64(miniFilter, meas64);
    const Qzl_Int64 diff = sub64(shortAvg, mainFilterResult);
    const miscBlock_t& misc = sensor->eepromRamImage.misc;
    const bool solban = sensor->type.series == T_SERIES && sensor->type.type == SOLBAN;
    const bool aboveSolbanLevel = cmpr64(shortAvg, sensor->step_detect_change_level) > 0;
    Qzl_Int64 m = sensor->auto_average_index[r][0].i64;
    int32_t s = 3;
    if (sensor->type.series == T_SERIES && misc.stepDetectParamsSpecified) {
        m = misc.stepDetectModeChangeLevel[r];
        s = solban && !aboveSolbanLevel ? 0 : misc.stepDetectThresholdShifts[r];
    } else if (sensor->type.series == T_SERIES) {
        s = solban ? (aboveSolbanLevel ? 3 : 0) : 2;
    }
    const Qzl_Int64 t = cmpr64(shortAvg, m) < 0 ? shiftRight(m, s) : shiftRight(mainFilterResult, s);
    return cmpr64(abs64(diff), abs64(t)) > 0;
}

bool ChannelAB::channel_doStepDetection_f64(f64_i64_t meas64, f64_i64_t mainFilterResult, filter* miniFilter,
                                            Qzl_UInt16 sensor_range_index) {
    f64_i64_t shortAvg;
    shortAvg.i64 = miniFilter->filter64(miniFilter, meas64);
    const double diff = shortAvg.f64 - mainFilterResult.f64;
    const double m = sensor->auto_average_index[sensor_range_index & 1][0].f64;
    const double t = quarterByExponent(shortAvg.f64 < m ? m : mainFilterResult.f64);
    return std::fabs(diff) > std::fabs(t);
}

void ChannelAB::followFilterLength(filter* main, Qzl_UInt16 length) {
    if (length == 0 || length == main->ma_length) return;
    main->change_length(main, length);
    Qzl_Int32 count = length;
    if (istateHandle != nullptr)
        istateHandle->safeWrite(istateHandle, IST_sense_average_count, &count, channel, QZL_TYPE_I32);
    if (mode != CW_MODE) return;
    const CW_filter_mode_t cwMode = path->cwParams().filter_mode;
    if (length >= filter_length_bp_for_DSP && cwMode != CW_FILTER_SLOW) path->CWSetSlowFilter(sensor->chop_freq);
    if (length < filter_length_bp_for_DSP && cwMode != CW_FILTER_FAST)
        path->CWSetFastFilter(cw_normal_mode_speed, sensor->chop_freq);
}

Qzl_Int64 ChannelAB::channel_doFilteringAndStepDetect(Qzl_Int64 meas64, Qzl_Int16 meas_num,
                                                      Qzl_UInt16 sensor_range_index) {
    measFilters_t& pair = measFilters[meas_num & (GATES - 1)];
    const bool doubles = measFilters[0].mainFilter->filter_type == FILTER_FLOAT64;
    f64_i64_t reading;
    reading.i64 = meas64;
    f64_i64_t main;
    main.i64 = pair.mainFilter->filter64(pair.mainFilter, reading);
    const bool stepDetectionRuns = !(istReadEnum(IST_trig_delay_auto, channel) != 0 && channel_init_mode != CONTINUOUS_MODE);
    if (stepDetectionRuns && istReadBool(IST_sense_average_sdet, channel)) {
        const bool step = doubles ? channel_doStepDetection_f64(reading, main, pair.miniFilter, sensor_range_index)
                                  : channel_doStepDetection(reading, main.i64, pair.miniFilter, sensor_range_index);
        if (step) {
            pair.mainFilter->clear(pair.mainFilter);
            main.i64 = pair.mainFilter->filter64(pair.mainFilter, reading);
            if (mode == CW_MODE) restartCWProcessing(true);
        }
    }
    if (istReadBool(IST_sense_average_count_auto, channel)) {
        const auto res = static_cast<resolution_setting_t>(istReadEnum(IST_channel_resolution_setting, channel));
        const short length = doubles ? channel_calcFilterLength_f64(reading.f64, res, sensor_range_index)
                                     : channel_calcFilterLength(reading.i64, res, sensor_range_index);
        followFilterLength(pair.mainFilter, static_cast<Qzl_UInt16>(oldModelFilterLength(length)));
    }
    return main.i64;
}

void ChannelAB::swapTemperatureCallout(bool on) {
    if (pit == nullptr) return;
    pit->disable_interrupt(pit);
    pit_callout_t callout = pit->nullCallout;
    if (on) callout = channel == CHANNEL_A ? channel_signalChATempUpdate : channel_signalChBTempUpdate;
    if (channel == CHANNEL_A) pit->intCallout_chA = callout;
    else pit->intCallout_chB = callout;
    pit->enable_interrupt(pit);
}

void ChannelAB::cwSpeedChange(measurement_speed_t requested) {
    const bool tSeries = sensor->type.series == T_SERIES;
    if (requested == S_FAST_SPEED && speed != S_FAST_SPEED) {
        path->CWSetFilterOff();
        swapTemperatureCallout(false);
        speed = S_FAST_SPEED;
        path->cwParams().resultsBufferSize = 1;
        trigData.fmode_trig_count = istReadU16(IST_trig_count, channel, 1);
        battery_setAccess(false);
        path->CWUpdateParams();
        const uint16_t chop = sensor->chop_freq != 0 ? sensor->chop_freq : 440;   // chosen: the T-Series rate
        channel_setDSPtimer(FAST_PERIOD_NUMERATOR_MS / chop);
    } else if (requested != S_FAST_SPEED) {
        path->cwParams().resultsBufferSize = 1;
        path->CWUpdateParams();
        setMeasSpeed(cw_normal_mode_speed);
        battery_setAccess(true);
        const CW_filter_mode_t cwMode = path->cwParams().filter_mode;
        if (!istReadBool(IST_sense_average_state, channel)) path->CWSetFastFilter(cw_normal_mode_speed, sensor->chop_freq);
        else if (measFilters[0].mainFilter->ma_length >= filter_length_bp_for_DSP) {
            if (cwMode != CW_FILTER_SLOW) path->CWSetSlowFilter(sensor->chop_freq);
        } else {
            path->CWSetFastFilter(cw_normal_mode_speed, sensor->chop_freq);
        }
        if (tSeries) swapTemperatureCallout(true);
        speed = requested;
    }
    restartCWProcessing(true);
}

void ChannelAB::peakSpeedChange(measurement_speed_t requested) {
    if (requested == S_FAST_SPEED && speed == S_FAST_SPEED) return;
    if (requested == S_FAST_SPEED) {
        battery_setAccess(false);
        speed = S_FAST_SPEED;
        channel_offAllGatesPerpetual();
        channel_setUpPeakTriggerParams(trigger_getAcquisitionMode(channel), NOT_DOING_PEAK_ZERO, channel_init_mode);
        return;
    }
    speed = requested;
    channel_setUpPeakTriggerParams(trigger_getAcquisitionMode(channel), NOT_DOING_PEAK_ZERO, channel_init_mode);
    if (sensor->type.series == T_SERIES) swapTemperatureCallout(true);
    battery_setAccess(true);
}

void ChannelAB::channel_speedChange() {
    const auto senseSpeed = static_cast<measurement_speed_t>(istReadEnum(IST_sense_speed, channel));
    if (senseSpeed != NORMAL_SPEED && senseSpeed != DOUBLE_SPEED && senseSpeed != S_FAST_SPEED) {
        handle_assert_error("(senseSpeed == NORMAL_SPEED) || (senseSpeed == DOUBLE_SPEED) || (senseSpeed == S_FAST_SPEED)",
                            "src/meas/channel_averaging", __LINE__);
        return;
    }
    dataValidChange(false);
    if (mode == CW_MODE) cwSpeedChange(senseSpeed);
    else if (mode == PEAK_MODE) peakSpeedChange(senseSpeed);
}
