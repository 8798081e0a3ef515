// Settings applied from code as if a command had arrived (through the front
// panel's evaluator), the shared rules of the handlers (window resolution
// coupling, combination and trigger-source checks at the fast rate, the
// two-suffix window of WINDow[n]:NUMeric[m], the zero/calibration lock-out),
// the feed texts, and the one place where a window feed's measurement mode
// is changed.
#pragma once

#include "include/channel.h"
#include "qzl/core/istate.h"
#include "qzl/core/semeval.h"
#include "src/display/display.h"
#include "src/meas/calculate.h"
#include "src/meas/window.h"

// ---- settings applied through the front panel's evaluator (its happening) ----
Qzl_Happening scpi_sense_freq(channel_t channel, Qzl_Float64 hertz);
Qzl_Happening scpi_sense_corr_gain2_mag_fp(channel_t channel, Qzl_Float64 dB);
Qzl_Happening scpi_calc_rel_state(window_t window, Qzl_Boolean on);
Qzl_Happening scpi_videoAvgState(channel_t channel, Qzl_Boolean on);  // C and D: nothing, hap_OK
Qzl_Happening scpi_senseTimeGatingStart(channel_t channel, int gate, Qzl_Float64 seconds);
Qzl_Happening scpi_senseTimeGatingLength(channel_t channel, int gate, Qzl_Float64 seconds);
Qzl_Happening scpi_trig_source(trigger_source_t source, channel_t channel);
// ---- settings applied by calling the handler directly (its happening) ----
Qzl_Happening scpi_sensorMode(sensorMode_t mode, channel_t channel);

// ---- shared rules ----------------------------------------------------------------
// Applies a window's resolution (digits 1..4) and spreads it to the channels.
Qzl_Happening disp_wind_res_uint16_c_utils(window_t window, Is_Handle* is, int digits);
// The coupling of one window's resolution to the settings of its channel pair.
void scpi_setChannelResolution(Qzl_GenericEnum* thisSetting, Qzl_GenericEnum* otherSetting,
                               const function_t functions[NUMBER_OF_WINDOWS],
                               const Qzl_GenericEnum resolutions[NUMBER_OF_WINDOWS], window_t window);
window_t scpi_2x2subopcodeToWindow(const Qzl_IntAlignStruct* subop);
// HAP_SETTINGS_CONFLICT when a channel feeding a ratio or difference runs FAST.
Qzl_Happening scpi_allowCombinationFunction(window_t window, function_t function);
// HAP_SETTINGS_CONFLICT for a signal trigger whose source channel detects
// NORMal while the triggered channel runs FAST.
Qzl_Happening scpi_checkTriggerSource(trigger_source_t source, channel_t channel);
// The channel's stored trigger source is a signal (INT1, INT2, EXTernal, INTernal).
bool scpi_isRealTrigSource(channel_t channel);
// Locks A and B until zeroed and calibrated (on), or unlocks them.
void scpi_cal_rcal(Qzl_Boolean on);

// ---- feed texts (compared in upper case; hap_illegalParmValue when unknown) ----------
Qzl_Happening scpi_getRecorderFeedFromString(const char* text, window_t* window);
const char* scpi_getRecorderFeedString(window_t window);
Qzl_Happening scpi_calcFeedExpr(const char* text, measMode_t* mode, Qzl_UInt8* gate);
const char* scpi_getFeedExpr(measMode_t mode, Qzl_UInt8 gate);
Qzl_Happening scpi_traceFeedExpr(const char* text, traceFeed_t* feed);
const char* scpi_getTraceFeedExpr(traceFeed_t feed);

// ---- a window feed's measurement mode --------------------------------------------
Qzl_Happening scpi_calcMeasModeChangeReq(window_t window, windowFeed_t feed, measMode_t mode);

// ---- what the handlers read of a window and a channel -----------------------------
// The window's function and a feed's channel, mode and gate: from the window
// record while the calculation runs, else from the state it takes them from.
function_t scpi_windowFunction(window_t window);
feedData_t scpi_windowFeed(window_t window, windowFeed_t feed);
// The channel object (null when absent) and whether it holds a sensor.
Channel* scpi_channel(channel_t channel);
bool scpi_channelHasSensor(channel_t channel);
bool scpi_channelInPeakMode(channel_t channel);
bool scpi_channelAtFastSpeed(channel_t channel);
