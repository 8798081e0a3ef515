// Channels C and D of the USB power sensors: no measurement path or CCDF
// control, a USB-sensor link, and a sensor record that needs no zero or
// calibration before it measures.  The task publishes the result the link
// fetched, fetches one result per trigger and applies speed changes.
#include <new>

#include "include/channel.h"
#include "src/display/display.h"
#include "src/hardware/hardware_init.h"
#include "src/meas/event_dispatch.h"
#include "src/meas/meas_state.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_data_lock.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/trigger.h"
#include "src/meas/sensor.h"
#include "src/meas/usb_sensor_link.h"
#include "src/scpi/bus_events.h"
#include "src/scpi/status_report.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"

namespace {

// The order of handling, and whether the handled event completes a waiting
// requester's handshake.
constexpr EventDispatch ORDER[] = {
    {WAIT_MODE_EVENT, true},     {CONTINUOUS_MODE_EVENT, true}, {TRIGGER_PARAM_EVENT, true},
    {TRIGGER_EVENT, false},      {ZERO_AND_CAL_EVENT, false},   {SPEED_CHANGE_EVENT, true},
    {RANGE_CHANGE_EVENT, true},  {SENSOR_CHANGE_EVENT, true},   {DSP_MEAS_EVENT, false},
};

constexpr uint32_t TRIGGERED_FETCH_TIMEOUT = 65000;   // ms

// Tells handleWaitMode() that the trigger has already halted the measurement, in which case the
// last result is kept.
bool stoppedState(trigger_state_t s) {
    return s == TRIGGER_IDLE_STOPPED || s == TRIGGER_SINGLE_SHOT_STOPPED || s == TRIGGER_CONTINUOUS_STOPPED;
}

}  // namespace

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
    // Has to precede the creation of completionSemaphore, which this assignment would otherwise
    // overwrite.
    eventHandshake = eventHandshake_t{};
    zeroCalCompleteSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    eventHandshake.completionSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    // Created full, so the first take succeeds without waiting for a fetch to finish.
    usbFetchCompleteSemaphore = semBCreate(SEM_Q_FIFO, SEM_FULL);
    haveZeroed = 1;
    haveCalibrated = 1;

    // Leaves the channel in WAIT_MODE with no valid data; the start mode is chosen below, after
    // the trigger has been reset too.
    resetInstanceVars(false);
    trigger->resetInstanceVars(trigger);
    trigger_source_t source = trigger_getTriggerSource(channel);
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

// The argument is ignored: construction and a later reset do the same work here.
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

// Differs from channels A and B in having no fast buffer to inform, so in S_FAST_SPEED invalid
// data changes nothing but the flag.
void ChannelCD::dataValidChange(uint8_t state) {
    dataValid = state;
    if (state) trigger->runStopMeasDone = 1;
    else if (speed != S_FAST_SPEED) calc_measValidChange(channel, 0);
}

void ChannelCD::channel_ev_receive(uint32_t events, int timeout, uint32_t* events_r) {
    // Called before each wait with this task's id, so that the USB link can post its measurement
    // event to the task about to wait.
    usbSensorChanStuff->enableUsbMeasEvent(pid);
    *events_r = 0;
    eventReceive(events, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, timeout, events_r);
}

int ChannelCD::channel_process() {
    pell_printf("Launched Channel process\n");
    // Given once, before the loop, to release whoever waits for this task to be running.
    semGive(channelProcessReadySemaphore);
    for (;;) {
        uint32_t received = 0;
        // The event set is chosen anew on each pass, because handling SENSOR_CHANGE_EVENT can
        // change whether a sensor is present.
        channel_ev_receive(sensorPresent() ? CD_EVENTS_WITH_SENSOR : CD_EVENTS_WITHOUT_SENSOR, WAIT_FOREVER,
                           &received);
        channel_processEvents(received);
    }
}

