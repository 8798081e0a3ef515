// Posting events to a channel task from the command handlers, the front
// panel and the screens, with or without waiting until the channel task has
// processed them.
#pragma once

#include "include/channel.h"

// Posts the event and returns.  ZERO_AND_CAL_EVENT to a channel whose sensor
// is not a USB sensor returns only once the channel has finished the job.
void scpi_sendEventToChannel(Channel* channel, channel_event_t event);

// Posts the event and, when the caller may block (it is neither a channel task
// nor the front panel, and the channel has a sensor), returns once the channel
// task has processed it.  One waiter at a time system-wide; a channel that
// does not answer within SCPI_CHANNEL_ANSWER_SECONDS is reported as a system
// error naming the channel and the event, and the wait ends.
void scpi_sendEventToChannelAndWait(Channel* channel, channel_event_t event);

constexpr int SCPI_CHANNEL_ANSWER_SECONDS = 60;  // as the abort waits
