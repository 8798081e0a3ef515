// What the gate, trace and TRACe handlers use of the front panel and the
// display: the perpetual auto gating the input-settings screen shows, the
// trace unit a screen shows, and the trace screens and windows that follow a
// new time base, unit, scale or limit.  Implemented by the stand-in until
// the front-panel engine and the display core arrive; it keeps the panel's
// own settings in its state items and records each display call.
#pragma once

#include "include/channel.h"
#include "include/meas_types.h"
#include "qzl/core/qzl_types.h"

// ---- front panel ------------------------------------------------------------------------------
// Perpetual gating of the channel selected on the input-settings screen: on
// for any of its gates, and the gate (0..3) it holds.
bool fpanel_isAnyPerpetualGateStateActive();
int fpanel_activePerpetualGateState();
// The perpetual-gating state of a gate; switching one on switches the
// channel's other gates off.
void fpanel_perpetualGatingSetGates(channel_t channel, int gate, Qzl_GenericEnum on);
// The channel's detector function is NORMal (the peak path).
bool fpanel_isSensorOnPeakPath(channel_t channel);
// The trace unit of a channel as the panel shows it (the channel's trace
// data), and the trace scale fields brought in line with it.
units_t fpanel_traceUnits(channel_t channel);
void fpanel_synchronizeTraceScaleFields(channel_t channel);
// The channel selected on the input-settings screen.
channel_t fpanel_inputSettingsCh();

// ---- screens ----------------------------------------------------------------------------------
// The unit the acquisition trace set-up screen shows for the channel.
units_t acqTraceSetup_getUnits(channel_t channel);
// The small trace set-up window shows the channel's settings anew.
void sorrel_synchronizeSmallTraceSetupWindow(channel_t channel);
// The measurement-configuration screen keeps the reference points in force.
void measConfig_storeCurrentRefPoints();

// ---- trace windows ----------------------------------------------------------------------------
// A trace screen (the tags, gate/trace control or full-trace screen) moves
// its cursors and trigger points to a new time base (seconds).
struct TraceScreen_Tag;
void traceScreen_moveCursorsTrigPoints(TraceScreen_Tag* screen, float start, float length);
