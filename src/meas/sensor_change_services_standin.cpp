#include <string>

#include "src/common/standin_trace.h"
#include "src/meas/sensor_change_services.h"

namespace {

std::string chan(channel_t c) { return std::string(1, char('A' + c)); }

}  // namespace

void fp2_updateAllChanges() { standin_trace("fp2 updateChanges all"); }
void SorrelDisplays_updateScreens() { standin_trace("updateScreens"); }
void battery_setAccess(bool on) { standin_trace(std::string("battery access ") + (on ? "on" : "off")); }
void trigChSyncSelect(channel_t channel) { standin_trace("trigChSyncSelect " + chan(channel)); }
Qzl_Happening sense_pow_ac_range_auto_c(int channelNumber, Is_Handle, int on) {
    standin_trace("range auto " + std::to_string(channelNumber) + " " + std::to_string(on));
    return hap_OK;
}
void lang_oldModelSensorCheck(channel_t channel) { standin_trace("old-model sensor check " + chan(channel)); }
