// The 20 cal-factor tables of the meter: (frequency, cal factor) points with
// a reference cal factor, each kept in its own file under "/save/cfTables",
// looked up by linear interpolation for channels A and B.  Frequencies are
// held in kHz, cal factors in 0.1 % units (1000 = 100.0 %).
#pragma once

#include <cstdint>
#include <memory>

#include "qzl/core/qzl_types.h"
#include "include/meas_types.h"
#include "src/display/velloch.h"
#include "src/saveRecall/savrcl.h"

// The table number that means no table.
constexpr uint16_t INVALID_TABLE_NUM = 99;

class CfTable : public SavRcl {
public:
    static constexpr uint16_t TABLES = 20;
    static constexpr uint16_t SLOTS = 81;
    static constexpr uint16_t EDIT_SLOTS = 80;      // what SCPI and the front panel use
    static constexpr uint32_t NAME_LENGTH = 14;
    static constexpr uint32_t RECORD_BYTES = 672;
    static constexpr uint16_t DEFAULT_CF = 1000;    // 100.0 %

    enum screenId { CF_FREQ = 0, CF_VALUE = 1, CF_TABLENAME = 2, CF_RCF = 3 };

    struct cfPoint_t {
        uint32_t freq;   // kHz
        uint16_t cf;     // 0.1 %
        uint8_t pad[2];
    };
    struct cfTable_t {
        char name[NAME_LENGTH + 1];
        uint8_t pad;
        uint16_t freqPts;
        uint16_t cfPts;   // the reference cal factor counts as the first
        uint16_t rcf;
        uint8_t pad2[2];
        cfPoint_t cfPoints[SLOTS];
    };

    CfTable();
    ~CfTable() override;

    // Tables are saved and recalled one at a time: these two do nothing.
    bool Save() override;
    bool Recall() override;
    virtual bool Save(uint16_t table);
    virtual bool Save(const char* file, uint16_t table);
    virtual bool Recall(const char* file, uint16_t table);
    virtual bool Recall(uint16_t table);

    void Initialise();
    void ReportHappening(int16_t hap, const char* text);

    // ---- queries (0 for success, -1 for a table above 19) ----
    int16_t getName(uint16_t table, uint8_t* name);
    int16_t getRcf(uint16_t table, uint16_t* rcf);
    int16_t getSize(uint16_t table);
    Qzl_Boolean listsEqual(uint16_t table);
    int16_t getSizeBytes(uint16_t table);
    uint16_t getMemoryAvailable();
    uint16_t getMemoryUsed();
    uint16_t getNumFrequencies(uint16_t table);
    uint16_t getNumCfs(uint16_t table);
    int16_t fetch(uint16_t table, int16_t index, uint32_t* freq, uint16_t* cf);
    Qzl_Boolean isTableName(char* name, uint16_t* index);
    int16_t getCf(uint16_t table, uint32_t freqKHz, uint16_t* cf);
    void select(uint16_t table) { selectedTable = table; }
    uint16_t getSelectedTable() { return selectedTable; }

    // ---- changes through SCPI; each saves the table once, so that a kill
    // leaves the table's file as it was before the change or after it ----
    int16_t changeName(uint16_t table, uint8_t* name);
    void clearFreqPts(uint16_t table);
    void clearCfPts(uint16_t table);
    void clearTable(uint16_t table);
    int16_t clearSelectedTable();
    // The list given replaces the selected table's list as a whole.
    void newFrequencies(double* hz, uint16_t n);
    void newCfs(double* v, uint16_t n);
    uint16_t getFrequencies(double* hz);
    uint16_t getCfs(double* pct);
    int16_t deleteEntry(uint16_t table, uint16_t index);
    int16_t insert(uint16_t table, uint16_t index);
    int16_t change(uint16_t table, uint16_t index, uint32_t freqKHz, uint16_t cf);

    // ---- changes through the old-model languages ----
    void setRcf(uint16_t table, uint16_t rcf);
    uint16_t setFreq(uint16_t table, uint16_t index, uint32_t freqKHz);
    uint16_t setCf(uint16_t table, uint16_t index, uint16_t cf);

