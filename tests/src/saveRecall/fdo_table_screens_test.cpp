// The offset-table screens drawn into the list windows: the three lists,
// offsets shown in the FDO unit (own tables) or in percent (a sensor's),
// an offset typed in dB or percent, and the points cursor.
#include <cmath>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/display/pre_preset_state.h"
#include "src/meas/meas_state.h"
#include "src/saveRecall/table_state.h"
#include "tests/src/saveRecall/screens_fixture.h"

namespace {

using FdoScreens = Screens;
const ListWindows& fdoList = listWindows;

void setUnit(FDOUnits_t unit) { IstSafeWriteEnum(IST_FDO_OffsetUnit, unit, 0); }

// Table `t` of `set` with points at 1, 2, 3 ... MHz and the offsets given.
void setOffsets(FdoSet set, uint16_t t, std::vector<double> offsets) {
    std::vector<double> hz;
    for (size_t i = 0; i < offsets.size(); ++i) hz.push_back(1e6 * double(i + 1));
    fdoTable->select(set, t);
    fdoTable->clearTable(set, t);
    fdoTable->newFrequencies(set, hz.data(), uint16_t(hz.size()));
    fdoTable->newOffsets(set, offsets.data(), uint16_t(offsets.size()));
}

void showList(FdoSet set) {
    fdoTable->USBFdoTablesScreenChCEnable = set == FDO_SET_USB_C;
    fdoTable->USBFdoTablesScreenChDEnable = set == FDO_SET_USB_D;
    fdoTable->edit();
}

// An offset as its point row shows it, by list and unit.
TEST_F(FdoScreens, OffsetsInTheUnitOfTheList) {
    const struct {
        FdoSet set;
        FDOUnits_t unit;
        double ratio;
        const char* shown;
    } cases[] = {
        {FDO_SET_OWN, FDO_DB, 0.5, " -3.01 dB "},
        {FDO_SET_OWN, FDO_PERCENT, 0.5, " 50.00000000 % "},
        {FDO_SET_OWN, FDO_PERCENT, 200, " 2000.00000000 e+1 % "},
        {FDO_SET_OWN, FDO_PERCENT, 0.00001, " 1.0000000 e-3 % "},
        {FDO_SET_OWN, FDO_PERCENT, 0.0001, " 0.0100000 % "},
        {FDO_SET_OWN, FDO_DB, 0, " -- "},
        {FDO_SET_USB_C, FDO_DB, 0.985, " 98.5% "},
        {FDO_SET_USB_C, FDO_PERCENT, 0.985, " 98.5% "},
        {FDO_SET_USB_D, FDO_PERCENT, 0, " -- "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        setUnit(c.unit);
        setOffsets(c.set, 2, {c.ratio});
        showList(c.set);
        fdoTable->moveTableCursor(KEY_DOWN);
        fdoTable->moveTableCursor(KEY_DOWN);
        fdoTable->editValues();
        EXPECT_EQ(cell(fdoList.table_list_freq[0]), " 1.000MHz ");
        EXPECT_EQ(cell(fdoList.table_list_val[0]), c.shown);
        EXPECT_EQ(cell(fdoList.table_list_val[1]), " ");
        EXPECT_EQ(cell(fdoList.editCalHeader), " Freq                  Offset");
        EXPECT_TRUE(hidden(fdoList.editCalRcf));
        EXPECT_TRUE(inverse(fdoList.editCalName));
    }
}

// The percent texts of the offset settings too: scaled above 9999 %,
// scientific below 0.01 %.
TEST_F(FdoScreens, PercentTexts) {
    const struct {
        double percent;
        const char* text;
    } cases[] = {
        {50, "50.00000000 %"},          {9999, "9999.00000000 %"},       {9999.5, "9999.50000000 %"},
        {20000, "2000.00000000 e+1 %"}, {1e7, "1000.00000000 e+4 %"},   {2e8, "2000.00000000 e+5%"},
        {0.01, "0.0100000 %"},          {0.001, "1.0000000 e-3 %"},      {0.000123456789, "1.2345678 e-4 %"},
    };
    for (const auto& c : cases) {
        FdoTable::formatOffsetUnitDisplay(c.percent);
        EXPECT_STREQ(formatted_FdoUnitBuff, c.text) << c.percent;
    }
}

// Each list shows its ten tables A to J with the channels that use them;
// its highlight stops at A and J; every move asks the menu to redraw.
TEST_F(FdoScreens, TheThreeLists) {
    uint8_t loss[] = "LOSS1";
    fdoTable->changeName(FDO_SET_USB_C, 0, loss);
    tableState_writeBool(IST_fdo_tableOnOffChA, 1, true);
    tableState_writeBool(IST_fdo_tableOnOffChB, 1, true);
    tableState_writeBool(IST_fdo_tableOnOffChC, 0, true);
    const struct {
        FdoSet set;
        const char* name0;
        const char* use0;
        const char* use1;
    } lists[] = {
        {FDO_SET_OWN, "   CUSTOM_A   ", "off", "A,B"},
        {FDO_SET_USB_C, "    LOSS1     ", "C", "off"},
        {FDO_SET_USB_D, "   CUSTOM_A   ", "off", "off"},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(int(list.set));
        showList(list.set);
        EXPECT_EQ(prePresetState.fullScreen, fdoList.sensorCALWindow);
        EXPECT_EQ(cell(fdoList.table_num[0]), "A");
        EXPECT_EQ(cell(fdoList.table_num[9]), "J");
        EXPECT_EQ(cell(fdoList.table_name[0]), list.name0);
        EXPECT_EQ(cell(fdoList.table_status[0]), list.use0);
        EXPECT_EQ(cell(fdoList.table_status[1]), list.use1);
        EXPECT_TRUE(inverse(fdoList.table_name[0]));
        fdoTable->moveTableCursor(KEY_UP);
        EXPECT_EQ(fdoTable->getHighlightedTable(), 0);
        for (int i = 0; i < 12; ++i) fdoTable->moveTableCursor(KEY_DOWN);
        EXPECT_EQ(fdoTable->getHighlightedTable(), 9);
        for (int r = 0; r < ListWindows::TABLE_ROWS; ++r) EXPECT_EQ(inverse(fdoList.table_name[r]), r == 9) << r;
    }
    fdoTable->allDone();
    EXPECT_TRUE(hidden(fdoList.sensorCALWindow));
    EXPECT_FALSE(inverse(fdoList.table_name[9]));
    EXPECT_EQ(prePresetState.fullScreen, 0);
}

// An own table's offset typed in dB or in percent is kept as a ratio.
TEST_F(FdoScreens, AnOffsetIsTypedInTheUnit) {
    const struct {
        FDOUnits_t unit;
        const Is_IdStruct* entry;
        double typed, ratio;
    } cases[] = {
        {FDO_DB, IST_editTableFDO_dB, 3, std::pow(10.0, 0.3)},
        {FDO_PERCENT, IST_editTableFDO_pct, 0.5, 0.5},   // the entry's ratio, shown as 50 %
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.unit));
        setUnit(c.unit);
        setOffsets(FDO_SET_OWN, 0, {1.0, 1.0});
        showList(FDO_SET_OWN);
        fdoTable->editValues();
        fdoTable->moveTablePointsCursor(KEY_DOWN);
        fdoTable->moveTablePointsCursor(KEY_RIGHT);
        EXPECT_EQ(fdoTable->cursorPosition_q(), 1);
        EXPECT_TRUE(inverse(fdoList.table_list_val[0]));
        fdoTable->editTableOffset();
        tableState_writeF64(c.entry, 0, c.typed);
        fdoTable->editTableOffsetDone();
        uint32_t kHz = 0;
        double offset = 0;
        fdoTable->getPoint(FDO_SET_OWN, 0, 0, &kHz, &offset);
        EXPECT_NEAR(offset, c.ratio, 1e-12);
    }
}

