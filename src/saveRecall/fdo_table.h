// The frequency-dependent offset tables: the meter's own ten tables, each in
// its own file under "/save/fdoTables" and used by channels A and B, and a
// mirror of the tables inside the USB sensors of channels C and D, read from
// the sensor at its attachment and changed there by SCPI commands.
// Frequencies are held in kHz, offsets as linear power ratios.
//
// An operation that may act on the own tables or on a mirror is told which
// set by its caller (FdoSet): a SCPI handler names the set of its command and
// the front panel the set of the list it shows (screenSet), so neither can
// turn the other's change to the wrong tables.
#pragma once

#include <cstdint>
#include <string>

#include "include/meas_types.h"
#include "qzl/core/qzl_types.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/savrcl.h"

enum FdoSet { FDO_SET_OWN = 0, FDO_SET_USB_C = 1, FDO_SET_USB_D = 2 };
enum FDOUnits_t { FDO_DB = 0, FDO_PERCENT = 1 };

// The percent text of an offset that formatOffsetUnitDisplay writes.
constexpr size_t FDO_UNIT_TEXT = 64;
extern char formatted_FdoUnitBuff[FDO_UNIT_TEXT];

class FdoTable : public SavRcl {
public:
    static constexpr uint16_t TABLES = 10;
    static constexpr uint16_t SLOTS = 81;
    static constexpr uint16_t EDIT_SLOTS = 80;
    static constexpr uint32_t NAME_LENGTH = 14;
    static constexpr uint32_t RECORD_BYTES = 1320;
    static constexpr int SETS = 3;

    enum fdo_screenId_enum { FDO_FREQ = 0, FDO_VALUE = 1, FDO_TABLENAME = 2 };

    struct fdoPoint_t {
        uint32_t freq;   // kHz
        uint8_t pad[4];
        double offset;   // linear ratio
    };
    struct fdoTable_t {
        char name[NAME_LENGTH + 1];
        uint8_t pad;
        uint16_t freqPts;
        uint16_t offsetPts;
        uint8_t pad2[4];
        fdoPoint_t fdoPoints[SLOTS];
    };

    FdoTable();
    ~FdoTable() override;

    bool Save() override;
    bool Recall() override;
    virtual bool Save(uint16_t table);
    virtual bool Save(const char* file, uint16_t table);
    virtual bool Recall(const char* file, uint16_t table);
    virtual bool Recall(uint16_t table);

    void Initialise();
    void ReportHappening(int16_t hap, const char* text);

    // The set of the table list the front panel shows.
    FdoSet screenSet() const;
    // The mirror set of channel C or D.
    static FdoSet usbSet(channel_t channel) { return channel == CHANNEL_C ? FDO_SET_USB_C : FDO_SET_USB_D; }

    // ---- queries on the own tables (0 for success, -1 for a table above 9) ----
    int16_t getName(uint16_t table, uint8_t* name);
    uint16_t getNumOffsets(uint16_t table);
    int16_t getOffset(uint16_t table, uint32_t freqKHz, double* offset);
    Qzl_Boolean isTableName(char* name, uint16_t* index);
    int16_t getSizeBytes(uint16_t table);
    uint16_t getMemoryAvailable();
    uint16_t getMemoryUsed();
    static double convertOffsetUnit(double value, FDOUnits_t unit);

    // ---- queries on the mirror of channel C or D ----
    int16_t getUsbChCDName(uint16_t table, uint8_t* name, channel_t channel);
    Qzl_Boolean isUsbChCDTableName(char* name, uint16_t* index, channel_t channel);

    // ---- queries and changes on the set named ----
    int16_t getSize(FdoSet set, uint16_t table);
    Qzl_Boolean listsEqual(FdoSet set, uint16_t table);
    uint16_t getNumFrequencies(FdoSet set, uint16_t table);
    int16_t getPoint(FdoSet set, uint16_t table, int16_t index, uint32_t* freq, double* offset);
    void select(FdoSet set, uint16_t table) { selectedTables[set] = table; }
    uint16_t getSelectedTable(FdoSet set) const { return selectedTables[set]; }
    int16_t changeName(FdoSet set, uint16_t table, uint8_t* name);
    // Each change of an own table saves it once, so that a kill leaves the
    // table's file as it was before the change or after it.
    void clearFreqPts(FdoSet set, uint16_t table);
    void clearOffsetPts(FdoSet set, uint16_t table);
    void clearTable(FdoSet set, uint16_t table);
    int16_t clearSelectedTable(FdoSet set);
    // The list given replaces the selected table's list as a whole.
    void newFrequencies(FdoSet set, double* hz, uint16_t n);
    void newOffsets(FdoSet set, double* v, uint16_t n);
    uint16_t getFrequencies(FdoSet set, double* hz);
    uint16_t getOffsets(FdoSet set, double* out);
    int16_t deleteEntry(FdoSet set, uint16_t table, uint16_t index);

    // ---- use by channels ----
    void allocateChannel(channel_t channel, uint16_t table);
    void deallocateChannel(channel_t channel, uint16_t table);
    void updateOffset(uint16_t table, channel_t channel);
    // The front-panel switch of the highlighted table of the channel's list
    // for channel A to D, as the menu has just set its in-use flag.
    void tableOnOff(channel_t channel);
    // Re-applies the channel's offset-table state after a reset of the
    // measurement objects.
    void reset(channel_t channel);
    // Leaves the table screens and restores the measurement windows.
    void allDone();
    // Sorts the table edited on the points screen, in the set of the list
    // shown, by ascending frequency; the cursor follows the point that was
    // at `position`.  An own table is saved.
    void sortTable(int16_t position);

