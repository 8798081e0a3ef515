// The LCD backlight and supply as the front panel's processor switches and
// dims them.  On battery the backlight is on, off or timed (dark after ten
// minutes without a key, lit again by the next one); on mains it is lit.
// The panel is sent a change only (edge), so the first update after start-up
// switches both on.  Refused requests (mode above timed, intensity outside
// 15 to 100 or while dark) return false and change nothing.
#pragma once

#include <cstdint>

#include "src/display/display.h"

bool display_backlightIsOn(DisplayInst_t* d);
bool display_backlightModeSet(DisplayInst_t* d, backlight_mode_t mode);
backlight_mode_t display_backlightModeGet(DisplayInst_t* d);
bool display_backlightIntensitySet(DisplayInst_t* d, uint8_t level);
uint8_t display_backlightIntensityGet(DisplayInst_t* d);
// The brightness keys: one percent a press, five while the key repeats.
void display_backlightUp(DisplayInst_t* d);
void display_backlightDown(DisplayInst_t* d);
void display_backlightUpdate(DisplayInst_t* d);
bool display_displayIsOn(DisplayInst_t* d);
bool display_displayModeSet(DisplayInst_t* d, bool on);
bool display_displayModeGet(DisplayInst_t* d);
void display_displayModeUpdate(DisplayInst_t* d);
// The start-up settings from the state, once the keyboard is made.
void display_initBacklight(DisplayInst_t* d);
// The slots above in the display object, with its start values (display_create).
void display_installBacklight(DisplayInst_t* d);
