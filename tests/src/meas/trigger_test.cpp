// The trigger state machines of channels A and B driven through their entry
// points while the real channel tasks run on the virtual clock: the cells
// of the event table, the bus trigger over both channels, Run/Stop, the
// acquisition-mode changes with the channel that follows, the trigger-output
// messages and the reset from the state vector.
#include "channel_fixture.h"
#include "include/ist_safe_write.h"
#include "qzl/fpanel/fp2.h"
#include "src/common/process_signals.h"
#include "src/display/display.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/trigger.h"
#include "src/scpi/bus_events.h"
#include "tests/support/scoped_global.h"
#include "tests/support/installed_fpanel.h"

namespace {

class TriggerTest : public ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        scpiGuardSemaphore = semMCreate(SEM_Q_FIFO);
        startTask(0);
        startTask(1);
        present(0);
        present(1);
        // A triggered cycle takes one reading (no automatic delay).
        for (int c = 0; c < 2; ++c) IstSafeWriteEnum(IST_trig_delay_auto, 0, c);
        callTrace_take();
    }
    void TearDown() override {
        scpi_operationPending(nullptr, 0);
        for (Channel* c : channels)
            if (c != nullptr) c->pendingOperation = 0;
        scpi_operationPending(nullptr, 0);
        scpiGuardSemaphore = nullptr;
        trigOutMsgQ = nullptr;
        ChannelFixture::TearDown();
    }

    TriggerInst_t* trig(int c) { return ab[c]->trigger; }
    // What the handlers do: the state first, then the state machine.
    Qzl_Happening setCont(int c, bool on) {
        IstSafeWriteBool(IST_init_continuous, on, c);
        return settle(InitContinuous(static_cast<channel_t>(c), on));
    }
    Qzl_Happening setSource(int c, trigger_source_t s) {
        IstSafeWriteEnum(IST_trig_source, s, c);
        return settle(TrigSource(static_cast<channel_t>(c), s));
    }
    // Lets the channel tasks handle what the call posted.
    Qzl_Happening settle(Qzl_Happening hap) {
        kernelRunUntilIdle();
        return hap;
    }
    static acquisitionMode_t acq(int c) { return trigger_getAcquisitionMode(static_cast<channel_t>(c)); }
    static Qzl_GenericEnum runStop() { return istReadEnum(IST_trig_runStop, 0); }

    // The channel tasks handle what was posted, and a triggered cycle that
    // starts measures to its end on the virtual clock.
    std::vector<std::string> sendAndMeasure() {
        std::vector<std::string> t = send(0, 0);
        for (int i = 0; i < 300 && (ab[0]->doingTriggeredMeasurement || ab[1]->doingTriggeredMeasurement); ++i)
            kernelAdvance(1);
        return t;
    }
    // True when channel c ran a triggered cycle since the last call.
    bool cycled(int c) {
        const bool ran = ab[c]->peakTriggerCaptureCount != 0;
        ab[c]->peakTriggerCaptureCount = 0;
        return ran;
    }
    // Channel c idle (single-triggered) on the given source.
    void idleOn(int c, trigger_source_t s) {
        setCont(c, false);
        setSource(c, s);
    }
};

enum Start { IDLE_IMM, IDLE_BUS, IDLE_HOLD, WAIT_BUS, WAIT_HOLD, CONT_EXT, FREE_RUN, CONT_BUS };
enum Action { DO_INIT, DO_TRIG_IMM, DO_TRG, DO_GET };

