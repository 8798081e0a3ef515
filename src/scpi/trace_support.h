// What the gate, trace time-base and TRACe handlers share: the peak channel
// (A or B) a header suffix names, checked before any of its state is read,
// the peak-sensor and mode checks, handing a new setting to the channel, and
// the range refusals reported with their text.
#pragma once

#include "include/channel.h"
#include "qzl/core/qzl_types.h"
#include "qzl/core/semeval.h"

constexpr Qzl_Float32 TRACE_NOT_A_NUMBER = 9.91e37f;  // what a pulse query answers when there is nothing to measure

// The channel of the header's first suffix: hap_OK with *c set for A or B,
// else HAP_HEADER_SUFFIX_OUT_OF_RANGE (their trace and gate state exists for
// A and B only).
Qzl_Happening trace_checkChannel(const Qzl_IntAlignStruct* subop, int* c);
bool trace_hasSensor(int c);      // a sensor record of a series other than NO_SENSOR
bool trace_isPeakSensor(int c);   // a T-Series wexel or dorrit head
ChannelAB* trace_channel(int c);  // A or B, else null
// No peak sensor: HAP_HARDWARE_MISSING; the channel in CW mode:
// HAP_SETTINGS_CONFLICT.
Qzl_Happening trace_peakCheck(int c);
// The channel's trigger source is a signal (INTernal, INT1, INT2, EXTernal).
bool trace_realTriggerSource(int c);
// A new setting reaches the channel: when its trace is shown or requested,
// its reading is dropped and the channel task takes the setting (waited for);
// otherwise the channel takes it when a trace is next switched on.
void trace_applyToChannel(int c);
// The text refusals of the range checks: reported with their text and
// hap_argOutOfRange, so that the queue also gets the plain error when the
// handler returns hap_argOutOfRange.
Qzl_Happening trace_reportRange(const char* text);
constexpr const char* TRACE_LOWER_LIMIT_TEXT = "lower limit exceeded; no change";
constexpr const char* TRACE_UPPER_LIMIT_TEXT = "upper limit exceeded; no change";
