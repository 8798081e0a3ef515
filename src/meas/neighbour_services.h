// Services of other subsystems that the channels call and that are not built
// yet: the calculation's channel
// notifications, the display's trigger icon, trace screens and self-test
// notices, the power-on clock-battery check, and
// the measurement handlers' services (sensor mode, trace state, USB free
// run, filter mode).  The stand-ins record what they are asked (standin_trace); each subsystem that
// arrives takes its part of this header over.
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
// The graphical trace screens (tags, gate and trigger): shown, and for which channel.
struct TraceScreen_Tag {
    bool isVisible;
    channel_t channel;
};
extern TraceScreen_Tag tagsScreen, gateTrigScreen;
void display_hideTraceScreen(TraceScreen_Tag* screen);
// The scale information of the graphical trace screen (gateTrigScreen) for
// a channel (the full-trace window's is src/display/tracectrlwnd.h, the
// small trace windows' limits src/display/measwnd.h); a screen drawn again
// for a channel.
void gtcsWnd_updateScaleInfo(channel_t channel);
void tagsWnd_show(channel_t channel);
void gtcsWnd_show(channel_t channel);
void display_destroySelfTestNotices();

// ---- system status and commands -----------------------------------------------------------
void status_rtcBatteryPowerOnCheck();
void scpi_traceState(channel_t channel, bool on);              // TRACe:STATe of channel A or B
Qzl_Happening scpi_usbChan_setToFreeRun(channel_t channel);    // a USB sensor to free run
