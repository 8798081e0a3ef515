// A request to change what a window feed measures (average, peak,
// peak-to-average, minimum), from a CALCulate command, the front panel's feed
// selection or the measurement set-up screen: tested and applied here only.
#include "include/ist_safe_write.h"
#include "src/scpi/panel_services.h"
#include "src/scpi/scpi_settings.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"

namespace {

bool isPeakType(measMode_t mode) { return mode == PEAK || mode == PEAK_TO_AVERAGE || mode == MIN_MEAS; }

void writeMode(window_t window, windowFeed_t feed, measMode_t mode) {
    IstSafeWriteEnum(IST_calc_measMode, mode, window * 2 + feed);
}

}  // namespace

Qzl_Happening scpi_calcMeasModeChangeReq(window_t window, windowFeed_t feed, measMode_t mode) {
    if (window < UPPER_WINDOW || window > LOWER_BOTTOM_WINDOW || (feed != FEED1 && feed != FEED2))
        return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    const feedData_t feeds[2] = {scpi_windowFeed(window, FEED1), scpi_windowFeed(window, FEED2)};
    const measMode_t old = feeds[feed].measMode;
    if (isPeakType(mode) && !scpi_channelInPeakMode(feeds[feed].channel)) return HAP_SETTINGS_CONFLICT;
    if (mode == old) return hap_OK;
    const function_t function = scpi_windowFunction(window);
    if (function >= FUNCTION_A && function <= FUNCTION_D) {
        writeMode(window, feed, mode);
        if (feed == FEED1) fpanel_checkForUnitsChange(window, mode, old);
    } else {
        const windowFeed_t other = windowFeed_t(1 - feed);
        if (mode == PEAK_TO_AVERAGE) {
            if (!scpi_channelInPeakMode(feeds[other].channel)) return HAP_SETTINGS_CONFLICT;
            writeMode(window, other, PEAK_TO_AVERAGE);
        } else if (feeds[other].measMode == PEAK_TO_AVERAGE) {
            writeMode(window, other, mode);
        }
        writeMode(window, feed, mode);
        fpanel_checkForUnitsChange(window, mode, old);
    }
    if (calculate != nullptr && calculate->windows[window] != nullptr) {
        windowInst_t* w = calculate->windows[window];
        w->measModeChange(w);
    }
    return hap_OK;
}
