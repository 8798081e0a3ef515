// Channels C and D of the USB power sensors, as start-up makes them: no
// measurement path or CCDF control, a USB-sensor link, and a sensor record
// that needs no zero or calibration before it measures.
#include <new>

#include "include/channel.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"

ChannelCD::ChannelCD(channel_t number) : Channel(number) {
    createSubject();
    path = nullptr;
    ccdf = nullptr;
    usbSensorChanStuff = new USBChannelProc(this);
    permanent_sensor_inst = new (std::nothrow) ::sensor{};
    if (permanent_sensor_inst == nullptr) {
        handle_assert_error("permanent_sensor_inst != NULL", "src/meas/channelCD", __LINE__);
        return;
    }
    permanent_sensor_inst->sensorControl = nullptr;
    permanent_sensor_inst->dorritV2PEngine = nullptr;
    sensor = usbSensorInstantiate(this, sensor_t{Y_SERIES, NOT_KNOWN, STD, 0}, FRONT);
    sensor->setType(sensor, NO_SENSOR, NOT_KNOWN, STD);
    trigger = trigger_create(this);

    speed = NORMAL_SPEED;
    mode = CW_MODE;
    zeroing = 0;
    calibrating = 0;
    zeroingNonQuery = 0;
    cw_normal_mode_speed = static_cast<meas_speed_t>(0);
    trigData.trig_mode = FPGA_TRIG_FREE_RUN;
    calError = 0;
    measInterruptEnabled = 0;
    eventHandshake = eventHandshake_t{};
    zeroCalCompleteSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    eventHandshake.completionSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    usbFetchCompleteSemaphore = semBCreate(SEM_Q_FIFO, SEM_FULL);
    haveZeroed = 1;
    haveCalibrated = 1;

    resetInstanceVars(false);
    trigger->resetInstanceVars(trigger);
    trigger_source_t source = trigger_getTriggerSource(trigger);
    bool starts = source == INTernal || source == INTernal1 || source == INTernal2 || source == EXTernal ||
                  source == IMMEDIATE;
    if (istReadBool(IST_init_continuous, number) && starts) {
        channel_init_mode = CONTINUOUS_MODE;
        measInProgressChange(sensorPresent());
    } else {
        channel_init_mode = WAIT_MODE;
        measInProgressChange(0);
    }
}

void ChannelCD::resetInstanceVars(bool) {
    for (ObserverInst_t*& o : observers) o = nullptr;
    for (double& v : cwMeas.cwBuff) v = NO_RESULT_MARKER;
    channel_init_mode = WAIT_MODE;
    measInProgressChange(0);
    dataAvailable = 0;
    dataValid = 0;
    triggerImmediate = 0;
    doingTriggeredMeasurement = 0;
}

void ChannelCD::dataValidChange(uint8_t state) {
    dataValid = state;
    if (state) trigger->runStopMeasDone = 1;
    else if (speed != S_FAST_SPEED) calc_measValidChange(channel, 0);
}

void ChannelCD::channel_ev_receive(uint32_t events, int timeout, uint32_t* events_r) {
    usbSensorChanStuff->enableUsbMeasEvent(pid);
    *events_r = 0;
    eventReceive(events, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, timeout, events_r);
}