// One cell each: the state reached from power-on by the handlers' own
// calls, one event, and what it leaves.
TEST_F(TriggerTest, EventTableCells) {
    const struct {
        const char* name;
        Start start;
        Action action;
        Qzl_Happening result;
        trigger_state_t state, next;
        bool fired;
        Qzl_GenericEnum runStop;
        bool pending;
    } cells[] = {
        {"INIT with INIT:CONT ON (free run)", FREE_RUN, DO_INIT, HAP_INIT_IGNORED, TRIGGER_CONTINUOUS,
         TRIGGER_CONTINUOUS, false, TRIG_RUN, false},
        {"INIT with INIT:CONT ON (bus)", CONT_BUS, DO_INIT, HAP_INIT_IGNORED, TRIGGER_SINGLE_SHOT,
         TRIGGER_SINGLE_SHOT, false, TRIG_RUN, false},
        {"INIT twice", WAIT_BUS, DO_INIT, HAP_INIT_IGNORED, TRIGGER_SINGLE_SHOT, TRIGGER_IDLE, false, TRIG_RUN, true},
        // The measurement's end completes the operation.
        {"INIT on IMM measures at once", IDLE_IMM, DO_INIT, hap_OK, TRIGGER_IDLE, TRIGGER_IDLE, true, TRIG_STOP,
         false},
        {"INIT on BUS waits", IDLE_BUS, DO_INIT, hap_OK, TRIGGER_SINGLE_SHOT, TRIGGER_IDLE, false, TRIG_RUN, true},
        {"INIT on HOLD waits", IDLE_HOLD, DO_INIT, hap_OK, TRIGGER_SINGLE_SHOT, TRIGGER_IDLE, false, TRIG_RUN, true},
        {"TRIG:IMM on BUS", WAIT_BUS, DO_TRIG_IMM, hap_OK, TRIGGER_IDLE, TRIGGER_IDLE, true, TRIG_STOP, false},
        {"TRIG:IMM on HOLD", WAIT_HOLD, DO_TRIG_IMM, hap_OK, TRIGGER_IDLE, TRIGGER_IDLE, true, TRIG_STOP, false},
        {"*TRG on BUS", WAIT_BUS, DO_TRG, hap_OK, TRIGGER_IDLE, TRIGGER_IDLE, true, TRIG_STOP, false},
        {"GET on BUS", WAIT_BUS, DO_GET, hap_OK, TRIGGER_IDLE, TRIGGER_IDLE, true, TRIG_STOP, false},
        {"*TRG on HOLD is not passed", WAIT_HOLD, DO_TRG, HAP_TRIG_IGNORED, TRIGGER_SINGLE_SHOT, TRIGGER_IDLE, false,
         TRIG_RUN, true},
        // A CW channel measuring continuously takes EXTernal with INIT:CONT ON
        // again: its operation stays pending until an external trigger's
        // measurement ends it.
        {"TRIG:IMM on a signal source", CONT_EXT, DO_TRIG_IMM, HAP_TRIG_IGNORED, TRIGGER_SINGLE_SHOT,
         TRIGGER_SINGLE_SHOT, false, TRIG_RUN, true},
        {"TRIG:IMM when idle", IDLE_BUS, DO_TRIG_IMM, HAP_TRIG_IGNORED, TRIGGER_IDLE, TRIGGER_IDLE, false, TRIG_STOP,
         false},
        {"TRIG:IMM in free run", FREE_RUN, DO_TRIG_IMM, HAP_TRIG_IGNORED, TRIGGER_CONTINUOUS, TRIGGER_CONTINUOUS,
         false, TRIG_RUN, false},
        {"TRIG:IMM continuously triggered on BUS re-arms", CONT_BUS, DO_TRIG_IMM, hap_OK, TRIGGER_SINGLE_SHOT,
         TRIGGER_SINGLE_SHOT, true, TRIG_RUN, false},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.name);
        setCont(0, true);
        setSource(0, IMMEDIATE);   // power-on: free run
        scpi_operationPending(ab[0], 0);
        switch (c.start) {
            case IDLE_IMM: idleOn(0, IMMEDIATE); break;
            case IDLE_BUS: idleOn(0, T_SOURCE_BUS); break;
            case IDLE_HOLD: idleOn(0, HOLD); break;
            case WAIT_BUS:
                idleOn(0, T_SOURCE_BUS);
                ASSERT_EQ(settle(InitImm(CHANNEL_A)), hap_OK);
                break;
            case WAIT_HOLD:
                idleOn(0, HOLD);
                ASSERT_EQ(settle(InitImm(CHANNEL_A)), hap_OK);
                break;
            case CONT_EXT: setSource(0, EXTernal); break;
            case CONT_BUS: setSource(0, T_SOURCE_BUS); break;
            case FREE_RUN: break;
        }
        callTrace_take();
        cycled(0);
        Qzl_Happening r = hap_OK;
        switch (c.action) {
            case DO_INIT: r = InitImm(CHANNEL_A); break;
            case DO_TRIG_IMM: r = TrigImm(CHANNEL_A); break;
            case DO_TRG: r = IeeeTrg(TRG); break;
            case DO_GET: r = IeeeTrg(GET); break;
        }
        const bool immediate = ab[0]->triggerImmediate != 0;   // the cycle takes it
        sendAndMeasure();
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(trig(0)->trigger_state, c.state);
        EXPECT_EQ(trig(0)->next_state, c.next);
        EXPECT_EQ(cycled(0), c.fired);
        EXPECT_EQ(runStop(), c.runStop);
        EXPECT_EQ(ab[0]->pendingOperation != 0, c.pending);
        EXPECT_EQ(immediate, c.fired && c.action == DO_TRIG_IMM);
        EXPECT_FALSE(ab[0]->triggerImmediate);
    }
}

