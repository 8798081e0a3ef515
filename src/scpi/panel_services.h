// What the measurement handlers use of the front panel and the display to
// keep the screen in step with a setting: the units key of a window, the
// unit a new kind of feed value takes, the channel-limits pop-up, the min/max
// hold, and the display's window updates.  Implemented by the stand-in until
// the front-panel engine and the display core arrive; the active functions
// whose suffixes the units key sets are the panel's own.
#pragma once

#include "src/display/display_task.h"
#include "src/display/window_items.h"
#include "include/channel.h"
#include "qzl/core/istate.h"
#include "src/meas/calculate.h"
#include "src/meas/window.h"

// Applies a units choice to a window as the units key does: stores the
// window's IST_fpUnits, sets the suffixes and redraws its analog limits.
void fpanel_unitsKeyPressed(fpUnits_t units, window_t window);
// Adapts the window's display unit to a feed's new kind of value.
void fpanel_checkForUnitsChange(window_t window, measMode_t newMode, measMode_t oldMode);
// The attention pop-up that tells an old-model user the channel limits went off.
void fpanel_limitsOff(const char* message);
// Applies the min/max hold of the window the sub-operation record names.
void measHold_c(Is_Handle is, measHold_t value, const Qzl_IntAlignStruct* subop);

// The measurement-select window re-reads the window's settings.
void display_measSelectUpdateISTs(window_t window);
// Any of the display's four CCDF windows (expanded table, full table, marker,
// full graph) is visible.
bool display_ccdfWindowVisible();
// The input-settings screen notes whether a wexel channel running free in
// peak mode holds its lower range (its free-run range flag).
void inputSettings_setFreeRunRangeFlag(channel_t channel, bool lowerRange);
// The channel's offset as the display shows it follows IST_sense_corr_gain2_mag.
void display_synchDispChannelOffset(channel_t channel);
