// Putting the instrument back into a defined state: *RST, SYSTem:PRESet and
// the front panel's Preset run one reset, which stops the channels, sets the
// state back to its initial values while keeping the interface settings,
// the sensors' calibration data and the table selections, applies a
// predefined setup (presets) or keeps the recorder outputs (*RST), brings
// the USB sensors and the measurement objects into line and restarts the
// channels.  The channel and object steps also surround a recall.
#pragma once

#include <cstdint>

#include "include/meas_types.h"
#include "src/meas/predefined_setups.h"

enum reset_t { FRONT_PANEL_PRESET = 0, SCPI_PRESET = 1, RST = 2 };

struct resetInfo_t {
    reset_t resetType;
    commsPresets_t commsPreset;
};

// 1 while a reset runs.
extern int resetInProgress;

void IeeeRst();
void preset(commsPresets_t commsPreset);
void fpPreset(commsPresets_t commsPreset);
void reset(channel_initiation_mode_t newChannelMode, const resetInfo_t& resetInfo);

// Stops channels A to D (a measurement in progress is aborted first).
void reset_stopChannels(uint8_t number_of_channels);
// Resets the calculation, display, trigger, channel, sensor, table and
// calibrator objects after a change of the whole state.
void reset_objects(uint8_t number_of_channels);
// Puts each channel back into continuous or wait mode as its state says.
void reset_restartChannels(uint8_t number_of_channels);
