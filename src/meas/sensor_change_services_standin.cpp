#include "src/common/standin_trace.h"
#include "src/meas/sensor_change_services.h"

void fp2_updateAllChanges() { standin_trace("fp2 updateChanges all"); }
void SorrelDisplays_updateScreens() { standin_trace("updateScreens"); }
