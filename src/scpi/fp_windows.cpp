// The front panel's value entry and trace layout as the unit routines read
// them: the SI prefix the entry is typed in, and the channel a display
// window traces.
#include "src/scpi/scpi_utils.h"

#include <iterator>

#include "src/display/display.h"

int scpi_entrySuffix() { return fpWindows.currentSuffix; }

Qzl_GenericEnum scpi_displayWindowTraceFeed(Qzl_GenericEnum displayWindow) {
    if (displayWindow < 0 || displayWindow >= Qzl_GenericEnum(std::size(fpWindows.traceFeed))) return TRACE_FEED_CHA;
    return Qzl_GenericEnum(fpWindows.traceFeed[displayWindow]);
}
