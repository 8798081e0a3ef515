// The input-settings screen's refresh after a setting it shows: the screen
// is not built yet, so there is nothing to refresh.
#include "src/scpi/scpi_utils.h"

void scpi_refreshInputSettings() {}
