// The settings-screen manager and the application's parameters as FPAN makes
// them: the collections and then the screens in their order, each operation
// reaching the screen it names (a screen not made: nothing), the current
// screen's refresh, the numeric-field test, the small CCDF screen's run
// state, the preset's synchronisation and the removal of the current window
// on the real measurement set-up screen, and the results fed to that
// screen's collection by task DISP's feed.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/form_key_handler.h"
#include "sorrel/display/popup_enum_display.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/measwnd.h"
#include "src/display/popupmgr.h"
#include "src/display/sorrelScreens/meas_setup_params.h"
#include "src/display/sorrelScreens/meas_setup_screen.h"
#include "src/display/sorrelScreens/power_app_params.h"
#include "src/display/sorrelScreens/sorrel_displays.h"
#include "src/display/sorrelScreens/system_remote_interfaces_params.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/fpan_windows.h"
#include "sorrel/display/panel_focus.h"
#include "platform/kernel.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/support/popup_requests.h"
#include "tests/support/scoped_global.h"

namespace {

std::vector<std::string> notes;

void note(const std::string& s) { notes.push_back(s); }

class ButtonDouble final : public SettingsScreenButton {
public:
    void onSelectKeyPress() {}
    const char* getLabel() const { return ""; }
};

// A screen of any of the manager's kinds: each call it takes is noted with
// its name.  It is current when the test says so, and then a numeric field
// is focused when the test says so.
template <class Screen>
class ScreenDouble final : public Screen {
public:
    explicit ScreenDouble(const char* n) : name(n) {}
    void showScreen() { noted("show"); }
    void hideScreen() { noted("hide"); }
    bool numericFieldFocused() { return current && numeric; }
    void synchronizeScreen() { noted("synchronize"); }
    bool isCurrentScreen() { return current; }
    void updateScreen() { noted("updateScreen"); }
    void checkForSensor() { noted("checkForSensor"); }
    void refreshScreen() { noted("refresh"); }
    SettingsScreenButton& channelToggle() { return button; }
    SettingsScreenButton& gatesButton() { return button; }
    SettingsScreenButton& acqTraceButton() { return button; }
    SettingsScreenButton& offsetButton() { return button; }
    void changeReference(TraceUnit) {}
    CVellochBaseWindow* formWindow() { return nullptr; }
    TraceUnit getUnits(int) { return TraceUnit::dBm; }
    void updatescreen(channel_t c) { noted("updatescreen " + std::to_string(c)); }
    void settracestatus(bool running) { noted(std::string("settracestatus ") + (running ? "1" : "0")); }
    void setDefaultValues() {}
    void storeCurrentRefPoints() {}
    void setValueWithinRange() {}
    void updateScreenPar() {}

    bool current = false;
    bool numeric = false;

