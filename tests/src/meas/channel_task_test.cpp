// The task of channel A and its event dispatch: the wait sets with and
// without a sensor, the order of handling, the flushed measurement, the
// handshake and the work handed to the other channel.
#include "channel_fixture.h"
#include "src/meas/filter.h"
#include "src/meas/meas_state.h"
#include "src/meas/trigger.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

class ChannelTaskTest : public ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        startTask(0);
        startTask(1);
        ab[0]->sensor->range = RANGE_UPPER;   // where a connection leaves it
    }
    // Sends the events and lets a measurement step (it waits up to 7 ticks
    // for a CW result) or a range change (its settling wait) end.
    std::vector<std::string> sendAndSettle(int c, uint32_t events) {
        std::vector<std::string> t = send(c, events);
        kernelAdvance(10);
        for (std::string& more : callTrace_take()) t.push_back(more);
        return t;
    }
    // The plugged head's chops no longer end measurement steps by themselves:
    // only the events a test sends do.
    static void quietHead() { ASSERT_EQ(taskSuspend(taskNameToId("tCWprocess")), OK); }
    // True when channel A published a CW result since the last call.
    bool measured() {
        bool got = ab[0]->cwMeas.cwData.average != NO_RESULT_MARKER;
        ab[0]->cwMeas.cwData.average = NO_RESULT_MARKER;
        return got;
    }
};

// Without a sensor only the events of the no-sensor set are taken; the rest
// stay pending until a receive with the full set.
TEST_F(ChannelTaskTest, WithoutASensorOtherEventsStayPendingUntilOneIsConnected) {
    ab[0]->channel_init_mode = WAIT_MODE;
    std::vector<std::string> t = send(0, OFFSET_CHANGE_EVENT | MODE_CHANGE_EVENT | AUTOSCALE_PARAM_EVENT);
    EXPECT_TRUE(t.empty()) << t.front();
    plug(0, "kesto");
    t = change(0);   // taken without a sensor; the next wait has all seventeen
    EXPECT_TRUE(has(t, "setCondition 35 0"));   // the automatic scale's message
    EXPECT_EQ(istReadEnum(IST_sense_sensorMode, 0), Qzl_GenericEnum(SENS_CW));
    EXPECT_EQ(ab[0]->path->cwParams().chopPeriod, 78125u / 436u);   // the mode change set the CW path up
}

TEST_F(ChannelTaskTest, WaitAndContinuousTogetherEndContinuous) {
    present(0);
    ab[0]->channel_init_mode = CONTINUOUS_MODE;
    send(0, WAIT_MODE_EVENT | CONTINUOUS_MODE_EVENT);
    EXPECT_EQ(ab[0]->channel_init_mode, CONTINUOUS_MODE);
    EXPECT_EQ(ab[0]->measInterruptEnabled, 1);   // stopped, then started again
    EXPECT_EQ(ab[0]->measurement_in_progress, 1);
}

// A measurement pending beside a speed, trigger-parameter or offset change
// was made with the old settings: it is dropped.
TEST_F(ChannelTaskTest, ASettingChangeFlushesThePendingMeasurement) {
    present(0);
    quietHead();
    ab[0]->channel_init_mode = CONTINUOUS_MODE;
    const struct {
        uint32_t with;
        bool measured;
    } cases[] = {{SPEED_CHANGE_EVENT, false}, {TRIGGER_PARAM_EVENT, false}, {OFFSET_CHANGE_EVENT, false},
                 {RANGE_CHANGE_EVENT, true},  {0, true}};
    ab[0]->dataAvailable = 0;   // the connection's own measurements
    measured();
    for (const auto& c : cases) {
        send(0, c.with | DSP_MEAS_EVENT);
        kernelAdvance(10);
        EXPECT_EQ(measured(), c.measured) << std::hex << c.with;
        EXPECT_EQ(ab[0]->dataAvailable, c.measured ? 1 : 0) << std::hex << c.with;
        ab[0]->dataAvailable = 0;
    }
}

