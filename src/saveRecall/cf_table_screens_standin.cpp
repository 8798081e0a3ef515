// The table and register screens, until those screens are built: each
// screen operation is recorded, the screens keep their highlighted table,
// point (0 at start) and register (1 at start, of 1 to 10), moved by the
// arrow keys, and the entries the front panel finishes change the tables
// and registers as the screens will (a duplicate frequency or name
// refused).  Nothing is drawn.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "include/ist_safe_write.h"
#include "src/common/standin_trace.h"
#include "src/meas/meas_state.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/saveRecall/save_recall.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr std::size_t NAME_TEXT = 32;   // the longest editing string (25) and its end

// The frequency typed into the table entry, in kHz, with the unit of its
// terminating key.
uint32_t typedFreqKHz(const char* range) {
    const double multiplier = range != nullptr && std::strcmp(range, "GHz") == 0 ? 1e9 : 1e6;
    const double hz = istReadF64(IST_editTableFreq, 0) * multiplier;
    return hz <= 0 ? 0 : uint32_t(std::llround(std::min(hz / 1e3, 4.0e9)));
}

void readName(const Is_IdStruct* item, char (&text)[NAME_TEXT]) {
    std::memset(text, 0, sizeof text);
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, item, text, 0, QZL_TYPE_STRING);
    text[NAME_TEXT - 1] = '\0';
}

// The cal factor typed, a ratio (1 is 100 %), in the table's 0.1 % units.
uint16_t typedCf() {
    return uint16_t(std::clamp<long long>(std::llround(istReadF64(IST_editTableCf, 0) * 1000), 0, 0xFFFF));
}

void writeName(const Is_IdStruct* item, const char* name) {
    char text[NAME_TEXT] = {};
    std::strncpy(text, name, NAME_TEXT - 1);
    IstSafeWrite(item, text, 0, QZL_TYPE_STRING);
}

constexpr char KEY_UP_ARROW = 93, KEY_DOWN_ARROW = 97;

// One row up or down by the arrow key, kept within first to last.
int step(int value, char key, int first, int last) {
    const int moved = value + (key == KEY_UP_ARROW ? -1 : key == KEY_DOWN_ARROW ? 1 : 0);
    return std::clamp(moved, first, std::max(first, last));
}

// An offset table's point at `kHz` other than the point `skip` (-1: none).
bool holdsFrequency(FdoTable& fdo, FdoSet set, uint16_t table, uint32_t kHz, int skip) {
    for (uint16_t i = 0; i < fdo.getNumFrequencies(set, table); ++i) {
        uint32_t f = 0;
        double offset = 0;
        if (int(i) != skip && fdo.getPoint(set, table, int16_t(i), &f, &offset) == 0 && f == kHz) return true;
    }
    return false;
}

}  // namespace

// ---- cal-factor tables -------------------------------------------------------------------------

void CfTable::allDone() { standin_trace("cf table screens all done"); }
void CfTable::editCalTables() { standin_trace("cf table list shown"); }
void CfTable::editCalTablesScreen() { standin_trace("cf table list redrawn"); }
void CfTable::editCalValues() {
    screenCfPt = 0;
    standin_trace("cf table editor " + std::to_string(screenTabPt));
}
void CfTable::drawCfScreen() { standin_trace("cf table editor redrawn"); }
int16_t CfTable::cf_changeType() { return int16_t(cf_screenId); }
void CfTable::moveEditCalCursor(char key) {
    standin_trace("cf table moveEditCalCursor " + std::to_string(int(key)));
    screenTabPt = int8_t(step(screenTabPt, key, 0, TABLES - 1));
}
void CfTable::moveCfCursor(char key) {
    standin_trace("cf table moveCfCursor " + std::to_string(int(key)));
    screenCfPt = int8_t(step(screenCfPt, key, 0, getSize(uint16_t(screenTabPt)) - 1));
}
void CfTable::fieldActivate() { standin_trace("cf table field activated"); }

void CfTable::deleteTableEntry() {
    deleteEntry(uint16_t(screenTabPt), uint16_t(screenCfPt));
    moveCfCursor(0);
}

void CfTable::editTableFreq() { standin_trace("cf edit frequency " + std::to_string(screenCfPt)); }

int16_t CfTable::editTableFreqDone(const char* range) {
    const uint16_t table = uint16_t(screenTabPt);
    const uint32_t kHz = typedFreqKHz(range);
    for (uint16_t i = 0; i < getNumFrequencies(table); ++i)
        if (i != uint16_t(screenCfPt) && at(table).cfPoints[i].freq == kHz) return 1;
    setFreq(table, uint16_t(screenCfPt), kHz);
    sortTable(screenCfPt);
    return 0;
}

void CfTable::editTableCf(int16_t type) { standin_trace("cf edit factor " + std::to_string(type)); }

void CfTable::editTableCfDone(int16_t type) {
    const uint16_t table = uint16_t(screenTabPt);
    const uint16_t cf = typedCf();
    if (type == CF_RCF) setRcf(table, cf);
    else setCf(table, uint16_t(screenCfPt), cf);
}

void CfTable::editTableName() {
    uint8_t name[NAME_LENGTH + 1] = {};
    getName(uint16_t(screenTabPt), name);
    writeName(IST_editTableName, reinterpret_cast<const char*>(name));
}

int16_t CfTable::editTableNameDone() {
    char name[NAME_TEXT];
    readName(IST_editTableName, name);
    uint16_t other = 0;
    if (isTableName(name, &other) && other != uint16_t(screenTabPt)) return 0;
    return changeName(uint16_t(screenTabPt), reinterpret_cast<uint8_t*>(name)) == 0 ? 1 : 0;
}

void CfTable::insertTableFreq() { standin_trace("cf insert frequency"); }

