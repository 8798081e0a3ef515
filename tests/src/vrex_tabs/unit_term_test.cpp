// The unit termination menus on the instrument's table and engine: their
// labels as the engine draws them, the pages of the watts menu, the Cancel
// keys and the time keys that turn a typed value into seconds, read back
// over the command set.
#include <string>
#include <vector>

#include "src/display/undo.h"
#include "tests/src/vrex_tabs/panel_fixture.h"

namespace {

class UnitTerm : public Panel {
protected:
    // A trigger hold-off entry as its menu action opens it: the value saved,
    // the function on the keypad, the given termination menu on top.
    void startHoldOffEntry(const Fp2_MenuData* menu) {
        display_saveCurrentIState(IST_trig_holdoff, nullptr, 0);
        ASSERT_EQ(afHandle->activate(afHandle, AFUN_trigHoldoff, FP2_ROLE_ALL, &fp2_useTables), hap_OK);
        menuHandle->pushMenu(menuHandle, menu);
        ASSERT_EQ(top(), menu);
    }
};

TEST_F(UnitTerm, WattsPagesRelabelAndTheMenuReopensOnTheLastPage) {
    const std::vector<std::string> page1{"Cancel", "mW", "uW", "nW", "W", "1 of 2\\f7("};
    const std::vector<std::string> page2{"Cancel", "kW", "MW", "", "", "2 of 2\\f7("};
    menuHandle->menu(menuHandle, MENU_wattsTempTerminationMenu);
    EXPECT_EQ(labels(), page1);
    press({78});
    EXPECT_EQ(labels(), page2);
    menuHandle->popMenu(menuHandle);
    menuHandle->menu(menuHandle, MENU_wattsTempTerminationMenu);
    EXPECT_EQ(labels(), page2);
    press({78});
    EXPECT_EQ(labels(), page1);
}

TEST_F(UnitTerm, CancelOfTheYScaleEntryPopsTheMenuItsEntryPushedToo) {
    struct Case {
        const char* name;
        const Fp2_MenuData* menu;
        Fp2_AFPtr own;     // the entry that pushed its own menu under this one
        Fp2_AFPtr other;
    };
    for (const Case& c : {Case{"watts", MENU_wattsTempTerminationMenu, AFUN_traceYScaleDiv_W, AFUN_trigHoldoff},
                          Case{"dB", MENU_dBTempTerminationMenu, AFUN_traceYScaleDiv_dB, AFUN_trigHoldoff},
                          Case{"seconds", MENU_secTempTerminationMenu, AFUN_traceXScaleDiv, AFUN_trigHoldoff}}) {
        for (const bool own : {true, false}) {
            SCOPED_TRACE(std::string(own ? "own entry " : "other entry ") + c.name);
            fp2Handle->instPresetInitialize(fp2Handle);
            menuHandle->menu(menuHandle, MENU_System);
            menuHandle->pushMenu(menuHandle, MENU_System2);
            menuHandle->pushMenu(menuHandle, c.menu);
            ASSERT_EQ(afHandle->activate(afHandle, own ? c.own : c.other, FP2_ROLE_ALL, &fp2_useTables), hap_OK);
            takePopUpRequests();
            press({73});
            EXPECT_EQ(top(), own ? MENU_System : MENU_System2);
            EXPECT_EQ(afHandle->getAFPtr(afHandle, 1), nullptr);
            const std::vector<std::string> requests = takePopUpRequests();
            ASSERT_FALSE(requests.empty());
            EXPECT_EQ(requests.back(), "clear");
        }
    }
}

TEST_F(UnitTerm, TimeKeysTurnTheTypedValueIntoSeconds) {
    struct Case {
        const Fp2_MenuData* menu;
        LEX_CHAR key;
        const char* holdOff;
    };
    // The hold-off menu: Cancel, ms, us; the general one: Cancel, s, ms, us,
    // ns.  0.2 us is below the hold-off's least, 1 us: clipped to it.
    for (const Case& c : {Case{MENU_secTerminationTrigHoldoffMenu, 74, "+2.00000000E-004"},
                          Case{MENU_secTerminationTrigHoldoffMenu, 75, "+1.00000000E-006"},
                          Case{MENU_secTerminationMenu, 75, "+2.00000000E-004"},
                          Case{MENU_secTerminationMenu, 76, "+1.00000000E-006"},
                          Case{MENU_secTerminationMenu, 77, "+1.00000000E-006"}}) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(ask("TRIG:HOLD 0.1;*OPC?"), "+1");
        const std::string before = ask("TRIG:HOLD?");
        startHoldOffEntry(c.menu);
        type({0, 16, 2});   // its unit's mantissa
        press({c.key});
        EXPECT_EQ(ask("TRIG:HOLD?"), c.holdOff) << before;
        EXPECT_NE(top(), c.menu);
        afHandle->clearAFStack(afHandle);
    }
}

TEST_F(UnitTerm, SecondsKeyIsGreyedForTheHoldOffAndLeavesItsSavedValue) {
    ASSERT_EQ(ask("TRIG:HOLD 0.1;*OPC?"), "+1");
    const std::string saved = ask("TRIG:HOLD?");
    startHoldOffEntry(MENU_secTerminationMenu);
    EXPECT_EQ(labels()[1], "s");
    EXPECT_EQ(colour(1), 9);
    type({0, 16, 2});
    press({74});
    EXPECT_EQ(ask("TRIG:HOLD?"), saved);
    EXPECT_NE(top(), MENU_secTerminationMenu);
}

TEST_F(UnitTerm, CancelPutsBackTheValueSavedWhenTheEntryBegan) {
    ASSERT_EQ(ask("TRIG:HOLD 0.1;*OPC?"), "+1");
    const std::string saved = ask("TRIG:HOLD?");
    startHoldOffEntry(MENU_secTerminationTrigHoldoffMenu);
    ASSERT_EQ(ask("TRIG:HOLD 0.2;*OPC?"), "+1");
    press({73});
    EXPECT_EQ(ask("TRIG:HOLD?"), saved);
    EXPECT_NE(top(), MENU_secTerminationTrigHoldoffMenu);
}

}  // namespace
