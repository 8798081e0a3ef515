// The trace units as the trace set-up forms and their collections read them:
// watts is the one linear unit, every other unit (dBm and the further
// logarithmic units) edits and shows the upper reference in dB forms.  The
// trace state variables hold elements for channels A and B only; a trace
// channel beyond them (a feed on C or D) has no trace settings to show.
#pragma once

#include "include/meas_types.h"
#include "qzl/core/qzl_types.h"

// The channels whose trace settings the state holds.
inline constexpr int kTraceChannels = 2;

inline bool traceUnitsLogarithmic(Qzl_GenericEnum units) { return units != WATTS; }
inline bool hasTraceSettings(int channel) { return channel >= 0 && channel < kTraceChannels; }
