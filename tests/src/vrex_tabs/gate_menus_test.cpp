// The gate entry, sensor-mode, gate-control, trace-control and full-trace
// menus on the instrument's table and engine, with the display's window
// objects: the grid's Change and Zero Value, the keys greyed where they mean
// nothing, the menus handing on the menu to return to, and autoscale as the
// channel task is asked for it.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "tests/support/call_trace.h"
#include "src/display/dataentry_windows.h"
#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/display/velloch.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/scpi/bus_events.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/grid_cursor.h"
#include "tests/src/display/made_display.h"
#include "tests/src/vrex_tabs/menu_channels_fixture.h"
#include "tests/support/popup_requests.h"
#include "tests/support/scoped_global.h"

namespace {

constexpr LEX_CHAR KEY0 = 73, KEY1 = 74, KEY2 = 75, KEY3 = 76, KEY4 = 77;

class GateMenus : public MenuChannels {
protected:
    void SetUp() override {
        MenuChannels::SetUp();
        made = std::make_unique<MadeDisplay>();
    }
    void TearDown() override {
        made.reset();
        MenuChannels::TearDown();
    }
    // A dorrit head on `c` used on the peak path, triggered by `source`.
    void fitPeak(channel_t c, trigger_source_t source = INTernal1) {
        sensors[c].type = kDorritHead;
        sensors[c].mode = PEAK_MODE;
        channels[c]->mode = PEAK_MODE;
        IstSafeWriteEnum(IST_sense_sensorMode, SENS_PEAK, c);
        IstSafeWriteEnum(IST_acquisitionMode, ACQ_SINGLE_TRIG, c);
        IstSafeWriteEnum(IST_trig_source, source, c);
    }
    void openGateMenu(int cursor) {
        gridCursorOn(display->gateWnd, uint16_t(cursor));
        menuHandle->clearMenuStack(menuHandle);
        menuHandle->menu(menuHandle, MENU_GateMenu);
    }
    const Fp2_MenuData* cargo(const Fp2_MenuData* m) {
        return reinterpret_cast<const Fp2_MenuData*>(menuHandle->getMenuCargo(menuHandle, m));
    }
    Fp2_AFPtr keypadAF() { return afHandle->getAFPtr(afHandle, 1); }
    double gateTime(const Is_IdStruct* id, int c, int gate) { return istReadF64(id, c * 4 + gate, -1); }

