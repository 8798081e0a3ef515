// Services of other layers that zeroing and calibration use: the instrument
// reset's flag (the reset's own) and the 651 language's zeroing flag.
#pragma once

#include "src/common/language_state.h"  // qv651_zeroing_clear
#include "src/meas/reset.h"   // resetInProgress
