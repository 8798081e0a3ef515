// The front panel's value entry and window layout as the handlers read
// them: the SI prefix the entry is typed in, the channel a display window
// traces, the window with the display's focus and the measurement window a
// display window shows; and the refresh of the windows' function labels
// after a setting that changes them.
#include "src/scpi/scpi_utils.h"

#include <iterator>

#include "src/display/display.h"

int scpi_entrySuffix() { return fpWindows.currentSuffix; }

Qzl_GenericEnum scpi_displayWindowTraceFeed(Qzl_GenericEnum displayWindow) {
    if (displayWindow < 0 || displayWindow >= Qzl_GenericEnum(std::size(fpWindows.traceFeed))) return TRACE_FEED_CHA;
    return Qzl_GenericEnum(fpWindows.traceFeed[displayWindow]);
}

window_t scpi_activeWindow() { return fpWindows.active_window; }

Qzl_GenericEnum scpi_displayWindowMeasurement(Qzl_GenericEnum displayWindow) {
    if (displayWindow < 0 || displayWindow >= Qzl_GenericEnum(std::size(fpWindows.selectedMeas))) return UPPER_WINDOW;
    return Qzl_GenericEnum(fpWindows.selectedMeas[displayWindow]);
}

void scpi_refreshWindowLabels() { refreshWindowFunctions(); }