// A measurement in continuous mode is reported to a waiting task; in wait
// mode a measurement event does nothing but advance the trigger.
TEST_F(ChannelTaskTest, MeasurementsReachTheWaitingTaskOnlyWhenContinuous) {
    present(0);
    for (channel_initiation_mode_t mode : {CONTINUOUS_MODE, WAIT_MODE}) {
        ab[0]->channel_init_mode = mode;
        ab[0]->signalCompletionTaskId = taskIdSelf();
        ab[0]->trigger->trigger_state = TRIGGER_SINGLE_SHOT;
        ab[0]->trigger->next_state = TRIGGER_CONTINUOUS;
        sendAndSettle(0, DSP_MEAS_EVENT);
        uint32_t got = 0;
        eventReceive(ab[0]->measCompleteSignal, EVENTS_WAIT_ANY, NO_WAIT, &got);
        bool continuous = mode == CONTINUOUS_MODE;
        EXPECT_EQ(got != 0, continuous) << mode;
        EXPECT_EQ(measured(), continuous) << mode;
        EXPECT_EQ(ab[0]->trigger->trigger_state, TRIGGER_CONTINUOUS) << mode;
    }
}

// A waiter is released by the completion of its own event only, and only
// for events that complete.
TEST_F(ChannelTaskTest, AWaiterIsReleasedOnlyByItsOwnEvent) {
    present(0);
    const struct {
        uint32_t waitsFor;
        uint32_t sent;
        bool released;
    } cases[] = {
        {MODE_CHANGE_EVENT, RANGE_CHANGE_EVENT, false}, {MODE_CHANGE_EVENT, MODE_CHANGE_EVENT, true},
        {FORCE_TRIG_MEAS_EVENT, FORCE_TRIG_MEAS_EVENT, true}, {TRIGGER_EVENT, TRIGGER_EVENT, false},
        {SENSOR_CHANGE_EVENT, SENSOR_CHANGE_EVENT, true},
    };
    for (const auto& c : cases) {
        while (semTake(ab[0]->eventHandshake.completionSemaphore, NO_WAIT) == OK) {}
        ab[0]->eventHandshake.event = c.waitsFor;
        ab[0]->eventHandshake.signalCompletion = static_cast<int>(taskIdSelf());
        send(0, c.sent);
        kernelAdvance(CONNECTION_TICKS);   // a mode change and a reconnection wait on the clock
        EXPECT_EQ(semTake(ab[0]->eventHandshake.completionSemaphore, NO_WAIT) == OK, c.released)
            << std::hex << c.waitsFor << " " << c.sent;
        EXPECT_EQ(ab[0]->eventHandshake.signalCompletion == 0, c.released);
        ab[0]->eventHandshake.signalCompletion = 0;
    }
}

// The over-range override always wins over the range setting and is used
// once; without it only a held range is applied.
TEST_F(ChannelTaskTest, RangeChangeAppliesTheOverrideFirst) {
    present(0);
    ab[0]->sensor->range = RANGE_LOWER;
    ab[0]->rangeOverride = RANGE_UPPER;
    sendAndSettle(0, RANGE_CHANGE_EVENT);
    EXPECT_EQ(ab[0]->sensor->range, RANGE_UPPER);
    EXPECT_EQ(ab[0]->rangeOverride, RANGE_AUTO);
    ab[0]->sensor->range = RANGE_LOWER;
    sendAndSettle(0, RANGE_CHANGE_EVENT);   // the setting is automatic: nothing to change
    EXPECT_EQ(ab[0]->sensor->range, RANGE_LOWER);
}

