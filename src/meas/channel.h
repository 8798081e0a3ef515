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

enum sensor_type_t {
    A_TYPE = 0, B_TYPE = 1, D_TYPE = 2, H_TYPE = 3, X_TYPE = 4, KESTO = 5, VIRNA = 6, WEXEL = 7, DORRIT = 8,
    SOLBAN = 9, NOT_KNOWN = 10, TUMARO = 11
};
enum meter_range_t { METER_RANGE_AUTO = 0, METER_RANGE_LOWER = 1, METER_RANGE_UPPER = 2, METER_RANGE_PKHOLD = 3 };
enum videoBW_t { VIDEO_BW_OFF = 0, VIDEO_BW_LOW = 1, VIDEO_BW_MEDIUM = 2, VIDEO_BW_HIGH = 3 };
enum trigger_source_t {
    INTernal1 = 0, INTernal2 = 1, EXTernal = 2, T_SOURCE_BUS = 3, HOLD = 4, IMMEDIATE = 5, INTernal = 6,
    INTERNAL1_DUMMY = 7, INTERNAL2_DUMMY = 8
};
// The measurement board's trigger mode: there are no values 5 and 6.
enum trig_mode_t {
    FPGA_TRIG_FREE_RUN = 0, FPGA_TRIG_INTERNAL = 1, FPGA_TRIG_EXTERNAL = 2, FPGA_TRIG_GLITCH = 3, FPGA_TRIG_SW_TRIG = 4,
    FPGA_TRIG_SLAVE = 7
};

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
    static constexpr uint32_t SENSOR_CHANGE_EVENT = 0x20;
};
extern Channel* channelA;
extern Channel* channelB;  // none on a single-channel instrument

// 1 while a channel switches its sensor's I2C link on.
inline int32_t FEnableSensorI2C = 0;
