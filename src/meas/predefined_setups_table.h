// The records of the predefined setups: what each of the 21 setups writes
// into the instrument state, by channel, by measurement line and by window.
#pragma once

#include "include/channel.h"
#include "include/meas_types.h"
#include "qzl/core/qzl_types.h"
#include "src/display/display.h"
#include "src/meas/predefined_setups.h"
#include "src/meas/trigger.h"

// Stand in a record for a channel or a function: leave the variable, the
// primary channel (or its single-channel function, or its internal trigger),
// the secondary channel.
enum channelStatus_t { DEFAULT = 100, PRIMARY = 101, SECONDARY = 102 };
enum triggerLevelAuto_t { TRIG_NORM = 0, TRIG_AUTO = 1, TRIG_AUTO_ONCE = 2 };
enum trigger_slope_t { TRIG_SLOPE_POS = 0, TRIG_SLOPE_NEG = 1 };
// A reference level that leaves the state's level as it is.
constexpr Qzl_Float64 KEEP_LEVEL = 105.0;

struct T412xVideoBw_t {
    Qzl_GenericEnum T4121A_25A, T4122A_26A, T4123A_27A;
};
struct GatePreset_t {
    Qzl_Float64 start, length;
};
struct TriggerChannelPreset_t {
    Qzl_GenericEnum source;
    Qzl_Boolean initCont;
};
struct TriggerCommonPreset_t {
    Qzl_GenericEnum autoLevel;
    Qzl_Float64 level;
    Qzl_GenericEnum slope;
    Qzl_Float64 delay, holdoff, hysteresis;
    Qzl_Boolean output;
};
struct TraceChannelPreset_t {
    Qzl_Float64 max, min, start, length;
};
struct CalcPreset_t {
    Qzl_GenericEnum feedChannel, function;
};
struct MeasPreset_t {
    Qzl_UInt8 gateNo;
    Qzl_GenericEnum measMode;
};
struct WindowFmtPreset_t {
    Qzl_GenericEnum upper, lower;
};
struct RefLevel_t {
    Qzl_Float64 traceRefLvl1, traceRefLvl2, pulseDurRefLvl;
};

struct Preset_t {
    commsPresets_t preset;
    Qzl_Float64 frequency;
    Qzl_GenericEnum sensorMode;
    T412xVideoBw_t t412xVideoBW;
    Qzl_GenericEnum videoBW_K2210;
    GatePreset_t gates[4];
    Qzl_GenericEnum range;
    Qzl_Boolean avgState, avgCountAuto;
    Qzl_GenericEnum filterMode;
    Qzl_UInt32 avgCount;
    Qzl_Boolean videoAvg, stepDetect;
    Qzl_UInt8 videoAvgCount;
    TriggerChannelPreset_t channelTrigger;
    TriggerCommonPreset_t commonTrigger;
    TraceChannelPreset_t channelTrace;
    CalcPreset_t CalcNoSensor[4], CalcNotWexelDorrit[4], CalcWexelDorrit[4];
    MeasPreset_t MeasSingle[4], MeasNoSensor[4], MeasNotWexelDorrit[4], MeasWexelDorrit[4];
    WindowFmtPreset_t WndSingle, WndNoSensor, WndNotWexelDorrit, WndWexelDorrit;
    Qzl_Boolean T4121A_25A_support, T4122A_26A_support, T4123A_27A_support;
    RefLevel_t tracePulseRefLvl;
};

constexpr int g_numPresets = 21;
// Element k holds setup k + 1.
extern const Preset_t g_presets[g_numPresets];
