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
// screens, made in task FPAN at its start (its maker: FpanMade), each
// collection made and opened in start-up's order through its own maker
// (FpanMade).
class PowerAppParams {
public:
    virtual ~PowerAppParams() = default;
    // A screen window's result text (the reading and its units, or the
    // units alone) for the measurement set-up screen.  Task DISP.
    virtual void UpdateMeas(int window, const char* text) = 0;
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
    // The state it shows read again and the screen redrawn (after preset,
    // recall and remote changes), in the task that made the change.
    virtual void synchronizeScreen() = 0;

protected:
    ~ISettingsScreen() = default;
};
// A settings screen is current while it is the widget library's current
// window (a hide leaves it so until another takes the focus).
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

protected:
    ~ITextGatesSetupScreen() = default;
};
// The small trace set-up screen beside the trace-control window.
class ISmallTraceSetupScreen : public ISettingsScreen {
public:
    virtual bool isCurrentScreen() = 0;
    // The Y reference fields for the trace units.
    virtual void changeReference(TraceUnit units) = 0;
    // Its window as the focus and the key road see it.
    virtual CVellochBaseWindow* formWindow() = 0;

protected:
    ~ISmallTraceSetupScreen() = default;
};
// The acquisition trace set-up screen of the channel set-up's channel.
class IAcqTraceSetupScreen : public ISettingsScreen {
public:
    virtual bool isCurrentScreen() = 0;
    // The Y reference fields for the trace units.
    virtual void changeReference(TraceUnit units) = 0;
    // The trace units the screen holds for a channel.
    virtual TraceUnit getUnits(int channel) = 0;

protected:
    ~IAcqTraceSetupScreen() = default;
};
// The small CCDF screen beside the expanded CCDF table: its scales and the
// four results of the channel whose table updated.
class ISmallCCDFScreen : public ISettingsScreen {
public:
    virtual bool isCurrentScreen() = 0;
    // The four result texts of a channel computed again.
    virtual void updatescreen(channel_t channel) = 0;
    // The trace's run (true) or stop state.
    virtual void settracestatus(bool running) = 0;

protected:
    ~ISmallCCDFScreen() = default;
};
// The measurement set-up screen of the selected window, refreshed by the
// display task while it is current.
class IMeasSetupScreen : public ISettingsScreen {
public:
    virtual bool isCurrentScreen() = 0;
    virtual void updateScreen() = 0;

protected:
    ~IMeasSetupScreen() = default;
};
// The offsets screen of the input-settings channel; while it is current
// the display task checks that the channel's sensor is still there.
class IOffsetScreen : public ISettingsScreen {
public:
    virtual bool isCurrentScreen() = 0;
    virtual void checkForSensor() = 0;

protected:
    ~IOffsetScreen() = default;
};
// The measurement configuration screen: its channel button and its reset
// to the default reference points.
class IMeasConfigScreen : public ISettingsScreen {
public:
    virtual bool isCurrentScreen() = 0;
    // The display task's refresh while it is current (nothing changes).
    virtual void updateScreen() = 0;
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
// The settings-screen manager, made in task FPAN at its start after the
// application's parameters (its maker: FpanMade).  It makes the thirteen
// settings screens and shows, hides and re-synchronises each; a screen not
// made does nothing.  Each show puts its screen over the measurement area
// with its default field focused; each hide takes it away and drops the
// focused field (the remote-interfaces summary, measurement set-up and
// configuration screens also give the measurement windows back).  Shows,
// hides and the numeric-field test run in task FPAN, updateScreens in task
// DISP and the channel tasks, the synchronisations in the task that changed
// the state.
class SorrelDisplays {
public:
    virtual ~SorrelDisplays() = default;

