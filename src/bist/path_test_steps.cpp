/*
 * Drives the channel tasks, the CW processing and the range calibrator for the measurement-path
 * tests. A request drains its semaphore or event first, then signals the channel task and blocks
 * with a bound, so a stale completion cannot pass for the new one. A caller saves the mode before
 * changing it, pauses the channel, runs its steps and hands the saved record to one of the restore
 * functions. The busy flag at the end is what keeps two tests from using the shared hardware
 * together; the steps do not check it themselves.
 */
#include "src/bist/path_test_steps.h"

#include <atomic>

#include "include/cwProcessing.h"
#include "include/rangeCalibratorCoord.h"
#include "platform/kernel.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardAssemblyDACCtrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardPeakCtrl.h"
#include "src/meas/mp.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/meas/sensor.h"
#include "src/common/process_signals.h"
#include "src/scpi/channel_events.h"
#include "src/utils/logging.h"

ChannelAB* pathTestChannel(int number) {
    if (number != CHANNEL_A && number != CHANNEL_B) return nullptr;
    return static_cast<ChannelAB*>(channels[number]);
}

Qzl_Happening pathTestChannelOf(const Qzl_IntAlignStruct* subop, ChannelAB** channel) {
    // Suffix 2 gives number 1, channel B; a command without a suffix record falls to number 0,
    // channel A.
    const int number = subop != nullptr ? subop->levelValues[0] - 1 : 0;
    *channel = pathTestChannel(number);
    return *channel != nullptr ? hap_OK : hap_subopOutOfRange;
}

bool pathTestZeroCal(ChannelAB* c, channelDoZeroCalCommand_t command, void (*beforeEvent)()) {
    // A request that timed out earlier may have been completed since; its leftover give would end
    // the wait below before the new work is done.
    while (semTake(c->zeroCalCompleteSemaphore, NO_WAIT) == OK) {
    }
    c->zeroing = command != CHAN_DO_CAL_COMMAND;
    c->calibrating = command == CHAN_DO_CAL_COMMAND;
    c->channelDoZeroCalCommand = command;
    // The hook runs with the command already set but the task not yet woken, so what it changes is
    // in place when the zero or calibration starts.
    if (beforeEvent != nullptr) beforeEvent();
    eventSend(c->pid, ZERO_AND_CAL_EVENT);
    if (semTake(c->zeroCalCompleteSemaphore, PATH_TEST_ZERO_CAL_SECONDS * sysClkRateGet()) == OK) return true;
    vantor1_printf(logLevelFault, "channel %d: zero or calibration not finished in %d s\n", int(c->channel),
                   PATH_TEST_ZERO_CAL_SECONDS);
    return false;
}

bool pathTestSensorChange(ChannelAB* c) {
    const int bound = PATH_TEST_ZERO_CAL_SECONDS * sysClkRateGet();
    if (semTake(scpiGuardSemaphore, bound) != OK) {
        vantor1_printf(logLevelFault, "channel %d: sensor change not posted, event guard busy\n", int(c->channel));
        return false;
    }
    // The handshake record has room for one requester, so the guard is held from the drain until
    // signalCompletion is cleared again.
    eventHandshake_t& hs = c->eventHandshake;
    while (semTake(hs.completionSemaphore, NO_WAIT) == OK) {
    }
    hs.event = SENSOR_CHANGE_EVENT;
    // Names the task that waits; a value of 0 found after a timeout is taken below as the sign
    // that the answer did come.
    hs.signalCompletion = int(taskIdSelf());
    eventSend(c->pid, SENSOR_CHANGE_EVENT);
    const bool answered = semTake(hs.completionSemaphore, bound) == OK;
    // Test and clear must not be split by the channel task: an answer between them would be lost
    // and reported as a timeout.
    taskLock();
    const bool late = !answered && hs.signalCompletion == 0;   // answered between the timeout and here
    hs.signalCompletion = 0;
    taskUnlock();
    semGive(scpiGuardSemaphore);
    if (!answered && !late)
        vantor1_printf(logLevelFault, "channel %d: sensor change not answered in %d s\n", int(c->channel),
                       PATH_TEST_ZERO_CAL_SECONDS);
    return answered || late;
}

bool pathTestNextCWResult(ChannelAB* c, int32_t* result) {
    cwProcessingChannel* cw = c->path != nullptr ? c->path->cwChanProcessing : nullptr;
    if (cw == nullptr) return false;
    uint32_t received = 0;
    // Consumes an event left from an earlier request, which would otherwise pass an old result off
    // as the next one. KEEP_UNWANTED leaves the caller's other pending events alone.
    eventReceive(DSP_MEAS_EVENT, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, NO_WAIT, &received);   // a late one
    cw->enableCWMeasEvent(taskIdSelf());
    if (eventReceive(DSP_MEAS_EVENT, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, PATH_TEST_CW_RESULT_TICKS, &received) !=
        OK) {
        // Withdraws the request, so that a result after the timeout does not signal a task that
        // has stopped waiting.
        cw->enableCWMeasEvent(0);
        vantor1_printf(logLevelFault, "channel %d: no CW result\n", int(c->channel));
        return false;
    }
    *result = cw->getLastCWMeas(false);
    return true;
}

