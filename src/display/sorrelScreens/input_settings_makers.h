#pragma once

// The input settings screen and its collection made by the front panel at
// its start, and the ways of the handlers and the reset to the screen.
void inputSettingsScreens_install();
