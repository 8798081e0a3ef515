// The channels and the measurement enumerations that measurement, command
// handlers, display and screens share.  Implemented by the measurement
// stand-in until the channel engine arrives.
#pragma once

#include "platform/kernel.h"

enum channel_t { CHANNEL_A = 0, CHANNEL_B = 1, CHANNEL_C = 2, CHANNEL_D = 3 };
enum window_t { UPPER_WINDOW = 0, LOWER_WINDOW = 1, UPPER_BOTTOM_WINDOW = 2, LOWER_BOTTOM_WINDOW = 3 };
enum condition_t { SENSOR_NOT_CONNECTED = 17 };

struct Channel {
    TASK_ID pid;  // the channel task
};
extern Channel* channelA;
extern Channel* channelB;  // none on a single-channel instrument
