// What the reset and the recall of a saved state use of other subsystems:
// the setup screens' removal, reference levels and synchronizing, here
// through the settings-screen manager (nothing before it is made); the
// front panel's preset and redraw, the CCDF markers' reset and the hold
// update come with the headers included below.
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

