// The instrument's control table run by the engine the framework manager
// opened on it, with the instrument's evaluator and state: keys go in as
// the key loop reads them, and what they change is read back over the
// command set.

#include "qzl/fpanel/fp2.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "tests/src/vrex_tabs/panel_fixture.h"
#include "tests/support/popup_requests.h"

namespace {

using FpanelKeys = PanelKeys;

TEST_F(FpanelKeys, TheInitialMenuIsOnTopAfterStartAndAfterAPreset) {
    ASSERT_NE(fp2Handle, nullptr);
    EXPECT_EQ(top(), MENU_initial_menu);
    press({'D'});
    EXPECT_EQ(top(), MENU_System);
    fp2Handle->instPresetInitialize(fp2Handle);
    EXPECT_EQ(top(), MENU_initial_menu);
}

TEST_F(FpanelKeys, SystemKeyAndItsPageKey) {
    const Fp2_Hardkey* keys = inst_fpanel->hardkeys;
    const Fp2_Hardkey* end = keys + inst_fpanel->numHardkeys;
    EXPECT_EQ(std::find_if(keys, end, [](const Fp2_Hardkey& k) { return k.keyCode == 100; }), end);
    press({100});   // no hard key: a typed character for an active function, none here
    EXPECT_EQ(top(), MENU_initial_menu);
    press({68});
    EXPECT_EQ(top(), MENU_System);
    press({78});
    EXPECT_EQ(top(), MENU_System2);
    press({78});
    EXPECT_EQ(top(), MENU_System);
    press({78, 73});   // the back key of the second page
    EXPECT_EQ(top(), MENU_initial_menu);
}

TEST_F(FpanelKeys, SecondSystemPageStepsItsTwoSettingsThroughTheEvaluator) {
    ASSERT_EQ(ask("OUTP:ROSC?"), "0");
    const std::string mustCal = ask("CAL1:RCAL?");
    press({68, 78, 74});
    EXPECT_EQ(top(), MENU_System2);
    EXPECT_EQ(ask("OUTP:ROSC?"), "1");
    press({74});
    EXPECT_EQ(ask("OUTP:ROSC?"), "0");
    press({76});
    EXPECT_NE(ask("CAL1:RCAL?"), mustCal);
    press({76});
    EXPECT_EQ(ask("CAL1:RCAL?"), mustCal);
    EXPECT_EQ(ask("SYST:ERR?"), "+0,\"No error\"");
}

// A branch takes its false side when its condition does not hold: the USB
// tables' channel C key goes on only with a sensor on C, and none is.
TEST_F(FpanelKeys, ABranchWhoseConditionFailsTakesItsFalseSide) {
    press({68, 75, 75});
    EXPECT_EQ(top(), MENU_USBTablesMenu);
}

// The name entry of the save/recall menu and its Cancel, whose leaving runs
// the shared entry clean-up.
TEST_F(FpanelKeys, LeavingAnEntryMenuTakesThePopUpDownAndEmptiesTheStack) {
    ensurePopUpManager();
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "pop-up held" : "pop-up free");
        fp2Handle->instPresetInitialize(fp2Handle);
        press({68, 76, 76});   // System, Save/Recall, Edit Name
        ASSERT_EQ(top(), MENU_SaveRecall_EditFilenameTerminationMenu);
        ASSERT_EQ(afHandle->getAFPtr(afHandle, 1), AFUN_editFileName);
        takePopUpRequests();
        popUpMgr->dontClearPopUp = held;
        press({73});   // Cancel
        EXPECT_EQ(top(), MENU_Save_Recall);
        EXPECT_EQ(afHandle->getAFPtr(afHandle, 1), held ? AFUN_editFileName : nullptr);
        EXPECT_EQ(takePopUpRequests(), held ? std::vector<std::string>{} : std::vector<std::string>{"clear"});
        popUpMgr->dontClearPopUp = false;
    }
}

TEST_F(FpanelKeys, ASelectorNotWrittenAnswersTheFirstWindow) {
    ASSERT_EQ(ask("CALC1:LIM:STAT?"), "0");
    menuHandle->menu(menuHandle, MENU_CalcLimitsMenu);
    press({74});   // "Limits": the next value of the active window's limit state
    EXPECT_EQ(ask("CALC1:LIM:STAT?"), "1");
    EXPECT_EQ(ask("CALC2:LIM:STAT?"), "0");
}

}  // namespace
