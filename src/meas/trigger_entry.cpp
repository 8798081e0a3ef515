// The ways into the channels' trigger state machines: INITiate, TRIGger,
// *TRG and the bus trigger, the front panel's Run/Stop, and the reads of a
// channel's source and acquisition mode.
#include "include/channel.h"
#include "include/cwProcessing.h"
#include "include/ist_safe_write.h"
#include "platform/kernel.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

Channel* channelOf(channel_t chan) {
    return chan >= CHANNEL_A && chan < NUMBER_OF_CHANNELS ? channels[chan] : nullptr;
}

bool hasSensor(const Channel* c) {
    return c != nullptr && c->sensor != nullptr && c->sensor->type.series != NO_SENSOR;
}

Qzl_Happening deliver(channel_t chan, trigger_event_t event) {
    Channel* c = channelOf(chan);
    if (c == nullptr || c->trigger == nullptr) return HAP_HARDWARE_MISSING;
    return c->trigger->event(c->trigger, event);
}

// A new source ends the buffered CW measurement of channel A or B.
void endExternalCwBuffer(ChannelAB* c) {
    taskLock();
    if (cwStuff != nullptr) cwStuff->resetExtTrig();
    c->cwExtTrig.enable = false;
    c->measBuffIdx = 0;
    c->measBuffCount = 1;
    taskUnlock();
}

}  // namespace

trigger_source_t trigger_getTriggerSource(channel_t channel) {
    return static_cast<trigger_source_t>(istReadEnum(IST_trig_source, channel, IMMEDIATE));
}

acquisitionMode_t trigger_getAcquisitionMode(channel_t channel) {
    return static_cast<acquisitionMode_t>(istReadEnum(IST_acquisitionMode, channel, ACQ_FREE_RUN));
}

Qzl_Happening InitImm(channel_t chan) {
    if (!hasSensor(channelOf(chan))) return HAP_HARDWARE_MISSING;
    return deliver(chan, INIT);
}

Qzl_Happening TrigImm(channel_t chan) {
    if (!hasSensor(channelOf(chan))) return HAP_HARDWARE_MISSING;
    return deliver(chan, TRIG_IMM);
}

Qzl_Happening InitContinuous(channel_t chan, Qzl_Boolean on) {
    if (on) trigger_restoreAveragingAfterSingleShot(chan);
    Qzl_Happening hap = deliver(chan, on ? INIT_CONT_ON : INIT_CONT_OFF);
    if (hap == hap_OK) UpdateAllCCDFWndState(chan, on != 0);
    return hap;
}

Qzl_Happening TrigSource(channel_t chan, trigger_source_t source) {
    Channel* c = channelOf(chan);
    if (c == nullptr) return HAP_HARDWARE_MISSING;
    auto sensorMode = static_cast<sensorMode_t>(istReadEnum(IST_sense_sensorMode, chan, SENS_CW));
    bool board = chan <= CHANNEL_B;
    if (board) endExternalCwBuffer(static_cast<ChannelAB*>(c));
    switch (source) {
        case INTernal1: return deliver(chan, TRIG_SOUR_INT1);
        case INTernal2: return deliver(chan, TRIG_SOUR_INT2);
        case T_SOURCE_BUS: return deliver(chan, TRIG_SOUR_BUS);
        case HOLD: return deliver(chan, TRIG_SOUR_HOLD);
        case IMMEDIATE:
            if (board) {
                static_cast<ChannelAB*>(c)->freqData.freqStep = 0;
                IstSafeWriteInt32(IST_sweep_freq_step, 0, chan);
            }
            return deliver(chan, TRIG_SOUR_IMM);
        case EXTernal: {
            Qzl_Happening hap = deliver(chan, TRIG_SOUR_EXT);
            if (sensorMode == SENS_CW && c->channel_init_mode == CONTINUOUS_MODE) deliver(chan, INIT_CONT_ON);
            return hap;
        }
        default: return hap_OK;   // INTernal and the dummies are mapped by the callers
    }
}

Qzl_Happening IeeeTrg(trigger_event_t event) {
    int count = istRead<Qzl_UInt8>(IST_number_of_channels, 0, QZL_TYPE_U8, 1);
    if (count < 1) count = 1;
    if (count > NUMBER_OF_CHANNELS) count = NUMBER_OF_CHANNELS;
    bool triggered = false;
    for (int chan = CHANNEL_A; chan < count; ++chan) {
        Channel* c = channels[chan];
        if (!hasSensor(c) || c->trigger == nullptr) continue;
        if (c->trigger->trigger_state != TRIGGER_SINGLE_SHOT) continue;
        if (trigger_getTriggerSource(static_cast<channel_t>(chan)) != T_SOURCE_BUS) continue;
        c->trigger->event(c->trigger, event);
        triggered = true;
    }
    return triggered ? hap_OK : HAP_TRIG_IGNORED;
}

void trigger_runStopKeyPressed(channel_t channel, triggerRunStop_t newState) {
    if (newState == TRIG_RUN) deliver(channel, RUN);
    else if (newState == TRIG_STOP) deliver(channel, STOP);
}

void trigger_restoreAveragingAfterSingleShot(channel_t channel) {
    Channel* c = channelOf(channel);
    if (c == nullptr) return;
    if (c->cachedFilterState && !istReadBool(IST_sense_average_state, channel))
        IstSafeWriteBool(IST_sense_average_state, 1, channel);
    if (c->cachedVideoAvgState && !istReadBool(IST_sense_videoAvgState, channel))
        IstSafeWriteBool(IST_sense_videoAvgState, 1, channel);
    determineFilterModeSetting(channel);
    c->cachedVideoAvgState = 0;
    c->cachedFilterState = 0;
}
