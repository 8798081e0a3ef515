// Zeroing of channels A and B: the zero command with its per-family
// routines (T-Series and 622x CW zero, wexel and dorrit zero, the CW zero of
// a channel without a sensor), the bad-zero test and the offset-dependent
// limits.  Everything runs in the channel's own task.
#include <cmath>

#include "include/channel.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "include/rangeCalibratorCoord.h"
#include "src/display/display.h"
#include "src/hardware/dap_assembly.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardPeakCtrl.h"
#include "src/meas/calibrator.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_change_services.h"
#include "src/meas/sensor_control.h"
#include "src/meas/trigger.h"
#include "src/meas/zero_cal_services.h"
#include "src/scpi/scpi_utils.h"
#include "src/scpi/status_report.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// At 50 ms a result, 25 discarded results span 1.25 s and the 128 samples used without a sensor
// span 6.4 s.
constexpr uint32_t ZERO_RESULT_PERIOD_MS = 50;
constexpr int ZERO_DISCARDS = 25;
constexpr int START_WAIT_TICKS = 20, END_WAIT_TICKS = 70, ERROR_SHOW_TICKS = 200;
constexpr int NO_SENSOR_ZERO_SAMPLES = 128;
constexpr uint16_t NO_SENSOR_CHOP_FREQ = 0x1B4;
constexpr Qzl_Float64 ZERO_LIMIT = -2e-8;

// The sensor pointer is used without a test, so callers must have a sensor structure even when its
// series is NO_SENSOR.
bool isTSeries(const struct sensor* s) { return s->type.series == T_SERIES; }
bool isTSeries(const struct sensor* s, sensor_type_t type) { return isTSeries(s) && s->type.type == type; }

const Is_IdStruct* zeroItem(channel_t c, bool upper) {
    if (upper) return c == CHANNEL_A ? IST_sensor_zero_upper_ChA : IST_sensor_zero_upper_ChB;
    return c == CHANNEL_A ? IST_sensor_zero_lower_ChA : IST_sensor_zero_lower_ChB;
}

// The stored zero items have one element per sensor type up to NOT_KNOWN.
void storeZero(const struct sensor* s, channel_t c, bool upper, Qzl_Int32 zero) {
    // A type beyond the item's elements is not stored; the zero then lives on in the sensor
    // structure alone.
    if (s->type.type > NOT_KNOWN || istateHandle == nullptr) return;
    istateHandle->safeWrite(istateHandle, zeroItem(c, upper), &zero, s->type.type, QZL_TYPE_I32);
}

}  // namespace

