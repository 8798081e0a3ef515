// One triggered measurement of channel A or B, run by the channel task when
// its trigger fires while it waits: the path is started, as many
// measurements are taken as the averaging needs (the channel's moving
// average and, in peak mode, the DSP's video average), two peak channels that
// trigger each other are kept in step, the channel goes back to waiting and
// the result is published and reported.  Also the single raw acquisition of
// the board's detector statistics used by diagnostics, zeroing and
// calibration.
#include <algorithm>

#include "include/channel.h"
#include "qzl/core/os_wrap.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/pit.h"
#include "src/meas/filter.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/meas/measbuffer.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/scpi/bus_events.h"
#include "src/scpi/scpi_utils.h"
#include "src/scpi/status_report.h"
#include "src/utils/logging.h"

namespace {

constexpr Qzl_Happening MEASURING_STATUS = 200, MEASURING_DONE_STATUS = 201;
constexpr Qzl_GenericEnum DELAY_OFF = 0, DELAY_ONCE = 2;
constexpr uint32_t LAST_CAPTURE_SETTLE_US = 50;
// Event waits are cut into slices of two ticks, so that an abort or a sensor change is noticed
// between slices.
constexpr int MEAS_WAIT_TICKS = 2;
constexpr uint32_t QV622X_SETTLE_MS = 85, QV622X_SETTLE_FAST_MS = 110;
constexpr uint32_t CW_SLOW_FILTER_SETTLE_TICKS = 200 / 10;

bool isTSeriesOf(const struct sensor* s, sensor_type_t type) {
    return s != nullptr && s->type.series == T_SERIES && s->type.type == type;
}

bool videoAveragedSource(trigger_source_t source) {
    return source == INTernal || source == INTernal1 || source == INTernal2 || source == EXTernal;
}

// Without a pit a tick is taken as 10 ms and the division truncates: 85 ms becomes 8 ticks, 110 ms
// becomes 11.
void waitMilliseconds(uint32_t ms) {
    const uint32_t ticks = pit != nullptr ? pit->ticksPer_uS(pit, ms * 1000) : ms / 10;
    os_delay(ticks);
}

}  // namespace

// Waits for the next DSP_MEAS_EVENT; false when the measurement was aborted
// or the sensor is going before it came.
bool ChannelAB::waitForMeasurement() {
    for (;;) {
        // The flags are tested before each slice, so an abort already raised wins over an event
        // that is waiting.
        if (abortMeasurement || path->PendingSensorChange()) return false;
        uint32_t got = 0;
        channel_ev_receive(DSP_MEAS_EVENT, MEAS_WAIT_TICKS, &got);
        if ((got & DSP_MEAS_EVENT) != 0) return true;
    }
}

