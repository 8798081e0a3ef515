// DIAGnostic state dumps for service: a channel's settings, its measurement
// and trigger states, the kind and position of its sensor, the firmware build
// date, and the diagnostic variables read and written by number.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "include/channel.h"
#include "qzl/core/int64.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "src/meas/trigger.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/task_buffers.h"
#include "src/utils/version.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr Qzl_GenericEnum SETVAR_LAST = 18;
constexpr double PEAK_ZERO_SCALE = 2147483648.0;   // 31 fraction bits
constexpr int CAL_CHAR_SHIFT = 9;

// The answer text in the task's buffer, cut to it (the buffer itself: its
// pointer scpi_resp_str is not yet set in a task whose first answer this is).
void answer(Qzl_Block* resp, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(standard_tmp_scpi_buff, STANDARD_TMP_SCPI_BUFF_SIZE, format, args);
    va_end(args);
    if (n < 0) n = 0;
    if (n >= static_cast<int>(STANDARD_TMP_SCPI_BUFF_SIZE)) n = STANDARD_TMP_SCPI_BUFF_SIZE - 1;
    resp->blockPtr = reinterpret_cast<Qzl_UInt8*>(standard_tmp_scpi_buff);
    resp->count = n;
}

Channel* channelOf(const Qzl_IntAlignStruct* subop) {
    int c = scpi_suffixIndex(subop);
    return scpi_isChannel(c) ? channels[c] : nullptr;
}

const char* triggerStateName(int state) {
    switch (state) {
        case TRIGGER_IDLE: return "IDLE";
        case TRIGGER_SINGLE_SHOT: return "SINGLE_SHOT";
        default: return "CONTINUOUS";
    }
}

const char* const shortTypeNames[] = {"A", "B", "D", "H", "X", "Kesto", "Virna", "Wexel", "Dorrit", "Solban"};
const char* const longTypeNames[] = {"A-type", "B-type", "D-type", "H-type", "X-type (ET)",
                                     "Kesto",  "Virna",  "Wexel",  "Dorrit", "Solban"};
constexpr int NAMED_TYPES = sizeof shortTypeNames / sizeof shortTypeNames[0];

const char* typeName(const char* const (&names)[NAMED_TYPES], sensor_type_t type, const char* other) {
    int t = static_cast<int>(type);
    return t >= 0 && t < NAMED_TYPES ? names[t] : other;
}

bool hasSensor(const Channel* c) { return c != nullptr && c->sensor != nullptr && c->sensor->type.series != NO_SENSOR; }

bool isTSeries(const struct sensor* s, sensor_type_t type) {
    return s->type.series == T_SERIES && s->type.type == type;
}

// ---- the variables by selector ------------------------------------------------------------

// Where selector 2's calibration offset lives for the sensor.
uint32_t* calOffset(struct sensor* s) {
    eepromRamImage& image = s->eepromRamImage;
    if (s->type.series != T_SERIES) return &image.formatDependent.qv622x.cal_offset;
    if (s->type.eeprom_format == 4) return &image.formatDependent.format4.V2P_table[CW_MODE].cal_offset[0];
    return &image.formatDependent.format123.V2P_table.cal_offset;
}

double gainRatio(const Channel* c) {
    const struct sensor* s = c->sensor;
    float inverted = c->path != nullptr ? c->path->invertedGainRatio() : 0.0f;
    if (s == nullptr || s->type.series == NO_SENSOR) return inverted;
    if (s->type.series != T_SERIES) return s->gain_ratio;
    if (s->type.eeprom_format == 4 || s->type.eeprom_format == 5) return inverted;
    return s->eepromRamImage.formatDependent.format123.V2P_table.gain_ratio;
}

bool channelIndexed(int c) { return c == CHANNEL_A || c == CHANNEL_B; }

Qzl_Happening writeState(const Is_IdStruct* item, int index, const void* value, Qzl_Type type) {
    if (istateHandle == nullptr) return hap_fail;
    return istateHandle->safeWrite(istateHandle, item, value, index, type);
}