    std::unique_ptr<MadeDisplay> made;
};

// Change presses the grid item under the cursor, which starts its entry in
// seconds; a disabled item is not pressed.
TEST_F(GateMenus, ChangeStartsTheEntryOfTheItemUnderTheCursor) {
    fitPeak(CHANNEL_A);
    const struct {
        int cursor;
        uint32_t disabled;
        Fp2_AFPtr started;   // null: nothing starts
    } cases[] = {
        {5, 0, AFUN_timeGatingLength3},
        {0, 0, AFUN_timeGatingStart1},
        {7, 0, AFUN_timeGatingLength4},
        {2, 0, AFUN_timeGatingStart2},
        {5, 1u << 5, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.cursor);
        afHandle->clearAFStack(afHandle);
        gridDisable(display->gateWnd, k.disabled);
        openGateMenu(k.cursor);
        press({KEY1});
        if (k.started == nullptr) {
            EXPECT_EQ(top(), MENU_GateMenu);
            EXPECT_EQ(keypadAF(), nullptr);
        } else {
            EXPECT_EQ(top(), MENU_secTerminationMenu);
            EXPECT_EQ(keypadAF(), k.started);
        }
    }
}

// The item keys' label pens are the gate window's: the items need a head
// used on the peak path of the set-up screens' channel; the one under the
// cursor is highlighted, the others greyed without such a head, and the
// cursor then leaves its disabled item.
TEST_F(GateMenus, ItemColoursFollowTheChannelsHead) {
    const RetBody bodies[8] = {W_z_fp_execRet_1, W_A_fp_execRet_1, W_B_fp_execRet_1, W_C_fp_execRet_1,
                               W_D_fp_execRet_1, W_E_fp_execRet_1, W_F_fp_execRet_1, W_G_fp_execRet_1};
    const struct {
        const char* what;
        channel_t peakHeadOn;   // CHANNEL_D: none
        channel_t selected;
        int cursorPen, otherPen;
        uint16_t cursorAfter;
    } cases[] = {
        {"peak head on the selected channel", CHANNEL_B, CHANNEL_B, 255, 1, 3},
        {"peak head on the other channel", CHANNEL_A, CHANNEL_B, 9, 9, DE_NO_ITEM},
        {"no head", CHANNEL_D, CHANNEL_A, 9, 9, DE_NO_ITEM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (channel_t ch : {CHANNEL_A, CHANNEL_B}) {
            sensors[ch].type = NO_SENSOR_ID;
            IstSafeWriteEnum(IST_sense_sensorMode, SENS_CW, ch);
        }
        if (c.peakHeadOn != CHANNEL_D) fitPeak(c.peakHeadOn);
        writeEnum(IST_inputSettingsChannel, c.selected);
        gridDisable(display->gateWnd, 0);
        gridCursorOn(display->gateWnd, 3);
        for (int item = 0; item < 8; ++item)
            EXPECT_EQ(value(bodies[item]), item == 3 ? c.cursorPen : c.otherPen) << item;
        EXPECT_EQ(screenWnd_cursorItem(display->gateWnd), c.cursorAfter);
    }
}

// The labels of the gate grid's keys are drawn into the window's items in
// the pens the grid gives, with their values.
TEST_F(GateMenus, GridLabelsAreDrawnInTheGridsPens) {
    const auto drawn = [](const Fp2_MenuData* menu) {
        menuHandle->clearMenuStack(menuHandle);
        menuHandle->menu(menuHandle, menu);
        callTrace_take();
        fp2Handle->updateChanges(fp2Handle, FP2_ALL_CHANGES);
        fp2Handle->signalDisplay(fp2Handle);
        return callTrace_take();
    };
    // The gate window's value texts: with a peak head, each item's value in
    // the normal pen (the cursor's highlighted); without, greyed.
    auto* gateWnd = static_cast<GateWnd_Tag*>(display->gateWnd);
    const auto pens = [&] {
        std::vector<int> out;
        for (Item item : gateWnd->activeItem) out.push_back(peekPen(tagToPtr(item)));
        return out;
    };
    fitPeak(CHANNEL_A);
    gridCursorOn(display->gateWnd, 5);
    (void)drawn(MENU_GateMenu);
    EXPECT_EQ(pens(), std::vector<int>(8, 1));
    EXPECT_NE(velloch_textOf(gateWnd->activeItem[5]), "");
    sensors[CHANNEL_A].type = NO_SENSOR_ID;
    (void)drawn(MENU_GateMenu);
    EXPECT_EQ(pens(), std::vector<int>(8, 9));
}

// Zero Value sets the start or the length under the cursor to 0 s through
// the command's own path, on the input-settings channel; on a CW-path sensor
// it is unavailable and changes nothing.
TEST_F(GateMenus, ZeroValueSetsTheItemUnderTheCursorToZero) {
    fitPeak(CHANNEL_B);
    writeEnum(IST_inputSettingsChannel, CHANNEL_B);
    ASSERT_EQ(ask("SENS2:SWE3:TIME 0.002;:SENS2:SWE3:OFFS:TIME 0.001;:SENS2:SWE2:TIME 0.003"), "");
    ASSERT_EQ(gateTime(IST_sense_timeGatingLength, CHANNEL_B, 2), 0.002);

    openGateMenu(5);
    EXPECT_EQ(value(W_x_fp_execRet_1), 1);
    press({KEY2});
    EXPECT_EQ(gateTime(IST_sense_timeGatingLength, CHANNEL_B, 2), 0.0);
    EXPECT_EQ(gateTime(IST_sense_timeGatingStart, CHANNEL_B, 2), 0.001) << "the start of that gate stays";
    EXPECT_EQ(gateTime(IST_sense_timeGatingLength, CHANNEL_B, 1), 0.003) << "the gate before stays";

    openGateMenu(4);
    press({KEY2});
    EXPECT_EQ(gateTime(IST_sense_timeGatingStart, CHANNEL_B, 2), 0.0);
    EXPECT_EQ(std::stod(ask("SENS2:SWE3:OFFS:TIME?")), 0.0);
    EXPECT_EQ(std::stod(ask("SENS2:SWE3:TIME?")), 0.0);

    // The same on the CW path: greyed and inert.
    ASSERT_EQ(ask("SENS2:SWE2:TIME 0.003"), "");
    IstSafeWriteEnum(IST_sense_sensorMode, SENS_CW, CHANNEL_B);
    EXPECT_EQ(value(W_x_fp_execRet_1), 0);
    openGateMenu(3);
    press({KEY2});
    EXPECT_EQ(gateTime(IST_sense_timeGatingLength, CHANNEL_B, 1), 0.003);
    for (const QueueEntry& e : queue()) ADD_FAILURE() << e.number << " " << e.text;
}

// Gate Control needs a sensor triggered by a signal; it shows the tags
// window and its menu, which returns to the gate menu and its window.
TEST_F(GateMenus, GateControlOnlyWithASignalTrigger) {
    const struct {
        trigger_source_t source;
        bool opens;
    } cases[] = {
        {INTernal1, true}, {INTernal2, true}, {INTernal, true}, {EXTernal, true},
        {T_SOURCE_BUS, false}, {HOLD, false},  {IMMEDIATE, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.source);
        fitPeak(CHANNEL_A, k.source);
        display->gateWnd->isVisible = true;
        display->tagsWnd->isVisible = false;
        openGateMenu(0);
        EXPECT_EQ(value(W_y_fp_execRet_1), k.opens ? 1 : 0);
        press({KEY3});
        EXPECT_EQ(top(), k.opens ? MENU_TagsMenu : MENU_GateMenu);
        EXPECT_EQ(display->tagsWnd->isVisible, k.opens);
        EXPECT_EQ(display->gateWnd->isVisible, !k.opens);
        if (k.opens) {
            EXPECT_EQ(cargo(MENU_TagsMenu), MENU_GateMenu);
        }
        if (!k.opens) continue;
        press({KEY0});
        EXPECT_EQ(top(), MENU_GateMenu);
        EXPECT_TRUE(display->gateWnd->isVisible);
        EXPECT_FALSE(display->tagsWnd->isVisible);
    }
    sensors[0].type = NO_SENSOR_ID;
    EXPECT_EQ(value(W_y_fp_execRet_1), 0) << "no sensor";
}

// Enter of the sensor-mode menu applies the mode the screen holds to the
// input-settings channel; Cancel only leaves.
TEST_F(GateMenus, SensorModeEnterAppliesTheScreensMode) {
    sensors[0].type = kDorritHead;
    IstSafeWriteEnum(IST_sense_sensorMode, SENS_CW, CHANNEL_A);
    IstSafeWriteEnum(IST_inputSettingsSensorMode, SENS_PEAK, CHANNEL_A);
    for (const LEX_CHAR key : {KEY0, KEY1}) {
        menuHandle->clearMenuStack(menuHandle);
        menuHandle->menu(menuHandle, MENU_GateMenu);
        menuHandle->pushMenu(menuHandle, MENU_sensorModeTerminationMenu);
        press({key});
        EXPECT_EQ(top(), MENU_GateMenu) << key;
        EXPECT_EQ(istReadEnum(IST_sense_sensorMode, CHANNEL_A), key == KEY1 ? SENS_PEAK : SENS_CW) << key;
    }
    EXPECT_EQ(chans[0]->modeChanges, 1);
}

// Gate control and trace control hand the return menu on: trace control
// returns where gate control would have, and gate control opened from trace
// control still returns to its own menu.
TEST_F(GateMenus, GateAndTraceControlHandOnTheMenuToReturnTo) {
    fitPeak(CHANNEL_A);
    openGateMenu(0);
    press({KEY3});   // Gate Control
    ASSERT_EQ(top(), MENU_TagsMenu);
    press({KEY4});   // Trace Control
    EXPECT_EQ(top(), MENU_GtcsMenu);
    EXPECT_EQ(cargo(MENU_GtcsMenu), MENU_GateMenu);
    EXPECT_TRUE(display->gtcsWnd->isVisible);
    EXPECT_FALSE(display->tagsWnd->isVisible);
    EXPECT_FALSE(display->fullTraceWnd->gateCtrl);

    press({KEY4});   // back to Gate Control
    EXPECT_EQ(top(), MENU_TagsMenu);
    EXPECT_TRUE(display->fullTraceWnd->gateCtrl);
    EXPECT_TRUE(display->tagsWnd->isVisible);
    EXPECT_FALSE(display->gtcsWnd->isVisible);
    EXPECT_EQ(cargo(MENU_TagsMenu), MENU_GateMenu);
    press({KEY0});
    EXPECT_EQ(top(), MENU_GateMenu);
    EXPECT_TRUE(display->gateWnd->isVisible);

    // Trace control left with key 0 goes to the gate control's return menu.
    press({KEY3, 78, KEY4});   // Gate Control, its page 2, Trace Control
    ASSERT_EQ(top(), MENU_GtcsMenu);
    press({KEY0});
    EXPECT_EQ(top(), MENU_GateMenu);
    EXPECT_FALSE(display->gtcsWnd->isVisible);
}

// Leaving the full-screen trace goes back to the expanded view with the
// window of the menu that opened it.
TEST_F(GateMenus, FullTraceLeavesToTheMenuItCameFrom) {
    fitPeak(CHANNEL_B);
    fpWindows.active_window = LOWER_WINDOW;
    fpWindows.traceFeed[1] = traceFeed_t(CHANNEL_B);
    for (const Fp2_MenuData* from : {MENU_TagsMenu, MENU_GtcsMenu}) {
        display->fullTrace = true;
        display->zoomedTrace = false;
        display->fullTraceWnd->isVisible = true;
        display->tagsWnd->isVisible = display->gtcsWnd->isVisible = false;
        display->fullTraceWnd->gateCtrl = from == MENU_GtcsMenu;   // the opposite of what is expected
        menuHandle->clearMenuStack(menuHandle);
        menuHandle->setMenuCargo(menuHandle, MENU_fullTraceMenu, reinterpret_cast<std::ptrdiff_t>(from));
        menuHandle->menu(menuHandle, MENU_fullTraceMenu);
        press({KEY0});
        const bool tags = from == MENU_TagsMenu;
        EXPECT_EQ(top(), from);
        EXPECT_FALSE(display->fullTrace);
        EXPECT_TRUE(display->zoomedTrace);
        EXPECT_FALSE(display->fullTraceWnd->isVisible);
        EXPECT_EQ(display->fullTraceWnd->gateCtrl, tags);
        EXPECT_EQ(display->tagsWnd->isVisible, tags);
        EXPECT_EQ(display->gtcsWnd->isVisible, !tags);
        EXPECT_EQ((tags ? display->tagsWnd : display->gtcsWnd)->channel, CHANNEL_B);
    }
}

// Auto Scale asks the task of the active window's trace channel and marks
// its operation pending; greyed and inert without a sensor, free running or
// triggered externally.
TEST_F(GateMenus, AutoScaleAsksTheTraceChannelsTask) {
    fpWindows.active_window = LOWER_WINDOW;
    fpWindows.traceFeed[0] = traceFeed_t(CHANNEL_A);
    fpWindows.traceFeed[1] = traceFeed_t(CHANNEL_B);
    fitPeak(CHANNEL_A);
    const struct {
        const char* what;
        sensor_t head;
        acquisitionMode_t acquisition;
        trigger_source_t source;
        bool asks;
    } cases[] = {
        {"no sensor", NO_SENSOR_ID, ACQ_SINGLE_TRIG, INTernal1, false},
        {"free run", kDorritHead, ACQ_FREE_RUN, INTernal1, false},
        {"external", kDorritHead, ACQ_SINGLE_TRIG, EXTernal, false},
        {"triggered", kDorritHead, ACQ_CONT_TRIG, INTernal2, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        sensors[1].type = k.head;
        IstSafeWriteEnum(IST_acquisitionMode, k.acquisition, CHANNEL_B);
        IstSafeWriteEnum(IST_trig_source, k.source, CHANNEL_B);
        menuHandle->clearMenuStack(menuHandle);
        menuHandle->menu(menuHandle, MENU_GtcsMenu);
        EXPECT_EQ(value(W_R_fp_execRet_1), k.asks ? 1 : 0);
        press({KEY2});
        EXPECT_EQ(chans[1]->autoscales, k.asks ? 1 : 0);
        EXPECT_EQ(bool(channels[1]->pendingOperation), k.asks);
        EXPECT_EQ(int(busEvents().noOperationsPending), k.asks ? 0 : 1);
    }
    EXPECT_EQ(chans[0]->autoscales, 0) << "the upper half's channel";
    EXPECT_FALSE(channels[0]->pendingOperation);
    scpi_operationPending(channels[1], 0);
}

// Key 3 of gate control: the marker in marker mode, unless perpetual gating
// places the selected gate; the trigger delay's entry in trigger-delay mode.
TEST_F(GateMenus, MarkerOrTriggerDelayByTheEditingMode) {
    fitPeak(CHANNEL_A);
    writeEnum(IST_traceCtrl_gateNoEnum, GATE_2);
    const struct {
        EditingMode_t mode;
        bool perpetualOnSelected;
        Qzl_GenericEnum cursor;   // the marker after the key
        bool delayEntry;
    } cases[] = {
        {CURSOR_MODE, false, 1, false},
        {CURSOR_MODE, true, 0, false},
        {TRIG_DELAY_MODE, false, 0, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(int(&k - cases));
        display->tagsWnd->editingMode = k.mode;
        IstSafeWriteEnum(IST_perpetualGateStateTwoChA, k.perpetualOnSelected ? ON : OFF, 0);
        writeEnum(IST_traceCtrl_cursorNo, 0);
        afHandle->clearAFStack(afHandle);
        menuHandle->clearMenuStack(menuHandle);
        menuHandle->menu(menuHandle, MENU_TagsMenu);
        EXPECT_EQ(value(W_I_fp_execRet_1), k.perpetualOnSelected ? 1 : 0);
        press({KEY3});
        EXPECT_EQ(istReadEnum(IST_traceCtrl_cursorNo, 0), k.cursor);
        EXPECT_EQ(top() == MENU_secTerminationMenu, k.delayEntry);
        EXPECT_EQ(keypadAF() == AFUN_trigDelay, k.delayEntry);
    }
}

// Select is greyed and inert while the tags window's trace is stopped.
TEST_F(GateMenus, SelectOnlyWhileTheTraceRuns) {
    fitPeak(CHANNEL_A);
    for (const bool stopped : {true, false}) {
        display->tagsWnd->trigStopped = stopped;
        writeEnum(IST_traceCtrl_editingMode, CURSOR_MODE);
        menuHandle->clearMenuStack(menuHandle);
        menuHandle->menu(menuHandle, MENU_TagsMenu);
        EXPECT_EQ(value(W_H_fp_execRet_1), stopped ? 0 : 1);
        press({KEY2});
        EXPECT_EQ(istReadEnum(IST_traceCtrl_editingMode, 0), stopped ? CURSOR_MODE : TRIG_DELAY_MODE) << stopped;
    }
}

// The automatic-gate settings work on the perpetual gating and the marker
// references of the feed's channel and the selected gate.
TEST_F(GateMenus, AutoGateSettingsFollowTheFeedAndTheGate) {
    const struct {
        traceFeed_t feed;
        GateNo_t gate;
        std::ptrdiff_t feedA, gate1, gate2, gate3;
    } cases[] = {
        {traceFeed_t(CHANNEL_A), GATE_1, 1, 1, 0, 0},
        {traceFeed_t(CHANNEL_B), GATE_3, 0, 0, 0, 1},
        {traceFeed_t(CHANNEL_B), GATE_2, 0, 0, 1, 0},
        {traceFeed_t(CHANNEL_A), GATE_4, 1, 0, 0, 0},
    };
    fpWindows.active_window = UPPER_WINDOW;
    for (const auto& k : cases) {
        SCOPED_TRACE(int(&k - cases));
        fpWindows.traceFeed[0] = k.feed;
        writeEnum(IST_traceCtrl_gateNoEnum, k.gate);
        EXPECT_EQ(value(W_N_fp_execRet_1), k.feedA);
        for (RetBody b : {W_M_fp_execRet_1, W_Q_fp_execRet_1}) EXPECT_EQ(value(b), k.gate1);
        for (RetBody b : {W_L_fp_execRet_1, W_P_fp_execRet_1}) EXPECT_EQ(value(b), k.gate2);
        for (RetBody b : {W_K_fp_execRet_1, W_O_fp_execRet_1}) EXPECT_EQ(value(b), k.gate3);
    }
}

// Perpetual of the automatic-gate settings steps the perpetual gating of
// the feed's channel and the selected gate, no other.
TEST_F(GateMenus, PerpetualStepsTheFeedChannelsSelectedGate) {
    ensurePopUpManager();
    const struct {
        traceFeed_t feed;
        GateNo_t gate;
        const Is_IdStruct* const* stepped;
        const Is_IdStruct* const* untouched;
    } cases[] = {
        {traceFeed_t(CHANNEL_B), GATE_3, &IST_perpetualGateStateThreeChB, &IST_perpetualGateStateThreeChA},
        {traceFeed_t(CHANNEL_A), GATE_1, &IST_perpetualGateStateOneChA, &IST_perpetualGateStateOneChB},
    };
    fpWindows.active_window = UPPER_WINDOW;
    for (const auto& k : cases) {
        SCOPED_TRACE(int(&k - cases));
        fpWindows.traceFeed[0] = k.feed;
        writeEnum(IST_traceCtrl_gateNoEnum, k.gate);
        menuHandle->clearMenuStack(menuHandle);
        menuHandle->menu(menuHandle, MENU_AutoGateSettingsMenu);
        press({KEY1});
        EXPECT_EQ(istReadEnum(*k.stepped, 0), ON);
        EXPECT_EQ(istReadEnum(*k.untouched, 0), OFF);
        EXPECT_EQ(top(), MENU_AutoGateSettingsMenu);
    }
}

// The first marker reference key with gate 3 selected starts gate 3's entry.
TEST_F(GateMenus, MarkerReferenceKeyStartsTheSelectedGatesEntry) {
    fitPeak(CHANNEL_A);
    writeEnum(IST_traceCtrl_gateNoEnum, GATE_3);
    menuHandle->menu(menuHandle, MENU_AutoGateSettingsMenu);
    press({KEY2});   // Gate 3 Ref 1
    EXPECT_EQ(top(), MENU_refPercentTerminationMenu);
    EXPECT_EQ(keypadAF(), AFUN_marker1RefAutoGate3Setting);
}

// Auto Gate runs one search on the channel of the active window's trace feed
// for the selected gate, and tells its result.
TEST_F(GateMenus, AutoGateSearchesTheFeedsChannelForTheSelectedGate) {
    ensurePopUpManager();
    static int searchedChannel, searchedGate;
    searchedChannel = searchedGate = -1;
    ScopedGlobal<bool (*)(channel_t, int)> search(display_panelServices.autoGateOnce, [](channel_t c, int gate) {
        searchedChannel = c;
        searchedGate = gate;
        return true;
    });
    fpWindows.active_window = LOWER_BOTTOM_WINDOW;
    fpWindows.traceFeed[0] = traceFeed_t(CHANNEL_A);
    fpWindows.traceFeed[1] = traceFeed_t(CHANNEL_B);
    writeEnum(IST_traceCtrl_gateNoEnum, GATE_3);
    takePopUpRequests();
    menuHandle->menu(menuHandle, MENU_TagsMenu2);
    press({KEY2});
    EXPECT_EQ(searchedChannel, CHANNEL_B);
    EXPECT_EQ(searchedGate, GATE_3);
    const std::vector<std::string> shown = takePopUpShows();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(" Auto Gate \n Successful "), std::string::npos) << shown[0];
    EXPECT_EQ(top(), MENU_TagsMenu2);
}

}  // namespace