PathTestSaved pathTestSave(const ChannelAB* c) { return PathTestSaved{c->channel_init_mode, c->mode}; }

void pathTestPause(ChannelAB* c, const PathTestSaved& saved) {
    if (saved.initMode == CONTINUOUS_MODE) scpi_sendEventToChannelAndWait(c, WAIT_MODE_EVENT);
}

void pathTestRestore(ChannelAB* c, const PathTestSaved& saved) {
    // The mode goes in before the event, because the event is what makes the channel act on it;
    // continuous measuring resumes last, in the restored mode.
    c->mode = saved.mode;
    scpi_sendEventToChannelAndWait(c, MODE_CHANGE_EVENT);
    if (saved.initMode == CONTINUOUS_MODE) scpi_sendEventToChannelAndWait(c, CONTINUOUS_MODE_EVENT);
}

void pathTestCWRestore(ChannelAB* c, const PathTestSaved& saved) {
    // The calibrator is disconnected before it is taken off the channel, and the mode event comes
    // last, when the test's signal routing is gone. Initiation is not resumed here, unlike in
    // pathTestRestore.
    if (RangeCALCoord* rc = pathTestRangeCal()) {
        rc->determineRangeCalConnect(false);
        rc->CWDisableRangeCal(c);
    }
    c->path->CWSetChopRate(STOP_CHOP);
    if (cwStuff != nullptr) cwStuff->enableCWOnChannel(c->channel, false);
    pathTestAttenuator(c->channel, false);
    c->mode = saved.mode;
    scpi_sendEventToChannelAndWait(c, MODE_CHANGE_EVENT);
}

RangeCALCoord* pathTestRangeCal() { return cwStuff != nullptr ? cwStuff->rangeCalCoord() : nullptr; }

MotherboardDACCtrl* pathTestDacControl() {
    // The cast yields null for a handle of another type as well as for a missing one, so callers
    // need just one null test.
    auto* mb = hwManager != nullptr ? dynamic_cast<MotherboardAssembly*>(
                                          hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY))
                                    : nullptr;
    return mb != nullptr ? mb->GetDACCtrlHandle() : nullptr;
}

void pathTestForceRangeCal(ChannelAB* c) {
    RangeCALCoord* rc = pathTestRangeCal();
    if (rc == nullptr) return;
    // The channel is chosen before connecting, as the connect step works on the forced choice.
    rc->setForceRangeCalChan(c->channel == CHANNEL_B ? RANG_CAL_CHAN_B : RANG_CAL_CHAN_A);
    rc->determineRangeCalConnect(true);
}

void pathTestAttenuator(int channel, bool in) {
    MotherboardDACCtrl* dac = pathTestDacControl();
    if (dac == nullptr) return;
    if (channel == CHANNEL_A)
        dac->rangeCalInputAttenCHAEnable(in);
    else if (channel == CHANNEL_B)
        dac->rangeCalInputAttenCHBEnable(in);
}

void pathTestCalDac(uint32_t code) {
    if (channelA != nullptr && channelA->path != nullptr) channelA->path->SetCALDac(code);
}

double pathTestFraction(int32_t value) { return double(fpToFloat(value)); }

bool pathTestSensorAttached(const ChannelAB* c) { return c->sensor != nullptr && c->sensor->type.series != NO_SENSOR; }

namespace {
std::atomic<bool> pathTestBusy{false};
}

// exchange returns the previous value in one atomic step: of two simultaneous callers one sees
// false and gets the hold, the other sees true. Only a caller that got true may call pathTestEnd.
bool pathTestBegin() { return !pathTestBusy.exchange(true); }
void pathTestEnd() { pathTestBusy = false; }

void pathTestWriteF64(const Is_IdStruct* item, int index, Qzl_Float64 value) {
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, item, &value, index, QZL_TYPE_F64);
}

void pathTestWriteBool(const Is_IdStruct* item, int index, bool value) {
    // The write goes through a pointer with a type code, so the value must first be stored in the
    // type that the code names.
    Qzl_Boolean v = value ? 1 : 0;
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, item, &v, index, QZL_TYPE_BOOLEAN);
}

void pathTestWriteI32(const Is_IdStruct* item, int index, Qzl_Int32 value) {
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, item, &value, index, QZL_TYPE_I32);
}

uint16_t pathTestChopFreq(const ChannelAB* c) {
    constexpr uint16_t NO_SENSOR_CHOP_FREQ = 0x1B4;
    return c->sensor->chop_freq != 0 ? c->sensor->chop_freq : NO_SENSOR_CHOP_FREQ;
}
