// Calibration of channels A and B on the power reference: the calibration
// command and the CW calibration of the 622x and non-wexel T-Series families
// (with the optional second point on a third path) and of the wexel family in
// CW and peak mode.  Runs in the channel's own task.
#include "include/channel.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "qzl/core/int64.h"
#include "src/display/display.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/meas/calibrator.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/qv622x_tables.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_change_services.h"
#include "src/meas/sensor_control.h"
#include "src/meas/trigger.h"
#include "src/meas/wexel_v2p.h"
#include "src/scpi/status_report.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr uint32_t CAL_RESULT_PERIOD_MS = 50;
constexpr int WAIT_TICKS = 70, ERROR_SHOW_TICKS = 200, CAL_DAC_WAIT_TICKS = 20;
// With a result every 50 ms, 25 discarded results cover 1.25 s and 60 cover 3 s.
constexpr int CAL_DISCARDS = 25, THIRD_PATH_DISCARDS = 60, WEXEL_PEAK_POINTS = 32;
constexpr uint32_t ATTENUATED_CAL_DAC = 6274662;
constexpr Qzl_GenericEnum DTYPE = 1;   // IST_sense_v2p_override
// The tc corrections are fixed-point with 14 fraction bits: 16384 stands for a factor of 1 and
// 16548 for about 1.01.
constexpr int TC_FRACTION_BITS = 14;

bool isTSeries(const struct sensor* s) { return s->type.series == T_SERIES; }
bool isTSeries(const struct sensor* s, sensor_type_t type) { return isTSeries(s) && s->type.type == type; }

const Is_IdStruct* calOffsetItem(channel_t c) { return c == CHANNEL_A ? IST_sensor_cal_offset_ChA : IST_sensor_cal_offset_ChB; }
const Is_IdStruct* peakCalOffsetItem(channel_t c) {
    return c == CHANNEL_A ? IST_sensor_cal_offset_peak_ChA : IST_sensor_cal_offset_peak_ChB;
}

// Without an istate handle the value is dropped silently; the caller gets no sign that nothing was
// stored.
void writeU32(const Is_IdStruct* d, int index, Qzl_UInt32 value) {
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, d, &value, index, QZL_TYPE_U32);
}
Qzl_UInt32 readU32(const Is_IdStruct* d, int index, Qzl_UInt32 fallback) {
    return istRead<Qzl_UInt32>(d, index, QZL_TYPE_U32, fallback);
}

// The stored offset of the sensor's type (the items end at NOT_KNOWN).
Qzl_UInt32 storedCalOffset(const struct sensor* s, channel_t c, Qzl_UInt32 fallback) {
    // The sensor type is the index into the item, so a type past NOT_KNOWN has no slot: reading
    // gives the fallback and storeCalOffset does nothing.
    return s->type.type <= NOT_KNOWN ? readU32(calOffsetItem(c), s->type.type, fallback) : fallback;
}
void storeCalOffset(const struct sensor* s, channel_t c, Qzl_UInt32 offset) {
    if (s->type.type <= NOT_KNOWN) writeU32(calOffsetItem(c), s->type.type, offset);
}

// A bad offset fails the calibration; 0 always does (the reading was 0 or
// the quotient did not fit: every reading would become 0).
bool badOffset(struct sensor* s, Qzl_UInt32 offset, uint8_t range) {
    if (offset == 0) return true;
    // isBadCal is consulted only while IST_diag_cal_check is set. channel_doCalibrate sets the
    // item again when it ends, so switching the check off lasts for one calibration.
    return istReadBool(IST_diag_cal_check, 0, 1) != 0 && s->isBadCal(s, offset, range);
}

// Gives null when there is no hardware manager or no motherboard assembly, as dynamic_cast of a
// null or foreign object yields null. Callers must test the result.
MotherboardDACCtrl* dacControl() {
    auto* mb = hwManager != nullptr
                   ? dynamic_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY))
                   : nullptr;
    return mb != nullptr ? mb->GetDACCtrlHandle() : nullptr;
}

}  // namespace