    std::string nameOf() const { return name; }

private:
    void noted(const std::string& op) { note(std::string(name) + " " + op); }
    const char* name;
    ButtonDouble button;
};

// The thirteen doubles in place of the screens.
struct Doubles {
    ScreenDouble<IInputSettingsScreen> input{"input settings"};
    ScreenDouble<ITextGatesSetupScreen> gates{"textual gates"};
    ScreenDouble<IOffsetScreen> offset{"offset"};
    ScreenDouble<IAcqTraceSetupScreen> acqTrace{"acq trace"};
    ScreenDouble<ISmallTraceSetupScreen> smallTrace{"small trace"};
    ScreenDouble<IRemoteInterfacesSummaryScreen> summary{"summary"};
    ScreenDouble<IRemoteInterfacesDhcpScreen> dhcp{"dhcp"};
    ScreenDouble<IRemoteInterfacesAutoIpScreen> autoIp{"auto-ip"};
    ScreenDouble<IRemoteInterfacesManualScreen> manual{"manual"};
    ScreenDouble<IRemoteInterfacesUsbScreen> usb{"usb"};
    ScreenDouble<IMeasSetupScreen> measSetup{"meas setup"};
    ScreenDouble<IMeasConfigScreen> measConfig{"meas config"};
    ScreenDouble<ISmallCCDFScreen> smallCcdf{"small ccdf"};
};
Doubles* doubles = nullptr;

// A double registered as its screen's maker, which notes that it ran.
template <class Screen, ScreenDouble<Screen> Doubles::*member>
void registerDouble() {
    FpanMade<Screen>::maker = []() -> Screen* {
        ScreenDouble<Screen>& d = doubles->*member;
        note("make " + d.nameOf());
        return &d;
    };
}

template <class... Made>
void forgetMade() {
    ((FpanMade<Made>::forget(), FpanMade<Made>::maker = nullptr), ...);
}
void forgetAll() {
    forgetMade<InputSettingsParamCollection, TextGatesParamCollection, OffsetParamCollection,
               AcqTraceSetupParamCollection, SmallTraceSetupParamCollection, MeasSetupParameters,
               MeasConfigParameters, SmallCCDFParamCollection, IInputSettingsScreen, ITextGatesSetupScreen,
               IOffsetScreen, IAcqTraceSetupScreen, ISmallTraceSetupScreen, IRemoteInterfacesSummaryScreen,
               IRemoteInterfacesDhcpScreen, IRemoteInterfacesAutoIpScreen, IRemoteInterfacesManualScreen,
               IRemoteInterfacesUsbScreen, IMeasSetupScreen, IMeasConfigScreen, ISmallCCDFScreen, PowerAppParams,
               SorrelDisplays>();
}

// A collection's maker that notes it ran (and whether the remote
// interfaces' collection was made before it) and makes nothing.
template <class Collection>
void noteCollection(const char* name) {
    static const char* kept;
    kept = name;
    FpanMade<Collection>::maker = []() -> Collection* {
        if (systemComms != nullptr && notes.empty()) note("remote interfaces params");
        note(kept);
        return nullptr;
    };
}

class ScreenManager : public WidgetsOnFramework {
protected:
    void SetUp() override {
        WidgetsOnFramework::SetUp();
        if (HasFatalFailure()) return;
        ensurePopUpManager();
        takePopUpRequests();
        notes.clear();
        forgetAll();
        FpanMade<PowerAppParams>::maker = powerAppParams_create;
        FpanMade<SorrelDisplays>::maker = sorrelDisplays_create;
    }
    void TearDown() override {
        if (measSetupScreen != nullptr) measSetupScreen->hideScreen();
        delete measSetupScreen;
        measSetupScreen = nullptr;
        delete FpanMade<MeasSetupParameters>::get();
        delete sorrelDisplays;
        sorrelDisplays = nullptr;
        delete powerAppParams;
        powerAppParams = nullptr;
        forgetAll();
        delete systemComms;
        systemComms = nullptr;
        settingsScreensFeed.refresh = nullptr;
        settingsScreensFeed.measurement = nullptr;
        window.reset();
        doubles = nullptr;
        WidgetsOnFramework::TearDown();
    }