Qzl_Happening setVariable(Channel* c, int index, Qzl_GenericEnum selector, Qzl_Float64 value) {
    if (selector == 0) {
        c->cwMeas.cwData.average = value;
        return hap_OK;
    }
    if (selector == 5 || selector == 17) {
        if (!channelIndexed(index)) return HAP_HARDWARE_MISSING;
        if (selector == 5) {
            Qzl_Int32 v = static_cast<Qzl_Int32>(value);
            return writeState(IST_raw_adc, index, &v, QZL_TYPE_I32);
        }
        Qzl_Float32 v = static_cast<Qzl_Float32>(value);
        return writeState(IST_dorritPathGain, index, &v, QZL_TYPE_F32);
    }
    if (selector == 18) {
        Qzl_UInt16 v = static_cast<Qzl_UInt16>(value);
        return writeState(IST_diag_TC_threshold, 0, &v, QZL_TYPE_U16);
    }
    struct sensor* s = c->sensor;
    if (s == nullptr) return HAP_HARDWARE_MISSING;
    SensorControl* control = s->sensorControl;
    switch (selector) {
        case 2: *calOffset(s) = static_cast<uint32_t>(value); return hap_OK;
        case 6: s->range = value == 0.0 ? RANGE_LOWER : RANGE_UPPER; return hap_OK;
        case 7: s->zero_lower_range = static_cast<int32_t>(value); return hap_OK;
        case 8: s->zero_upper_range = static_cast<int32_t>(value); return hap_OK;
        case 13:
            s->eepromRamImage.cal_char[0] = qzl_mki64(static_cast<int64_t>(value) * (int64_t{1} << CAL_CHAR_SHIFT));
            return hap_OK;
        case 14: case 15: case 16: {
            if (control == nullptr) return HAP_HARDWARE_MISSING;
            float* field = selector == 14 ? &control->temperatureVTherm
                         : selector == 15 ? &control->refVoltage : &control->VPADcheck;
            *field = static_cast<float>(value);
            return hap_OK;
        }
        default: return hap_illegalParmValue;   // 1, 3, 4, 9 to 12 are read only
    }
}

Qzl_Happening getVariable(const Channel* c, Qzl_GenericEnum selector, Qzl_Float64* out, Qzl_Int32 rawAdc,
                          Qzl_Float32 dorritPathGain, Qzl_UInt16 tcThreshold) {
    switch (selector) {
        case 0: *out = c->cwMeas.cwData.average; return hap_OK;
        case 1: *out = gainRatio(c); return hap_OK;
        case 5: *out = rawAdc; return hap_OK;
        case 17: *out = dorritPathGain; return hap_OK;
        case 18: *out = tcThreshold; return hap_OK;
        default: break;
    }
    struct sensor* s = c->sensor;
    if (s == nullptr) return HAP_HARDWARE_MISSING;
    const SensorControl* control = s->sensorControl;
    switch (selector) {
        case 2: *out = static_cast<double>(*calOffset(s)); return hap_OK;
        case 3: case 4:
            if (!isTSeries(s, WEXEL)) return HAP_HARDWARE_MISSING;
            *out = s->eepromRamImage.formatDependent.format4.V2P_table[PEAK_MODE].cal_offset[selector - 3];
            return hap_OK;
        case 6:
            if (isTSeries(s, DORRIT)) return HAP_HARDWARE_MISSING;
            *out = s->range == RANGE_LOWER ? 0.0 : 1.0;
            return hap_OK;
        case 7: *out = s->zero_lower_range; return hap_OK;
        case 8: *out = s->zero_upper_range; return hap_OK;
        case 9: case 10: case 11: case 12: {
            if (!isTSeries(s, WEXEL)) return HAP_HARDWARE_MISSING;
            int n = selector - 9;
            *out = s->peak_zero[n / 2][n % 2] / PEAK_ZERO_SCALE;
            return hap_OK;
        }
        case 13: *out = static_cast<double>(qzl_i64(s->eepromRamImage.cal_char[0])); return hap_OK;
        case 14: case 15: case 16:
            if (control == nullptr) return HAP_HARDWARE_MISSING;
            *out = selector == 14 ? control->temperatureVTherm
                 : selector == 15 ? control->refVoltage : control->VPADcheck;
            return hap_OK;
        default: return hap_illegalParmValue;
    }
}

}  // namespace