// The points cursor: the name, then the rows; a sort follows the point
// with three rows above it where the table allows; the last point deleted
// leaves the name highlighted.
TEST_F(FdoScreens, ThePointsCursor) {
    std::vector<double> twelve(12, 1.0);
    setOffsets(FDO_SET_OWN, 4, twelve);
    showList(FDO_SET_OWN);
    for (int i = 0; i < 4; ++i) fdoTable->moveTableCursor(KEY_DOWN);
    fdoTable->editValues();
    EXPECT_EQ(fdoTable->cursorPosition_q(), 2);
    fdoTable->moveTablePointsCursor(KEY_UP);
    EXPECT_EQ(fdoTable->highlightedPoint[FDO_SET_OWN], -1);
    for (int i = 0; i < 9; ++i) fdoTable->moveTablePointsCursor(KEY_DOWN);
    EXPECT_EQ(fdoTable->highlightedPoint[FDO_SET_OWN], 8);
    EXPECT_EQ(fdoTable->pointAtTopOfScreen[FDO_SET_OWN], 4) << "scrolled by four";
    EXPECT_TRUE(inverse(fdoList.table_list_freq[4]));
    EXPECT_EQ(cell(fdoList.table_list_freq[0]), " 5.000MHz ");
    fdoTable->insertTableFreq();
    tableState_writeF64(IST_editTableFreq, 0, 10.5);
    EXPECT_EQ(fdoTable->insertTableFreqDone("MHz"), 0);
    fdoTable->insertTableOffset();
    fdoTable->insertTableOffsetDone();
    fdoTable->drawTablePointsScreen();
    EXPECT_EQ(fdoTable->getSize(FDO_SET_OWN, 4), 13);
    EXPECT_EQ(fdoTable->highlightedPoint[FDO_SET_OWN], 10);
    EXPECT_EQ(fdoTable->pointAtTopOfScreen[FDO_SET_OWN], 5);
    EXPECT_TRUE(inverse(fdoList.table_list_freq[5]));
    EXPECT_EQ(cell(fdoList.table_list_freq[5]), " 10.500MHz ");

    setOffsets(FDO_SET_OWN, 4, {1.0});
    fdoTable->editValues();
    fdoTable->moveTablePointsCursor(KEY_DOWN);
    fdoTable->deleteTableEntry();
    fdoTable->drawTablePointsScreen();
    EXPECT_EQ(fdoTable->highlightedPoint[FDO_SET_OWN], -1);
    EXPECT_TRUE(inverse(fdoList.editCalName));
}

