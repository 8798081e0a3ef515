// The settings-screen manager as a record for the tests of the menus and keys
// without the screens' library: each show and hide of the channel set-up,
// gates, trace set-up and small screens, each press of a screen button and
// the offsets screen's synchronisation and each small CCDF call is noted in the call trace
// (tests/support/call_trace.h) by the manager's name for it.  The screens made
// through their makers (FpanMade) are reached as the manager reaches them;
// the hides that give the measurement windows back do so.  No screen of its
// own has a field to focus.
#pragma once

#include <string>

#include "tests/support/call_trace.h"
#include "src/display/display.h"
#include "src/fpanel/fpan_screens.h"

namespace sorrel_displays_record {

// A screen button: a press is noted, its label is its name.
class ButtonRecord final : public SettingsScreenButton {
public:
    explicit ButtonRecord(const char* n) : name(n) {}
    void onSelectKeyPress() override { callTrace_note(std::string(name) + " pressed"); }
    const char* getLabel() const override { return name; }

private:
    const char* name;   // a literal
};

class InputSettingsRecord final : public IInputSettingsScreen {
public:
    void showScreen() override {}
    void hideScreen() override {}
    bool numericFieldFocused() override { return false; }
    void synchronizeScreen() override {}
    SettingsScreenButton& channelToggle() override { return toggle; }
    SettingsScreenButton& gatesButton() override { return gates; }
    SettingsScreenButton& acqTraceButton() override { return acqTrace; }
    SettingsScreenButton& offsetButton() override { return offset; }
    bool isCurrentScreen() override { return false; }
    void checkForSensor() override {}
    void refreshScreen() override {}

private:
    ButtonRecord toggle{"channelToggle"};
    ButtonRecord gates{"gatesButton"};
    ButtonRecord acqTrace{"acqTraceButton"};
    ButtonRecord offset{"offsetButton"};
};

class MeasConfigRecord final : public IMeasConfigScreen {
public:
    void showScreen() override {}
    void hideScreen() override {}
    bool numericFieldFocused() override { return false; }
    void synchronizeScreen() override {}
    bool isCurrentScreen() override { return false; }
    void updateScreen() override {}
    SettingsScreenButton& channelToggle() override { return toggle; }
    void setDefaultValues() override { callTrace_note("meas config defaults set"); }
    void storeCurrentRefPoints() override { callTrace_note("storeCurrentRefPoints"); }
    void setValueWithinRange() override { callTrace_note("setValueWithinRange"); }
    void updateScreenPar() override { callTrace_note("meas config screen"); }

private:
    ButtonRecord toggle{"meas_channelToggle"};
};

template <class Screen>
void shown(const char* note) {
    if (note != nullptr) callTrace_note(note);
    if (Screen* s = FpanMade<Screen>::get()) s->showScreen();
}
template <class Screen>
void hidden(const char* note) {
    if (note != nullptr) callTrace_note(note);
    if (Screen* s = FpanMade<Screen>::get()) s->hideScreen();
}
template <class Screen>
void synchronized() {
    if (Screen* s = FpanMade<Screen>::get()) s->synchronizeScreen();
}

}  // namespace sorrel_displays_record