// The modes the source and INIT:CONT give, and the channel task's mode.
TEST_F(TriggerTest, InitContinuousFollowsTheSource) {
    const struct {
        trigger_source_t source;
        trigger_state_t state, next;
        acquisitionMode_t acq;
        channel_initiation_mode_t channelMode;
        bool pending;
    } cases[] = {
        {IMMEDIATE, TRIGGER_CONTINUOUS, TRIGGER_CONTINUOUS, ACQ_FREE_RUN, CONTINUOUS_MODE, false},
        {EXTernal, TRIGGER_SINGLE_SHOT, TRIGGER_SINGLE_SHOT, ACQ_CONT_TRIG, CONTINUOUS_MODE, true},
        {INTernal2, TRIGGER_SINGLE_SHOT, TRIGGER_SINGLE_SHOT, ACQ_CONT_TRIG, CONTINUOUS_MODE, true},
        {T_SOURCE_BUS, TRIGGER_SINGLE_SHOT, TRIGGER_IDLE, ACQ_CONT_TRIG, WAIT_MODE, true},
    };
    ab[0]->mode = PEAK_MODE;   // no buffered CW measurement
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        idleOn(0, c.source);
        EXPECT_EQ(acq(0), ACQ_SINGLE_TRIG);
        EXPECT_EQ(ab[0]->channel_init_mode, WAIT_MODE);
        EXPECT_EQ(setCont(0, true), hap_OK);
        EXPECT_EQ(trig(0)->trigger_state, c.state);
        EXPECT_EQ(trig(0)->next_state, c.next);
        EXPECT_EQ(acq(0), c.acq);
        EXPECT_EQ(ab[0]->channel_init_mode, c.channelMode);
        EXPECT_EQ(ab[0]->pendingOperation != 0, c.pending);
        EXPECT_EQ(runStop(), TRIG_RUN);
        // INIT:CONT OFF stops the channel.
        EXPECT_EQ(setCont(0, false), hap_OK);
        EXPECT_EQ(trig(0)->trigger_state, TRIGGER_IDLE);
        EXPECT_EQ(ab[0]->channel_init_mode, WAIT_MODE);
        EXPECT_EQ(ab[0]->measurement_in_progress, 0);
        EXPECT_EQ(runStop(), TRIG_STOP);
    }
}

TEST_F(TriggerTest, BusTriggerFiresEveryWaitingChannelAndIsIgnoredWithoutOne) {
    for (int c = 0; c < 2; ++c) {
        idleOn(c, T_SOURCE_BUS);
        ASSERT_EQ(settle(InitImm(static_cast<channel_t>(c))), hap_OK);
    }
    cycled(0);
    cycled(1);
    EXPECT_EQ(IeeeTrg(TRG), hap_OK);
    sendAndMeasure();
    EXPECT_TRUE(cycled(0));
    EXPECT_TRUE(cycled(1));
    EXPECT_EQ(busEvents().noOperationsPending, 1);
    EXPECT_EQ(IeeeTrg(TRG), HAP_TRIG_IGNORED);
    EXPECT_EQ(IeeeTrg(GET), HAP_TRIG_IGNORED);
    EXPECT_TRUE(send(0, 0).empty());
}

// A channel without a sensor refuses INIT and TRIG:IMM and is skipped by
// the bus trigger.
TEST_F(TriggerTest, NoSensorIsHardwareMissing) {
    idleOn(1, T_SOURCE_BUS);
    ASSERT_EQ(settle(InitImm(CHANNEL_B)), hap_OK);
    ab[1]->sensor->setType(ab[1]->sensor, NO_SENSOR, NOT_KNOWN, STD);
    EXPECT_EQ(InitImm(CHANNEL_B), HAP_HARDWARE_MISSING);
    EXPECT_EQ(TrigImm(CHANNEL_B), HAP_HARDWARE_MISSING);
    EXPECT_EQ(IeeeTrg(TRG), HAP_TRIG_IGNORED);
    EXPECT_EQ(trig(1)->trigger_state, TRIGGER_SINGLE_SHOT);
    EXPECT_EQ(InitImm(static_cast<channel_t>(7)), HAP_HARDWARE_MISSING);
}

