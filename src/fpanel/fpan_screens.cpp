#include "src/fpanel/fpan_screens.h"

#include "src/display/ccdfctrlwnd.h"
#include "src/display/measwnd.h"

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

template <class Made>
Made* made() {
    FpanMade<Made>::make();
    return FpanMade<Made>::get();
}

// A model is opened once, right after it is made.
template <class Model>
Model* opened() {
    const bool fresh = FpanMade<Model>::get() == nullptr;
    Model* m = made<Model>();
    if (fresh && m != nullptr) m->open();
    return m;
}

}  // namespace

void fpan_createScreens() {
    testNameScreen = made<IStringEditScreen>();
    sorrelGraph = made<ISampleGraph>();
    fwTraceParams = opened<IFullWidthTraceParams>();
    fullWidthTrace = made<IFullWidthSampleGraph>();
    gateParameters = opened<IGateParams>();
    gateControlForm = made<IGateControlScreen>();
    traceParameters = opened<ITraceParams>();
    traceControlForm = made<ITraceControlScreen>();
    triggerParameters = opened<ITriggerParams>();
    triggerControlForm = made<ITriggerControlScreen>();
}

void fpan_createSettingsScreens() {
    powerAppParams = made<PowerAppParams>();
    sorrelDisplays = made<SorrelDisplays>();
    // The expanded CCDF table tells the small CCDF screen of run and stop and of new results.
    ccdfSmallScreen = {[](int running) {
                           if (sorrelDisplays != nullptr) sorrelDisplays->statusSmallCCDFWindow(running);
                       },
                       [](int channel) {
                           if (sorrelDisplays != nullptr) sorrelDisplays->updateSmallCCDFWindow(channel);
                       }};
    // Task DISP refreshes the current screen and feeds the results to the
    // measurement set-up screen.
    settingsScreensFeed.refresh = [] {
        if (sorrelDisplays != nullptr) sorrelDisplays->updateScreens();
    };
    // The readings go to the measurement set-up screen only while it is
    // current: they are its texts alone, and the screens lock they take in
    // every cycle would otherwise keep the other tasks' redraws of the screen
    // shown from it (a remote change redraws only when it gets the lock at
    // once).
    settingsScreensFeed.measurement = [](int window, const char* text) {
        IMeasSetupScreen* shown = FpanMade<IMeasSetupScreen>::get();
        if (powerAppParams != nullptr && shown != nullptr && shown->isCurrentScreen())
            powerAppParams->UpdateMeas(window, text);
    };
}
