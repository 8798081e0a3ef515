// Services of other subsystems that the reset and the recall of a saved
// state use and that are not built yet: the front panel's menus and preset
// state (the preset and the redraw now in src/fpanel/fpanel_refresh.h), the display's screens and windows, the setup
// screens, the CCDF control's reset and the correction tables' reset of a
// channel.  The stand-ins record what they are asked (standin_trace); each
// subsystem that arrives takes its part of this header over.
#pragma once

#include "include/channel.h"
#include "src/display/window_items.h"   // display_measHoldUpdate
#include "src/fpanel/fpanel_refresh.h"   // fp_instPresetInitialize, fp_updateAllChanges

// ---- front panel ---------------------------------------------------------------------------
// The self-test result menu is shown (the reset ends the self test first).
bool fp_selfTestMenuShown();

// ---- display -------------------------------------------------------------------------------
// The focus mark comes off the active measurement window.
void display_takeFocusOff();
// Full-screen displays, the current setup screen and the menu stack removed.
void display_removeScreens();
// The screen layout, the display's observer and the display made anew, and
// the layout's display format applied.
void display_initialiseLayout();
void display_initialiseAfterReset();
void display_resetCcdfMarkers();

// ---- setup screens -------------------------------------------------------------------------
void inputSettings_clearFreeRunRangeFlags();
// The measurement-configuration screen passes its reference levels on.
void measConfig_updateScreenPar();
void setupScreens_synchronize();

