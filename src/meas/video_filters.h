// The video-bandwidth data of a channel without its own: the response used
// when no sensor is connected.  (The standard video filters of sensors
// without filters of their own are generated: src/meas/vidfilt_table.h.)
#pragma once

#include "include/channel.h"

extern const videoBandwidthBlock_t nullSensorBandwidthData;

// The sensor bandwidth and sample rate the DSP merges and runs the video
// filters for: a wexel sensor's, and every other's.
constexpr uint32_t WEXEL_VIDEO_BANDWIDTH = 5000000, WEXEL_VIDEO_SAMPLE_RATE = 20000000;
constexpr uint32_t OTHER_VIDEO_BANDWIDTH = 31250000, OTHER_VIDEO_SAMPLE_RATE = 100000000;
