// The set-up screen pattern on the real framework, engine and display core:
// focus walks the wired neighbours past fields that refuse it, what a screen
// does not consume goes to its parent, numeric entry saves, shows the
// termination softkeys and activates in that order, and the conflict pop-up
// holds its task for 5 s of virtual time with the screens lock let go.
#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "sorrel/basic/qzl_scalars.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/panel_focus.h"
#include "sorrel/display/screens_lock.h"
#include "sorrel/display/textual_obj_display.h"
#include "src/display/display.h"
#include "src/display/sorrelScreens/setup_screen.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"

namespace {

// A screen of three value fields in a row, a to c, over the gain of
// windows 1 to 3; b's object can be disabled.  Select on a numeric field
// starts its entry; anything else is handed on.
class ProbeScreen : public SetupScreen {
public:
    explicit ProbeScreen(IQzlHandles* h) {
        setQzlHandles(h);
        for (CQzlFloat64Obj& o : objects) {
            o.setQzlHandles(h);
            o.setIstate(&IST_calc_gain_mag);
            o.setAfun(&AFUN_displayOffset);
        }
        for (int i = 0; i < 3; ++i) fields[i].setpData(&objects[i]);
    }
    void layout() override {
        for (int i = 0; i < 3; ++i) {
            fields[i].value.setPos(DcUnits(20 + 60 * i), 40);
            fields[i].setW(40);
        }
        for (int i = 0; i < 3; ++i) {
            fields[i].setRightDisplay(i < 2 ? &fields[i + 1] : nullptr);
            fields[i].setLeftDisplay(i > 0 ? &fields[i - 1] : nullptr);
        }
    }
    void registerDisplays() override {
        registerParentWindow();
        for (CTextualObjFormDisplay& f : fields) CVellochBaseFormWindow::registerDisplay(&f);
        setDefaultFormObject();
    }
    void setDefaultFormObject() override { pCurrentFormDisplay = &fields[0]; }
    tSorrelEvent onEvent(tSorrelEvent e) override {
        ++events;
        if (e == FORM_EVENT_SELECT && pCurrentFormDisplay == &fields[numeric])
            return numericEntry(IST_calc_gain_mag, IST_calc_gain_state, 1, MENU_dbTerminationMenu,
                                AFUN_displayOffset, {2});
        return e;
    }
    using SetupScreen::conflictPopUp;

