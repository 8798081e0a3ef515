// What every channel shares: the task entry, the observer topics, result
// publication, the overload condition and the event handshake.
#include "include/channel.h"

#include "src/display/display.h"
#include "src/meas/calculate.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

namespace {

// Relies on the subject's aggregator being the Channel that createSubject() passed to
// subject_create(); the cast itself checks nothing.
Channel* channelOf(SubjectInst_t* subject) { return static_cast<Channel*>(subject->aggregator); }

// Only reports a bad topic id. The callers test the range again before they index observers, so an
// out-of-range id does nothing further if the report returns.
void checkTopic(Topic_t topic, int line) {
    if (topic.id >= CHANNEL_NUMBER_OF_TOPICS)
        handle_assert_error("topic->id < CHANNEL_NUMBER_OF_TOPICS", "src/meas/channel", line);
}

}  // namespace

void channel_subjectAttach(SubjectInst_t* this_inst, Topic_t topic, ObserverInst_t* observer) {
    checkTopic(topic, __LINE__);
    // There is one slot per topic, so a second attach replaces the earlier observer without
    // telling it.
    if (topic.id < CHANNEL_NUMBER_OF_TOPICS) channelOf(this_inst)->observers[topic.id] = observer;
}

void channel_subjectDetach(SubjectInst_t* this_inst, Topic_t topic, ObserverInst_t* observer) {
    checkTopic(topic, __LINE__);
    if (topic.id >= CHANNEL_NUMBER_OF_TOPICS) return;
    ObserverInst_t*& slot = channelOf(this_inst)->observers[topic.id];
    // Only the observer that holds the slot can empty it. One that was replaced and detaches late
    // leaves its successor attached.
    if (slot == observer) slot = nullptr;
    else pell_printf("channel_subjectDetach() - IGNORED");
}

void channel_subjectNotify(SubjectInst_t* this_inst, Topic_t topic) {
    checkTopic(topic, __LINE__);
    if (topic.id >= CHANNEL_NUMBER_OF_TOPICS) return;
    ObserverInst_t* observer = channelOf(this_inst)->observers[topic.id];
    if (observer != nullptr) observer->update(observer, topic);
}

void Channel::createSubject() {
    subject = subject_create(this);
    if (subject == nullptr) {
        handle_assert_error("subject != NULL", "src/meas/channel", __LINE__);
        return;
    }
    subject->attach = channel_subjectAttach;
    subject->detach = channel_subjectDetach;
    subject->notify = channel_subjectNotify;
}

int Channel::channel_processW(Channel* channel) { return channel->channel_process(); }

bool Channel::sensorPresent() const { return sensor != nullptr && ::sensorPresent(sensor->type); }

void Channel::channel_updateMeasurement() {
    if (speed == S_FAST_SPEED) return;
    subject->notify(subject, Topic_t{CHAN_NEW_MEASUREMENT_TOPIC, this});
}

void Channel::measInProgressChange(Qzl_Boolean state) {
    measurement_in_progress = state;
    // The flag follows each change, but the calculation layer is told here only of a start. A
    // caller that wants a stop passed on does so itself, as ChannelCD::handleWaitMode() does.
    if (state && speed != S_FAST_SPEED) calc_measInProgressChange(channel, state);
}

void Channel::channel_overload(bool overload) {
    if (speed == S_FAST_SPEED) return;
    // sensor->overload remembers what is displayed, so the condition is touched only on a change:
    // the readings true, true, false set it once and clear it once.
    if (overload && !sensor->overload) {
        DisplaySetCondition(OVERLOAD, channel);
        sensor->overload = true;
    } else if (!overload && sensor->overload) {
        DisplayClearCondition(OVERLOAD, channel);
        sensor->overload = false;
    }
}

void Channel::channel_onEventComplete(uint32_t event) {
    if (eventHandshake.signalCompletion != 0 && eventHandshake.event == event) {
        // Cleared before the semaphore is given, so one request gets one give and the woken
        // requester finds the handshake free.
        eventHandshake.signalCompletion = 0;
        semGive(eventHandshake.completionSemaphore);
    }
}

void Channel::SensorChangeEvent() {
    // A pid of 0 means there is no task to tell, and the event is dropped.
    if (pid != 0) eventSend(pid, SENSOR_CHANGE_EVENT);
}