// Holds off the display windows, the temperature update and the battery access, zeroes by sensor
// family, then puts the saved state back. The outcome is left in zeroError or haveZeroed, as
// nothing is returned.
void ChannelAB::channel_doZero(bool peakPathOnly) {
    const bool extTrigWasOn = cwExtTrig.enable;
    const bool ccdfWasContinuous = ccdf_isContinuousOn(ccdf);
    fpWindows.dontUpdateMeasurement = true;
    status_report_channel(STATUS_CALIBRATING_SET, channel);
    DisplaySetCondition(ZEROING, channel);
    taskDelay(START_WAIT_TICKS);

    // This semaphore is taken before noInitialZeroCalOverlap and given back after it. A task that
    // took the two the other way round could deadlock with this one.
    semTake(TCUpdateSemaphore, WAIT_FOREVER);
    if (isTSeries(sensor) && sensor->sensorControl != nullptr) sensor->sensorControl->readTemperature();
    semTake(noInitialZeroCalOverlap, WAIT_FOREVER);

    const bool cw = mode == CW_MODE;
    uint32_t savedTimer = currentDspTimerVal;
    Qzl_Boolean intWasOn = 0;
    if (cw) {
        // Disabled before the reset, because processChop counts settling up for a channel whose
        // trigger is enabled. It is enabled again after the CW processing has been restarted.
        cwExtTrig.enable = false;
        if (cwStuff != nullptr) cwStuff->resetExtTrig();
        savedTimer = currentDspTimerVal;
        intWasOn = stopMeasInterrupt();
        channel_setDSPtimer(ZERO_RESULT_PERIOD_MS);
        path->CWSaveFilter();
    }
    // The reference output is switched off so that its signal does not enter the zero, and comes
    // back on only if it was on before.
    const bool refWasOn = calibrator != nullptr && calibrator->isOn;
    if (calibrator != nullptr) calibrator->off();
    enableTCUpdateProcess = 0;
    battery_setAccess(false);

    bool zeroed;
    // The caller's peakPathOnly counts for a wexel sensor alone: a dorrit sensor is zeroed on the
    // peak path only, and a channel without a sensor on both paths.
    if (isTSeries(sensor, WEXEL)) zeroed = channel_zeroWexel(peakPathOnly);
    else if (isTSeries(sensor, DORRIT)) zeroed = channel_zeroWexel(1);
    else if (sensor->type.series == NO_SENSOR) zeroed = channel_zeroWexel(0);
    else zeroed = channel_zeroNonWexel();

    if (refWasOn) calibrator->on();
    if (cw) {
        path->CWRestoreFilter();
        // The timer value is put back before the restart, so that the restart does not work with
        // the 50 ms zeroing period.
        currentDspTimerVal = savedTimer;
        restartCWProcessing(1);
        if (extTrigWasOn) cwExtTrig.enable = true;
    }
    // The moving averages may hold readings taken before or during the zeroing, which must not be
    // mixed with readings that use the new zero.
    clearMovingAverageFilters();
    if (intWasOn) {
        channel_setup_DSP_interrupts_and_running(channel_init_mode);
        if (ccdfWasContinuous) ccdf_enableCCDF(ccdf, true);
    } else {
        pell_printf("\nNO NO NO Re-enable int after zero\n");
    }
    zeroing = 0;
    DisplayClearCondition(ZEROING, channel);
    status_report_channel(STATUS_CALIBRATING_CLR, channel);

    // A failed zero sets zeroError and leaves haveZeroed and the lock alone. After a good one, the
    // lock is cleared if the channel is also calibrated, or set if it is not and IST_cal_rcal is
    // on.
    if (!zeroed) {
        zeroError = 1;
    } else {
        haveZeroed = 1;
        if (haveCalibrated) lock(0);
        else if (istReadBool(IST_cal_rcal, 0)) lock(1);
    }
    enableTCUpdateProcess = 1;
    battery_setAccess(true);
    semGive(noInitialZeroCalOverlap);
    semGive(TCUpdateSemaphore);
    taskDelay(END_WAIT_TICKS);
    fpWindows.dontUpdateMeasurement = false;
    // The bad-zero check is switched on again after each zeroing, so switching it off lasts for
    // one zero command.
    Qzl_Boolean on = 1;
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, IST_diag_zero_check, &on, 0, QZL_TYPE_BOOLEAN);
    if (languageState().F651_OK) qv651_zeroing_clear();
}

// Averages CW results into one zero and leaves their spread in cwZeroSD. The measurement interrupt
// is started here and is stopped again on return, so the caller must restart it when measuring is
// to go on.
Qzl_Int32 ChannelAB::channel_zeroRange(Qzl_Int32 ignore_cnt, Qzl_Int32 samples) {
    if (path->cwChanProcessing != nullptr) path->cwChanProcessing->setRestartCWFilter();
    reconfigMeasInterrupt();
    if (ignore_cnt > 0) channel_ignoreMeasurements(static_cast<int16_t>(ignore_cnt));
    // The 64-bit sum holds full-scale 32-bit results without overflow. The zero comes from this
    // exact sum, and the floating sums serve the spread alone.
    int64_t sum = 0;
    double fsum = 0, fsquares = 0;
    for (Qzl_Int32 i = 0; i < samples; ++i) {
        channel_ev_receive(DSP_MEAS_EVENT, WAIT_FOREVER, &tmp_events);
        // Without CW processing each sample counts as 0, and so does the resulting zero.
        const int32_t m = path->cwChanProcessing != nullptr ? path->cwChanProcessing->getLastCWMeas(false) : 0;
        sum += m;
        const float f = fpToFloat(m);
        fsum += f;
        fsquares += f * f;
    }
    stopMeasInterrupt();
    // One sample has no spread (the variance would divide by zero).
    if (samples > 1) {
        // Sample variance from running sums: 1, 2 and 3 give (14 - 36 / 3) / 2 = 1. Rounding can
        // push it slightly below zero for equal samples, hence the clamp before the square root.
        const float variance = static_cast<float>((fsquares - fsum * fsum / samples) / (samples - 1));
        cwZeroSD = std::sqrt(variance > 0.0f ? variance : 0.0f);
    } else {
        cwZeroSD = 0.0f;
    }
    // Integer division drops the fraction towards zero: a sum of -5 over 2 samples gives -2.
    return samples > 0 ? static_cast<Qzl_Int32>(sum / samples) : 0;
}

