// Channels A and B of the measurement board: construction, reset, result
// validity, the lock and the small measurement-interrupt, timer, filter and
// completion helpers.  The task and its event dispatch are in
// channel_events.cpp.
#include <new>

#include "include/channel.h"
#include "include/cwProcessing.h"
#include "src/display/display.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_host_to_dsp_ctrl.h"
#include "src/meas/filter.h"
#include "src/meas/meas_state.h"
#include "src/meas/measbuffer.h"
#include "src/meas/mp.h"
#include "src/meas/calculate.h"
#include "src/meas/neighbour_services.h"
#include "src/scpi/scpi_settings.h"
#include "src/meas/trigger.h"
#include "src/meas/sensor.h"
#include "qzl/core/scpi_status.h"
#include "src/meas/trace_unit.h"
#include "src/qzl/qzl_manager.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"

namespace {

// FILTER_LENGTH is the length both filters are created with, and also the value passed along when
// resetInstanceVars() reads the average count.
constexpr uint16_t MAIN_FILTER_BUFFER = 1024, MINI_FILTER_BUFFER = 4, FILTER_LENGTH = 4;
constexpr int IIC_SKIP_AFTER_RESET = 50;

// Decides whether a channel set to continuous initiation starts measuring as soon as it is
// constructed. With a source not listed here the constructor leaves it in WAIT_MODE.
bool startsMeasuring(trigger_source_t source) {
    return source == INTernal || source == INTernal1 || source == INTernal2 || source == EXTernal ||
           source == IMMEDIATE;
}

// Adapts the untyped callback to the class. The pointer registered with it must be a ChannelAB*,
// since the cast cannot check it.
void measComplete(void* chan) { ChannelAB::MeasCompleteEvent(static_cast<ChannelAB*>(chan)); }

// The acquisition board's completion reaches the channel's task.
void registerMeasComplete(ChannelAB* chan) {
    // A path without an acquisition board, or a board without its DSP control, gets no callback,
    // and the channel is still constructed.
    DAPAssemblyBase* dap = chan->path->dapAssemblyCtrl;
    if (dap != nullptr && dap->hostToDSPCtrl != nullptr)
        dap->hostToDSPCtrl->RegisterMeasCompleteClbk(measComplete, chan, nullptr, nullptr);
}

}  // namespace

