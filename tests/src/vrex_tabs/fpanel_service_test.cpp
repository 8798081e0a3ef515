// The service menus on the instrument's control table: the secure erase's
// question and its Cancel, the version screen's way back, the instrument
// self test run from the blank menu's label, the bitmap test and the 10 MHz
// time base.

#include "include/cwProcessing.h"
#include "platform/kernel.h"
#include "qzl/fpanel/fp2.h"
#include "src/bist/self_test.h"
#include "src/scpi/scpi_utils.h"
#include "tests/src/scpi/panel_display.h"
#include "tests/support/keep_hardware.h"
#include "src/vrex_tabs/stubs_table.h"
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

// The display with its keyboard, as FPAN has them.
class ServiceTests : public PanelKeys {
protected:
    void SetUp() override {
        PanelKeys::SetUp();
        ensurePopUpManager();
        panelDisplayCreate(heap);
        display->keyboard->enable(display->keyboard);
        display->keyboard->enablePreset(display->keyboard);
    }
    void TearDown() override {
        SelfTestDone();
        panelDisplayDelete();
        PanelKeys::TearDown();
    }
    bool presetDisabled() { return display->keyboard->presetDisabled; }
    // A redraw as task DISP makes it, in a task of its own.
    void redrawInAnotherTask() {
        taskSpawn("tDisp", 100, 0, 20000, redraw, 0);
        kernelRunUntilIdle();
    }
    static int redraw(long, long, long, long, long, long, long, long, long, long) {
        fp2Handle->updateChanges(fp2Handle, FP2_ALL_CHANGES);
        fp2Handle->signalDisplay(fp2Handle);
        return 0;
    }
};

// Run shows the blank menu with the preset key held off and draws it in
// the key's own task, which runs the test once and leaves for the result
// menu with the preset key back; a drawing by another task while the blank
// menu is up starts nothing.
TEST_F(ServiceTests, RunSelfTestRunsOnlyInTheKeysOwnTask) {
    selfTestSetRow(0, "not run", nullptr);   // the test's first row, once it runs
    menuHandle->menu(menuHandle, MENU_selftest_do_or_quit_Menu);
    menuHandle->pushMenu(menuHandle, MENU_blank_menu);
    redrawInAnotherTask();   // the blank menu drawn by task DISP, no Run asked
    EXPECT_EQ(selfTestRowName(0), "not run");
    menuHandle->popMenu(menuHandle);
    ASSERT_EQ(menuHandle->softkeyAction(menuHandle, 1, FP2_KEY_PRESSED), hap_OK);   // Run
    EXPECT_EQ(top(), MENU_SelfTestTermMenu4);
    EXPECT_TRUE(selfTestWindowShown());
    EXPECT_NE(selfTestRowName(0), "not run");
    EXPECT_FALSE(presetDisabled());
    selfTestSetRow(0, "seen", nullptr);
    menuHandle->pushMenu(menuHandle, MENU_blank_menu);
    fp2Handle->updateChanges(fp2Handle, FP2_ALL_CHANGES);
    fp2Handle->signalDisplay(fp2Handle);   // drawn again in this task: no second run
    redrawInAnotherTask();
    EXPECT_EQ(selfTestRowName(0), "seen");
    menuHandle->popMenu(menuHandle);
    press({77});   // Done
    EXPECT_EQ(top(), MENU_selfTestMenu1);
    EXPECT_FALSE(selfTestWindowShown());
}

// Through the key loop the whole run is one key: Run, then the result menu.
TEST_F(ServiceTests, RunSelfTestThroughTheKeyLoopEndsOnItsResults) {
    menuHandle->menu(menuHandle, MENU_selfTestMenu1);
    press({74, 74});   // Instrument Self Test, Run
    EXPECT_EQ(top(), MENU_SelfTestTermMenu4);
    EXPECT_TRUE(selfTestWindowShown());
    EXPECT_FALSE(presetDisabled());
}

// Bitmap Displays: the patterns, then the result menu, the preset key back.
TEST_F(ServiceTests, BitmapTestEndsOnTheResultMenu) {
    menuHandle->menu(menuHandle, MENU_selfTestMenu1);
    press({76});
    EXPECT_EQ(top(), MENU_SelfTestTermMenu);
    EXPECT_FALSE(presetDisabled());
    press({77});   // Done pops back
    EXPECT_EQ(top(), MENU_selfTestMenu1);
}

// The 10 MHz time base on the trigger output and its note kept while it is
// on; Disable turns it off, lets the note go and returns to page 2.
TEST_F(ServiceTests, TimeBaseOnAndOff) {
    cwStuff = new cwProcessing;   // the trigger control it routes
    keptObjects().push_back(cwStuff);
    menuHandle->menu(menuHandle, MENU_timeBase_Menu);
    press({74});   // Enable 10MHz TB
    EXPECT_EQ(top(), MENU_timeBaseTermMenu);
    EXPECT_TRUE(popUpMgr->dontClearPopUp);
    Qzl_Boolean on = 0;
    diag_bist_10MHz_on_off_q(&on);
    EXPECT_TRUE(on);
    press({77});   // Disable 10MHz TB
    EXPECT_EQ(top(), MENU_selfTestMenu2);
    EXPECT_FALSE(popUpMgr->dontClearPopUp);
    diag_bist_10MHz_on_off_q(&on);
    EXPECT_FALSE(on);
    cwStuff = nullptr;
}

// RTC Battery: its result stands 500 ticks (5 s), then is taken down.
TEST_F(ServiceTests, RtcBatteryResultStandsFiveSeconds) {
    menuHandle->menu(menuHandle, MENU_selfTestMenu1);
    takePopUpRequests();
    const uint64_t start = tickGet64();
    press({77});   // RTC Battery
    EXPECT_GE(tickGet64() - start, 500u);
    const std::vector<std::string> shown = takePopUpRequests();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].rfind("popup " + std::to_string(ATTENTION_TITLE) + "  RTC battery test \n ", 0), 0u) << shown[0];
    EXPECT_EQ(shown[1], "clear");
    EXPECT_EQ(top(), MENU_selfTestMenu1);
}

}  // namespace
