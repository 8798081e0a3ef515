#include "src/meas/sensor_control.h"

#include "include/channel.h"
#include "include/cwProcessing.h"
#include "src/drivers/PhilipsPCF8574I2CDrv.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardPeakCtrl.h"
#include "src/meas/dorrit_temperature.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/utils/logging.h"

namespace {

// Latch bits of the single-bit operations.
constexpr int DORRIT_WRITE_DISABLE_BIT = 0;
constexpr int DC_CAL_BIT = 1, DC_CAL_SECOND_BIT = 6;
constexpr int VREF_CHECK_BIT = 2, CW_RANGE_LOWER_BIT = 2;
constexpr int INVERT_ENABLE_BIT = 3;
constexpr int INTERNAL_CAL_BIT = 4, WRITE_DISABLE_BIT = 4;
constexpr int UPWARDS_OF_500MHZ_BIT = 5;
constexpr int ZERO_TEMP_ADC_OFF_BIT = 7;

// The latch byte of each set-up, indexed by sensorLatchInitModes_t.  The
// measuring set-up carries the above-500 MHz bit as last written.
constexpr uint8_t latchSetups[] = {
    0xFA,   // SENS_LATCH_KESTO_INIT
    0xFA,   // SENS_LATCH_SOLBAN_INIT
    0xFB,   // SENS_LATCH_WEXEL_CW_INIT
    0xFC,   // SENS_LATCH_WEXEL_PK_INIT
    0xFF,   // SENS_LATCH_VIRNA_THIRD_INIT
    0xA9,   // SENS_LATCH_OFFSET_ADJUST
    0xA9,   // SENS_LATCH_CAL_METER_GAIN_RATIO
    0xB9,   // SENS_LATCH_V_PAD_CHECK
    0xAD,   // SENS_LATCH_V_REF_CHECK_XADC_CAL
    0xA9,   // SENS_LATCH_ZEROING_ROUTINE
    0xEB,   // SENS_LATCH_PATH_GAIN_CAL
    0xEB,   // SENS_LATCH_DIODE_VERIFY_SPOT_CHECK
    0x89,   // SENS_LATCH_MAKE_MEAS (0xA9 above 500 MHz)
    0xA9,   // SENS_LATCH_CUMULATIVE_ZERO
    0xFB,   // SENS_LATCH_METER_GAIN_RATIO
    0xFB,   // SENS_LATCH_METER_LINEARITY
    0xA9,   // SENS_LATCH_NOISE
    0xA9,   // SENS_LATCH_DRIFT
    0xA9,   // SENS_LATCH_ZERO_SET
    0xEB,   // SENS_LATCH_SENSOR_AMP_LINEARITY
    0xEB,   // SENS_LATCH_DIODE_LINEARITY
};
constexpr unsigned LATCH_SETUPS = sizeof latchSetups / sizeof latchSetups[0];

constexpr float DEFAULT_REF_VOLTAGE = 2.048f;
constexpr double REF_VOLTAGE = 2.048;
constexpr double ADC_FULL_SCALE_VOLTS = 5.0;
constexpr double PAD_DIVIDER = 2.0 * 2.53;          // the pad voltage's divider on the calibration ADC
constexpr double THERMISTOR_GAIN = 1.2076;           // ADC fraction to the sensor's temperature reading
constexpr int CAL_READINGS = 5;
constexpr int IIC_HOLD_OFF = 50;                      // 5 s of the temperature task's 100 ms steps
constexpr int BRUNE_SHIFT = 15;

// The SOLBAN head's thermistor gain at `v` volts.
double solbanGain(double v) {
    return ((-0.095942403938 * v + 0.42310279593) * v - 0.86282946939) * v + 1.2531945176;
}

}  // namespace

void SensorControl::initialise(struct sensor* record) {
    sensorObj = record;
    MeasPath* p = path();
    latchCtrl = p != nullptr ? p->latchDriver() : nullptr;
    peakCtrl = p != nullptr ? p->peakControl() : nullptr;
    tempADCmult = 1.0f;
    refVoltage = DEFAULT_REF_VOLTAGE;
    tempADCZero = 0.0f;
    VPADcheck = 0.0f;
    dummyDIAGTemp = 0.0f;
    upwardsOf500MHzBitSet = false;
    // One lock for the object's life: a new one at every initialise would
    // let a reader holding the old lock overlap a reader taking the new one.
    if (semTempLock == nullptr) semTempLock = semMCreate(0);
}

