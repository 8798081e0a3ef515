// The sample screens' menus on the instrument's table: the short and the
// full-width graph each shown and taken down by key 0 (the full width one
// gives the softkeys back), and the working system's screens, between which
// the switching keys move, left with both menus.
#include <memory>

#include "src/display/velloch/display.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/fpan_windows.h"
#include "src/fpanel/screen_focus.h"
#include "src/vrex_tabs/fpanexec/af_hooks.h"
#include "tests/src/vrex_tabs/trace_channels_fixture.h"

namespace {

constexpr LEX_CHAR kTraceKey0 = 73, kTraceKey1 = 74, kTraceKey2 = 75, kTraceKey3 = 76, kTraceKey4 = 77, kTraceKey5 = 78;

// The widgets' current window and field as the menus reach them, recorded.
class RecordedFocus final : public ScreenFocus {
public:
    bool hasField() const override { return false; }
    bool listOpen() const override { return false; }
    void navigate(FormKey) override {}
    void select() override {}
    bool windowPassesSelect() override { return false; }
    void focusField() override { callTrace_note("current field setFocus"); }
    void closeWindow() override { callTrace_note("current window close"); }
    bool closeList() override { return false; }
    void fieldTakesFocus() override {}
    void fieldLosesFocus() override {}
    void forgetField() override {}
    void smallTraceSetupDefault() override {}
    void editedTextBackspace() override {}
};

// A screen that records what the menus ask of it.
class RecordedScreen final : public SampleScreen {
public:
    explicit RecordedScreen(const char* name) : name(name) {}
    void open() override { callTrace_note(std::string(name) + " open"); }
    void draw() override { callTrace_note(std::string(name) + " draw"); }
    void close() override { callTrace_note(std::string(name) + " close"); }
    bool setFocus() override {
        callTrace_note(std::string(name) + " setFocus");
        return true;
    }

private:
    const char* name;
};

class SampleTraceMenus : public TraceChannels {
protected:
    void SetUp() override {
        TraceChannels::SetUp();
        fpan_createWindows(fpWindows.rootWindow);
        sorrelGraph = &shortGraph;
        fullWidthTrace = &fullGraph;
        gateControlForm = &gate;
        traceControlForm = &trace;
        triggerControlForm = &trig;
        screenFocus = &focus_;   // the widgets' current window and field, recorded
        menuHandle->menu(menuHandle, MENU_sorrelTraceExamples);
        callTrace_take();
    }
    void TearDown() override {
        sorrelGraph = nullptr;
        fullWidthTrace = nullptr;
        gateControlForm = nullptr;
        traceControlForm = nullptr;
        triggerControlForm = nullptr;
        screenFocus = nullptr;
        TraceChannels::TearDown();
    }
    RecordedFocus focus_;
    static bool shown(DsWindow w) { return (tagToPtr(w)->flags & obDirectHide) == 0; }
    static std::vector<std::string> screens() {
        return recorded({"current ", "CSorrelSampleGraph ", "CFullWidthSorrelSampleGraph ", "GateControlScreen ",
                         "TraceControlScreen ", "TriggerControlScreen "});
    }