void ChannelCD::channel_processEvents(uint32_t events) {
    // Handlers run in the order of ORDER, and channel_onEventComplete() serves the entries marked
    // true. A handler given pending can withdraw later events of the same batch, as
    // handleSpeedChange() does with DSP_MEAS_EVENT.
    dispatchEvents(events, ORDER, "src/meas/channelCD", [this](uint32_t event, uint32_t* pending) {
        switch (event) {
            case WAIT_MODE_EVENT: handleWaitMode(); break;
            case CONTINUOUS_MODE_EVENT: handleContinuousMode(); break;
            case TRIGGER_EVENT: handleTrigger(); break;
            case ZERO_AND_CAL_EVENT: handleZeroAndCal(); break;
            case SPEED_CHANGE_EVENT: handleSpeedChange(pending); break;
            case SENSOR_CHANGE_EVENT: channel_sensorChange(); break;
            case DSP_MEAS_EVENT: handleMeasurement(); break;
            default: break;   // TRIGGER_PARAM_EVENT, RANGE_CHANGE_EVENT: the handshake only
        }
    }, [this](uint32_t event) { channel_onEventComplete(event); });
}

void ChannelCD::handleWaitMode() {
    // A repeated request does nothing here, yet its handshake is still completed by the
    // dispatcher.
    if (channel_init_mode != CONTINUOUS_MODE) return;
    channel_init_mode = WAIT_MODE;
    // If the trigger has already stopped, the last result stays available and valid; only a
    // measurement that was still running is invalidated.
    if (!stoppedState(trigger->trigger_state)) {
        measInProgressChange(0);
        dataAvailable = 0;
        dataValidChange(0);
    }
    // Needed because measInProgressChange() does not pass a stop on to the calculation layer.
    calc_measInProgressChange(channel, 0);
    // An abort request ends with this change of mode; left set, it would cancel the next trigger
    // in channel_doTrigger().
    abortMeasurement = 0;
}

void ChannelCD::handleContinuousMode() {
    if (channel_init_mode != WAIT_MODE) return;
    channel_init_mode = CONTINUOUS_MODE;
    if (sensorPresent()) measInProgressChange(1);
    // The result from before the change is withdrawn. handleMeasurement() marks the data valid
    // again when the first new reading arrives.
    dataAvailable = 0;
    dataValidChange(0);
}

void ChannelCD::handleTrigger() {
    // A fetch is made only in WAIT_MODE. In CONTINUOUS_MODE readings arrive by themselves, and the
    // trigger event just moves the trigger state on.
    if (channel_init_mode == WAIT_MODE) channel_doTrigger();
    trigger->updateState(trigger);
}

void ChannelCD::handleZeroAndCal() {
    pell_printf("ZERO_AND_CAL_EVENT channelDoZeroCalCommand %d\n", channelDoZeroCalCommand);
    if (channelDoZeroCalCommand == CHAN_DO_ZERO_COMMAND) channel_doZero();
    // Reported for any command, also one that did no zeroing, so that a requester waiting for
    // completion is not left waiting.
    reportOperationComplete();
}

void ChannelCD::reportOperationComplete() {
    // This channel's operation is ended first, so that it no longer counts in the test below.
    // Clearing setOPC then makes the completion a single report per request.
    scpi_operationPending(this, 0);
    if (busEvents().setOPC && busEvents().noOperationsPending) {
        status_report(HAP_OPERATION_COMPLETE);
        busEvents().setOPC = 0;
    }
}

void ChannelCD::handleSpeedChange(uint32_t* events) {
    if (sensorPresent()) channel_speedChange();
    *events &= ~static_cast<uint32_t>(DSP_MEAS_EVENT);
    // A reading taken at the old speed can wait in two places: in the current batch, where its bit
    // is masked out above, and in the task's own events, which are emptied here without waiting.
    eventReceive(DSP_MEAS_EVENT, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, NO_WAIT, &tmp_events);
}

