// The screen objects task FPAN makes at its start, before the key loop: the
// name editor, the sample graphs and the gate, trace and trigger control
// screens with their parameter models, the application's parameters and the
// settings-screen manager.  Each parameter model is opened once after it is
// made.
#pragma once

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

// The graphical screens and their models live above this library: start-up
// hands in their makers (none: that screen or model is not made).  A screen's
// maker takes the model its own model maker made.
struct GraphicalScreenMakers {
    SampleScreen* (*stringEditScreen)();
    SampleScreen* (*sampleGraph)();
    ScreenParams* (*fullWidthTraceParams)();
    SampleScreen* (*fullWidthGraph)(ScreenParams* model);
    ScreenParams* (*gateParams)();
    SampleScreen* (*gateControlScreen)(ScreenParams* model);
    ScreenParams* (*traceParams)();
    SampleScreen* (*traceControlScreen)(ScreenParams* model);
    ScreenParams* (*triggerParams)();
    SampleScreen* (*triggerControlScreen)(ScreenParams* model);
};
// Set by start-up before task FPAN starts; null: no graphical screen is made.
extern const GraphicalScreenMakers* graphicalScreenMakers;

// The application's parameters: the parameter collections of the set-up
// screens, made in task FPAN at its start.  Of them only the remote
// interfaces' is built; it lives above this library, so start-up hands in
// the function that makes and opens it (none: nothing is made).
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
    explicit SettingsScreenButton(const char* name);
    void onSelectKeyPress();
    const char* getLabel() const;

private:
    const char* name;   // the screen's, not copied
};
// The channel set-up screen's buttons: the channel shown, and the gates,
// trace set-up and offsets screens of that channel.
class InputSettingsScreen {
public:
    SettingsScreenButton channelToggle{"channelToggle"};
    SettingsScreenButton gatesButton{"gatesButton"};
    SettingsScreenButton acqTraceButton{"acqTraceButton"};
    SettingsScreenButton offsetButton{"offsetButton"};
};
// The measurement configuration screen: its channel button and its reset
// to the default reference points.
class MeasConfigScreen {
public:
    SettingsScreenButton meas_channelToggle{"meas_channelToggle"};
    void setDefaultValues();
    // The reference points of the field being left kept before select moves
    // on, and a value typed in % brought within its field's range.
    void storeCurrentRefPoints();
    void setValueWithinRange();
};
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
    // The small CCDF screen's run/stop state (1 running).
    void statusSmallCCDFWindow(int running);
    InputSettingsScreen inputSettingsScreen;
    MeasConfigScreen m_measConfigScreen;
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
