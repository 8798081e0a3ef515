// SI prefixes of a value entered on the front panel, and the unit routines
// that apply them.
#pragma once

#include "qzl/core/qzl_types.h"

// Numbered in this order (chosen).
enum watts_multiplier_t {
    FP_ATTOWATT, FP_FEMTOWATT, FP_PICOWATT, FP_NANOWATT, FP_MICROWATT, FP_MILLIWATT, FP_WATT,
    FP_KILOWATT, FP_MEGAWATT, FP_GIGAWATT, FP_TERAWATT, FP_PETAWATT, FP_EXAWATT, FP_DEFAULT
};

// The linear factor of an SI prefix (FP_DEFAULT: 1).
Qzl_Float64 getLinearMultFromSuffix(watts_multiplier_t suffix);
