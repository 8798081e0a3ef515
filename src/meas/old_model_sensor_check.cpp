// The old-model languages' check of a newly connected sensor: the language
// that cannot use it shows its pop-up; the sensor stays connected.
#include "src/65x/wrappers_65x.h"
#include "src/common/language_state.h"
#include "src/meas/sensor_change_services.h"

void lang_oldModelSensorCheck(channel_t) {
    if (F651_OK || F652_OK) {
        if (!wChannel_65xSingleSensorQ()) w65xSensorNotSupportPopUp();
    } else if (!wChannel_65xDualSensorQ(0) || !wChannel_65xDualSensorQ(1)) {
        w65xSensorNotSupportPopUp();
    }
}