// Wraps the calibration proper between a quieting and a restoring half. Measurements, the external
// trigger, TC updates and battery access are stopped, one of three routines is run according to
// the sensor, and then the saved state is put back, whether or not the calibration succeeded. An
// early return added in between would leave both semaphores taken and the channel in WAIT_MODE.
void ChannelAB::channel_doCalibrate() {
    const bool extTrigWasOn = cwExtTrig.enable;
    const bool ccdfWasContinuous = ccdf_isContinuousOn(ccdf);
    status_report_channel(STATUS_CALIBRATING_SET, channel);
    DisplaySetCondition(CALIBRATING, channel);
    taskDelay(WAIT_TICKS);

    // The two semaphores are taken in this order and given back in reverse. Other code that needs
    // both has to take them in the same order, or two tasks could block each other for ever.
    semTake(TCUpdateSemaphore, WAIT_FOREVER);
    semTake(noInitialZeroCalOverlap, WAIT_FOREVER);
    stopMeasInterrupt();
    const channel_initiation_mode_t savedInit = channel_init_mode;
    channel_init_mode = WAIT_MODE;
    path->enableDorritAutoZero(false);
    if (isTSeries(sensor) && sensor->sensorControl != nullptr) sensor->sensorControl->readTemperature();

    const bool cw = mode == CW_MODE;
    const uint32_t savedTimer = currentDspTimerVal;
    if (cw) {
        cwExtTrig.enable = false;
        if (cwStuff != nullptr) cwStuff->resetExtTrig();
        channel_setDSPtimer(CAL_RESULT_PERIOD_MS);
        path->CWSaveFilter();
    }
    enableTCUpdateProcess = 0;
    battery_setAccess(false);
    // Noted before the reference is switched on, so that it can be left as it was found. A null
    // calibrator does not stop the calibration; the readings are then taken without switching a
    // reference.
    const bool refWasOn = calibrator != nullptr && calibrator->isOn;

    bool calibrated;
    if (isTSeries(sensor, DORRIT)) {
        calibrated = calibrateDorrit();
    } else {
        if (calibrator != nullptr) calibrator->on();
        calibrated = isTSeries(sensor, WEXEL) ? channel_calibrateWexel() : channel_calibrateNonWexel();
    }

    if (calibrated) {
        // haveCalibrated is set on success but not cleared on failure, so an earlier good
        // calibration still counts after a failed one.
        haveCalibrated = 1;
        if (haveZeroed) lock(0);
        else if (istReadBool(IST_cal_rcal, 0)) lock(1);
    } else {
        DisplaySetCondition(CAL_ERROR, channel);
        calError = 1;
        taskDelay(ERROR_SHOW_TICKS);
    }
    if (calibrator != nullptr) {
        if (refWasOn) calibrator->on();
        else calibrator->off();
    }
    if (cw) {
        // The filter and the timer value go back before processing restarts, so that it does not
        // resume with the calibration's settings. The external trigger is enabled again last, and
        // only if it was on at entry.
        path->CWRestoreFilter();
        currentDspTimerVal = savedTimer;
        restartCWProcessing(1);
        if (extTrigWasOn) cwExtTrig.enable = true;
    }
    clearMovingAverageFilters();
    enableTCUpdateProcess = 1;
    battery_setAccess(true);
    // Must come before channel_setup_DSP_interrupts_and_running below, which is given this member;
    // otherwise the channel would be set up in WAIT_MODE.
    channel_init_mode = savedInit;
    channel_makeSureDSPisReadyForNewInit();
    if (isTSeries(sensor, WEXEL) || isTSeries(sensor, DORRIT)) eventSend(pid, TRIGGER_PARAM_EVENT);
    channel_setup_DSP_interrupts_and_running(channel_init_mode);
    if (ccdfWasContinuous) ccdf_enableCCDF(ccdf, true);

    semGive(noInitialZeroCalOverlap);
    semGive(TCUpdateSemaphore);
    calibrating = 0;
    DisplayClearCondition(CALIBRATING, channel);
    taskDelay(WAIT_TICKS);
    status_report_channel(STATUS_CALIBRATING_CLR, channel);
    Qzl_Boolean on = 1;
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, IST_diag_cal_check, &on, 0, QZL_TYPE_BOOLEAN);
}

