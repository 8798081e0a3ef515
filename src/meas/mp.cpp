// The measurement path's register sequences that need nothing of the
// channel object but its number: construction, the CW chopper and filter,
// notifications, meter range, peak zero, the DACs and ADCs and the range ADC
// holds.  The sequences that read or write the channel are in mp_channel.cpp.
#include "src/meas/mp.h"

#include <cmath>
#include <cstring>

#include "include/cwProcessing.h"
#include "include/rangeCalibratorCoord.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/hardware/pit.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

namespace {

constexpr float DEFAULT_GAIN_RATIO = 31.13f;
constexpr int16_t DEFAULT_SWITCH_POINT = 650;
constexpr uint8_t TRIG_IN_LEVEL = 112;
constexpr uint16_t CHOP_LEVEL_IDLE = 512;
constexpr uint32_t OFFSET_DAC_SETTLE_US = 100;
constexpr uint32_t CAL_DAC_SETTLE_US = 40000;
constexpr uint32_t PEAK_ZERO_PULSE_US = 10;

struct ChopRateRow {
    chop_rate_t rate;
    uint16_t levelOne, levelTwo;
    bool tSeriesRate;
    int chopShift;
    bool run;
};
constexpr ChopRateRow chopRates[] = {
    {T_SERIES_CHOP, 119, 667, true, SF_CHOP_FREQ_440, false},
    {DORRIT_CHOP, 119, 667, true, SF_CHOP_FREQ_440, false},
    {QV622X_CHOP, 505, 1023, false, SF_CHOP_FREQ_220, true},
    {SOLBAN_CHOP, 51, 973, true, SF_CHOP_FREQ_440, false},
};

Is_HandleRec* measIstate() { return istateHandle; }

}  // namespace

MeasPath::MeasPath(ChannelAB* owner, channel_t number) : channel(owner), channelNumber(number) {
    cwChanProcessing = cwStuff != nullptr ? cwStuff->channel(number) : nullptr;
    dapAssemblyCtrl = hwManager != nullptr ? hwManager->GetDAPAssemblyCtrlHandle(number) : nullptr;
    dsp = new dspInterface(dapAssemblyCtrl, number);
    mothBoard = hwManager != nullptr
                    ? dynamic_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY))
                    : nullptr;
    if (mothBoard != nullptr) {
        trigCtrl = mothBoard->GetTrigCtrlHandle();
        bool b = number == CHANNEL_B;
        sensorCtrl = b ? mothBoard->GetChannelBSensorCtrlHandle() : mothBoard->GetChannelASensorCtrlHandle();
        SensorEepromCtrl = b ? mothBoard->GetChBSensEEPROMCtrl() : mothBoard->GetChASensEEPROMCtrl();
        MBEepromCtrl = b ? mothBoard->GetChBMBEEPROMCtrl() : mothBoard->GetChAMBEEPROMCtrl();
        peakCtrl = b ? mothBoard->GetChannelBPeakCtrlHandle() : mothBoard->GetChannelAPeakCtrlHandle();
        cwCtrl = b ? mothBoard->GetChannelBCWCtrlHandle() : mothBoard->GetChannelACWCtrlHandle();
        sensorLatchCtrl = b ? mothBoard->GetChBSensLatchCtrl() : mothBoard->GetChASensLatchCtrl();
    }
    fp_sensor_type = rp_sensor_type = sensor_t{NO_SENSOR, A_TYPE, STD, 0};
    chopEnabled = false;
    meterGainRatio = DEFAULT_GAIN_RATIO;
    invertedMeterGainRatio = static_cast<float>(1.0 / double(DEFAULT_GAIN_RATIO));
    wexelDACRangeSwitchPoint = DEFAULT_SWITCH_POINT;
    if (mothBoard == nullptr) return;
    SetOffsetDACsDefault();
    mothBoard->GetDACCtrlHandle()->setTrigInLevel(TRIG_IN_LEVEL);
    cwCtrl->setChopLevelOne(CHOP_LEVEL_IDLE);
    cwCtrl->setChopLevelTwo(CHOP_LEVEL_IDLE);
    peakCtrl->setMeterLatch(QV622X_PATH_INIT);
    CW_params.filterTC = 1.0f;
    CW_params.filterTC_Divisor = 2.0f;
    CW_params.obtained_rangeCalScaleFactor = 1.0f;
    interruptControlRegisterCopy = 0;
    sensorChangeInterruptEnabled = false;
    sensorCtrl->resetSensorDetect();
}

