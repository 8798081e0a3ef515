// The measurement path of measurement-board channel A or B: the object
// through which the channel and the sensor code drive the channel's
// hardware (motherboard CW and peak paths, sensor detection, trigger
// routing, the acquisition board and its DSP, the sensor connector's EEPROM
// and latch, the measurement board's EEPROM).  Each operation is a short,
// ordered sequence of register and driver calls.
#pragma once

#include <cstdint>

#include "include/meas_types.h"
#include "platform/kernel.h"
#include "qzl/core/qzl_types.h"
#include "src/meas/mp_eeprom.h"
#include "src/meas/sensorEEPromReader.h"

class ChannelAB;
class MotherboardAssembly;
class MotherboardPeakCtrl;
class MotherboardCWCtrl;
class MotherboardSensorCtrl;
class MotherboardTriggerControl;
class DAPAssemblyBase;
class dspInterface;
class cwProcessingChannel;
class EEPROMDrv;
class LatchDrv;
struct sensor;
class SensorControl;

// CW processing parameters of the path.
struct CW_params_t {
    uint32_t chopPeriod;            // chopper period in 1/78125 s
    uint32_t spikeGateDelay;
    uint32_t spikeGateBlank;
    float filterTC;                 // RC filter weight
    float filterTC_Divisor;
    float saved_filterTC;
    CW_filter_mode_t filter_mode;
    CW_filter_mode_t saved_filter_mode;
    float quillonScaleFactor;
    float write_rangeCalScaleFactor;
    float obtained_rangeCalScaleFactor;
    uint32_t resultsBufferSize;
};

// The debounced sensor detection gives up after this many system ticks of
// readings that never settle (a bouncing connector).
constexpr int SENSOR_DETECT_LIMIT_TICKS = 300;

class MeasPath {
public:
    MeasPath(ChannelAB* channel, channel_t number);

    // Board set-up per sensor family.
    void T_Series_setup();
    void QV622X_setup();

    // CW chopper and filter.
    void CWSetChopRate(chop_rate_t rate);
    void CWSetSlowFilter(uint16_t chop_freq);
    void CWSetFastFilter(uint32_t settling_time, uint16_t chop_freq);
    void CWSetFilterOff();
    void CWSaveFilter();
    void CWRestoreFilter();
    void CWUpdateParams();

    // Sensor detection and the sensor I2C bracket.
    sensor_t SensorDetect(panel_connector_t connector);
    Qzl_Boolean PendingSensorChange();
    void SensorDisconnect();
    void EnableSensorChangeInterrupt();
    void DisableSensorChangeInterrupt();
    void EnableSensorI2C();
    void DisableSensorI2C();
    void ReadSensorEeprom(int address, int count, uint8_t* buffer);
    // One byte, with the sensor's write enable around it; true when the
    // chip took it.
    bool WriteSensorEeprom(int address, uint8_t data);

    // Measurement and over-range notifications.
    void EnableMeasInterrupt();
    void DisableMeasInterrupt();
    void EnableOverRangeInterrupt();
    void DisableOverRangeInterrupt();
    void overRangeInterrupt();  // interrupt level
    void ClearOverRange();
    bool isCWOverload();

    // Modes, ranges and the peak path.
    void SetMeterMode(m_mode_t mode);
    void SetMeterRange(meter_range_t range);
    void SetSensorMode(m_mode_t mode);
    void SetSensorRange(sensor_range_t range, m_mode_t mode);
    void TogglePeakZero();
    void EnableSensorAutoRange();
    bool SensorAutoRangeEnabled();
    void enableDorritAutoZero(bool enable);
    void SetTrigMode(trig_mode_t mode);
    Qzl_Boolean isInternalTrigger();

    // DACs and ADCs.
    void SetOffsetDACs(uint16_t frontEndVal, uint16_t loGainVal, uint16_t hiGainVal);
    void SetOffsetDACsDefault();
    void GetOffsetDACs(uint16_t* frontEndVal, uint16_t* loGainVal, uint16_t* hiGainVal);
    void SetCALDac(uint32_t calDACVal);
    float GetCALadc();
    float readAverageCalADC(int cnt);

    // Range ADC holds and conversion.
    void ClearMaxRadcHold();
    void ReadMaxHoldData(uint16_t* rawMaxRADC, Qzl_Boolean* upper_sensor_range, Qzl_Boolean* upper_meter_range);
    void ReadMinHoldData(uint16_t* rawMinRADC, Qzl_Boolean* upper_sensor_range, Qzl_Boolean* upper_meter_range);
    Qzl_Float32 convertRADCtoPower(uint16_t RADC_data, bool upper_meter_range, bool addRoundingingOffset,
                                   bool upper_sensor_range);

