// Raising and showing an object, as the measurement windows and the sorrel
// widgets call them: the display core's dsraise and dsshow, tag unchanged.
#pragma once

#include "src/display/velloch/display.h"

DsStatus dsRaise(DsObject tag);
DsStatus show(DsObject tag);
