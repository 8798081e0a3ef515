// The arrow and select keys (codes 93 to 97) through the engine on the
// instrument's table: what each menu makes of them, with the widgets' own
// focus (the field and window a shown screen made current) as start-up
// hands it to the menu actions.
#include <string>
#include <vector>

#include "sorrel/display/base_window.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/form_key_handler.h"
#include "sorrel/display/panel_focus.h"
#include "src/fpanel/screen_focus.h"
#include "tests/support/call_trace.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/display.h"
#include "src/fpanel/fpanel.h"
#include "src/fpanel/fpan_screens.h"
#include "src/meas/meas_state.h"
#include "src/utils/logging.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/saveRecall/save_recall.h"
#include "src/vrex_tabs/fpanexec/af_hooks.h"
#include "src/vrex_tabs/fpanexec/navigation.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/display/tracectrlwnd.h"
#include "tests/src/display/grid_cursor.h"
#include "tests/src/scpi/panel_display.h"
#include "tests/src/vrex_tabs/panel_fixture.h"
#include "tests/support/output_capture.h"
#include "tests/support/scoped_global.h"
#include "tests/support/sorrel_displays_record.h"

namespace {

constexpr LEX_CHAR UP = 93, LEFT = 94, SELECT = 95, RIGHT = 96, DOWN = 97;

// A focused field that notes the keys it is given: U, L, R, D, H, S.
class NotingField : public CFormKeyHandler {
public:
    bool onGetFocus() override { return true; }
    void onLoseFocus() override {}
    void onSelectKeyPress() override { keys += 'S'; }
    void onNavKeyPress(int direction) override { keys += "RLUDH"[direction]; }
    std::string keys;
};

// A shown screen window that keeps select (0) or hands it on (7).
class SelectWindow : public CVellochBaseWindow {
public:
    void registerDisplays() override {}
    void layout() override {}
    tSorrelEvent onEvent(tSorrelEvent e) override { return passes ? e : 0; }
    bool passes = true;
};

class Navigation : public Panel {
protected:
    void SetUp() override {
        Panel::SetUp();
        panelDisplayCreate(heap);
        // The exit menu's cargo as at start: no edit flag hung on it.
        menuHandle->setMenuCargo(menuHandle, MENU_sorrelExitMenu, 0);
        pCurrentFormDisplay = &field;
        pCurrentWindow = &window;
        callTrace_take();
    }
    void TearDown() override {
        pCurrentFormDisplay = nullptr;
        pCurrentWindow = nullptr;
        menuHandle->setMenuCargo(menuHandle, MENU_sorrelExitMenu, 0);
        panelDisplayDelete();
        Panel::TearDown();
    }
    void show(const Fp2_MenuData* m) {
        menuHandle->menu(menuHandle, m);
        ASSERT_EQ(top(), m);
    }
    std::string keysTo(const Fp2_MenuData* m, std::initializer_list<LEX_CHAR> codes) {
        show(m);
        field.keys.clear();
        press(codes);
        return field.keys;
    }