ChannelAB::ChannelAB(channel_t number) : Channel(number) {
    createSubject();
    // The path has to exist before registerMeasComplete() and the cwChanProcessing test further
    // down, which both go through it.
    path = new MeasPath(this, number);
    ccdf = ccdf_create(this);
    permanent_sensor_inst = new (std::nothrow) ::sensor{};
    if (permanent_sensor_inst == nullptr) {
        handle_assert_error("permanent_sensor_inst != NULL", "src/meas/channelAB", __LINE__);
        return;
    }
    permanent_sensor_inst->sensorControl = nullptr;
    permanent_sensor_inst->dorritV2PEngine = nullptr;
    // A sensor record is made even though nothing is known to be connected, because code such as
    // channel_overload() reads sensor directly. setType() then marks it as NO_SENSOR.
    sensor = sensorInstantiate(this, sensor_t{T_SERIES, NOT_KNOWN, STD, 0}, FRONT);
    sensor->setType(sensor, NO_SENSOR, NOT_KNOWN, STD);
    sensor->lockV2pSem = semMCreate(SEM_Q_FIFO);
    trigger = trigger_create(this);

    speed = NORMAL_SPEED;
    mode = CW_MODE;
    channel_locked_for_DSP_access = 0;
    autoScaling = 0;
    zeroing = 0;
    calibrating = 0;
    quickDorritCal = false;
    TCUpdateSemaphore = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
    disableAutoZeroswitchForDorrit = 0;
    for (measFilters_t& f : measFilters) {
        f.mainFilter = filter_create_MA64(MAIN_FILTER_BUFFER, FILTER_LENGTH);
        f.miniFilter = filter_create_MA64(MINI_FILTER_BUFFER, FILTER_LENGTH);
    }
    registerMeasComplete(this);
    if (path->cwChanProcessing != nullptr) path->cwChanProcessing->setExtTrigState(&cwExtTrig);

    cw_normal_mode_speed = CW_NORMAL_X1;
    filter_length_bp_for_DSP = 16;
    // Channels A and B use different bits, so their signals can be told apart in one word: A has
    // 0x1 and 0x8, B has 0x4 and 0x10.
    measCompleteSignal = number == CHANNEL_A ? 0x1 : 0x4;
    zeroCalCompleteSignal = number == CHANNEL_A ? 0x8 : 0x10;
    IIC_in_progress = 0;
    tempUpdateProcessPid = 0;
    rangeOverride = RANGE_AUTO;
    trigData.trig_mode = FPGA_TRIG_FREE_RUN;
    calError = 0;
    measInterruptEnabled = 0;
    fastMeasBuffer = measBuffer_create(this);
    if (fastMeasBuffer == nullptr) handle_assert_error("fastMeasBuffer != NULL", "src/meas/channelAB", __LINE__);
    refCalFactor = istReadF64Atomic(IST_cal_rcf, number);

    permanent_tempUpdateProcessPid = channel_startUpdateProcess();

    // Must come before completionSemaphore is created below, because assigning a fresh structure
    // afterwards would wipe out the semaphore's handle.
    eventHandshake = eventHandshake_t{};
    zeroCalCompleteSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    eventHandshake.completionSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    masterSlaveTriggerSyncSemaphore = semCCreate(SEM_Q_FIFO, 0);
    noInitialZeroCalOverlap = semMCreate(SEM_Q_FIFO);
    semChannelLockSem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    v2pWrProtectSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    sensorDetectSemaphore = semBCreate(SEM_Q_FIFO, SEM_FULL);

    // Goes through lock() and not straight to the field, so that the PLEASE_ZERO_CAL condition on
    // the display is cleared with it.
    lock(0);
    haveZeroed = 0;
    haveCalibrated = 0;
    dorritAutoZeroEnabled = false;
    rangeSwitchInProgress = 0;

    // Needs the filters, the semaphore and the sensor record made above. It leaves the channel in
    // WAIT_MODE, so the start mode can only be chosen after it.
    resetInstanceVars(false);
    trigger->resetInstanceVars(trigger);

    // Both the stored continuous setting and a suitable trigger source are needed. Even then the
    // measurement counts as in progress only if a sensor is present.
    if (istReadBool(IST_init_continuous, number) && startsMeasuring(trigger_getTriggerSource(channel))) {
        channel_init_mode = CONTINUOUS_MODE;
        measInProgressChange(sensorPresent());
    } else {
        channel_init_mode = WAIT_MODE;
        measInProgressChange(0);
    }
    mpy64_overflow = 0;
    // The two words together are 0x7FFFFFFFFFFFFFFF, the largest positive signed 64-bit value.
    max_int64_pos = Qzl_Int64{0x7FFFFFFF, 0xFFFFFFFFu};
}

