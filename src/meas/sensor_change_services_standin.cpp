#include "src/common/standin_trace.h"
#include "src/meas/sensor_change_services.h"

void SorrelDisplays_updateScreens() { standin_trace("updateScreens"); }
