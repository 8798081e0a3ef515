// The service menus on the instrument's control table: the secure erase's
// question and its Cancel, and the version screen's way back.

#include "qzl/fpanel/fp2.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "tests/src/vrex_tabs/panel_fixture.h"
#include "tests/support/popup_requests.h"

namespace {

using FpanelService = PanelKeys;

// The question shows on entering; Cancel takes it down, leaves and erases
// nothing (a saved register still recalls).
TEST_F(FpanelService, SecureEraseCancelOnlyTakesItsQuestionDown) {
    ensurePopUpManager();
    ASSERT_EQ(ask("SENS:FREQ 77MHZ;*SAV 3;:SYST:ERR?"), "+0,\"No error\"");
    menuHandle->menu(menuHandle, MENU_ServiceMenu1);
    takePopUpRequests();
    press({76});   // Secure Erase
    EXPECT_EQ(top(), MENU_secureEraseMenu);
    EXPECT_EQ(takePopUpRequests(), std::vector<std::string>{"popup " + std::to_string(CONFIRM_TITLE) +
                                                            " OK to begin Secure Erase?"});
    press({73});   // Cancel
    EXPECT_EQ(top(), MENU_ServiceMenu1);
    const std::vector<std::string> after = takePopUpRequests();
    EXPECT_FALSE(after.empty());
    for (const std::string& r : after) EXPECT_EQ(r, "clear");
    ASSERT_EQ(ask("*RST;*RCL 3;:SYST:ERR?"), "+0,\"No error\"");
    EXPECT_EQ(std::stod(ask("SENS:FREQ?")), 77e6);
}

TEST_F(FpanelService, VersionScreensAndBack) {
    ensurePopUpManager();
    menuHandle->menu(menuHandle, MENU_ServiceMenu1);
    menuHandle->menu(menuHandle, MENU_VersionUSBSensorMenu);
    press({75});   // Sensor: inert, no sensor on channel C or D
    EXPECT_EQ(top(), MENU_VersionUSBSensorMenu);
    press({74});   // Meter
    EXPECT_EQ(top(), MENU_VersionTermMenu);
    press({73});   // back
    EXPECT_EQ(top(), MENU_VersionUSBSensorMenu);
    EXPECT_EQ(ask("SYST:ERR?"), "+0,\"No error\"");
}

}  // namespace
