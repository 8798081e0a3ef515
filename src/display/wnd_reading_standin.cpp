// A window's reading for the web server's readings, until the windows'
// formatter serves it: the window's final measurement through the shared
// reading format.
#include <cstdio>

#include "src/display/measwnd.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"

double wnd_getMeasurementReading(window_t window, char* buffer, size_t size) {
    const double value = istReadF64Atomic(IST_final_measurement, int(window));
    char reading[32] = {}, units[16] = {};
    measWnd_formatReading(value, window, reading, sizeof reading, units, sizeof units);
    if (buffer != nullptr && size > 0) std::snprintf(buffer, size, "%s%s", reading, units);
    return value;
}
