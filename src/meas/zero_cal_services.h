// Services of other layers that zeroing and calibration use and that are not
// built yet: the instrument reset's flag and the 651 language's zeroing flag.
// The stand-ins record what they are asked (standin_trace).
#pragma once

// ---- instrument reset and the 651 language ---------------------------------------------
extern bool resetInProgress;
void qv651_zeroing_clear();
