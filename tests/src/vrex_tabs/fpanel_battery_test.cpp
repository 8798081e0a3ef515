// The low-battery menus on the instrument's control table: the shutdown
// prompt's Continue and the warning's, each taking its pop-up down.
#include <deque>
#include <initializer_list>

#include "qzl/drivers/stream.h"
#include "qzl/fpanel/fp2.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/popup_requests.h"

namespace {

struct KeyStream {
    STREAM stream;
    std::deque<LEX_CHAR> codes;
};
LEX_CHAR nextCode(STREAM* s) {
    auto* k = reinterpret_cast<KeyStream*>(s);
    if (k->codes.empty()) return -1;
    const LEX_CHAR c = k->codes.front();
    k->codes.pop_front();
    return c;
}

class FpanelBattery : public Connection {
protected:
    void press(std::initializer_list<LEX_CHAR> codes) {
        KeyStream k{{nextCode, nullptr}, codes};
        EXPECT_EQ(fp2Handle->parseInput(fp2Handle, &k.stream), hap_EOF);
    }
    const Fp2_MenuData* top() { return menuHandle->getMenu(menuHandle); }
};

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
