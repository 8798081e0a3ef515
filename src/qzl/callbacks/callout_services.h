// What the callouts use of the display object and the graphical screens that
// the display core and the screens do not have yet: the title border, the
// softkey area's update flag, the old plain labels, the full trace's gate
// control and the full CCDF graph's elapsed count.
#pragma once

#include "qzl/fpanel/fp2.h"
#include "src/display/ccdfctrlwnd.h"   // the full CCDF graph's elapsed count
#include "src/display/measwnd.h"
#include "src/display/pre_preset_state.h"
#include "src/display/tracectrlwnd.h"
#include "src/display/velloch.h"

// The softkey area waits for the menu engine's redraw; the done callout
// clears it.
extern bool updateSofties;

// The pen of the title area's border.
void display_menuTitleBorderPen(PenId pen);

// The old plain label items sky1 to sky4 and the page item, as the older
// display-side callouts drew them.
void display_drawPlainLabel(int key, PenId pen, const char* text);

