// The task of channel A or B and its dispatch of the seventeen channel
// events: one event per pass, always the first set bit in the fixed order,
// so that an earlier event a handler posts again is handled first.
#include "include/channel.h"
#include "include/cwProcessing.h"
#include "src/display/display.h"
#include "src/meas/event_dispatch.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_data_lock.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/trigger.h"
#include "src/meas/sensor.h"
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
    {WAIT_MODE_EVENT, true},        {CONTINUOUS_MODE_EVENT, true}, {TRIGGER_PARAM_EVENT, true},
    {GATE_PARAM_REMEAS_EVENT, true}, {TRACE_REMEAS_EVENT, false},   {TRIGGER_EVENT, false},
    {ZERO_AND_CAL_EVENT, false},    {MODE_CHANGE_EVENT, true},     {SPEED_CHANGE_EVENT, true},
    {RANGE_CHANGE_EVENT, true},     {OFFSET_CHANGE_EVENT, true},   {SENSOR_CHANGE_EVENT, true},
    {DSP_UPDATE_V2P_EVENT, true},   {DSP_MEAS_EVENT, false},       {FORCE_TRIG_MEAS_EVENT, true},
    {DSP_ACCESS_EVENT, false},      {AUTOSCALE_PARAM_EVENT, false},
};

// Used by handleTrigger to decide whether both channels trigger on a signal, in which case the
// other channel's automatic calibration matters.
bool realSignalSource(trigger_source_t s) {
    return s == INTernal || s == INTernal1 || s == INTernal2 || s == EXTernal;
}

bool stoppedState(trigger_state_t s) {
    return s == TRIGGER_IDLE_STOPPED || s == TRIGGER_SINGLE_SHOT_STOPPED || s == TRIGGER_CONTINUOUS_STOPPED;
}

// Scope guard for the calibration semaphore that both channel tasks share. Mode, speed, sensor and
// peak trigger set-ups run under it, so none of them overlaps a zero or calibration of the other
// channel.
class CalLock {
public:
    CalLock() { semTake(semChannelCalLock, WAIT_FOREVER); }
    // A deleted task may unwind from the give.
    ~CalLock() noexcept(false) { semGive(semChannelCalLock); }
    // A copy would give the semaphore a second time for a single take.
    CalLock(const CalLock&) = delete;
    CalLock& operator=(const CalLock&) = delete;
};

}  // namespace

// Gives the ready semaphore once, then loops for the life of the task. The event mask is chosen
// anew on each pass, so a sensor that appears or goes changes what the task listens for; events
// outside the mask stay queued.
int ChannelAB::channel_process() {
    pell_printf("Launched Channel process\n");
    semGive(channelProcessReadySemaphore);
    for (;;) {
        uint32_t received = 0;
        channel_ev_receive(sensorPresent() ? AB_EVENTS_WITH_SENSOR : AB_EVENTS_WITHOUT_SENSOR, WAIT_FOREVER,
                           &received);
        channel_processEvents(received);
    }
}

void ChannelAB::channel_ev_receive(uint32_t events, int timeout, uint32_t* events_r) {
    // The measurement interrupt is armed again just before the task blocks, here and in the waits
    // after a range switch. Without it the awaited DSP_MEAS_EVENT might not come.
    if (measInterruptEnabled) path->EnableMeasInterrupt();
    *events_r = 0;
    eventReceive(events, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, timeout, events_r);
}

// Drops a measurement that was taken with the old settings. It may sit in two places: in the set
// already received, which the dispatcher is working through, and in the task's event queue, which
// is emptied without waiting.
void ChannelAB::flushPendingMeasurement(uint32_t* events) {
    *events &= ~static_cast<uint32_t>(DSP_MEAS_EVENT);
    eventReceive(DSP_MEAS_EVENT, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, NO_WAIT, &tmp_events);
}

