// Channel event posting: the handshake with a channel task.
//
// A waiter arms the channel's handshake record (event and its own task id)
// under scpiGuardSemaphore and waits on the record's completion semaphore,
// which the channel task gives once it has processed that event.  The wait is
// bounded: a channel that does not answer keeps its record armed with the
// unanswered event, so that its late completion is taken up by the next
// waiter on that channel instead of releasing it before its own event has
// been processed.
#include "src/scpi/channel_events.h"

#include "src/common/process_signals.h"
#include "src/meas/sensor.h"
#include "src/qzl/qzl_manager.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/status_table.h"

namespace {

bool isChannelTask(TASK_ID task) {
    for (const Channel* c : {channelA, channelB, channelC, channelD})
        if (c != nullptr && c->pid == task) return true;
    return false;
}

TASK_ID frontPanelTask() {
    TASK_ID fpan = taskNameToId("FPAN");
    if (fpan != ERROR) return fpan;
    vantor1_printf(logLevelWarning, "HELP front panel is no longer called FPAN\n");
    return 0;
}

bool hasSensor(const Channel* channel) {
    return channel->sensor != nullptr && channel->sensor->type.series != NO_SENSOR;
}

void drain(SEM_ID sem) {
    while (semTake(sem, NO_WAIT) == OK) {}
}

void reportNoAnswer(const Channel* channel, channel_event_t event) {
    vantor1_printf(logLevelFault, "scpi_sendEventToChannelAndWait(): channel %c did not answer event 0x%x\n",
                   char('A' + channel->channel), unsigned(event));
    if (hrScpiHandle != nullptr)
        hrScpiHandle->writeString(hrScpiHandle, hap_systemError, "Channel %c did not answer event 0x%x",
                                  char('A' + channel->channel), unsigned(event));
}

// A handshake is armed only under scpiGuardSemaphore and disarmed when the
// channel answers; one still armed here holds an earlier event that the
// channel has not answered yet.
bool earlierEventAnswered(const Channel* channel) {
    taskLock();
    bool answered = channel->eventHandshake.signalCompletion == 0;
    taskUnlock();
    return answered;
}

// Arms the handshake, posts and waits; true when the channel answered.
bool postAndWait(Channel* channel, channel_event_t event) {
    eventHandshake_t& hs = channel->eventHandshake;
    drain(hs.completionSemaphore);
    hs.event = event;
    hs.signalCompletion = int(taskIdSelf());
    eventSend(channel->pid, event);
    if (semTake(hs.completionSemaphore, SCPI_CHANNEL_ANSWER_SECONDS * sysClkRateGet()) == OK) return true;
    // The channel may have answered between the timeout and here.
    taskLock();
    bool answered = hs.signalCompletion == 0;
    taskUnlock();
    if (answered) drain(hs.completionSemaphore);
    return answered;
}

}  // namespace

void scpi_sendEventToChannel(Channel* channel, channel_event_t event) {
    bool waitsForJob = event == ZERO_AND_CAL_EVENT && channel->sensor != nullptr &&
                       channel->sensor->type.series != Y_SERIES;
    // Only this job's completion may end the wait.
    if (waitsForJob) drain(channel->zeroCalCompleteSemaphore);
    eventSend(channel->pid, event);
    if (waitsForJob) semTake(channel->zeroCalCompleteSemaphore, WAIT_FOREVER);
}

void scpi_sendEventToChannelAndWait(Channel* channel, channel_event_t event) {
    if (channel->pid == 0) return;   // its task is not running yet: nobody to tell
    TASK_ID self = taskIdSelf();
    TASK_ID fpan = frontPanelTask();
    if (isChannelTask(self) || (fpan != 0 && self == fpan) || !hasSensor(channel)) {
        eventSend(channel->pid, event);
        return;
    }
    semTake(scpiGuardSemaphore, WAIT_FOREVER);
    bool answered = earlierEventAnswered(channel);
    if (answered) {
        answered = postAndWait(channel, event);
    } else {
        eventSend(channel->pid, event);  // applied once the channel catches up
    }
    semGive(scpiGuardSemaphore);
    if (!answered) reportNoAnswer(channel, event);
}
