#include <string>

#include "src/common/standin_trace.h"
#include "src/meas/sensor_change_services.h"

namespace {

std::string chan(channel_t c) { return std::string(1, char('A' + c)); }

}  // namespace

void fp2_updateAllChanges() { standin_trace("fp2 updateChanges all"); }
void SorrelDisplays_updateScreens() { standin_trace("updateScreens"); }
void lang_oldModelSensorCheck(channel_t channel) { standin_trace("old-model sensor check " + chan(channel)); }
