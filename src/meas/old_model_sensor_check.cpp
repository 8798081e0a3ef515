// The old-model languages' check of a newly connected sensor.  The check is
// the emulation's (src/65x, above the measurement), handed over at start-up.
#include "src/meas/sensor_change_services.h"

void (*meas_oldModelSensorCheck)(channel_t channel) = nullptr;

void lang_oldModelSensorCheck(channel_t channel) {
    if (meas_oldModelSensorCheck != nullptr) meas_oldModelSensorCheck(channel);
}