    ScopedGlobal<ScreenFocus*> focus{screenFocus, &widgetScreenFocus()};
    ScopedGlobal<int> flag{meditFlag, 0};
    SorrelDisplaysRecord screens;
    ScopedGlobal<SorrelDisplays*> screensMade{sorrelDisplays, &screens};
    NotingField field;
    SelectWindow window;
};

// Every menu whose arrows mean the focused field: the four arrows reach it,
// and select reaches it through the window (or straight, where the menu
// has no window step).
TEST_F(Navigation, TheSettingsScreensMenusHandTheKeysToTheFocusedField) {
    const struct {
        const Fp2_MenuData* const* menu;
        const char* arrows;   // what Up, Left, Right, Down give
        bool windowFirst;     // select asks the window first
    } cases[] = {
        {&MENU_sorrelTraceExamples, "ULRD", false}, {&MENU_TextEntryMenu, "ULRD", false},
        {&MENU_traceSystem, "ULRD", false},         {&MENU_GtcsMenu, "ULRD", true},
        {&MENU_sorrelInputSettingsMenu, "ULRD", true}, {&MENU_sorrelOffsetsMenu, "ULRD", true},
        {&MENU_sorrelInputSettingsUSBOptionMenu, "ULRD", true}, {&MENU_sorrelAcqnTraceMenu, "ULRD", true},
        {&MENU_MeasSetupMenu, "ULRD", true},        {&MENU_MeasConfigMenu, "ULRD", true},
        {&MENU_network_dhcp, "ULRD", true},         {&MENU_network_autoip, "ULRD", true},
        {&MENU_network_manual, "ULRD", true},       {&MENU_remote_interfaces, "ULRD", true},
        {&MENU_remote_interfaces2, "ULRD", true},   {&MENU_sorrelGatesMenu, "ULRD", true},
        {&MENU_CcdfTable, "UD", true},              {&MENU_StatisticalSettingsMenu, "UD", true},
        {&MENU_sorrelExitMenu, "ULR", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(keysTo(*c.menu, {UP, LEFT, RIGHT, DOWN}), c.arrows);
        if (*c.menu == MENU_sorrelExitMenu) continue;  // its select: below
        window.passes = false;
        EXPECT_EQ(keysTo(*c.menu, {SELECT}), c.windowFirst ? "" : "S") << "the window keeps it";
        window.passes = true;
        EXPECT_EQ(keysTo(*c.menu, {SELECT}), "S");
    }
}

// The measurement configuration screen keeps its reference points before
// its field takes select.
TEST_F(Navigation, SelectOnTheMeasurementConfigurationKeepsItsReferencePointsFirst) {
    EXPECT_EQ(keysTo(MENU_MeasConfigMenu, {SELECT}), "S");
    std::vector<std::string> asked;
    for (const std::string& line : callTrace_take())
        if (line == "storeCurrentRefPoints") asked.push_back(line);
    EXPECT_EQ(asked.size(), 1u);
}

// Channel set-up of C or D without a sensor: arrows and select do nothing
// there; for A (always fitted) they reach the field.
TEST_F(Navigation, ChannelSetupOfAChannelWithoutASensorTakesNoKey) {
    const struct {
        channel_t channel;
        const char* keys;
    } cases[] = {{CHANNEL_C, ""}, {CHANNEL_D, ""}, {CHANNEL_A, "ULRDS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        istWriteEnum(IST_inputSettingsChannel, 0, c.channel);
        EXPECT_EQ(keysTo(MENU_sorrelInputSettingsMenu, {UP, LEFT, RIGHT, DOWN, SELECT}), c.keys);
    }
}

// The exit menu: before any select its arrows move through the form (Down
// never: it has no row there); select on a focused field hangs the edit flag
// on the menu, and from then on Up and Left/Right edit the active function.
TEST_F(Navigation, TheExitMenusArrowsEditOnceSelectHasHungTheEditFlag) {
    EXPECT_EQ(keysTo(MENU_sorrelExitMenu, {UP, DOWN}), "U");
    EXPECT_EQ(menuHandle->getMenuCargo(menuHandle, MENU_sorrelExitMenu), 0);
    EXPECT_EQ(keysTo(MENU_sorrelExitMenu, {SELECT}), "S");
    const auto* flag = reinterpret_cast<const int*>(menuHandle->getMenuCargo(menuHandle, MENU_sorrelExitMenu));
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(*flag, 1);
    EXPECT_EQ(keysTo(MENU_sorrelExitMenu, {UP, LEFT, RIGHT, DOWN}), "") << "the active function has them now";
    // The empty menu reads the same flag: its arrows edit too, and log nothing.
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    OutputCapture out;
    EXPECT_EQ(keysTo(MENU_empty_menu, {UP, LEFT, RIGHT, DOWN, SELECT}), "");
    EXPECT_EQ(out.log().find("Wrong Key Handler"), std::string::npos) << out.log();
    SetV1PrintfLogThresholdLevel(logLevelFatal);
}

// Without an edit flag hung on the exit menu (its cargo empty, as at
// start) the empty menu's arrows read no flag and only say so.
TEST_F(Navigation, TheEmptyMenusArrowsWithoutAnEditSayOnlyThatTheKeyIsWrong) {
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    OutputCapture out;
    EXPECT_EQ(keysTo(MENU_empty_menu, {UP, LEFT, RIGHT, DOWN, SELECT}), "");
    const std::string log = out.log();
    SetV1PrintfLogThresholdLevel(logLevelFatal);
    int lines = 0;
    for (auto at = log.find("Error In Wrong Key Handler **"); at != std::string::npos;
         at = log.find("Error In Wrong Key Handler **", at + 1))
        ++lines;
    EXPECT_EQ(lines, 4) << log;
}

// A cargo that is not the edit flag's address (the exit body reads it as
// the menu the exit menu came from) is no edit either: the arrows keep to
// the form there, and the empty menu's only say so.
TEST_F(Navigation, AnExitMenuCargoOtherThanTheEditFlagIsNoEdit) {
    meditFlag = 1;
    menuHandle->setMenuCargo(menuHandle, MENU_sorrelExitMenu, reinterpret_cast<std::ptrdiff_t>(MENU_TriggerMenu));
    EXPECT_EQ(keysTo(MENU_sorrelExitMenu, {UP, LEFT, RIGHT}), "ULR");
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    OutputCapture out;
    EXPECT_EQ(keysTo(MENU_empty_menu, {UP}), "");
    const std::string log = out.log();
    SetV1PrintfLogThresholdLevel(logLevelFatal);
    EXPECT_NE(log.find("Error In Wrong Key Handler **"), std::string::npos) << log;
}

// Select in the exit menu with no field focused hangs the flag unset.
TEST_F(Navigation, SelectInTheExitMenuWithoutAFieldLeavesTheFlagAsItWas) {
    pCurrentFormDisplay = nullptr;
    const int before = meditFlag;
    show(MENU_sorrelExitMenu);
    press({SELECT});
    const auto* flag = reinterpret_cast<const int*>(menuHandle->getMenuCargo(menuHandle, MENU_sorrelExitMenu));
    ASSERT_EQ(flag, &meditFlag);
    EXPECT_EQ(*flag, before);
}

// Lists, grids and cursors: what the screens are asked, in order.
TEST_F(Navigation, ListsGridsAndCursorsMoveByTheKeysOwnCode) {
    SaveRecall registers;
    ScopedGlobal<SaveRecall*> registersMade(saveRecall, &registers);
    const struct {
        const Fp2_MenuData* const* menu;
        std::initializer_list<LEX_CHAR> keys;
        std::vector<std::string> asked;
    } cases[] = {
        {&MENU_Save_Recall, {UP, DOWN, LEFT, SELECT}, {}},   // the register list: checked below
        {&MENU_fullTraceMenu, {UP, LEFT}, {}},   // no gate control: nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        show(*c.menu);
        callTrace_take();
        press(c.keys);
        std::vector<std::string> asked;
        for (const std::string& line : callTrace_take())
            if (line.find("moveCursor") != std::string::npos) asked.push_back(line);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(field.keys, "");
    }
    EXPECT_EQ(registers.GetScreenFilePt(), 2) << "Up on register 1 stays, Down goes to 2";
}

// The arrow keys walk the data-entry windows' grids while their menus are
// on top.  No sensor is fitted here: the gate and trace set-up items are
// all disabled (the cursor stands on no item) and only the default preset
// is enabled; the input settings window's grid is never narrowed.
TEST_F(Navigation, ArrowKeysWalkTheDataEntryGrids) {
    const struct {
        const Fp2_MenuData* const* menu;
        ScreenWndInst_t* DisplayInst_t::*window;
        uint16_t from;
        std::initializer_list<LEX_CHAR> keys;
        uint16_t to;
    } cases[] = {
        {&MENU_InputSettingsMenu, &DisplayInst_t::inputSettingsWnd, 5, {UP, RIGHT}, 4},
        {&MENU_InputSettingsMenu, &DisplayInst_t::inputSettingsWnd, 8, {DOWN, DOWN, LEFT}, 10},
        {&MENU_InputSettingsMenu, &DisplayInst_t::inputSettingsWnd, 0, {UP}, 15},
        {&MENU_GateMenu, &DisplayInst_t::gateWnd, 3, {LEFT, DOWN}, DE_NO_ITEM},
        {&MENU_TraceSetupMenu, &DisplayInst_t::traceSetupWnd, 1, {DOWN}, DE_NO_ITEM},
        {&MENU_presetTerminationMenu, &DisplayInst_t::presetWnd, 0, {DOWN, RIGHT}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        ScreenWndInst_t* w = display->*c.window;
        gridCursorOn(w, c.from);
        show(*c.menu);
        press(c.keys);
        EXPECT_EQ(screenWnd_cursorItem(w), c.to);
        EXPECT_EQ(field.keys, "");
    }
}

// The CCDF graphs' menus: Left and Right move the active cursor along the
// trace it follows, a held key 5 points; Select moves nothing.
TEST_F(Navigation, CcdfCursorKeysMoveTheActiveCursor) {
    MarkerCCDFWnd_Tag* m = ccdfMarkerWindow();
    FullGraphCCDFWnd_Tag* f = ccdfFullWindow();
    m->trace->graph_gauss_Visible = true;
    f->graph_gauss_Visible = true;
    m->trace->cursors[CURSOR_1].cursor_active_trace = GAUSSIAN_TRACE;
    f->cursors[CURSOR_1].cursor_active_trace = GAUSSIAN_TRACE;
    m->trace->cursors[CURSOR_1].position_x = 100;
    f->cursors[CURSOR_1].position_x = 100;
    const struct {
        const Fp2_MenuData* const* menu;
        std::initializer_list<LEX_CHAR> keys;
        std::atomic<int16_t>* column;
        int16_t after;
    } cases[] = {
        {&MENU_CCDF_Marker_Ctrl, {LEFT, LEFT, RIGHT, SELECT}, &m->trace->cursors[CURSOR_1].position_x, 99},
        {&MENU_CCDF_Full_Ctrl, {RIGHT}, &f->cursors[CURSOR_1].position_x, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        show(*c.menu);
        press(c.keys);
        EXPECT_EQ(c.column->load(), c.after);
    }
}

// The tags menus switch the trace's cursor to the other one: Up the CCDF
// trace-control cursor too, Down only the trace's; with the trace in its
// trigger-delay mode neither moves.
TEST_F(Navigation, TheTagsMenusSwitchTheOtherCursorOnlyInCursorMode) {
    const struct {
        EditingMode_t editingMode;
        LEX_CHAR key;
        Qzl_GenericEnum trace, ccdf;   // the cursors after the key
    } cases[] = {
        {CURSOR_MODE, UP, CURSOR_2, CURSOR_2},
        {CURSOR_MODE, DOWN, CURSOR_2, CURSOR_1},
        {TRIG_DELAY_MODE, UP, CURSOR_1, CURSOR_1},
        {TRIG_DELAY_MODE, DOWN, CURSOR_1, CURSOR_1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        for (const Fp2_MenuData* m : {MENU_TagsMenu, MENU_TagsMenu2}) {
            // Cursor 1 active again on the window and in the state.
            ASSERT_EQ(fpanel_traceCtrlCursorChange(CURSOR_1), hap_OK);
            ASSERT_EQ(fpanel_CCDFtraceCtrlCursorChange(CURSOR_1), hap_OK);
            ASSERT_EQ(display->tagsWnd->activeCursor, CURSOR_1);
            tagsWnd_changeMode(display->tagsWnd, c.editingMode);
            show(m);
            press({c.key});
            EXPECT_EQ(istReadEnum(IST_traceCtrl_cursorNo, 0), c.trace);
            EXPECT_EQ(istReadEnum(IST_CCDFtraceCtrl_cursorNo, 0), c.ccdf);
        }
    }
}

// While the gate shown is the one that runs perpetually its trace cursors
// stay: Up switches only the CCDF cursor and Left and Right move nothing;
// another gate running perpetually leaves the cursors free.
TEST_F(Navigation, TheTagsMenusLeaveTheCursorsOfAPerpetualGateShown) {
    istWriteEnum(IST_inputSettingsChannel, 0, CHANNEL_A);
    const GateNo_t shownGate = fpanel_gateSel();
    const GateNo_t otherGate = shownGate == GATE_1 ? GATE_2 : GATE_1;
    const struct {
        GateNo_t perpetual;
        Qzl_GenericEnum trace;
        std::pair<int32_t, int32_t> cursors;   // the trace's cursors after the keys
    } cases[] = {
        {shownGate, CURSOR_1, {10, 20}},
        {otherGate, CURSOR_2, {10, 19}},
    };
    CursoredTraceWndInst_t* trace = screenWnd_cursoredTrace(display->tagsWnd);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.perpetual);
        fpanel_perpetualGatingSetGates(CHANNEL_A, c.perpetual, ON);
        ASSERT_EQ(fpanel_traceCtrlCursorChange(CURSOR_1), hap_OK);
        ASSERT_EQ(fpanel_CCDFtraceCtrlCursorChange(CURSOR_1), hap_OK);
        tagsWnd_changeMode(display->tagsWnd, CURSOR_MODE);
        cursoredTraceWnd_positionCursor(trace, CURSOR_1, 10, true);
        cursoredTraceWnd_positionCursor(trace, CURSOR_2, 20, true);
        show(MENU_TagsMenu);
        press({UP, LEFT});
        EXPECT_EQ(istReadEnum(IST_traceCtrl_cursorNo, 0), c.trace);
        EXPECT_EQ(istReadEnum(IST_CCDFtraceCtrl_cursorNo, 0), CURSOR_2);
        EXPECT_EQ(std::make_pair(trace->cursors[0].position, trace->cursors[1].position), c.cursors);
        fpanel_perpetualGatingSetGates(CHANNEL_A, c.perpetual, OFF);
    }
}

// The full trace's cursors move only under gate control: Up and Down
// switch to the other cursor, Left and Right move it.
TEST_F(Navigation, TheFullTracesCursorsMoveUnderGateControl) {
    ScreenWndInst_t* full = display->fullTraceWnd;
    fullTraceWnd_setGateCtrl(full, true);
    full->changeCursor(full, CURSOR_1);
    show(MENU_fullTraceMenu);
    press({UP});
    EXPECT_EQ(full->activeCursor, CURSOR_2);
    EXPECT_EQ(screenWnd_cursoredTrace(full)->activeCursor, CURSOR_2);
    press({RIGHT, DOWN});
    EXPECT_EQ(full->activeCursor, CURSOR_1);
    // In the trace view the keys leave the cursors alone.
    fullTraceWnd_setGateCtrl(full, false);
    press({UP});
    EXPECT_EQ(full->activeCursor, CURSOR_1);
}

// Select on the preset screen asks to confirm the preset.
TEST_F(Navigation, SelectOnThePresetScreenOpensTheResetConfirmation) {
    show(MENU_presetTerminationMenu);
    press({SELECT});
    EXPECT_EQ(top(), MENU_resetConfirmationMenu);
}

// In a menu of no row of its own, with nothing on the keypad, Up and Down
// move the window highlight; Left, Right and select change nothing.
TEST_F(Navigation, ElsewhereUpAndDownMoveTheWindowHighlight) {
    ask("DISP:WIND2:FORM DNUM");
    errors();
    ASSERT_EQ(afHandle->getAFPtr(afHandle, 1), nullptr);
    const window_t start = fpWindows.active_window;
    press({DOWN});
    const window_t next = fpWindows.active_window;
    EXPECT_NE(next, start);
    press({LEFT, RIGHT, SELECT});
    EXPECT_EQ(fpWindows.active_window, next);
    press({UP});
    EXPECT_EQ(fpWindows.active_window, start);
    EXPECT_EQ(field.keys, "");
}

// With a numeric entry on the keypad, Up and Down go to its step
// discipline and leave the highlight where it is.
TEST_F(Navigation, ElsewhereUpAndDownGoToTheKeypadEntry) {
    ask("*RST");
    ask("DISP:WIND1:FORM ANAL");
    errors();
    press({72, 78, 74, 74});   // display, its second page, analog scaling, Max
    ASSERT_EQ(keypadAF(), AFUN_anaMax);
    const window_t w = fpWindows.active_window;
    press({DOWN, UP, DOWN});
    EXPECT_EQ(fpWindows.active_window, w);
    EXPECT_EQ(keypadAF(), AFUN_anaMax);
    EXPECT_TRUE(errors().empty());
}

// While a gating start or length entry of the trace system screens is on
// (the cargo of the gating function set), the arrows edit it and select
// ends it with its pop-up; with none they go to the focused field.
TEST_F(Navigation, TheTraceSystemMenuEditsAGatingEntryWhileOneIsOn) {
    static const Fp2_SopcType useSopc{FP2_USE_SOPC};
    press({});   // the engine's stream is this fixture's
    show(MENU_traceSystem);
    ASSERT_EQ(afHandle->activate(afHandle, AFUN_mytimeGatingStart, 7, &useSopc, Qzl_Int32(1), Qzl_Int32(1)), hap_OK);
    ASSERT_EQ(afunEdit, 1);
    takePopUpRequests();
    field.keys.clear();
    press({UP, LEFT, RIGHT, DOWN});
    EXPECT_EQ(field.keys, "");
    EXPECT_EQ(keypadAF(), AFUN_mytimeGatingStart);
    press({SELECT});
    EXPECT_EQ(field.keys, "");
    EXPECT_EQ(keypadAF(), nullptr);
    const std::vector<std::string> requests = takePopUpRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), "clear") << "the entry's pop-up goes with it";
    EXPECT_EQ(afunEdit, 0);
    EXPECT_EQ(keysTo(MENU_traceSystem, {UP, LEFT, SELECT}), "ULS");
}

// The table and register screens: the lists' and point editors' cursors
// move by the key's own code, select opens the editor of the list shown.
TEST_F(Navigation, TheTableScreensMoveTheirCursorsAndOpenTheirEditors) {
    CfTable cf;
    FdoTable fdo;
    ScopedGlobal<CfTable*> cfMade(cfTable, &cf);
    ScopedGlobal<FdoTable*> fdoMade(fdoTable, &fdo);
    double hz[] = {1e6, 2e6}, factors[] = {1, 1, 1};
    cf.select(1);
    cf.newFrequencies(hz, 2);
    cf.newCfs(factors, 3);
    // The cal-factor screens' cursors after the keys, from table 1 with its
    // reference highlighted (-9: an offset table's case).
    struct CfCursor {
        int table, field, column;
    };
    constexpr CfCursor NONE{-9, -9, -9};
    // The offset lists' cursors after the keys, from table 1 of each list
    // with point 0 highlighted in the frequency column (the list -1: a
    // cal-factor case).
    struct FdoCursor {
        int list, table, point, column;
    };
    constexpr FdoCursor NO_FDO{-1, 0, 0, 0};
    double offsets[] = {1, 1};
    fdo.select(FDO_SET_OWN, 1);
    fdo.newFrequencies(FDO_SET_OWN, hz, 2);
    fdo.newOffsets(FDO_SET_OWN, offsets, 2);
    const struct {
        const Fp2_MenuData* const* menu;
        std::initializer_list<LEX_CHAR> keys;
        std::vector<std::string> asked;
        const Fp2_MenuData* const* after;
        CfCursor cursor;
        FdoCursor fdoCursor;
    } cases[] = {
        {&MENU_SensorCalTablesMenu, {UP, LEFT}, {}, &MENU_SensorCalTablesMenu, {0, -1, CfTable::CF_FREQ}, NO_FDO},
        {&MENU_SensorCalTablesMenu, {SELECT}, {}, &MENU_EditCalTableMenu, {1, -2, CfTable::CF_FREQ}, NO_FDO},
        {&MENU_EditCalTableMenu, {DOWN, RIGHT}, {}, &MENU_EditCalTableMenu, {1, 0, CfTable::CF_VALUE}, NO_FDO},
        {&MENU_FDOTablesMenu, {DOWN, RIGHT}, {}, &MENU_FDOTablesMenu, NONE, {FDO_SET_OWN, 2, 0, 0}},
        {&MENU_FDOTablesMenu, {SELECT}, {}, &MENU_EditFDOTableMenu, NONE, {FDO_SET_OWN, 1, -1, 0}},
        {&MENU_USBFDOTablesChCMenu, {SELECT}, {}, &MENU_EditFDOTableChCMenu, NONE, {FDO_SET_USB_C, 1, -1, 0}},
        {&MENU_USBFDOTablesChDMenu, {SELECT}, {}, &MENU_EditFDOTableChDMenu, NONE, {FDO_SET_USB_D, 1, -1, 0}},
        // (shown without its list, the menu leaves the own list's flags)
        {&MENU_EditFDOTableChDMenu, {UP, LEFT}, {}, &MENU_EditFDOTableChDMenu, NONE, {FDO_SET_OWN, 1, -1, 0}},
        {&MENU_EditFDOTableMenu2, {UP, RIGHT, SELECT}, {}, &MENU_EditFDOTableMenu2, NONE, {FDO_SET_OWN, 1, 0, 1}},
        {&MENU_FDOUnitMenu, {LEFT}, {}, &MENU_FDOUnitMenu, NONE, {FDO_SET_OWN, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        cf.screenTabPt = 1;
        cf.screenCfPt = -1;
        cf.cf_screenId = CfTable::CF_FREQ;
        for (int s = 0; s < FdoTable::SETS; ++s) {
            fdo.highlightedTable[s] = 1;
            fdo.highlightedPoint[s] = 0;
            fdo.fdo_screenId[s] = FdoTable::FDO_FREQ;
        }
        show(*c.menu);
        callTrace_take();
        press(c.keys);
        std::vector<std::string> asked;
        for (const std::string& line : callTrace_take())
            if (line.rfind("cf table", 0) == 0 || line.rfind("fdo table", 0) == 0) asked.push_back(line);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(top(), *c.after);
        if (c.fdoCursor.list >= 0) {
            const int s = c.fdoCursor.list;
            EXPECT_EQ(fdo.highlightedTable[s], c.fdoCursor.table);
            EXPECT_EQ(fdo.highlightedPoint[s], c.fdoCursor.point);
            EXPECT_EQ(fdo.fdo_screenId[s], c.fdoCursor.column);
        }
        if (c.cursor.table == NONE.table) continue;
        EXPECT_EQ(cf.screenTabPt, c.cursor.table);
        EXPECT_EQ(cf.screenCfPt, c.cursor.field);
        EXPECT_EQ(cf.cf_screenId, c.cursor.column);
    }
}

// The CCDF graphs' menus: Up and Down switch the CCDF trace-control cursor
// to the one the graph's trace does not hold.
TEST_F(Navigation, TheCcdfMenusSwitchToTheOtherCursor) {
    const struct {
        const Fp2_MenuData* const* menu;
        ScreenWndInst_t* DisplayInst_t::*screen;
    } cases[] = {
        {&MENU_CCDF_Marker_Ctrl, &DisplayInst_t::ccdfMarkerScreen},
        {&MENU_CCDF_Trace_Display, &DisplayInst_t::ccdfMarkerScreen},
        {&MENU_StatisticalSettingsMenuOne, &DisplayInst_t::ccdfMarkerScreen},
        {&MENU_CCDF_Full_Ctrl, &DisplayInst_t::ccdfFullScreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        for (const int held : {CURSOR_1, CURSOR_2}) {
            (display->*c.screen)->activeCursor = held;
            show(*c.menu);
            press({DOWN});
            EXPECT_EQ(istReadEnum(IST_CCDFtraceCtrl_cursorNo, 0), (held + 1) % 2);
        }
    }
}

}  // namespace
