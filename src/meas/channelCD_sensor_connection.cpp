// What channels C and D do when the USB link reports a sensor attached or
// detached: the sensor is asked for its identity, its record is built and
// initialised, and the channel measures continuously; on detachment the
// record goes back to "no sensor".
#include <cstring>

#include "include/channel.h"
#include "src/display/display.h"
#include "src/hardware/hardware_init.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/meas/neighbour_services.h"
#include "src/scpi/scpi_settings.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_change_services.h"
#include "src/meas/usb_sensor_link.h"
#include "src/scpi/status_report.h"

namespace {

constexpr uint32_t IDN_TIMEOUT_MS = 8000;

void notify(Channel* c, channelTopic_t topic) {
    if (c->subject != nullptr) c->subject->notify(c->subject, Topic_t{static_cast<Qzl_UInt16>(topic), c});
}

// Copies the field starting at `from` (up to the next ',' or the end) into
// `to` of `size` bytes, cut to fit and always terminated; returns the start
// of the next field, or null when this was the last.
const char* takeField(const char* from, char* to, size_t size) {
    const char* end = std::strchr(from, ',');
    const size_t length = end != nullptr ? static_cast<size_t>(end - from) : std::strlen(from);
    const size_t kept = length < size - 1 ? length : size - 1;
    std::memcpy(to, from, kept);
    to[kept] = '\0';
    return end != nullptr ? end + 1 : nullptr;
}

}  // namespace

void ChannelCD::channel_sensorChange() {
    if (usbSensorChanStuff != nullptr && usbSensorChanStuff->deviceAttached) {
        channel_checkForExtTrigChanges();
        channel_sensorHasBeenConnected();
        istWriteEnum(IST_sense_sensorMode, channel, NO_MODE_YET);
        scpi_sensorMode(SENS_CW, channel);
    } else if (sensorPresent()) {
        channel_checkForExtTrigChanges();
        channel_sensorHasBeenDisconnected();
    }
}

void ChannelCD::channel_sensorHasBeenConnected() {
    if (sensorPresent()) channel_sensorHasBeenDisconnected();
    battery_setAccess(false);
    sensor_pos_t position = FRONT;
    const sensor_t s = channel_readSensorType(&position);
    status_report_channel(STATUS_SENSOR_CONNECTED_SET, channel);
    sensor = usbSensorInstantiate(this, s, position);
    sensor->setType(sensor, s.series, s.type, s.subtype);
    sensor->initialise(sensor);
    channel_init_mode = CONTINUOUS_MODE;
    measInProgressChange(1);
    dataAvailable = 0;
    dataValidChange(0);
    trigData.trig_mode = FPGA_TRIG_FREE_RUN;
    notify(this, CHAN_SENSOR_CONNECT_TOPIC);
    battery_setAccess(true);
}

// The reply is read into a buffer of the size the link writes, and each
// field is cut to its record field; a reply with fewer fields leaves the
// missing ones empty.
sensor_t ChannelCD::channel_readSensorType(sensor_pos_t* position) {
    sensor_t result{};
    result.series = Y_SERIES;
    result.type = NOT_KNOWN;
    result.subtype = STD;
    *position = FRONT;
    static char reply[NUMBER_OF_CHANNELS][USB_SCPI_ANSWER_SIZE];   // one per channel task
    char* text = reply[channel];
    text[0] = '\0';
    if (scpi_usb_sensor_send(channel, "*IDN?", 1, IDN_TIMEOUT_MS, USB_QZL_BLOCK, text) != hap_OK) text[0] = '\0';
    usbSensorInfo.modelNumber[0] = usbSensorInfo.serialNumber[0] = usbSensorInfo.fwRevision[0] = '\0';
    char maker[2];
    const char* next = takeField(text, maker, sizeof maker);
    if (next != nullptr) next = takeField(next, usbSensorInfo.modelNumber, sizeof usbSensorInfo.modelNumber);
    if (next != nullptr) next = takeField(next, usbSensorInfo.serialNumber, sizeof usbSensorInfo.serialNumber);
    if (next != nullptr) takeField(next, usbSensorInfo.fwRevision, sizeof usbSensorInfo.fwRevision);
    result.type = TUMARO;
    return result;
}

void ChannelCD::channel_sensorHasBeenDisconnected() {
    scpi_speed(channel, NORMAL_SPEED);
    speed = NORMAL_SPEED;
    trigData.trig_mode = FPGA_TRIG_FREE_RUN;
    status_report_channel(STATUS_SENSOR_CONNECTED_CLR, channel);
    if (sensorPresent()) sensorRemoved(sensor);
    notify(this, CHAN_SENSOR_DISCONNECT_TOPIC);
    measInProgressChange(0);
    dataAvailable = 0;
    dataValidChange(0);
    fp2_updateAllChanges();
    SorrelDisplays_updateScreens();
    battery_setAccess(true);
}
