// Instrument-wide status reports, as far as start-up uses them, until the
// status commands arrive.
#pragma once

#include "qzl/core/qzl_types.h"

inline constexpr Qzl_Happening HAP_POWER_ON = 241;

void status_report(Qzl_Happening happening);
