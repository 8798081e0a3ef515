// A T-Series sensor head's control latch and thermistor, for one channel
// A or B: a copy of the 8-bit latch byte, whole set-ups or single bits of it
// written over the sensor connector's I2C bus, the temperature ADC
// calibrated against the board's voltage reference, and the temperature
// readings the temperature compensation, zeroing, calibration and the
// temperature task use.  One belongs to each channel A/B sensor record.
#pragma once

#include <cstdint>

#include "include/meas_types.h"
#include "platform/kernel.h"

class LatchDrv;
class MeasPath;
class MotherboardPeakCtrl;
struct sensor;

// A sensor temperature reading: the ADC fraction scaled by 2^16.
typedef uint16_t UInt1_14;

class SensorControl {
public:
    SensorControl() = default;   // initialise must follow

    // Binds the object to `record` and sets the defaults.  The temperature
    // lock is made by the first call and kept by every later one.
    void initialise(struct sensor* record);

    // The whole latch byte; true when the write was acknowledged.  The copy
    // holds the new byte even when the write failed.
    bool setSensorLatch(uint8_t value);
    bool getSensorLatch(uint8_t* out);
    int setLatchBit(bool on, int bit);

    // Single bits; 1 when written, 0 when not written or the write failed.
    // All but upwardsOf500MHz's reader and cwRangeSelect are for one family.
    int VRefCheck(bool on);
    int internalCal(bool on);
    int invertEnable(bool on);
    int DCCal(bool on);
    int zeroTempADC(bool on);
    int upwardsOf500MHz(bool on);
    bool getUpwardsOf500MHzBit() const { return upwardsOf500MHzBitSet; }
    int writeEnable(bool on);
    int cwRangeSelect(sensor_range_t range);
    // These rewrite the current latch byte unchanged.
    int tempZeroEnable(bool on);
    int internalZeroEnable(bool on);
    int internalCalEnable(bool on);
    int ageSenseEnable(bool on);

    void initSensorLatch(sensorLatchInitModes_t mode);

    // Callers ignore the results of these two.
    int checkAndCalibrateTempADC();
    int readTemperature();

    void tempLock();
    void tempUnlock();

    UInt1_14 temperatureBrune = 0;     // reading in the sensor's fixed point
    float temperatureVolts = 0.0f;     // raw ADC fraction x 5
    float temperatureVTherm = 0.0f;    // corrected by the ADC zero and gain
    float temperatureDegrees = 0.0f;
    float dummyDIAGTemp = 0.0f;        // diagnostic override of the ADC fraction; 0: none
    float refVoltage = 0.0f;
    float tempADCZero = 0.0f;
    float tempADCmult = 0.0f;
    float VPADcheck = 0.0f;
    LatchDrv* latchCtrl = nullptr;
    MotherboardPeakCtrl* peakCtrl = nullptr;
    bool upwardsOf500MHzBitSet = false;
    struct sensor* sensorObj = nullptr;
    int sensorLatch = 0;               // low 8 bits: the byte last written
    SEM_ID semTempLock = nullptr;   // the latch and the temperature ADC, for one reading or calibration

private:
    bool isDorrit() const;
    MeasPath* path() const;
    void holdOffTemperatureTask();
    float rawTemperatureFraction(float* scaled);
    void storeBrune(float scaled);
};
