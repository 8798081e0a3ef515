// The interface menus on the instrument's control table: the command-set
// keys and their order, and the GPIB address entry with its Cancel.

#include "qzl/fpanel/fp2.h"
#include "src/common/language_state.h"
#include "src/display/language_switch.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "tests/src/vrex_tabs/panel_fixture.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/support/popup_requests.h"

namespace {

class FpanelInterfaces : public PanelKeys {
protected:
    Qzl_GenericEnum language() { return istReadEnum(IST_lang_mode, 0); }
};

// saveLastLang sees the language in force before the assignment changes it.
TEST_F(FpanelInterfaces, CommandSetKeysNoteTheOldLanguageBeforeAssigning) {
    ASSERT_EQ(language(), LANG_SCPI);
    const int32_t before = lastLang;
    menuHandle->menu(menuHandle, MENU_commandSet);
    press({74});   // " SCPI" while SCPI runs: no change noted
    EXPECT_EQ(language(), LANG_SCPI);
    EXPECT_EQ(lastLang, before);
    press({75});   // " QV 653A": offered, and SCPI noted as the last language
    EXPECT_EQ(top(), MENU_commandSet);
    EXPECT_EQ(language(), LANG_QV653);
    EXPECT_EQ(lastLang, LANG_SCPI);
    const int32_t running = currentLang;
    currentLang = LANG_QV653;   // as once the 653 parser has taken over
    press({74});   // back to SCPI: the 653 language noted
    currentLang = running;
    EXPECT_EQ(language(), LANG_SCPI);
    EXPECT_EQ(lastLang, LANG_QV653);
    press({73});
    EXPECT_EQ(top(), MENU_remote_interfaces2);
}

// The address as the key is pressed is the undo copy: Cancel writes it
// back over whatever came in meanwhile.
TEST_F(FpanelInterfaces, GpibAddressCancelWritesTheUndoCopyBack) {
    ensurePopUpManager();
    ASSERT_EQ(ask("SYST:COMM:GPIB:ADDR 7;:SYST:ERR?"), "+0,\"No error\"");
    menuHandle->menu(menuHandle, MENU_QVIB_menu);
    press({74});   // GPIB Addr
    EXPECT_EQ(top(), MENU_PopUpMenu2);
    ASSERT_EQ(ask("SYST:COMM:GPIB:ADDR 12;:SYST:COMM:GPIB:ADDR?"), "+12");
    press({73});   // Cancel
    EXPECT_EQ(top(), MENU_QVIB_menu);
    EXPECT_EQ(ask("SYST:COMM:GPIB:ADDR?"), "+7");
    EXPECT_EQ(ask("SYST:ERR?"), "+0,\"No error\"");
}

// The warning shows on entering; Cancel only pops the menu, whose leaving
// takes the warning down, and the LAN settings stay as they were.
TEST_F(FpanelInterfaces, LanResetCancelOnlyLeavesItsWarning) {
    ensurePopUpManager();
    ASSERT_EQ(ask("SYST:COMM:LAN:DHCP OFF;:SYST:ERR?"), "+0,\"No error\"");
    menuHandle->menu(menuHandle, MENU_remote_interfaces2);
    takePopUpRequests();
    press({74});   // LAN Reset
    EXPECT_EQ(top(), MENU_netresetConfirmationMenu);
    EXPECT_EQ(takePopUpRequests(),
              std::vector<std::string>{"popup 6  Password and network\nconfig will be restored\nto factory default."
                                       "\nInstrument will Reboot !!!."});
    press({73});   // Cancel
    EXPECT_EQ(top(), MENU_remote_interfaces2);
    EXPECT_EQ(takePopUpRequests(), std::vector<std::string>{"clear"});
    EXPECT_EQ(ask("SYST:COMM:LAN:DHCP?"), "0");
}

}  // namespace
