// The front panel's value entry and trace layout as the unit routines read
// them, until the display core arrives: no SI prefix is being entered, and
// display window n traces channel n.
#include "src/scpi/scpi_utils.h"
#include "src/scpi/unit_multipliers.h"

int scpi_entrySuffix() { return FP_DEFAULT; }
Qzl_GenericEnum scpi_displayWindowTraceFeed(Qzl_GenericEnum displayWindow) { return displayWindow; }