// ---- board set-up, chopper and filter ------------------------------------------------------

void MeasPath::QV622X_setup() {
    pell_printf("QV622X_setup\n");
    peakCtrl->setMeterLatch(QV622X_PATH_INIT);
    CWSetChopRate(QV622X_CHOP);
    cwCtrl->enableAutoZero(true);
    cwCtrl->enableEqualiser(false);
}

void MeasPath::CWSetChopRate(chop_rate_t rate) {
    vantor1_printf(logLevelDebug, "CWSetChopRate %d\n", rate);
    bool run;
    if (rate == STOP_CHOP || rate == START_CHOP) {
        run = rate == START_CHOP;
    } else {
        const ChopRateRow* row = nullptr;
        for (const ChopRateRow& r : chopRates)
            if (r.rate == rate) row = &r;
        if (row == nullptr) {
            handle_assert_error("chop rate", "mp", __LINE__);
            return;
        }
        cwCtrl->setChopLevelOne(row->levelOne);
        cwCtrl->setChopLevelTwo(row->levelTwo);
        cwCtrl->setTSeriesChopRate(row->tSeriesRate);
        if (cwChanProcessing != nullptr) cwChanProcessing->setRawChopSF(row->chopShift);
        run = row->run;
    }
    cwCtrl->chopperEnable(run);
    cwCtrl->chopperInterruptEnable(run);
    chopEnabled = run;
}

void MeasPath::filterChanged() {
    if (cwChanProcessing != nullptr) cwChanProcessing->setRCFilterTC(CW_params.filterTC);
}

void MeasPath::CWSetSlowFilter(uint16_t chop_freq) {
    vantor1_printf(logLevelDebug, "cwSetSlowFilter\n");
    CW_params.filterTC = static_cast<float>(1.0 / (double(chop_freq) * 0.03));
    CW_params.filter_mode = CW_FILTER_SLOW;
    filterChanged();
}

void MeasPath::CWSetFastFilter(uint32_t settling_time, uint16_t chop_freq) {
    vantor1_printf(logLevelDebug, "cwSetFastFilter\n");
    float s = static_cast<float>(double(settling_time) / 1000000.0);
    CW_params.filterTC =
        static_cast<float>(1.0 / ((double(s) / 5.0) * double(chop_freq) * double(CW_params.filterTC_Divisor)));
    CW_params.filter_mode = CW_FILTER_FAST;
    filterChanged();
}

void MeasPath::CWSetFilterOff() {
    vantor1_printf(logLevelDebug, "cwSetFilterOff\n");
    CW_params.filterTC = 1.0f;
    CW_params.filter_mode = CW_FILTER_OFF;
    filterChanged();
}

void MeasPath::CWSaveFilter() {
    vantor1_printf(logLevelDebug, "cwSaveFilter\n");
    CW_params.saved_filterTC = CW_params.filterTC;
    CW_params.saved_filter_mode = CW_params.filter_mode;
}

void MeasPath::CWRestoreFilter() {
    vantor1_printf(logLevelDebug, "cwRestoreFilter\n");
    CW_params.filterTC = CW_params.saved_filterTC;
    CW_params.filter_mode = CW_params.saved_filter_mode;
    filterChanged();
}

void MeasPath::CWUpdateParams() {
    if (cwChanProcessing == nullptr) return;
    cwChanProcessing->setCalibrationFactor(CW_params.write_rangeCalScaleFactor);
    cwChanProcessing->setRCFilterTC(CW_params.filterTC);
}

// ---- sensor detection helpers --------------------------------------------------------------

Qzl_Boolean MeasPath::PendingSensorChange() {
    uint32_t pending = 0;
    eventReceive(SENSOR_CHANGE_EVENT, EVENTS_FETCH, NO_WAIT, &pending);
    return (pending & SENSOR_CHANGE_EVENT) != 0;
}

