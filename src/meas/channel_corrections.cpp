// The user's corrections of a CW reading in watts (cal factor, frequency-
// dependent offset, duty cycle, channel offset), the limits of the
// old-model emulations, the zero-drift check and the change of the
// measurement frequency with the frequency-dependent factors it looks up.
#include <cmath>

#include "include/channel.h"
#include "src/display/display.h"
#include "src/display/window_items.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/wexel_v2p.h"
#include "src/saveRecall/save_recall.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/status_report.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr uint16_t EMPTY_CF_TABLE = 1000;   // tenths of a percent

enum : Qzl_Happening { LOWER_LIMIT_FAILED = 216, LOWER_LIMIT_PASSED = 217, UPPER_LIMIT_FAILED = 218,
                       UPPER_LIMIT_PASSED = 219 };

bool isTSeries(const struct sensor* s, sensor_type_t type) {
    return s->type.series == T_SERIES && s->type.type == type;
}
bool isFormat(const struct sensor* s, uint8_t format) {
    return s->type.series == T_SERIES && s->type.eeprom_format == format;
}

void istWriteF64(const Is_IdStruct* d, int index, Qzl_Float64 value) {
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, d, &value, index, QZL_TYPE_F64);
}
void istWriteI32(const Is_IdStruct* d, int index, Qzl_Int32 value) {
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, d, &value, index, QZL_TYPE_I32);
}

}  // namespace

// The sensor's table gives the factor at the reading's power: the windows
// showing the channel are told when it changes, so that each shows the
// factor of the latest reading, not the one of the moment it was drawn.
Qzl_Int64 ChannelAB::channel_kestoFreqCorr(Qzl_Int64 power) {
    const Qzl_Float64 before = istReadF64(IST_sense_corr_gain5_mag, channel, 1.0);
    const Qzl_Int64 corrected = sensor->applyCFCorrection(sensor, power);
    if (istReadF64(IST_sense_corr_gain5_mag, channel, 1.0) != before) processFreqInfo(channel, UPPER_WINDOW);
    return corrected;
}

Qzl_Float64 ChannelAB::channel_oldSensorFreqCorr(Qzl_Float64 power) {
    return power / istReadF64(IST_sense_corr_gain1_mag, channel, 1.0) * refCalFactor;
}

Qzl_Float64 ChannelAB::channel_doFdoCorrection(Qzl_Float64 power) {
    return power / istReadF64(IST_sense_corr_gain4_mag, channel, 1.0);
}

Qzl_Float64 ChannelAB::channel_dutyCycleCorr(Qzl_Float64 power) {
    if (!istReadBool(IST_sense_corr_dcycle_state, channel)) return power;
    return power / istReadF64(IST_sense_corr_dcycle_mag, channel, 1.0);
}

Qzl_Float64 ChannelAB::channel_offsetCorr(Qzl_Float64 power) {
    if (!istReadBool(IST_sense_corr_gain2_state, channel)) return power;
    return power * istReadF64(IST_sense_corr_gain2_mag, channel, 1.0);
}

void ChannelAB::channel_doLimits(Qzl_Float64 power) {
    const double value = std::fabs(power);
    if (!istReadBool(IST_sense_lim_state, channel)) return;
    const double upper = istReadF64(IST_sense_lim_upp_data, channel), lower = istReadF64(IST_sense_lim_low_data, channel);
    if (value > upper) {
        DisplaySetCondition(OVER_LIMIT, channel);
        status_report_channel(UPPER_LIMIT_FAILED, channel);
    } else {
        DisplayClearCondition(OVER_LIMIT, channel);
        status_report_channel(UPPER_LIMIT_PASSED, channel);
    }
    if (value < lower) {
        DisplaySetCondition(UNDER_LIMIT, channel);
        status_report_channel(LOWER_LIMIT_FAILED, channel);
    } else {
        DisplayClearCondition(UNDER_LIMIT, channel);
        status_report_channel(LOWER_LIMIT_PASSED, channel);
    }
}

// The zero-drift limit of the channel's sensor, watts; false for a sensor
// that needs no check.
bool ChannelAB::zeroDriftLimit(Qzl_Float64* limit) {
    const miscBlock_t& misc = sensor->eepromRamImage.misc;
    if (sensor->type.series != T_SERIES) *limit = -9e-10;
    else if (misc.zeroDriftThresholdSpecified) *limit = misc.zeroDriftThreshold;
    else switch (sensor->type.type) {
        case VIRNA: *limit = -9e-08; break;
        case SOLBAN: *limit = -9e-06; break;
        case WEXEL: *limit = wexelOffsetData.offsetOn ? wexelOffsetData.zeroLimitWithOffset : -2e-08; break;
        case DORRIT: return false;
        default: *limit = -9e-10; break;   // KESTO, NOT_KNOWN; chosen also for the 622X types and TUMARO
        }
    return true;
}

