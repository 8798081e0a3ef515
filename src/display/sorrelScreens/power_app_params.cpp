/*
 * Builds the collections through two routes: a helper that has the registered maker run and reads
 * back its result, and a separate create function whose result is published in a global.
 * Afterwards the object only forwards measurement updates.
 */
#include "src/display/sorrelScreens/power_app_params.h"

#include "src/display/sorrelScreens/meas_setup_params.h"
#include "src/display/sorrelScreens/system_remote_interfaces_params.h"

namespace {

// Making and fetching are separate steps, so a collection that could not be made comes back as
// null and is stored that way.
template <class Collection>
Collection* made() {
    FpanMade<Collection>::make();
    return FpanMade<Collection>::get();
}

// Published as systemComms, which the LAN's and the web's code read too.
SystemRemoteInterfacesParameters* madeSystemComms() {
    systemComms_create();
    return systemComms;
}

}  // namespace

// The members are made in their declared order, which is start-up's.
ScreenCollections::ScreenCollections()
    : m_systemRemoteInterfacesParams(madeSystemComms()),
      inputSettingsParams(made<InputSettingsParamCollection>()),
      textualGatesSetupParams(made<TextGatesParamCollection>()),
      offsetParams(made<OffsetParamCollection>()),
      acqTraceSetupParams(made<AcqTraceSetupParamCollection>()),
      smallTraceSetupParams(made<SmallTraceSetupParamCollection>()),
      m_measSetupParams(made<MeasSetupParameters>()),
      m_measConfigParams(made<MeasConfigParameters>()),
      smallCCDFParams(made<SmallCCDFParamCollection>()) {}

void ScreenCollections::UpdateMeas(int window, const char* text) {
    // With no measurement set-up collection the update is dropped silently.
    if (m_measSetupParams != nullptr) m_measSetupParams->UpdateMeas(window, text);
}

PowerAppParams* powerAppParams_create() { return new ScreenCollections; }
