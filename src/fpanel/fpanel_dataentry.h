// What the display's data-entry windows ask of the front panel's helpers,
// the cal-factor tables and the filter-mode rule, its watt entries of the
// helpers' clip of a pair of ends, and its trace windows of the peak
// channels' records, handed to the display's services at start-up (and by
// tests that use the windows).
#pragma once

#include "src/display/panel_services.h"

void fpanel_handDownDataEntryServices(DisplayPanelServices& services);
