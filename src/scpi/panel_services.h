// What the measurement handlers use of the front panel and the display to
// keep the screen in step with a setting: the front panel's helpers (units
// key, units after a mode change, limits pop-up, min/max hold) and the
// display's window updates.
#pragma once

#include "src/display/ccdfctrlwnd.h"   // display_ccdfWindowVisible
#include "src/display/display_task.h"
#include "src/display/window_items.h"
#include "include/channel.h"
#include "qzl/core/istate.h"
#include "src/meas/calculate.h"
#include "src/meas/window.h"

// The front panel's units key, units after a mode change, limits pop-up and
// min/max hold are its menu helpers and callbacks.
#include "src/fpanel/fpanel.h"
#include "src/fpanel/fpanel_ceng.h"
