// The old-model languages' check of a newly connected sensor.  The check is
// the emulation's (src/65x, above the measurement), handed over at start-up.
#include "src/meas/meas_services.h"
#include "src/meas/sensor_change_services.h"

void lang_oldModelSensorCheck(channel_t channel) {
    if (meas_services.oldModelSensorCheck != nullptr) meas_services.oldModelSensorCheck(channel);
}