// Callers pass the zero as measured, before the temperature correction is taken off. With the
// check switched off the sensor is not asked and any zero passes.
Qzl_Boolean ChannelAB::channel_checkForBadZero(Qzl_Int32 zero) {
    const bool bad = istReadBool(IST_diag_zero_check, 0, 1) != 0 && sensor->isBadZero(sensor, zero);
    if (bad) channel_showZeroError();
    return bad;
}

// Holds the channel's task for 200 ticks so that the message can be read.
void ChannelAB::channel_showZeroError() {
    DisplaySetCondition(ZERO_ERROR, channel);
    taskDelay(ERROR_SHOW_TICKS);
}

// Zeroes the lower range and, for a T-Series sensor whose lower zero was good, the upper range
// too. A bad zero leaves that range's old value in place, and false is returned.
bool ChannelAB::channel_zeroNonWexel() {
    const uint32_t savedTimer = currentDspTimerVal;
    const Qzl_Boolean intWasOn = stopMeasInterrupt();
    channel_setDSPtimer(ZERO_RESULT_PERIOD_MS);
    path->CWSaveFilter();
    path->CWSetSlowFilter(sensor->chop_freq);
    const bool tSeries = isTSeries(sensor);
    const sensor_range_t savedRange = sensor->range;
    if (tSeries) {
        // The opposite range is entered first, so that the call below is a change of range
        // whichever one the sensor was on.
        sensor->range = RANGE_UPPER;
        changeSensorRange(RANGE_LOWER);
        sensor->updateTCTable(sensor);
    }
    path->CWSetSlowFilter(sensor->chop_freq);
    Format123EepromRamImage_t& f = sensor->eepromRamImage.formatDependent.format123;

    // The sample count is a power of two taken from the sensor: a shift of 5 gives 32 samples. In
    // this family index 1 belongs to the lower range and index 0 to the upper, for the shifts and
    // for zeroTC.
    Qzl_Int32 zero = channel_zeroRange(ZERO_DISCARDS, 1 << sensor->zero_average_shifts[1]);
    Qzl_Boolean bad = channel_checkForBadZero(zero);
    if (tSeries) {
        pell_printf("channel_zeroNonWexel: zero - %d, ztc - %d, ", zero, f.TC_table.zeroTC[1]);
        // The stored zero excludes the correction that applied while it was measured: 120 measured
        // with a correction of 20 is stored as 100. The correction used is kept beside it in
        // ZTC_corr_zadj_lower.
        zero -= f.TC_table.zeroTC[1];
        ZTC_corr_zadj_lower = f.TC_table.zeroTC[1];
        pell_printf("result - %d\n", zero);
    }
    if (!bad) {
        sensor->zero_lower_range = zero;
        storeZero(sensor, channel, false, zero);
    }
    if (tSeries && !bad) {
        changeSensorRange(RANGE_UPPER);
        zero = channel_zeroRange(ZERO_DISCARDS, 1 << sensor->zero_average_shifts[0]);
        bad = channel_checkForBadZero(zero);
        zero -= f.TC_table.zeroTC[0];
        ZTC_corr_zadj_upper = f.TC_table.zeroTC[0];
        if (!bad) {
            sensor->zero_upper_range = zero;
            storeZero(sensor, channel, true, zero);
        }
    }
    if (tSeries) changeSensorRange(savedRange);

    path->CWRestoreFilter();
    currentDspTimerVal = savedTimer;
    restartCWProcessing(1);
    if (intWasOn) {
        pell_printf("\nRe-enable int after zero\n");
        reconfigMeasInterrupt();
    } else {
        pell_printf("\nNO NO NO Re-enable int after zero\n");
    }
    return !bad;
}