// A head's set-up posts its mode change to the channel itself; a trigger
// that comes with it (a MEASure? just after a hot plug, with the channel
// waiting) is handled after the mode is set up, since before it nothing
// starts the measurement that the triggered cycle waits for.
void ChannelAB::takePendingModeChange(uint32_t* pending) {
    uint32_t got = 0;
    // The mode change may be in the received set or may have been posted since; the queue is
    // looked at only in the second case.
    if ((*pending & MODE_CHANGE_EVENT) == 0) {
        eventReceive(MODE_CHANGE_EVENT, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, NO_WAIT, &got);
        if ((got & MODE_CHANGE_EVENT) == 0) return;
    }
    *pending &= ~static_cast<uint32_t>(MODE_CHANGE_EVENT);
    handleModeChange();
    // The bit is gone from the pending set, so the dispatcher will not see this event, and the
    // requester's handshake has to be completed here.
    channel_onEventComplete(MODE_CHANGE_EVENT);
}

// Handlers that need to alter the set still to be handled get the pending pointer. The last lambda
// completes the handshake for events marked true in ORDER.
void ChannelAB::channel_processEvents(uint32_t events) {
    dispatchEvents(events, ORDER, "src/meas/channel_events", [this](uint32_t event, uint32_t* pending) {
        switch (event) {
            case WAIT_MODE_EVENT: handleWaitMode(); break;
            case CONTINUOUS_MODE_EVENT: handleContinuousMode(); break;
            case TRIGGER_PARAM_EVENT:
                handleTriggerParam();
                flushPendingMeasurement(pending);
                break;
            case GATE_PARAM_REMEAS_EVENT: handleGateParam(); break;
            case TRACE_REMEAS_EVENT: handleTraceRemeas(); break;
            case TRIGGER_EVENT:
                // TRIGGER_EVENT stands before MODE_CHANGE_EVENT in ORDER, so a mode change that
                // arrived with it must be pulled forward.
                takePendingModeChange(pending);
                handleTrigger();
                break;
            case ZERO_AND_CAL_EVENT: handleZeroAndCal(); break;
            case MODE_CHANGE_EVENT: handleModeChange(); break;
            case SPEED_CHANGE_EVENT:
                handleSpeedChange();
                flushPendingMeasurement(pending);
                break;
            case RANGE_CHANGE_EVENT: handleRangeChange(); break;
            case OFFSET_CHANGE_EVENT:
                handleOffsetChange();
                flushPendingMeasurement(pending);
                break;
            case SENSOR_CHANGE_EVENT: handleSensorChange(); break;
            case DSP_UPDATE_V2P_EVENT: handleUpdateV2P(); break;
            case DSP_MEAS_EVENT: handleMeasurement(); break;
            // Nothing is measured here; the event still matters because ORDER marks it for the
            // handshake, which releases a waiting requester.
            case FORCE_TRIG_MEAS_EVENT:
                pell_printf("channel_processEvents(): event 0x%x\n", FORCE_TRIG_MEAS_EVENT);
                pell_printf("channel_processEvents(): FORCE_TRIG_MEAS_EVENT\n");
                break;
            case DSP_ACCESS_EVENT: handleDspAccess(); break;
            case AUTOSCALE_PARAM_EVENT: handleAutoscale(); break;
        }
    }, [this](uint32_t event) { channel_onEventComplete(event); });
}

bool ChannelAB::peakModeWithSensor() const { return sensorPresent() && mode == PEAK_MODE; }

// Takes the calibration lock itself and holds it until return. Its callers do not hold the lock
// when they call it.
void ChannelAB::reprogramPeakTrigger(acquisitionMode_t acq) {
    CalLock calLock;
    channel_setUpPeakTriggerParams(acq, NOT_DOING_PEAK_ZERO, channel_init_mode);
}

void ChannelAB::handleWaitMode() {
    // The block runs on the change from continuous to wait mode. A repeated request skips it and
    // just sets up the DSP again.
    if (channel_init_mode == CONTINUOUS_MODE) {
        channel_init_mode = WAIT_MODE;
        if (ccdf != nullptr && ccdf_getProcState(ccdf) > CCDF_STOPPED) ccdf_disableAcquisition(ccdf);
        // If the trigger has already stopped, the last result is complete and stays valid.
        // Otherwise a measurement was cut off and its data is marked invalid.
        if (!stoppedState(trigger->trigger_state)) {
            measInProgressChange(0);
            dataAvailable = 0;
            dataValidChange(0);
        }
        calc_measInProgressChange(channel, 0);
        // An abort ends here: the flag is cleared and a task waiting for completion is woken,
        // since no measurement will follow to wake it.
        if (abortMeasurement) {
            abortMeasurement = 0;
            if (signalCompletionTaskId != 0) eventSend(signalCompletionTaskId, measCompleteSignal);
        }
    }
    autoData.do_trigger_loss_monitoring = 0;
    if (sensorPresent()) channel_setup_DSP_interrupts_and_running(channel_init_mode);
}

