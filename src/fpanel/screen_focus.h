// The shown settings screen as the menu actions reach it: the widget
// library's screen focus (sorrel/display/panel_focus.h), which start-up hands
// over; until then no screen is shown: no field has the focus and the keys
// reach nothing.  Front-panel task only.
#pragma once

#include "sorrel/display/panel_focus.h"

// Set once by start-up, never freed; null in a program without screens.
extern ScreenFocus* screenFocus;