// Zeroing and calibrating channel A stops B's peak acquisition for the
// duration and restarts it in B's own mode, then reports completion.
TEST_F(ChannelTaskTest, ZeroAndCalStopsThePeakAcquisitionOfTheOtherChannel) {
    present(0);
    present(1);
    ab[1]->mode = PEAK_MODE;
    const struct {
        channel_initiation_mode_t otherMode;
        channelDoZeroCalCommand_t command;
        bool stopped, restarted, completes;
    } cases[] = {
        {CONTINUOUS_MODE, CHAN_DO_ZERO_AND_CAL_COMMAND, true, true, true},
        {WAIT_MODE, CHAN_DO_ZERO_COMMAND, true, false, true},
        {CONTINUOUS_MODE, CHAN_DO_QUICK_CAL_COMMAND, false, false, false},
    };
    for (const auto& c : cases) {
        ab[1]->channel_init_mode = c.otherMode;
        ab[0]->channelDoZeroCalCommand = c.command;
        ab[0]->zeroCalCompleteSignalTaskId = static_cast<int>(taskIdSelf());
        // A restart in continuous peak mode rearms the trigger watchdog; a
        // stop leaves the measurement notifications off.
        ab[1]->measInterruptEnabled = 1;
        ab[1]->autoData.trigger_watchdog_max = 7;
        ab[1]->autoData.trigger_watchdog = 0;
        send(0, ZERO_AND_CAL_EVENT);
        kernelAdvance(ZERO_AND_CAL_TICKS);   // the zero and the calibration run on the clock
        EXPECT_EQ(ab[1]->autoData.trigger_watchdog == 7, c.restarted) << c.command;
        EXPECT_EQ(ab[1]->measInterruptEnabled == 0, c.stopped && !c.restarted) << c.command;
        EXPECT_EQ(semTake(ab[0]->zeroCalCompleteSemaphore, NO_WAIT) == OK, c.completes) << c.command;
        uint32_t got = 0;
        eventReceive(ab[0]->zeroCalCompleteSignal, EVENTS_WAIT_ANY, NO_WAIT, &got);
        EXPECT_EQ(got != 0, c.completes) << c.command;
    }
}

// Lending the acquisition board parks the task: no event is handled until
// the borrower gives the board back.
TEST_F(ChannelTaskTest, DspAccessParksTheTaskUntilTheBoardComesBack) {
    present(0);
    send(0, DSP_ACCESS_EVENT);
    EXPECT_EQ(ab[0]->channel_locked_for_DSP_access, 1);
    ab[0]->path->cwParams().chopPeriod = 0;   // set again by the next mode change
    send(0, MODE_CHANGE_EVENT);
    EXPECT_EQ(ab[0]->path->cwParams().chopPeriod, 0u);
    semGive(ab[0]->semChannelLockSem);
    kernelRunUntilIdle();
    kernelAdvance(10);   // the set-up's settling waits
    EXPECT_EQ(ab[0]->channel_locked_for_DSP_access, 0);
    EXPECT_EQ(ab[0]->path->cwParams().chopPeriod, 78125u / 436u);
}

// A sensor change re-posted while a measurement is awaited is seen again by
// the task loop.
TEST_F(ChannelTaskTest, ASensorChangeDuringAMeasurementWaitIsSeenAgain) {
    uint32_t got = 0;
    eventSend(taskIdSelf(), DSP_MEAS_EVENT | SENSOR_CHANGE_EVENT);
    TASK_ID task = ab[0]->pid;
    ab[0]->pid = taskIdSelf();   // this task receives as the channel's
    EXPECT_EQ(ab[0]->channel_meas_receive_with_sensor_check(NO_WAIT, &got), 0);
    ab[0]->pid = task;
    uint32_t again = 0;
    eventReceive(SENSOR_CHANGE_EVENT, EVENTS_WAIT_ANY, NO_WAIT, &again);
    EXPECT_EQ(again, static_cast<uint32_t>(SENSOR_CHANGE_EVENT));
}

}  // namespace

namespace {

// tCWprocess asks for the averages to be cleared at the first chop after an
// external trigger; the channel task clears them before its next
// measurement step, never while a step runs.
TEST_F(ChannelTaskTest, TheFilterClearRequestIsCarriedOutBeforeTheNextMeasurement) {
    present(0);
    quietHead();
    ab[0]->channel_init_mode = CONTINUOUS_MODE;
    setBool(IST_sense_average_sdet, 0, false);   // no restart by a step
    filter_t* f = ab[0]->measFilters[0].mainFilter;
    for (bool requested : {false, true}) {
        f->filter64(f, f64_i64_t{.i64 = Qzl_Int64{0, 5}});
        ASSERT_GT(f->ma_count, 0) << requested;
        if (requested) {
            ab[0]->cwExtTrig.settling = 1;
            cwStuff->channel(CHANNEL_A)->processChop(0);
        }
        // The step averages one reading into a filter that was cleared.
        sendAndSettle(0, DSP_MEAS_EVENT);
        EXPECT_TRUE(measured());
        EXPECT_EQ(f->ma_count == 1, requested) << requested;
    }
}

}  // namespace
