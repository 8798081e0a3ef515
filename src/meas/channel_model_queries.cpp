// The state queries the old-model emulation asks of channels A and B: the
// sensor's identity, whether it is one the old models knew, and the
// channel's lock, zero, calibration and range state, and the power reference.
#include "include/channel.h"
#include "src/meas/calibrator.h"
#include "src/meas/sensor.h"

namespace {

const struct sensor* recordOf(channel_t number) {
    Channel* c = channels[number];
    return c != nullptr ? c->sensor : nullptr;
}

Qzl_Boolean flagOf(channel_t number, Qzl_Boolean Channel::*flag) {
    Channel* c = channels[number];
    return c != nullptr && c->*flag == 1;
}

}  // namespace

sensor_t ChannelAB::sensorQ() const {
    const struct sensor* s = recordOf(channel);
    return s != nullptr && s->type.series != NO_SENSOR ? s->type : NO_SENSOR_ID;
}

sensor_t ChannelAB::channel_sensorQ() const {
    const struct sensor* s = recordOf(channel);
    return s != nullptr ? s->type : NO_SENSOR_ID;
}

Qzl_Boolean ChannelAB::kesto_connected() const { return channel_sensorQ().type == KESTO; }

Qzl_Boolean ChannelAB::sensor65x_connected() const {
    const struct sensor* s = recordOf(channel);
    if (s == nullptr || s->type.series == NO_SENSOR) return 1;
    return s->type.series == QV622X || (s->type.series == T_SERIES && s->type.type == KESTO);
}

Qzl_Boolean ChannelAB::sensor_null() const { return recordOf(channel) != nullptr; }

Qzl_Boolean ChannelAB::sensor_connect() const {
    const struct sensor* s = recordOf(channel);
    return s == nullptr || s->type.series == NO_SENSOR;
}

Qzl_Boolean ChannelAB::ChannelABLockedCheck() const { return flagOf(channel, &Channel::locked); }

Qzl_Boolean ChannelAB::ChannelAhaveZeroedCheck() { return flagOf(CHANNEL_A, &Channel::haveZeroed); }
Qzl_Boolean ChannelAB::ChannelBhaveZeroedCheck() { return flagOf(CHANNEL_B, &Channel::haveZeroed); }
Qzl_Boolean ChannelAB::ChannelAhaveCalibratedCheck() { return flagOf(CHANNEL_A, &Channel::haveCalibrated); }
Qzl_Boolean ChannelAB::ChannelBhaveCalibratedCheck() { return flagOf(CHANNEL_B, &Channel::haveCalibrated); }

sensor_range_t ChannelAB::ChannelASensorRangeCheck() const { return sensor != nullptr ? sensor->range : RANGE_AUTO; }
sensor_range_t ChannelAB::ChannelBSensorRangeCheck() const { return ChannelASensorRangeCheck(); }

Qzl_Boolean ChannelAB::ChannelACalibratorIsOnCheck() { return calibrator != nullptr && calibrator->isOn; }
Qzl_Boolean ChannelAB::ChannelBCalibratorIsOnCheck() { return ChannelACalibratorIsOnCheck(); }

void ChannelAB::ChannelABCalibratorSetOn() {
    if (calibrator != nullptr) calibrator->on();
}

void ChannelAB::ChannelABCalibratorSetOff() {
    if (calibrator != nullptr) calibrator->off();
}
