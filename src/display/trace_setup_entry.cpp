// What the entry pop-ups ask of the front panel and the screens: whether one
// of the trace-scaling functions is being edited (and whether it is a scale
// per division), and which trace set-up screen is the current window.
#include <initializer_list>

#include "qzl/fpanel/fp2.h"
#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/vrex_tabs/fpanel_table.h"

namespace {

Fp2_AFPtr edited() { return afHandle != nullptr ? afHandle->getAFPtr(afHandle, 1) : nullptr; }

bool oneOf(Fp2_AFPtr af, std::initializer_list<Fp2_AFPtr> list) {
    if (af == nullptr) return false;
    for (Fp2_AFPtr a : list)
        if (a == af) return true;
    return false;
}

}  // namespace

bool display_editingTraceScaling(bool* scalePerDivision) {
    const Fp2_AFPtr af = edited();
    if (scalePerDivision != nullptr)
        *scalePerDivision = oneOf(af, {AFUN_traceXScaleDiv, AFUN_traceYScaleDiv_dB, AFUN_traceYScaleDiv_W,
                                       AFUN_CCDFtraceCtrl_ScaleDiv});
    return oneOf(af, {AFUN_traceStart, AFUN_traceXScaleDiv, AFUN_traceMax_dBm, AFUN_traceMax_W, AFUN_traceMin_dBm,
                      AFUN_traceMin_W, AFUN_traceYScaleDiv_dB, AFUN_traceYScaleDiv_W});
}

TraceSetupScreen_t display_currentTraceSetupScreen() {
    const auto shown = display_panelServices.traceSetupScreenShown;
    return shown != nullptr ? shown() : NO_TRACE_SETUP_SCREEN;
}