void ChannelAB::resetInstanceVars(bool doingReset) {
    // A reset drops the observers of all topics, so whoever wants notifications must attach again
    // afterwards.
    for (ObserverInst_t*& o : observers) o = nullptr;
    // Old readings are overwritten with the marker, so that a result from before the reset cannot
    // pass for a new one.
    for (double& v : cwMeas.cwBuff) v = NO_RESULT_MARKER;
    for (peak_measurements_t& p : peakMeas)
        for (double& v : p.peakBuff) v = NO_RESULT_MARKER;
    gate1changed = 0;
    IIC_in_progress = IIC_SKIP_AFTER_RESET;
    rangeHoldState = static_cast<sensor_range_t>(istReadEnum(IST_range_setting, channel, RANGE_AUTO));
    // The constructor passes false and skips this stop; a reset of a running channel passes true
    // and stops the DSP and FPGA before the state below changes.
    if (doingReset) channel_makeSureDSPandFPGAareStopped();
    channel_init_mode = WAIT_MODE;
    measInProgressChange(0);
    int32_t averageCount = istReadI32(IST_sense_average_count, channel, FILTER_LENGTH);
    // Only the main filters take the stored average count; the mini filters keep their length. The
    // mask keeps the low 16 bits, so a count reaches the filter unchanged only if it lies between
    // 0 and 65535.
    for (measFilters_t& f : measFilters)
        f.mainFilter->change_length(f.mainFilter, static_cast<Qzl_UInt16>(averageCount & 0xFFFF));
    signalCompletionTaskId = 0;
    zeroCalCompleteSignalTaskId = 0;
    // Completions go to the channel's own task unless another task id is put here.
    // MeasCompleteEvent() restores this default after each one it delivers.
    measCompleteSignalTaskId = pid;

    dataAvailable = 0;
    dataValid = 0;
    triggerImmediate = 0;
    traceModeEnabled = 0;
    doingTriggeredMeasurement = 0;
    enableTCUpdateProcess = 1;
    // Releases the semaphore in case it was taken when the reset came. Giving a binary semaphore
    // that is already full, as it is during construction, changes nothing.
    semGive(TCUpdateSemaphore);
    traceData.display_traceOn = 0;
    autoCalEventSent = false;
    perpetualAutoGateOn = 0;
    measBuffIdx = 0;
    measBuffCount = 1;
    cwExtTrig.enable = false;
    cwExtTrig.triggered = false;
    cwExtTrig.settling = 0;

    if (sensorPresent()) {
        // Read before the stored mode is overwritten below, since the conflict test still needs
        // the old value.
        auto stored = static_cast<sensorMode_t>(istReadEnum(IST_sense_sensorMode, channel, SENS_CW));
        sensorMode_t chosen = SENS_CW;
        // A WEXEL sensor returns to the mode it last used and a DORRIT always gets SENS_PEAK.
        // Other sensors get SENS_CW, and if SENS_PEAK was stored for them a settings conflict is
        // reported.
        if (sensor->type.series == T_SERIES && sensor->type.type == WEXEL)
            chosen = static_cast<sensorMode_t>(istReadEnum(IST_sense_lastWexelMode, channel, SENS_CW));
        else if (sensor->type.series == T_SERIES && sensor->type.type == DORRIT)
            chosen = SENS_PEAK;
        else if (stored == SENS_PEAK && hrScpiHandle != nullptr)
            hrScpiHandle->write(hrScpiHandle, HAP_SETTINGS_CONFLICT);
        // With NO_MODE_YET stored, scpi_sensorMode() does not find the previous mode in the
        // instrument state when it applies the chosen one.
        istWriteEnum(IST_sense_sensorMode, channel, NO_MODE_YET);
        pell_printf("Channel resetInstanceVars\n");
        scpi_sensorMode(chosen, channel);
    }

    peakData.videoBW_selected = static_cast<videoBW_t>(istReadEnum(IST_sense_videoBW, channel));
    peakData.video_AvgCount = istReadU16(IST_sense_videoAvgCount, channel);
    peakData.video_AvgState = istReadBool(IST_sense_videoAvgState, channel);
    traceData.start = istReadF64(IST_sense_traceStart, channel);
    traceData.period = istReadF64(IST_sense_traceLength, channel);
    traceData.max = istReadF64(IST_sens_trac_lim_upp, channel);
    traceData.min = istReadF64(IST_sens_trac_lim_low, channel);
    traceData.units = readTraceUnit(channel, TraceUnit::watts);
    traceData.pixelRatio = 1.0f;
    freqData.restoreFreqHz = istReadF64(IST_conf_frequency, channel);
    freqData.startFreqHz = istReadF64(IST_sweep_freq_start, channel);
    freqData.stopFreqHz = istReadF64(IST_sweep_freq_stop, channel);
    freqData.freqStep = istReadI32(IST_sweep_freq_step, channel);
    freqData.stepSizeHz = 0;
}

// Valid data only sets the trigger's runStopMeasDone flag. Invalid data is passed on: to the fast
// buffer in S_FAST_SPEED, otherwise to the calculation layer.
void ChannelAB::dataValidChange(uint8_t state) {
    dataValid = state;
    if (state) trigger->runStopMeasDone = 1;
    else if (speed == S_FAST_SPEED) fastMeasBuffer->dataValidChange(fastMeasBuffer, 0);
    else calc_measValidChange(channel, 0);
}

void ChannelAB::lock(Qzl_Boolean state) {
    locked = state;
    if (state) DisplaySetCondition(PLEASE_ZERO_CAL, channel);
    else DisplayClearCondition(PLEASE_ZERO_CAL, channel);
}

ChannelAB* ChannelAB::otherChannel() const {
    return static_cast<ChannelAB*>(channels[channel == CHANNEL_A ? CHANNEL_B : CHANNEL_A]);
}

