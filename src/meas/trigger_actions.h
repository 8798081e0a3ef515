// The steps the trigger state machine is made of (state moves, the channel
// task's events, the state writes and notices), shared by the event table,
// the entry points and the acquisition-mode changes.
#pragma once

#include "include/channel.h"
#include "src/meas/trigger.h"

namespace trigger_actions {

inline channel_t number(const TriggerInst_t* t) { return t->channel->channel; }
inline bool boardChannel(const TriggerInst_t* t) { return number(t) <= CHANNEL_B; }
inline ChannelAB* boardChannelOf(const TriggerInst_t* t) { return static_cast<ChannelAB*>(t->channel); }

trigger_source_t readSource(const TriggerInst_t* t);
bool readCont(const TriggerInst_t* t);
bool signalSource(trigger_source_t source);

void goToSingleShot(TriggerInst_t* t);
void goToContinuous(TriggerInst_t* t);
void goToIdle(TriggerInst_t* t);
void fire(TriggerInst_t* t);
void signalContinuous(TriggerInst_t* t);
void signalWait(TriggerInst_t* t);
void paramChange(TriggerInst_t* t);
void setAcq(TriggerInst_t* t, acquisitionMode_t mode);
void pending(TriggerInst_t* t, bool on);
void invalidate(TriggerInst_t* t);
void runStop(triggerRunStop_t value);
void icon(const Is_IdStruct* id);
void stop(TriggerInst_t* t);
void unstop(TriggerInst_t* t);
void abortRunningMeasurement(TriggerInst_t* t);
// One byte to the trigger-output task (the channel's ON or OFF message).
void trigOut(const TriggerInst_t* t, bool on);

}  // namespace trigger_actions