void ChannelCD::handleMeasurement() {
    // The result is written and published, and the trigger moves on, under
    // the data lock: a window never reads half of it.
    measDataLock();
    if (sensorPresent()) {
        if (channel_init_mode == CONTINUOUS_MODE) {
            if (trigger_getAcquisitionMode(channel) == ACQ_CONT_TRIG &&
                scpi_isRealTrigSource(trigger_getTriggerSource(channel)) && speed != S_FAST_SPEED)
                DisplayAnimateTriggerIcon();
            channel_doMeasurement();
            if (speed != S_FAST_SPEED) {
                abortMeasurement = 0;
                dataAvailable = 1;
                // Called only when the data turns valid, not for each reading. In S_FAST_SPEED
                // these flags are left alone.
                if (!dataValid) dataValidChange(1);
            }
        } else if (channel_init_mode != WAIT_MODE) {
            // WAIT_MODE is a normal case in which the reading is ignored; a mode that is neither
            // of the two is reported.
            handle_assert_error("0", "src/meas/channelCD", __LINE__);
        }
    }
    trigger->updateState(trigger);
    measDataUnlock();
}

Qzl_Boolean ChannelCD::channel_doMeasurement() {
    cwMeas.cwData.average = usbSensorChanStuff->getLastMeas();
    Qzl_Boolean overload = usbSensorChanStuff->isOverload();
    if (!overload) {
        channel_overload(false);
        // A good triggered reading is not published here, because channel_doTrigger() does so once
        // the channel is back in WAIT_MODE.
        if (speed != S_FAST_SPEED && !doingTriggeredMeasurement && channel_init_mode == CONTINUOUS_MODE)
            channel_updateMeasurement();
    } else {
        if (speed != S_FAST_SPEED) {
            // Observers get the invalid marker in place of the overloaded reading. In S_FAST_SPEED
            // the reading is kept as fetched, and channel_overload() returns without doing
            // anything.
            cwMeas.cwData.average = INVALID_VALUE_MARKER;
            channel_updateMeasurement();
        }
        channel_overload(true);
    }
    return overload;
}

void ChannelCD::channel_doTrigger() {
    measInProgressChange(1);
    dataAvailable = 0;
    dataValidChange(0);
    doingTriggeredMeasurement = 1;
    // The channel counts as continuous only while the fetch runs and goes back to WAIT_MODE
    // afterwards, whether or not the trigger was aborted.
    channel_init_mode = CONTINUOUS_MODE;
    // Read once, so that both tests below take the same branch even if the flag changes during the
    // fetch.
    bool aborted = abortMeasurement != 0;
    if (!aborted) {
        // Blocks the channel task for up to 65000 ms, that is 65 seconds, during which it handles
        // no other events.
        usbSensorChanStuff->usbChannelFetchMeasurement(TRIGGERED_FETCH_TIMEOUT);
        channel_doMeasurement();
    } else {
        pell_printf("channel_doTrigger: aborting measurement\n");
    }
    // The mode and the progress flag are restored before the result is published, so that an
    // observer sees a finished measurement.
    channel_init_mode = WAIT_MODE;
    measInProgressChange(0);
    if (!aborted) {
        channel_updateMeasurement();
        dataAvailable = 1;
        dataValidChange(1);
    } else {
        dataAvailable = 0;
        dataValidChange(0);
        // One abort request cancels one trigger; the next one measures again.
        abortMeasurement = 0;
    }
    // Reached after an abort as well, so a pending operation ends either way.
    reportOperationComplete();
    doingTriggeredMeasurement = 0;
}

void ChannelCD::channel_speedChange() {
    auto senseSpeed = static_cast<measurement_speed_t>(istReadEnum(IST_sense_speed, channel, speed));
    // An unknown speed is reported and the current speed stays in force.
    if (senseSpeed != NORMAL_SPEED && senseSpeed != DOUBLE_SPEED && senseSpeed != S_FAST_SPEED) {
        handle_assert_error("(senseSpeed == NORMAL_SPEED) || (senseSpeed == DOUBLE_SPEED) || (senseSpeed == S_FAST_SPEED)",
                            "src/meas/channelCD", __LINE__);
        return;
    }
    if (senseSpeed == S_FAST_SPEED) {
        // Battery access is withdrawn only on entering S_FAST_SPEED. Repeating the setting does
        // nothing, while the other two speeds grant access each time.
        if (speed != S_FAST_SPEED) {
            speed = S_FAST_SPEED;
            battery_setAccess(false);
        }
        return;
    }
    battery_setAccess(true);
    speed = senseSpeed;
}