// Marks the old result invalid, picks the kind of cycle, captures, steps down with the partner,
// returns to WAIT_MODE and publishes. At fast speed the settings are not read: averaging, delay
// and video count keep their off values, which leads to singleCycle.
void ChannelAB::channel_doTrigger() {
    bool triggerWithDelay = false, averaging = false, sensorConnected = true;
    ChannelAB* other = otherChannel();
    // Noted at the start so that linkedCompletion can tell when the partner's trigger mode has
    // changed and stop waiting for it.
    const trig_mode_t otherMode = other != nullptr ? other->trigData.trig_mode : FPGA_TRIG_SLAVE;
    measInProgressChange(1);
    dataAvailable = 0;
    dataValidChange(0);
    doingTriggeredMeasurement = 1;

    uint16_t videoAvgCount = 0;
    if (speed != S_FAST_SPEED) {
        status_report_channel(MEASURING_STATUS, channel);
        const Qzl_GenericEnum delay = istReadEnum(IST_trig_delay_auto, channel);
        triggerWithDelay = delay != DELAY_OFF;
        // A one-time delay is used up here: the stored setting goes to off while triggerWithDelay
        // stays true for this cycle.
        if (delay == DELAY_ONCE) istWriteEnum(IST_trig_delay_auto, channel, DELAY_OFF);
        averaging = istReadBool(IST_sense_average_state, channel) != 0;
        if (mode == PEAK_MODE) {
            // In peak mode a first gate of zero length rules out the moving average; the video
            // average count still applies.
            if (gateData[0].timeGatingLength == 0) averaging = false;
            videoAvgCount = peakData.video_AvgCount;
        }
    }
    // Overrides the settings just read: without the delay the choice below falls on singleCycle.
    // The request is cleared so that it covers one cycle.
    if (triggerImmediate) {
        videoAvgCount = 0;
        triggerWithDelay = false;
        triggerImmediate = 0;
        fastMeasBuffer->initialise(fastMeasBuffer);
    }

    bool linked = false;
    if (mode == PEAK_MODE) {
        channel_makeSureDSPisReadyForNewInit();
        if (speed == S_FAST_SPEED) {
            fastMeasBuffer->initialise(fastMeasBuffer);
            path->dsp->writePeakFastMeasBuffSize(trigData.fmode_trig_count);
        } else {
            if (videoAveragedSource(trigData.trig_source) && peakData.video_AvgState)
                path->dsp->setVideoAverage(videoAvgCount);
            if (isTSeriesOf(sensor, DORRIT) &&
                (trigger_getAcquisitionMode(channel) == ACQ_FREE_RUN || !scpi_isRealTrigSource(trigData.trig_source)))
                ccdf_enableCCDF(ccdf, false);
        }
        const bool otherSlave = other != nullptr && other->sensor != nullptr &&
                                other->sensor->type.series != NO_SENSOR && other->trigData.trig_mode == FPGA_TRIG_SLAVE;
        linked = trigData.trig_mode == FPGA_TRIG_SLAVE || otherSlave;
        // Empties the partner's semaphore. A give left over from an earlier cycle would let
        // linkedCompletion go on before the partner has finished this one.
        if (linked && other != nullptr)
            while (semTake(other->masterSlaveTriggerSyncSemaphore, NO_WAIT) == OK) {
            }
    }

    if (triggerWithDelay && (averaging || videoAvgCount > 0))
        averagingCycle(averaging, videoAvgCount, linked, &sensorConnected);
    else
        singleCycle(&sensorConnected);

    if (mode == PEAK_MODE && linked && other != nullptr) linkedCompletion(other, otherMode);

    channel_init_mode = WAIT_MODE;
    channel_setup_DSP_interrupts_and_running(WAIT_MODE);
    measInProgressChange(0);
    // A sensor that went during the cycle leaves nothing to publish: the
    // values held are not this cycle's, so it ends as an abort does.
    if (!abortMeasurement && sensorConnected) {
        // The result is worked out before the flags are raised, so code that goes by the flags
        // does not pick up the previous values.
        channel_updateMeasurement();
        dataAvailable = 1;
        dataValidChange(1);
    } else {
        // No result will come to end the windows' wait: they are told the
        // cycle is over, so a FETCh finds the data stale at once.
        dataAvailable = 0;
        dataValidChange(0);
        calc_measInProgressChange(channel, 0);
        // The abort request is used up here. Left set, it would make waitForMeasurement give up at
        // once in the next cycle.
        abortMeasurement = 0;
    }
    reportCycleDone();
}