// Measures one offset in the upper range and, where the sensor has a third path, a second one
// there. Good offsets are stored first and then read back into the sensor's RAM image, where the
// T-Series values are finally scaled by the table's gain factors. A bad offset from either
// measurement makes the result false, yet the image is still filled and the range restored.
bool ChannelAB::channel_calibrateNonWexel() {
    const bool tSeries = isTSeries(sensor);
    const bool thirdPath = tSeries && sensor->eepromRamImage.misc.doDualPathCal && sensor->type.eeprom_format != 4;
    const bool solban = isTSeries(sensor, SOLBAN);
    const sensor_range_t savedRange = sensor->range;
    if (tSeries) {
        changeSensorRange(RANGE_UPPER);
        if (!path->isCWOverload() && sensor->sensorControl != nullptr) sensor->sensorControl->readTemperature();
        sensor->updateTCTable(sensor);
    }
    cwMeasPathRangeCal();
    if (istReadBool(IST_sensorAttached, channel)) {
        if (MotherboardDACCtrl* dac = dacControl()) {
            if (channel == CHANNEL_A) dac->rangeCalInputAttenCHAEnable(true);
            else dac->rangeCalInputAttenCHBEnable(true);
        }
        path->SetCALDac(ATTENUATED_CAL_DAC);
        taskDelay(CAL_DAC_WAIT_TICKS);
    }
    if (tSeries) changeSensorRange(RANGE_UPPER);
    path->CWSetSlowFilter(sensor->chop_freq);
    reconfigMeasInterrupt();
    // The filter and the path have just been changed, so the first results still carry the old
    // state and are thrown away before averaging starts.
    channel_ignoreMeasurements(thirdPath ? THIRD_PATH_DISCARDS : CAL_DISCARDS);

    const Qzl_UInt32 first = channel_calibrateNonWexel_measure();
    stopMeasInterrupt();
    bool failed = badOffset(sensor, first, 1);
    if (!failed) storeCalOffset(sensor, channel, first);
    // Reloaded whatever the outcome: a failure so keeps the last good value.
    V2P_TABLE_t& t = sensor->eepromRamImage.formatDependent.format123.V2P_table;
    if (tSeries) t.cal_offset = storedCalOffset(sensor, channel, t.cal_offset);
    else sensor->eepromRamImage.formatDependent.qv622x.cal_offset =
             storedCalOffset(sensor, channel, sensor->eepromRamImage.formatDependent.qv622x.cal_offset);

    if (thirdPath) {
        // The range has to be changed before measuring, because the measurement picks its
        // averaging length, correction and cal characteristic by sensor->range. A SOLBAN sensor is
        // therefore measured as lower range here, the others still as upper range through the
        // third path.
        if (solban) changeSensorRange(RANGE_LOWER);
        else setThirdPathOn(true);
        path->CWSetSlowFilter(sensor->chop_freq);
        restartCWProcessing(0);
        reconfigMeasInterrupt();
        channel_ignoreMeasurements(THIRD_PATH_DISCARDS);
        const Qzl_UInt32 second = channel_calibrateNonWexel_measure();
        stopMeasInterrupt();
        if (badOffset(sensor, second, 0)) failed = true;
        // failed carries over from the first measurement, so the second offset is stored only when
        // both passed.
        if (!failed) writeU32(IST_Virna_cal_offset, channel, second);
        if (!solban) setThirdPathOn(false);
    }
    if (tSeries) {
        // Has to use the first offset before the next line replaces it with the third path's. With
        // a first offset of 1000, V2P_adc_adjust 1.5 and gain_ratio 4, the product is 6000; a
        // second offset of 1100 then becomes 1650 in cal_offset. The added 0.5 rounds to nearest.
        t.gain_ratio_times_cal_offset = dtoint64(double(t.cal_offset) * t.V2P_adc_adjust * t.gain_ratio + 0.5);
        if (sensor->eepromRamImage.misc.doDualPathCal) t.cal_offset = readU32(IST_Virna_cal_offset, channel, t.cal_offset);
        t.cal_offset = static_cast<uint32_t>(double(t.cal_offset) * t.V2P_adc_adjust + 0.5);
        changeSensorRange(savedRange);
    }
    return !failed;
}

