// The system menus' bodies and the settings-screen menus, on the
// instrument's table and engine: which screens are shown and hidden and
// which of their buttons pressed is read from the screens' record, the
// measurement windows from the window record.
#include <memory>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/form_key_handler.h"
#include "sorrel/display/panel_focus.h"
#include "src/fpanel/screen_focus.h"
#include "tests/support/call_trace.h"
#include "src/display/display.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/fpan_windows.h"
#include "tests/src/display/made_display.h"
#include "tests/src/vrex_tabs/menu_channels_fixture.h"
#include "tests/src/vrex_tabs/panel_fixture.h"
#include "tests/support/scoped_global.h"
#include "tests/support/remote_screens_record.h"
#include "tests/support/sorrel_displays_record.h"

namespace {

using System = Panel;

// The second System page's two setting labels mark the setting's value at
// every redraw, whichever way it changed (its key or a remote command), and
// its plain labels stay as they are.
TEST_F(System, SecondPageLabelsFollowTheirSettings) {
    press({68, 78});
    ASSERT_EQ(top(), MENU_System2);
    const std::string on = "\x1b&dB", off = "\x1b&d@";
    // The marked choice, without the spaces the choices are padded with.
    auto marked = [&](int key) {
        const std::string label = labels()[key];
        const std::size_t at = label.find(on);
        if (at == std::string::npos) return label;
        std::string choice = label.substr(at + on.size(), label.find(off) - at - on.size());
        std::erase(choice, ' ');
        return choice;
    };
    const std::vector<std::string> first = labels();
    struct Step {
        const char* command;   // null: the key below pressed
        LEX_CHAR key;
        const char* powerRef;
        const char* mustCal;
    };
    const Step steps[] = {
        {"OUTP:ROSC 0", 0, "Off", nullptr}, {nullptr, 74, "On", nullptr},        {"OUTP:ROSC 0", 0, "Off", nullptr},
        {"CAL1:RCAL 1", 0, "Off", "On"},    {nullptr, 76, "Off", "Off"},         {"CAL1:RCAL 1", 0, "Off", "On"},
        {"OUTP:ROSC 1", 0, "On", "On"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command != nullptr ? s.command : "key");
        if (s.command != nullptr)
            ask(s.command);
        else
            press({s.key});
        EXPECT_EQ(marked(1), s.powerRef);
        if (s.mustCal != nullptr) {
            EXPECT_EQ(marked(3), s.mustCal);
        }
        EXPECT_EQ(labels()[2], first[2]);
        EXPECT_EQ(labels()[5], first[5]);
    }
    EXPECT_EQ(ask("SYST:ERR?"), "+0,\"No error\"");
}

// The meter takes USB sensors on C and D: every branch on it takes its USB
// side.
TEST_F(System, TheZeroCalAndTablesKeysTakeTheirUsbMenus) {
    press({80});
    EXPECT_EQ(top(), MENU_ZeroCalUSBMenu);
    press({68, 75});   // System, Tables
    EXPECT_EQ(top(), MENU_USBTablesMenu);
}

// A form field of a screen whose choice list is open: the home key closes
// the list, as the list box does.
struct OpenListField : CFormKeyHandler {
    bool onGetFocus() override { return true; }
    void onLoseFocus() override {}
    void onSelectKeyPress() override {}
    void onNavHomeKeyPress() override {
        ++homes;
        pCurrentEnumPopup = nullptr;
    }
    int homes = 0;
};

// The screens' record since the last look.
std::vector<std::string> screens() {
    std::vector<std::string> out;
    for (const std::string& m : callTrace_take())
        if (m.find("Window") != std::string::npos || m.find("pressed") != std::string::npos ||
            m.find("screen") != std::string::npos || m.find("defaults") != std::string::npos)
            out.push_back(m);
    return out;
}

class SettingsScreens : public MenuChannels {
protected:
    void SetUp() override {
        MenuChannels::SetUp();
        made = std::make_unique<MadeDisplay>();
        installRemoteScreenRecords();
        if (sorrelDisplays == nullptr) sorrelDisplays = new SorrelDisplaysRecord;   // FPAN's, never freed
        onChannel(CHANNEL_A, kDorritHead, SENS_PEAK);
        menuHandle->clearMenuStack(menuHandle);
        callTrace_take();
    }
    void TearDown() override {
        pCurrentEnumPopup = nullptr;
        pCurrentFormDisplay = nullptr;
        made.reset();
        MenuChannels::TearDown();
    }
    // The channel of the set-up screens, its head and its path.
    void onChannel(channel_t ch, sensor_t head, Qzl_GenericEnum mode) {
        sensors[ch].type = head;
        ASSERT_EQ(IstSafeWriteEnum(IST_inputSettingsChannel, ch, 0), hap_OK);
        ASSERT_EQ(IstSafeWriteEnum(IST_sense_sensorMode, mode, ch), hap_OK);
    }
    void show(const Fp2_MenuData* menu) {
        menuHandle->menu(menuHandle, menu);
        callTrace_take();
    }
    void openList() {
        pCurrentFormDisplay = &field;
        pCurrentEnumPopup = &field;
    }
    std::unique_ptr<MadeDisplay> made;
    OpenListField field;
    ScopedGlobal<ScreenFocus*> focus{screenFocus, &widgetScreenFocus()};
};

// Gates (key 2) and trace set-up (key 3) need a peak-path head; offsets
// (key 4) are there for A and B always, for C and D with a head.
TEST_F(SettingsScreens, SubScreenKeysFollowTheSetUpChannelsHead) {
    struct Row {
        channel_t ch;
        sensor_t head;
        Qzl_GenericEnum mode;
        std::ptrdiff_t gatesAndTrace, offsets;
    };
    const Row rows[] = {
        {CHANNEL_A, kDorritHead, SENS_PEAK, 1, 1}, {CHANNEL_A, kDorritHead, SENS_CW, 0, 1},
        {CHANNEL_B, NO_SENSOR_ID, SENS_PEAK, 0, 1}, {CHANNEL_C, NO_SENSOR_ID, SENS_CW, 0, 0},
        {CHANNEL_D, kUsbHead, SENS_CW, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "channel " << r.ch << " mode " << r.mode);
        onChannel(r.ch, r.head, r.mode);
        EXPECT_EQ(value(W_t_fp_execRet_0), r.gatesAndTrace);
        EXPECT_EQ(value(W_u_fp_execRet_0), r.gatesAndTrace);
        EXPECT_EQ(value(W_v_fp_execRet_0), r.offsets);
    }
    // A greyed key does nothing.
    onChannel(CHANNEL_A, kDorritHead, SENS_CW);
    show(MENU_sorrelInputSettingsMenu);
    press({75, 76});
    EXPECT_EQ(top(), MENU_sorrelInputSettingsMenu);
    EXPECT_EQ(screens(), std::vector<std::string>{});
}

// Each sub-screen takes its button on the channel set-up screen and its
// place; its back key brings the channel set-up screen back over the hidden
// measurement windows.
TEST_F(SettingsScreens, SubScreensOpenThroughTheirButtonsAndGoBack) {
    struct Row {
        LEX_CHAR key;
        const Fp2_MenuData* menu;
        std::vector<std::string> opened, closed;
        const Fp2_MenuData* back;
    };
    const Row rows[] = {
        {75, MENU_sorrelGatesMenu,
         {"hideInputSettingsWindow", "gatesButton pressed", "showTextualGatesSetupWindow"},
         {"hideTextualGatesSetupWindow", "showInputSettingsWindow"}, MENU_sorrelInputSettingsMenu},
        {76, MENU_sorrelAcqnTraceMenu,
         {"hideInputSettingsWindow", "acqTraceButton pressed", "showAcqTraceSetupWindow"},
         {"hideAcqTraceSetupWindow", "showInputSettingsWindow"}, MENU_sorrelInputSettingsMenu},
        {77, MENU_sorrelOffsetsMenu, {"hideInputSettingsWindow", "offsetButton pressed", "showOffsetWindow"},
         {"hideOffsetWindow", "showInputSettingsWindow"}, MENU_sorrelInputSettingsUSBOptionMenu},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        show(MENU_sorrelInputSettingsMenu);
        press({r.key});
        EXPECT_EQ(top(), r.menu);
        EXPECT_EQ(screens(), r.opened);
        EXPECT_FALSE(fpWindows.measWindowsVisible);
        press({73});
        EXPECT_EQ(top(), r.back);
        EXPECT_EQ(screens(), r.closed);
        EXPECT_FALSE(fpWindows.measWindowsVisible);
        menuHandle->clearMenuStack(menuHandle);
    }
}

// Key 0 of a screen's menu with a choice list open only closes the list.
TEST_F(SettingsScreens, BackKeyWithAChoiceListOpenOnlyClosesIt) {
    const Fp2_MenuData* const menus[] = {MENU_sorrelInputSettingsMenu, MENU_sorrelGatesMenu,
                                         MENU_sorrelAcqnTraceMenu, MENU_sorrelOffsetsMenu};
    for (const Fp2_MenuData* menu : menus) {
        show(menu);
        openList();
        const int homes = field.homes;
        press({73});
        EXPECT_EQ(field.homes, homes + 1);
        EXPECT_EQ(pCurrentEnumPopup, nullptr);
        EXPECT_EQ(top(), menu);
        EXPECT_EQ(screens(), std::vector<std::string>{});
        menuHandle->clearMenuStack(menuHandle);
    }
    // Without a list the channel set-up screen goes, with every menu.
    display_hideMeasurementWindows(inputSettingsWindow);
    show(MENU_sorrelInputSettingsMenu);
    press({73});
    EXPECT_EQ(screens(), std::vector<std::string>{"hideInputSettingsWindow"});
    EXPECT_TRUE(fpWindows.measWindowsVisible);
    EXPECT_EQ(top(), MENU_initial_menu);
}

TEST_F(SettingsScreens, ChannelKeyPressesAndShowsTheScreensChannelButton) {
    show(MENU_sorrelInputSettingsMenu);
    fp2Handle->updateChanges(fp2Handle, FP2_ALL_CHANGES);
    fp2Handle->signalDisplay(fp2Handle);
    EXPECT_STREQ(menuHandle->keyData[1].buffer, sorrelDisplays->inputSettingsScreen().channelToggle().getLabel());
    EXPECT_EQ(menuHandle->keyData[1].color, 1);
    press({74});
    EXPECT_EQ(screens(), std::vector<std::string>{"channelToggle pressed"});
    EXPECT_EQ(top(), MENU_sorrelInputSettingsMenu);
}

// Meas Config is greyed (condition 1) without a peak-path head and for the
// heads without a configuration.
TEST_F(SettingsScreens, MeasConfigNeedsAPeakPathHeadWithAConfiguration) {
    struct Row {
        sensor_t head;
        Qzl_GenericEnum mode;
        std::ptrdiff_t greyed;
    };
    const sensor_t virna = {T_SERIES, VIRNA, STD, 0};
    const Row rows[] = {{kDorritHead, SENS_PEAK, 0}, {kDorritHead, SENS_CW, 1}, {kKestoHead, SENS_PEAK, 1},
                        {virna, SENS_PEAK, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.head.type << " mode " << r.mode);
        onChannel(CHANNEL_A, r.head, r.mode);
        EXPECT_EQ(value(W_Q_fp_execRet_0), r.greyed);
    }
    onChannel(CHANNEL_A, kKestoHead, SENS_PEAK);
    show(MENU_System2);
    press({77});
    EXPECT_EQ(top(), MENU_System2);
    EXPECT_EQ(screens(), std::vector<std::string>{});
}

TEST_F(SettingsScreens, MeasConfigScreenWithItsKeys) {
    show(MENU_System2);
    press({77});
    EXPECT_EQ(top(), MENU_MeasConfigMenu);
    EXPECT_EQ(screens(), std::vector<std::string>{"showMeasConfigWindow"});
    EXPECT_FALSE(fpWindows.measWindowsVisible);
    press({74, 75});
    EXPECT_EQ(screens(), (std::vector<std::string>{"meas_channelToggle pressed", "meas config defaults set"}));
    press({73});
    EXPECT_EQ(top(), MENU_System2);
    EXPECT_EQ(screens(), std::vector<std::string>{"hideMeasConfigWindow"});
    EXPECT_TRUE(fpWindows.measWindowsVisible);
}

// Meas Select closes an open list, moves the highlight to the next window
// and shows that window's set-up; key 0 leaves the screen and the menus.
TEST_F(SettingsScreens, MeasSelectMovesToTheNextWindowAndShowsItsSetUp) {
    show(MENU_MeasSetupMenu);
    const window_t before = fpWindows.active_window;
    openList();
    press({74});
    EXPECT_EQ(field.homes, 1);
    EXPECT_NE(fpWindows.active_window, before);
    EXPECT_EQ(screens(), std::vector<std::string>{"showMeasSetupWindow"});
    press({73});
    EXPECT_EQ(screens(), std::vector<std::string>{"hideMeasSetupWindow"});
    EXPECT_TRUE(fpWindows.measWindowsVisible);
    EXPECT_EQ(top(), MENU_initial_menu);
}

// "Exit" restores the measurement windows only for a trigger menu's exit.
TEST_F(SettingsScreens, ExitRestoresOnlyWithTheTriggerMenusCargo) {
    for (const bool trigger : {false, true}) {
        SCOPED_TRACE(trigger);
        display_hideMeasurementWindows(sorrelWindow);
        menuHandle->setMenuCargo(menuHandle, MENU_sorrelExitMenu,
                                 trigger ? reinterpret_cast<std::ptrdiff_t>(MENU_TriggerMenu) : 0);
        menuHandle->menu(menuHandle, MENU_initial_menu);
        show(MENU_sorrelExitMenu);
        press({78});
        EXPECT_EQ(top(), MENU_initial_menu);
        EXPECT_EQ(fpWindows.measWindowsVisible, trigger);
    }
    menuHandle->setMenuCargo(menuHandle, MENU_sorrelExitMenu, 0);
}

// The system menu's keys: the remote-interfaces screen and its pages, the
// save/recall and error-list screens in its place.
TEST_F(SettingsScreens, SystemMenuKeysShowTheirScreens) {
    show(MENU_System);
    press({74});
    EXPECT_EQ(top(), MENU_remote_interfaces);
    EXPECT_EQ(screens(), std::vector<std::string>{"showSystemRemoteInterfacesWindow"});
    EXPECT_FALSE(fpWindows.measWindowsVisible);
    struct Row {
        LEX_CHAR key;
        const Fp2_MenuData* menu;
        const char* shown;
    };
    const Row pages[] = {{74, MENU_network_dhcp, "showSystemRemoteInterfacesDhcpWindow"},
                         {75, MENU_network_autoip, "showSystemRemoteInterfacesAutoIpWindow"},
                         {76, MENU_network_manual, "showSystemRemoteInterfacesManualWindow"}};
    for (const Row& r : pages) {
        SCOPED_TRACE(r.key);
        show(MENU_remote_interfaces);
        press({r.key});
        EXPECT_EQ(top(), r.menu);
        EXPECT_EQ(screens(), (std::vector<std::string>{"hideSystemRemoteInterfacesWindow", r.shown}));
        EXPECT_FALSE(fpWindows.measWindowsVisible);
    }
    show(MENU_remote_interfaces);
    press({73});
    EXPECT_EQ(top(), MENU_System);
    EXPECT_EQ(screens(), std::vector<std::string>{"hideSystemRemoteInterfacesWindow"});
    EXPECT_TRUE(fpWindows.measWindowsVisible);
    // A list open on the screen: the key closes it (the table has already
    // gone back to the system menu).
    show(MENU_remote_interfaces);
    openList();
    press({73});
    EXPECT_EQ(field.homes, 1);
    EXPECT_EQ(screens(), std::vector<std::string>{});

    show(MENU_System);
    press({77});
    EXPECT_EQ(top(), MENU_ErrorsMenu);
    EXPECT_EQ(screens(), std::vector<std::string>{"hideSystemRemoteInterfacesWindow"});
    EXPECT_FALSE(fpWindows.measWindowsVisible) << "the error list over the measurement windows";
}

}  // namespace
