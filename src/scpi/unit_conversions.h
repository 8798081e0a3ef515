// The shared workers of the unit routines that the units table names: the
// dB offset of a SCPI power unit, and the front-panel units of a measurement
// window and the trace units of a channel.
#pragma once

#include "include/channel.h"
#include "qzl/core/scum.h"

// Offset in dB of a units_t power unit (WATTS or an unknown value: 0).
Qzl_Float64 getOffsetFromSCPIPowerUnit(Scum_Handle* hand, Qzl_GenericEnum unit);

Qzl_Happening scpi_scpiunitlessF64_to_windowF64(Scum_Handle* hand, void* out, const void* in,
                                                const Scum_UnitStruct* unit, Scum_ScaleType rscale, window_t window);
Qzl_Happening scpi_scpiunitlessF64_from_windowF64(Scum_Handle* hand, void* out, const void* in,
                                                  const Scum_UnitStruct* unit, Scum_ScaleType rscale, window_t window);
Qzl_Happening scpi_scpiunitlessF64_to_trace_dBmW_F64(Scum_Handle* hand, void* out, const void* in,
                                                     const Scum_UnitStruct* unit, Scum_ScaleType rscale,
                                                     channel_t channel);
Qzl_Happening scpi_scpiunitlessF64_from_trace_dBmW_F64(Scum_Handle* hand, void* out, const void* in,
                                                       const Scum_UnitStruct* unit, Scum_ScaleType rscale,
                                                       channel_t channel);
