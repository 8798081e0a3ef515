// The settings screens FPAN makes, until they come: the manager records that
// it was made, each settings screen that it was shown or hidden and each
// screen button that it was pressed; none draws, and no screen has a field
// to focus.  The hides that give the measurement
// windows back do so.  The screens built above this library (the
// measurement set-up, measurement configuration and offsets screens) are
// made here through their makers, and their shows and hides reach them.
#include "src/fpanel/fpan_screens.h"

#include <string>

#include "src/common/standin_trace.h"
#include "src/display/display.h"

namespace {

// The calls the measurement configuration screen would take, while none is
// made.
class MeasConfigRecord final : public IMeasConfigScreen {
public:
    void showScreen() override {}
    void hideScreen() override {}
    SettingsScreenButton& channelToggle() override { return toggle; }
    void setDefaultValues() override { standin_trace("meas config defaults set"); }
    void storeCurrentRefPoints() override { standin_trace("storeCurrentRefPoints"); }
    void setValueWithinRange() override { standin_trace("setValueWithinRange"); }
    void updateScreenPar() override { standin_trace("meas config screen"); }
    bool numericFieldFocused() override { return false; }

private:
    SettingsScreenButton toggle{"meas_channelToggle"};
};

template <class... Screen>
bool anyNumericField() {
    return ((FpanMade<Screen>::get() != nullptr && FpanMade<Screen>::get()->numericFieldFocused()) || ...);
}
template <class Screen>
void showMade() {
    if (Screen* s = FpanMade<Screen>::get()) s->showScreen();
}
template <class Screen>
void hideMade() {
    if (Screen* s = FpanMade<Screen>::get()) s->hideScreen();
}

}  // namespace

SorrelDisplays::SorrelDisplays() {
    standin_trace("SorrelDisplays made");
    FpanMade<IMeasSetupScreen>::make();
    FpanMade<IMeasConfigScreen>::make();
    FpanMade<IOffsetScreen>::make();
    FpanMade<IRemoteInterfacesSummaryScreen>::make();
    FpanMade<IRemoteInterfacesManualScreen>::make();
    FpanMade<IRemoteInterfacesAutoIpScreen>::make();
    FpanMade<IRemoteInterfacesDhcpScreen>::make();
    FpanMade<IRemoteInterfacesUsbScreen>::make();
}
bool SorrelDisplays::sorrelNumericField() {
    return anyNumericField<IMeasSetupScreen, IMeasConfigScreen, IOffsetScreen, IRemoteInterfacesSummaryScreen,
                           IRemoteInterfacesManualScreen>();
}
IMeasConfigScreen& SorrelDisplays::measConfigScreen() {
    static MeasConfigRecord record;
    IMeasConfigScreen* made = FpanMade<IMeasConfigScreen>::get();
    return made != nullptr ? *made : record;
}
void SorrelDisplays::showSmallCCDFWindow() { standin_trace("small CCDF window shown"); }
void SorrelDisplays::hideInputSettingsWindow() { standin_trace("hideInputSettingsWindow"); }
void SorrelDisplays::hideTextualGatesSetupWindow() { standin_trace("hideTextualGatesSetupWindow"); }
void SorrelDisplays::hideAcqTraceSetupWindow() { standin_trace("hideAcqTraceSetupWindow"); }
void SorrelDisplays::hideOffsetWindow() {
    standin_trace("hideOffsetWindow");
    hideMade<IOffsetScreen>();
}
void SorrelDisplays::hideMeasSetupWindow() {
    standin_trace("hideMeasSetupWindow");
    hideMade<IMeasSetupScreen>();
    display_restoreMeasurementWindows();
}
void SorrelDisplays::hideMeasConfigWindow() {
    standin_trace("hideMeasConfigWindow");
    hideMade<IMeasConfigScreen>();
    display_restoreMeasurementWindows();
}
void SorrelDisplays::hideSmallCCDFWindow() { standin_trace("small CCDF window hidden"); }
void SorrelDisplays::showInputSettingsWindow() { standin_trace("showInputSettingsWindow"); }
void SorrelDisplays::showTextualGatesSetupWindow() { standin_trace("showTextualGatesSetupWindow"); }
void SorrelDisplays::showAcqTraceSetupWindow() { standin_trace("showAcqTraceSetupWindow"); }
void SorrelDisplays::showOffsetWindow() {
    standin_trace("showOffsetWindow");
    showMade<IOffsetScreen>();
}
void SorrelDisplays::showMeasSetupWindow() {
    standin_trace("showMeasSetupWindow");
    showMade<IMeasSetupScreen>();
}
void SorrelDisplays::showMeasConfigWindow() {
    standin_trace("showMeasConfigWindow");
    showMade<IMeasConfigScreen>();
}
SettingsScreenButton::SettingsScreenButton(const char* n) : name(n) {}
void SettingsScreenButton::onSelectKeyPress() { standin_trace(std::string(name) + " pressed"); }
// The text the screen would give its button: the button's name (chosen).
const char* SettingsScreenButton::getLabel() const { return name; }
void SorrelDisplays::statusSmallCCDFWindow(int running) {
    standin_trace("statusSmallCCDFWindow " + std::to_string(running));
}
void SorrelDisplays::updateSmallCCDFWindow(int channel) {
    standin_trace("updateSmallCCDFWindow " + std::to_string(channel));
}
void SorrelDisplays::showSmallTraceSetupWindow() { standin_trace("small trace set-up window shown"); }