// Captures until the moving average is full and videoAvgCount captures are taken, or until an
// overload, an abort or a sensor change. In peak mode the DSP captures continuously while several
// results are needed and is stopped ahead of the last one.
void ChannelAB::averagingCycle(bool averaging, uint16_t videoAvgCount, bool linked, bool* sensorConnected) {
    Qzl_Boolean overload = 0;
    *sensorConnected = true;
    int captures = 0;
    clearMovingAverageFilters();
    if (sensor->type.series == QV622X && speed != S_FAST_SPEED)
        waitMilliseconds(istReadEnum(IST_sense_speed, channel) == NORMAL_SPEED ? QV622X_SETTLE_MS
                                                                               : QV622X_SETTLE_FAST_MS);
    if (mode == CW_MODE) {
        restartCWProcessing(1);
        if (path->cwParams().filter_mode == CW_FILTER_SLOW) os_delay(CW_SLOW_FILTER_SETTLE_TICKS);
    }
    channel_init_mode = CONTINUOUS_MODE;
    channel_setup_DSP_interrupts_and_running(CONTINUOUS_MODE);

    filter* mainFilter = measFilters[0].mainFilter;
    // Zero without a moving average, which makes that half of the loop condition false from the
    // start and leaves videoAvgCount to decide.
    int localMaLength = averaging ? mainFilter->ma_length : 0;
    dspInterface* dsp = path->dsp;
    // True when one capture will do. Without averaging and with videoAvgCount 1, the capture test
    // reads 0 >= 0 and passes; with ma_length 4 and ma_count 0 the filter test reads 0 >= 3 and
    // fails, so the DSP runs on.
    if (mode == PEAK_MODE && mainFilter->ma_count >= localMaLength - 1 && captures >= videoAvgCount - 1) {
        micro_delay(LAST_CAPTURE_SETTLE_US);
        if (dsp->read_processingState() <= dspInterface::DSP_PEAK_INIT_OFF_STATE)
            vantor1_printf(logLevelFault, "%d, NOT NOT dsp->read_processingState() %d %d\n", int(channel),
                           int(dsp->read_processingState()), localMaLength);
        dsp->write_dspCaptureContinuousOn(false);
    }
    // The partner compares this count with its own in linkedCompletion, so it is brought up to
    // date after each pass as well.
    peakTriggerCaptureCount = int16_t(std::max<int>(videoAvgCount, localMaLength));

    while ((mainFilter->ma_count < localMaLength || captures < videoAvgCount) && !overload && *sensorConnected &&
           !abortMeasurement) {
        if (mode == PEAK_MODE && !dsp->peakContinousOn && averaging && mainFilter->ma_count < localMaLength - 1)
            dsp->write_dspCaptureContinuousOn(true);
        // The return value can be dropped: both reasons for a false are tested again before the
        // measurement is used.
        waitForMeasurement();
        // Stops the DSP with one more capture to come. With ma_length 4 and no video average this
        // falls on the event that arrives while ma_count is 2, before channel_doAnyMeasurement
        // takes it in.
        if (mode == PEAK_MODE && dsp->peakContinousOn && averaging && mainFilter->ma_count >= localMaLength - 2 &&
            captures >= videoAvgCount - 2) {
            dsp->write_dspCaptureContinuousOn(false);
            taskDelay(0);
        }
        if (path->PendingSensorChange())
            *sensorConnected = false;
        else if (!abortMeasurement)
            overload = channel_doAnyMeasurement();
        if (mode == PEAK_MODE && linked) taskDelay(0);
        // The filter length may grow during the cycle. Capturing, perhaps already stopped for the
        // shorter length, is then resumed, and localMaLength follows the new length.
        if (mode == PEAK_MODE && averaging && localMaLength < mainFilter->ma_length && !dsp->peakContinousOn)
            dsp->write_dspCaptureContinuousOn(true);
        if (averaging) localMaLength = mainFilter->ma_length;
        ++captures;
        peakTriggerCaptureCount = int16_t(std::max<int>(videoAvgCount, localMaLength));
    }
    if (abortMeasurement) pell_printf("channel_doTrigger: aborting measurement\n");
}

void ChannelAB::singleCycle(bool* sensorConnected) {
    channel_init_mode = CONTINUOUS_MODE;
    channel_setup_DSP_interrupts_and_running(CONTINUOUS_MODE);
    // At fast speed with a trigger count above one the DSP is left capturing, since the loop below
    // has a whole buffer to fill.
    if (mode == PEAK_MODE && (speed != S_FAST_SPEED || trigData.fmode_trig_count == 1)) {
        micro_delay(LAST_CAPTURE_SETTLE_US);
        path->dsp->write_dspCaptureContinuousOn(false);   // one capture only
    }
    peakTriggerCaptureCount = 1;
    // Outside fast speed the body runs once; at fast speed it repeats until the buffer reports
    // that it is done.
    do {
        waitForMeasurement();
        if (path->PendingSensorChange())
            *sensorConnected = false;
        else if (!abortMeasurement)
            channel_doAnyMeasurement();
    } while (speed == S_FAST_SPEED && !fastMeasBuffer->isDone(fastMeasBuffer) && *sensorConnected &&
             !abortMeasurement);
}