MeasPath* SensorControl::path() const {
    return sensorObj != nullptr && sensorObj->channel != nullptr ? sensorObj->channel->path : nullptr;
}

bool SensorControl::isDorrit() const { return sensorObj->type.type == DORRIT; }

// ---- the latch -----------------------------------------------------------------------------

bool SensorControl::setSensorLatch(uint8_t value) {
    sensorLatch = value;
    MeasPath* p = path();
    p->EnableSensorI2C();
    bool ok = latchCtrl->Write(value);
    p->DisableSensorI2C();
    if (!ok) pell_printf("SensorLatch set FAILED\n");
    return ok;
}

bool SensorControl::getSensorLatch(uint8_t* out) { return latchCtrl->Read(out); }

int SensorControl::setLatchBit(bool on, int bit) {
    if (on)
        sensorLatch |= 1 << bit;
    else
        sensorLatch &= ~(1 << bit);
    return setSensorLatch(static_cast<uint8_t>(sensorLatch & 0xFF)) ? 1 : 0;
}

int SensorControl::VRefCheck(bool on) { return isDorrit() ? setLatchBit(on, VREF_CHECK_BIT) : 0; }
int SensorControl::internalCal(bool on) { return isDorrit() ? setLatchBit(on, INTERNAL_CAL_BIT) : 0; }
int SensorControl::invertEnable(bool on) { return isDorrit() ? setLatchBit(on, INVERT_ENABLE_BIT) : 0; }
int SensorControl::zeroTempADC(bool on) { return isDorrit() ? setLatchBit(!on, ZERO_TEMP_ADC_OFF_BIT) : 0; }

int SensorControl::DCCal(bool on) {
    if (!isDorrit() || !setLatchBit(on, DC_CAL_BIT)) return 0;
    return setLatchBit(on, DC_CAL_SECOND_BIT);
}

int SensorControl::upwardsOf500MHz(bool on) {
    if (!isDorrit() || on == upwardsOf500MHzBitSet) return 0;
    upwardsOf500MHzBitSet = on;
    return setLatchBit(on, UPWARDS_OF_500MHZ_BIT);
}

int SensorControl::writeEnable(bool on) {
    switch (sensorObj->type.type) {
    case KESTO:
    case VIRNA:
    case WEXEL:
    case SOLBAN: return setLatchBit(!on, WRITE_DISABLE_BIT);
    case DORRIT: return setLatchBit(!on, DORRIT_WRITE_DISABLE_BIT);
    default: return 0;
    }
}

int SensorControl::cwRangeSelect(sensor_range_t range) { return setLatchBit(range == RANGE_LOWER, CW_RANGE_LOWER_BIT); }

int SensorControl::tempZeroEnable(bool) { return setSensorLatch(static_cast<uint8_t>(sensorLatch)) ? 1 : 0; }
int SensorControl::internalZeroEnable(bool) { return setSensorLatch(static_cast<uint8_t>(sensorLatch)) ? 1 : 0; }
int SensorControl::internalCalEnable(bool) { return setSensorLatch(static_cast<uint8_t>(sensorLatch)) ? 1 : 0; }
int SensorControl::ageSenseEnable(bool) { return setSensorLatch(static_cast<uint8_t>(sensorLatch)) ? 1 : 0; }

void SensorControl::initSensorLatch(sensorLatchInitModes_t mode) {
    if (static_cast<unsigned>(mode) < LATCH_SETUPS) {
        sensorLatch = latchSetups[mode];
        if (mode == SENS_LATCH_MAKE_MEAS && upwardsOf500MHzBitSet) sensorLatch |= 1 << UPWARDS_OF_500MHZ_BIT;
    }
    vantor1_printf(logLevelInfo, "Sensor setSensorLatch  Latch 0x%X\n", unsigned(sensorLatch));
    setSensorLatch(static_cast<uint8_t>(sensorLatch));
}

// ---- temperature -----------------------------------------------------------------------------

void SensorControl::tempLock() { semTake(semTempLock, WAIT_FOREVER); }
void SensorControl::tempUnlock() { semGive(semTempLock); }

