// What task DISP gives the settings screens on each cycle: the screen
// windows' results for the measurement set-up screen, and the refresh of
// the menu engine's display and of the current screen.
#include "qzl/fpanel/fp2.h"
#include "src/display/display_task.h"
#include "src/display/measwnd.h"
#include "src/display/reading_tables.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/meas/window.h"
#include "src/vrex_tabs/istate_table.h"

SettingsScreensFeed settingsScreensFeed;

void measWnd_updateSorrelMeas(window_t window, double value, bool settingsChange) {
    if (measWnd_updatesHeld()) return;
    auto* const measurement = settingsScreensFeed.measurement.load();
    if (measurement == nullptr) return;
    char reading[MEAS_TEXT_SIZE] = "", units[MEAS_TEXT_SIZE] = "";
    fetchPowerReading(value, window, reading, sizeof reading, units, sizeof units);
    char text[64];
    reading_detail::joinTexts(text, sizeof text, settingsChange ? "" : reading, units);
    measurement(int(window), text);
}

void display_doSorrelMeasurementUpdates() {
    const CalculateInst_t* calc = display_calculation();
    for (int w = UPPER_WINDOW; w <= LOWER_BOTTOM_WINDOW; ++w) {
        const windowInst_t* record = calc != nullptr ? calc->windows[w] : nullptr;
        const bool settingsChange = record != nullptr && record->settingsChange;
        measWnd_updateSorrelMeas(window_t(w), istReadF64Atomic(IST_final_measurement, w, READING_NO_RESULT),
                                 settingsChange);
    }
}

void display_frontPanelRefresh() {
    if (Fp2_Handle fp = fp2Handle) fp->signalDisplay(fp);
    if (auto* const refresh = settingsScreensFeed.refresh.load()) refresh();
}