void settings(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data, Qzl_Float64 cal_cfac, Qzl_Float64 cal_rcf,
              Qzl_Int32 meas_freq, Qzl_Float64 conf_frequency, Qzl_GenericEnum meas_units,
              Qzl_Boolean init_continuous, Qzl_GenericEnum trig_source, Qzl_UInt16 window_resolution,
              Qzl_GenericEnum trig_delay_auto) {
    answer(resp1data,
           "                  CHANNEL %s ***...\n"
           "                  cal_factor        = %.3f\n"
           "                  cal_rcf           = %.3f\n"
           "                  meas_freq         = %d\n"
           "                  conf_frequency    = %e\n"
           "                  meas_units        = %s\n"
           "                  init_continuous   = %s\n"
           "                  trig_source       = %s\n"
           "                  trig_delay_auto   = %s\n"
           "                  window resolution = %d\n",
           subop->levelValues[0] == 1 ? "0" : "1", cal_cfac, cal_rcf, static_cast<int>(meas_freq), conf_frequency,
           meas_units == 0 ? "watts" : "dBm", init_continuous ? "ON" : "OFF",
           trig_source == 0 ? "BUS" : "IMMEDIATE", trig_delay_auto == 0 ? "OFF" : "ON",
           static_cast<int>(window_resolution));
}

void states(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    const Channel* c = channelOf(subop);
    const char* mode = c != nullptr && c->channel_init_mode == CONTINUOUS_MODE ? "CONTINUOUS" : "WAIT";
    const TriggerInst_t* t = c != nullptr ? c->trigger : nullptr;
    const struct sensor* s = c != nullptr ? c->sensor : nullptr;
    const char* sensorName = s == nullptr ? "No Sensor" : typeName(shortTypeNames, s->type.type, "ERROR");
    const char* position = "N/A";
    if (s != nullptr && s->type.series != NO_SENSOR)
        position = s->position == FRONT ? "FRONT" : s->position == REAR ? "REAR" : "Error (or BOTH)";
    answer(resp1data,
           "CHANNEL %s ***...\nMODE:               %s\nWAITING:            %s\nTRIGGER STATE:      %s\n"
           "TRIGGER NEXT STATE: %s\nSENSOR:             %s\nSENSOR POSITION:    %s",
           subop->levelValues[0] == 1 ? "1" : "2", mode, "NO",
           triggerStateName(t != nullptr ? t->trigger_state : TRIGGER_IDLE),
           triggerStateName(t != nullptr ? t->next_state : TRIGGER_IDLE), sensorName, position);
}

void det_sensor_type_c(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    const Channel* c = channelOf(subop);
    const MeasPath* path = c != nullptr ? c->path : nullptr;
    if (path != nullptr && path->fp_sensor_type.series != NO_SENSOR && path->rp_sensor_type.series != NO_SENSOR) {
        answer(resp1data, "ERROR: sensors on front & rear");
    } else if (!hasSensor(c)) {
        answer(resp1data, "No sensor (front or rear)");
    } else {
        const struct sensor* s = c->sensor;
        answer(resp1data, "%s%s", typeName(longTypeNames, s->type.type, "Unknown"),
               s->position == FRONT ? " sensor on front connector" : " sensor on rear connector");
    }
}

void fw_version(Qzl_Block* resp1data) {
    char date[16] = {}, time[16] = {};
    version_getDate(date);
    version_getTime(time);
    answer(resp1data, "%s %s", date, time);
}

// Selector 6 answers hap_OK once the range is stored (it used to answer a
// system error after storing it).
Qzl_Happening diag_setvar(Qzl_IntAlignStruct* subop, Qzl_GenericEnum par1data, Qzl_Float64 par2data) {
    int index = scpi_suffixIndex(subop);
    if (!scpi_isChannel(index)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (par1data < 0 || par1data > SETVAR_LAST) return hap_illegalParmValue;
    Channel* c = channels[index];
    if (c == nullptr) return HAP_HARDWARE_MISSING;
    return setVariable(c, index, par1data, par2data);
}

Qzl_Happening diag_setvar_q(Qzl_IntAlignStruct* subop, Qzl_GenericEnum par1data, Qzl_Float64* resp1data,
                            Qzl_Int32 istIndexed_raw_adc, Qzl_Float32 istIndexed_dorritPathGain,
                            Qzl_UInt16 ist_diag_TC_threshold) {
    int index = scpi_suffixIndex(subop);
    if (!scpi_isChannel(index)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (par1data < 0 || par1data > SETVAR_LAST) return hap_illegalParmValue;
    const Channel* c = channels[index];
    if (c == nullptr) return HAP_HARDWARE_MISSING;
    return getVariable(c, par1data, resp1data, istIndexed_raw_adc, istIndexed_dorritPathGain, ist_diag_TC_threshold);
}
