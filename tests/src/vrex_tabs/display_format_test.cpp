// The display-format, display-type and units menus, the analog scaling's
// maximum and minimum entries and the watts termination pages, on the
// instrument's table and engine; settings read back over the command set.
#include <memory>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "qzl/core/mcat.h"
#include "src/display/display.h"
#include "src/display/popupmgr.h"
#include "src/meas/meas_state.h"
#include "tests/src/display/made_display.h"
#include "tests/src/vrex_tabs/panel_fixture.h"

namespace {

class DisplayFormat : public Panel {
protected:
    void SetUp() override {
        Panel::SetUp();
        made = std::make_unique<MadeDisplay>();
    }
    void TearDown() override {
        made.reset();
        Panel::TearDown();
    }
    std::string title() { return afHandle->getTitle(afHandle, keypadAF()); }
    // Display, its second page, Analog Scaling, then Max or Min.
    void analogEntry(bool max) {
        press({72, 78, 74});
        ASSERT_EQ(top(), MENU_AnalogLimitsMenu);
        press({LEX_CHAR(max ? 74 : 75)});
    }
    std::unique_ptr<MadeDisplay> made;
};

TEST_F(DisplayFormat, MainMenuKeysLeaveTheExpandedAndFullScreenViews) {
    for (const LEX_CHAR key : {68, 70, 72}) {
        SCOPED_TRACE(key);
        for (const displayFormat_t format : {EXPANDED, FULL_SCR}) {
            display_setDisplayFormat(format);
            display->zoomedTrace = display->fullTrace = true;
            press({key});
            EXPECT_EQ(fpWindows.displayFormat, WINDOWED);
            EXPECT_FALSE(display->zoomedTrace);
            EXPECT_FALSE(display->fullTrace);
        }
    }
    // Leaving a zoomed or full trace view shows the initial menu over the
    // key's own; from the plain windowed view the key's menu stays.
    EXPECT_EQ(top(), MENU_initial_menu);
    press({72});
    EXPECT_EQ(top(), MENU_DisplayFormatMenu);
}

TEST_F(DisplayFormat, DisplayTypeKeysAreGreyedAndInertOutsideTheWindowedFormat) {
    ASSERT_EQ(ask("DISP:WIND1:FORM?"), "DIG");
    for (const displayFormat_t format : {EXPANDED, FULL_SCR}) {
        SCOPED_TRACE(format);
        display_setDisplayFormat(format);
        menuHandle->menu(menuHandle, MENU_DisplayTypeMenu);
        labels();
        for (int key = 1; key <= 3; ++key) EXPECT_EQ(colour(key), 9) << key;
        press({76});   // analog
        EXPECT_EQ(ask("DISP:WIND1:FORM?"), "DIG");
        display_setDisplayFormat(WINDOWED);
        menuHandle->popMenu(menuHandle);
    }
    menuHandle->menu(menuHandle, MENU_DisplayTypeMenu);
    labels();
    EXPECT_EQ(colour(3), 1);
    press({76});
    EXPECT_EQ(ask("DISP:WIND1:FORM?"), "ANAL");
}

TEST_F(DisplayFormat, UnitsKeysOfARatioAreDbAndPercent) {
    menuHandle->menu(menuHandle, MENU_dBm_wattsMenu);
    labels();
    EXPECT_EQ((std::vector<Qzl_Int32>{colour(1), colour(2), colour(3), colour(4)}), (std::vector<Qzl_Int32>{1, 1, 9, 9}));
    ASSERT_EQ(ask("CALC1:REL:STAT ON;*OPC?"), "+1");
    labels();
    EXPECT_EQ((std::vector<Qzl_Int32>{colour(1), colour(2), colour(3), colour(4)}), (std::vector<Qzl_Int32>{9, 9, 1, 1}));
}

TEST_F(DisplayFormat, AnalogMaximumInDbmIsTypedIntoTheAnalogFunction) {
    ASSERT_EQ(ask("DISP:WIND1:FORM ANAL;*OPC?"), "+1");
    analogEntry(true);
    EXPECT_EQ(top(), MENU_dbmTerminationMenu);
    ASSERT_EQ(keypadAF(), AFUN_anaMax);
    type({1, 0});
    press({74});   // " dBm"
    EXPECT_EQ(ask("DISP:WIND1:ANAL:UPP?"), "+1.00000000E+001");
    EXPECT_EQ(top(), MENU_AnalogLimitsMenu);
    EXPECT_EQ(ask("SYST:ERR?"), "+0,\"No error\"");
}

TEST_F(DisplayFormat, LinearEntriesAreTitledByTheCatalogueLanguageAndCancelRestoresEnglish) {
    ASSERT_EQ(ask("DISP:WIND1:FORM ANAL;:UNIT1:POW W;*OPC?"), "+1");
    const std::string upper = ask("DISP:WIND1:ANAL:UPP?");
    for (const bool max : {true, false}) {
        SCOPED_TRACE(max ? "Max" : "Min");
        analogEntry(max);
        EXPECT_EQ(top(), MENU_wattsTerminationMenu);
        ASSERT_EQ(keypadAF(), AFUN_afun_linear_editing);
        EXPECT_EQ(title(), max ? " Meter Maximum " : " Meter Minimum ");
        type({3});
        press({73});   // Cancel
        EXPECT_NE(top(), MENU_wattsTerminationMenu);
        EXPECT_EQ(std::string(afHandle->getTitle(afHandle, AFUN_afun_linear_editing)), " hello ");
    }
    EXPECT_EQ(ask("DISP:WIND1:ANAL:UPP?"), upper);
}

TEST_F(DisplayFormat, WattsPageKeysHandTheEntryOverAndCancelOnPageTwoLeavesBoth) {
    ASSERT_EQ(ask("DISP:WIND1:FORM ANAL;:UNIT1:POW W;*OPC?"), "+1");
    analogEntry(true);
    ASSERT_EQ(top(), MENU_wattsTerminationMenu);
    takePopUpRequests();
    press({78});   // "1 of 2"
    EXPECT_EQ(top(), MENU_wattsTerminationMenu2);
    EXPECT_EQ(keypadAF(), AFUN_afun_linear_editing);
    EXPECT_FALSE(popUpMgr->dontClearPopUp);
    press({78});   // "2 of 2"
    EXPECT_EQ(top(), MENU_wattsTerminationMenu);
    EXPECT_EQ(keypadAF(), AFUN_afun_linear_editing);
    EXPECT_EQ(takePopUpRequests(), std::vector<std::string>{});
    press({78, 73});   // page 2, Cancel
    EXPECT_EQ(top(), MENU_AnalogLimitsMenu);
    EXPECT_EQ(keypadAF(), nullptr);
}

TEST_F(DisplayFormat, ResolutionAndUnitsKeysOfTheDisplayMenu) {
    ASSERT_EQ(ask("DISP:WIND1:NUM1:RES 4;*OPC?"), "+1");
    press({72, 76});   // Display, Resolution: the next one, wrapped
    EXPECT_EQ(ask("DISP:WIND1:NUM1:RES?"), "+1");
    press({72, 77, 75});   // Display, Units, W
    EXPECT_EQ(ask("UNIT1:POW?"), "W");
    EXPECT_EQ(ask("SYST:ERR?"), "+0,\"No error\"");
}

// The keypad's codes: 87 one, 91 zero, 92 the point, 84 five (84 and 85
// are 5 and 4), 90 minus on an empty entry.
TEST_F(DisplayFormat, AnalogLimitsTypedOnTheKeypadInDbm) {
    ASSERT_EQ(ask("DISP:WIND1:FORM ANAL;*OPC?"), "+1");
    analogEntry(true);
    press({87, 91, 74});   // "1", "0", " dBm"
    EXPECT_EQ(ask("DISP:WIND1:ANAL:UPP?"), "+1.00000000E+001");
    analogEntry(false);
    press({90, 87, 92, 84, 74});   // "-1.5", " dBm"
    EXPECT_EQ(ask("DISP:WIND1:ANAL:LOW?"), "-1.50000000E+000");
    EXPECT_EQ(ask("SYST:ERR?"), "+0,\"No error\"");
}

// The watts pages' multiplier keys: the typed number in the key's unit is
// set in watts, as the command set sets it; a value above the setting's
// maximum leaves the entry and its menu in place; Cancel leaves the old value.
TEST_F(DisplayFormat, AnalogMaximumInMilliwattsIsSetInWatts) {
    ASSERT_EQ(ask("DISP:WIND1:FORM ANAL;:UNIT1:POW W;*OPC?"), "+1");
    analogEntry(true);
    ASSERT_EQ(top(), MENU_wattsTerminationMenu);
    press({89, 74});   // "3", "mW"
    EXPECT_EQ(ask("DISP:WIND1:ANAL:UPP?"), "+3.00000000E-003");
    EXPECT_EQ(top(), MENU_AnalogLimitsMenu);
    EXPECT_EQ(ask("SYST:ERR?"), "+0,\"No error\"");

    const Qzl_Float64 maximum = istReadF64(IST_disp_wind_met_upp_max, 0);
    ASSERT_EQ(IstSafeWriteFloat64(IST_disp_wind_met_upp_max, 0.5, 0), hap_OK);
    analogEntry(true);
    press({81, 91, 91, 74});   // "700", "mW": above the maximum
    EXPECT_EQ(top(), MENU_wattsTerminationMenu);
    EXPECT_EQ(ask("DISP:WIND1:ANAL:UPP?"), "+3.00000000E-003");
    press({73});   // Cancel
    EXPECT_EQ(top(), MENU_AnalogLimitsMenu);
    EXPECT_EQ(keypadAF(), nullptr);
    EXPECT_EQ(ask("DISP:WIND1:ANAL:UPP?"), "+3.00000000E-003");
    IstSafeWriteFloat64(IST_disp_wind_met_upp_max, maximum, 0);
}

}  // namespace
