// The cal-factor and offset table lists and their point editors on the
// instrument's table: the 80-point limit of Insert, the way back from a
// list to the menu that opened it, the on/off keys of an unusable table,
// Change by the highlighted column of an offset table, the offset insert
// and its unit key, and an offset table's rename.
#include "src/meas/meas_state.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/saveRecall/table_screens.h"
#include "src/display/list_windows.h"
#include "src/display/pre_preset_state.h"
#include "src/display/velloch/display.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/vrex_tabs/table_menus_fixture.h"

namespace {

using SensorTables = TableMenus;

const std::string kTableFull =
    "popup " + std::to_string(ATTENTION_TITLE) + " Table is full.\nMaximum number of\npoints allowed is 80\n";

// Insert with 79 frequencies starts the new point's frequency; with 80 it
// shows the table-full pop-up, stays in the editor and adds nothing.
TEST_F(SensorTables, InsertProceedsAt79PointsAndIsRefusedAt80) {
    for (const bool offset : {false, true}) {
        for (const uint16_t points : {uint16_t(79), uint16_t(80)}) {
            SCOPED_TRACE(std::string(offset ? "offset " : "cal factor ") + std::to_string(points));
            fp2Handle->instPresetInitialize(fp2Handle);
            takePopUpRequests();
            if (offset) fillFdoTable(0, points);
            else fillCfTable(0, points);
            const Fp2_MenuData* editor = offset ? MENU_EditFDOTableMenu : MENU_EditCalTableMenu;
            menuHandle->menu(menuHandle, editor);
            press({75});   // Insert
            const bool full = points == 80;
            EXPECT_EQ(shown(takePopUpRequests(), kTableFull), full);
            EXPECT_EQ(top(), full ? editor
                                  : offset ? MENU_EditFDOTable_FreqTerminationMenu
                                           : MENU_EditCalTable_FreqTerminationMenu);
            EXPECT_EQ(keypadAF(), full ? nullptr : AFUN_editTableFreq);
            EXPECT_EQ(offset ? fdoTable->getNumFrequencies(FDO_SET_OWN, 0) : cfTable->getNumFrequencies(0), points);
        }
    }
}

// A list left with its back key (or Done) returns to the menu that opened
// it: the Tables menu, or the offset screen and its menu.
TEST_F(SensorTables, AListReturnsToTheMenuThatOpenedIt) {
    const struct {
        LEX_CHAR open;   // key of the Tables menu, or 0: opened by the offset screen
        const Fp2_MenuData* const* list;
        LEX_CHAR leave;
        const Fp2_MenuData* const* back;
        const char* left;   // a milestone of the screens left; null: the list drawn, then gone
    } cases[] = {
        {74, &MENU_SensorCalTablesMenu, 73, &MENU_TablesMenu, nullptr},
        {74, &MENU_SensorCalTablesMenu, 77, &MENU_TablesMenu, nullptr},
        {75, &MENU_FDOTablesMenu, 73, &MENU_TablesMenu, nullptr},
        {0, &MENU_SensorCalTablesMenu, 77, &MENU_sorrelOffsetsMenu, nullptr},
        {0, &MENU_FDOTablesMenu, 73, &MENU_sorrelOffsetsMenu, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(int(&k - cases));
        fp2Handle->instPresetInitialize(fp2Handle);
        if (k.open != 0) {
            menuHandle->menu(menuHandle, MENU_TablesMenu);
            press({k.open});
        } else {   // as the offset screen's table buttons do
            menuHandle->setMenuCargo(menuHandle, *k.list, reinterpret_cast<std::ptrdiff_t>(MENU_sorrelOffsetsMenu));
            menuHandle->menu(menuHandle, *k.list);
        }
        ASSERT_EQ(top(), *k.list);
        callTrace_take();
        press({k.leave});
        EXPECT_EQ(top(), *k.back);
        const std::vector<std::string> trace = callTrace_take();
        if (k.left != nullptr) {
            EXPECT_TRUE(shown(trace, k.left));
        } else {
            if (k.open != 0) {
                EXPECT_EQ(velloch_textOf(listWindows.table_num[9]), *k.list == MENU_FDOTablesMenu ? "J" : "9")
                    << "the list was drawn";
            }
            EXPECT_NE(tagToPtr(listWindows.sensorCALWindow)->flags & obDirectHide, 0) << "and is gone";
            EXPECT_EQ(prePresetState.fullScreen, 0);
        }
        EXPECT_EQ(shown(trace, "showOffsetWindow"), k.open == 0);
    }
}

// The A Table keys of both lists: greyed and inert while the highlighted
// table is empty or its lists differ (and, for cal factors, for a head
// that keeps its own); else normal, and each press switches the table.
TEST_F(SensorTables, TableKeysAreGreyedAndInertForAnUnusableTable) {
    const struct {
        bool offset;
        sensor_t head;
        uint16_t points;
        bool usable;
    } cases[] = {
        {false, {QV622X, A_TYPE, STD, 0}, 0, false}, {false, {QV622X, A_TYPE, STD, 0}, 3, true},
        {false, kKestoHead, 3, false},              {true, {QV622X, A_TYPE, STD, 0}, 0, false},
        {true, {QV622X, A_TYPE, STD, 0}, 3, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(int(&k - cases));
        fp2Handle->instPresetInitialize(fp2Handle);
        sensors[0].type = k.head;
        if (k.offset) {
            fdoTable->clearTable(FDO_SET_OWN, 4);
            if (k.points > 0) fillFdoTable(4, k.points);
            fdoTable->highlightedTable[FDO_SET_OWN] = 4;
        } else {
            cfTable->clearTable(4);
            if (k.points > 0) fillCfTable(4, k.points);
            cfTable->screenTabPt = 4;
        }
        const Is_IdStruct* on = k.offset ? IST_sense_corr_cset2_state : IST_sense_corr_cset_state;
        menuHandle->menu(menuHandle, k.offset ? MENU_FDOTablesMenu : MENU_SensorCalTablesMenu);
        EXPECT_EQ(colour(2), k.usable ? 1 : 9);
        EXPECT_EQ(colour(3), k.points > 0 ? 1 : 9);   // B, no head on it: by the table alone
        const Qzl_Boolean before = istReadBool(on, 0);
        press({75});   // A Table
        EXPECT_EQ(istReadBool(on, 0) != before, k.usable);
        press({75});
        EXPECT_EQ(istReadBool(on, 0), before);
    }
}

// Change on an offset table's column: the frequency, the offset (in dB or
// percent by the offset unit for the meter's tables, the mirror's own
// entry for a USB sensor's), the name.
TEST_F(SensorTables, OffsetChangeStartsTheEntryOfTheHighlightedColumn) {
    const struct {
        bool mirrorC;
        FDOUnits_t unit;
        int8_t column;
        const Fp2_MenuData* const* menu;
        const Fp2_AFPtr* af;
    } cases[] = {
        {false, FDO_DB, 0, &MENU_EditFDOTable_ChangeFreqTerminationMenu, &AFUN_editTableFreq},
        {false, FDO_DB, 1, &MENU_EditFDOTable_ChangeOffsetTerminationMenu, &AFUN_editTableOffsetdB},
        {false, FDO_PERCENT, 1, &MENU_EditFDOTable_ChangeOffsetTerminationMenu, &AFUN_editTableOffsetPct},
        {false, FDO_DB, 2, &MENU_EditFDOTable_ChangeNameTerminationMenu, &AFUN_editTableName},
        {true, FDO_DB, 1, &MENU_EditFDOTable_ChangeOffsetTerminationMenu, &AFUN_editTableOffset},
        {true, FDO_PERCENT, 1, &MENU_EditFDOTable_ChangeOffsetTerminationMenu, &AFUN_editTableOffset},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(int(&k - cases));
        fp2Handle->instPresetInitialize(fp2Handle);
        writeEnum(IST_FDO_OffsetUnit, k.unit);
        fdoTable->USBFdoTablesScreenChCEnable = k.mirrorC;
        const FdoSet set = k.mirrorC ? FDO_SET_USB_C : FDO_SET_OWN;   // the cursor on the column
        fdoTable->highlightedPoint[set] = int8_t(k.column == 2 ? -1 : 0);
        fdoTable->fdo_screenId[set] = k.column == 1 ? FdoTable::FDO_VALUE : FdoTable::FDO_FREQ;
        menuHandle->menu(menuHandle, k.mirrorC ? MENU_EditFDOTableChCMenu : MENU_EditFDOTableMenu);
        press({74});   // Change
        EXPECT_EQ(top(), *k.menu);
        EXPECT_EQ(keypadAF(), *k.af);
    }
}

// Insert on an offset table: the frequency, then the offset in the entry
// and with the unit key of the table shown, then back in the editor.
TEST_F(SensorTables, OffsetInsertTakesTheOffsetInTheUnitOfTheTableShown) {
    const struct {
        bool mirrorC, mirrorD;
        FDOUnits_t unit;
        const Fp2_AFPtr* af;
        bool dbKey;
    } cases[] = {
        {false, false, FDO_DB, &AFUN_editTableOffsetdB, true},
        {false, false, FDO_PERCENT, &AFUN_editTableOffsetPct, false},
        {true, false, FDO_DB, &AFUN_editTableOffset, true},
        {true, false, FDO_PERCENT, &AFUN_editTableOffset, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(int(&k - cases));
        fp2Handle->instPresetInitialize(fp2Handle);
        writeEnum(IST_FDO_OffsetUnit, k.unit);
        fdoTable->USBFdoTablesScreenChCEnable = k.mirrorC;
        // No sensor on C here: the mirror's commands find no link.
        Channel* const boardC = channels[CHANNEL_C];
        if (k.mirrorC) channels[CHANNEL_C] = nullptr;
        const FdoSet set = fdoTable->screenSet();
        fdoTable->clearTable(set, fdoTable->getHighlightedTable());
        const uint16_t before = fdoTable->getNumFrequencies(set, fdoTable->getHighlightedTable());
        const Fp2_MenuData* editor = k.mirrorC ? MENU_EditFDOTableChCMenu : MENU_EditFDOTableMenu;
        menuHandle->menu(menuHandle, editor);
        press({75});   // Insert
        ASSERT_EQ(top(), MENU_EditFDOTable_FreqTerminationMenu);
        type({5});
        press({75});   // MHz
        EXPECT_EQ(top(), MENU_EditFDOTable_InsertOffsetTerminationMenu);
        EXPECT_EQ(keypadAF(), *k.af);
        EXPECT_EQ(value(W_w_fp_execRet_1), k.dbKey ? 1 : 0);
        EXPECT_EQ(labels()[1], k.dbKey ? " dB" : " %");
        type({2});
        press({74});   // the unit key
        EXPECT_EQ(top(), editor);
        EXPECT_EQ(fdoTable->getNumFrequencies(set, fdoTable->getHighlightedTable()), before + 1) << "the point inserted";
        channels[CHANNEL_C] = boardC;
    }
    // Both mirror flags set: the unit key reads " %".
    writeEnum(IST_FDO_OffsetUnit, FDO_DB);
    fdoTable->USBFdoTablesScreenChCEnable = fdoTable->USBFdoTablesScreenChDEnable = true;
    EXPECT_EQ(value(W_w_fp_execRet_1), 0);
}

// Another offset table's name: " Duplicate name " for 12 waits of 250 ms,
// the keys held and thrown away, then a new name entry; the table keeps
// its name.  A new name is taken.
TEST_F(SensorTables, AnotherOffsetTablesNameIsRefusedAndItsEntryStartsAgain) {
    // The entry keeps the old name's last character: both end alike.
    ASSERT_EQ(fdoTable->changeName(FDO_SET_OWN, 0, reinterpret_cast<uint8_t*>(const_cast<char*>("Ax"))), 0);
    ASSERT_EQ(fdoTable->changeName(FDO_SET_OWN, 1, reinterpret_cast<uint8_t*>(const_cast<char*>("Bx"))), 0);
    fdoTable->highlightedPoint[FDO_SET_OWN] = -1;   // the name
    menuHandle->menu(menuHandle, MENU_EditFDOTableMenu);
    press({74});   // Change
    ASSERT_EQ(top(), MENU_EditFDOTable_ChangeNameTerminationMenu);
    typeName("Coupler");
    press({74});   // Enter
    EXPECT_EQ(top(), MENU_EditFDOTableMenu);
    const std::string taken = fdoTableName(0);
    EXPECT_NE(taken.find("Coupler"), std::string::npos) << taken;
    EXPECT_TRUE(keyLog().empty());

    fdoTable->highlightedTable[FDO_SET_OWN] = 1;
    press({74});
    typeName("Coupler");
    takePopUpRequests();
    press({74});
    EXPECT_EQ(keyActions(), (std::vector<std::string>{"hold", "throw away", "give back"}));
    EXPECT_EQ(heldTicks(), 12u * 25u);
    EXPECT_TRUE(shown(takePopUpRequests(), "popup " + std::to_string(ERROR_TITLE) + "  Duplicate name "));
    EXPECT_EQ(top(), MENU_EditFDOTable_ChangeNameTerminationMenu);
    EXPECT_EQ(keypadAF(), AFUN_editTableName);
    EXPECT_EQ(fdoTableName(1), "Bx");
}

// A keypad key in a point editor starts the editing of its highlighted
// field; in another menu it opens nothing.
TEST_F(SensorTables, AKeypadKeyInAnEditorActivatesTheHighlightedField) {
    static std::vector<std::pair<int16_t, TableHiddenMenu>> pushed;
    tables_services.pushKey = [](int16_t key, TableHiddenMenu menu) { pushed.emplace_back(key, menu); };
    const struct {
        const Fp2_MenuData* const* menu;
        const char* activated;
    } cases[] = {
        {&MENU_EditCalTableMenu, "cf"},
        {&MENU_EditFDOTableMenu, "fdo"},
        {&MENU_SensorCalTablesMenu, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(int(&k - cases));
        pushed.clear();
        cfTable->screenCfPt = 0;   // a frequency cell
        cfTable->cf_screenId = CfTable::CF_FREQ;
        fdoTable->highlightedPoint[FDO_SET_OWN] = 0;
        fdoTable->fdo_screenId[FDO_SET_OWN] = FdoTable::FDO_VALUE;   // an offset cell
        menuHandle->menu(menuHandle, *k.menu);
        press({87});   // the keypad's 1
        const bool cf = k.activated != nullptr && k.activated[0] == 'c';
        const bool fdo = k.activated != nullptr && k.activated[0] == 'f';
        const std::vector<std::pair<int16_t, TableHiddenMenu>> none, frequencyKey{{1, CF_TABLE_HIDDEN_MENU}},
            offsetKey{{2, FDO_OWN_HIDDEN_MENU}};
        EXPECT_EQ(pushed, cf ? frequencyKey : fdo ? offsetKey : none);
    }
    tables_services.pushKey = nullptr;
}

// Delete in the cal-factor editor removes the highlighted point, the
// others kept in order; on the last point the highlight moves up.
TEST_F(SensorTables, DeleteRemovesTheHighlightedPoint) {
    fillCfTable(5, 3);   // 10, 20, 30 MHz
    cfTable->screenTabPt = 5;
    cfTable->screenCfPt = 1;
    menuHandle->menu(menuHandle, MENU_EditCalTableMenu);
    press({76});   // Delete
    EXPECT_EQ(top(), MENU_EditCalTableMenu);
    ASSERT_EQ(cfTable->getNumFrequencies(5), 2);
    EXPECT_EQ(cfFreqKHz(5, 0), 10000u);
    EXPECT_EQ(cfFreqKHz(5, 1), 30000u);
    EXPECT_TRUE(cfTable->listsEqual(5));
    cfTable->screenCfPt = 1;
    press({76});
    EXPECT_EQ(cfTable->getNumFrequencies(5), 1);
    EXPECT_EQ(cfFreqKHz(5, 0), 10000u);
    EXPECT_EQ(cfTable->screenCfPt, 0);
}

}  // namespace