// Without a DAP assembly there is only the CW path to zero. With one, the peak path is zeroed
// first and the CW zero follows only if that succeeded and peakPathOnly is not set. The saved mode
// is set again in each case, also after a failure.
bool ChannelAB::channel_zeroWexel(Qzl_Boolean peakPathOnly) {
    const channel_initiation_mode_t savedInit = channel_init_mode;
    const m_mode_t savedMode = mode;
    channel_init_mode = WAIT_MODE;
    const bool present = sensor->type.series != NO_SENSOR;
    Hardware* board = hwManager != nullptr ? hwManager->GetHardware(channel == CHANNEL_A ? HardwareManager::HW_DAP_ASSEMBLY_A
                                                                                          : HardwareManager::HW_DAP_ASSEMBLY_B)
                                           : nullptr;
    auto cwZero = [&]() { return present ? channel_zeroWexelCW() : channel_zeroCWNoSensor(); };
    bool zeroed = true;
    if (dynamic_cast<DAPAssembly*>(board) == nullptr) {
        channel_changeMode(SENS_CW, ACQ_FREE_RUN, WAIT_MODE, 0, NOT_DOING_PEAK_ZERO);
        zeroed = cwZero();
    } else if (!peakPathOnly) {
        channel_changeMode(SENS_PEAK, ACQ_FREE_RUN, WAIT_MODE, 0, DOING_PEAK_ZERO);
        zeroed = measurePeakPathBasicZero();
        if (zeroed) {
            peakGenerateActualZero(true);
            channel_changeMode(SENS_CW, ACQ_FREE_RUN, WAIT_MODE, 0, NOT_DOING_PEAK_ZERO);
            zeroed = cwZero();
        }
    } else {
        if (!present) channel_changeMode(SENS_PEAK, ACQ_FREE_RUN, WAIT_MODE, 0, DOING_PEAK_ZERO);
        else channel_setUpPeakTriggerParams(ACQ_FREE_RUN, DOING_PEAK_ZERO, WAIT_MODE);
        zeroed = measurePeakPathBasicZero();
        if (zeroed) peakGenerateActualZero(true);
    }
    // Restored before the call below, which passes it on as the mode to start in.
    channel_init_mode = savedInit;
    channel_changeMode(static_cast<sensorMode_t>(savedMode), trigger_getAcquisitionMode(channel), channel_init_mode, 0,
                       NOT_DOING_PEAK_ZERO);
    return zeroed;
}

bool ChannelAB::channel_zeroWexelCW() {
    const uint32_t savedTimer = currentDspTimerVal;
    channel_setDSPtimer(ZERO_RESULT_PERIOD_MS);
    path->CWSaveFilter();
    // With the correction off, outputTimedResults delivers the plain filter output in fixed point,
    // which is the form channel_zeroRange averages.
    if (path->dsp != nullptr) path->dsp->write_dspV2PcorrectionOn(false);
    if (path->cwChanProcessing != nullptr) path->cwChanProcessing->setV2Pcorrection(false);
    path->CWSetSlowFilter(sensor->chop_freq);
    const sensor_range_t savedRange = sensor->range;
    path->CWSetSlowFilter(sensor->chop_freq);
    const ZTC_table_t& ztc = sensor->eepromRamImage.formatDependent.format4.V2P_table[CW_MODE].ZTC_table;

    sensor->range = RANGE_LOWER;
    changeSensorRange(RANGE_UPPER);
    Qzl_Int32 zero = channel_zeroRange(ZERO_DISCARDS, 1 << sensor->zero_average_shifts[0]);
    Qzl_Boolean bad = channel_checkForBadZero(zero);
    // The two index orders differ here: the upper range uses element 0 of the average shifts but
    // element 1 of the corrections, and the lower range the reverse.
    zero -= ztc.correction[1];
    ZTC_corr_zadj_upper = ztc.correction[1];
    if (!bad) {
        sensor->zero_upper_range = zero;
        storeZero(sensor, channel, true, zero);
        // As for the first range, the opposite one is entered so that the next call is a change of
        // range.
        sensor->range = RANGE_UPPER;
        changeSensorRange(RANGE_LOWER);
        zero = channel_zeroRange(ZERO_DISCARDS, 1 << sensor->zero_average_shifts[1]);
        bad = channel_checkForBadZero(zero);
        zero -= ztc.correction[0];
        ZTC_corr_zadj_lower = ztc.correction[0];
        if (!bad) {
            sensor->zero_lower_range = zero;
            storeZero(sensor, channel, false, zero);
        }
    }
    changeSensorRange(savedRange);
    path->CWRestoreFilter();
    currentDspTimerVal = savedTimer;
    return !bad;
}