    // ---- use by channels A and B ----
    void allocateChannel(channel_t channel, uint16_t table);
    void deallocateChannel(channel_t channel, uint16_t table);
    void tableOnOff(channel_t channel);
    void updateCalFactor(uint16_t table, channel_t channel);
    // Re-applies the channel's table state after a reset of the measurement
    // objects.
    void reset(channel_t channel);
    // Sorts the edited table (screenTabPt) by ascending frequency; the
    // points-screen cursor follows the point that was at `position`.
    void sortTable(int16_t position);
    // Leaves the table screens and restores the measurement windows.
    void allDone();

    // ---- the table screens: the list of tables and the point editor ----
    void editCalTables();        // shows the list screen
    void editCalTablesScreen();  // back to the list from the editor
    void editCalValues();        // opens the editor of the highlighted table
    void drawSensorTablesScreen();
    void drawCfScreen();
    // The point rows from showCfPt, n of them drawn and the rest blank.
    void cfList_drawEntries(uint16_t n);
    // The list and the point rows scrolled by n (limited to the tables and
    // to `length` points).
    void sensorList_scroll(int16_t n);
    void cfList_scroll(int16_t n, uint16_t length);
    // The highlighted field of the editor: a screenId value.
    int16_t cf_changeType();
    // The arrow keys (93 up, 97 down; others ignored) move the highlighted
    // point of the editor and the highlighted table of the list.
    void moveCfCursor(char key);
    void moveEditCalCursor(char key);
    // Starts the editing of the highlighted field from a numeric key.
    void fieldActivate();
    // Deletes the highlighted point.
    void deleteTableEntry();
    // The entries of the editor: each ...Done takes the value typed into the
    // editing state (IST_editTableFreq in the unit of `range`, "GHz" or
    // "MHz"; IST_editTableCf as a ratio, 1 for 100 %; IST_editTableName).
    void editTableFreq();
    int16_t editTableFreqDone(const char* range);   // nonzero: a duplicate, nothing stored
    void editTableCf(int16_t type);
    void editTableCfDone(int16_t type);
    void editTableName();
    // 1: the table took the name (its first 14 characters), 0: another
    // table has that name.
    int16_t editTableNameDone();
    void insertTableFreq();
    int16_t insertTableFreqDone(const char* range); // nonzero: a duplicate, nothing held
    void insertTableCf();
    void insertTableCfDone();

    // ---- what the old-model language uses of the screens ----
    void moveEditCalCursor_652(int position);   // the list highlight to that table
    // 0 and 2: to the points screen; 2 and above the cursor on the
    // reference, else on the first point (the reference when none).
    void editCalValues_652(int request);
    // True when no slot below `size` of the edited table has that frequency.
    bool checkFreqEntry(uint16_t size, double freqKHz);
    void refreshDisplay();

    // Screen members (the table screens).
    int8_t screenTabPt = 0;
    int8_t screenCfPt = 0;

private:
    bool valid(uint16_t table) const { return table < TABLES; }
    cfTable_t& at(uint16_t table) { return cfTables[table]; }
    cfTable_t& selected();
    void SaveChange(uint16_t table);
    // Empty a list in memory only; the caller saves.
    static void eraseFreqPts(cfTable_t& t);
    static void eraseCfPts(cfTable_t& t);
    void switchTable(channel_t channel, uint16_t table);
    void loadDefault(uint16_t table);
    // The screens' part: the list row of a table when it is among those
    // shown, the channel-use cell of a table, the item of the points
    // screen's cursor (0 when not shown) and the cursor on the point a sort
    // moved to `index`.
    bool listShown(uint16_t table) const;
    void drawChannelUse(uint16_t table);
    Item cursorItem() const;
    void followSorted(int16_t index);

    // Owned by a member, so that a task deleted while the constructor reads
    // the table files (a stop during start-up) leaves nothing behind.
    std::unique_ptr<cfTable_t[]> cfTables;
    uint16_t selectedTable = INVALID_TABLE_NUM;
    uint32_t pendingFreqKHz = 0;   // the frequency of a point being inserted

public:
    screenId cf_screenId = CF_FREQ;
    int8_t showTabPt = 0;
    int8_t showCfPt = 0;
};

static_assert(sizeof(CfTable::cfPoint_t) == 8);
static_assert(sizeof(CfTable::cfTable_t) == CfTable::RECORD_BYTES);

// The one cal-factor table object, made by start-up.
extern CfTable* cfTable;
