// The offset-table screens, until those screens are built: each screen
// operation is recorded, the screens keep their highlighted table and
// point (0 at start), moved by the arrow keys, and the entries the front
// panel finishes change the tables as the screens will (a duplicate
// frequency or name refused).  Nothing is drawn.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "include/ist_safe_write.h"
#include "src/common/standin_trace.h"
#include "src/meas/meas_state.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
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