void ChannelAB::handleContinuousMode() {
    acquisitionMode_t acq = trigger_getAcquisitionMode(channel);
    // Old data is invalidated and the held maximum cleared only on leaving wait mode, so that a
    // repeated request does not discard a running measurement's data.
    if (channel_init_mode == WAIT_MODE) {
        channel_init_mode = CONTINUOUS_MODE;
        if (sensorPresent()) measInProgressChange(1);
        dataAvailable = 0;
        dataValidChange(0);
        path->ClearMaxRadcHold();
    }
    if (!sensorPresent()) return;
    if (acq == ACQ_FREE_RUN || (acq == ACQ_CONT_TRIG && trigData.trig_level_auto != 0)) {
        // The automatic trigger level and delay are marked as not yet found, so values from an
        // earlier signal are not carried over.
        autoData.trig_auto_level = INVALID_VALUE_MARKER;
        autoData.auto_delay_done = 0;
        if (mode == PEAK_MODE) reprogramPeakTrigger(trigger_getAcquisitionMode(channel));
        else channel_setup_DSP_interrupts_and_running(channel_init_mode);
    } else {
        channel_setup_DSP_interrupts_and_running(channel_init_mode);
    }
}

void ChannelAB::handleTriggerParam() {
    // The present count is passed as the fallback value for the read.
    trigData.fmode_trig_count = istReadU16(IST_trig_count, channel, trigData.fmode_trig_count);
    if (peakModeWithSensor()) reprogramPeakTrigger(trigger_getAcquisitionMode(channel));
}

void ChannelAB::handleGateParam() {
    if (!peakModeWithSensor()) return;
    int gate = istRead<int16_t>(IST_sense_traceCurrentGate, channel, QZL_TYPE_I16, 0);
    int cursor = istRead<int16_t>(IST_sense_traceCurrentCursor, channel, QZL_TYPE_I16, 0);
    // The gate number indexes gateData, so a value outside 0..GATES-1 ends the handler before
    // anything is changed.
    if (gate < 0 || gate >= GATES) return;
    // The gates of all channels lie in one flat row: for channel number 1 and gate 2 the index is
    // GATES + 2.
    gateData[gate].timeGatingStart = istReadF64(IST_sense_timeGatingStart, channel * GATES + gate);
    gateData[gate].timeGatingLength = istReadF64(IST_sense_timeGatingLength, channel * GATES + gate);
    // The windows are set from the new gate times before the repeat measurement, which would
    // otherwise work on the old ones.
    channel_setUpMeasurentWindows(trigData.trig_dspCaptureOffset, trigData.trig_fpgaCaptureSize, 1, cursor == 1);
    channel_doPeakRepeatMeasurement(gate);
    channel_updateGateMeasurement(gate);
}

void ChannelAB::handleTraceRemeas() {
    if (!peakModeWithSensor()) return;
    channel_fetchDisplayTrace();
    channel_updateTrace();
}

// A trigger starts a measurement in wait mode alone; in continuous mode it just moves the trigger
// state on. With both channels on signal sources, it first waits while the other channel has an
// automatic calibration outstanding, unless that channel is in a triggered measurement.
// doQuickDorritCalibrate clears the flag that ends this wait.
void ChannelAB::handleTrigger() {
    if (channel_init_mode == WAIT_MODE) {
        ChannelAB* other = otherChannel();
        if (sensorPresent() && other != nullptr && other->sensorPresent() &&
            realSignalSource(trigger_getTriggerSource(channel)) &&
            realSignalSource(trigger_getTriggerSource(other->channel))) {
            while (other->autoCalEventSent && !other->doingTriggeredMeasurement) taskDelay(1);
        }
        channel_doTrigger();
    }
    trigger->updateState(trigger);
}

