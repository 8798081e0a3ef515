// The makers of the graphical screens and their models, which start-up hands
// to task FPAN (FpanMade, src/fpanel/fpan_screens.h).
#pragma once

// Hands them over; before task FPAN starts.
void graphicalScreens_install();