// There is no sensor to judge the value, so the bad-zero test is left out and the result is always
// good. The average is kept as a fraction in cwZero.
bool ChannelAB::channel_zeroCWNoSensor() {
    channel_setDSPtimer(ZERO_RESULT_PERIOD_MS);
    path->T_Series_setup();
    path->CWSetChopRate(START_CHOP);
    if (cwStuff != nullptr) {
        RangeCALCoord* coord = cwStuff->rangeCalCoord();
        // The range calibrator is forced to this channel before its connection is worked out, so
        // that cwMeasPathRangeCal below runs with it connected here.
        coord->setForceRangeCalChan(channel == CHANNEL_A ? RANG_CAL_CHAN_A : RANG_CAL_CHAN_B);
        coord->determineRangeCalConnect(true);
    }
    if (path->cwChanProcessing != nullptr) path->cwChanProcessing->setV2Pcorrection(false);
    sensor->chop_freq = NO_SENSOR_CHOP_FREQ;
    path->CWSetSlowFilter(sensor->chop_freq);
    // Set to one first, so that the range calibration does not build on the factor of an earlier
    // run.
    path->cwParams().write_rangeCalScaleFactor = 1.0f;
    cwMeasPathRangeCal();
    cwZero = fpToFloat(channel_zeroRange(ZERO_DISCARDS, NO_SENSOR_ZERO_SAMPLES));
    path->CWSetChopRate(STOP_CHOP);
    return true;
}

void ChannelAB::adjustChannelOffsetDependantData() {
    wexelOffsetData_t& d = wexelOffsetData;
    d.offsetOn = istReadBool(IST_sense_corr_gain2_state, channel);
    const bool wexelTable = isTSeries(sensor) && sensor->type.eeprom_format == 4;
    const Format4_V2P_table* t =
        wexelTable ? &sensor->eepromRamImage.formatDependent.format4.V2P_table[mode == PEAK_MODE ? 1 : 0] : nullptr;
    // With the offset off the factor is 1.0 and the products below leave the sensor's own levels
    // unchanged. With it on, the factor must be above zero for the logarithm further down.
    d.offset = d.offsetOn ? istReadF64(IST_sense_corr_gain2_mag, channel) : 1.0;
    // Updated only while the offset is on: an offset of 100 gives a limit of -2e-6.
    if (d.offsetOn) d.zeroLimitWithOffset = d.offset * ZERO_LIMIT;
    d.overloadLevel_w = d.offset * sensor->convertToWatts(sensor, sensor->overloadLevel_scw);
    d.switch_point_upper_range = t != nullptr ? d.offset * t->switch_point_upper_range : 0.0;
    d.switch_point_lower_range = t != nullptr ? d.offset * t->switch_point_lower_range : 0.0;
    if (!d.offsetOn) {
        sensor->initialiseAutoFilterIndexTable(sensor, sensor->auto_average_breaks);
        return;
    }
    // The offset is a linear power factor and the break points are in dB, so a factor of 100 moves
    // each of them up by 20 dB.
    const double offset_dB = 10.0 * std::log10(d.offset);
    double rows[2][10] = {};
    double* breaks[2] = {rows[0], rows[1]};
    for (int r = 0; r < 2; ++r) {
        // At most ten break points a range are shifted, the size of the local rows. Working on
        // copies keeps the sensor's own table free of the offset, so repeated calls do not add up.
        const int n = sensor->auto_average_number_of_break_points[r] < 10 ? sensor->auto_average_number_of_break_points[r] : 10;
        for (int i = 0; i < n && sensor->auto_average_breaks[r] != nullptr; ++i)
            rows[r][i] = sensor->auto_average_breaks[r][i] + offset_dB;
    }
    sensor->initialiseAutoFilterIndexTable(sensor, breaks);
}