// Averages 2^n CW results, corrects the mean and turns it into an offset. It waits without a
// timeout for each DSP_MEAS_EVENT, so the measurement interrupt must have been configured before
// the call.
Qzl_UInt32 ChannelAB::channel_calibrateNonWexel_measure() {
    const int n = sensor->range == RANGE_UPPER ? sensor->cal_average_shifts[0] : sensor->cal_average_shifts[1];
    pell_printf("Calibrating; filter length = %d\n", 1 << n);
    int64_t sum = 0;
    for (int i = 0; i < (1 << n); ++i) {
        channel_ev_receive(DSP_MEAS_EVENT, WAIT_FOREVER, &tmp_events);
        sum += path->cwChanProcessing != nullptr ? path->cwChanProcessing->getLastCWMeas(false) : 0;
    }
    // The shift is the division by the number of results and rounds down: with n = 3, a sum of
    // 8005 over 8 results gives 1000. The zero adjustment is applied once, to the mean.
    const Qzl_Int32 meas32 = channel_zeroAdjust(static_cast<Qzl_Int32>(sum >> n));
    Qzl_Int64 meas64 = qzl_mki64(meas32);
    if (isTSeries(sensor) && sensor->type.eeprom_format != 4) {
        const V2P_TABLE_t& t = sensor->eepromRamImage.formatDependent.format123.V2P_table;
        Qzl_Int64 tc;
        if (sensor->range == RANGE_UPPER) {
            meas64 = dtoint64(double(meas32) * (t.V2P_adc_adjust * t.gain_ratio));
            // In the upper range the correction is derived from the cal characteristic, since that
            // is the level expected; in the lower range it is looked up for a fixed reading of
            // 2^47 - 1. Both are also kept in members.
            tc = channel_findCalTCCorr(sensor->eepromRamImage.cal_char[0]);
            TC_corr_cal_upper = tc;
        } else {
            tc = sensor->getTCValue(sensor, qzl_mki64((int64_t(1) << 47) - 1));
            TC_corr_cal_lower = tc;
        }
        // refCalFactor is only loaded here; channel_calcCalOffset does not use it.
        if (isTSeries(sensor, SOLBAN) && sensor->type.subtype == CFT) refCalFactor = istReadF64Atomic(IST_cal_rcf, channel);
        // Multiplies first and then drops the fraction bits: a reading of 20000 with a correction
        // of 16548 becomes 20200.
        meas64 = qzl_mki64((qzl_i64(meas64) * qzl_i64(tc)) >> TC_FRACTION_BITS);
    } else {
        refCalFactor = istReadF64Atomic(IST_cal_rcf, channel);
    }
    return channel_calcCalOffset(meas64);
}

// The offset is the expected cal characteristic divided by the actual reading, as a fixed-point
// number. For a T-Series sensor with a characteristic of 5000 and a reading of 20000, (5000 << 16)
// / 20000 gives 16384, which is 0.25 with 16 fraction bits. The other sensors get 24 fraction
// bits.
Qzl_UInt32 ChannelAB::channel_calcCalOffset(Qzl_Int64 meas64) {
    if (sensor->type.eeprom_format == 4) {
        handle_assert_error("channel_calcCalOffset: wexel image", __FILE__, __LINE__);
        return 0;
    }
    int64_t numerator;
    if (isTSeries(sensor)) {
        numerator = qzl_i64(sensor->eepromRamImage.cal_char[sensor->range == RANGE_UPPER ? 0 : 1]) << 16;
    } else {
        // Types past X_TYPE have no entry of their own and use entry 0.
        const int type = sensor->type.type <= X_TYPE ? sensor->type.type : 0;
        numerator = qzl_i64(sensor->QV622X_sensor.cal_char[type]) << 24;
    }
    const int64_t m = qzl_i64(meas64);
    // A reading of 0 has no offset; 0 fails the calibration.
    if (m == 0) {
        vantor1_printf(logLevelFault, "channel_calcCalOffset: calibration reading is 0\n");
        return 0;
    }
    int64_t result = numerator / m;
    pell_printf("cal char used in calibration %x %x, meas %x %x\n", unsigned(uint64_t(numerator) >> 32),
                unsigned(numerator), unsigned(uint64_t(m) >> 32), unsigned(m));
    if (sensor->type.series == QV622X && sensor->type.type == A_TYPE &&
        istReadEnum(IST_sense_v2p_override, channel) == DTYPE)
        result = result * int64_t(A_type_V2P[0][1]) / int64_t(D_type_V2P[0][1]);
    // The unsigned shift catches two cases at once: a quotient of 2^32 or more and a negative one,
    // whose upper bits are set. Both return 0, which badOffset rejects.
    return (uint64_t(result) >> 32) != 0 ? 0 : static_cast<Qzl_UInt32>(result);
}