    RecordedScreen shortGraph{"CSorrelSampleGraph"};
    RecordedScreen fullGraph{"CFullWidthSorrelSampleGraph"};
    RecordedScreen gate{"GateControlScreen"};
    RecordedScreen trace{"TraceControlScreen"};
    RecordedScreen trig{"TriggerControlScreen"};
};

TEST_F(SampleTraceMenus, ShortTraceShownAndTakenDown) {
    press({kTraceKey1});
    EXPECT_TRUE(shown(graphSorrelWindow));
    EXPECT_FALSE(fpWindows.measWindowsVisible);
    EXPECT_EQ(screens(), (std::vector<std::string>{"CSorrelSampleGraph open", "CSorrelSampleGraph draw"}));
    press({kTraceKey0});
    EXPECT_FALSE(shown(graphSorrelWindow));
    EXPECT_TRUE(fpWindows.measWindowsVisible);
    EXPECT_NE(top(), MENU_sorrelTraceExamples);
}

TEST_F(SampleTraceMenus, FullWidthTraceHidesTheSoftkeysUntilItIsLeft) {
    press({kTraceKey2});
    EXPECT_TRUE(shown(fullWidthSingleGraphWindow));
    EXPECT_FALSE(shown(fpWindows.softkeysWindow));
    EXPECT_EQ(screens(), (std::vector<std::string>{"current window close", "CFullWidthSorrelSampleGraph open",
                                                   "current field setFocus", "CFullWidthSorrelSampleGraph draw"}));
    press({kTraceKey0});
    EXPECT_FALSE(shown(fullWidthSingleGraphWindow));
    EXPECT_TRUE(shown(fpWindows.softkeysWindow));
    EXPECT_TRUE(fpWindows.measWindowsVisible);
}

// Key 0 with no graph shown yet takes nothing down.
TEST_F(SampleTraceMenus, LeavingWithNoGraphShownChangesNothing) {
    menuHandle->setMenuCargo(menuHandle, MENU_sorrelTraceExamples, 0);
    press({kTraceKey0});
    EXPECT_EQ(screens(), std::vector<std::string>{});
    EXPECT_TRUE(fpWindows.measWindowsVisible);
}

// Working System shows the gate-control screen with no gating entry edited;
// Gates Control there changes nothing, Trace Control moves to the trace
// screen; key 0 takes it down and leaves both menus.
TEST_F(SampleTraceMenus, WorkingSystemSwitchesBetweenItsScreens) {
    afunEdit = 1;
    const Fp2_MenuData* below = nullptr;
    menuHandle->popMenu(menuHandle);
    below = top();
    menuHandle->menu(menuHandle, MENU_sorrelTraceExamples);
    press({kTraceKey3});
    ASSERT_EQ(top(), MENU_traceSystem);
    EXPECT_EQ(afunEdit, 0);
    EXPECT_EQ(afHandle->getAFCargo(afHandle, AFUN_mytimeGatingStart), &afunEdit);
    EXPECT_TRUE(shown(gateControlWindow));
    EXPECT_FALSE(shown(fpWindows.softkeysWindow));
    EXPECT_EQ(screens(), (std::vector<std::string>{"current window close", "GateControlScreen open",
                                                   "GateControlScreen setFocus", "current field setFocus",
                                                   "GateControlScreen draw"}));

    press({kTraceKey3});   // Gates Control: shown already
    EXPECT_EQ(screens(), std::vector<std::string>{});
    EXPECT_TRUE(shown(gateControlWindow));

    press({kTraceKey4});   // Trace Control
    EXPECT_FALSE(shown(gateControlWindow));
    EXPECT_TRUE(shown(traceControlWindow));
    EXPECT_EQ(screens(), (std::vector<std::string>{"current window close", "TraceControlScreen open",
                                                   "TraceControlScreen setFocus", "current field setFocus",
                                                   "TraceControlScreen draw"}));

    press({kTraceKey5});   // Trigger Control
    EXPECT_FALSE(shown(traceControlWindow));
    EXPECT_TRUE(shown(triggerControlWindow));

    // (The menu below is the initial menu, which shows the summary in the
    // softkeys' place.)
    press({kTraceKey0});
    EXPECT_FALSE(shown(triggerControlWindow));
    EXPECT_TRUE(fpWindows.measWindowsVisible);
    EXPECT_EQ(top(), below);
}

TEST_F(SampleTraceMenus, SorrelMenuKeyShowsTheTriggerMenu) {
    menuHandle->menu(menuHandle, MENU_SorrelMenu);
    press({kTraceKey0});
    EXPECT_EQ(top(), MENU_TriggerMenu);
}

}  // namespace