    // The measurement board's EEPROM.
    uint16_t ReadEeprom();
    void DefaultEepromData();
    void InitialiseFromEepromContents();
    void ReadBoardEeprom(int address, int count, uint8_t* buffer);
    void WriteBoardEeprom(int address, uint8_t data);
    void EenableI2C_forBoardEeprom() {}

    channel_t number() const { return channelNumber; }
    bool chopIsEnabled() const { return chopEnabled; }
    bool overloadSet() const { return overload_set; }
    void clearOverloadSet() { overload_set = false; }
    float gainRatio() const { return meterGainRatio; }
    float invertedGainRatio() const { return invertedMeterGainRatio; }
    // The meter gain ratio that the peak path's calibration measured, with
    // its inverse.
    void setGainRatio(float ratio, float inverted) {
        meterGainRatio = ratio;
        invertedMeterGainRatio = inverted;
    }
    int16_t rangeSwitchPoint() const { return wexelDACRangeSwitchPoint; }
    const mb_EepromRamImage_t& boardEeprom() const { return eepromRamImage; }
    const CW_params_t& cwParams() const { return CW_params; }
    EEPROMDrv* sensorEepromDriver() const { return SensorEepromCtrl; }
    EEPROMDrv* boardEepromDriver() const { return MBEepromCtrl; }
    CW_params_t& cwParams() { return CW_params; }
    // The sensor head's control (SensorControl) drives these two.
    LatchDrv* latchDriver() const { return sensorLatchCtrl; }
    MotherboardPeakCtrl* peakControl() const { return peakCtrl; }

    sensor_t fp_sensor_type;
    sensor_t rp_sensor_type;

    cwProcessingChannel* cwChanProcessing = nullptr;
    dspInterface* dsp = nullptr;
    DAPAssemblyBase* dapAssemblyCtrl = nullptr;
    SensorEpromReader reader;
    uint16_t interruptControlRegisterCopy = 0;

private:
    // What the path needs of its channel object: its task, its I2C hold-off
    // count for the temperature task, its sensor's identity, its mode, and
    // the upper-range request of the over-range interrupt (false when the
    // channel takes none).
    TASK_ID channelTask() const;
    void addIICInProgress(int n);
    sensor_t channelSensor() const;
    struct sensor* channelRecord() const;          // null without a channel or record
    struct sensor* otherRecord() const;            // the other channel's, or null
    m_mode_t channelMode() const;
    bool requestUpperRange();
    trig_mode_t channelTrigMode() const;
    acquisitionMode_t channelAcqMode() const;
    MeasPath* otherPath() const;   // the other measurement-board channel's, or null
    trig_mode_t otherTrigMode() const;
    SensorControl* sensorHead() const;   // the channel's sensor head control, or null

    void logDetected(const sensor_t& s, panel_connector_t connector);

    bool isWexel() const;
    bool isDorrit() const;
    bool isSolban() const;
    bool connectorChanged(const sensor_t& now, const sensor_t& recorded) const;
    bool sensorDetectEnabled() const;
    bool selfTestSensorAttached() const;
    void postSensorChange();
    void filterChanged();

    bool chopEnabled = false;
    volatile bool overload_set = false;
    Qzl_Float32 invertedMeterGainRatio;
    Qzl_Float32 meterGainRatio;
    int16_t wexelDACRangeSwitchPoint;
    MotherboardAssembly* mothBoard = nullptr;
    MotherboardPeakCtrl* peakCtrl = nullptr;
    MotherboardCWCtrl* cwCtrl = nullptr;
    MotherboardSensorCtrl* sensorCtrl = nullptr;
    MotherboardTriggerControl* trigCtrl = nullptr;
    mb_EepromRamImage_t eepromRamImage{};
    CW_params_t CW_params{};
    EEPROMDrv* SensorEepromCtrl = nullptr;
    EEPROMDrv* MBEepromCtrl = nullptr;
    LatchDrv* sensorLatchCtrl = nullptr;
    ChannelAB* channel;
    channel_t channelNumber;
    uint16_t savedI2CMotherboardInterruptState = 0;
    bool sensorChangeInterruptEnabled = false;
};
