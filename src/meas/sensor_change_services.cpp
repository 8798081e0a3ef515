#include "src/meas/sensor_change_services.h"

#include "src/fpanel/fpan_screens.h"

// A sensor connected or gone: the current settings screen follows it.
void SorrelDisplays_updateScreens() {
    if (sorrelDisplays != nullptr) sorrelDisplays->updateScreens();
}
