// The screen objects task FPAN makes at its start, before the key loop: the
// name editor, the sample graphs and the gate, trace and trigger control
// screens with their parameter models, the application's parameters and the
// settings-screen manager.  Each parameter model is opened once after it is
// made.  The screens and collections built above this library reach it
// through the makers start-up hands in (FpanMade) and the interfaces below.
#pragma once

#include <atomic>

#include "include/meas_types.h"

// One thing FPAN makes at its start that a library above it builds: start-up
// hands in its maker (none: nothing is made), FPAN's step calls it once and
// keeps what it made, which the other tasks then read.  One per type, so a
// screen added is a type and a maker added, in lines of its own.
template <class Made>
class FpanMade {
public:
    static inline Made* (*maker)() = nullptr;
    // Made once, in task FPAN; a second call keeps the first one.
    static void make() {
        if (maker != nullptr && get() == nullptr) made.store(maker(), std::memory_order_release);
    }
    // What was made, null before (or without a maker).
    static Made* get() { return made.load(std::memory_order_acquire); }
    // Forgets what was made without freeing it: for a test that frees it
    // and makes it again.
    static void forget() { made.store(nullptr, std::memory_order_release); }

private:
    static inline std::atomic<Made*> made{nullptr};
};

// A graphical screen as the menu actions use it (the object library's
// window): open it (layout, registration, its widgets), draw it, close it,
// and give its event handler the focus.
class SampleScreen {
public:
    virtual void open() = 0;
    virtual void draw() = 0;
    virtual void close() = 0;
    virtual bool setFocus() = 0;
    virtual ~SampleScreen() = default;
};

// A parameter model that binds a screen to its state variables: opened once
// after it is made.
class ScreenParams {
public:
    virtual void open() = 0;
    virtual ~ScreenParams() = default;
};

// The graphical screens and their models, built above this library and
// made through their makers (FpanMade), one type each: a screen's maker
// takes the model made before it.
class IStringEditScreen : public SampleScreen {};
class ISampleGraph : public SampleScreen {};
class IFullWidthTraceParams : public ScreenParams {};
class IFullWidthSampleGraph : public SampleScreen {};
class IGateParams : public ScreenParams {};
class IGateControlScreen : public SampleScreen {};
class ITraceParams : public ScreenParams {};
class ITraceControlScreen : public SampleScreen {};
class ITriggerParams : public ScreenParams {};
class ITriggerControlScreen : public SampleScreen {};

