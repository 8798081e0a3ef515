/*
 * Stores the create functions of the trace set-up screens and collections for later use, and
 * installs the function that tells which form is current. Nothing is made here.
 */
#include "src/display/sorrelScreens/trace_setup_makers.h"

#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/display/sorrelScreens/acq_trace_setup_screen.h"
#include "src/display/sorrelScreens/small_trace_setup_screen.h"

void traceSetupScreens_install() {
    FpanMade<AcqTraceSetupParamCollection>::maker = acqTraceSetupParams_create;
    FpanMade<SmallTraceSetupParamCollection>::maker = smallTraceSetupParams_create;
    FpanMade<IAcqTraceSetupScreen>::maker = acqTraceSetupScreen_create;
    FpanMade<ISmallTraceSetupScreen>::maker = smallTraceSetupScreen_create;
    display_panelServices.traceSetupScreenShown = [] {
        // Each pointer is copied to a local first, so the null test and the call use the same
        // screen. The small form is asked first and wins if it is current.
        if (SmallTraceSetupScreen* s = smallTraceForm; s != nullptr && s->isCurrent()) return SMALL_TRACE_SETUP_SCREEN;
        if (AcqTraceSetupScreen* s = acqTraceForm; s != nullptr && s->isCurrent()) return ACQ_TRACE_SETUP_SCREEN;
        return NO_TRACE_SETUP_SCREEN;
    };
}
