// The cal-factor table screens drawn into the list windows: the texts of
// their cells, the entries the front panel finishes, the cursors with their
// scrolling and highlight, and the correction a table loses when it is
// emptied.
#include <algorithm>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/pre_preset_state.h"
#include "src/meas/meas_state.h"
#include "src/saveRecall/table_state.h"
#include "tests/src/saveRecall/screens_fixture.h"

namespace {

using CfScreens = Screens;
const ListWindows& l = listWindows;

// Table `t` with the points given (kHz and 0.1 % units), reference 100 %.
void setPoints(uint16_t t, const std::vector<std::pair<uint32_t, uint16_t>>& points) {
    std::vector<double> hz, ratios{1.0};
    for (const auto& [kHz, cf] : points) {
        hz.push_back(kHz * 1e3);
        ratios.push_back(cf / 1000.0);
    }
    cfTable->select(t);
    cfTable->clearTable(t);
    if (!hz.empty()) {
        cfTable->newFrequencies(hz.data(), uint16_t(hz.size()));
        cfTable->newCfs(ratios.data(), uint16_t(ratios.size()));
    }
}

void openPoints(uint16_t t) {
    cfTable->editCalTables();
    for (uint16_t i = 0; i < t; ++i) cfTable->moveEditCalCursor(KEY_DOWN);
    cfTable->editCalValues();
}

void typed(double value) { tableState_writeF64(IST_editTableFreq, 0, value); }
void typedCf(double ratio) { tableState_writeF64(IST_editTableCf, 0, ratio); }

// Frequencies and cal factors as a point row shows them, the reference,
// and the rows beyond the table blank.
TEST_F(CfScreens, PointRowsShowTheirFrequencyAndFactor) {
    setPoints(2, {{100, 985}, {1000, 1000}, {500000, 1}, {1000000, 985}});
    openPoints(2);
    const struct {
        int row;
        const char* freq;
        const char* cf;
    } rows[] = {
        {0, " 100kHz ", " 98.5% "},       {1, " 1.000MHz ", " 100.0% "}, {2, " 500.000MHz ", " 0.1% "},
        {3, " 1.000GHz ", " 98.5% "},     {4, " ", " "},                {7, " ", " "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(cell(l.table_list_freq[r.row]), r.freq);
        EXPECT_EQ(cell(l.table_list_val[r.row]), r.cf);
    }
    EXPECT_EQ(cell(l.editCalRcf), " 100.0% ");
    EXPECT_EQ(cell(l.editCalHeader), " Freq                  Cal Fac");
    // A slot of no frequency or factor (a point being inserted) shows "--".
    cfTable->change(2, 1, 0, 0);
    cfTable->drawCfScreen();
    EXPECT_EQ(cell(l.table_list_freq[1]), " -- ");
    EXPECT_EQ(cell(l.table_list_val[1]), " -- ");
}

// A changed frequency in the entry's unit: 0 becomes 1 kHz; another
// point's frequency is refused and the point's own changes nothing; the
// table is sorted and the cursor follows the point.
TEST_F(CfScreens, AChangedFrequencyIsConvertedCheckedAndSorted) {
    const struct {
        double value;
        const char* unit;
        int16_t refused;
        std::vector<uint32_t> after;
        int cursor;
    } cases[] = {
        {2.5, "GHz", 0, {1000, 2000, 2500000}, 2},
        {0, "MHz", 0, {1, 1000, 2000}, 0},
        {1500, "kHz", 0, {1000, 1500, 2000}, 1},
        {2, "MHz", 1, {1000, 2000, 3000}, 2},   // point 1's frequency
        {3, "MHz", 0, {1000, 2000, 3000}, 2},   // its own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setPoints(0, {{1000, 1000}, {2000, 1000}, {3000, 1000}});
        openPoints(0);
        for (int i = 0; i < 4; ++i) cfTable->moveCfCursor(KEY_DOWN);   // name, reference, 0, 1, 2
        ASSERT_EQ(cfTable->screenCfPt, 2);
        typed(c.value);
        EXPECT_EQ(cfTable->editTableFreqDone(c.unit), c.refused);
        std::vector<uint32_t> after;
        for (int16_t i = 0; i < 3; ++i) after.push_back(cfFreqKHz(0, i));
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(cfTable->screenCfPt, c.cursor);
    }
}

// The two stages of an insertion: the point counted with its factor, the
// cursor on it where it sorted to, with three rows above it where the
// table allows; a full table refuses it, an empty one counts the reference.
TEST_F(CfScreens, AnInsertionSortsAndShowsTheNewPoint) {
    const struct {
        uint16_t points;   // at 1, 2, 3 ... MHz
        double mhz;
        int index, top;
        uint16_t size;
    } cases[] = {
        {12, 10.5, 10, 5, 13},
        {12, 3.5, 3, 0, 13},
        {0, 50, 0, 0, 1},
        {80, 100, -2, 0, 80},   // refused: the cursor stays on the name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        std::vector<std::pair<uint32_t, uint16_t>> points;
        for (uint16_t i = 0; i < c.points; ++i) points.push_back({1000u * (i + 1), 1000});
        setPoints(5, points);
        openPoints(5);
        cfTable->insertTableFreq();
        EXPECT_EQ(istReadF64(IST_editTableFreq, 0), 50.0) << "from the name the entry starts at 50 MHz";
        typed(c.mhz);
        EXPECT_EQ(cfTable->insertTableFreqDone("MHz"), 0);
        cfTable->insertTableCf();
        typedCf(0.98);
        cfTable->insertTableCfDone();
        cfTable->drawCfScreen();
        EXPECT_EQ(cfTable->getSize(5), c.size);
        EXPECT_EQ(cfTable->screenCfPt, c.index);
        EXPECT_EQ(cfTable->showCfPt, c.top);
        if (c.points == 0) {
            EXPECT_EQ(cfTable->getNumFrequencies(5), 1);
            EXPECT_EQ(cfTable->getNumCfs(5), 2);
        }
        if (c.index < 0) continue;
        const Item freq = l.table_list_freq[c.index - c.top];
        EXPECT_TRUE(inverse(freq)) << cell(freq);
        EXPECT_EQ(cfFactor(5, int16_t(c.index)), 980);
        EXPECT_FALSE(inverse(l.editCalName));
    }
    typed(1);   // a duplicate ends the insertion at its first stage
    setPoints(5, {{1000, 1000}});
    openPoints(5);
    EXPECT_EQ(cfTable->insertTableFreqDone("MHz"), 1);
}

// The points screen's cursor: the name first, then the reference, then
// the rows; the columns by the side arrows; deleting the last point
// leaves the cursor on the reference.
TEST_F(CfScreens, ThePointsCursorAndDeletion) {
    setPoints(1, {});
    openPoints(1);
    EXPECT_TRUE(inverse(l.editCalName));
    EXPECT_EQ(cfTable->cf_changeType(), CfTable::CF_TABLENAME);
    const struct {
        char key;
        int field;
        int16_t type;
        Item lit;
    } empty[] = {
        {KEY_DOWN, -1, CfTable::CF_RCF, l.editCalRcf},
        {KEY_DOWN, -1, CfTable::CF_RCF, l.editCalRcf},   // no point below
        {KEY_RIGHT, -1, CfTable::CF_RCF, l.editCalRcf},
        {KEY_UP, -2, CfTable::CF_TABLENAME, l.editCalName},
        {KEY_UP, -2, CfTable::CF_TABLENAME, l.editCalName},
    };
    for (const auto& k : empty) {
        SCOPED_TRACE(int(&k - empty));
        cfTable->moveCfCursor(k.key);
        EXPECT_EQ(cfTable->screenCfPt, k.field);
        EXPECT_EQ(cfTable->cf_changeType(), k.type);
        EXPECT_TRUE(inverse(k.lit));
        EXPECT_NE(inverse(l.editCalName), inverse(l.editCalRcf));
    }

    setPoints(1, {{1000, 990}, {2000, 980}});
    openPoints(1);
    for (char key : {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_RIGHT}) cfTable->moveCfCursor(key);
    EXPECT_EQ(cfTable->screenCfPt, 1);
    EXPECT_EQ(cfTable->cf_changeType(), CfTable::CF_VALUE);
    EXPECT_TRUE(inverse(l.table_list_val[1]));
    EXPECT_FALSE(inverse(l.table_list_freq[1]));
    cfTable->deleteTableEntry();
    cfTable->drawCfScreen();
    EXPECT_EQ(cfTable->screenCfPt, 0);
    EXPECT_TRUE(inverse(l.table_list_val[0]));
    EXPECT_EQ(cell(l.table_list_freq[1]), " ");
    cfTable->deleteTableEntry();
    cfTable->drawCfScreen();
    EXPECT_EQ(cfTable->screenCfPt, -1) << "the reference";
    EXPECT_TRUE(inverse(l.editCalRcf));
    EXPECT_EQ(cfTable->getSize(1), 0);
}

// The list shows ten tables and scrolls by five at its ends; the
// highlight is on the name of one table only.
TEST_F(CfScreens, TheListScrollsByFive) {
    cfTable->editCalTables();
    EXPECT_FALSE(hidden(l.sensorCALWindow));
    EXPECT_EQ(prePresetState.fullScreen, l.sensorCALWindow);
    EXPECT_TRUE(display_measWindowsHidden());
    const struct {
        char key;
        int times;
        int table, top;
    } moves[] = {
        {KEY_UP, 1, 0, 0},   {KEY_DOWN, 9, 9, 0},  {KEY_DOWN, 1, 10, 5}, {KEY_DOWN, 5, 15, 10},
        {KEY_DOWN, 9, 19, 10}, {KEY_UP, 9, 10, 10}, {KEY_UP, 1, 9, 5},   {KEY_LEFT, 1, 9, 5},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(int(&m - moves));
        for (int i = 0; i < m.times; ++i) cfTable->moveEditCalCursor(m.key);
        EXPECT_EQ(cfTable->screenTabPt, m.table);
        EXPECT_EQ(cfTable->showTabPt, m.top);
        EXPECT_EQ(cell(l.table_num[0]), std::to_string(m.top));
        EXPECT_EQ(cell(l.table_num[9]), std::to_string(m.top + 9));
        for (int r = 0; r < ListWindows::TABLE_ROWS; ++r)
            EXPECT_EQ(inverse(l.table_name[r]), r == m.table - m.top) << "row " << r;
    }
    cfTable->allDone();
    EXPECT_TRUE(hidden(l.sensorCALWindow));
    EXPECT_FALSE(display_measWindowsHidden());
    EXPECT_EQ(prePresetState.fullScreen, 0);
    for (int r = 0; r < ListWindows::TABLE_ROWS; ++r) EXPECT_FALSE(inverse(l.table_name[r]));
}

// A row's channel-use cell follows the tables attached to A and B while
// the list shows; a table emptied on its points screen is switched off
// for the channel that used it when the list comes back.
TEST_F(CfScreens, ChannelUseAndTheEmptiedTable) {
    setPoints(3, {{1000, 990}});
    cfTable->editCalTables();
    EXPECT_EQ(cell(l.table_status[3]), "off");
    const struct {
        channel_t channel;
        bool on;
        const char* use;
    } steps[] = {
        {CHANNEL_A, true, "A"}, {CHANNEL_B, true, "A,B"}, {CHANNEL_A, false, "B"}, {CHANNEL_B, false, "off"},
    };
    for (const auto& s : steps) {
        if (s.on) cfTable->allocateChannel(s.channel, 3);
        else cfTable->deallocateChannel(s.channel, 3);
        EXPECT_EQ(cell(l.table_status[3]), s.use);
    }
    for (int i = 0; i < 3; ++i) cfTable->moveEditCalCursor(KEY_DOWN);
    tableState_writeBool(IST_cf_tableOnOffChA, 3, true);
    cfTable->tableOnOff(CHANNEL_A);
    ASSERT_TRUE(istReadBool(IST_sense_corr_cset_state, CHANNEL_A));
    EXPECT_EQ(cell(l.table_status[3]), "A");
    cfTable->editCalValues();
    EXPECT_EQ(prePresetState.fullScreen, l.editCALWindow);
    cfTable->moveCfCursor(KEY_DOWN);
    cfTable->moveCfCursor(KEY_DOWN);
    cfTable->deleteTableEntry();
    cfTable->editCalTablesScreen();
    EXPECT_FALSE(istReadBool(IST_sense_corr_cset_state, CHANNEL_A));
    EXPECT_FALSE(istReadBool(IST_cf_tableOnOffChA, 3));
    EXPECT_EQ(cell(l.table_status[3]), "off");
    EXPECT_EQ(cell(l.table_pts[3]), "0");
    EXPECT_FALSE(inverse(l.editCalRcf));
    EXPECT_TRUE(hidden(l.editCALWindow));
    EXPECT_FALSE(hidden(l.sensorCALWindow));
    EXPECT_EQ(prePresetState.fullScreen, l.sensorCALWindow);
}

// A name is checked as the table keeps it, its first 14 characters: a
// longer name whose 14 are another table's is refused; a new one is
// drawn, centred and highlighted, in the table's row.
TEST_F(CfScreens, ANameIsCheckedAsItWillBeStored) {
    cfTable->editCalTables();
    cfTable->moveEditCalCursor(KEY_DOWN);
    char taken[] = "ABCDEFGHIJKLMN";
    cfTable->changeName(4, reinterpret_cast<uint8_t*>(taken));
    const struct {
        const char* typed;
        int16_t took;
        const char* kept;
        const char* drawn;
    } cases[] = {
        {"ABCDEFGHIJKLMNOP", 0, nullptr, nullptr},
        {"ABCDEFGHIJKLMN", 0, nullptr, nullptr},
        {"Coupler", 1, "Coupler", "   Coupler    "},
        {"ABCDEFGHIJKLMX12", 1, "ABCDEFGHIJKLMX", " ABCDEFGHIJKLMX "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string before = cfTableName(1);
        char text[32] = {};
        std::snprintf(text, sizeof text, "%s", c.typed);
        IstSafeWrite(IST_editTableName, text, 0, QZL_TYPE_STRING);
        EXPECT_EQ(cfTable->editTableNameDone(), c.took);
        EXPECT_EQ(cfTableName(1), c.kept != nullptr ? c.kept : before);
        if (c.drawn == nullptr) continue;
        EXPECT_EQ(cell(l.table_name[1]), c.drawn);
        EXPECT_TRUE(inverse(l.table_name[1]));
    }
}

// The old-model language's entry points: the list highlight put on a
// table, the points screen opened on the first point or the reference.
TEST_F(CfScreens, TheOldModelEntryPoints) {
    setPoints(6, {{1000, 990}});
    cfTable->editCalTables();
    cfTable->moveEditCalCursor_652(6);
    EXPECT_EQ(cfTable->screenTabPt, 6);
    EXPECT_TRUE(inverse(l.table_name[6]));
    EXPECT_FALSE(inverse(l.table_name[0]));
    const struct {
        int request;
        int field;
        bool points;
    } cases[] = {{0, 0, true}, {2, -1, true}, {1, 0, true}, {3, -1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        cfTable->editCalValues_652(c.request);
        EXPECT_EQ(cfTable->screenCfPt, c.field);
        EXPECT_EQ(cfTable->showCfPt, 0);
        EXPECT_FALSE(hidden(l.editCALWindow));
    }
    EXPECT_TRUE(cfTable->checkFreqEntry(0, 1000));
    EXPECT_FALSE(cfTable->checkFreqEntry(1, 1000));
    EXPECT_TRUE(cfTable->checkFreqEntry(1, 1001));
}

}  // namespace