class SorrelDisplaysRecord final : public SorrelDisplays {
public:
    void showInputSettingsWindow() override { shown<IInputSettingsScreen>("showInputSettingsWindow"); }
    void hideInputSettingsWindow() override { hidden<IInputSettingsScreen>("hideInputSettingsWindow"); }
    void synchronizeInputSettingsWindow() override { synchronized<IInputSettingsScreen>(); }
    void showTextualGatesSetupWindow() override { shown<ITextGatesSetupScreen>("showTextualGatesSetupWindow"); }
    void hideTextualGatesSetupWindow() override { hidden<ITextGatesSetupScreen>("hideTextualGatesSetupWindow"); }
    void synchronizeTextualGatesSetupWindow() override { synchronized<ITextGatesSetupScreen>(); }
    void showOffsetWindow() override { shown<IOffsetScreen>("showOffsetWindow"); }
    void hideOffsetWindow() override { hidden<IOffsetScreen>("hideOffsetWindow"); }
    void synchronizeOffsetWindow() override {
        callTrace_note("synchronizeOffsetWindow");
        synchronized<IOffsetScreen>();
    }
    void showAcqTraceSetupWindow() override { shown<IAcqTraceSetupScreen>("showAcqTraceSetupWindow"); }
    void hideAcqTraceSetupWindow() override { hidden<IAcqTraceSetupScreen>("hideAcqTraceSetupWindow"); }
    void synchronizeAcqTraceSetupWindow() override { synchronized<IAcqTraceSetupScreen>(); }
    void showSmallTraceSetupWindow() override { shown<ISmallTraceSetupScreen>("small trace set-up window shown"); }
    void hideSmallTraceSetupWindow() override { hidden<ISmallTraceSetupScreen>("small trace set-up window hidden"); }
    void synchronizeSmallTraceSetupWindow() override { synchronized<ISmallTraceSetupScreen>(); }
    void showSmallCCDFWindow() override { shown<ISmallCCDFScreen>("small CCDF window shown"); }
    void hideSmallCCDFWindow() override { hidden<ISmallCCDFScreen>("small CCDF window hidden"); }
    void synchronizeSmallCCDFWindow() override { synchronized<ISmallCCDFScreen>(); }
    void showSystemRemoteInterfacesWindow() override { shown<IRemoteInterfacesSummaryScreen>(nullptr); }
    void hideSystemRemoteInterfacesWindow() override {
        hidden<IRemoteInterfacesSummaryScreen>(nullptr);
        display_restoreMeasurementWindows();
    }
    void synchronizeSystemRemoteInterfacesWindow() override { synchronized<IRemoteInterfacesSummaryScreen>(); }
    void showSystemRemoteInterfacesDhcpWindow() override { shown<IRemoteInterfacesDhcpScreen>(nullptr); }
    void hideSystemRemoteInterfacesDhcpWindow() override { hidden<IRemoteInterfacesDhcpScreen>(nullptr); }
    void synchronizeSystemRemoteInterfacesDhcpWindow() override { synchronized<IRemoteInterfacesDhcpScreen>(); }
    void showSystemRemoteInterfacesAutoIpWindow() override { shown<IRemoteInterfacesAutoIpScreen>(nullptr); }
    void hideSystemRemoteInterfacesAutoIpWindow() override { hidden<IRemoteInterfacesAutoIpScreen>(nullptr); }
    void synchronizeSystemRemoteInterfacesAutoIpWindow() override { synchronized<IRemoteInterfacesAutoIpScreen>(); }
    void showSystemRemoteInterfacesManualWindow() override { shown<IRemoteInterfacesManualScreen>(nullptr); }
    void hideSystemRemoteInterfacesManualWindow() override { hidden<IRemoteInterfacesManualScreen>(nullptr); }
    void synchronizeSystemRemoteInterfacesManualWindow() override { synchronized<IRemoteInterfacesManualScreen>(); }
    void showSystemRemoteInterfacesUsbWindow() override { shown<IRemoteInterfacesUsbScreen>(nullptr); }
    void hideSystemRemoteInterfacesUsbWindow() override { hidden<IRemoteInterfacesUsbScreen>(nullptr); }
    void synchronizeSystemRemoteInterfacesUsbWindow() override { synchronized<IRemoteInterfacesUsbScreen>(); }
    void showMeasSetupWindow() override { shown<IMeasSetupScreen>("showMeasSetupWindow"); }
    void hideMeasSetupWindow() override {
        hidden<IMeasSetupScreen>("hideMeasSetupWindow");
        display_restoreMeasurementWindows();
    }
    void synchronizeMeasSetupWindow() override { synchronized<IMeasSetupScreen>(); }
    void showMeasConfigWindow() override { shown<IMeasConfigScreen>("showMeasConfigWindow"); }
    void hideMeasConfigWindow() override {
        hidden<IMeasConfigScreen>("hideMeasConfigWindow");
        display_restoreMeasurementWindows();
    }
    void synchronizeMeasConfigWindow() override { synchronized<IMeasConfigScreen>(); }

    void refreshInputSettingsWindow() override {}
    void updateScreens() override { callTrace_note("updateScreens"); }
    void removeCurrentScreen() override { callTrace_note("current setup screen removed"); }
    bool sorrelNumericField() override {
        return numeric<IMeasSetupScreen>() || numeric<IMeasConfigScreen>() || numeric<IOffsetScreen>() ||
               numeric<IRemoteInterfacesSummaryScreen>() || numeric<IRemoteInterfacesManualScreen>();
    }
    void synchronizeCertainParameters() override {}
    void updateSmallCCDFWindow(int channel) override {
        callTrace_note("updateSmallCCDFWindow " + std::to_string(channel));
    }
    void statusSmallCCDFWindow(int running) override {
        callTrace_note("statusSmallCCDFWindow " + std::to_string(running));
    }

    IInputSettingsScreen& inputSettingsScreen() override {
        IInputSettingsScreen* made = FpanMade<IInputSettingsScreen>::get();
        return made != nullptr ? *made : inputSettings;
    }
    IMeasConfigScreen& measConfigScreen() override {
        IMeasConfigScreen* made = FpanMade<IMeasConfigScreen>::get();
        return made != nullptr ? *made : measConfig;
    }
    IAcqTraceSetupScreen* acqTraceSetupScreen() override { return FpanMade<IAcqTraceSetupScreen>::get(); }
    CVellochBaseWindow* smallTraceSetupScreen() override {
        ISmallTraceSetupScreen* made = FpanMade<ISmallTraceSetupScreen>::get();
        return made != nullptr ? made->formWindow() : nullptr;
    }

private:
    template <class Screen>
    static void shown(const char* note) {
        sorrel_displays_record::shown<Screen>(note);
    }
    template <class Screen>
    static void hidden(const char* note) {
        sorrel_displays_record::hidden<Screen>(note);
    }
    template <class Screen>
    static void synchronized() {
        sorrel_displays_record::synchronized<Screen>();
    }
    template <class Screen>
    static bool numeric() {
        Screen* s = FpanMade<Screen>::get();
        return s != nullptr && s->numericFieldFocused();
    }

    sorrel_displays_record::InputSettingsRecord inputSettings;
    sorrel_displays_record::MeasConfigRecord measConfig;
};
