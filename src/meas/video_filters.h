// The video-bandwidth data of a channel without its own: the response used
// when no sensor is connected.  (The standard video filters of sensors
// without filters of their own are generated: src/meas/vidfilt_table.h.)
#pragma once

#include "include/channel.h"

extern const videoBandwidthBlock_t nullSensorBandwidthData;
