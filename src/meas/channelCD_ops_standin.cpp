// The work of other layers that the task of channels C and D calls: the
// sensor change (the link's attached state decides whether the record holds
// a USB sensor), reading the sensor's type and zeroing.  Each records that
// it was asked.
#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"
#include "src/meas/sensor.h"
#include "src/meas/usb_sensor_link.h"

namespace {

void trace(const ChannelCD* c, const std::string& what) {
    standin_trace(std::string("CH") + char('A' + c->channel) + " " + what);
}

}  // namespace

void ChannelCD::channel_sensorChange() {
    if (usb_sensor_connected(this)) sensor->setType(sensor, Y_SERIES, NOT_KNOWN, STD);
    else sensor->setType(sensor, NO_SENSOR, NOT_KNOWN, STD);
    trace(this, "sensorChange");
}
void ChannelCD::channel_readSensorType() { trace(this, "readSensorType"); }
void ChannelCD::channel_doZero() { trace(this, "doZero"); }