// Stop while waiting forces a measurement only when none arrived since
// Run; Run resumes the wait.
TEST_F(TriggerTest, StopWithAndWithoutAValidResult) {
    for (bool validResult : {false, true}) {
        SCOPED_TRACE(validResult);
        idleOn(0, T_SOURCE_BUS);
        ASSERT_EQ(settle(InitImm(CHANNEL_A)), hap_OK);
        if (validResult) ab[0]->dataValidChange(1);
        ab[0]->eventHandshake.event = 0;
        callTrace_take();
        display->reqIstate = nullptr;
        display->changeIcon = false;
        trigger_runStopKeyPressed(CHANNEL_A, TRIG_STOP);
        EXPECT_EQ(ab[0]->eventHandshake.event, validResult ? 0u : uint32_t(FORCE_TRIG_MEAS_EVENT));
        EXPECT_EQ(trig(0)->trigger_state, TRIGGER_SINGLE_SHOT_STOPPED);
        EXPECT_EQ(trig(0)->next_state, TRIGGER_IDLE_STOPPED);
        EXPECT_EQ(runStop(), TRIG_STOP);
        EXPECT_TRUE(display->changeIcon);   // the icon shows the acquisition mode
        EXPECT_EQ(display->reqIstate.load(), IST_acquisitionMode);
        trigger_runStopKeyPressed(CHANNEL_A, TRIG_STOP);   // already stopped: ignored
        EXPECT_EQ(trig(0)->trigger_state, TRIGGER_SINGLE_SHOT_STOPPED);
        trigger_runStopKeyPressed(CHANNEL_A, TRIG_RUN);
        callTrace_take();
        EXPECT_EQ(trig(0)->trigger_state, TRIGGER_SINGLE_SHOT);
        EXPECT_EQ(trig(0)->next_state, TRIGGER_IDLE);
        EXPECT_EQ(trig(0)->runStopMeasDone, 0);
        EXPECT_EQ(runStop(), TRIG_RUN);
    }
}

// Any other event in a stopped state resumes the running twin first.
TEST_F(TriggerTest, StopThenInitContinuousResumes) {
    trigger_runStopKeyPressed(CHANNEL_A, TRIG_STOP);
    kernelRunUntilIdle();
    EXPECT_EQ(trig(0)->trigger_state, TRIGGER_CONTINUOUS_STOPPED);
    EXPECT_EQ(ab[0]->channel_init_mode, WAIT_MODE);
    EXPECT_EQ(runStop(), TRIG_STOP);
    EXPECT_EQ(setCont(0, true), hap_OK);
    EXPECT_EQ(trig(0)->trigger_state, TRIGGER_CONTINUOUS);
    EXPECT_EQ(trig(0)->next_state, TRIGGER_CONTINUOUS);
    EXPECT_EQ(ab[0]->channel_init_mode, CONTINUOUS_MODE);
    EXPECT_EQ(runStop(), TRIG_RUN);
    // Run in a running state is only logged.
    trigger_runStopKeyPressed(CHANNEL_A, TRIG_RUN);
    EXPECT_EQ(trig(0)->trigger_state, TRIGGER_CONTINUOUS);
}

