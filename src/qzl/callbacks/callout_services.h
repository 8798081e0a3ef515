// What the callouts use of the display object and the graphical screens: the
// softkey column's title border and older plain labels, the full trace's gate
// control and the full CCDF graph's elapsed count.
#pragma once

#include "qzl/fpanel/fp2.h"
#include "src/display/ccdfctrlwnd.h"   // the full CCDF graph's elapsed count
#include "src/display/fixed_screen.h"   // the title border, the plain labels
#include "src/display/measwnd.h"
#include "src/display/pre_preset_state.h"
#include "src/display/tracectrlwnd.h"
#include "src/display/velloch.h"
