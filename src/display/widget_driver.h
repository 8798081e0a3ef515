// The display as the widgets draw on it (sorrel/display/display_driver.h):
// its windowing layer, its fonts and the display-list lock.  Start-up hands
// it to the widgets; it lives as long as the program.
#pragma once

#include "sorrel/display/display_driver.h"

DisplayDriver& widgetDisplayDriver();