// Returning to the list after emptying a table A uses switches A's
// offset correction off and shows "off".
TEST_F(FdoScreens, AnEmptiedOwnTableIsSwitchedOff) {
    setOffsets(FDO_SET_OWN, 3, {0.5});
    showList(FDO_SET_OWN);
    for (int i = 0; i < 3; ++i) fdoTable->moveTableCursor(KEY_DOWN);
    tableState_writeBool(IST_fdo_tableOnOffChA, 3, true);
    fdoTable->tableOnOff(CHANNEL_A);
    ASSERT_TRUE(istReadBool(IST_sense_corr_cset2_state, CHANNEL_A));
    fdoTable->editValues();
    fdoTable->moveTablePointsCursor(KEY_DOWN);
    fdoTable->deleteTableEntry();
    fdoTable->returnToFdoTablesScreen();
    EXPECT_FALSE(istReadBool(IST_sense_corr_cset2_state, CHANNEL_A));
    EXPECT_EQ(cell(fdoList.table_status[3]), "off");
    EXPECT_EQ(cell(fdoList.table_pts[3]), "0");
    EXPECT_TRUE(hidden(fdoList.editCALWindow));
    EXPECT_EQ(prePresetState.fullScreen, fdoList.sensorCALWindow);
}

// A change of the FDO unit redraws the offsets while the points screen is
// on view, and leaves the shared items alone once it is left (the
// cal-factor screen may hold them).
TEST_F(FdoScreens, TheUnitRedrawsOnlyTheScreenOnView) {
    setUnit(FDO_DB);
    setOffsets(FDO_SET_OWN, 0, {0.5});
    showList(FDO_SET_OWN);
    fdoTable->editValues();
    EXPECT_EQ(cell(fdoList.table_list_val[0]), " -3.01 dB ");
    setUnit(FDO_PERCENT);
    fdoTable->drawTablePointsScreen();
    EXPECT_EQ(cell(fdoList.table_list_val[0]), " 50.00000000 % ");
    fdoTable->allDone();
    cfTable->editCalTables();
    cfTable->editCalValues();
    const std::string cf = cell(fdoList.table_list_val[0]);
    setUnit(FDO_DB);
    fdoTable->drawTablePointsScreen();
    EXPECT_EQ(cell(fdoList.table_list_val[0]), cf);
}

}  // namespace
