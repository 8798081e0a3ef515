// The preset screen's menus on the instrument's control table: the item
// labels, Confirm, Cancel putting back the view the preset key interrupted,
// and the recall's Confirm.

#include <string>
#include <vector>

#include "include/channel.h"
#include "qzl/fpanel/fp2.h"
#include "sorrel/basic/simple_string_obj.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/panel_focus.h"
#include "src/fpanel/screen_focus.h"
#include "tests/support/call_trace.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/panel_services.h"
#include "src/meas/reset.h"
#include "src/meas/sensor.h"
#include "src/display/pre_preset_state.h"
#include "src/display/velloch.h"
#include "src/display/velloch/display.h"
#include "src/saveRecall/save_recall.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/grid_cursor.h"
#include "tests/src/scpi/panel_display.h"
#include "tests/src/vrex_tabs/panel_fixture.h"
#include "tests/support/keep_hardware.h"
#include "tests/support/popup_requests.h"
#include "tests/support/scoped_global.h"

namespace {

class PresetScreen : public Panel {
protected:
    ScopedGlobal<ScreenFocus*> focus{screenFocus, &widgetScreenFocus()};   // as start-up hands it over
    void SetUp() override {
        Panel::SetUp();
        panelDisplayCreate(heap);
        display->keyboard->enable(display->keyboard);
        display->keyboard->enablePreset(display->keyboard);
        prePresetState = PrePresetState{};
        keptPreset = display_panelServices.fpPreset;
        display_panelServices.fpPreset = [](int setup) { fpPreset(commsPresets_t(setup)); };   // as start-up
        display_setMeasurement(nullptr, channels);
    }
    void TearDown() override {
        display_setMeasurement(nullptr, nullptr);
        display_panelServices.fpPreset = keptPreset;
        prePresetState = PrePresetState{};
        channels[CHANNEL_A] = nullptr;
        panelDisplayDelete();
        Panel::TearDown();
    }
    // A channel A whose speed only the test sets: measuring at the fastest
    // speed, or not.
    class SpeedOnlyChannel : public Channel {
    public:
        SpeedOnlyChannel() : Channel(CHANNEL_A) {}
        void resetInstanceVars(bool) override {}
        void dataValidChange(uint8_t) override {}
        int channel_process() override { return 0; }
        void channel_ev_receive(uint32_t, int, uint32_t*) override {}
    };
    void fastChannelA(bool fast) {
        if (channels[CHANNEL_A] == nullptr) {
            auto* ch = new SpeedOnlyChannel;
            keptObjects().push_back(ch);
            channels[CHANNEL_A] = ch;
        }
        channels[CHANNEL_A]->speed = fast ? S_FAST_SPEED : NORMAL_SPEED;
    }
    // The preset screen as the preset key leaves it, over the menu `under`.
    void openPresetScreen(const Fp2_MenuData* under) {
        menuHandle->menu(menuHandle, under);
        press({98});
        ASSERT_EQ(top(), MENU_presetTerminationMenu);
    }
    // The preset window gone, and whether the measurement windows came back with it.
    void expectPresetWindowHidden(bool measurementWindowsBack) {
        EXPECT_FALSE(display->presetWnd->isVisible);
        EXPECT_EQ(fpWindows.measWindowsVisible, measurementWindowsBack);
    }
    bool keyboardDisabled() { return display->keyboard->disabled; }
    void (*keptPreset)(int) = nullptr;
};

// Positions 6 to 27 are the 22 preset types, the one under the window's
// cursor highlighted; the presets beyond the default need a wexel or dorrit
// head on A or B, without one they are greyed and the cursor goes back to
// the default (whose label is drawn again highlighted).  None acts on a press.
TEST_F(PresetScreen, ItemLabelsAreThePresetTypesInOrder) {
    const char* const texts[] = {" DEFAULT ", " Radar ", " GSM900 ", " MCPA ", " EDGE ", " 802.11a ",
                                 " NADC ", " 802.11b/g ", " Bluetooth ", " 1xEV-DO ", " cdmaOne ", " 1xEV-DV ",
                                 " W-CDMA ", " TD-SCDMA ", " cdma2000 ", " DVB ", " iDEN ", " HiperLan2 ",
                                 " WIMAX ", " HSDPA ", " DME ", " DME-PRT "};
    sensor head = {};
    fastChannelA(false);
    channels[CHANNEL_A]->sensor = &head;
    const struct {
        const char* what;
        sensor_t type;
        int pen0, pen2, others, cursorAfter;
    } cases[] = {
        {"wexel head on A", {T_SERIES, WEXEL, STD, 0}, 1, 255, 1, 2},
        {"dorrit head on A", {T_SERIES, DORRIT, STD, 0}, 1, 255, 1, 2},
        {"other head on A", {T_SERIES, SOLBAN, STD, 0}, 255, 9, 9, 0},
        {"no head", {NO_SENSOR, WEXEL, STD, 0}, 255, 9, 9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        head.type = c.type;
        openPresetScreen(MENU_System);
        gridCursorOn(display->presetWnd, 2);
        labels();
        for (int i = 0; i < 22; ++i) {
            SCOPED_TRACE(i);
            EXPECT_STREQ(menuHandle->keyData[6 + i].buffer, texts[i]);
            EXPECT_EQ(menuHandle->keyData[6 + i].color, i == 0 ? c.pen0 : i == 2 ? c.pen2 : c.others);
        }
        EXPECT_EQ(screenWnd_cursorItem(display->presetWnd), c.cursorAfter);
        press({115, 136});
        EXPECT_EQ(top(), MENU_presetTerminationMenu);
        menuHandle->popMenu(menuHandle);
    }
    channels[CHANNEL_A]->sensor = nullptr;
}

// Confirm presets the instrument (as SYST:PRES) and leaves it in the system
// menu; Cancel of the question only pops back to the preset screen.
TEST_F(PresetScreen, ConfirmPresetsAsTheRemotePreset) {
    ASSERT_EQ(ask("SYST:PRES;:SYST:ERR?"), "+0,\"No error\"");
    const std::string preset = ask("*LRN?");
    ASSERT_EQ(ask("UNIT1:POW W;:SENS:FREQ 77MHZ;:SYST:ERR?"), "+0,\"No error\"");
    openPresetScreen(MENU_System);
    menuHandle->pushMenu(menuHandle, MENU_resetConfirmationMenu);   // as the select key shows it
    takePopUpRequests();
    press({73});   // Cancel
    EXPECT_EQ(top(), MENU_presetTerminationMenu);
    EXPECT_TRUE(ask("*LRN?") != preset);
    menuHandle->pushMenu(menuHandle, MENU_resetConfirmationMenu);
    press({74});   // Confirm
    EXPECT_NE(top(), MENU_resetConfirmationMenu);
    EXPECT_NE(top(), MENU_presetTerminationMenu);
    EXPECT_TRUE(ask("*LRN?") == preset);
}

// Cancel with no full screen and no entry under way: the window goes with
// the measurement windows restored, the menu under it comes back, and the
// keyboard is held off again only at the fastest speed.
TEST_F(PresetScreen, CancelPutsBackTheMenuAndHoldsTheKeysAtFastSpeed) {
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "normal");
        fastChannelA(fast);
        openPresetScreen(MENU_TriggerMenu);
        callTrace_take();
        press({73});   // Cancel
        EXPECT_EQ(top(), MENU_TriggerMenu);
        expectPresetWindowHidden(true);
        EXPECT_EQ(keyboardDisabled(), fast);
        display->keyboard->enable(display->keyboard);
    }
}

