// A channel's trace-units setting read as its unit: a setting that cannot be
// read gives the fallback.
#pragma once

#include "include/ist_safe_write.h"
#include "include/meas_types.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"

inline TraceUnit readTraceUnit(int channel, TraceUnit fallback = TraceUnit::dBm) {
    return TraceUnit(istReadEnum(IST_trac_unit, channel, Qzl_GenericEnum(fallback)));
}
inline void writeTraceUnit(TraceUnit units, int channel) {
    IstSafeWriteEnum(IST_trac_unit, Qzl_GenericEnum(units), channel);
}
