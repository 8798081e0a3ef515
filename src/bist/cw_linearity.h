// The linearity tests of a channel's chopped CW path on the range
// calibrator: the DAC stepped about 0.4 dB at a time with the input
// attenuator out (91 steps) or in (40 steps), each reading ratio against its
// code ratio; the arrays they leave, the preparation for a manual sweep, the
// attenuator switch and the current reading.
#pragma once

#include <cstdint>

constexpr int CW_LIN_STEPS = 91, CW_LIN_ATTEN_STEPS = 40;
extern const int32_t i_CWcalDacVal[CW_LIN_STEPS];
extern const int32_t i_CWAttenCalDacVal[CW_LIN_ATTEN_STEPS];