    CQzlFloat64Obj objects[3];
    CTextualObjFormDisplay fields[3];
    int numeric = 2;
    int events = 0;
};

// A handler above the screen that records what reached it.
struct Parent : CEventHandler {
    tSorrelEvent onEvent(tSorrelEvent e) override {
        seen.push_back(e);
        return 0;
    }
    bool setFocus() override { return true; }
    bool onGetFocus() override { return true; }
    void onLoseFocus() override {}
    std::vector<tSorrelEvent> seen;
};

class SetupScreenPattern : public WidgetsOnFramework {
protected:
    void SetUp() override {
        WidgetsOnFramework::SetUp();
        if (HasFatalFailure()) return;
        window = createWindow(root, 1, 16, 236, 208);
        screen = std::make_unique<ProbeScreen>(handles);
        screen->setParentWindow(window);
        screen->showOn(true);
        flushSync();
    }
    void TearDown() override {
        if (screen) screen->hideOff(true);
        screen.reset();
        WidgetsOnFramework::TearDown();
    }
    // The focused field's number, -1 for none of them.
    int focused() const {
        for (int i = 0; i < 3; ++i)
            if (pCurrentFormDisplay == static_cast<CFormKeyHandler*>(&screen->fields[i])) return i;
        return -1;
    }
    DsWindow window = 0;
    std::unique_ptr<ProbeScreen> screen;
};

TEST_F(SetupScreenPattern, ShowingFocusesTheDefaultFieldOfTheCurrentWindow) {
    EXPECT_TRUE(screen->isCurrent());
    EXPECT_EQ(pCurrentFormDisplay, &screen->fields[0]);
    EXPECT_TRUE(screen->fields[0].inFocus());
    screen->hideOff(true);
    EXPECT_EQ(pCurrentFormDisplay, nullptr);
    EXPECT_FALSE(screen->fields[0].inFocus());
}

// Navigation skips a field that refuses the focus in the same direction;
// with no field left that takes it, the focus stays.
TEST_F(SetupScreenPattern, NavigationSkipsFieldsThatRefuseTheFocus) {
    struct Case {
        bool bEnabled, cEnabled;
        tSorrelEvent key;
        int from, to;
    };
    const Case cases[] = {
        {true, true, FORM_EVENT_RIGHT, 0, 1},   {false, true, FORM_EVENT_RIGHT, 0, 2},
        {false, false, FORM_EVENT_RIGHT, 0, 0}, {false, true, FORM_EVENT_LEFT, 2, 0},
        {true, true, FORM_EVENT_LEFT, 0, 0},    {true, true, FORM_EVENT_RIGHT, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " key " << c.key);
        screen->objects[1].setEnabled(true);
        screen->objects[2].setEnabled(true);
        screen->fields[c.from].setFocus();
        screen->objects[1].setEnabled(c.bEnabled);
        screen->objects[2].setEnabled(c.cEnabled);
        ASSERT_EQ(pCurrentFormDisplay, &screen->fields[c.from]);
        ASSERT_EQ(pCurrentEventHandler, static_cast<IEventHandler*>(&screen->fields[c.from]));
        callEventHandler(c.key);
        EXPECT_EQ(focused(), c.to);
    }
}

// Select on a field that is not numeric goes to the screen, which hands it
// on to its parent; a consumed numeric select reaches no parent.
TEST_F(SetupScreenPattern, WhatTheScreenDoesNotConsumeReachesItsParent) {
    Parent parent;
    screen->setpParentEventHandler(&parent);
    screen->fields[0].setpParentEventHandler(screen.get());
    screen->handleEvent(42);
    EXPECT_EQ(parent.seen, (std::vector<tSorrelEvent>{42}));
    parent.seen.clear();
    screen->fields[2].setFocus();
    screen->handleEvent(FORM_EVENT_SELECT);
    EXPECT_TRUE(parent.seen.empty());
}

// The order of numeric entry: the value saved for Cancel before the
// termination softkeys are shown, the softkeys before the activation.
std::vector<std::string> calls;
void (*realMenu)(Fp2_MenuHandle, const Fp2_MenuData*) = nullptr;
Qzl_Happening (*realActivate)(Fp2_AFHandle, Fp2_AFPtr, Qzl_Int8, const Fp2_SopcType*, ...) = nullptr;
void spyMenu(Fp2_MenuHandle h, const Fp2_MenuData* m) {
    calls.push_back(fpWindows.currentAFIstate == IST_calc_gain_mag ? "menu, saved" : "menu, not saved");
    realMenu(h, m);
}
// The screens' activations on one sub-operation index.
Qzl_Happening spyActivate(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Int8 roles, const Fp2_SopcType* sopc, ...) {
    va_list args;
    va_start(args, sopc);
    const Qzl_Int32 count = va_arg(args, Qzl_Int32), index = va_arg(args, Qzl_Int32);
    va_end(args);
    calls.push_back("activate " + std::to_string(count) + " " + std::to_string(index));
    return realActivate(h, af, roles, sopc, count, index);
}

TEST_F(SetupScreenPattern, NumericEntrySavesShowsTheSoftkeysThenActivates) {
    calls.clear();
    realMenu = menuHandle->menu;
    realActivate = afHandle->activate;
    menuHandle->menu = spyMenu;
    afHandle->activate = spyActivate;
    fpWindows.currentAFIstate = nullptr;
    screen->fields[2].setFocus();
    const bool handedOn = widgetScreenFocus().windowPassesSelect();
    menuHandle->menu = realMenu;
    afHandle->activate = realActivate;
    EXPECT_FALSE(handedOn) << "the screen consumed the select";
    EXPECT_EQ(calls, (std::vector<std::string>{"menu, saved", "activate 1 2"}));
    EXPECT_EQ(menuHandle->getMenu(menuHandle), MENU_dbTerminationMenu);
    EXPECT_TRUE(afHandle->isAFActive(afHandle, AFUN_displayOffset, kScreenEditRoles));
}

// The pop-up holds its task 50 x 100 ms; meanwhile another task takes the
// screens lock, which the waiting task has let go and takes back.
TEST_F(SetupScreenPattern, TheConflictPopUpHoldsItsTaskFiveSecondsWithTheLockLetGo) {
    struct Run {
        uint64_t start = 0, end = 0;
        bool otherTookIt = false;
        bool heldAfter = false;
    } run;
    auto entry = [](long a, long, long, long, long, long, long, long, long, long) -> int {
        auto* r = reinterpret_cast<Run*>(a);
        ScreensLock held;
        r->start = tickGet64();
        ProbeScreen::conflictPopUp("Do not select COMB.");
        r->end = tickGet64();
        r->heldAfter = ScreensLock::held();
        return 0;
    };
    auto other = [](long a, long, long, long, long, long, long, long, long, long) -> int {
        auto* r = reinterpret_cast<Run*>(a);
        taskDelay(100);
        if (ScreensLock::tryTake()) {
            r->otherTookIt = true;
            ScreensLock::give();
        }
        return 0;
    };
    taskSpawn("tProbeFpan", 140, 0, 20000, entry, reinterpret_cast<long>(&run));
    taskSpawn("tProbeParser", 150, 0, 20000, other, reinterpret_cast<long>(&run));
    taskDelay(600);
    kernelRunUntilIdle();
    EXPECT_EQ(run.end - run.start, 500u);
    EXPECT_TRUE(run.otherTookIt);
    EXPECT_TRUE(run.heldAfter);
}

}  // namespace