void MeasPath::DisableSensorChangeInterrupt() {
    vantor1_printf(logLevelDebug, "DisableSensorChangeInterrupt\n");
    sensorChangeInterruptEnabled = false;
    sensorCtrl->sensorChangeInterruptEnable(false);
}

// ---- notifications and over-range ----------------------------------------------------------

void MeasPath::DisableMeasInterrupt() {
    interruptControlRegisterCopy &= static_cast<uint16_t>(~1u);
    if (cwChanProcessing != nullptr) cwChanProcessing->enableCWMeasEvent(0);
}

void MeasPath::EnableOverRangeInterrupt() { cwCtrl->overRangeInterruptEnable(true); }
void MeasPath::DisableOverRangeInterrupt() { cwCtrl->overRangeInterruptEnable(false); }
void MeasPath::ClearOverRange() { (void)cwCtrl->cwADCOverload(); }

bool MeasPath::isCWOverload() {
    if (!cwCtrl->cwADCOverload()) return false;
    pell_printf("cwADCOverload\n");
    return true;
}

// ---- meter range, peak zero ------------------------------------------------------------------

void MeasPath::SetMeterRange(meter_range_t range) {
    if (range == METER_RANGE_AUTO) {
        dapAssemblyCtrl->acqCtrl->SetMeterAutoRange(true);
    } else if (range == METER_RANGE_LOWER || range == METER_RANGE_UPPER) {
        dapAssemblyCtrl->acqCtrl->SetMeterAutoRange(false);
    } else {
        handle_assert_error("meter range", "mp", __LINE__);
        return;
    }
    dsp->setMeterRange(range);
    if (cwChanProcessing != nullptr) cwChanProcessing->setCWMeterRange(range);
}

void MeasPath::TogglePeakZero() {
    peakCtrl->zeroMeter(true);
    micro_delay(PEAK_ZERO_PULSE_US);
    peakCtrl->zeroMeter(false);
}

bool MeasPath::SensorAutoRangeEnabled() { return cwCtrl->getWexelAutoRangeEnabled(); }

void MeasPath::enableDorritAutoZero(bool enable) {
    if (enable) {
        dapAssemblyCtrl->acqCtrl->enableDorritAutoZero(10, 400);
        dsp->write_dspDorritZeroOn(true);
        cwCtrl->enableDorritZeroFromMAD(true);
    } else {
        dsp->write_dspDorritZeroOn(false);
        dapAssemblyCtrl->acqCtrl->disableDorritAutoZero();
        cwCtrl->enableDorritZeroFromMAD(false);
    }
}

// ---- DACs and ADCs -----------------------------------------------------------------------------

void MeasPath::SetOffsetDACs(uint16_t frontEndVal, uint16_t loGainVal, uint16_t hiGainVal) {
    peakCtrl->setInputOffsetDAC(frontEndVal);
    peakCtrl->setLowGainDAC(loGainVal);
    peakCtrl->setHighGainDAC(hiGainVal);
    micro_delay(OFFSET_DAC_SETTLE_US);
}

void MeasPath::SetOffsetDACsDefault() { SetOffsetDACs(32500, 900, 2100); }

void MeasPath::GetOffsetDACs(uint16_t* frontEndVal, uint16_t* loGainVal, uint16_t* hiGainVal) {
    *frontEndVal = peakCtrl->GetDACValue(INPUT_OFFSET_DAC);
    *loGainVal = peakCtrl->GetDACValue(LOW_GAIN_DAC);
    *hiGainVal = peakCtrl->GetDACValue(HIGH_GAIN_DAC);
}

void MeasPath::SetCALDac(uint32_t calDACVal) {
    uint32_t neg = 0u - calDACVal;
    MotherboardDACCtrl* dac = mothBoard->GetDACCtrlHandle();
    dac->rangeCalSetDACLsbPosData(static_cast<uint16_t>(calDACVal & 0xFFFF));
    dac->rangeCalSetDACMsbPosData(static_cast<uint16_t>(calDACVal >> 16));
    dac->rangeCalSetDACLsbNegData(static_cast<uint16_t>(neg & 0xFFFF));
    dac->rangeCalSetDACMsbNegData(static_cast<uint16_t>(static_cast<int32_t>(neg) >> 16));
    micro_delay(CAL_DAC_SETTLE_US);
}

