#include "src/meas/trigger_actions.h"

#include "src/display/display.h"

#include "include/cwProcessing.h"
#include "include/ist_safe_write.h"
#include "platform/kernel.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/scpi/bus_events.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/status_report.h"
#include "src/vrex_tabs/istate_table.h"

namespace trigger_actions {

trigger_source_t readSource(const TriggerInst_t* t) { return trigger_getTriggerSource(number(t)); }
bool readCont(const TriggerInst_t* t) { return istReadBool(IST_init_continuous, number(t)) != 0; }
bool signalSource(trigger_source_t source) { return scpi_isRealTrigSource(source); }

void goToSingleShot(TriggerInst_t* t) {
    t->trigger_state = TRIGGER_SINGLE_SHOT;
    status_report_channel(STATUS_WAIT_TRIG_SET, number(t));
}

void goToContinuous(TriggerInst_t* t) {
    t->trigger_state = TRIGGER_CONTINUOUS;
    t->channel->measInProgressChange(1);
    status_report_channel(STATUS_WAIT_TRIG_CLR, number(t));
}

void goToIdle(TriggerInst_t* t) {
    t->trigger_state = TRIGGER_IDLE;
    status_report_channel(STATUS_WAIT_TRIG_CLR, number(t));
}

void fire(TriggerInst_t* t) {
    t->channel->measInProgressChange(1);
    if (t->channel->pid != 0) eventSend(t->channel->pid, TRIGGER_EVENT);
}

void signalContinuous(TriggerInst_t* t) { scpi_sendEventToChannelAndWait(t->channel, CONTINUOUS_MODE_EVENT); }
void signalWait(TriggerInst_t* t) { scpi_sendEventToChannelAndWait(t->channel, WAIT_MODE_EVENT); }

void paramChange(TriggerInst_t* t) {
    if (boardChannel(t)) boardChannelOf(t)->autoData.trig_auto_level = INVALID_VALUE_MARKER;
    scpi_sendEventToChannelAndWait(t->channel, TRIGGER_PARAM_EVENT);
}

void setAcq(TriggerInst_t* t, acquisitionMode_t mode) {
    if (trigger_getAcquisitionMode(number(t)) == mode) return;
    t->acquisitionMode = mode;
    t->runStopMeasDone = 0;
    IstSafeWriteEnum(IST_acquisitionMode, mode, number(t));
    SubjectInst_t* subject = t->channel->subject;
    if (subject != nullptr) subject->notify(subject, Topic_t{CHAN_ACQ_MODE_CHANGE_TOPIC, t->channel});
    icon(IST_acquisitionMode);
}

void pending(TriggerInst_t* t, bool on) { scpi_operationPending(t->channel, on ? 1 : 0); }
void invalidate(TriggerInst_t* t) { t->channel->dataValidChange(0); }
void runStop(triggerRunStop_t value) { IstSafeWriteEnum(IST_trig_runStop, value, 0); }
void icon(const Is_IdStruct* id) { DisplayChangeTriggerIcon(id); }

// The channel task reads the pair; it never sees one moved without the other.
void stop(TriggerInst_t* t) {
    taskLock();
    if (t->trigger_state <= TRIGGER_CONTINUOUS)
        t->trigger_state = static_cast<trigger_state_t>(t->trigger_state + 4);
    if (t->next_state <= TRIGGER_CONTINUOUS) t->next_state = static_cast<trigger_state_t>(t->next_state + 4);
    taskUnlock();
}

void unstop(TriggerInst_t* t) {
    taskLock();
    if (t->trigger_state > END_TRIGGER_NORMAL_STATES)
        t->trigger_state = static_cast<trigger_state_t>(t->trigger_state - 4);
    if (t->next_state > END_TRIGGER_NORMAL_STATES) t->next_state = static_cast<trigger_state_t>(t->next_state - 4);
    taskUnlock();
}

void abortRunningMeasurement(TriggerInst_t* t) {
    if (t->channel->measurement_in_progress) t->channel->abortMeasurement = 1;
}

void trigOut(const TriggerInst_t* t, bool on) {
    if (trigOutMsgQ == nullptr) return;
    bool a = number(t) == CHANNEL_A;
    char msg = static_cast<char>(on ? (a ? CHA_TRIGOUT_ON_EVENT : CHB_TRIGOUT_ON_EVENT)
                                    : (a ? CHA_TRIGOUT_OFF_EVENT : CHB_TRIGOUT_OFF_EVENT));
    msgQSend(trigOutMsgQ, &msg, 1, NO_WAIT, MSG_PRI_NORMAL);
}

}  // namespace trigger_actions
