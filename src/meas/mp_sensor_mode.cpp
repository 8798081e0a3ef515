// The sensor's measurement mode and detector range on the measurement path:
// chopper, trigger synchronisation, calibration route, the head's latch and
// the range lines of the motherboard and the acquisition board.  A path
// made without a channel has no sensor record and drives the hardware only.
#include "qzl/core/istate.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// Range-control levels the peak path puts on the chopper level registers.
constexpr uint16_t PEAK_LEVEL_HIGH = 745, PEAK_LEVEL_UPPER_TWO = 230, PEAK_LEVEL_LOWER_ONE = 520;
constexpr Qzl_Int32 UPWARDS_OF_500MHZ_KHZ = 499999;   // above this the dorrit head uses its upper band

SensorControl* controlOf(struct sensor* record) { return record != nullptr ? record->sensorControl : nullptr; }

}  // namespace

void MeasPath::SetSensorMode(m_mode_t mode) {
    if (mode != CW_MODE && mode != PEAK_MODE) {
        handle_assert_error("sensor mode", "mp", __LINE__);
        return;
    }
    struct sensor* record = channelRecord();
    SensorControl* control = controlOf(record);
    const channel_t other = channelNumber == CHANNEL_A ? CHANNEL_B : CHANNEL_A;
    if (record != nullptr) record->mode = mode;
    if (mode == CW_MODE) {
        CWSetChopRate(isSolban() ? SOLBAN_CHOP : T_SERIES_CHOP);
        CWSetChopRate(START_CHOP);
        if (control != nullptr)
            control->initSensorLatch(isWexel()    ? SENS_LATCH_WEXEL_CW_INIT
                                     : isSolban() ? SENS_LATCH_SOLBAN_INIT
                                                  : SENS_LATCH_KESTO_INIT);
        struct sensor* otherSensor = otherRecord();
        if (otherSensor == nullptr || otherSensor->type.series != QV622X) trigCtrl->trigChSyncSelect(channelNumber);
        return;
    }
    CWSetChopRate(STOP_CHOP);
    trigCtrl->trigChSyncSelect(other);
    peakCtrl->setCalDACRoute(MB_DISABLE_CAL);
    if (record != nullptr) record->range = RANGE_LOWER;
    if (isDorrit()) {
        if (control != nullptr) control->initSensorLatch(SENS_LATCH_MAKE_MEAS);
        Qzl_Int32 kHz = istReadI32(IST_meas_freq, channelNumber);
        SetSensorRange(RANGE_LOWER, PEAK_MODE);
        bool upper = kHz > UPWARDS_OF_500MHZ_KHZ;
        dsp->write_sensorFreqRange(upper ? RANGE_UPPER : RANGE_LOWER);
        if (control != nullptr) control->upwardsOf500MHz(upper);
    } else {
        if (control != nullptr) control->initSensorLatch(SENS_LATCH_WEXEL_PK_INIT);
        SetSensorRange(RANGE_UPPER, PEAK_MODE);
        dapAssemblyCtrl->triggerCtrl->setWexelRangeBitOuput(true);
        cwCtrl->setChopLevelOne(PEAK_LEVEL_HIGH);
        cwCtrl->setChopLevelTwo(PEAK_LEVEL_UPPER_TWO);
        TogglePeakZero();
    }
}

// A dorrit head always runs in its lower range.
void MeasPath::SetSensorRange(sensor_range_t range, m_mode_t mode) {
    DAPTriggerCtrlBase* trig = dapAssemblyCtrl->triggerCtrl;
    if (isDorrit()) {
        cwCtrl->setMbWexelRanging(RANGE_LOWER);
        trig->setWexelRanging(RANGE_LOWER);
        trig->setWexelRangeBitOuput(false);
        return;
    }
    if (mode == CW_MODE) {
        if (SensorControl* control = controlOf(channelRecord()))
            control->cwRangeSelect(range == RANGE_UPPER ? RANGE_UPPER : RANGE_LOWER);
        return;
    }
    if (mode != PEAK_MODE) {
        handle_assert_error("sensor mode", "mp", __LINE__);
        return;
    }
    cwCtrl->setMbWexelRanging(RANGE_AUTO);
    if (range == RANGE_UPPER) {
        trig->setWexelRanging(RANGE_UPPER);
        cwCtrl->setChopLevelOne(PEAK_LEVEL_HIGH);
        cwCtrl->setChopLevelTwo(PEAK_LEVEL_UPPER_TWO);
    } else {
        trig->setWexelRanging(RANGE_LOWER);
        cwCtrl->setChopLevelTwo(PEAK_LEVEL_HIGH);
        cwCtrl->setChopLevelOne(PEAK_LEVEL_LOWER_ONE);
    }
    if (isWexel()) TogglePeakZero();
}
