// The screen objects task FPAN makes at its start, before the key loop: the
// name editor, the sample graphs and the gate, trace and trigger control
// screens with their parameter models, the application's parameters and the
// settings-screen manager.  Each parameter model is opened once after it is
// made.
#pragma once

class StringEditScreen {
public:
    StringEditScreen();
};

// The window operations of the sample screens below (the object library's
// form window): open, draw and close it, and give its event handler the
// focus.
class SampleScreen {
public:
    explicit SampleScreen(const char* name) : name_(name) {}
    void open();
    void draw();
    void close();
    void setFocus();

private:
    const char* name_;
};

class CSorrelSampleGraph : public SampleScreen {
public:
    CSorrelSampleGraph();
};

// A parameter model that binds a screen to its state variables.
class ScreenParams {
public:
    virtual ~ScreenParams() = default;
    virtual void open();
};
class fullWidthTraceParams : public ScreenParams {
public:
    fullWidthTraceParams();
};
class gateParams : public ScreenParams {
public:
    gateParams();
};
class TraceParams : public ScreenParams {
public:
    TraceParams();
};
class TriggerParams : public ScreenParams {
public:
    TriggerParams();
};

class CFullWidthSorrelSampleGraph : public SampleScreen {
public:
    explicit CFullWidthSorrelSampleGraph(fullWidthTraceParams* params);
};
class GateControlScreen : public SampleScreen {
public:
    explicit GateControlScreen(gateParams* params);
};
class TraceControlScreen : public SampleScreen {
public:
    explicit TraceControlScreen(TraceParams* params);
};
class TriggerControlScreen : public SampleScreen {
public:
    explicit TriggerControlScreen(TriggerParams* params);
};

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
    // The small CCDF screen's run/stop state (1 running), and the channel
    // whose new CCDF results it shows.
    void statusSmallCCDFWindow(int running);
    void updateSmallCCDFWindow(int channel);
    InputSettingsScreen inputSettingsScreen;
    MeasConfigScreen m_measConfigScreen;
};

// Made by FPAN, never freed.
extern StringEditScreen* testNameScreen;
extern CSorrelSampleGraph* sorrelGraph;
extern fullWidthTraceParams* fwTraceParams;
extern CFullWidthSorrelSampleGraph* fullWidthTrace;
extern gateParams* gateParameters;
extern GateControlScreen* gateControlForm;
extern TraceParams* traceParameters;
extern TraceControlScreen* traceControlForm;
extern TriggerParams* triggerParameters;
extern TriggerControlScreen* triggerControlForm;
extern PowerAppParams* powerAppParams;
extern SorrelDisplays* sorrelDisplays;

// FPAN's step of making them, in their order: the screens before its
// windows, the application's parameters and the manager after them.
void fpan_createScreens();
void fpan_createSettingsScreens();