void ChannelAB::handleZeroAndCal() {
    pell_printf("ZERO_AND_CAL_EVENT channelDoZeroCalCommand %d\n", channelDoZeroCalCommand);
    channelDoZeroCalCommand_t command;
    {
        CalLock calLock;
        // The command is copied under the lock, because the test after the lock is released must
        // refer to the command carried out here, even if a new request has changed the member.
        command = channelDoZeroCalCommand;
        ChannelAB* other = otherChannel();
        while (other != nullptr && other->rangeSwitchInProgress) taskDelay(1);
        bool restartOther = false;
        // A peak acquisition on the other channel is stopped during the work and restarted
        // afterwards if that channel is not in wait mode. The quick calibration is left out
        // because it parks and stops the other channel itself.
        if (other != nullptr && other->sensorPresent() && other->mode == PEAK_MODE &&
            command != CHAN_DO_QUICK_CAL_COMMAND) {
            restartOther = true;
            other->channel_setup_DSP_interrupts_and_running(WAIT_MODE);
        }
        switch (command) {
            case CHAN_DO_ZERO_COMMAND: channel_doZero(false); break;
            case CHAN_DO_PEAK_ZERO_COMMAND: channel_doZero(true); break;
            case CHAN_DO_CAL_COMMAND: channel_doCalibrate(); break;
            case CHAN_DO_QUICK_CAL_COMMAND: doQuickDorritCalibrate(); break;
            case CHAN_DO_ZERO_AND_CAL_COMMAND:
                channel_doZero(false);
                channel_doCalibrate();
                break;
        }
        path->ClearMaxRadcHold();
        if (restartOther && other->channel_init_mode != WAIT_MODE)
            other->channel_setup_DSP_interrupts_and_running(other->channel_init_mode);
    }
    // The quick calibration is asked for by the temperature tracking, so no pending operation is
    // closed and no requester is told.
    if (command == CHAN_DO_QUICK_CAL_COMMAND) return;
    scpi_operationPending(this, 0);
    // The operation-complete status is reported when no operation is left pending, and clearing
    // setOPC keeps it from being reported twice.
    if (busEvents().setOPC && busEvents().noOperationsPending) {
        status_report(HAP_OPERATION_COMPLETE);
        busEvents().setOPC = 0;
    }
    // Completion is announced in two ways: a semaphore for a blocked requester and an event for a
    // registered task. Both come after the lock is released, so a woken task can request more
    // work.
    semGive(zeroCalCompleteSemaphore);
    if (zeroCalCompleteSignalTaskId != 0) eventSend(zeroCalCompleteSignalTaskId, zeroCalCompleteSignal);
}

void ChannelAB::handleModeChange() {
    if (!sensorPresent()) return;
    auto newMode = static_cast<sensorMode_t>(istReadEnum(IST_sense_sensorMode, channel, SENS_CW));
    CalLock calLock;
    channel_changeMode(newMode, trigger_getAcquisitionMode(channel), channel_init_mode, 1, NOT_DOING_PEAK_ZERO);
}

void ChannelAB::handleSpeedChange() {
    if (!sensorPresent()) return;
    CalLock calLock;
    channel_speedChange();
}

// A range override from the over-range interrupt goes first and is used once, then reset to
// RANGE_AUTO. Without an override, a held upper or lower range is applied, and RANGE_AUTO leaves
// the present range alone.
void ChannelAB::handleRangeChange() {
    rangeHoldState = static_cast<sensor_range_t>(istReadEnum(IST_range_setting, channel, RANGE_AUTO));
    if (rangeOverride != RANGE_AUTO) {
        changeSensorRange(rangeOverride);
        pell_printf("Over range interrupt range change %d\n", rangeOverride);
        rangeOverride = RANGE_AUTO;
    } else if (rangeHoldState == RANGE_UPPER || rangeHoldState == RANGE_LOWER) {
        changeSensorRange(rangeHoldState);
    }
}