// Cancel after the preset key came on the full-screen trace: the full
// screen is shown again (the window not told to restore the measurement
// windows), with the side status window, no softkeys and fullTrace set.
TEST_F(PresetScreen, CancelFromTheFullTraceRestoresItsWindows) {
    const DsWindow full = velloch_createWindow(fpWindows.rootWindow, 0, 0, 10, 10);
    if (fpWindows.statusWindowSideTop == 0)
        fpWindows.statusWindowSideTop = velloch_createWindow(fpWindows.rootWindow, 0, 0, 10, 10);
    if (fpWindows.softkeysWindow == 0)
        fpWindows.softkeysWindow = velloch_createWindow(fpWindows.rootWindow, 0, 0, 10, 10);
    openPresetScreen(MENU_fullTraceMenu);
    prePresetState.fullScreen = full;   // as the key-press callout recorded it
    velloch_hide(full);
    velloch_hide(fpWindows.statusWindowSideTop);
    velloch_show(fpWindows.softkeysWindow);
    display->fullTrace = false;
    callTrace_take();
    press({73});   // Cancel
    EXPECT_EQ(top(), MENU_fullTraceMenu);
    expectPresetWindowHidden(false);
    EXPECT_TRUE(isShow(full));
    EXPECT_TRUE(isShow(fpWindows.statusWindowSideTop));
    EXPECT_FALSE(isShow(fpWindows.softkeysWindow));
    EXPECT_TRUE(display->fullTrace);
}