float MeasPath::GetCALadc() { return peakCtrl->readCalADC(0); }

float MeasPath::readAverageCalADC(int cnt) {
    double tmp = 5.0 * double(peakCtrl->readCalADC(cnt));
    float ret = static_cast<float>(tmp);
    if (std::isinf(ret)) pell_printf("readAverageCalADC  ret %f, tmp_f64 %f\n", double(ret), tmp);
    return ret;
}

// ---- range ADC holds ------------------------------------------------------------------------

void MeasPath::ClearMaxRadcHold() { dapAssemblyCtrl->acqCtrl->ResetMinMaxHold(); }

void MeasPath::ReadMaxHoldData(uint16_t* rawMaxRADC, Qzl_Boolean* upper_sensor_range,
                               Qzl_Boolean* upper_meter_range) {
    bool sens = false, mtr = false;
    dapAssemblyCtrl->acqCtrl->ResetMinMaxHold();
    dapAssemblyCtrl->acqCtrl->GetRawMaxHold(rawMaxRADC, &sens, &mtr);
    if (channel != nullptr && channel->ccdf != nullptr) ccdf_setMaxAdc(channel->ccdf, *rawMaxRADC, mtr);
    *upper_sensor_range = sens;
    *upper_meter_range = mtr;
}

void MeasPath::ReadMinHoldData(uint16_t* rawMinRADC, Qzl_Boolean* upper_sensor_range,
                               Qzl_Boolean* upper_meter_range) {
    bool sens = false, mtr = false;
    dapAssemblyCtrl->acqCtrl->GetRawMinHold(rawMinRADC, &sens, &mtr);
    *upper_sensor_range = sens;
    *upper_meter_range = mtr;
}

namespace {

// x * 2^31 truncated toward zero.
int64_t q31(float x) { return static_cast<int64_t>(std::ldexp(double(x), 31)); }

}  // namespace

Qzl_Float32 MeasPath::convertRADCtoPower(uint16_t RADC_data, bool upper_meter_range, bool addRoundingingOffset,
                                         bool upper_sensor_range) {
    struct sensor* s = channelRecord();
    if (s == nullptr) return 0.0f;
    const int meterRange = upper_meter_range ? 1 : 0;
    int sensorRange;
    int32_t ztc;
    cwLinearityTable_t(*table)[2];
    if (s->type.type == DORRIT) {
        Format5_V2P_table& t = s->eepromRamImage.formatDependent.format5.V2P_table;
        sensorRange = 0;
        ztc = t.ZTCcorrection;
        table = &t.V2P;
    } else {
        Format4_V2P_table& t = s->eepromRamImage.formatDependent.format4.V2P_table[1];   // the peak path's
        sensorRange = upper_sensor_range ? 1 : 0;
        ztc = t.ZTC_table.correction[sensorRange];
        table = &t.V2P;
    }
    int64_t offset, gain;
    if (upper_meter_range) {
        offset = int64_t(s->peak_zero[sensorRange][meterRange]) + ztc;
        gain = q31(meterGainRatio / 32.0f);
    } else {
        offset = static_cast<int32_t>(float(s->peak_zero[sensorRange][0]) + float(ztc) * meterGainRatio);
        gain = q31(1.0f / 32.0f);
    }
    // The 14-bit two's-complement code, sign-extended into the top bits.
    int32_t v = static_cast<int32_t>(uint32_t(RADC_data) << 18) >> 1;
    if (addRoundingingOffset) v |= 0x10000;   // half a code step
    v = static_cast<int32_t>(int64_t(v) - offset);
    const int64_t p = gain * int64_t(v);
    v = static_cast<int32_t>(p >> 31);
    if (p & 0x80000000LL) v += 1;
    float in;
    std::memcpy(&in, &v, sizeof in);
    return cwProcessing::V2PLinearityCorrection(in, linCorrectFP, sensorRange, table);
}

// ---- sensor family ------------------------------------------------------------------------------

