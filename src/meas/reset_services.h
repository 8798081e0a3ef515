// Services of other subsystems that the reset and the recall of a saved
// state use and that are not built yet: the front panel's menus and preset
// state (the preset and the redraw now in src/fpanel/fpanel_refresh.h), the setup
// screens, the CCDF control's reset and the correction tables' reset of a
// channel.  The stand-ins record what they are asked (standin_trace); each
// subsystem that arrives takes its part of this header over.
#pragma once

#include "include/channel.h"
#include "src/display/ccdfctrlwnd.h"    // display_resetCcdfMarkers
#include "src/display/window_items.h"   // display_measHoldUpdate
#include "src/fpanel/fpanel_refresh.h"   // fp_instPresetInitialize, fp_updateAllChanges

// ---- setup screens -------------------------------------------------------------------------
// The settings screen shown removed.
void setupScreens_removeCurrentScreen();
// The measurement-configuration screen passes its reference levels on.
void measConfig_updateScreenPar();
void setupScreens_synchronize();