// Cancel re-activates the entry the preset key interrupted: a function
// without sub-operations with one value (the first kept), once.
TEST_F(PresetScreen, CancelReactivatesTheInterruptedEntry) {
    openPresetScreen(MENU_System);
    prePresetState.afun = AFUN_getAddress;
    ASSERT_EQ(AFUN_getAddress->sopcCount, 0);
    prePresetState.afunSubop[0] = 0;
    press({73});   // Cancel
    EXPECT_EQ(keypadAF(), AFUN_getAddress);
    EXPECT_EQ(prePresetState.afun, nullptr);
}

// The preset key kept the entry under way though the display task had not
// put its pop-up up yet: Cancel brings it back.
TEST_F(PresetScreen, CancelBringsBackAnEntryWhosePopUpIsNotUpYet) {
    ask("DISP:WIND1:FORM ANAL;*OPC?");
    press({72, 78, 74, 74});   // Display, its second page, Analog Scaling, Max
    const Fp2_AFPtr entry = keypadAF();
    ASSERT_NE(entry, nullptr);
    setPopUpShown(false);
    press({98});
    ASSERT_EQ(top(), MENU_presetTerminationMenu);
    press({73});   // Cancel
    EXPECT_EQ(keypadAF(), entry);
}

// The recall's Confirm recalls the highlighted register; it shows the system
// menu unless a channel measures at the fastest speed.
TEST_F(PresetScreen, RecallConfirmAtFastSpeedPushesNoMenu) {
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "normal");
        fastChannelA(fast);
        ASSERT_EQ(ask("SENS:FREQ 77MHZ;:SYST:ERR?"), "+0,\"No error\"");
        ASSERT_EQ(saveRecall->saveState(saveRecall->GetScreenFilePt()), hap_OK);   // the register highlighted
        ask("SENS:FREQ 50MHZ");
        menuHandle->menu(menuHandle, MENU_TriggerMenu);
        menuHandle->pushMenu(menuHandle, MENU_RecallTerminationMenu);
        press({74});   // Confirm
        // The recall's reset empties the menus; only at normal speed does the
        // system menu follow.
        EXPECT_EQ(top(), fast ? menuHandle->initialMenu : MENU_System);
        EXPECT_EQ(std::stod(ask("SENS:FREQ?")), 77e6);
    }
}

// The LAN name's Enter ends the entry, an unchanged name too, and leaves;
// leaving takes the pop-up down once more unless the pop-up is held.
TEST_F(PresetScreen, LanNameEnterEndsTheEntryAndLeaves) {
    size_t clears[2] = {};
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "pop-up held" : "pop-up free");
        menuHandle->menu(menuHandle, MENU_System);
        menuHandle->pushMenu(menuHandle, MENU_EditLanName);
        ASSERT_EQ(afHandle->activate(afHandle, AFUN_lanHostNameStr, 7, &fp2_useTables), hap_OK);
        popUpMgr->dontClearPopUp = held;
        takePopUpRequests();
        press({74});   // Enter, the name unchanged
        EXPECT_EQ(top(), MENU_System);
        for (const std::string& r : takePopUpRequests()) clears[held] += r == "clear";
        popUpMgr->dontClearPopUp = false;
        afHandle->clearAFStack(afHandle);
    }
    EXPECT_EQ(clears[0], clears[1] + 1);
}

// Backspace of the text-entry menu takes the last character of the text the
// name editor edits.
TEST_F(PresetScreen, TextEntryBackspaceTakesTheLastCharacter) {
    CSimpleStringObj text;
    text.set("ABC");
    pCurrentStringObj = &text;
    menuHandle->menu(menuHandle, MENU_TextEntryMenu);
    press({75});   // Backspace
    pCurrentStringObj = nullptr;
    EXPECT_EQ(std::string(text.get()), "AB");
}

}  // namespace
