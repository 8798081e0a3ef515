// The low-battery menus on the instrument's control table: the shutdown
// prompt's Continue and the warning's, each taking its pop-up down.

#include "qzl/fpanel/fp2.h"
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

}  // namespace