bool ChannelAB::channel_pleaseZeroCheck(Qzl_Float64 power) {
    Qzl_Float64 limit = 0;
    if (!zeroDriftLimit(&limit)) {
        static bool noted = false;
        if (!noted) pell_printf("channel_pleaseZeroCheck: no zero-drift check for this sensor\n");
        noted = true;
        return false;
    }
    if (power < limit && sensor->range == RANGE_LOWER) return true;
    DisplayClearCondition(ZERO_REQUIRED, channel);
    return false;
}

// The frequency-dependent offset at `kHz`; true when it changed.
bool ChannelAB::updateFdoOffset(uint32_t kHz) {
    if (!istReadBool(IST_sense_corr_cset2_state, channel)) return false;
    double offset = 1.0;
    if (fdoTable == nullptr || fdoTable->getOffset(istReadU16(IST_sense_corr_cset2_sel, channel), kHz, &offset) != 0) {
        handle_assert_error("FDO table lookup", "src/meas/channel_corrections", __LINE__);
        return false;
    }
    if (offset == istReadF64(IST_sense_corr_gain4_mag, channel, 1.0)) return false;
    istWriteF64(IST_sense_corr_gain4_mag, channel, offset);
    return true;
}

void ChannelAB::updateUserCalFactor(uint32_t kHz) {
    if (!istReadBool(IST_sense_corr_cset_state, channel)) return;
    uint16_t cf = EMPTY_CF_TABLE;
    if (cfTable == nullptr || cfTable->getCf(istReadU16(IST_sense_corr_cset_sel, channel), kHz, &cf) != 0) {
        handle_assert_error("cal factor table lookup", "src/meas/channel_corrections", __LINE__);
        return;
    }
    istWriteF64(IST_sense_corr_gain1_mag, channel, cf / 1000.0);
    istWriteF64(IST_sense_corr_loss1_mag, channel, 1.0 - cf / 1000.0);
}

// A T-Series STD sensor's own tables follow the frequency; wexel and dorrit
// tables are regenerated and handed to the CW processing.
void ChannelAB::followFrequencyInSensorTables(uint32_t kHz, bool fdoChanged) {
    const bool dorrit = isFormat(sensor, 5);
    const bool tablesUpdated = !dorrit && sensor->setTableFreq(sensor, kHz, true);
    if (isFormat(sensor, 4) && !tablesUpdated && fdoChanged) {
        Format4_V2P_table& table =
            sensor->eepromRamImage.formatDependent.format4.V2P_table[mode == PEAK_MODE ? 1 : 0];
        table.updatedByParamChange = true;
        taskLock();
        V2P_offset_correct(sensor, &table, 0);
        taskUnlock();
    }
    if (dorrit) {
        sensor->eepromRamImage.formatDependent.format5.V2P_table.updatedByParamChange = true;
        generateDorritV2P(false);
    }
    if (isTSeries(sensor, WEXEL) || isTSeries(sensor, DORRIT))
        scpi_sendEventToChannelAndWait(this, DSP_UPDATE_V2P_EVENT);
}

void ChannelAB::channel_changeFrequency(Qzl_Float64 freq) {
    const double kHzWhole = std::floor(freq / 1000.0);
    freq = kHzWhole * 1000.0;
    const auto measFreq = static_cast<Qzl_Int32>(kHzWhole);
    istWriteF64(IST_conf_frequency, channel, freq);
    istWriteI32(IST_meas_freq, channel, measFreq);
    if (sensor->type.series != NO_SENSOR) {
        const bool fdoChanged = updateFdoOffset(static_cast<uint32_t>(measFreq));
        if (sensor->type.series == T_SERIES && sensor->type.subtype == STD)
            followFrequencyInSensorTables(static_cast<uint32_t>(measFreq), fdoChanged);
        else
            updateUserCalFactor(static_cast<uint32_t>(measFreq));
    }
    if (!(cwExtTrig.enable && speed == S_FAST_SPEED)) dataValidChange(false);
    refreshWindowFunctions();
}