    // The doubles made in place of the thirteen screens.
    void withDoubles() {
        made = std::make_unique<Doubles>();
        doubles = made.get();
        registerDouble<IInputSettingsScreen, &Doubles::input>();
        registerDouble<ITextGatesSetupScreen, &Doubles::gates>();
        registerDouble<IOffsetScreen, &Doubles::offset>();
        registerDouble<IAcqTraceSetupScreen, &Doubles::acqTrace>();
        registerDouble<ISmallTraceSetupScreen, &Doubles::smallTrace>();
        registerDouble<IRemoteInterfacesSummaryScreen, &Doubles::summary>();
        registerDouble<IRemoteInterfacesDhcpScreen, &Doubles::dhcp>();
        registerDouble<IRemoteInterfacesAutoIpScreen, &Doubles::autoIp>();
        registerDouble<IRemoteInterfacesManualScreen, &Doubles::manual>();
        registerDouble<IRemoteInterfacesUsbScreen, &Doubles::usb>();
        registerDouble<IMeasSetupScreen, &Doubles::measSetup>();
        registerDouble<IMeasConfigScreen, &Doubles::measConfig>();
        registerDouble<ISmallCCDFScreen, &Doubles::smallCcdf>();
    }
    // The manager made on the doubles, what its making noted dropped.
    void makeOnDoubles() {
        withDoubles();
        fpan_createSettingsScreens();
        ASSERT_NE(sorrelDisplays, nullptr);
        taken();
    }
    // The real measurement set-up screen over its collection, in its window.
    void withMeasSetupScreen() {
        window.emplace(measSetupWindow, createWindow(fpWindows.rootWindow, 1, 16, 236, 208));
        setAnchor(measSetupWindow, LEFT_TOP);
        background(measSetupWindow, 16);
        IstSafeWriteEnum(IST_active_window, 0, 0);
        FpanMade<MeasSetupParameters>::maker = measSetupParams_create;
        FpanMade<IMeasSetupScreen>::maker = measSetupScreen_create;
    }
    static std::vector<std::string> taken() {
        std::vector<std::string> t;
        t.swap(notes);
        return t;
    }

