// The channels and the measurement enumerations that measurement, command
// handlers, display and screens share.  Implemented by the measurement
// stand-in until the channel engine arrives.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

enum channel_t { CHANNEL_A = 0, CHANNEL_B = 1, CHANNEL_C = 2, CHANNEL_D = 3 };
enum sensor_range_t { RANGE_AUTO = 0, RANGE_LOWER = 1, RANGE_UPPER = 2 };
enum window_t { UPPER_WINDOW = 0, LOWER_WINDOW = 1, UPPER_BOTTOM_WINDOW = 2, LOWER_BOTTOM_WINDOW = 3 };
enum condition_t { BATTERY_LOW = 11, BATTERY_CRITICAL = 12, BATTERY_EMPTY = 13, SENSOR_NOT_CONNECTED = 17 };

// The channel's CW processing, as far as the interrupt feeds it: the latest
// chopped result pair and the pairs received (interrupt level).
struct cwProcessingChannel {
    uint32_t lowGain = 0, highGain = 0;
    uint64_t pairs = 0;
    void setRawCWChopData(uint32_t low, uint32_t high) {
        lowGain = low;
        highGain = high;
        ++pairs;
    }
};

// The channel's measurement path: its CW processing and its over-range
// interrupts (interrupt level).
struct MeasPath {
    cwProcessingChannel* cwChanProcessing = nullptr;
    uint32_t overRanges = 0;
    void overRangeInterrupt() { ++overRanges; }
};

struct Channel {
    TASK_ID pid;  // the channel task
    MeasPath* path = nullptr;
    uint32_t sensorChanges = 0;
    // Posts the sensor-change event to the channel task (interrupt level).
    void SensorChangeEvent() {
        ++sensorChanges;
        if (pid != 0) eventSend(pid, SENSOR_CHANGE_EVENT);
    }
    static constexpr uint32_t SENSOR_CHANGE_EVENT = 0x20;
};
extern Channel* channelA;
extern Channel* channelB;  // none on a single-channel instrument

// 1 while a channel switches its sensor's I2C link on.
inline int32_t FEnableSensorI2C = 0;