bool ChannelAB::channel_calibrateWexel() {
    const m_mode_t savedMode = mode;
    bool failed = false;
    // Peak mode is still calibrated when CW mode has failed, so one bad mode does not keep the
    // other from getting a fresh offset.
    for (m_mode_t m : {CW_MODE, PEAK_MODE}) {
        channel_changeMode(static_cast<sensorMode_t>(m), ACQ_FREE_RUN, WAIT_MODE, 0, NOT_DOING_PEAK_ZERO);
        pell_printf("channel_calibrateWexel: mode %d, starting cal\n", m);
        if (!channel_calibrateWexelMode(m)) failed = true;
    }
    // When called from channel_doCalibrate, channel_init_mode is WAIT_MODE here, so going back to
    // the saved mode does not start measuring.
    channel_changeMode(static_cast<sensorMode_t>(savedMode), trigger_getAcquisitionMode(channel), channel_init_mode, 0,
                       NOT_DOING_PEAK_ZERO);
    return !failed;
}

bool ChannelAB::channel_calibrateWexelMode(m_mode_t m) {
    if (sensor->type.eeprom_format != 4) {
        handle_assert_error("channel_calibrateWexelMode: no wexel image", __FILE__, __LINE__);
        return false;
    }
    Format4_V2P_table& table = sensor->eepromRamImage.formatDependent.format4.V2P_table[m];
    // The correction is switched off in both the DSP and the CW processing, so that the offset is
    // worked out from uncorrected readings.
    if (path->dsp != nullptr) path->dsp->write_dspV2PcorrectionOn(false);
    if (path->cwChanProcessing != nullptr) path->cwChanProcessing->setV2Pcorrection(false);
    const sensor_range_t savedRange = sensor->range;
    changeSensorRange(RANGE_UPPER);
    sensor->updateTCTable(sensor);
    // Comes before the measurements because channel_calcCalOffsetWexel divides by this table's
    // cal_char.
    V2P_calc_cal_char(sensor, &table);
    if (m == CW_MODE) {
        cwMeasPathRangeCal();
        path->CWSetSlowFilter(sensor->chop_freq);
    }
    reconfigMeasInterrupt();
    if (m == CW_MODE) channel_ignoreMeasurements(CAL_DISCARDS);
    Qzl_UInt32 upper, lower;
    // Peak mode measures the two ranges separately, index 1 being the upper and 0 the lower. CW
    // mode takes one measurement in the upper range and uses it for both.
    if (m == PEAK_MODE) {
        upper = static_cast<Qzl_UInt32>(channel_calibrateWexelPeakRange(1));
        changeSensorRange(RANGE_LOWER);
        lower = static_cast<Qzl_UInt32>(channel_calibrateWexelPeakRange(0));
    } else {
        upper = lower = channel_calibrateWexelCW_measure();
    }
    stopMeasInterrupt();
    // Either range's offset being bad fails the mode: a bad upper offset is
    // never stored as good.
    const bool failed = badOffset(sensor, upper, 1) || badOffset(sensor, lower, 0);
    const Is_IdStruct* peakItem = peakCalOffsetItem(channel);
    if (!failed) {
        if (m == PEAK_MODE) {
            writeU32(peakItem, 1, upper);
            writeU32(peakItem, 0, lower);
        } else {
            storeCalOffset(sensor, channel, upper);
        }
    }
    if (m == PEAK_MODE) {
        table.cal_offset[1] = readU32(peakItem, 1, table.cal_offset[1]);
        table.cal_offset[0] = readU32(peakItem, 0, table.cal_offset[0]);
    } else {
        table.cal_offset[0] = table.cal_offset[1] = storedCalOffset(sensor, channel, table.cal_offset[0]);
    }
    // Runs after the reload so that it works on the table with its new offsets, and is left out
    // when the mode failed.
    if (!failed) V2P_cal_correct(sensor, &table);
    changeSensorRange(savedRange);
    return !failed;
}

