#include "src/meas/predefined_setups.h"

#include "include/channel.h"
#include "src/meas/sensor.h"

namespace {

bool isWexelOrDorrit(const Channel* c) {
    if (c == nullptr || c->sensor == nullptr) return false;
    const auto& type = c->sensor->type;
    return type.series == T_SERIES && (type.type == WEXEL || type.type == DORRIT);
}

}  // namespace

bool predefinedSetups_sensorFitted() { return isWexelOrDorrit(channels[CHANNEL_A]) || isWexelOrDorrit(channels[CHANNEL_B]); }

void predefinedSetups_preset(commsPresets_t commsPreset, Qzl_Boolean) {
    if (commsPreset == DEF_PRESET) return;
}
