// The measurement path's view of its channel object: the channel task, the
// sensor identity and mode, the I2C hold-off of the temperature task and the
// range request of the over-range interrupt.  A path made without a channel
// (the board's own tests) answers for the calling task: no sensor, CW mode.
#include "include/channel.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"

TASK_ID MeasPath::channelTask() const { return channel != nullptr ? channel->pid : taskIdSelf(); }

void MeasPath::addIICInProgress(int n) {
    if (channel != nullptr) channel->IIC_in_progress += n;
}

sensor_t MeasPath::channelSensor() const {
    if (channel == nullptr || channel->sensor == nullptr) return NO_SENSOR_ID;
    return channel->sensor->type;
}

struct sensor* MeasPath::channelRecord() const { return channel != nullptr ? channel->sensor : nullptr; }

struct sensor* MeasPath::otherRecord() const {
    Channel* other = channelNumber == CHANNEL_A ? channelB : channelA;
    return other != nullptr ? other->sensor : nullptr;
}

SensorControl* MeasPath::sensorHead() const {
    return channel != nullptr && channel->sensor != nullptr ? channel->sensor->sensorControl : nullptr;
}

m_mode_t MeasPath::channelMode() const { return channel != nullptr ? channel->mode : CW_MODE; }

bool MeasPath::requestUpperRange() {
    if (channel == nullptr) return false;
    channel->rangeOverride = RANGE_UPPER;
    return true;
}

trig_mode_t MeasPath::channelTrigMode() const { return channel != nullptr ? channel->trigData.trig_mode : FPGA_TRIG_FREE_RUN; }

acquisitionMode_t MeasPath::channelAcqMode() const {
    return channel != nullptr ? channel->trigData.acquisitionMode : ACQ_FREE_RUN;
}

// The other measurement-board channel; a path made without a channel takes
// the other one of the start-up's channel records.
MeasPath* MeasPath::otherPath() const {
    Channel* other = channelNumber == CHANNEL_A ? channelB : channelA;
    return other != nullptr ? other->path : nullptr;
}

trig_mode_t MeasPath::otherTrigMode() const {
    Channel* other = channelNumber == CHANNEL_A ? channelB : channelA;
    return other != nullptr ? other->trigData.trig_mode : FPGA_TRIG_FREE_RUN;
}