// Returns whether the interrupt was enabled before, so that a caller can put the earlier state
// back.
Qzl_Boolean ChannelAB::stopMeasInterrupt() {
    Qzl_Boolean was = measInterruptEnabled;
    measInterruptEnabled = 0;
    path->DisableMeasInterrupt();
    return was;
}

void ChannelAB::reconfigMeasInterrupt() {
    // Takes a completion left over from before, without waiting, so that it is not mistaken for
    // the first one of the new configuration. Other pending events stay queued. This has to happen
    // before the interrupt is enabled.
    eventReceive(DSP_MEAS_EVENT, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, NO_WAIT, &tmp_events);
    measInterruptEnabled = 1;
    path->EnableMeasInterrupt();
}

void ChannelAB::channel_setDSPtimer(uint32_t tim_val_in_ms) {
    // Remembered even when there is no CW processing, because restartCWProcessing() sets the timer
    // again from this value.
    currentDspTimerVal = tim_val_in_ms;
    if (path->cwChanProcessing != nullptr) path->cwChanProcessing->setUpTimer(static_cast<int>(tim_val_in_ms));
}

void ChannelAB::setMeasSpeed(meas_speed_t meas_speed) {
    cw_normal_mode_speed = meas_speed;
    // The speed value is in thousandths of a millisecond and the division drops the remainder:
    // 20000 gives 20 ms, 1999 gives 1 ms, and anything below 1000 gives 0.
    channel_setDSPtimer(static_cast<uint32_t>(meas_speed) / 1000);
}

void ChannelAB::restartCWProcessing(Qzl_Boolean restartFilter) {
    path->ClearOverRange();
    channel_setDSPtimer(currentDspTimerVal);
    if (restartFilter && path->cwChanProcessing != nullptr) path->cwChanProcessing->setRestartCWFilter();
}

void ChannelAB::clearMovingAverageFilters() {
    for (measFilters_t& f : measFilters) {
        f.mainFilter->clear(f.mainFilter);
        f.miniFilter->clear(f.miniFilter);
    }
}

void ChannelAB::clearPeakHold() {
    for (int g = 0; g < GATES; ++g) {
        peakHolds[g] = 0;
        minHolds[g] = HOLD_MIN_RESET;
    }
}

void ChannelAB::channel_ignoreMeasurements(int16_t meas_count) {
    // Takes one completion per count and discards it: 3 waits for three events, while 0 or a
    // negative count returns at once. The waits have no time limit, so measurements must be
    // running.
    for (int16_t i = 0; i < meas_count; ++i) channel_ev_receive(DSP_MEAS_EVENT, WAIT_FOREVER, &tmp_events);
}

Qzl_Boolean ChannelAB::channel_meas_receive_with_sensor_check(int timeout, uint32_t* events_r) {
    channel_ev_receive(DSP_MEAS_EVENT | SENSOR_CHANGE_EVENT, timeout, events_r);
    if (*events_r & SENSOR_CHANGE_EVENT) {
        // Receiving the event has consumed it, so it is posted again for the channel's main loop
        // to handle. The 0 tells the caller to give up its measurement sequence.
        eventSend(pid, SENSOR_CHANGE_EVENT);
        return 0;
    }
    // Says only that no sensor change came. A wait that timed out also ends here, so the caller
    // has to look for DSP_MEAS_EVENT in events_r.
    return 1;
}

void ChannelAB::changeHandshakeEvent(uint32_t event) {
    // Keeps other tasks from running between the test and the write. A waiting requester is then
    // released when the new event completes, not the one it first asked for; with nobody waiting
    // nothing changes.
    taskLock();
    if (eventHandshake.signalCompletion != 0) eventHandshake.event = event;
    taskUnlock();
}

void ChannelAB::MeasCompleteEvent(ChannelAB* chan) {
    // A completion that arrives while bit 0 of the register copy is clear is dropped.
    if ((chan->path->interruptControlRegisterCopy & 1) == 0) return;
    // The interrupt is switched off at each completion, so another one is delivered only after it
    // has been enabled again.
    chan->path->DisableMeasInterrupt();
    eventSend(chan->measCompleteSignalTaskId, DSP_MEAS_EVENT);
    // A redirection to another task lasts for one completion. It is undone after the send, which
    // still needs the redirected id.
    chan->measCompleteSignalTaskId = chan->pid;
}
