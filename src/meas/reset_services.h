// Services of other subsystems that the reset and the recall of a saved
// state use and that are not built yet: the front panel's menus and preset
// state, the display's screens and windows, the setup
// screens, the CCDF control's reset and the correction tables' reset of a
// channel.  The stand-ins record what they are asked (standin_trace); each
// subsystem that arrives takes its part of this header over.
#pragma once

#include "include/channel.h"

// ---- front panel ---------------------------------------------------------------------------
// The self-test result menu is shown (the reset ends the self test first).
bool fp_selfTestMenuShown();
void fp_instPresetInitialize();
// Everything changed: the front-panel engine redraws.
void fp_updateAllChanges();

// ---- display -------------------------------------------------------------------------------
// The focus mark comes off the active measurement window.
void display_takeFocusOff();
// Full-screen displays, the current setup screen and the menu stack removed.
void display_removeScreens();
// The screen layout, the display's observer and the display made anew, and
// the layout's display format applied.
void display_initialiseLayout();
void display_initialiseAfterReset();
void display_measHoldUpdate(window_t window);
void display_resetCcdfMarkers();

// ---- setup screens -------------------------------------------------------------------------
void inputSettings_clearFreeRunRangeFlags();
// The measurement-configuration screen passes its reference levels on.
void measConfig_updateScreenPar();
void setupScreens_synchronize();

