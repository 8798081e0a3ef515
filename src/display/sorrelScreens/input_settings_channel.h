// Why a collection is asked to update its values, and the channel the input
// settings screens are set up for.
#pragma once

enum Reason_t { CHANNEL_CHANGED = 0, SENSOR_CHANGED = 1, AUTORANGE_CHANGED = 2 };
enum inputSettingsChannel_t {
    INPUT_SETTINGS_CHA = 0,
    INPUT_SETTINGS_CHB = 1,
    INPUT_SETTINGS_CHC = 2,
    INPUT_SETTINGS_CHD = 3,
};