// The application's parameters: the parameter collections of the set-up
// screens, made in task FPAN at its start, in the order of the constructor.
// The remote interfaces' collection lives above this library, so start-up
// hands in the function that makes and opens it (none: nothing is made); the
// others come from their makers (FpanMade), each made and opened there.
class PowerAppParams {
public:
    PowerAppParams();
    static inline void (*makeSystemComms)() = nullptr;
};
class CVellochBaseWindow;
// A button of a settings screen that a softkey of the screen's menu presses
// and whose text that softkey shows.
class SettingsScreenButton {
public:
    virtual void onSelectKeyPress() = 0;
    virtual const char* getLabel() const = 0;

protected:
    ~SettingsScreenButton() = default;
};
// A settings screen the manager shows over the measurement area (its
// default field focused) and hides again.  Front-panel task.
class ISettingsScreen {
public:
    virtual void showScreen() = 0;
    virtual void hideScreen() = 0;
    // The screen is the current window and its focused field is one of its
    // numeric fields (a numeric key then starts that field's entry).
    virtual bool numericFieldFocused() = 0;

protected:
    ~ISettingsScreen() = default;
};
// Each settings screen below is current while it is the widget library's
// current window (a hide leaves it so until another takes the focus); its
// synchronisation reads the state it shows again and redraws it (after
// preset, recall and remote changes).
//
// The channel set-up screen: the channel toggle and the buttons of the
// gates, trace set-up and offsets screens of the channel it shows, pressed
// by the softkeys of its menu.
class IInputSettingsScreen : public ISettingsScreen {
public:
    virtual SettingsScreenButton& channelToggle() = 0;
    virtual SettingsScreenButton& gatesButton() = 0;
    virtual SettingsScreenButton& acqTraceButton() = 0;
    virtual SettingsScreenButton& offsetButton() = 0;
    virtual bool isCurrentScreen() = 0;
    virtual void synchronizeScreen() = 0;
    // The display task's refresh while the screen is current: the channel's
    // sensor gone, the fields it needs disabled.
    virtual void checkForSensor() = 0;
    // Redrawn with its default field focused again (after a setting it shows
    // changed while it is current).
    virtual void refreshScreen() = 0;

protected:
    ~IInputSettingsScreen() = default;
};
// The text gates set-up screen of the channel set-up's channel.
class ITextGatesSetupScreen : public ISettingsScreen {
public:
    virtual bool isCurrentScreen() = 0;
    virtual void synchronizeScreen() = 0;

protected:
    ~ITextGatesSetupScreen() = default;
};
// The small trace set-up screen beside the trace-control window; its
// synchronisation draws it again.
class ISmallTraceSetupScreen : public ISettingsScreen {
public:
    virtual bool isCurrentScreen() = 0;
    virtual void synchronizeScreen() = 0;
    // The Y reference fields for the trace units (0 watts, else logarithmic).
    virtual void changeReference(int32_t units) = 0;
    // Its window as the focus and the key road see it.
    virtual CVellochBaseWindow* formWindow() = 0;

protected:
    ~ISmallTraceSetupScreen() = default;
};
// The acquisition trace set-up screen of the channel set-up's channel.
class IAcqTraceSetupScreen : public ISettingsScreen {
public:
    virtual bool isCurrentScreen() = 0;
    virtual void synchronizeScreen() = 0;
    // The Y reference fields for the trace units (0 watts, else logarithmic).
    virtual void changeReference(int32_t units) = 0;
    // The trace units the screen holds for a channel.
    virtual units_t getUnits(int channel) = 0;

protected:
    ~IAcqTraceSetupScreen() = default;
};
// The small CCDF screen beside the expanded CCDF table: its scales and the
// four results of the channel whose table updated.
class ISmallCCDFScreen : public ISettingsScreen {
public:
    virtual bool isCurrentScreen() = 0;
    virtual void synchronizeScreen() = 0;
    // The four result texts of a channel computed again.
    virtual void updatescreen(channel_t channel) = 0;
    // The trace's run (true) or stop state.
    virtual void settracestatus(bool running) = 0;

protected:
    ~ISmallCCDFScreen() = default;
};
// The measurement set-up screen of the selected window.
class IMeasSetupScreen : public ISettingsScreen {
protected:
    ~IMeasSetupScreen() = default;
};
// The offsets screen of the input-settings channel.
class IOffsetScreen : public ISettingsScreen {
protected:
    ~IOffsetScreen() = default;
};
// The measurement configuration screen: its channel button and its reset
// to the default reference points.
class IMeasConfigScreen : public ISettingsScreen {
public:
    virtual SettingsScreenButton& channelToggle() = 0;
    virtual void setDefaultValues() = 0;
    // The reference points of the channel shown kept (before select moves
    // on, and after a reference command), and a value typed in % brought
    // within its field's range.
    virtual void storeCurrentRefPoints() = 0;
    virtual void setValueWithinRange() = 0;
    // The collection's values read again (after a recall).
    virtual void updateScreenPar() = 0;

protected:
    ~IMeasConfigScreen() = default;
};
// The remote-interface screens: the summary "Remote Interfaces" and the
// manual, Auto-IP, DHCP and USB screens it leads to.  A hide takes the screen
// away (the summary's gives the measurement windows back); a
// synchronisation reads the screen's values again and redraws it.
class IRemoteInterfacesScreen : public ISettingsScreen {
public:
    virtual void synchronizeScreen() = 0;

protected:
    ~IRemoteInterfacesScreen() = default;
};
class IRemoteInterfacesSummaryScreen : public IRemoteInterfacesScreen {
protected:
    ~IRemoteInterfacesSummaryScreen() = default;
};
class IRemoteInterfacesManualScreen : public IRemoteInterfacesScreen {
protected:
    ~IRemoteInterfacesManualScreen() = default;
};
class IRemoteInterfacesAutoIpScreen : public IRemoteInterfacesScreen {
protected:
    ~IRemoteInterfacesAutoIpScreen() = default;
};
class IRemoteInterfacesDhcpScreen : public IRemoteInterfacesScreen {
protected:
    ~IRemoteInterfacesDhcpScreen() = default;
};
class IRemoteInterfacesUsbScreen : public IRemoteInterfacesScreen {
protected:
    ~IRemoteInterfacesUsbScreen() = default;
};
// The parameter collections made with the application's parameters.
class InputSettingsParamCollection;
class TextGatesParamCollection;
class OffsetParamCollection;
class AcqTraceSetupParamCollection;
class SmallTraceSetupParamCollection;
class MeasSetupParameters;
class MeasConfigParameters;
class SmallCCDFParamCollection;
// The settings-screen manager: each hide takes its screen off the
// measurement area and drops the focused field (the remote-interface,
// measurement set-up and configuration screens also restore the
// measurement windows).
class SorrelDisplays {
public:
    SorrelDisplays();
    // The small CCDF screen beside the expanded CCDF table.
    void showSmallCCDFWindow();
    void hideInputSettingsWindow();
    void hideTextualGatesSetupWindow();
    void hideAcqTraceSetupWindow();
    void hideOffsetWindow();
    void hideMeasSetupWindow();
    void hideMeasConfigWindow();
    void hideSystemRemoteInterfacesWindow();
    void hideSystemRemoteInterfacesDhcpWindow();
    void hideSystemRemoteInterfacesAutoIpWindow();
    void hideSystemRemoteInterfacesManualWindow();
    void hideSystemRemoteInterfacesUsbWindow();
    void hideSmallCCDFWindow();
    // The small trace set-up screen beside the trace-control window.
    void showSmallTraceSetupWindow();
    // The remote-interfaces USB screen shown.
    void showSystemRemoteInterfacesUsbWindow();
    // The small trace set-up screen (null until the screens are built).
    CVellochBaseWindow* smallTraceSetupScreen = nullptr;
    // Restart Network of the remote-interfaces menu: the LAN manager
    // restarts the network (nothing before it is made).
    static void RestartNetwork();
    // Each show puts its screen over the measurement area and focuses its
    // default field.
    void showInputSettingsWindow();
    void showTextualGatesSetupWindow();
    void showAcqTraceSetupWindow();
    void showOffsetWindow();
    void showMeasSetupWindow();
    void showMeasConfigWindow();
    void showSystemRemoteInterfacesWindow();
    void showSystemRemoteInterfacesDhcpWindow();
    void showSystemRemoteInterfacesAutoIpWindow();
    void showSystemRemoteInterfacesManualWindow();
    // A numeric key goes to the focused field of the current screen.
    bool sorrelNumericField();
    // The small CCDF screen's run/stop state (1 running), and the channel
    // whose new CCDF results it shows.
    void statusSmallCCDFWindow(int running);
    void updateSmallCCDFWindow(int channel);
    // The channel set-up screen: the one made, else a record of the calls.
    IInputSettingsScreen& inputSettingsScreen();
    // The measurement configuration screen: the one made, else a record of
    // the calls.
    IMeasConfigScreen& measConfigScreen();
};

// Made by FPAN, never freed.
extern SampleScreen* testNameScreen;
extern SampleScreen* sorrelGraph;
extern ScreenParams* fwTraceParams;
extern SampleScreen* fullWidthTrace;
extern ScreenParams* gateParameters;
extern SampleScreen* gateControlForm;
extern ScreenParams* traceParameters;
extern SampleScreen* traceControlForm;
extern ScreenParams* triggerParameters;
extern SampleScreen* triggerControlForm;
extern PowerAppParams* powerAppParams;
extern SorrelDisplays* sorrelDisplays;

// FPAN's step of making them, in their order: the screens before its
// windows, the application's parameters and the manager after them.
void fpan_createScreens();
void fpan_createSettingsScreens();
