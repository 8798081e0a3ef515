#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"

namespace {

void sensor_setType(struct sensor* self, sensor_series_t series, sensor_type_t type, sensor_subtype_t subtype) {
    self->type.series = series;
    self->type.type = type;
    self->type.subtype = subtype;
}

struct sensor* fillRecord(Channel* channel, sensor_t id, sensor_pos_t position) {
    struct sensor* s = channel->permanent_sensor_inst;
    s->channel = channel;
    s->type = id;
    s->wexelModel = WEXEL_NONE;
    s->position = position;
    s->mode = CW_MODE;
    s->range = RANGE_LOWER;
    s->overload = false;
    s->setType = sensor_setType;
    standin_trace("sensorInstantiate " + std::to_string(channel->channel) + " " + std::to_string(id.series));
    return s;
}

}  // namespace

// The head control is made by the first instantiation and initialised by
// every one.
struct sensor* sensorInstantiate(Channel* channel, sensor_t id, sensor_pos_t position) {
    struct sensor* s = fillRecord(channel, id, position);
    if (s->sensorControl == nullptr) s->sensorControl = new SensorControl;
    s->sensorControl->initialise(s);
    return s;
}

struct sensor* usbSensorInstantiate(Channel* channel, sensor_t id, sensor_pos_t position) {
    return fillRecord(channel, id, position);
}
