// The front panel's menu helpers: the limits of the shared editing values and
// the range keeping of the maximum/minimum pairs, the keys whose meaning
// depends on the sensor or the window, the window function derived from the
// feeds, the trigger questions of the menus, and the trace, CCDF and
// perpetual-gating helpers.  Menu actions call them in task FPAN; the SCPI
// handlers, the settings screens and the display call some from their own
// tasks.  None takes a lock of its own: state goes through the locked state
// handle.
#pragma once

#include "include/channel.h"
#include "include/meas_types.h"
#include "qzl/core/istate.h"
#include "qzl/core/qzl_types.h"
#include "qzl/core/semeval.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/channel_entries.h"
#include "src/display/display.h"
#include "src/display/window_items.h"
#include "src/meas/trigger.h"
#include "src/meas/window.h"
#include "src/saveRecall/fdo_table.h"

// Gates of the trace-control screens and the perpetual gates.
enum GateNo_t { GATE_1 = 0, GATE_2 = 1, GATE_3 = 2, GATE_4 = 3 };
// How the CCDF statistics are collected.
enum SampleRefresh_t { SINGLE_REFRESH = 0, CONT_REFRESH = 1 };

// Label colour indices the helpers give the label-colour actions.
constexpr int FP_LABEL_NORMAL = 1;
constexpr int FP_LABEL_GREYED = 9;

// ---- entry limits and range keeping -------------------------------------------------------
// Limit functions of the shared editing values and the measurement mode (the
// evaluator's limit-function form; each writes one Float64 or enum to out).
Qzl_Happening fpanel_float64LowerLimit(void* out, const void* oldValue, Is_Handle is, Se_SubopIndex index);
Qzl_Happening fpanel_float64UpperLimit(void* out, const void* oldValue, Is_Handle is, Se_SubopIndex index);
Qzl_Happening fpanel_linearUpperLimit(void* out, const void* oldValue, Is_Handle is, Se_SubopIndex index);
Qzl_Happening fpanel_measModeLimitLow(void* out, const void* oldValue, Is_Handle is, Se_SubopIndex index);
Qzl_Happening fpanel_measModeLimitUp(void* out, const void* oldValue, Is_Handle is, Se_SubopIndex index);
// A watt entry terminated with multiplier value termMult lies within the
// limits of the setting being edited (the analog meter's minimum is clipped).
Qzl_Boolean fpanel_linearTerminationValid(Qzl_Float64 termMult);
// The same for the next larger, the next smaller and the current multiplier.
Qzl_Boolean fpanel_linearTerminationValidIncrement();
Qzl_Boolean fpanel_linearTerminationValidDecrement();
Qzl_Boolean fpanel_linearTerminationValidIncDec();
// Keeps the edited maximum/minimum pair strictly ordered.
void fpanel_adjustMaxMin();

// ---- sensor-dependent keys, units keys, correction-table entry ----------------------------
Qzl_Boolean fpanel_freqEntryAllowed(Channel* channel);
int fpanel_labelColourFreqKey(Channel* channel);
void fpanel_freqKeyPressed(Fp2_MenuHandle menu, Fp2_AFHandle af, Channel* channel, Fp2_AFPtr afun,
                           const Is_IdStruct* saveState, const Fp2_MenuData* toMenu);
// saveState and toMenu may be null (none).
void fpanel_sensorDependentKeyPressed(sensor_series_t series, Fp2_MenuHandle menu, Fp2_AFHandle af, Channel* channel,
                                      Fp2_KeyActionTypes afAction, Fp2_AFPtr afun, const Is_IdStruct* saveState,
                                      const Fp2_MenuData* toMenu);
Qzl_Boolean fpanel_tableOnOrKesto(channel_t channel);
void fpanel_unitsKeyPressed(fpUnits_t unitKey, Fp2_AFHandle af, Fp2_AFPtr afun, Fp2_AFPtr suffixTrackingAfPtr,
                            window_t window);
void fpanel_FDOUnitsKeyPressed(FDOUnits_t unitKey, Fp2_AFHandle af, Fp2_AFPtr afun, Fp2_AFPtr suffixTrackingAfPtr,
                               window_t window);