bool MeasPath::isWexel() const {
    sensor_t s = channelSensor();
    return s.series == T_SERIES && s.type == WEXEL;
}
bool MeasPath::isDorrit() const {
    sensor_t s = channelSensor();
    return s.series == T_SERIES && s.type == DORRIT;
}
bool MeasPath::isSolban() const {
    sensor_t s = channelSensor();
    return s.series == T_SERIES && s.type == SOLBAN;
}

void MeasPath::T_Series_setup() {
    pell_printf("T_Series_setup\n");
    peakCtrl->setMeterLatch(T_SERIES_PATH_INIT);
    CWSetChopRate(isSolban() ? SOLBAN_CHOP : T_SERIES_CHOP);
    cwCtrl->enableAutoZero(false);
    cwCtrl->enableEqualiser(true);
}

void MeasPath::EnableSensorAutoRange() {
    if (isDorrit()) return;
    cwCtrl->setMbWexelRanging(RANGE_AUTO);
    dapAssemblyCtrl->triggerCtrl->setWexelRanging(RANGE_AUTO);
}

// ---- sensor detection ------------------------------------------------------------------------------

bool MeasPath::sensorDetectEnabled() const {
    Qzl_Boolean on = 1;
    if (Is_HandleRec* is = measIstate()) is->safeRead(is, IST_diag_sensor_detect, &on, 0, QZL_TYPE_BOOLEAN);
    return on != 0;
}

bool MeasPath::selfTestSensorAttached() const {
    Qzl_Boolean attached = 0;
    if (Is_HandleRec* is = measIstate())
        is->safeRead(is, IST_sensorAttached, &attached, channelNumber, QZL_TYPE_BOOLEAN);
    return attached != 0;
}

void MeasPath::postSensorChange() {
    TASK_ID task = channelTask();
    if (task != 0) eventSend(task, SENSOR_CHANGE_EVENT);
}

sensor_t MeasPath::SensorDetect(panel_connector_t connector) {
    pell_printf("SensorDetect\n");
    DisableSensorChangeInterrupt();
    sensor_t test{NO_SENSOR, NOT_KNOWN, STD, 0};
    sensor_t reading = test;
    if (selfTestSensorAttached() && connector == FP_CONNECTOR) {
        reading = sensor_t{QV622X, A_TYPE, STD, 0};
    } else {
        const uint32_t wait = pit != nullptr ? pit->ticksPer_uS(pit, 10) : 2;
        // A connector that never settles ends as no sensor after a few
        // seconds, and the channel looks at it again.
        const uint64_t giveUpAt = tickGet64() + SENSOR_DETECT_LIMIT_TICKS;
        int settled = 0;
        for (;;) {
            taskDelay(static_cast<int>(wait));
            reading = sensorCtrl->sensorDetect(connector);
            if (reading.series == test.series && reading.type == test.type) {
                ++settled;
            } else {
                test.series = reading.series;
                test.type = reading.type;
                settled = 0;
            }
            if (settled >= 10 || test.series == NO_SENSOR) break;
            if (tickGet64() >= giveUpAt) {
                vantor1_printf(logLevelWarning, "SensorDetect: %s connector of channel %c does not settle\n",
                               connector == FP_CONNECTOR ? "front" : "rear", 'A' + channelNumber);
                reading = sensor_t{NO_SENSOR, NOT_KNOWN, STD, 0};
                postSensorChange();
                break;
            }
        }
        logDetected(reading, connector);
    }
    if (!sensorDetectEnabled()) return sensor_t{NO_SENSOR, NOT_KNOWN, STD, 0};
    return reading;
}

void MeasPath::logDetected(const sensor_t& s, panel_connector_t connector) {
    static const char* const qvTypes[] = {"A", "B", "D", "H", "X", "KESTO", "VIRNA", "WEXEL", "DORRIT"};
    switch (s.series) {
    case NO_SENSOR: vantor1_printf(logLevelDebug, "No sensor "); break;
    case T_SERIES: vantor1_printf(logLevelDebug, "T-Series sensor "); break;
    case QV622X:
        if (s.type < A_TYPE || s.type > DORRIT) {
            handle_assert_error("sensor type", "mp", __LINE__);
            return;
        }
        vantor1_printf(logLevelDebug, "622X %s type sensor ", qvTypes[s.type]);
        break;
    default: vantor1_printf(logLevelDebug, "Sensor series %d ", s.series); break;
    }
    vantor1_printf(logLevelDebug, connector == FP_CONNECTOR ? "to FRONT\n" : "to REAR\n");
}

