/*
 * Passes trace requests on to front-panel objects through pointers that may still be null, testing
 * the pointer in each call. Only the unit query has a fallback, readTraceUnit; without their
 * screen the other two return silently.
 */
#include "src/scpi/trace_panel_services.h"

#include "src/fpanel/fpan_screens.h"
#include "src/meas/meas_state.h"
#include "src/meas/trace_unit.h"
#include "src/vrex_tabs/istate_table.h"

// Before the screen is made the state's own units stand.
TraceUnit acqTraceSetup_getUnits(channel_t channel) {
    if (IAcqTraceSetupScreen* s = FpanMade<IAcqTraceSetupScreen>::get()) return s->getUnits(channel);
    return readTraceUnit(channel);
}

void sorrel_synchronizeSmallTraceSetupWindow(channel_t) {
    if (ISmallTraceSetupScreen* s = FpanMade<ISmallTraceSetupScreen>::get()) s->synchronizeScreen();
}

void measConfig_storeCurrentRefPoints() {
    if (sorrelDisplays != nullptr) sorrelDisplays->measConfigScreen().storeCurrentRefPoints();
}
