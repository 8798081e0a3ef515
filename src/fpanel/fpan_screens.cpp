#include "src/fpanel/fpan_screens.h"

const GraphicalScreenMakers* graphicalScreenMakers = nullptr;
SampleScreen* testNameScreen = nullptr;
SampleScreen* sorrelGraph = nullptr;
ScreenParams* fwTraceParams = nullptr;
SampleScreen* fullWidthTrace = nullptr;
ScreenParams* gateParameters = nullptr;
SampleScreen* gateControlForm = nullptr;
ScreenParams* traceParameters = nullptr;
SampleScreen* traceControlForm = nullptr;
ScreenParams* triggerParameters = nullptr;
SampleScreen* triggerControlForm = nullptr;
PowerAppParams* powerAppParams = nullptr;
SorrelDisplays* sorrelDisplays = nullptr;

namespace {

ScreenParams* opened(ScreenParams* model) {
    if (model != nullptr) model->open();
    return model;
}

}  // namespace

void fpan_createScreens() {
    const GraphicalScreenMakers* m = graphicalScreenMakers;
    if (m == nullptr) return;
    testNameScreen = m->stringEditScreen();
    sorrelGraph = m->sampleGraph();
    fwTraceParams = opened(m->fullWidthTraceParams());
    fullWidthTrace = m->fullWidthGraph(fwTraceParams);
    gateParameters = opened(m->gateParams());
    gateControlForm = m->gateControlScreen(gateParameters);
    traceParameters = opened(m->traceParams());
    traceControlForm = m->traceControlScreen(traceParameters);
    triggerParameters = opened(m->triggerParams());
    triggerControlForm = m->triggerControlScreen(triggerParameters);
}

PowerAppParams::PowerAppParams() {
    if (makeSystemComms != nullptr) makeSystemComms();
}

void fpan_createSettingsScreens() {
    powerAppParams = nullptr;
    powerAppParams = new PowerAppParams;
    sorrelDisplays = new SorrelDisplays;
}
