// The widgets' side of the front panel's screen focus (src/fpanel/screen_focus.h):
// the current form field, enumeration list and window of display_globals.
#pragma once

#include "src/fpanel/screen_focus.h"

// The one instance, which start-up hands to the menu actions.
ScreenFocus& widgetScreenFocus();