// This channel is done: it says so and waits for its partner, keeping its
// board capturing while the partner needs more captures than it did.
void ChannelAB::linkedCompletion(ChannelAB* other, trig_mode_t otherMode) {
    // Given before the partner's semaphore is taken. If both channels waited first, neither would
    // get to its give.
    semGive(masterSlaveTriggerSyncSemaphore);
    if (semTake(other->masterSlaveTriggerSyncSemaphore, NO_WAIT) != OK) {
        // With 4 captures here and 16 on the partner, this board goes on capturing so that the
        // partner can still be triggered.
        if (peakTriggerCaptureCount < other->peakTriggerCaptureCount) path->dsp->write_dspCaptureContinuousOn(true);
        while (semTake(other->masterSlaveTriggerSyncSemaphore, MEAS_WAIT_TICKS) != OK) {
            if (abortMeasurement || path->PendingSensorChange() || other->trigData.trig_mode != otherMode) break;
        }
    }
    // Also reached when the wait was given up, so the partner's path is set to WAIT_MODE in either
    // case.
    other->channel_setup_DSP_interrupts_and_running(WAIT_MODE);
}

void ChannelAB::reportCycleDone() {
    report65xEvent(QV65x_MEAS_DONE);
    if (measBuffCount <= 1) {
        scpi_operationPending(this, 0);
        // Operation complete is reported once, when it was asked for and nothing else is pending;
        // clearing setOPC keeps the next cycle from repeating it.
        if (busEvents().setOPC && busEvents().noOperationsPending) {
            status_report(HAP_OPERATION_COMPLETE);
            busEvents().setOPC = 0;
        }
    }
    if (signalCompletionTaskId != 0) eventSend(signalCompletionTaskId, measCompleteSignal);
    if (speed != S_FAST_SPEED) status_report_channel(MEASURING_DONE_STATUS, channel);
    doingTriggeredMeasurement = 0;
}

template <typename RawMeas>
bool ChannelAB::InitAndFetchRawMeasurement(RawMeas* rawMeas) {
    uint32_t got = 0;
    // Drops an event left from an earlier measurement, which would otherwise end the wait below
    // before this acquisition is done.
    channel_ev_receive(DSP_MEAS_EVENT, NO_WAIT, &got);
    if (path->dsp->peakContinousOn) {
        pell_printf("InitAndFetchRawMeasurement(%d): Error - DSP is in continuous mode\n", int(channel));
        return false;
    }
    semTake(semTriggerSetupLock, WAIT_FOREVER);
    channel_makeSureDSPisReadyForNewInit();
    // The receiving task is set before the interrupt is enabled and the board started, so even a
    // very early completion is signalled to this task.
    measCompleteSignalTaskId = taskIdSelf();
    path->EnableMeasInterrupt();
    if (!path->dapAssemblyCtrl->Run()) {
        path->DisableMeasInterrupt();
        vantor1_printf(logLevelFault, "ChannelAB::InitAndFetchRawMeasurement: Run Failed.\n");
        semGive(semTriggerSetupLock);
        return false;
    }
    channel_ev_receive(DSP_MEAS_EVENT, RAW_MEAS_WAIT_TICKS, &got);
    if ((got & DSP_MEAS_EVENT) == 0) {
        abandonRawMeasurement();
        semGive(semTriggerSetupLock);
        return false;
    }
    // Read while the set-up lock is still held, so that another holder of the lock cannot start a
    // new set-up over the result.
    path->dsp->fetch_raw_measurement(rawMeas);
    semGive(semTriggerSetupLock);
    return true;
}

// The acquisition's completion no longer signals the caller, and the board
// stops waiting for its trigger.
void ChannelAB::abandonRawMeasurement() {
    // Interrupts stay locked so that no completion comes between disabling the source and handing
    // the signal back to pid.
    const int key = intLock();
    path->DisableMeasInterrupt();
    measCompleteSignalTaskId = pid;
    intUnlock(key);
    if (path->dapAssemblyCtrl != nullptr) path->dapAssemblyCtrl->Abort();
    uint32_t late = 0;
    // A completion may have come between the timeout and the lock. It is taken out without
    // waiting, so the next acquisition does not mistake it for its own.
    eventReceive(DSP_MEAS_EVENT, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, NO_WAIT, &late);
    vantor1_printf(logLevelFault, "InitAndFetchRawMeasurement(%d): no acquisition within %d ticks, aborted\n",
                   int(channel), RAW_MEAS_WAIT_TICKS);
}

// The template's body is in this source file, so callers elsewhere link to this instantiation;
// another raw type would need a line of its own.
template bool ChannelAB::InitAndFetchRawMeasurement<dspInterface::dsp_raw_meas_t>(dspInterface::dsp_raw_meas_t*);