// Channel A of a peak sensor going to free run takes channel B, which
// triggers on A's signal, with it and closes both channels' traces.
TEST_F(TriggerTest, ChannelBFollowsAToFreeRun) {
    for (int c = 0; c < 2; ++c) IstSafeWriteEnum(IST_sense_sensorMode, SENS_PEAK, c);
    idleOn(0, EXTernal);
    idleOn(1, INTernal1);
    // The trace-control screen shows B's trace.
    ASSERT_NE(display, nullptr);
    ScreenWnd_Tag gateScreen;
    gateScreen.isVisible = true;
    gateScreen.channel = CHANNEL_B;
    gateScreen.hide = [](ScreenWndInst_t* s, bool restore) {
        s->isVisible = false;
        callTrace_note(std::string("hide gate screen ") + (restore ? "restoring" : "alone"));
    };
    ScopedGlobal shownScreen(display->gtcsWnd, &gateScreen);
    // Both halves show the trace of their channel.
    const fp_windows layout = fpWindows;
    for (int h : {0, 1}) {
        fpWindows.windowFormat[h] = TRACE;
        fpWindows.traceFeed[h] = traceFeed_t(h);
        fpWindows.selectedMeas[h] = window_t(h);
        IstSafeWriteEnum(IST_disp_wind_form, TRACE, h);
    }
    Fp2_Handle engine = fp2_open(mm_, installedFpanel(), 1, nullptr);
    ASSERT_NE(engine, nullptr);
    ScopedGlobal menus(menuHandle, static_cast<Fp2_MenuHandle>(engine->getHandle(engine, "menuHandle")));
    menuHandle->menu(menuHandle, MENU_presetTerminationMenu);
    callTrace_take();
    EXPECT_EQ(settle(trigger_acquisitionModeChange(CHANNEL_A, ACQ_FREE_RUN)), hap_OK);
    std::vector<std::string> t = callTrace_take();
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(acq(c), ACQ_FREE_RUN);
        EXPECT_EQ(trigger_getTriggerSource(static_cast<channel_t>(c)), IMMEDIATE);
        EXPECT_EQ(trig(c)->trigger_state, TRIGGER_CONTINUOUS);
        EXPECT_EQ(istReadBool(IST_init_continuous, c), 1);
        EXPECT_EQ(ab[c]->channel_init_mode, CONTINUOUS_MODE);
    }
    // (The traces go off through the evaluator, which this fixture does not
    // run: the detector-function tests of the handlers see them go off.)
    EXPECT_TRUE(has(t, "hide gate screen restoring"));
    EXPECT_FALSE(gateScreen.isVisible);
    for (int h : {0, 1}) EXPECT_EQ(istReadEnum(IST_disp_wind_form, h), SINGLE_NUMERIC) << h;   // the traces left
    fpWindows = layout;
    EXPECT_EQ(menuHandle->getMenu(menuHandle), MENU_initial_menu);   // the menus cleared
    // Back to single triggering: A takes its own signal again.
    EXPECT_EQ(settle(trigger_acquisitionModeChange(CHANNEL_A, ACQ_SINGLE_TRIG)), hap_OK);
    EXPECT_EQ(trigger_getTriggerSource(CHANNEL_A), INTernal1);
    EXPECT_EQ(acq(0), ACQ_SINGLE_TRIG);
    EXPECT_EQ(trig(0)->trigger_state, TRIGGER_IDLE);
    engine->close(engine);
}

// Single-triggered acquisition switches averaging off; INIT:CONT ON puts
// back only what was on and is still off.
TEST_F(TriggerTest, AveragingOffAndBack) {
    IstSafeWriteBool(IST_sense_average_state, 1, CHANNEL_A);
    IstSafeWriteBool(IST_sense_videoAvgState, 0, CHANNEL_A);
    EXPECT_EQ(settle(trigger_acquisitionModeChange(CHANNEL_A, ACQ_SINGLE_TRIG)), hap_OK);
    EXPECT_EQ(istReadBool(IST_sense_average_state, CHANNEL_A), 0);
    EXPECT_EQ(istReadBool(IST_sense_videoAvgState, CHANNEL_A), 0);
    EXPECT_EQ(istReadEnum(IST_filterMode, CHANNEL_A), FILTER_OFF);
    EXPECT_EQ(istReadBool(IST_init_continuous, CHANNEL_A), 0);
    EXPECT_EQ(trigger_getTriggerSource(CHANNEL_A), EXTernal);   // CW mode leaves free run on external
    callTrace_take();
    EXPECT_EQ(setCont(0, true), hap_OK);
    EXPECT_EQ(istReadBool(IST_sense_average_state, CHANNEL_A), 1);
    EXPECT_EQ(istReadBool(IST_sense_videoAvgState, CHANNEL_A), 0);
    EXPECT_EQ(istReadEnum(IST_filterMode, CHANNEL_A), FILTER_AUTO);  // averaging back on, count automatic
    EXPECT_EQ(ab[0]->cachedFilterState, 0);
}