bool MeasPath::connectorChanged(const sensor_t& now, const sensor_t& recorded) const {
    if (now.series != recorded.series) return true;
    return recorded.series == QV622X && now.type != recorded.type;
}

void MeasPath::EnableSensorChangeInterrupt() {
    vantor1_printf(logLevelDebug, "EnableSensorChangeInterrupt\n");
    sensor_t fp = sensorCtrl->sensorDetect(FP_CONNECTOR);
    sensor_t rp = sensorCtrl->sensorDetect(RP_CONNECTOR);
    if (!sensorDetectEnabled()) {
        pell_printf("Sensor Detect OFF by diag\n");
        return;
    }
    if (!selfTestSensorAttached()) {
        if (connectorChanged(fp, fp_sensor_type)) {
            pell_printf("!! FP %d, %d\n", fp.series, fp.type);
            postSensorChange();
            return;
        }
        if (connectorChanged(rp, rp_sensor_type)) {
            pell_printf("!! RP %d, %d\n", rp.series, rp.type);
            postSensorChange();
            return;
        }
    }
    sensorCtrl->sensorChangeInterruptEnable(true);
    sensorChangeInterruptEnabled = true;
}

void MeasPath::SensorDisconnect() {
    pell_printf("SensorDisconnect\n");
    if (cwStuff != nullptr) cwStuff->enableCWOnChannel(channelNumber, false);
    if (cwStuff != nullptr) cwStuff->rangeCalCoord()->determineRangeCalConnect(false);
    peakCtrl->sensPwrLatch(false);
    CWSetChopRate(STOP_CHOP);
    cwCtrl->setChopLevelOne(CHOP_LEVEL_IDLE);
    cwCtrl->setChopLevelTwo(CHOP_LEVEL_IDLE);
}

// ---- sensor I2C bracket --------------------------------------------------------------------------

void MeasPath::EnableSensorI2C() {
    FEnableSensorI2C = 1;
    cwCtrl->chopperEnable(false);
    if (isWexel() && channelMode() == PEAK_MODE) {
        cwCtrl->setChopLevelOne(119);
        cwCtrl->setChopLevelTwo(667);
    }
    cwCtrl->wexelModeEnable(false);
    cwCtrl->chopperInterruptEnable(false);
    sensorCtrl->sensorChangeInterruptEnable(false);
    FEnableSensorI2C = 0;
    addIICInProgress(2);
}

void MeasPath::DisableSensorI2C() {
    if (isWexel() && channelMode() == PEAK_MODE) {
        cwCtrl->setChopLevelOne(745);
        cwCtrl->setChopLevelTwo(230);
    }
    if (chopEnabled) CWSetChopRate(START_CHOP);
    uint8_t dummy = 0;
    if (MBEepromCtrl != nullptr) (void)MBEepromCtrl->Read(&dummy, 0, 1);
    micro_delay(30);
    if (sensorChangeInterruptEnabled) EnableSensorChangeInterrupt();
    addIICInProgress(2);
}

void MeasPath::ReadSensorEeprom(int address, int count, uint8_t* buffer) {
    EnableSensorI2C();
    if (!SensorEepromCtrl->Read(buffer, static_cast<uint16_t>(address), static_cast<uint16_t>(count)))
        vantor1_printf(logLevelFatal, "mb read Sensor Eeprom Failed!! Channel: %i\n", channelNumber);
    DisableSensorI2C();
}

bool MeasPath::WriteSensorEeprom(int address, uint8_t data) {
    if (SensorEepromCtrl == nullptr || address < 0 || address > 0xFFFF) return false;
    SensorControl* head = sensorHead();
    if (head != nullptr) head->writeEnable(true);
    EnableSensorI2C();
    bool ok = SensorEepromCtrl->Write(data, static_cast<uint16_t>(address));
    if (!ok) vantor1_printf(logLevelFatal, "mb write Sensor Eeprom Failed!! Channel: %i\n", channelNumber);
    DisableSensorI2C();
    taskDelay(1);
    if (head != nullptr) head->writeEnable(false);
    return ok;
}

