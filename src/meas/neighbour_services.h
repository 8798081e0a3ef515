// What the channels call of other subsystems: the CCDF control, the
// display's trigger icon and trace screens, the power-on clock-battery
// check, and the measurement handlers' services (trace state, USB free run,
// signal sources, filter mode); most come with the headers included below.
#pragma once

#include "include/meas_types.h"
#include "src/display/ccdfctrlwnd.h"   // UpdateAllCCDFWndState
#include "src/display/display.h"
#include "src/display/measwnd.h"   // traceWnd_setTraceLimits
#include "src/display/tracectrlwnd.h"
#include "src/meas/ccdf_ctrl.h"
#include "platform/kernel.h"
#include "qzl/core/istate.h"
#include "qzl/core/qzl_types.h"
#include "src/scpi/trigger_support.h"  // signal sources, the filter mode

class Channel;

// ---- CCDF statistics control of a channel: src/meas/ccdf_ctrl.h ---------------------------

// ---- display ------------------------------------------------------------------------------

// ---- system status and commands -----------------------------------------------------------
void status_rtcBatteryPowerOnCheck();
void scpi_traceState(channel_t channel, bool on);              // TRACe:STATe of channel A or B
Qzl_Happening scpi_usbChan_setToFreeRun(channel_t channel);    // a USB sensor to free run
