// What the gate, trace and TRACe handlers use of the front panel and the
// display: the perpetual auto gating the input-settings screen shows, the
// trace unit a screen shows, and the trace screens and windows that follow a
// new time base, unit, scale or limit.  The screens' part goes to the
// screens once they are made; before, the state's own units stand and the
// rest does nothing.
#pragma once

#include "include/channel.h"
#include "include/meas_types.h"
#include "qzl/core/qzl_types.h"

// ---- front panel ------------------------------------------------------------------------------
// Perpetual gating, the trace unit and scale fields, the peak path and the
// input-settings channel are the front panel's helpers.
#include "src/fpanel/fpanel.h"

// ---- screens ----------------------------------------------------------------------------------
// The unit the acquisition trace set-up screen shows for the channel.
TraceUnit acqTraceSetup_getUnits(channel_t channel);
// The small trace set-up window shows the channel's settings anew.
void sorrel_synchronizeSmallTraceSetupWindow(channel_t channel);
// The measurement-configuration screen keeps the reference points in force.
void measConfig_storeCurrentRefPoints();

