// What task DISP calls in its cycle besides the pop-ups: the updates of the
// measurement windows and screens, the condition poll, the needle, the
// front panel's refresh, the trigger icons, the window items and the
// annunciators.  display_proc runs them; the display object provides them.
#pragma once

#include <cstdint>
#include <string>

#include "include/channel.h"
#include "src/display/display.h"
#include "src/display/popupmgr.h"

// The calculation and the channel `c` (0 to 3) src/main handed down, null
// before.
Calculate_Tag* display_calculation();
Channel* display_channel(int c);
// Task DISP's step of the status conditions and the window conditions.
void poll();
// The status conditions forgotten, none set or waiting to be drawn (a fresh
// display, as at power-on).
void display_resetStatusConditions();
// The screen laid out in the display format at the start.
void display_layOutScreen(displayFormat_t format);
// The measurement speed of a channel (NORMAL_SPEED without the channel).
measurement_speed_t display_channelSpeed(channel_t channel);
// Every cycle, before the events.
void display_doExpFullCcdfMeasurementUpdates();
// Each screen window's result fed to the settings screens
// (measWnd_updateSorrelMeas).
void display_doSorrelMeasurementUpdates();
void display_doTopLevelSummaryUpdate();
// The channel summary's texts of channel 0 to 3 (task DISP): the sensor
// ("Sns: " and its model, at most 16 characters of a T-Series head's), the
// offset, the acquisition and trigger (infoType 1: the acquisition, other:
// the trigger, with the USB-sensor option), and the whole of a channel
// appended to the one summary text.
std::string display_sensorType(int channel);
std::string display_channelOffset(int channel);
std::string display_channeltriggering(int channel, int infoType);
void display_appendChannelInfo(int channel, std::string& text);
// The events' work.
void display_doMeasurementUpdate(window_t window);
void display_doTraceUpdate(channel_t channel);
void display_doNewGateMeasUpdate(channel_t channel);
void display_menuRefresh();
// Outside the fast mode, besides poll.
void analogueMeterPointerUpdate();
// The menu engine's display refreshed, then the current settings screen.
void display_frontPanelRefresh();
void processTriggerIconChanges(PopUpWndInst_t* activePopUp);
void processWindowItemUpdates();
bool display_cursoredTraceWindowVisible();   // tags, gate/trigger/cursor set-up or full trace
// The first of those shown, in that order (null for none).
ScreenWndInst_t* display_cursoredTraceScreen();
// A stale item of window `w` redrawn (id: the trigger mode's changed state
// variable, else null) with the window's measurement function.
void display_updateItem(window_t w, WindowItemUpdates_t item, const Is_IdStruct* id);
// Every cycle, also in the fast mode.
void doAnunciators();
