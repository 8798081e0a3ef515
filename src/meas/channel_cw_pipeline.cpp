// The CW measurement step of channels A and B, run by the channel task at
// every DSP_MEAS_EVENT: the last CW result through the power chain, the
// overload check and range switching (measuring again after a switch),
// averaging, the corrections, and the publication as the channel's current
// average, as one reading of an externally triggered buffer, or at the
// fastest speed into the fast measurement buffer.
#include <cstring>

#include "include/channel.h"
#include "qzl/core/int64.h"
#include "src/display/display.h"
#include "src/meas/filter.h"
#include "src/meas/meas_state.h"
#include "src/meas/measbuffer.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/scpi/bus_events.h"
#include "src/scpi/scpi_utils.h"
#include "src/scpi/status_report.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/common/language_state.h"

namespace {

bool isTSeries(const struct sensor* s) { return s->type.series == T_SERIES; }
// These sensors deliver a CW result that is already a float in watts, so they skip the integer
// power chain and use a measurement method of their own.
bool isTableSensor(const struct sensor* s) {
    return isTSeries(s) && (s->type.type == WEXEL || s->type.type == DORRIT);
}
Qzl_UInt16 rangeIndex(const struct sensor* s) { return s->range == RANGE_LOWER ? 1 : 0; }

bool overloadCheckOn() { return istReadBool(IST_diag_overload_check, 0, 1) != 0; }

void addFast(MeasBufferInst_t* buffer, Qzl_Int64 reading) {
    measBuff_t item{};
    item.cw.avg = reading;
    buffer->add(buffer, &item);
}

// An entry of the fast buffer is a 64-bit integer. Table sensors put the bits of a double there,
// while other sensors store the integer chain's own power format, so a reader must know the sensor
// kind to decode an entry.
Qzl_Int64 doubleBits(double v) {
    f64_i64_t u;
    u.f64 = v;
    return u.i64;
}

}  // namespace

// The count bounds the index into cwBuff, hence the clamp to 0..CW_BUFFER_SIZE. With a count of 0,
// triggeredReadingWanted refuses each reading.
void ChannelAB::setMeasBuffCount(int32_t count) {
    if (count < 0) count = 0;
    if (count > CW_BUFFER_SIZE) count = CW_BUFFER_SIZE;
    measBuffCount = count;
}

// Each pass reloads the trigger watchdog first. The peak path's overload result is picked up from
// lastMeasOverload.
Qzl_Boolean ChannelAB::channel_doAnyMeasurement() {
    autoData.trigger_watchdog = autoData.trigger_watchdog_max;
    if (isTableSensor(sensor)) {
        if (mode == PEAK_MODE) {
            channel_doPeakMeasurement();
            return lastMeasOverload;
        }
        return channel_doWexelCWMeasurement();
    }
    return channel_doMeasurement();
}

// Power exactly at the level is no overload. On T-Series the FPGA flag counts here in the upper
// range alone; in the lower range it can still reach channel_rangeSwitch through convertCWReading.
// A set mpy64_overflow also counts, since an overflowed product may compare below the level.
bool ChannelAB::channel_checkForCWOverload_scw(Qzl_Int64 power_scw, Qzl_Boolean fpga_overload_set) {
    const bool above = cmpr64(power_scw, sensor->overloadLevel_scw) > 0;
    if (isTSeries(sensor)) return above || (sensor->range == RANGE_UPPER && fpga_overload_set) || mpy64_overflow != 0;
    return above || fpga_overload_set;
}

bool ChannelAB::channel_checkForCWOverload_w(Qzl_Float32 power_w, Qzl_Boolean fpga_overload_set) {
    return power_w > wexelOffsetData.overloadLevel_w || (sensor->range == RANGE_UPPER && fpga_overload_set);
}

bool ChannelAB::channel_checkForMaxPowerPeakOverload() {
    uint16_t raw = 0;
    Qzl_Boolean upperSensor = 0, upperMeter = 0;
    path->ReadMaxHoldData(&raw, &upperSensor, &upperMeter);
    autoData.maxRADC.RADC = static_cast<int16_t>(raw);
    autoData.maxRADC.upper_sensor_range = upperSensor;
    autoData.maxRADC.upper_meter_range = upperMeter;
    // The held value is a signed 14-bit number: the left shift moves its sign to bit 15 and the
    // shift back spreads it. 0x1FFF becomes 8191 and 0x3FFF becomes -1. autoData.maxRADC keeps the
    // word without this extension.
    const auto radcMax = static_cast<int16_t>(static_cast<int16_t>(raw << 2) >> 2);
    return upperSensor && upperMeter && radcMax >= peakOverload_radc_u;
}

