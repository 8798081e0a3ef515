// The information items of the measurement windows (function string, feed
// letter, measurement-mode and hold labels, the nine indicators), the state
// changes that make them stale, and the requests that make task DISP redraw
// a reading or a channel's frequency information.
#pragma once

#include <cstddef>
#include <string>

#include "include/channel.h"
#include "include/meas_types.h"
#include "src/display/display.h"
#include "src/meas/calculate.h"

struct Is_IdStruct;

// The units the front panel's units key offers for a window.
enum fpUnits_t { FP_DBM = 0, FP_WATTS = 1, FP_DB = 2, FP_PERCENT = 3 };

// From any task: the items a changed state variable shows marked stale in
// every window that holds a real object (an unknown variable is an
// assertion failure); one item marked so; a window's reading redrawn (not
// for a trace window, nor while every feeding channel runs free); a
// channel's frequency information redrawn (the window is not used).
void infoWindowUpdate(const Is_IdStruct* istate);
void UpdateInfoWindowsItem(WindowItemUpdates_t item);
void display_measurementUpdate(window_t window, function_t function);
void processFreqInfo(channel_t channel, window_t window);
// The units key's units for a window's measurement units: percent or dB
// while relative or peak-to-average, else watts or dBm.
fpUnits_t MeasUnitsToFpUnits(units_t units, window_t window);
// The channel's measurement frequency as a text ("1.0MHz"), cut to `size`.
void formatFreq(int channel, char* buff, size_t size);

// Task DISP: each item drawn from the state for a window and its function.
void display_limitsUpdate(window_t window);
void display_dutyCycleUpdate(window_t window, function_t function);
void display_rangeHoldUpdate(window_t window, function_t function);
void display_offsetUpdate(window_t window, function_t function);
void display_relUpdate(window_t window);
// The function string of a window ("A", "A1/B2", "C-D"; empty for a
// function outside the table), and the window's item redrawn with it.
std::string display_functionString(window_t window, function_t function);
void display_functionStringUpdate(window_t window, function_t function);
void display_feedStringUpdate(window_t window);
void display_measModeUpdate(window_t window, function_t function);
void display_measHoldUpdate(window_t window);
void display_trigModeUpdate(const Is_IdStruct* istate, window_t window, function_t function);
// The frequency information of `channel` shown in `window`, or hidden.
void display_processFreqInfo(int channel, int window);
void display_nullFreqInfo(window_t window);
// The target shell's look at the frequency indicator's six layouts (1 to 6).
void freqInfoTest(int which);
