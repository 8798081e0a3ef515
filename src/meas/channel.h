// The channels and the measurement enumerations that measurement, command
// handlers, display and screens share.  Implemented by the measurement
// stand-in until the channel engine arrives.
#pragma once

#include <cstdint>

#include "include/meas_types.h"
#include "platform/kernel.h"

enum window_t { UPPER_WINDOW = 0, LOWER_WINDOW = 1, UPPER_BOTTOM_WINDOW = 2, LOWER_BOTTOM_WINDOW = 3 };

// The channel's CW processing and measurement path (include/cwProcessing.h,
// src/meas/mp.h).
class cwProcessingChannel;
class MeasPath;

// One video-bandwidth filter of a sensor, and the sensor's video-bandwidth
// frequency response (block 0 the lower sensor range, 1 the upper).
struct bandwidth_settings_t {
    uint16_t no_of_coeffs;
    uint16_t delay;
    uint8_t interpolationRate;
    uint8_t decimationRate;
    int32_t coeff[150];
};
struct videoBandwidthBlock_t {
    uint32_t freq_step;
    uint16_t no_of_points;
    float magnitude[2][32];
    float phase[2][32];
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
};
extern Channel* channelA;
extern Channel* channelB;  // none on a single-channel instrument

// 1 while a channel switches its sensor's I2C link on.
inline int32_t FEnableSensorI2C = 0;
