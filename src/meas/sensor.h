// The sensor record of a channel, as far as the channels use it until the
// sensor code arrives: its identity, mode, range and overload flag, built in
// the channel's own storage.
#pragma once

#include "include/meas_types.h"
#include "platform/kernel.h"

class Channel;
class SensorControl;
class dorritEngine;

struct sensor {
    SensorControl* sensorControl;
    dorritEngine* dorritV2PEngine;
    Channel* channel;
    sensor_t type;
    wexelModel_t wexelModel;
    SEM_ID lockV2pSem;
    sensor_pos_t position;
    m_mode_t mode;
    sensor_range_t range;
    bool overload;
    void (*setType)(struct sensor* self, sensor_series_t series, sensor_type_t type, sensor_subtype_t subtype);
};

// Builds the record of `id` in the channel's permanent_sensor_inst and
// returns it.
struct sensor* sensorInstantiate(Channel* channel, sensor_t id, sensor_pos_t position);
// The same for a USB sensor of channel C or D.
struct sensor* usbSensorInstantiate(Channel* channel, sensor_t id, sensor_pos_t position);
