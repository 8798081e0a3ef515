// Services of other layers that zeroing and calibration use: the instrument
// reset's flag (the reset's own) and the 651 language's zeroing flag, not
// built yet, whose stand-in records what it is asked (standin_trace).
#pragma once

#include "src/meas/reset.h"   // resetInProgress

// ---- the 651 language ----------------------------------------------------------------------
void qv651_zeroing_clear();
