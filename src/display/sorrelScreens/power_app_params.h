// The application's parameters: the nine parameter collections behind the
// settings screens, made and opened once in task FPAN at its start, in
// start-up's order, each through the maker start-up handed in (a collection
// without one is not made and stays null).  Never freed.
#pragma once

#include "src/fpanel/fpan_screens.h"

class SystemRemoteInterfacesParameters;

class ScreenCollections final : public PowerAppParams {
public:
    ScreenCollections();

    // To the measurement set-up parameters, which show the selected
    // window's.
    void UpdateMeas(int window, const char* text) override;

    // What was made, in its order.
    SystemRemoteInterfacesParameters* const m_systemRemoteInterfacesParams;
    InputSettingsParamCollection* const inputSettingsParams;
    TextGatesParamCollection* const textualGatesSetupParams;
    OffsetParamCollection* const offsetParams;
    AcqTraceSetupParamCollection* const acqTraceSetupParams;
    SmallTraceSetupParamCollection* const smallTraceSetupParams;
    MeasSetupParameters* const m_measSetupParams;
    MeasConfigParameters* const m_measConfigParams;
    SmallCCDFParamCollection* const smallCCDFParams;
};

// The maker start-up hands FPAN (FpanMade<PowerAppParams>).
PowerAppParams* powerAppParams_create();
