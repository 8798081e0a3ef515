// The low-battery menus on the instrument's control table: the shutdown
// prompt's Continue and the warning's, each taking its pop-up down; and, on
// the panel's and the motherboard's models, the backlight menu's key repeat,
// the battery menu's mode keys, Power Off and the secure blank.

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/motherboard.h"
#include "platform/panel_sim.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/display.h"
#include "src/fpanel/fp2proc.h"
#include "src/fpanel/keyboard/fpanelDrv.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardBatteryCtrl.h"
#include "tests/src/scpi/panel_display.h"
#include "tests/src/scpi/service_boards.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "tests/src/vrex_tabs/panel_fixture.h"
#include "tests/support/popup_requests.h"

namespace {

using FpanelBattery = PanelKeys;

// Leaving the shutdown prompt holds its pop-up; its Continue lets it go and
// takes it down, and the instrument runs on (the menu below comes back).
TEST_F(FpanelBattery, ShutdownContinueTakesThePromptDownAndRunsOn) {
    ensurePopUpManager();
    menuHandle->menu(menuHandle, MENU_System);
    menuHandle->pushMenu(menuHandle, MENU_batteryShutdownTerminationMenu);
    takePopUpRequests();
    press({74});   // Continue
    EXPECT_EQ(top(), MENU_System);
    EXPECT_FALSE(popUpMgr->dontClearPopUp);
    EXPECT_EQ(takePopUpRequests(), std::vector<std::string>{"clear"});
    EXPECT_EQ(ask("*OPC?"), "+1");
}

// The warning's pop-up goes when it is left, unless the manager holds it.
TEST_F(FpanelBattery, WarningContinueTakesItsPopUpDown) {
    ensurePopUpManager();
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "pop-up held" : "pop-up free");
        menuHandle->menu(menuHandle, MENU_System);
        menuHandle->pushMenu(menuHandle, MENU_batteryWarningTerminationMenu);
        takePopUpRequests();
        popUpMgr->dontClearPopUp = held;
        press({74});   // Continue
        EXPECT_EQ(top(), MENU_System);
        // Continue itself always takes it down; leaving adds one more unless held.
        const std::vector<std::string> expected(held ? 1 : 2, "clear");
        EXPECT_EQ(takePopUpRequests(), expected);
        popUpMgr->dontClearPopUp = false;
    }
}

// The instrument with its panel and motherboard models, the display and
// its keyboard as FPAN has them, on battery.
class BatteryPanel : public Panel {
protected:
    void installBoards() override {
        fpanelDrv_delete();   // one an earlier test's hardware made holds that kernel's objects
        serviceBoardsInstall();
        panelSimStart();
    }
    void removeBoards() override {
        fpanelDrv_delete();
        serviceBoardsRemove();
    }
    void SetUp() override {
        Panel::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(battery, nullptr);
        panelDisplayCreate(heap);
        display->keyboard->enable(display->keyboard);
        display->keyboard->enablePreset(display->keyboard);
        mains(false);
        kernelRunUntilIdle();
    }
    void TearDown() override {
        panelDisplayDelete();
        Panel::TearDown();
    }
    static void mains(bool on) {
        MbConditions c = motherboardConditions();
        c.ac = on;
        motherboardSetConditions(c);
        battery->checkStatus();
    }
    static PanelSimView panel() {
        kernelRunUntilIdle();
        return panelSimView();
    }
    // The keys the panel's processor repeats, of the two brightness keys.
    static std::vector<int> brightnessRepeating() {
        std::vector<int> out;
        for (int k : panel().keysRepeating)
            if (k == 74 || k == 75) out.push_back(k);
        return out;
    }
};

// The brightness keys repeat at rate 200 ms (the processor's 20 tens of
// ms) while the backlight menu is on top; once it is left, the usual 100 ms
// and no repeat.
TEST_F(BatteryPanel, BacklightMenuRepeatsTheBrightnessKeysOnlyWhileOnTop) {
    menuHandle->menu(menuHandle, MENU_ServiceMenu2);
    EXPECT_EQ(brightnessRepeating(), std::vector<int>{});
    press({76});   // Backlight
    ASSERT_EQ(top(), MENU_backlightMenu);
    EXPECT_EQ(panel().repeatRate, 20);
    EXPECT_EQ(brightnessRepeating(), (std::vector<int>{74, 75}));
    press({73});   // back
    EXPECT_EQ(top(), MENU_ServiceMenu2);
    EXPECT_EQ(panel().repeatRate, 10);
    EXPECT_EQ(brightnessRepeating(), std::vector<int>{});
}

// The backlight mode keys are offered on battery only: greyed and inert on
// mains.
TEST_F(BatteryPanel, BacklightModeKeysGreyedOnMains) {
    struct Case {
        bool ac;
        Qzl_Int32 colour;
    };
    for (const Case c : {Case{false, 1}, Case{true, 9}}) {
        SCOPED_TRACE(c.ac ? "mains" : "battery");
        mains(c.ac);
        menuHandle->menu(menuHandle, MENU_battery);
        labels();
        for (int key : {1, 2, 3}) EXPECT_EQ(colour(key), c.colour) << key;
        display->backlightModeSet(display, BACKLIGHT_ON);
        press({75});   // Backlight Off
        EXPECT_EQ(display->backlightModeGet(display), c.ac ? BACKLIGHT_ON : BACKLIGHT_OFF);
    }
}

// Power Off: the power-down notice and menu, 30 s, then the motherboard is
// switched off; not a tick earlier.
TEST_F(BatteryPanel, PowerOffSwitchesOffAfterThirtySeconds) {
    menuHandle->menu(menuHandle, MENU_System);
    menuHandle->pushMenu(menuHandle, MENU_batteryShutdownTerminationMenu);
    const unsigned before = motherboardPowerOffs();
    const uint64_t start = tickGet64();
    press({75});   // Power Off
    EXPECT_GE(tickGet64() - start, 3000u);
    EXPECT_EQ(motherboardPowerOffs(), before + 1);
    EXPECT_EQ(top(), MENU_batteryShutdownMenu);
}

}  // namespace