    std::unique_ptr<Doubles> made;
    std::optional<ScopedGlobal<DsWindow>> window;
};

// The remote interfaces' collection and then the other eight, then the
// thirteen screens, each made once, in start-up's order.
TEST_F(ScreenManager, MakesTheCollectionsThenTheScreensInOrder) {
    noteCollection<InputSettingsParamCollection>("input settings params");
    noteCollection<TextGatesParamCollection>("text gates params");
    noteCollection<OffsetParamCollection>("offset params");
    noteCollection<AcqTraceSetupParamCollection>("acq trace params");
    noteCollection<SmallTraceSetupParamCollection>("small trace params");
    noteCollection<MeasSetupParameters>("meas setup params");
    noteCollection<MeasConfigParameters>("meas config params");
    noteCollection<SmallCCDFParamCollection>("small ccdf params");
    withDoubles();
    fpan_createSettingsScreens();
    ASSERT_NE(powerAppParams, nullptr);
    ASSERT_NE(sorrelDisplays, nullptr);
    EXPECT_EQ(taken(), (std::vector<std::string>{
                           "remote interfaces params", "input settings params", "text gates params", "offset params",
                           "acq trace params", "small trace params", "meas setup params", "meas config params",
                           "small ccdf params", "make input settings", "make textual gates", "make offset",
                           "make acq trace", "make small trace", "make summary", "make dhcp", "make auto-ip",
                           "make manual", "make usb", "make meas setup", "make meas config", "make small ccdf"}));
    fpan_createSettingsScreens();   // a second start keeps what the first made
    EXPECT_EQ(taken(), std::vector<std::string>{});
}

// Each screen's show, hide and synchronisation reach that screen; the
// small trace set-up screen's synchronisation is its redraw (its own).
TEST_F(ScreenManager, EachOperationReachesItsScreen) {
    makeOnDoubles();
    using Op = void (SorrelDisplays::*)();
    const struct Case {
        Op show, hide, synchronize;
        const char* screen;
    } cases[] = {
        {&SorrelDisplays::showInputSettingsWindow, &SorrelDisplays::hideInputSettingsWindow,
         &SorrelDisplays::synchronizeInputSettingsWindow, "input settings"},
        {&SorrelDisplays::showTextualGatesSetupWindow, &SorrelDisplays::hideTextualGatesSetupWindow,
         &SorrelDisplays::synchronizeTextualGatesSetupWindow, "textual gates"},
        {&SorrelDisplays::showOffsetWindow, &SorrelDisplays::hideOffsetWindow,
         &SorrelDisplays::synchronizeOffsetWindow, "offset"},
        {&SorrelDisplays::showAcqTraceSetupWindow, &SorrelDisplays::hideAcqTraceSetupWindow,
         &SorrelDisplays::synchronizeAcqTraceSetupWindow, "acq trace"},
        {&SorrelDisplays::showSmallTraceSetupWindow, &SorrelDisplays::hideSmallTraceSetupWindow,
         &SorrelDisplays::synchronizeSmallTraceSetupWindow, "small trace"},
        {&SorrelDisplays::showSmallCCDFWindow, &SorrelDisplays::hideSmallCCDFWindow,
         &SorrelDisplays::synchronizeSmallCCDFWindow, "small ccdf"},
        {&SorrelDisplays::showSystemRemoteInterfacesWindow, &SorrelDisplays::hideSystemRemoteInterfacesWindow,
         &SorrelDisplays::synchronizeSystemRemoteInterfacesWindow, "summary"},
        {&SorrelDisplays::showSystemRemoteInterfacesDhcpWindow, &SorrelDisplays::hideSystemRemoteInterfacesDhcpWindow,
         &SorrelDisplays::synchronizeSystemRemoteInterfacesDhcpWindow, "dhcp"},
        {&SorrelDisplays::showSystemRemoteInterfacesAutoIpWindow,
         &SorrelDisplays::hideSystemRemoteInterfacesAutoIpWindow,
         &SorrelDisplays::synchronizeSystemRemoteInterfacesAutoIpWindow, "auto-ip"},
        {&SorrelDisplays::showSystemRemoteInterfacesManualWindow,
         &SorrelDisplays::hideSystemRemoteInterfacesManualWindow,
         &SorrelDisplays::synchronizeSystemRemoteInterfacesManualWindow, "manual"},
        {&SorrelDisplays::showSystemRemoteInterfacesUsbWindow, &SorrelDisplays::hideSystemRemoteInterfacesUsbWindow,
         &SorrelDisplays::synchronizeSystemRemoteInterfacesUsbWindow, "usb"},
        {&SorrelDisplays::showMeasSetupWindow, &SorrelDisplays::hideMeasSetupWindow,
         &SorrelDisplays::synchronizeMeasSetupWindow, "meas setup"},
        {&SorrelDisplays::showMeasConfigWindow, &SorrelDisplays::hideMeasConfigWindow,
         &SorrelDisplays::synchronizeMeasConfigWindow, "meas config"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        (sorrelDisplays->*c.show)();
        (sorrelDisplays->*c.hide)();
        (sorrelDisplays->*c.synchronize)();
        const std::string s = c.screen;
        EXPECT_EQ(taken(), (std::vector<std::string>{s + " show", s + " hide", s + " synchronize"}));
    }
    EXPECT_EQ(&sorrelDisplays->inputSettingsScreen(), &doubles->input);
    EXPECT_EQ(&sorrelDisplays->measConfigScreen(), &doubles->measConfig);
    EXPECT_EQ(sorrelDisplays->acqTraceSetupScreen(), &doubles->acqTrace);
}

// Without the screens' makers nothing is made and every operation does
// nothing.
TEST_F(ScreenManager, ScreensNotMadeTakeNothing) {
    fpan_createSettingsScreens();
    ASSERT_NE(sorrelDisplays, nullptr);
    sorrelDisplays->showInputSettingsWindow();
    sorrelDisplays->hideMeasSetupWindow();
    sorrelDisplays->refreshInputSettingsWindow();
    sorrelDisplays->updateScreens();
    sorrelDisplays->synchronizeCertainParameters();
    sorrelDisplays->statusSmallCCDFWindow(1);
    sorrelDisplays->updateSmallCCDFWindow(0);
    EXPECT_FALSE(sorrelDisplays->sorrelNumericField());
    sorrelDisplays->inputSettingsScreen().gatesButton().onSelectKeyPress();
    EXPECT_FALSE(sorrelDisplays->inputSettingsScreen().isCurrentScreen());
    sorrelDisplays->measConfigScreen().updateScreenPar();
    EXPECT_EQ(sorrelDisplays->acqTraceSetupScreen(), nullptr);
    EXPECT_EQ(sorrelDisplays->smallTraceSetupScreen(), nullptr);
}

// A numeric key goes to the focused numeric field of the current screen;
// the DHCP, Auto-IP and USB screens are not asked (they have none).
TEST_F(ScreenManager, NumericKeysGoToTheCurrentScreensNumericField) {
    makeOnDoubles();
    const struct Case {
        bool* current;
        bool* numeric;
        bool taken;
        const char* screen;
    } cases[] = {
        {&doubles->input.current, &doubles->input.numeric, true, "input settings"},
        {&doubles->gates.current, &doubles->gates.numeric, true, "textual gates"},
        {&doubles->acqTrace.current, &doubles->acqTrace.numeric, true, "acq trace"},
        {&doubles->smallTrace.current, &doubles->smallTrace.numeric, true, "small trace"},
        {&doubles->offset.current, &doubles->offset.numeric, true, "offset"},
        {&doubles->summary.current, &doubles->summary.numeric, true, "summary"},
        {&doubles->manual.current, &doubles->manual.numeric, true, "manual"},
        {&doubles->measSetup.current, &doubles->measSetup.numeric, true, "meas setup"},
        {&doubles->measConfig.current, &doubles->measConfig.numeric, true, "meas config"},
        {&doubles->smallCcdf.current, &doubles->smallCcdf.numeric, true, "small ccdf"},
        {&doubles->dhcp.current, &doubles->dhcp.numeric, false, "dhcp"},
        {&doubles->autoIp.current, &doubles->autoIp.numeric, false, "auto-ip"},
        {&doubles->usb.current, &doubles->usb.numeric, false, "usb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        *c.current = true;
        EXPECT_FALSE(sorrelDisplays->sorrelNumericField()) << "no numeric field focused";
        *c.numeric = true;
        EXPECT_EQ(sorrelDisplays->sorrelNumericField(), c.taken);
        *c.current = *c.numeric = false;
    }
    EXPECT_FALSE(sorrelDisplays->sorrelNumericField());
}

// Task DISP's refresh (after the menu engine's display) reaches the
// current one of the four screens that follow the state by themselves.
TEST_F(ScreenManager, TheRefreshReachesTheCurrentScreen) {
    makeOnDoubles();
    const struct Case {
        bool* current;
        std::vector<std::string> calls;
    } cases[] = {
        {&doubles->measSetup.current, {"meas setup updateScreen"}},
        {&doubles->input.current, {"input settings checkForSensor"}},
        {&doubles->offset.current, {"offset checkForSensor"}},
        {&doubles->measConfig.current, {"meas config updateScreen"}},
        {&doubles->gates.current, {}},
        {&doubles->summary.current, {}},
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        if (c.current != nullptr) *c.current = true;
        display_frontPanelRefresh();
        EXPECT_EQ(taken(), c.calls);
        if (c.current != nullptr) *c.current = false;
    }
    // A channel's sensor change refreshes it the same way.
    doubles->input.current = true;
    sorrelDisplays->updateScreens();
    EXPECT_EQ(taken(), std::vector<std::string>{"input settings checkForSensor"});
    // The refresh after a setting it shows changed, only while it is current.
    sorrelDisplays->refreshInputSettingsWindow();
    doubles->input.current = false;
    sorrelDisplays->refreshInputSettingsWindow();
    EXPECT_EQ(taken(), std::vector<std::string>{"input settings refresh"});
}

// Run and stop reach the small CCDF screen, any other value nothing; new
// results name their channel.
TEST_F(ScreenManager, TheSmallCcdfScreenTakesRunAndStopOnly) {
    makeOnDoubles();
    const struct Case {
        int value;
        std::vector<std::string> calls;
    } cases[] = {
        {0, {"small ccdf settracestatus 0"}},
        {1, {"small ccdf settracestatus 1"}},
        {2, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        sorrelDisplays->statusSmallCCDFWindow(c.value);
        EXPECT_EQ(taken(), c.calls) << c.value;
    }
    sorrelDisplays->updateSmallCCDFWindow(CHANNEL_B);
    EXPECT_EQ(taken(), std::vector<std::string>{"small ccdf updatescreen 1"});
}

// After preset or recall every screen is read again in the manager's order,
// but for the USB screen (the reset's own next call) and the small CCDF
// screen; the reset's end does both.
TEST_F(ScreenManager, ThePresetSynchronisesTheScreensInOrder) {
    makeOnDoubles();
    sorrelDisplays->synchronizeCertainParameters();
    EXPECT_EQ(taken(), (std::vector<std::string>{
                           "input settings synchronize", "textual gates synchronize", "offset synchronize",
                           "acq trace synchronize", "small trace synchronize", "summary synchronize",
                           "dhcp synchronize", "auto-ip synchronize", "manual synchronize", "meas setup synchronize",
                           "meas config synchronize"}));
}

// After preset with the measurement set-up screen's choice list open: the
// list closed, no field shows the focus (the screen redrawn has its default
// field for the next key).  Removing the current screen hides its window
// and leaves it current.
TEST_F(ScreenManager, ThePresetClosesTheOpenListAndUnfocusesTheField) {
    withMeasSetupScreen();
    fpan_createSettingsScreens();
    ASSERT_NE(measSetupScreen, nullptr);
    display_hideMeasurementWindows(measSetupWindow);
    sorrelDisplays->showMeasSetupWindow();
    measSetupScreen->m_feedFunc.setFocus();
    callEventHandler(FORM_EVENT_SELECT);   // its list opens
    auto* const list = dynamic_cast<CVellochPopupEnumObjDialog*>(static_cast<CFormKeyHandler*>(pCurrentEnumPopup));
    ASSERT_NE(list, nullptr);
    const DsWindow box = list->getDialogBox();
    ASSERT_TRUE(box != 0 && isVisible(box));
    sorrelDisplays->synchronizeCertainParameters();
    EXPECT_EQ(pCurrentEnumPopup, nullptr);
    EXPECT_TRUE(list->getDialogBox() == 0 || !isVisible(list->getDialogBox()));
    EXPECT_FALSE(measSetupScreen->m_feedFunc.inFocus());
    CFormKeyHandler* const field = pCurrentFormDisplay;
    EXPECT_TRUE(field == nullptr || !field->inFocus());
    EXPECT_TRUE(measSetupScreen->isCurrent());
    EXPECT_TRUE(isVisible(measSetupWindow));
    sorrelDisplays->removeCurrentScreen();
    EXPECT_FALSE(isVisible(measSetupWindow));
    EXPECT_TRUE(measSetupScreen->isCurrent());
}

// Task DISP's feed of a window's result to the measurement set-up screen's
// collection: the reading with its units, the units alone on a settings
// change, nothing while the measurement windows take no updates, and only
// the selected window's.
TEST_F(ScreenManager, TheResultsReachTheMeasurementSetUpScreen) {
    withMeasSetupScreen();
    fpan_createSettingsScreens();
    MeasSetupParameters* const params = FpanMade<MeasSetupParameters>::get();
    ASSERT_NE(params, nullptr);
    const auto shown = [&] { return std::string(params->m_relativeMeas.getString()); };
    IstSafeWriteEnum(IST_meas_units, 0, UPPER_WINDOW);   // W
    measWnd_updateSorrelMeas(UPPER_WINDOW, 1e-3, false);
    EXPECT_EQ(shown(), "") << "fed only while the screen is current";
    sorrelDisplays->showMeasSetupWindow();
    ASSERT_TRUE(measSetupScreen->isCurrentScreen());
    measWnd_updateSorrelMeas(UPPER_WINDOW, 1e-3, false);
    EXPECT_EQ(shown(), "1000uW");
    measWnd_updateSorrelMeas(UPPER_WINDOW, 2e-3, true);
    EXPECT_EQ(shown(), "mW");
    measWnd_updateSorrelMeas(LOWER_WINDOW, 5e-3, false);
    EXPECT_EQ(shown(), "mW") << "another window's";
    {
        ScopedGlobal<bool> held{fpWindows.dontUpdateMeasurement, true};
        measWnd_updateSorrelMeas(UPPER_WINDOW, 1e-3, false);
        EXPECT_EQ(shown(), "mW");
    }
    setPopUpShown(true);
    measWnd_updateSorrelMeas(UPPER_WINDOW, 1e-3, false);
    EXPECT_EQ(shown(), "mW");
    setPopUpShown(false);
    measWnd_updateSorrelMeas(UPPER_WINDOW, 1e-3, false);
    EXPECT_EQ(shown(), "1000uW");
}

// A reset in a parser task while the panel shows the screen, walks it,
// opens and closes its list and hides it, and task DISP refreshes it and
// feeds it results: each takes the screen in turn, and the last reset
// leaves no list open and no field focused.
TEST_F(ScreenManager, AResetWhileThePanelWalksTheScreenAndTheDisplayRefreshesIt) {
    withMeasSetupScreen();
    fpan_createSettingsScreens();
    ASSERT_NE(measSetupScreen, nullptr);
    static std::atomic<int> done;
    done = 0;
    constexpr int kRounds = 30;
    using Body = int (*)(long, long, long, long, long, long, long, long, long, long);
    const Body reset = [](long, long, long, long, long, long, long, long, long, long) -> int {
        for (int i = 0; i < kRounds; ++i) {
            sorrelDisplays->removeCurrentScreen();
            sorrelDisplays->synchronizeCertainParameters();
            sorrelDisplays->synchronizeSystemRemoteInterfacesUsbWindow();
            taskDelay(1);
        }
        ++done;
        return 0;
    };
    const Body panel = [](long, long, long, long, long, long, long, long, long, long) -> int {
        for (int i = 0; i < kRounds; ++i) {
            sorrelDisplays->showMeasSetupWindow();
            widgetScreenFocus().focusField();
            widgetScreenFocus().select();   // a list opens
            taskDelay(1);
            widgetScreenFocus().navigate(i % 2 == 0 ? FormKey::Down : FormKey::Home);
            widgetScreenFocus().closeList();
            if (i % 3 == 0) sorrelDisplays->hideMeasSetupWindow();
            taskDelay(1);
        }
        ++done;
        return 0;
    };
    const Body disp = [](long, long, long, long, long, long, long, long, long, long) -> int {
        for (int i = 0; i < kRounds; ++i) {
            display_frontPanelRefresh();
            measWnd_updateSorrelMeas(UPPER_WINDOW, 1e-3 * (i + 1), i % 4 == 0);
            taskDelay(1);
        }
        ++done;
        return 0;
    };
    ASSERT_NE(taskSpawn("tParse", 150, 0, 20000, reset, 0), TASK_ID(ERROR));
    ASSERT_NE(taskSpawn("tFpanWalk", 140, 0, 20000, panel, 0), TASK_ID(ERROR));
    ASSERT_NE(taskSpawn("tDispDraw", 145, 0, 20000, disp, 0), TASK_ID(ERROR));
    while (done < 3) taskDelay(5);
    sorrelDisplays->synchronizeCertainParameters();
    EXPECT_EQ(pCurrentEnumPopup, nullptr);
    CFormKeyHandler* const field = pCurrentFormDisplay;
    EXPECT_TRUE(field == nullptr || !field->inFocus());
}

}  // namespace
