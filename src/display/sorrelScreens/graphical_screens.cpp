/*
 * Registers how each graphical screen and its model is created. Installing only stores captureless
 * functions in the FpanMade makers; objects are built when those are called. Screens that need a
 * model find it through FpanMade, so the model must have been made by then.
 */
#include "src/display/sorrelScreens/graphical_screens.h"

#include "src/display/sorrelScreens/gate_control_screen.h"
#include "src/display/sorrelScreens/sample_graphs.h"
#include "src/display/sorrelScreens/string_edit_screen.h"
#include "src/display/sorrelScreens/trace_control_screen.h"
#include "src/display/sorrelScreens/trigger_control_screen.h"

namespace {

// A screen on the model FPAN made before it (FpanMade's order); none without.
template <class Screen, class Model, class Interface>
Screen* onModel() {
    // The screen needs the concrete model, not its interface. The cast gives null both when no
    // model exists yet and when it is of another class, and the maker then returns null instead of
    // a screen.
    auto* model = dynamic_cast<Model*>(FpanMade<Interface>::get());
    return model != nullptr ? new Screen(model) : nullptr;
}

}  // namespace

// Each model's maker is set just before its screen's. A maker only constructs the model; open() is
// not called here.
void graphicalScreens_install() {
    FpanMade<IStringEditScreen>::maker = []() -> IStringEditScreen* { return new StringEditScreen; };
    FpanMade<ISampleGraph>::maker = []() -> ISampleGraph* { return new CSorrelSampleGraph; };
    FpanMade<IFullWidthTraceParams>::maker = []() -> IFullWidthTraceParams* { return new fullWidthTraceParams; };
    FpanMade<IFullWidthSampleGraph>::maker = []() -> IFullWidthSampleGraph* {
        return onModel<CFullWidthSorrelSampleGraph, fullWidthTraceParams, IFullWidthTraceParams>();
    };
    FpanMade<IGateParams>::maker = []() -> IGateParams* { return new gateParams; };
    FpanMade<IGateControlScreen>::maker = []() -> IGateControlScreen* {
        return onModel<GateControlScreen, gateParams, IGateParams>();
    };
    FpanMade<ITraceParams>::maker = []() -> ITraceParams* { return new TraceParams; };
    FpanMade<ITraceControlScreen>::maker = []() -> ITraceControlScreen* {
        return onModel<TraceControlScreen, TraceParams, ITraceParams>();
    };
    FpanMade<ITriggerParams>::maker = []() -> ITriggerParams* { return new TriggerParams; };
    FpanMade<ITriggerControlScreen>::maker = []() -> ITriggerControlScreen* {
        return onModel<TriggerControlScreen, TriggerParams, ITriggerParams>();
    };
}
