// The interface menus on the instrument's control table: the command-set
// keys and their order, the GPIB address entry with its Cancel, the error
// list's keys and the settings screens' key 0.

#include <string>
#include <vector>

#include "qzl/fpanel/fp2.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/form_key_handler.h"
#include "sorrel/display/panel_focus.h"
#include "src/fpanel/screen_focus.h"
#include "tests/support/call_trace.h"
#include "src/fpanel/fpan_screens.h"
#include "src/common/language_state.h"
#include "src/display/language_switch.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "tests/src/vrex_tabs/panel_fixture.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/support/popup_requests.h"
#include "tests/support/scoped_global.h"
#include "tests/support/remote_screens_record.h"
#include "tests/support/sorrel_displays_record.h"

namespace {

class FpanelInterfaces : public PanelKeys {
protected:
    Qzl_GenericEnum language() { return istReadEnum(IST_lang_mode, 0); }
    ScopedGlobal<ScreenFocus*> focus{screenFocus, &widgetScreenFocus()};   // as start-up hands it over
    RemoteScreenRecords remoteScreens;
};

// saveLastLang sees the language in force before the assignment changes it.
TEST_F(FpanelInterfaces, CommandSetKeysNoteTheOldLanguageBeforeAssigning) {
    ASSERT_EQ(language(), LANG_SCPI);
    const int32_t before = languageState().lastLang;
    menuHandle->menu(menuHandle, MENU_commandSet);
    press({74});   // " SCPI" while SCPI runs: no change noted
    EXPECT_EQ(language(), LANG_SCPI);
    EXPECT_EQ(languageState().lastLang, before);
    press({75});   // " QV 653A": offered, and SCPI noted as the last language
    EXPECT_EQ(top(), MENU_commandSet);
    EXPECT_EQ(language(), LANG_QV653);
    EXPECT_EQ(languageState().lastLang, LANG_SCPI);
    const int32_t running = languageState().currentLang;
    languageState().currentLang = LANG_QV653;   // as once the 653 parser has taken over
    press({74});   // back to SCPI: the 653 language noted
    languageState().currentLang = running;
    EXPECT_EQ(language(), LANG_SCPI);
    EXPECT_EQ(languageState().lastLang, LANG_QV653);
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

// Each Next takes one entry off the queue the remote error query reads;
// Clear Errors empties it; Done leaves for the System menu.
TEST_F(FpanelInterfaces, ErrorListKeysTakeFromTheRemoteQueue) {
    ensurePopUpManager();
    ask("FOO:BAR");
    ask("FOO:BAR");
    ask("FOO:BAR");
    menuHandle->menu(menuHandle, MENU_ErrorsMenu);
    press({75});   // Next: the first of three
    EXPECT_EQ(errors(), (std::vector<int>{-113, -113}));
    ask("FOO:BAR");
    ask("FOO:BAR");
    press({74});   // Clear Errors
    EXPECT_EQ(ask("SYST:ERR?"), "+0,\"No error\"");
    press({77});   // Done
    EXPECT_EQ(top(), MENU_System);
}

// A choice list of the screen, as the settings screens open one: its field
// counts the home keys it is given.
class OpenList final : public CFormKeyHandler {
public:
    tSorrelEvent onEvent(tSorrelEvent e) override { return e; }
    bool onGetFocus() override { return true; }
    void onLoseFocus() override {}
    void onSelectKeyPress() override {}
    void onNavHomeKeyPress() override { ++homes; }
    int homes = 0;
};

// The settings screens' shows and hides the call trace noted since last asked.
std::vector<std::string> screenSteps() {
    std::vector<std::string> steps;
    for (const std::string& s : callTrace_take())
        if (s.find("RemoteInterfaces") != std::string::npos) steps.push_back(s);
    return steps;
}

struct ScreenExit {
    const char* name;
    const Fp2_MenuData* const* from;
    const Fp2_MenuData* const* back;
    const char* hidden;
};

// Key 0 of a LAN or USB screen: with a choice list open it only closes the
// list; then it hides the screen, shows the summary and its menu.
TEST_F(FpanelInterfaces, SettingsScreenKeyZeroClosesAnOpenListFirst) {
    const ScreenExit exits[] = {
        {"dhcp", &MENU_network_dhcp, &MENU_remote_interfaces, "hideSystemRemoteInterfacesDhcpWindow"},
        {"autoip", &MENU_network_autoip, &MENU_remote_interfaces, "hideSystemRemoteInterfacesAutoIpWindow"},
        {"manual", &MENU_network_manual, &MENU_remote_interfaces, "hideSystemRemoteInterfacesManualWindow"},
        {"usb", &MENU_connection_usb, &MENU_remote_interfaces2, "hideSystemRemoteInterfacesUsbWindow"},
    };
    ensurePopUpManager();
    SorrelDisplaysRecord screens;
    SorrelDisplays* const kept = sorrelDisplays;
    sorrelDisplays = &screens;
    for (const ScreenExit& e : exits) {
        SCOPED_TRACE(e.name);
        menuHandle->menu(menuHandle, *e.from);
        OpenList list;
        pCurrentEnumPopup = &list;
        pCurrentFormDisplay = &list;
        callTrace_take();
        press({73});
        EXPECT_EQ(list.homes, 1);
        EXPECT_EQ(top(), *e.from);
        EXPECT_EQ(screenSteps(), std::vector<std::string>{});
        pCurrentEnumPopup = nullptr;
        pCurrentFormDisplay = nullptr;
        press({73});
        EXPECT_EQ(list.homes, 1);
        EXPECT_EQ(top(), *e.back);
        const std::vector<std::string> expected{e.hidden, "showSystemRemoteInterfacesWindow"};
        EXPECT_EQ(screenSteps(), expected);
    }
    sorrelDisplays = kept;
}

// USB Connection: the summary goes, the measurement windows give way to the
// USB screen, which its key 0 leaves for the summary again.
TEST_F(FpanelInterfaces, UsbConnectionShowsItsScreenInPlaceOfTheSummary) {
    ensurePopUpManager();
    SorrelDisplaysRecord screens;
    SorrelDisplays* const kept = sorrelDisplays;
    sorrelDisplays = &screens;
    menuHandle->menu(menuHandle, MENU_remote_interfaces2);
    callTrace_take();
    press({75});   // USB Connection
    EXPECT_EQ(top(), MENU_connection_usb);
    const std::vector<std::string> expected{"hideSystemRemoteInterfacesWindow", "showSystemRemoteInterfacesUsbWindow"};
    EXPECT_EQ(screenSteps(), expected);
    sorrelDisplays = kept;
}

}  // namespace
