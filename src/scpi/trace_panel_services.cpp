#include "src/scpi/trace_panel_services.h"

#include "src/fpanel/fpan_screens.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"

// Before the screen is made the state's own units stand.
units_t acqTraceSetup_getUnits(channel_t channel) {
    if (IAcqTraceSetupScreen* s = FpanMade<IAcqTraceSetupScreen>::get()) return s->getUnits(channel);
    return units_t(istReadEnum(IST_trac_unit, channel, DBM));
}

void sorrel_synchronizeSmallTraceSetupWindow(channel_t) {
    if (ISmallTraceSetupScreen* s = FpanMade<ISmallTraceSetupScreen>::get()) s->synchronizeScreen();
}

void measConfig_storeCurrentRefPoints() {
    if (sorrelDisplays != nullptr) sorrelDisplays->measConfigScreen().storeCurrentRefPoints();
}