    virtual void showInputSettingsWindow() = 0;
    virtual void hideInputSettingsWindow() = 0;
    virtual void synchronizeInputSettingsWindow() = 0;
    virtual void showTextualGatesSetupWindow() = 0;
    virtual void hideTextualGatesSetupWindow() = 0;
    virtual void synchronizeTextualGatesSetupWindow() = 0;
    virtual void showOffsetWindow() = 0;
    virtual void hideOffsetWindow() = 0;
    virtual void synchronizeOffsetWindow() = 0;
    virtual void showAcqTraceSetupWindow() = 0;
    virtual void hideAcqTraceSetupWindow() = 0;
    virtual void synchronizeAcqTraceSetupWindow() = 0;
    // The small trace set-up screen beside the trace-control window; its
    // synchronisation draws it again.
    virtual void showSmallTraceSetupWindow() = 0;
    virtual void hideSmallTraceSetupWindow() = 0;
    virtual void synchronizeSmallTraceSetupWindow() = 0;
    // The small CCDF screen beside the expanded CCDF table.
    virtual void showSmallCCDFWindow() = 0;
    virtual void hideSmallCCDFWindow() = 0;
    virtual void synchronizeSmallCCDFWindow() = 0;
    virtual void showSystemRemoteInterfacesWindow() = 0;
    virtual void hideSystemRemoteInterfacesWindow() = 0;
    virtual void synchronizeSystemRemoteInterfacesWindow() = 0;
    virtual void showSystemRemoteInterfacesDhcpWindow() = 0;
    virtual void hideSystemRemoteInterfacesDhcpWindow() = 0;
    virtual void synchronizeSystemRemoteInterfacesDhcpWindow() = 0;
    virtual void showSystemRemoteInterfacesAutoIpWindow() = 0;
    virtual void hideSystemRemoteInterfacesAutoIpWindow() = 0;
    virtual void synchronizeSystemRemoteInterfacesAutoIpWindow() = 0;
    virtual void showSystemRemoteInterfacesManualWindow() = 0;
    virtual void hideSystemRemoteInterfacesManualWindow() = 0;
    virtual void synchronizeSystemRemoteInterfacesManualWindow() = 0;
    virtual void showSystemRemoteInterfacesUsbWindow() = 0;
    virtual void hideSystemRemoteInterfacesUsbWindow() = 0;
    virtual void synchronizeSystemRemoteInterfacesUsbWindow() = 0;
    virtual void showMeasSetupWindow() = 0;
    virtual void hideMeasSetupWindow() = 0;
    virtual void synchronizeMeasSetupWindow() = 0;
    virtual void showMeasConfigWindow() = 0;
    virtual void hideMeasConfigWindow() = 0;
    virtual void synchronizeMeasConfigWindow() = 0;

    // The channel set-up screen redrawn with its default field focused
    // again; only while it is current.
    virtual void refreshInputSettingsWindow() = 0;
    // The current screen's periodic refresh: the measurement set-up screen's
    // update, the channel set-up and offsets screens' sensor check, the
    // measurement configuration screen's update, whichever is current.
    virtual void updateScreens() = 0;
    // The current window hidden (focus and measurement windows as they are).
    virtual void removeCurrentScreen() = 0;
    // Whether a numeric key goes to the focused field of the current screen.
    virtual bool sorrelNumericField() = 0;
    // After preset or recall: an open choice list closed, the focused field
    // unfocused, every screen but the USB and small CCDF ones re-read.
    virtual void synchronizeCertainParameters() = 0;
    // The channel whose new CCDF results the small CCDF screen shows, and
    // its run (1) or stop (0) state; any other value changes nothing.
    virtual void updateSmallCCDFWindow(int channel) = 0;
    virtual void statusSmallCCDFWindow(int running) = 0;

    // The screens the callers reach directly: the one made, else one that
    // takes every call and does nothing.
    virtual IInputSettingsScreen& inputSettingsScreen() = 0;
    virtual IMeasConfigScreen& measConfigScreen() = 0;
    // The acquisition trace set-up screen (null while none is made).
    virtual IAcqTraceSetupScreen* acqTraceSetupScreen() = 0;
    // The small trace set-up screen's window, as the focus sees it.
    virtual CVellochBaseWindow* smallTraceSetupScreen() = 0;

    // Restart Network of the remote-interfaces menu: the LAN manager
    // restarts the network (nothing before it is made).
    static void RestartNetwork();
};

// Made by FPAN, never freed (null without their makers).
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
