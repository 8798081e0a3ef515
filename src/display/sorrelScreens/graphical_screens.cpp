#include "src/display/sorrelScreens/graphical_screens.h"

#include "src/display/sorrelScreens/gate_control_screen.h"
#include "src/display/sorrelScreens/sample_graphs.h"
#include "src/display/sorrelScreens/string_edit_screen.h"
#include "src/display/sorrelScreens/trace_control_screen.h"
#include "src/display/sorrelScreens/trigger_control_screen.h"

namespace {

// A screen's maker takes the model made by the model maker of its pair.
template <typename Model>
Model* model(ScreenParams* m) {
    return static_cast<Model*>(m);
}

}  // namespace

const GraphicalScreenMakers& graphicalScreens() {
    static const GraphicalScreenMakers makers = {
        []() -> SampleScreen* { return new StringEditScreen; },
        []() -> SampleScreen* { return new CSorrelSampleGraph; },
        []() -> ScreenParams* { return new fullWidthTraceParams; },
        [](ScreenParams* m) -> SampleScreen* {
            return new CFullWidthSorrelSampleGraph(model<fullWidthTraceParams>(m));
        },
        []() -> ScreenParams* { return new gateParams; },
        [](ScreenParams* m) -> SampleScreen* { return new GateControlScreen(model<gateParams>(m)); },
        []() -> ScreenParams* { return new TraceParams; },
        [](ScreenParams* m) -> SampleScreen* { return new TraceControlScreen(model<TraceParams>(m)); },
        []() -> ScreenParams* { return new TriggerParams; },
        [](ScreenParams* m) -> SampleScreen* { return new TriggerControlScreen(model<TriggerParams>(m)); },
    };
    return makers;
}
