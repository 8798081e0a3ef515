// DIAGnostic:HW:MB: service access to single circuits of the motherboard.
#pragma once

#include <cstdint>

// A reading in volts as signed Q31 (truncated toward zero); readings of
// magnitude 1 or more saturate at the 32-bit limits.
int32_t diag_floatToQ31(float reading);