// ---- notifications and over-range ------------------------------------------------------------------

void MeasPath::EnableMeasInterrupt() {
    if (channelMode() == PEAK_MODE)
        interruptControlRegisterCopy |= 1u;
    else if (cwChanProcessing != nullptr)
        cwChanProcessing->enableCWMeasEvent(channelTask());
}

void MeasPath::overRangeInterrupt() {
    if (cwCtrl != nullptr) {   // a path without its motherboard touches no register
        DisableOverRangeInterrupt();
        ClearOverRange();
    }
    overload_set = true;
    addIICInProgress(2);
    if (channelSensor().series != NO_SENSOR && requestUpperRange()) {
        TASK_ID task = channelTask();
        if (task != 0) eventSend(task, RANGE_CHANGE_EVENT);
    }
}

void MeasPath::SetMeterMode(m_mode_t mode) {
    if (mode == PEAK_MODE) {
        if (cwStuff != nullptr) cwStuff->enableCWOnChannel(channelNumber, false);
        SetMeterRange(METER_RANGE_AUTO);
        DAPTriggerCtrlBase* t = dapAssemblyCtrl->triggerCtrl;
        t->setWexelSensorRangePreSwitchTime(0, 0);
        t->setWexelSensorRangeHoldoffTime(1000);
        t->setWexelSensorRangeFreezeTime(2000);
    } else if (mode == CW_MODE) {
        if (cwStuff != nullptr) cwStuff->enableCWOnChannel(channelNumber, true);
    } else {
        handle_assert_error("meter mode", "mp", __LINE__);
    }
}

// ---- trigger mode ----------------------------------------------------------------------------

void MeasPath::SetTrigMode(trig_mode_t mode) {
    pell_printf("Setting up trig mode: %d ", mode);
    DAPAcqCtrlBase* acq = dapAssemblyCtrl->acqCtrl;
    DAPTriggerCtrlBase* trig = dapAssemblyCtrl->triggerCtrl;
    MeasPath* other = otherPath();
    auto otherMaster = [other](bool master) {
        if (other != nullptr) other->dapAssemblyCtrl->triggerCtrl->SetTriggerMaster(master);
    };
    acq->SetLinkEnable(true);
    switch (mode) {
    case FPGA_TRIG_EXTERNAL:
        pell_printf("External trigger setup\n");
        acq->SetQualCount(1);
        trig->SetType(DAPTriggerCtrlBase::TRIG_TYPE_EXT);
        trig->SetTriggerMaster(false);
        break;
    case FPGA_TRIG_INTERNAL:
        pell_printf("Internal trigger setup\n");
        acq->SetQualCount(2);
        trig->SetType(DAPTriggerCtrlBase::TRIG_TYPE_INT);
        if (otherTrigMode() == FPGA_TRIG_SLAVE) trig->SetTriggerMaster(true);
        break;
    case FPGA_TRIG_SLAVE:
        pell_printf("Slave setup\n");
        acq->SetQualCount(channelAcqMode() == ACQ_FREE_RUN ? 1 : 2);
        trig->SetType(DAPTriggerCtrlBase::TRIG_TYPE_SLAVE);
        trig->SetTriggerMaster(false);
        otherMaster(true);
        break;
    case FPGA_TRIG_FREE_RUN:
        pell_printf("Free run setup\n");
        acq->SetQualCount(2);
        trig->SetType(DAPTriggerCtrlBase::TRIG_TYPE_IMM);
        otherMaster(false);
        break;
    case FPGA_TRIG_SW_TRIG:
        pell_printf("SW trigger setup\n");
        acq->SetQualCount(2);
        trig->SetType(DAPTriggerCtrlBase::TRIG_TYPE_IMM);
        trig->SetTriggerMaster(false);
        otherMaster(false);
        break;
    default: break;   // glitch and others: nothing more
    }
}

Qzl_Boolean MeasPath::isInternalTrigger() { return channelTrigMode() == FPGA_TRIG_INTERNAL; }
