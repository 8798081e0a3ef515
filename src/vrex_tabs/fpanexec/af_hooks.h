#pragma once
// The global the two gating entries of the gate window hand to their active
// functions as cargo: 1 while one of them is on top of the active-function
// stack, 0 otherwise.
#include "qzl/core/qzl_types.h"

extern Qzl_Int32 afunEdit;
