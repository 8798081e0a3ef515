// The makers of the two trace set-up screens and their collections, which
// start-up hands to task FPAN (FpanMade, src/fpanel/fpan_screens.h), and the
// display's question which of the two is the current window.
#pragma once

// Hands them over; before task FPAN starts.
void traceSetupScreens_install();