// One reading of the integer chain: raw result to power; true when the
// range was switched (the caller measures again).
bool ChannelAB::convertCWReading(Qzl_Int32 meas32, Qzl_Boolean fpgaOverload, Qzl_Int64* power,
                                 Qzl_Boolean* overload, Qzl_Boolean* blockRangeSwitch) {
    // Copied before the adjustments below, so that the state table shows the unadjusted result.
    Qzl_Int32 raw = meas32;
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, IST_raw_adc, &raw, channel, QZL_TYPE_I32);
    meas32 = channel_zeroAdjust(meas32);
    Qzl_Int64 meas64 = channel_rangeAndCalAdjust(meas32);
    if (isTSeries(sensor)) meas64 = channel_tempCorr(meas64);
    *power = channel_V2P(meas64);
    *overload = channel_checkForCWOverload_scw(*power, fpgaOverload);
    // An overloaded reading is returned as it is, without trying the range switch.
    if (!isTSeries(sensor) || *overload || (sensor->type.type == SOLBAN && sensor->type.subtype == CFT)) return false;
    if (!channel_rangeSwitch(*power, overload, fpgaOverload, blockRangeSwitch)) return false;
    pell_printf("doAnotherMeas %g, fpga_overload_set %d\n", int64tod(*power), fpgaOverload);
    // The result in hand was taken on the old range, so the next measurement event is awaited
    // here. Other events stay queued for the task's main loop.
    channel_ev_receive(DSP_MEAS_EVENT, WAIT_FOREVER, &tmp_events);
    return true;
}

// Accepts an index from 0 to measBuffCount - 1 while a trigger is outstanding: with a count of 3,
// indices 0, 1 and 2 pass and 3 is refused.
bool ChannelAB::triggeredReadingWanted() const {
    if (measBuffIdx < 0 || measBuffIdx >= measBuffCount || measBuffIdx >= CW_BUFFER_SIZE) return false;
    return cwExtTrig.triggered.load();
}

void ChannelAB::completeTriggeredReading() {
    if (trigger->settings.output) {
        trigoutSyncQMsg = static_cast<char>(channel == CHANNEL_A ? CHA_TRIGOUT_EVENT : CHB_TRIGOUT_EVENT);
        if (trigOutMsgQ != nullptr) msgQSend(trigOutMsgQ, &trigoutSyncQMsg, 1, WAIT_FOREVER, MSG_PRI_NORMAL);
    }
    // Callers have advanced measBuffIdx already, so equality means that the last reading was just
    // stored. Then the channel returns to single trigger and its pending operation ends.
    if (measBuffIdx != measBuffCount) return;
    trigger_acquisitionModeChange(channel, ACQ_SINGLE_TRIG);
    scpi_operationPending(this, 0);
    if (busEvents().setOPC && busEvents().noOperationsPending) {
        status_report(HAP_OPERATION_COMPLETE);
        busEvents().setOPC = 0;
    }
}

// Runs after measBuffIdx was advanced. currFreq keeps the unrounded sum while
// channel_changeFrequency floors to whole kHz, so fractions are not lost: from 1000000 Hz in steps
// of 1500 Hz, the channel is set to 1001 kHz, then 1003 kHz. After the last reading evenAfterLast
// still advances currFreq, but the channel is not retuned.
void ChannelAB::stepFrequency(bool evenAfterLast) {
    if (freqData.freqStep == 0) return;
    const bool complete = measBuffIdx >= measBuffCount;
    if (complete && !evenAfterLast) return;
    currFreq += freqData.stepSizeHz;
    if (!complete) channel_changeFrequency(currFreq);
}

// A reading in watts: the channel's average, or a reading of the externally
// triggered buffer.
void ChannelAB::publishWatts(Qzl_Float64 watts) {
    if (!cwExtTrig.enable) {
        cwMeas.cwData.average = watts;
        if (!doingTriggeredMeasurement && channel_init_mode == CONTINUOUS_MODE) channel_updateMeasurement();
        return;
    }
    const filter* main = measFilters[0].mainFilter;
    // With averaging on, a triggered reading waits for a full filter. At ma_count 7 of 8 the
    // method returns with the trigger still outstanding, so a later measurement can complete the
    // reading.
    const bool filterReady = !istReadBool(IST_sense_average_state, channel) || main->ma_count == main->ma_length;
    if (!triggeredReadingWanted() || !filterReady) return;
    cwMeas.cwBuff[measBuffIdx] = watts;
    ++measBuffIdx;
    stepFrequency(false);
    completeTriggeredReading();
    cwExtTrig.triggered = false;
    channel_updateMeasurement();
    DisplayAnimateTriggerIcon();
}

void ChannelAB::publishFast(Qzl_Int64 reading) {
    if (!cwExtTrig.enable) {
        addFast(fastMeasBuffer, reading);
        return;
    }
    if (!triggeredReadingWanted()) return;
    addFast(fastMeasBuffer, reading);
    ++measBuffIdx;
    stepFrequency(true);
    completeTriggeredReading();
    cwExtTrig.triggered = false;
}

