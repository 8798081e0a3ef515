// The key-press callout on the engine and the display as start-up makes
// them: which keys it consumes, and what it does to the screens and menus
// before it lets a key through.
#include <gtest/gtest.h>

#include "src/display/tracectrlwnd.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/keyboard/kbd_drv.h"
#include "src/scpi/system_cmds.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/qzl/callbacks/callout_fixture.h"
#include "tests/support/output_capture.h"
#include "tests/support/scoped_global.h"
#include "tests/support/remote_screens_record.h"
#include "tests/support/sorrel_displays_record.h"

#include "tests/support/screen_slot_spy.h"

namespace {

constexpr Qzl_Int16 HARD_MENU_KEYS[] = {68, 69, 70, 71, 72, 79, 80};
constexpr Qzl_Int16 CURSOR_KEYS[] = {93, 94, 95, 96, 97};

class KeyPress : public Callouts {
protected:
    void SetUp() override {
        Callouts::SetUp();
        installRemoteScreenRecords();
        ScreenSlotSpy::watch(display->tagsWnd);
        sorrelDisplays = &screens_;
    }
    void TearDown() override {
        sorrelDisplays = nullptr;
        Callouts::TearDown();
    }
    SorrelDisplaysRecord screens_;
};

TEST_F(KeyPress, KeyClassesByCode) {
    const struct {
        Qzl_Int16 from, to;
        int type;
    } ranges[] = {{73, 78, SOFTKEY},       {98, 98, PRESET_KEY},     {65, 65, LOCAL_KEY},
                  {68, 72, HARD_MENU_KEY}, {79, 80, HARD_MENU_KEY},  {66, 67, HARD_NON_MENU_KEY},
                  {93, 97, CURSOR_KEY},    {115, 130, DUMMY_SKEY},   {81, 92, SOFTKEY},
                  {131, 136, SOFTKEY},     {0, 0, SOFTKEY}};
    for (const auto& r : ranges)
        for (Qzl_Int16 k = r.from; k <= r.to; ++k) EXPECT_EQ(keyType(k), r.type) << k;
}

TEST_F(KeyPress, AnEmptyBufferIsConsumedAndOnTheInitialMenuEveryKeyPasses) {
    EXPECT_TRUE(consumed(127));
    for (Qzl_Int16 k : {65, 66, 67, 68, 73, 93, 98, 115}) EXPECT_FALSE(consumed(k)) << k;
}

// The keyboard stream's read of an empty fifo (its first at start-up finds
// one) is no key: consumed, and nothing logged of it at any log level.
TEST_F(KeyPress, AnEmptyReadIsNoKeyAndLogsNothing) {
    ScopedGlobal everything(v1printfLogThresholdLevel, int32_t(logLevelON));
    OutputCapture output;
    EXPECT_TRUE(consumed(KBD_NO_KEY));
    EXPECT_EQ(output.log(), "");
    EXPECT_EQ(output.console(), "");
}

TEST_F(KeyPress, TheRemoteLockOutConsumesEveryKeyLocalIncluded) {
    writeFpState(RWLOCK);
    for (Qzl_Int16 k : {65, 68, 73, 93, 98}) EXPECT_TRUE(consumed(k)) << k;
    writeFpState(FP_LOCAL);
    EXPECT_FALSE(consumed(65));
}

// In remote the first key only takes the blank screen down and disables the
// keyboard; then Local passes and so do the others.
TEST_F(KeyPress, RemoteWithTheBlankScreenUpTheKeyTakesItDown) {
    display->instDisp_state = InstState_Remote;
    display->keyboard->enable(display->keyboard);
    display_activateBlankScreen();
    ASSERT_TRUE(display->blank_scr_activated);
    EXPECT_TRUE(consumed(68));
    EXPECT_FALSE(display->blank_scr_activated);
    EXPECT_TRUE(display->keyboard->disabled.load());
    EXPECT_FALSE(consumed(65));
    EXPECT_FALSE(consumed(68));
}

// A hard menu key on a settings screen closes it, restores the measurement
// windows and empties the menu stack before the engine runs the key.
TEST_F(KeyPress, AHardMenuKeyClosesASettingsScreen) {
    const struct {
        const Fp2_MenuData* const* menu;
        const char* hide;
    } screens[] = {{&MENU_sorrelInputSettingsMenu, "hideInputSettingsWindow"},
                   {&MENU_sorrelInputSettingsUSBOptionMenu, "hideInputSettingsWindow"},
                   {&MENU_commandSet, "hideSystemRemoteInterfacesWindow"},
                   {&MENU_network_dhcp, "hideSystemRemoteInterfacesDhcpWindow"},
                   {&MENU_connection_usb, "hideSystemRemoteInterfacesUsbWindow"},
                   {&MENU_MeasConfigMenu, "hideMeasConfigWindow"},
                   {&MENU_sorrelOffsetsMenu, "hideOffsetWindow"}};
    for (const auto& s : screens) {
        show(MENU_GateMenu);
        show(*s.menu);
        fpWindows.measWindowsVisible = false;
        callTrace_take();
        EXPECT_FALSE(consumed(70)) << s.hide;
        EXPECT_EQ(recorded("Window"), std::vector<std::string>{s.hide});
        EXPECT_TRUE(fpWindows.measWindowsVisible) << s.hide;
        EXPECT_EQ(top(), MENU_initial_menu) << s.hide;
        // Its softkeys and cursor keys pass, other keys do nothing.
        show(*s.menu);
        EXPECT_FALSE(consumed(74));
        EXPECT_FALSE(consumed(95));
        EXPECT_TRUE(consumed(66));
        EXPECT_TRUE(recorded("Window").empty());
    }
}

TEST_F(KeyPress, CursorKeysOnTheErrorListAreConsumedOnSaveRecallTheyPass) {
    for (Qzl_Int16 k : CURSOR_KEYS) {
        show(MENU_ErrorsMenu);
        EXPECT_TRUE(consumed(k)) << k;
        show(MENU_Save_Recall);
        EXPECT_FALSE(consumed(k)) << k;
    }
    // A hard menu key closes the error list.
    show(MENU_ErrorsMenu);
    velloch_show(listWindows.errorListWindow);
    EXPECT_FALSE(consumed(69));
    EXPECT_TRUE(hidden(listWindows.errorListWindow));
}

TEST_F(KeyPress, ThePresetScreenConsumesHardMenuKeys) {
    show(MENU_presetTerminationMenu);
    for (Qzl_Int16 k : HARD_MENU_KEYS) EXPECT_TRUE(consumed(k)) << k;
    for (Qzl_Int16 k : {98, 73, 74, 93, 65}) EXPECT_FALSE(consumed(k)) << k;
    EXPECT_TRUE(consumed(66));
    EXPECT_TRUE(consumed(67));
}

// The display-format key on a zoomed tags screen goes to the full trace and
// keeps the menu to come back to; there only the back key among the
// softkeys passes, and the format key returns to the tags menu's cargo.
TEST_F(KeyPress, TheFormatKeyTakesAZoomedTagsScreenToTheFullTrace) {
    fullTraceWnd_setGateCtrl(display->fullTraceWnd, false);
    fpWindows.active_window = LOWER_WINDOW;
    fpWindows.traceFeed[1] = TRACE_FEED_CHB;
    menuHandle->setMenuCargo(menuHandle, MENU_TagsMenu, reinterpret_cast<std::ptrdiff_t>(MENU_GateMenu));
    show(MENU_TagsMenu);
    display->zoomedTrace = true;
    EXPECT_TRUE(consumed(67));
    EXPECT_EQ(recorded("Wnd"), (std::vector<std::string>{"tagsWnd hide 0"}));
    EXPECT_TRUE(display->fullTraceWnd->isVisible);
    EXPECT_EQ(display->fullTraceWnd->channel, CHANNEL_B);
    EXPECT_FALSE(display->zoomedTrace);
    EXPECT_TRUE(display->fullTrace);
    EXPECT_EQ(fpWindows.displayFormat, FULL_SCR);
    EXPECT_EQ(top(), MENU_fullTraceMenu);
    EXPECT_EQ(menuHandle->getMenuCargo(menuHandle, MENU_fullTraceMenu), reinterpret_cast<std::ptrdiff_t>(MENU_TagsMenu));
    EXPECT_TRUE(hidden(fpWindows.softkeysWindow));

    EXPECT_TRUE(consumed(74));
    EXPECT_FALSE(consumed(73));
    EXPECT_FALSE(consumed(95));
    EXPECT_TRUE(consumed(67));
    EXPECT_TRUE(display->fullTraceWnd->gateCtrl);
    EXPECT_FALSE(display->fullTraceWnd->isVisible);
    EXPECT_FALSE(display->fullTrace);
    EXPECT_EQ(top(), MENU_GateMenu);
    EXPECT_FALSE(hidden(fpWindows.softkeysWindow));
}

// With the tags screen not zoomed the format key goes back to the initial menu.
TEST_F(KeyPress, TheFormatKeyOnAnUnzoomedTagsScreenLeavesIt) {
    show(MENU_TagsMenu);
    EXPECT_TRUE(consumed(67));
    EXPECT_EQ(recorded("Wnd"), std::vector<std::string>{"tagsWnd hide 1"});
    EXPECT_EQ(top(), MENU_initial_menu);
}

// A key on the secure blank screen starts the password attempt, but not the
// first one after start-up, nor during the lock-out.
TEST_F(KeyPress, AKeyOnTheSecureBlankScreenStartsThePasswordAttempt) {
    display->sec_blank_scr_activated = true;
    display->sec_blank_at_init = true;
    EXPECT_TRUE(consumed(70));
    EXPECT_FALSE(display->sec_blank_at_init);
    EXPECT_EQ(top(), MENU_initial_menu);
    velloch_hide(fpWindows.softkeysWindow);
    EXPECT_TRUE(consumed(70));
    EXPECT_EQ(top(), MENU_secureBlankDeactPasswordAttemptMenu);
    EXPECT_EQ(afHandle->getAFPtr(afHandle, 1), AFUN_secureBlankDeactPasswdAttempt);
    EXPECT_FALSE(hidden(fpWindows.softkeysWindow));
    // In remote too (but Local passes there only without the lock).
    display->instDisp_state = InstState_Remote;
    EXPECT_TRUE(consumed(65));
}

// Under a pop-up softkeys pass, cursor keys only while a name or a trace
// scale is edited, Preset keeps the entry and passes; the rest is consumed.
TEST_F(KeyPress, UnderAPopUpOnlySoftkeysAndPresetPass) {
    setPopUpShown(true);
    EXPECT_FALSE(consumed(74));
    EXPECT_TRUE(consumed(95));
    EXPECT_TRUE(consumed(68));
    afHandle->activate(afHandle, AFUN_secureBlank, 7, &fp2_useTables);
    prePresetState.fullScreen = listWindows.errorListWindow;
    velloch_show(listWindows.errorListWindow);
    EXPECT_FALSE(consumed(98));
    EXPECT_EQ(prePresetState.afun, AFUN_secureBlank);
    EXPECT_TRUE(hidden(listWindows.errorListWindow));
    // An edit pop-up lets the cursor keys through.
    setPopUpShown(false);
    popUpMgr->push(popUpMgr, popUpMgr->getPopUp(popUpMgr, EDIT_POPUP_WND));
    EXPECT_FALSE(consumed(95));
    setPopUpShown(false);
}

}  // namespace