    // ---- the USB sensors' tables ----
    void updateUSBFdoTableContent(channel_t channel);
    uint8_t getUSBFdoTableNames(channel_t channel);
    Qzl_Happening getUSBFreqPoints(uint8_t index, const char* name, channel_t channel);
    Qzl_Happening getUSBOffsetPoints(uint8_t index, const char* name, channel_t channel);
    Qzl_Happening grabUSBFdoData(uint8_t index, channel_t channel);
    // A front-panel change of mirror table `table` sent to its sensor; the
    // result of the last command sent.
    Qzl_Happening updateUSBFreqValues(uint16_t table, channel_t channel);
    Qzl_Happening updateUSBOffsetValues(uint16_t table, channel_t channel);
    Qzl_Happening updateUSBTableName(uint16_t table, const char* oldName, const char* newName);
    Qzl_Happening clearUSBFdoTableContent(uint16_t table, channel_t channel);

    // ---- the table screens of the list shown (screenSet) ----
    void edit();                        // shows the list screen
    void editValues();                  // opens the points of the highlighted table
    void returnToFdoTablesScreen();     // back to the list from the points
    void drawTablesScreen();
    // Draws the points screen while it is on view (also after a change of
    // the FDO unit).
    void drawTablePointsScreen();
    // The point rows from the top one shown, n of them drawn and the rest
    // blank; scrolled by n (limited to `length` points).
    void drawTableEntries(uint16_t n);
    void scrollTableEntries(int16_t n, uint16_t length);
    // An offset in percent as text, into formatted_FdoUnitBuff.
    static void formatOffsetUnitDisplay(double percent);
    uint16_t getHighlightedTable();
    // The column of the points-screen cursor: 0 frequency, 1 offset, 2 name.
    int16_t cursorPosition_q();
    // The arrow keys (93 up, 97 down; others ignored) move the highlighted
    // table of the list and point of the points screen.
    void moveTableCursor(char key);
    void moveTablePointsCursor(char key);
    void fieldActivate();
    void deleteTableEntry();
    // The entries: each ...Done takes the value typed into the editing
    // state (IST_editTableFreq in the unit of `range`, the offset's own
    // variable, IST_editTableName).
    void editTableFreq();
    int16_t editTableFreqDone(const char* range);   // nonzero: a duplicate
    void editTableOffset();
    void editTableOffsetDone();
    void editTableName();
    // 1: the table took the name (its first 14 characters), 0: another
    // table of the list has that name.
    int16_t editTableNameDone();
    void insertTableFreq();
    int16_t insertTableFreqDone(const char* range); // nonzero: a duplicate
    void insertTableOffset();
    void insertTableOffsetDone();

    // Set by the front-panel menu while the lists of channel C's (D's)
    // sensor are shown.
    bool USBFdoTablesScreenChCEnable = false;
    bool USBFdoTablesScreenChDEnable = false;
    // The cursors of each list: its highlighted table (0 to 9, all ten
    // shown from tableAtTopOfScreen, always 0), the highlighted point of the
    // points screen (-1 the name) with the first point row shown, and the
    // column on a point row.
    int8_t highlightedTable[SETS] = {};
    int8_t tableAtTopOfScreen[SETS] = {};
    int8_t highlightedPoint[SETS] = {};
    int8_t pointAtTopOfScreen[SETS] = {};
    fdo_screenId_enum fdo_screenId[SETS] = {FDO_FREQ, FDO_FREQ, FDO_FREQ};

private:
    bool valid(uint16_t table) const { return table < TABLES; }
    fdoTable_t& at(FdoSet set, uint16_t table) { return tables[set][table]; }
    fdoTable_t& own(uint16_t table) { return tables[FDO_SET_OWN][table]; }
    fdoTable_t* selected(FdoSet set);
    void SaveChange(FdoSet set, uint16_t table);
    // Empty a list in memory only; the caller saves.
    static void eraseFreqPts(fdoTable_t& t);
    static void eraseOffsetPts(fdoTable_t& t);
    void loadDefault(fdoTable_t& t, uint16_t table);
    Qzl_Happening selectInSensor(const char* name, channel_t channel);
    Qzl_Happening readCount(const char* name, const char* query, channel_t channel, uint16_t* count);
    Qzl_Happening readList(const char* query, channel_t channel, uint16_t count, double* values);
    void switchOff(channel_t channel, uint16_t table);
    // The screens' part: the channel of the sensor list shown, a table's
    // name, an offset's text in the list's unit, the item of the points
    // cursor (0 when not shown), the cursor on the point a sort moved to
    // `index`, what follows a change of the points, and the offset typed.
    channel_t screenChannel() const;
    std::string nameOf(FdoSet set, uint16_t table);
    std::string offsetText(double ratio);
    Item cursorItem();
    void followSorted(FdoSet set, int16_t index);
    void pointsChanged(bool send);
    double typedOffset();

    fdoTable_t* tables[SETS] = {};   // own, channel C's mirror, channel D's mirror
    bool pointsShown = false;        // the points screen of a table is on view
    uint16_t selectedTables[SETS] = {INVALID_TABLE_NUM, INVALID_TABLE_NUM, INVALID_TABLE_NUM};
};

static_assert(sizeof(FdoTable::fdoPoint_t) == 16);
static_assert(sizeof(FdoTable::fdoTable_t) == FdoTable::RECORD_BYTES);

// The one offset-table object, made by start-up.
extern FdoTable* fdoTable;