Qzl_Float64 ChannelAB::correctWatts(Qzl_Int64 power, Qzl_Boolean* pleaseZero) {
    Qzl_Float64 watts = sensor->convertToWatts(sensor, power);
    if (istateHandle != nullptr)
        istateHandle->safeWrite(istateHandle, IST_afterV2P_measurement, &watts, channel, QZL_TYPE_F64);
    // The drift check sees the sensor's watts before offsets and user corrections, so these cannot
    // move its limit. With the check off, pleaseZero keeps the caller's value.
    if (istReadBool(IST_diag_zero_drift_check, 0, 1)) *pleaseZero = channel_pleaseZeroCheck(watts);
    watts *= sensor->powerOffset(sensor, WATTS);
    const bool oldSensor = sensor->type.series == QV622X ||
                           (isTSeries(sensor) && sensor->type.type == SOLBAN && sensor->type.subtype == CFT);
    // These sensors take the user's cal factor here; T-Series STD sensors had their table factor
    // applied before the conversion to watts.
    if (oldSensor) watts = channel_oldSensorFreqCorr(watts);
    watts = channel_doFdoCorrection(watts);
    watts = channel_dutyCycleCorr(watts);
    watts = channel_offsetCorr(watts);
    // Limits are tested last, on the fully corrected value: 1 mW at a duty cycle of 0.1 and an
    // offset factor of 2 is compared as 20 mW.
    if (languageState().currentLang != 0) channel_doLimits(watts);
    return watts;
}

void ChannelAB::raiseConditions(Qzl_Boolean overload, Qzl_Boolean pleaseZero) {
    if (!overload && !pleaseZero) return;
    // While a sensor change is pending, the reading may belong to a head that is going away, so
    // both conditions are cleared instead of raised.
    if (path->PendingSensorChange()) {
        channel_overload(false);
        DisplayClearCondition(ZERO_REQUIRED, channel);
        return;
    }
    if (overload) channel_overload(true);
    if (pleaseZero) DisplaySetCondition(ZERO_REQUIRED, channel);
}

Qzl_Boolean ChannelAB::channel_doMeasurement() {
    Qzl_Boolean overload = 0, pleaseZero = 0, blockRangeSwitch = 0;
    Qzl_Int64 power = {0, 0};
    bool again = true;
    while (again) {
        const Qzl_Int32 meas32 = path->cwChanProcessing->getLastCWMeas(true);
        const Qzl_Boolean fpga = path->isCWOverload();
        again = convertCWReading(meas32, fpga, &power, &overload, &blockRangeSwitch);
    }
    const bool fast = speed == S_FAST_SPEED;
    if (overload && overloadCheckOn()) {
        if (!fast) {
            cwMeas.cwData.average = INVALID_VALUE_MARKER;
            channel_updateMeasurement();
        } else {
            // The marker goes through convertFromWatts because fast entries of this chain are in
            // the sensor's power format, not in watts.
            addFast(fastMeasBuffer, sensor->convertFromWatts(sensor, INVALID_VALUE_MARKER));
        }
    } else {
        channel_overload(false);
        // Averaging comes before the corrections, so a changed factor acts on the whole average at
        // once and not sample by sample.
        if (!fast && istReadBool(IST_sense_average_state, channel))
            power = channel_doFilteringAndStepDetect(power, 0, rangeIndex(sensor));
        if (isTSeries(sensor) && sensor->type.subtype == STD) power = channel_kestoFreqCorr(power);
        if (!fast) publishWatts(correctWatts(power, &pleaseZero));
        else publishFast(power);
    }
    raiseConditions(overload, pleaseZero);
    lastMeasOverload = overload;
    return overload;
}

Qzl_Boolean ChannelAB::channel_doWexelCWMeasurement() {
    Qzl_Boolean overload = 0, pleaseZero = 0;
    f64_i64_t reading{};
    bool again = true;
    while (again) {
        const Qzl_Int32 word = path->cwChanProcessing->getLastCWMeas(true);
        const Qzl_Boolean fpga = path->isCWOverload();
        again = false;
        float watts;
        // The 32-bit result word holds the bits of a float, so it is copied bytewise; an integer
        // conversion would give a wrong number.
        std::memcpy(&watts, &word, sizeof watts);
        reading.f64 = watts;
        overload = channel_checkForCWOverload_w(watts, fpga);
        if (!overload && channel_rangeSwitchWexelCW(watts, &overload, fpga)) {
            channel_ev_receive(DSP_MEAS_EVENT, WAIT_FOREVER, &tmp_events);
            again = true;
        }
    }
    const bool fast = speed == S_FAST_SPEED;
    const bool checkOn = overloadCheckOn();
    if (overload && checkOn) {
        if (!fast) {
            cwMeas.cwData.average = INVALID_VALUE_MARKER;
            channel_updateMeasurement();
        } else {
            addFast(fastMeasBuffer, doubleBits(INVALID_VALUE_MARKER));
        }
    } else {
        channel_overload(false);
        if (!fast) {
            if (istReadBool(IST_sense_average_state, channel))
                reading.i64 = channel_doFilteringAndStepDetect(reading.i64, 0, rangeIndex(sensor));
            if (istReadBool(IST_diag_zero_drift_check, 0, 1)) pleaseZero = channel_pleaseZeroCheck(reading.f64);
            // Duty cycle is the one user correction applied to the watts on this path.
            publishWatts(channel_dutyCycleCorr(reading.f64));
        } else {
            addFast(fastMeasBuffer, reading.i64);
        }
    }
    if (checkOn) raiseConditions(overload, pleaseZero);
    lastMeasOverload = overload;
    return overload;
}
