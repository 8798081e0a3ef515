#include "src/fpanel/fpan_screens.h"

#include "src/display/ccdfctrlwnd.h"

StringEditScreen* testNameScreen = nullptr;
CSorrelSampleGraph* sorrelGraph = nullptr;
fullWidthTraceParams* fwTraceParams = nullptr;
CFullWidthSorrelSampleGraph* fullWidthTrace = nullptr;
gateParams* gateParameters = nullptr;
GateControlScreen* gateControlForm = nullptr;
TraceParams* traceParameters = nullptr;
TraceControlScreen* traceControlForm = nullptr;
TriggerParams* triggerParameters = nullptr;
TriggerControlScreen* triggerControlForm = nullptr;
PowerAppParams* powerAppParams = nullptr;
SorrelDisplays* sorrelDisplays = nullptr;

void fpan_createScreens() {
    testNameScreen = new StringEditScreen;
    sorrelGraph = new CSorrelSampleGraph;
    fwTraceParams = new fullWidthTraceParams;
    fwTraceParams->open();
    fullWidthTrace = new CFullWidthSorrelSampleGraph(fwTraceParams);
    gateParameters = new gateParams;
    gateParameters->open();
    gateControlForm = new GateControlScreen(gateParameters);
    traceParameters = new TraceParams;
    traceParameters->open();
    traceControlForm = new TraceControlScreen(traceParameters);
    triggerParameters = new TriggerParams;
    triggerParameters->open();
    triggerControlForm = new TriggerControlScreen(triggerParameters);
}

PowerAppParams::PowerAppParams() {
    if (makeSystemComms != nullptr) makeSystemComms();
}

void fpan_createSettingsScreens() {
    powerAppParams = nullptr;
    powerAppParams = new PowerAppParams;
    sorrelDisplays = new SorrelDisplays;
    // The expanded CCDF table tells the small CCDF screen of run and stop and of new results.
    ccdfSmallScreen = {[](int running) { sorrelDisplays->statusSmallCCDFWindow(running); },
                       [](int channel) { sorrelDisplays->updateSmallCCDFWindow(channel); }};
}