FDOUnits_t fpanel_getFdoOffsetUnit();
int fpanel_labelColourRecallKey(Qzl_UInt16 reg);
void fpanel_recallKeyPressed(Qzl_UInt16 reg, Fp2_MenuHandle menu, const Fp2_MenuData* toMenu);
void dtyCycTSeriesChA();
void dtyCycTSeriesChB();
// The duty-cycle switch of the input-settings channel: the pop-up of
// dtyCycTSeriesChA (channel A) or dtyCycTSeriesChB (any other) without its
// error, which the switch's command has reported already.
void dtyCycTSeriesSwitched(channel_t channel);
void fpanel_tableFull();
void fpanel_limitsOff(const char* message);
// Tells of a frequency already in the table and starts its entry again with
// the softkey of the menu.
void duplicateFreq_fp(Fp2_AFHandle af, Fp2_MenuHandle menu, const Fp2_MenuData* toMenu, Qzl_Int16 softkey);
// A numeric key pressed while no entry is active.
void activateNumericField();
// The offset table on/off key of a list: steps its active function when the
// highlighted table has points and equal lists.
void fpanel_fdoTable_TableOnOff(Fp2_MenuHandle menu, Fp2_AFHandle af, Fp2_AFPtr afun, const Fp2_MenuData* toMenu);
// The frequency of a new point, terminated with range "GHz" or "MHz": a new
// one goes on to the point's value (nextMenu, afun), a duplicate back to the
// editor (backMenu) and its Insert key.
void fpanel_insertCfPoint(const char* range, Fp2_AFHandle af, Fp2_AFPtr afun, Fp2_MenuHandle menu,
                          const Fp2_MenuData* nextMenu, const Fp2_MenuData* backMenu);
void fpanel_insertOffsetPoint(const char* range, Fp2_AFHandle af, Fp2_AFPtr afun, Fp2_MenuHandle menu,
                              const Fp2_MenuData* nextMenu, const Fp2_MenuData* backMenu);
// The frequency of the highlighted point changed: the editor (toMenu) again,
// or on a duplicate its Change key again.
void fpanel_changeCfFreqPoint(const char* range, Fp2_AFHandle af, Fp2_MenuHandle menu, const Fp2_MenuData* toMenu);
void fpanel_changeFdoFreqPoint(const char* range, Fp2_AFHandle af, Fp2_MenuHandle menu, const Fp2_MenuData* toMenu);
// The value step of an insertion: its menu shown, the value's entry started.
void fpanel_cfInsertionMenu(Fp2_AFHandle af, Fp2_AFPtr afun, Fp2_MenuHandle menu, const Fp2_MenuData* toMenu);
void fpanel_offsetInsertionMenu(Fp2_AFHandle af, Fp2_AFPtr afun, Fp2_MenuHandle menu, const Fp2_MenuData* toMenu);

// ---- window function, feeds, units and trigger helpers ------------------------------------
Qzl_Boolean fpanel_windowIsAnalog(window_t window);
Qzl_Boolean fpanel_windowIsTrace(window_t window);
void fpanel_changeWindowFunction(window_t window);
void fpanel_feedChannelChange(windowFeed_t feed, window_t window);
void fpanel_feedCombinationChange(window_t window);
void fpanel_feedFunctionChange(window_t window);
void fpanel_checkForUnitsChange(window_t window, measMode_t newMode, measMode_t oldMode);
int fpanel_selectedRecorderOutput(window_t window);
Qzl_Boolean fpanel_isValidRecorderOutput(window_t window);
Qzl_Boolean fpanel_isRatioMeasurement(window_t window);
channel_t fpanel_inputSettingsCh();
channel_t fpanel_getTriggeredChannel();
channel_t fpanel_triggerSettingsChannel();
trigger_source_t fpanel_selectedTriggerSource();
Qzl_Boolean fpanel_isRealTriggerSource();
Qzl_Boolean fpanel_checkTriggerSource(trigger_source_t source, channel_t channel);
bool fpanel_isTriggerSettingsValid();
bool fpanel_isStatSettTriggerSettingsValid();
Qzl_Boolean fpanel_isFreeRunSensorConn(channel_t channel);
Qzl_Boolean fpanel_isSensorOnPeakPath(channel_t channel);
void zero_modes_651();
void filter_modes_651();

// ---- trace, CCDF and perpetual gating ----------------------------------------------------
TraceUnit fpanel_traceUnits(channel_t channel);
void fpanel_traceFeedChange(window_t window, traceFeed_t feed);
channel_t fpanel_traceFeedSelection();
Qzl_Happening fpanel_traceCtrlCursorChange(int cursor);
Qzl_Happening fpanel_CCDFtraceCtrlCursorChange(int cursor);
Qzl_Happening fpanel_sampleRefreshSelect(SampleRefresh_t notRead);
GateNo_t fpanel_gateSel();
Qzl_Boolean fpanel_isAnyPerpetualGateStateActive();
GateNo_t fpanel_activePerpetualGateState();
void fpanel_perpetualGatingToggle(channel_t channel, GateNo_t newGate, OnOff_t perpetualGateState);
void fpanel_perpetualGatingSetGates(channel_t channel, GateNo_t newGate, OnOff_t perpetualGateState);
void fpanel_synchronizeTraceScaleFields(channel_t channel);

// The ratio functions (A/A to D/D, the two-channel ratios); the differences
// are not.
inline bool fpanel_isRatioFunction(int f) { return (f >= 5 && f <= 8) || (f >= 14 && f <= 19) || (f >= 26 && f <= 31); }
