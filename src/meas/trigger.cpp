// The trigger record of a channel: its fourteen events over its seven
// states, the step after each triggered measurement, the reset from the
// state vector and the snapshot of the trigger settings.
#include "src/meas/trigger.h"

#include <new>

#include "include/channel.h"
#include "include/cwProcessing.h"
#include "include/ist_safe_write.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/trigger_actions.h"
#include "src/scpi/channel_events.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

using namespace trigger_actions;

namespace {

const char* stateName(trigger_state_t s) {
    switch (s) {
        case TRIGGER_IDLE: return "TRIGGER_IDLE";
        case TRIGGER_SINGLE_SHOT: return "TRIGGER_SINGLE_SHOT";
        case TRIGGER_CONTINUOUS: return "TRIGGER_CONTINUOUS";
        case TRIGGER_IDLE_STOPPED: return "TRIGGER_IDLE_STOPPED";
        case TRIGGER_SINGLE_SHOT_STOPPED: return "TRIGGER_SINGLE_SHOT_STOPPED";
        case TRIGGER_CONTINUOUS_STOPPED: return "TRIGGER_CONTINUOUS_STOPPED";
        default: return "?";
    }
}

bool knownState(trigger_state_t s) { return s != END_TRIGGER_NORMAL_STATES && s >= TRIGGER_IDLE && s <= TRIGGER_CONTINUOUS_STOPPED; }

// Arms a single measurement from idle (INIT, Run): an immediate source
// measures at once, any other waits in single shot.
void armSingle(TriggerInst_t* t) {
    trigger_source_t source = readSource(t);
    pending(t, true);
    invalidate(t);
    t->next_state = TRIGGER_IDLE;
    if (source == IMMEDIATE) {
        fire(t);
        return;
    }
    goToSingleShot(t);
    runStop(TRIG_RUN);
    icon(IST_trig_slope);
    if (signalSource(source)) fire(t);
}

// A stopped state goes back to its running twin before an event other than
// Run or Stop is handled.
void resume(TriggerInst_t* t) {
    switch (t->trigger_state) {
        case TRIGGER_IDLE_STOPPED: unstop(t); break;
        case TRIGGER_SINGLE_SHOT_STOPPED:
            unstop(t);
            if (readCont(t) && signalSource(readSource(t))) signalContinuous(t);
            runStop(TRIG_RUN);
            icon(IST_trig_slope);
            break;
        case TRIGGER_CONTINUOUS_STOPPED:
            unstop(t);
            signalContinuous(t);
            runStop(TRIG_RUN);
            icon(IST_acquisitionMode);
            break;
        default: break;
    }
}

Qzl_Happening onInit(TriggerInst_t* t) {
    if (t->trigger_state != TRIGGER_IDLE || readCont(t)) return HAP_INIT_IGNORED;
    armSingle(t);
    return hap_OK;
}

// Continuous initiation from idle or single shot.
void continueFrom(TriggerInst_t* t, trigger_source_t source, bool enterSingleShot) {
    if (source == IMMEDIATE) {
        setAcq(t, ACQ_FREE_RUN);
        pending(t, false);
        t->next_state = TRIGGER_CONTINUOUS;
        goToContinuous(t);
        signalContinuous(t);
        return;
    }
    setAcq(t, ACQ_CONT_TRIG);
    pending(t, true);
    if (enterSingleShot) goToSingleShot(t);
    if (signalSource(source)) {
        t->next_state = TRIGGER_SINGLE_SHOT;
        signalContinuous(t);
    }
}

// Buffered CW measurements on an external trigger start with INIT:CONT ON.
void startExternalCwBuffer(TriggerInst_t* t) {
    ChannelAB* c = boardChannelOf(t);
    goToSingleShot(t);
    c->measBuffCount = istReadI32(IST_sense_buff_count, number(t), 1);
    c->cwExtTrig.enable = true;
    if (c->freqData.freqStep != 0) {
        c->currFreq = istReadF64(IST_sweep_freq_start, number(t));
        c->channel_changeFrequency(c->currFreq);
    }
    trigOut(t, true);
    if (c->measBuffCount > 1) pending(t, true);
}

bool externalCw(const TriggerInst_t* t) {
    return boardChannel(t) && t->channel->mode == CW_MODE && readSource(t) == EXTernal;
}

Qzl_Happening onInitContOn(TriggerInst_t* t) {
    if (t->trigger_state == TRIGGER_IDLE) {
        trigger_source_t source = readSource(t);
        invalidate(t);
        continueFrom(t, source, true);
    } else if (t->trigger_state == TRIGGER_SINGLE_SHOT) {
        trigger_source_t source = readSource(t);
        pending(t, true);
        invalidate(t);
        continueFrom(t, source, false);
    }
    runStop(TRIG_RUN);
    if (!boardChannel(t)) return hap_OK;
    if (cwStuff != nullptr) cwStuff->resetExtTrig();
    boardChannelOf(t)->measBuffIdx = 0;
    if (externalCw(t)) startExternalCwBuffer(t);
    return hap_OK;
}

Qzl_Happening onInitContOff(TriggerInst_t* t) {
    if (t->trigger_state == TRIGGER_SINGLE_SHOT) {
        trigger_source_t source = readSource(t);
        if (t->channel->speed != S_FAST_SPEED) invalidate(t);
        t->next_state = TRIGGER_IDLE;
        goToIdle(t);
        setAcq(t, ACQ_SINGLE_TRIG);
        if (signalSource(source)) signalWait(t);
    } else if (t->trigger_state == TRIGGER_CONTINUOUS) {
        invalidate(t);
        t->channel->measInProgressChange(0);
        t->next_state = TRIGGER_IDLE;
        goToIdle(t);
        setAcq(t, ACQ_SINGLE_TRIG);
        signalWait(t);
    }
    runStop(TRIG_STOP);
    if (externalCw(t)) {
        ChannelAB* c = boardChannelOf(t);
        goToIdle(t);
        c->cwExtTrig.enable = false;
        c->cwExtTrig.settling = 0;
        trigOut(t, false);
        pending(t, false);
    }
    return hap_OK;
}

// A software or bus trigger taken while waiting in single shot.
void takeTrigger(TriggerInst_t* t) {
    invalidate(t);
    t->next_state = readCont(t) ? TRIGGER_SINGLE_SHOT : TRIGGER_IDLE;
}

Qzl_Happening onTrigImm(TriggerInst_t* t) {
    if (t->trigger_state != TRIGGER_SINGLE_SHOT) return HAP_TRIG_IGNORED;
    trigger_source_t source = readSource(t);
    if (source != T_SOURCE_BUS && source != HOLD) return HAP_TRIG_IGNORED;
    takeTrigger(t);
    t->channel->triggerImmediate = 1;
    fire(t);
    return hap_OK;
}

// GET fires a channel waiting on the bus, *TRG one waiting on the bus or on
// hold; any other source refuses both (the signal itself fires).
Qzl_Happening onBusTrigger(TriggerInst_t* t, trigger_event_t event) {
    if (t->trigger_state != TRIGGER_SINGLE_SHOT) return HAP_TRIG_IGNORED;
    trigger_source_t source = readSource(t);
    bool accepted = source == T_SOURCE_BUS || (event == TRG && source == HOLD);
    if (!accepted) return HAP_TRIG_IGNORED;
    takeTrigger(t);
    fire(t);
    return hap_OK;
}

Qzl_Happening onSourceImmediate(TriggerInst_t* t) {
    if (t->trigger_state == TRIGGER_IDLE) {
        icon(IST_trig_source);
        invalidate(t);
        paramChange(t);
    } else if (t->trigger_state == TRIGGER_SINGLE_SHOT) {
        invalidate(t);
        if (readCont(t)) {
            setAcq(t, ACQ_FREE_RUN);
            t->next_state = TRIGGER_CONTINUOUS;
            goToContinuous(t);
            signalContinuous(t);
            paramChange(t);
        } else {
            setAcq(t, ACQ_SINGLE_TRIG);
            t->next_state = TRIGGER_IDLE;
            paramChange(t);
            fire(t);
        }
    } else {
        invalidate(t);
    }
    if (boardChannel(t) && t->channel->mode == CW_MODE) trigOut(t, false);
    return hap_OK;
}

// A new source that fires by itself (external or a channel's signal).
Qzl_Happening onSourceSignal(TriggerInst_t* t) {
    if (t->trigger_state == TRIGGER_CONTINUOUS) {
        setAcq(t, ACQ_CONT_TRIG);
        invalidate(t);
        t->next_state = TRIGGER_SINGLE_SHOT;
        goToSingleShot(t);
        paramChange(t);
        return hap_OK;
    }
    icon(IST_trig_source);
    invalidate(t);
    if (t->trigger_state == TRIGGER_SINGLE_SHOT && readCont(t)) {
        t->next_state = TRIGGER_SINGLE_SHOT;
        signalContinuous(t);
    }
    paramChange(t);
    return hap_OK;
}

// A new source that waits for a command (bus or hold).
Qzl_Happening onSourceCommand(TriggerInst_t* t) {
    if (t->trigger_state == TRIGGER_CONTINUOUS) {
        setAcq(t, ACQ_CONT_TRIG);
        invalidate(t);
        t->next_state = TRIGGER_SINGLE_SHOT;
        goToSingleShot(t);
        signalWait(t);
        return hap_OK;
    }
    icon(IST_trig_source);
    invalidate(t);
    if (t->trigger_state == TRIGGER_SINGLE_SHOT && readCont(t)) signalWait(t);
    paramChange(t);
    return hap_OK;
}

void restartRun(TriggerInst_t* t) {
    unstop(t);
    calc_resetMeasurement(number(t));
    t->runStopMeasDone = 0;
}

Qzl_Happening onRun(TriggerInst_t* t) {
    switch (t->trigger_state) {
        case TRIGGER_IDLE_STOPPED: unstop(t); [[fallthrough]];
        case TRIGGER_IDLE:
            calc_resetMeasurement(number(t));
            t->runStopMeasDone = 0;
            armSingle(t);
            break;
        case TRIGGER_SINGLE_SHOT_STOPPED:
            restartRun(t);
            if (readCont(t) && signalSource(readSource(t))) signalContinuous(t);
            runStop(TRIG_RUN);
            icon(IST_trig_slope);
            break;
        case TRIGGER_CONTINUOUS_STOPPED:
            restartRun(t);
            signalContinuous(t);
            runStop(TRIG_RUN);
            icon(IST_acquisitionMode);
            break;
        default: pell_printf("trig_event(START) ignored !!! state = %s\n", stateName(t->trigger_state)); break;
    }
    return hap_OK;
}

Qzl_Happening onStop(TriggerInst_t* t) {
    switch (t->trigger_state) {
        case TRIGGER_IDLE: stop(t); break;
        case TRIGGER_SINGLE_SHOT:
            stop(t);
            abortRunningMeasurement(t);
            if (readCont(t) && signalSource(readSource(t))) signalWait(t);
            if (!t->runStopMeasDone) scpi_sendEventToChannelAndWait(t->channel, FORCE_TRIG_MEAS_EVENT);
            runStop(TRIG_STOP);
            icon(IST_acquisitionMode);
            break;
        case TRIGGER_CONTINUOUS:
            stop(t);
            abortRunningMeasurement(t);
            signalWait(t);
            runStop(TRIG_STOP);
            icon(IST_acquisitionMode);
            break;
        default: pell_printf("trig_event(STOP) ignored !!! state = %s\n", stateName(t->trigger_state)); break;
    }
    return hap_OK;
}

Qzl_Happening trigger_event(TriggerInst_t* t, trigger_event_t event) {
    if (event < INIT || event > STOP) return hap_OK;
    if (!knownState(t->trigger_state)) {
        handle_assert_error("trigger_state is a state", "src/meas/trigger", __LINE__);
        return hap_OK;
    }
    if (event == RUN) return onRun(t);
    if (event == STOP) return onStop(t);
    resume(t);
    switch (event) {
        case INIT: return onInit(t);
        case INIT_CONT_ON: return onInitContOn(t);
        case INIT_CONT_OFF: return onInitContOff(t);
        case TRIG_IMM: return onTrigImm(t);
        case GET:
        case TRG: return onBusTrigger(t, event);
        case TRIG_SOUR_IMM: return onSourceImmediate(t);
        case TRIG_SOUR_EXT:
        case TRIG_SOUR_INT1:
        case TRIG_SOUR_INT2: return onSourceSignal(t);
        case TRIG_SOUR_BUS:
        case TRIG_SOUR_HOLD: return onSourceCommand(t);
        default: return hap_OK;
    }
}

// After a triggered measurement.  Back in idle the channel no longer waits
// for a trigger: its status condition is cleared with the move.
void trigger_updateState(TriggerInst_t* t) {
    if (t->trigger_state == t->next_state) return;
    t->trigger_state = t->next_state;
    if (t->trigger_state == TRIGGER_IDLE) {
        goToIdle(t);
        pending(t, false);
        runStop(TRIG_STOP);
    }
    if (t->acquisitionMode == ACQ_SINGLE_TRIG) icon(IST_acquisitionMode);
}

void trigger_initialiseTriggerSettings(TriggerInst_t* t) {
    int c = number(t);
    trigSettings_Tag& s = t->settings;
    s.levelAuto = istReadEnum(IST_trig_level_auto, c);
    s.level = istReadF64(IST_trig_level, c);
    s.delay = istReadF64(IST_trig_delay, c);
    s.slope = istReadEnum(IST_trig_slope, c);
    s.holdoff = istReadF64(IST_trig_holdoff, c);
    s.hysteresis = istReadF64(IST_trig_hysteresis, c);
    s.output = istReadBool(IST_trig_output, 0);
}

void trigger_resetInstanceVars(TriggerInst_t* t) {
    trigger_initialiseTriggerSettings(t);
    bool continuous = readCont(t);
    trigger_source_t source = readSource(t);
    pending(t, false);
    triggerRunStop_t runStopValue = TRIG_STOP;
    if (continuous) {
        bool freeRun = source == IMMEDIATE;
        t->trigger_state = freeRun ? TRIGGER_CONTINUOUS : TRIGGER_SINGLE_SHOT;
        setAcq(t, freeRun ? ACQ_FREE_RUN : ACQ_CONT_TRIG);
        runStopValue = TRIG_RUN;
    } else {
        t->trigger_state = TRIGGER_IDLE;
        setAcq(t, ACQ_SINGLE_TRIG);
    }
    runStop(runStopValue);
    t->acquisitionMode = trigger_getAcquisitionMode(number(t));
    t->runStopMeasDone = 0;
    t->next_state = t->trigger_state;
}

void trigger_restoreTrigSettingIST(TriggerInst_t* t, const Is_IdStruct* id) {
    int c = number(t);
    const trigSettings_Tag& s = t->settings;
    if (id == IST_trig_level_auto) IstSafeWriteEnum(id, s.levelAuto, c);
    else if (id == IST_trig_level) IstSafeWriteFloat64(id, s.level, c);
    else if (id == IST_trig_delay) IstSafeWriteFloat64(id, s.delay, c);
    else if (id == IST_trig_slope) IstSafeWriteEnum(id, s.slope, c);
    else if (id == IST_trig_holdoff) IstSafeWriteFloat64(id, s.holdoff, c);
    else if (id == IST_trig_hysteresis) IstSafeWriteFloat64(id, s.hysteresis, c);
    else if (id == IST_trig_output) IstSafeWriteBool(id, s.output, 0);
    else {
        pell_printf("trigger_restoreTrigSettingIST() unknown istate\n");
        handle_assert_error("0", "src/meas/trigger", __LINE__);
    }
}

}  // namespace

const TriggerInst_t rom_trigger = {
    TRIGGER_IDLE, TRIGGER_IDLE, nullptr, ACQ_SINGLE_TRIG, 0, {},
    trigger_updateState, trigger_event, trigger_resetInstanceVars, trigger_restoreTrigSettingIST,
};

TriggerInst_t* trigger_create(Channel* channel) {
    auto* t = new (std::nothrow) TriggerInst_t(rom_trigger);
    if (t == nullptr) {
        handle_assert_error("trigger != NULL", "src/meas/trigger", __LINE__);
        return nullptr;
    }
    t->channel = channel;
    return t;
}
