// The reading's formatter of the parser benchmark's tree: the framework's
// NR3 formatter, or, for the baseline, the printf-based one it replaced.
#pragma once

#include "qzl/scpi/scpi_conv.h"

namespace benchreading {
// True while the baseline runs: the reading is written by the printf-based formatter.
extern bool printfBaseline;
}  // namespace benchreading

Qzl_Happening bench_formReading(STREAM* out, void* slot, const Scpi_EnumTable* table, Scpi_OpInfo* info,
                                const Scpi_SuffixElement* suffixTable);
