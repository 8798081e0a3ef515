// The makers of the graphical screens and their models, which start-up hands
// to task FPAN (src/fpanel/fpan_screens.h).
#pragma once

#include "src/fpanel/fpan_screens.h"

const GraphicalScreenMakers& graphicalScreens();