void ChannelAB::handleOffsetChange() {
    if (!sensorPresent()) return;
    // Must come first: the table refreshes and the trigger set-up below build on the data adjusted
    // here.
    adjustChannelOffsetDependantData();
    if (sensor->type.series == T_SERIES && sensor->type.type == WEXEL) {
        if (mode == PEAK_MODE) channel_wexelPeakRefresh();
        else channel_loadWexelCwV2P();
    }
    if (sensor->type.series == T_SERIES && sensor->type.type == DORRIT) channel_dorritPeakRefresh();
    if (mode == PEAK_MODE && trigData.trig_level_auto == 1) {
        autoData.trig_auto_level = INVALID_VALUE_MARKER;
        autoData.auto_delay_done = 0;
        reprogramPeakTrigger(trigger_getAcquisitionMode(channel));
    } else {
        // Sets the present range once more, so that its set-up is redone after the offset change.
        changeSensorRange(sensor->range);
    }
}

void ChannelAB::handleSensorChange() {
    // The calibration lock is taken before the sensor detection semaphore. Code that needs both
    // must keep this order, or two tasks could block each other.
    CalLock calLock;
    semTake(sensorDetectSemaphore, WAIT_FOREVER);
    channel_sensorChange();
    semGive(sensorDetectSemaphore);
}

// Reached from channel_changeFrequency, among others, after the tables followed the new frequency.
// Wexel reloads the table of its present mode; dorrit also updates its frequency band.
void ChannelAB::handleUpdateV2P() {
    if (!sensorPresent() || sensor->type.series != T_SERIES) return;
    if (sensor->type.type == WEXEL) {
        if (mode == PEAK_MODE) channel_wexelPeakRefresh();
        else channel_loadWexelCwV2P();
    } else if (sensor->type.type == DORRIT) {
        channel_dorritPeakRefresh();
        channel_dorritFrequencyBand();
    }
}

void ChannelAB::handleMeasurement() {
    // The result is written and published, and the trigger moves on, under
    // the data lock: a window never reads half of it.
    measDataLock();
    if (sensorPresent()) {
        if (channel_init_mode == CONTINUOUS_MODE) {
            // At the fastest speed the status reports, the valid flag and the completion event are
            // skipped for each reading.
            bool fast = speed == S_FAST_SPEED;
            if (trigger_getAcquisitionMode(channel) == ACQ_CONT_TRIG &&
                scpi_isRealTrigSource(trigger_getTriggerSource(channel)) && !fast && !cwExtTrig.enable)
                DisplayAnimateTriggerIcon();
            if (!fast) status_report_channel(STATUS_MEASURING_SET, channel);
            // tCWprocess asks for the filters to be cleared; the clear runs
            // here, between two filter steps of this task.
            if (path->cwChanProcessing != nullptr && path->cwChanProcessing->takeFilterClearRequest())
                clearMovingAverageFilters();
            channel_doAnyMeasurement();
            if (!fast) {
                status_report_channel(STATUS_MEASURING_CLR, channel);
                abortMeasurement = 0;
                dataAvailable = 1;
                if (!dataValid) dataValidChange(1);
                // Sent after the result is marked available and valid, so the woken task finds it
                // ready.
                if (signalCompletionTaskId != 0) eventSend(signalCompletionTaskId, measCompleteSignal);
            }
        } else if (channel_init_mode != WAIT_MODE) {
            handle_assert_error("0", "src/meas/channel_events", __LINE__);
        }
    }
    // Also runs without a sensor or in wait mode, so a stray measurement event still lets the
    // trigger state advance.
    trigger->updateState(trigger);
    measDataUnlock();
}

void ChannelAB::handleDspAccess() {
    // The flag shows that this task is parked. It stays blocked in the take until
    // doQuickDorritCalibrate on the other channel gives the semaphore, and handles no events
    // meanwhile.
    channel_locked_for_DSP_access = 1;
    semTake(semChannelLockSem, WAIT_FOREVER);
    channel_locked_for_DSP_access = 0;
}

void ChannelAB::handleAutoscale() {
    // The flag marks the time in which channel_setUpAutoScaleParams runs, and drops again when it
    // returns.
    autoScaling = 1;
    channel_setUpAutoScaleParams();
    autoScaling = 0;
}