// Averages 32 fetched acquisitions and converts the mean, cut to a whole number, into an offset. A
// single failed fetch abandons the whole range instead of averaging fewer points.
Qzl_Int32 ChannelAB::channel_calibrateWexelPeakRange(Qzl_UInt8 range) {
    path->SetMeterRange(METER_RANGE_AUTO);
    float sum = 0.0f;
    for (int i = 0; i < WEXEL_PEAK_POINTS; ++i) {
        dspInterface::dsp_raw_meas_t raw{};
        // No acquisition taken: no offset (0 fails the calibration).
        if (!InitAndFetchRawMeasurement(&raw)) return 0;
        sum += raw.LRangeAver;
    }
    const Qzl_Int32 meas32 = static_cast<Qzl_Int32>(sum / WEXEL_PEAK_POINTS);
    const Qzl_Int32 result = channel_calcCalOffsetWexel(meas32, PEAK_MODE, range);
    const int32_t calChar = sensor->eepromRamImage.formatDependent.format4.V2P_table[PEAK_MODE].cal_char[range & 1];
    pell_printf("meas32 %d(0x%X), cal_char %d(0x%X), cal_offset %d\n", meas32, unsigned(meas32), calChar,
                unsigned(calChar), result);
    return result;
}

// Unlike the non-wexel measurement, this one applies no zero adjustment or tc correction to the
// mean before working out the offset.
Qzl_UInt32 ChannelAB::channel_calibrateWexelCW_measure() {
    const int n = sensor->range == RANGE_UPPER ? sensor->cal_average_shifts[0] : sensor->cal_average_shifts[1];
    int64_t sum = 0;
    for (int i = 0; i < (1 << n); ++i) {
        channel_ev_receive(DSP_MEAS_EVENT, WAIT_FOREVER, &tmp_events);
        sum += path->cwChanProcessing != nullptr ? path->cwChanProcessing->getLastCWMeas(false) : 0;
    }
    const auto meas32 = static_cast<Qzl_Int32>(static_cast<uint32_t>(static_cast<uint64_t>(sum >> n)));
    return static_cast<Qzl_UInt32>(channel_calcCalOffsetWexel(meas32, CW_MODE, 1));
}

// Here the quotient is the other way round from channel_calcCalOffset: the reading divided by the
// cal characteristic, with 16 fraction bits. A reading of 30000 against a characteristic of 20000
// gives 98304, which is 1.5. A reading of 0 gives 0 and so fails as well.
Qzl_Int32 ChannelAB::channel_calcCalOffsetWexel(Qzl_Int32 meas, m_mode_t m, Qzl_UInt8 range) {
    if (sensor->type.eeprom_format != 4) {
        handle_assert_error("channel_calcCalOffsetWexel: no wexel image", __FILE__, __LINE__);
        return 0;
    }
    const int32_t calChar = sensor->eepromRamImage.formatDependent.format4.V2P_table[m].cal_char[range & 1];
    // No cal characteristic: no offset (0 fails the calibration).
    if (calChar == 0) return 0;
    return static_cast<Qzl_Int32>(static_cast<uint32_t>((int64_t(meas) << 16) / calChar));
}