int16_t CfTable::insertTableFreqDone(const char* range) {
    const uint16_t table = uint16_t(screenTabPt);
    pendingFreqKHz = typedFreqKHz(range);
    for (uint16_t i = 0; i < getNumFrequencies(table); ++i)
        if (at(table).cfPoints[i].freq == pendingFreqKHz) return 1;
    return 0;
}

void CfTable::insertTableCf() { standin_trace("cf insert factor"); }

void CfTable::insertTableCfDone() {
    const uint16_t table = uint16_t(screenTabPt);
    const uint16_t index = getNumFrequencies(table);
    if (!valid(table) || index >= EDIT_SLOTS || pendingFreqKHz == 0) return;
    at(table).cfPoints[index].freq = 0;   // a new slot
    setFreq(table, index, pendingFreqKHz);
    setCf(table, index, typedCf());
    pendingFreqKHz = 0;
    sortTable(int16_t(index));
}

// ---- offset tables -----------------------------------------------------------------------------

void FdoTable::allDone() { standin_trace("fdo table screens all done"); }
void FdoTable::edit() { standin_trace("fdo table list shown " + std::to_string(int(screenSet()))); }
void FdoTable::editValues() { standin_trace("fdo table points " + std::to_string(getHighlightedTable())); }
void FdoTable::returnToFdoTablesScreen() { standin_trace("fdo table list again"); }
void FdoTable::drawTablePointsScreen() { standin_trace("fdo table points redrawn"); }
uint16_t FdoTable::getHighlightedTable() { return uint16_t(highlightedTable[screenSet()]); }
int16_t FdoTable::cursorPosition_q() { return cursorColumn; }
void FdoTable::moveTableCursor(char key) {
    standin_trace("fdo table moveTableCursor " + std::to_string(int(key)));
    highlightedTable[screenSet()] = int8_t(step(highlightedTable[screenSet()], key, 0, TABLES - 1));
}
void FdoTable::moveTablePointsCursor(char key) {
    standin_trace("fdo table moveTablePointsCursor " + std::to_string(int(key)));
    const int last = getSize(screenSet(), getHighlightedTable()) - 1;
    highlightedPoint[screenSet()] = int8_t(step(highlightedPoint[screenSet()], key, 0, last));
}
void FdoTable::fieldActivate() { standin_trace("fdo table field activated"); }
void FdoTable::deleteTableEntry() {
    deleteEntry(screenSet(), getHighlightedTable(), uint16_t(highlightedPoint[screenSet()]));
}
void FdoTable::editTableFreq() { standin_trace("fdo edit frequency"); }

int16_t FdoTable::editTableFreqDone(const char* range) {
    const FdoSet set = screenSet();
    const uint16_t table = getHighlightedTable();
    if (holdsFrequency(*this, set, table, typedFreqKHz(range), highlightedPoint[set])) return 1;
    standin_trace("fdo frequency changed");
    return 0;
}

void FdoTable::editTableOffset() { standin_trace("fdo edit offset"); }
void FdoTable::editTableOffsetDone() { standin_trace("fdo offset changed"); }

void FdoTable::editTableName() {
    uint8_t name[NAME_LENGTH + 1] = {};
    const FdoSet set = screenSet();
    if (set == FDO_SET_OWN) getName(getHighlightedTable(), name);
    else getUsbChCDName(getHighlightedTable(), name, set == FDO_SET_USB_C ? CHANNEL_C : CHANNEL_D);
    writeName(IST_editTableName, reinterpret_cast<const char*>(name));
}

int16_t FdoTable::editTableNameDone() {
    char name[NAME_TEXT];
    readName(IST_editTableName, name);
    const FdoSet set = screenSet();
    uint16_t other = 0;
    const bool taken = set == FDO_SET_OWN
                           ? isTableName(name, &other) != 0
                           : isUsbChCDTableName(name, &other, set == FDO_SET_USB_C ? CHANNEL_C : CHANNEL_D) != 0;
    if (taken && other != getHighlightedTable()) return 0;
    return changeName(set, getHighlightedTable(), reinterpret_cast<uint8_t*>(name)) == 0 ? 1 : 0;
}

void FdoTable::insertTableFreq() { standin_trace("fdo insert frequency"); }

int16_t FdoTable::insertTableFreqDone(const char* range) {
    const FdoSet set = screenSet();
    const uint16_t table = getHighlightedTable();
    return holdsFrequency(*this, set, table, typedFreqKHz(range), -1) ? 1 : 0;
}

void FdoTable::insertTableOffset() { standin_trace("fdo insert offset"); }
void FdoTable::insertTableOffsetDone() { standin_trace("fdo point inserted"); }

// ---- state registers ---------------------------------------------------------------------------

void SaveRecall::allDone() { standin_trace("save/recall screens all done"); }
void SaveRecall::initDisplay() {
    screenFilePt = 1;
    standin_trace("save/recall screen shown");
}
void SaveRecall::drawScreen() { standin_trace("save/recall screen redrawn"); }
void SaveRecall::moveCursor(char key) {
    standin_trace("save/recall moveCursor " + std::to_string(int(key)));
    screenFilePt = uint16_t(step(screenFilePt, key, 1, NUM_REGISTERS - 1));
}

void SaveRecall::editFileName() {
    uint8_t name[NAME_LENGTH + 1] = {};
    getName(screenFilePt, name);
    writeName(IST_editFileName, reinterpret_cast<const char*>(name));
}

int16_t SaveRecall::editFileNameDone() {
    char name[NAME_TEXT];
    readName(IST_editFileName, name);
    uint16_t other = 0;
    if (isRegisterName(name, &other) && other == screenFilePt) return 1;   // kept as it was
    return changeName(screenFilePt, name) == 0 ? 1 : 0;
}
