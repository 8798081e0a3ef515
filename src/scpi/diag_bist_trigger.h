// The service routing of the motherboard's trigger lines: the internal
// analogue trigger of a channel onto the trigger input and the second
// acquisition path, or back to the defaults.
#pragma once

#include "qzl/core/qzl_types.h"

void TrigIntAnalogSel(Qzl_Int16 channel, Qzl_Boolean on);
