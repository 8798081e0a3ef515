// The timed pop-ups of the menu helpers: shown, held for a number of waits
// on the instrument's clock, and removed.
#pragma once

#include <cstdint>

#include "src/display/popupmgr.h"

// Shows the pop-up, holds it for steps waits of stepMs each, removes it and,
// when clearKeys, drops the keys typed meanwhile.
void fpanel_timedPopUp(PopUpTitle_Tag title, const char* text, int steps, uint32_t stepMs, bool clearKeys);
// Drops the keys waiting in the keyboard's fifo.
void fpanel_clearKeys();