// The channel's temperature task keeps away from the sensor bus meanwhile.
void SensorControl::holdOffTemperatureTask() {
    auto* ab = dynamic_cast<ChannelAB*>(sensorObj->channel);
    if (ab != nullptr) ab->IIC_in_progress = IIC_HOLD_OFF;
}

int SensorControl::checkAndCalibrateTempADC() {
    uint64_t start = 0, end = 0;
    tb_get(&start);
    tempLock();
    holdOffTemperatureTask();

    initSensorLatch(SENS_LATCH_V_PAD_CHECK);
    peakCtrl->setCalDACRoute(MB_CAL_SENSOR_Z);
    float pad = peakCtrl->readCalADC(0);
    VPADcheck = static_cast<float>(double(pad) * ADC_FULL_SCALE_VOLTS * PAD_DIVIDER);
    pell_printf("VPAD Check VPad voltage = %f\n", double(VPADcheck));

    initSensorLatch(SENS_LATCH_V_REF_CHECK_XADC_CAL);
    peakCtrl->setCalDACRoute(MB_DO_ZERO);
    refVoltage = peakCtrl->readTempADC(CAL_READINGS) * 5.0f;
    pell_printf("Final VRef Check voltage = %f\n", double(refVoltage));

    peakCtrl->zeroTempADCMeter(true);
    tempADCZero = peakCtrl->readTempADC(CAL_READINGS) * 5.0f;
    peakCtrl->zeroTempADCMeter(false);
    pell_printf("Final Temp Zero voltage = %f\n", double(tempADCZero));

    // Equal reference and zero readings (a dead ADC) would make the gain
    // infinite and every later temperature meaningless: the gain stays.
    double span = double(refVoltage) - double(tempADCZero);
    if (span != 0.0)
        tempADCmult = static_cast<float>(REF_VOLTAGE / span);
    else
        vantor1_printf(logLevelWarning, "Temperature ADC reference equals its zero: gain kept\n");
    pell_printf("tempADCmult = %g\n", double(tempADCmult));

    initSensorLatch(SENS_LATCH_MAKE_MEAS);
    peakCtrl->setCalDACRoute(MB_DISABLE_CAL);

    tb_get(&end);
    tb_show_duration(end - start, tb_ms, logLevelInfo);
    tempUnlock();
    return 0;
}

// The sensor's temperature reading, stored as its fraction x 2^16.
void SensorControl::storeBrune(float scaled) {
    temperatureBrune = static_cast<UInt1_14>((floatToFp(scaled) >> BRUNE_SHIFT) & 0xFFFF);
}

// One conversion of the thermistor ADC: its fraction of full scale, with the
// temperature reading's scaled value in `scaled`; sets temperatureVolts.
float SensorControl::rawTemperatureFraction(float* scaled) {
    float a = peakCtrl->readTempADC(0);
    temperatureVolts = a * 5.0f;
    if (sensorObj->type.series == T_SERIES && sensorObj->type.type == SOLBAN) {
        float g = static_cast<float>(solbanGain(double(temperatureVolts)));
        *scaled = a * g;
    } else {
        *scaled = static_cast<float>(double(a) * THERMISTOR_GAIN);
    }
    return a;
}

int SensorControl::readTemperature() {
    tempLock();
    float a, b;
    if (dummyDIAGTemp == 0.0f) {
        a = rawTemperatureFraction(&b);
        storeBrune(b);
        temperatureVTherm = (temperatureVolts - tempADCZero) * tempADCmult;
    } else {
        a = dummyDIAGTemp;
        b = static_cast<float>(double(a) * THERMISTOR_GAIN);
        storeBrune(b);
        temperatureVolts = a * 5.0f;
        temperatureVTherm = temperatureVolts;
    }
    temperatureDegrees =
        convertDorritTempToDegrees(&sensorObj->eepromRamImage.formatDependent.format5.V2P_table, temperatureVTherm);
    pell_printf("currTempADC_f = %f, currTempADC_f_pell = %f, temperatureBrune = %d \n", double(a), double(b),
                int(temperatureBrune));
    pell_printf("Temperature in Volts = %G, VTherm = %G , TempDegrees = %f\n", double(temperatureVolts),
                double(temperatureVTherm), double(temperatureDegrees));
    tempUnlock();
    return 0;
}
