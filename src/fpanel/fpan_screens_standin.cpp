// The settings-screen manager FPAN makes, until it comes: it records that it
// was made, each settings screen that it was shown or hidden and each screen
// button that it was pressed.  The hides that give the measurement windows
// back do so.  The screens built above this library are made here through
// their makers, in the manager's order, and their shows, hides and numeric
// fields reach them; a screen not made does nothing.
#include "src/fpanel/fpan_screens.h"

#include <string>

#include "src/common/standin_trace.h"
#include "src/display/display.h"

namespace {

// A screen's button while its screen is not made: a press is recorded, its
// label is its name (chosen).
class ButtonRecord final : public SettingsScreenButton {
public:
    explicit ButtonRecord(const char* n) : name(n) {}
    void onSelectKeyPress() override { standin_trace(std::string(name) + " pressed"); }
    const char* getLabel() const override { return name; }

private:
    const char* name;   // a literal
};

// The calls the channel set-up screen would take, while none is made.
class InputSettingsRecord final : public IInputSettingsScreen {
public:
    void showScreen() override {}
    void hideScreen() override {}
    bool numericFieldFocused() override { return false; }
    SettingsScreenButton& channelToggle() override { return toggle; }
    SettingsScreenButton& gatesButton() override { return gates; }
    SettingsScreenButton& acqTraceButton() override { return acqTrace; }
    SettingsScreenButton& offsetButton() override { return offset; }
    bool isCurrentScreen() override { return false; }
    void synchronizeScreen() override {}
    void checkForSensor() override {}
    void refreshScreen() override {}

private:
    ButtonRecord toggle{"channelToggle"};
    ButtonRecord gates{"gatesButton"};
    ButtonRecord acqTrace{"acqTraceButton"};
    ButtonRecord offset{"offsetButton"};
};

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
    ButtonRecord toggle{"meas_channelToggle"};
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
    FpanMade<IInputSettingsScreen>::make();
    FpanMade<ITextGatesSetupScreen>::make();
    FpanMade<IOffsetScreen>::make();
    FpanMade<IAcqTraceSetupScreen>::make();
    FpanMade<ISmallTraceSetupScreen>::make();
    FpanMade<IRemoteInterfacesSummaryScreen>::make();
    FpanMade<IRemoteInterfacesDhcpScreen>::make();
    FpanMade<IRemoteInterfacesAutoIpScreen>::make();
    FpanMade<IRemoteInterfacesManualScreen>::make();
    FpanMade<IRemoteInterfacesUsbScreen>::make();
    FpanMade<IMeasSetupScreen>::make();
    FpanMade<IMeasConfigScreen>::make();
    FpanMade<ISmallCCDFScreen>::make();
    if (ISmallTraceSetupScreen* s = FpanMade<ISmallTraceSetupScreen>::get()) smallTraceSetupScreen = s->formWindow();
}
bool SorrelDisplays::sorrelNumericField() {
    return anyNumericField<IInputSettingsScreen, ITextGatesSetupScreen, IAcqTraceSetupScreen, ISmallTraceSetupScreen,
                           IOffsetScreen, IRemoteInterfacesSummaryScreen, IRemoteInterfacesManualScreen,
                           IMeasSetupScreen, IMeasConfigScreen, ISmallCCDFScreen>();
}
IInputSettingsScreen& SorrelDisplays::inputSettingsScreen() {
    static InputSettingsRecord record;
    IInputSettingsScreen* made = FpanMade<IInputSettingsScreen>::get();
    return made != nullptr ? *made : record;
}
IMeasConfigScreen& SorrelDisplays::measConfigScreen() {
    static MeasConfigRecord record;
    IMeasConfigScreen* made = FpanMade<IMeasConfigScreen>::get();
    return made != nullptr ? *made : record;
}
void SorrelDisplays::showSmallCCDFWindow() {
    standin_trace("small CCDF window shown");
    showMade<ISmallCCDFScreen>();
}
void SorrelDisplays::hideInputSettingsWindow() {
    standin_trace("hideInputSettingsWindow");
    hideMade<IInputSettingsScreen>();
}
void SorrelDisplays::hideTextualGatesSetupWindow() {
    standin_trace("hideTextualGatesSetupWindow");
    hideMade<ITextGatesSetupScreen>();
}
void SorrelDisplays::hideAcqTraceSetupWindow() {
    standin_trace("hideAcqTraceSetupWindow");
    hideMade<IAcqTraceSetupScreen>();
}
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
void SorrelDisplays::hideSmallCCDFWindow() {
    standin_trace("small CCDF window hidden");
    hideMade<ISmallCCDFScreen>();
}
void SorrelDisplays::showInputSettingsWindow() {
    standin_trace("showInputSettingsWindow");
    showMade<IInputSettingsScreen>();
}
void SorrelDisplays::showTextualGatesSetupWindow() {
    standin_trace("showTextualGatesSetupWindow");
    showMade<ITextGatesSetupScreen>();
}
void SorrelDisplays::showAcqTraceSetupWindow() {
    standin_trace("showAcqTraceSetupWindow");
    showMade<IAcqTraceSetupScreen>();
}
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
// Run (1) and stop (0) reach the screen; any other value changes nothing.
void SorrelDisplays::statusSmallCCDFWindow(int running) {
    standin_trace("statusSmallCCDFWindow " + std::to_string(running));
    ISmallCCDFScreen* s = FpanMade<ISmallCCDFScreen>::get();
    if (s != nullptr && (running == 0 || running == 1)) s->settracestatus(running == 1);
}
void SorrelDisplays::updateSmallCCDFWindow(int channel) {
    standin_trace("updateSmallCCDFWindow " + std::to_string(channel));
    if (ISmallCCDFScreen* s = FpanMade<ISmallCCDFScreen>::get()) s->updatescreen(channel_t(channel));
}
void SorrelDisplays::showSmallTraceSetupWindow() {
    standin_trace("small trace set-up window shown");
    showMade<ISmallTraceSetupScreen>();
}