// Buffered CW measurements on an external trigger switch the channel's
// trigger output on and off through tTrigOutSync's queue.
TEST_F(TriggerTest, TrigOutMessages) {
    trigOutMsgQ = msgQCreate(10, 1, MSG_Q_FIFO);
    ASSERT_NE(trigOutMsgQ, nullptr);
    auto bytes = [] {
        std::vector<int> out;
        char b = 0;
        while (msgQReceive(trigOutMsgQ, &b, 1, NO_WAIT) == 1) out.push_back(b);
        return out;
    };
    IstSafeWriteInt32(IST_sense_buff_count, 3, CHANNEL_B);
    idleOn(1, EXTernal);
    bytes();
    EXPECT_EQ(setCont(1, true), hap_OK);
    EXPECT_EQ(bytes(), std::vector<int>{CHB_TRIGOUT_ON_EVENT});
    EXPECT_EQ(ab[1]->measBuffCount, 3);
    EXPECT_TRUE(ab[1]->cwExtTrig.enable);
    EXPECT_EQ(trig(1)->trigger_state, TRIGGER_SINGLE_SHOT);
    EXPECT_EQ(ab[1]->pendingOperation, 1);
    EXPECT_EQ(setCont(1, false), hap_OK);
    EXPECT_EQ(bytes(), std::vector<int>{CHB_TRIGOUT_OFF_EVENT});
    EXPECT_FALSE(ab[1]->cwExtTrig.enable);
    EXPECT_EQ(ab[1]->pendingOperation, 0);
    EXPECT_EQ(setSource(1, IMMEDIATE), hap_OK);   // a CW channel leaving the external trigger
    EXPECT_EQ(bytes(), std::vector<int>{CHB_TRIGOUT_OFF_EVENT});
    EXPECT_EQ(ab[1]->measBuffCount, 1);
    ab[0]->mode = PEAK_MODE;   // a peak channel sends nothing
    setSource(0, IMMEDIATE);
    EXPECT_TRUE(bytes().empty());
}

TEST_F(TriggerTest, ResetInstanceVarsFromTheState) {
    const struct {
        bool cont;
        trigger_source_t source;
        trigger_state_t state;
        acquisitionMode_t acq;
        triggerRunStop_t runStop;
    } cases[] = {
        {false, IMMEDIATE, TRIGGER_IDLE, ACQ_SINGLE_TRIG, TRIG_STOP},
        {false, EXTernal, TRIGGER_IDLE, ACQ_SINGLE_TRIG, TRIG_STOP},
        {true, IMMEDIATE, TRIGGER_CONTINUOUS, ACQ_FREE_RUN, TRIG_RUN},
        {true, T_SOURCE_BUS, TRIGGER_SINGLE_SHOT, ACQ_CONT_TRIG, TRIG_RUN},
        {true, INTernal2, TRIGGER_SINGLE_SHOT, ACQ_CONT_TRIG, TRIG_RUN},
    };
    IstSafeWriteFloat64(IST_trig_level, 0.25, CHANNEL_B);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        IstSafeWriteBool(IST_init_continuous, c.cont, CHANNEL_B);
        IstSafeWriteEnum(IST_trig_source, c.source, CHANNEL_B);
        trig(1)->runStopMeasDone = 1;
        trig(1)->next_state = TRIGGER_CONTINUOUS_STOPPED;
        scpi_operationPending(ab[1], 1);
        callTrace_take();
        trig(1)->resetInstanceVars(trig(1));
        EXPECT_EQ(trig(1)->trigger_state, c.state);
        EXPECT_EQ(trig(1)->next_state, c.state);
        EXPECT_EQ(trig(1)->acquisitionMode, c.acq);
        EXPECT_EQ(acq(1), c.acq);
        EXPECT_EQ(runStop(), c.runStop);
        EXPECT_EQ(trig(1)->runStopMeasDone, 0);
        EXPECT_EQ(ab[1]->pendingOperation, 0);
        EXPECT_DOUBLE_EQ(trig(1)->settings.level, 0.25);
        EXPECT_TRUE(send(1, 0).empty()) << "the channel task is not signalled";
    }
    // A refused setting goes back to the snapshot.
    IstSafeWriteFloat64(IST_trig_level, 0.5, CHANNEL_B);
    trig(1)->restoreTrigSettingIST(trig(1), IST_trig_level);
    EXPECT_DOUBLE_EQ(istReadF64(IST_trig_level, CHANNEL_B), 0.25);
}

}  // namespace
