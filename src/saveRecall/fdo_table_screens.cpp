// The offset-table screens: three lists of ten tables (the meter's own and
// those of the USB sensors on channels C and D, chosen by the menu's flags)
// and the points screen of one table, drawn into the same list windows as
// the cal-factor tables; their cursors and the edits the front panel's
// value editors finish.  An own table's edit is saved in its file, a
// sensor table's is sent to the sensor after its mirror changed.  Task FPAN.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/list_windows.h"
#include "src/display/pre_preset_state.h"
#include "src/saveRecall/fdo_table.h"
#include "src/saveRecall/table_screens.h"
#include "src/saveRecall/table_state.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

// One buffer serves all callers, so each formatOffsetUnitDisplay call overwrites the text of the
// one before; copy the text before formatting another offset, as offsetText does through its
// std::string result.
char formatted_FdoUnitBuff[FDO_UNIT_TEXT] = {};

namespace {

constexpr char KEY_UP_ARROW = 93, KEY_LEFT_ARROW = 94, KEY_RIGHT_ARROW = 96, KEY_DOWN_ARROW = 97;
constexpr int LIST_ROWS = ListWindows::TABLE_ROWS, POINT_ROWS = ListWindows::EDIT_ROWS;
// NAME_FIELD sits one below point 0, so an up arrow from the first point lands on the name and a
// down arrow from the name on point 0.
constexpr int NAME_FIELD = -1, POINTS_SCROLL = 4;
constexpr const char* EDIT_TABLE_POINTS_HEADER = " Freq                  Offset";

const ListWindows& lw() { return listWindows; }

FDOUnits_t offsetUnit() { return FDOUnits_t(istReadEnum(IST_FDO_OffsetUnit, 0, FDO_PERCENT)); }

// The in-use flags are one array per channel, indexed by table number. Any channel other than A, B
// or C gets the flags of D.
const Is_IdStruct* inUseFlags(channel_t channel) {
    switch (channel) {
        case CHANNEL_A: return IST_fdo_tableOnOffChA;
        case CHANNEL_B: return IST_fdo_tableOnOffChB;
        case CHANNEL_C: return IST_fdo_tableOnOffChC;
        default: return IST_fdo_tableOnOffChD;
    }
}

bool inUse(channel_t channel, uint16_t table) { return istReadBool(inUseFlags(channel), table) != 0; }

}  // namespace

// ---- texts --------------------------------------------------------------------------------------

void FdoTable::formatOffsetUnitDisplay(double p) {
    // The form depends on the size of the percent value: scaled by a power of ten above 9999,
    // plain down to 0.01, and with a negative exponent below that.
    char* out = formatted_FdoUnitBuff;
    const size_t size = sizeof formatted_FdoUnitBuff;
    static const char* const scaled[12] = {nullptr,          "%.8f e+1 %%",   "%.8f e+2 %%",   "%.8f e+3 %%",
                                           "%.8f e+4 %%",    "%.8f e+5%%",    "%.8f e+6%%",    "%.8f e+7%%",
                                           "%.8f e+8%%",     "%.8f e+9%%",    "%.8f e+10%%",   "%.8f e+11%%"};
    if (p > 9999) {
        for (int n = 11; n >= 1; --n) {
            // Takes the largest n that leaves at least 1000 in front of the exponent: 123456 fails
            // for n = 3 (limit 1000000) and passes for n = 2 (limit 100000), giving "1234.56000000
            // e+2 %". Values from just over 9999 up to 10000 match no n and print plainly after
            // the loop.
            if (p < std::pow(10.0, n + 3)) continue;
            std::snprintf(out, size, scaled[n], p / std::pow(10.0, n));
            return;
        }
        std::snprintf(out, size, "%.8f %%", p);
        return;
    }
    if (p > 0.01) {
        std::snprintf(out, size, "%.8f %%", p);
        return;
    }
    if (p == 0.01) {
        std::snprintf(out, size, "%.7f %%", p);
        return;
    }
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.12f", p);
    // Index 2 is the first decimal, after "0.", and 13 the last of the twelve. The scan stops on
    // the first nonzero one; a value that rounds to zero at twelve decimals runs past 13 and is
    // printed plainly.
    int at = 2;
    while (at <= 13 && printed[at] == '0') ++at;
    if (at > 13 || printed[at] < '1' || printed[at] > '9') {   // nothing but zeros to show
        std::snprintf(out, size, "%.8f %%", p);
        return;
    }
    // Builds the mantissa from the printed digits, filling with zeros past their end. For 0.00123
    // the text is "0.001230000000", the first nonzero digit is at index 4, and the result is
    // "1.2300000 e-3 %", the exponent being index minus 1.
    const std::string digits(printed);
    std::string text(1, digits[size_t(at)]);
    text += '.';
    for (size_t i = size_t(at) + 1; i <= size_t(at) + 7; ++i) text += i < digits.size() ? digits[i] : '0';
    char exponent[8];
    std::snprintf(exponent, sizeof exponent, "%d", at - 1);
    text += " e-";
    text += std::string(exponent).substr(0, 2);
    text += " %";
    std::snprintf(out, size, "%s", text.c_str());
}

// A ratio of 0 shows as "--", which also keeps it away from the logarithm. The FDO unit applies to
// the meter's own tables; a sensor list shows percent with one decimal. A ratio of 0.5 reads
// "50.0%" on a sensor list and "-3.01 dB" on the own list in dB.
std::string FdoTable::offsetText(double ratio) {
    char text[FDO_UNIT_TEXT];
    if (ratio == 0) return "--";
    if (screenSet() != FDO_SET_OWN) std::snprintf(text, sizeof text, "%.1f%%", ratio * 100);
    else if (offsetUnit() == FDO_DB) std::snprintf(text, sizeof text, "%.2f dB", 10 * std::log10(ratio));
    else {
        formatOffsetUnitDisplay(ratio * 100);
        return formatted_FdoUnitBuff;
    }
    return text;
}

// ---- the list -----------------------------------------------------------------------------------

channel_t FdoTable::screenChannel() const { return screenSet() == FDO_SET_USB_C ? CHANNEL_C : CHANNEL_D; }

// The length is bounded by NAME_LENGTH, so a name that fills all 14 characters needs no terminator
// to be read correctly.
std::string FdoTable::nameOf(FdoSet set, uint16_t table) {
    return std::string(at(set, table).name, strnlen(at(set, table).name, NAME_LENGTH));
}

// Redraws the whole list from the tables and the in-use flags, so it can be called after any
// change. Row number and table number are the same here. All names are set to normal first and the
// highlighted one inverted last, which removes a highlight left by an earlier cursor position.
void FdoTable::drawTablesScreen() {
    if (lw().sensorCALWindow == 0) return;
    const FdoSet set = screenSet();
    for (int t = 0; t < LIST_ROWS; ++t) {
        const char letter[2] = {char('A' + t), '\0'};
        velloch_reDrawText(lw().table_num[t], letter);
        velloch_normText(lw().table_name[t]);
        velloch_reDrawText(lw().table_name[t], tableScreens_centred(nameOf(set, uint16_t(t)).c_str()).c_str());
        const char* use = "off";
        if (set == FDO_SET_OWN) {
            const bool a = inUse(CHANNEL_A, uint16_t(t)), b = inUse(CHANNEL_B, uint16_t(t));
            use = a && b ? "A,B" : a ? "A" : b ? "B" : "off";
        } else if (inUse(screenChannel(), uint16_t(t))) {
            use = set == FDO_SET_USB_C ? "C" : "D";
        }
        velloch_reDrawText(lw().table_status[t], use);
        char points[8];
        std::snprintf(points, sizeof points, "%d", getSize(set, uint16_t(t)));
        velloch_reDrawText(lw().table_pts[t], points);
    }
    velloch_inverseText(lw().table_name[getHighlightedTable()]);
}

void FdoTable::edit() {
    display_hideMeasurementWindows(lw().sensorCALWindow);
    if (lw().sensorCALWindow != 0) velloch_show(lw().sensorCALWindow);
    // The cursors of all three lists go back to the first table, not just that of the list shown,
    // and must do so before the draw that inverts the highlighted name.
    for (int s = 0; s < SETS; ++s) highlightedTable[s] = tableAtTopOfScreen[s] = 0;
    drawTablesScreen();
}

// Clamped to 0 to 9, so the result can index the tables and the row items whatever the cursor
// holds.
uint16_t FdoTable::getHighlightedTable() {
    return uint16_t(std::clamp<int>(highlightedTable[screenSet()], 0, TABLES - 1));
}

void FdoTable::moveTableCursor(char key) {
    const FdoSet set = screenSet();
    const int old = highlightedTable[set];
    if (key == KEY_UP_ARROW && old > 0) highlightedTable[set] = int8_t(old - 1);
    if (key == KEY_DOWN_ARROW && old < TABLES - 1) highlightedTable[set] = int8_t(old + 1);
    // Just the two names concerned are repainted, and nothing when the cursor stays at an end of
    // the list. The menu is refreshed in either case.
    if (highlightedTable[set] != old && lw().sensorCALWindow != 0) {
        velloch_normText(lw().table_name[old]);
        velloch_inverseText(lw().table_name[highlightedTable[set]]);
    }
    tableScreens_refreshMenu();
}

void FdoTable::allDone() {
    // Cleared so that a later change of the FDO unit, which calls drawTablePointsScreen, does not
    // paint offset points into windows that the cal-factor screens share.
    pointsShown = false;
    if (lw().sensorCALWindow != 0) {
        velloch_normText(lw().table_name[getHighlightedTable()]);
        velloch_hide(lw().sensorCALWindow);
        velloch_hide(lw().editCALWindow);
    }
    display_restoreMeasurementWindows();
}

// ---- the points screen --------------------------------------------------------------------------

Item FdoTable::cursorItem() {
    const FdoSet set = screenSet();
    if (lw().editCALWindow == 0) return 0;
    if (highlightedPoint[set] == NAME_FIELD) return lw().editCalName;
    const int row = highlightedPoint[set] - pointAtTopOfScreen[set];
    if (row < 0 || row >= POINT_ROWS) return 0;
    return fdo_screenId[set] == FDO_VALUE ? lw().table_list_val[row] : lw().table_list_freq[row];
}

void FdoTable::editValues() {
    // Opens with the cursor on the name, the one field that exists even in a table without points.
    // All three sets are reset, so no list keeps a scroll position from a table viewed earlier.
    for (int s = 0; s < SETS; ++s) {
        pointAtTopOfScreen[s] = 0;
        highlightedPoint[s] = NAME_FIELD;
        fdo_screenId[s] = FDO_FREQ;
    }
    if (lw().editCALWindow != 0) {
        velloch_hide(lw().sensorCALWindow);
        velloch_hide(lw().editCalRcfLabel);
        velloch_hide(lw().editCalRcf);
        velloch_show(lw().editCALWindow);
        velloch_reDrawText(lw().editCalHeader, EDIT_TABLE_POINTS_HEADER);
    }
    prePresetState.fullScreen = lw().editCALWindow;
    // Must be set before the draw, which returns at once while pointsShown is false.
    pointsShown = true;
    drawTablePointsScreen();
}

void FdoTable::returnToFdoTablesScreen() {
    const FdoSet set = screenSet();
    const uint16_t table = getHighlightedTable();
    if (highlightedPoint[set] != NAME_FIELD) tableScreens_highlight(cursorItem(), false);
    pointsShown = false;
    // A table left without frequencies may not stay in use. For the own list channels A and B are
    // checked, for a sensor list just the channel of that sensor.
    if (getNumFrequencies(set, table) == 0) {
        const bool own = set == FDO_SET_OWN;
        for (channel_t ch : {CHANNEL_A, CHANNEL_B, CHANNEL_C, CHANNEL_D}) {
            const bool ofList = own ? ch == CHANNEL_A || ch == CHANNEL_B : ch == screenChannel();
            if (!ofList || !inUse(ch, table)) continue;
            // The flag is written before tableOnOff, which acts on the flag as it finds it. Both
            // come before drawTablesScreen, so the list already shows "off".
            tableState_writeBool(inUseFlags(ch), table, false);
            tableOnOff(ch);
        }
    }
    drawTablesScreen();
    if (lw().editCALWindow != 0) {
        velloch_hide(lw().editCALWindow);
        velloch_show(lw().sensorCALWindow);
    }
    prePresetState.fullScreen = lw().sensorCALWindow;
}

void FdoTable::drawTableEntries(uint16_t n) {
    if (lw().editCALWindow == 0) return;
    const FdoSet set = screenSet();
    const uint16_t table = getHighlightedTable();
    for (int r = 0; r < POINT_ROWS; ++r) {
        velloch_normText(lw().table_list_freq[r]);
        velloch_normText(lw().table_list_val[r]);
        uint32_t f = 0;
        double offset = 0;
        // Row r shows point top + r. A row past n, or one whose point cannot be read, is blanked,
        // so that no text of a longer table or an earlier scroll position remains.
        const bool drawn = r < n && getPoint(set, table, int16_t(pointAtTopOfScreen[set] + r), &f, &offset) == 0;
        velloch_reDrawText(lw().table_list_freq[r], drawn ? tableScreens_cell(tableScreens_freqText(f)).c_str() : " ");
        velloch_reDrawText(lw().table_list_val[r], drawn ? tableScreens_cell(offsetText(offset)).c_str() : " ");
    }
    // The loop has set all point rows to normal, so the cursor has to be highlighted again. With
    // the cursor on the name this is left to drawTablePointsScreen.
    if (highlightedPoint[set] >= 0) tableScreens_highlight(cursorItem(), true);
}

void FdoTable::drawTablePointsScreen() {
    if (lw().editCALWindow == 0 || !pointsShown) return;   // the items may hold the cal-factor screen
    const FdoSet set = screenSet();
    const uint16_t table = getHighlightedTable();
    // The rows drawn are the points left from the top one: 10 points with point 8 on top give 2
    // rows. The clamp covers a table that has become shorter than the scroll position.
    drawTableEntries(uint16_t(std::clamp(getSize(set, table) - pointAtTopOfScreen[set], 0, POINT_ROWS)));
    velloch_normText(lw().editCalName);
    velloch_reDrawText(lw().editCalName, tableScreens_centred(nameOf(set, table).c_str()).c_str());
    if (highlightedPoint[set] == NAME_FIELD) velloch_inverseText(lw().editCalName);
}

void FdoTable::scrollTableEntries(int16_t n, uint16_t length) {
    const FdoSet set = screenSet();
    // The two limits keep a scroll within the list, measured from the cursor. Down by 4 with the
    // cursor on point 8 of 9 points becomes 9 - 8 = 1; up by 4 with the cursor on point 1 becomes
    // -(1 + 1) = -2. The cursor itself is not moved here.
    if (n > 0 && highlightedPoint[set] + n > length) n = int16_t(length - highlightedPoint[set]);
    if (n < 0 && highlightedPoint[set] + n + 1 < 0) n = int16_t(-(highlightedPoint[set] + 1));
    pointAtTopOfScreen[set] = int8_t(std::max(0, pointAtTopOfScreen[set] + n));
    drawTableEntries(uint16_t(std::clamp(int(length) - pointAtTopOfScreen[set], 0, POINT_ROWS)));
}

void FdoTable::moveTablePointsCursor(char key) {
    const FdoSet set = screenSet();
    const int size = getSize(set, getHighlightedTable());
    int8_t& point = highlightedPoint[set];
    // Fetched before the cursor changes, since cursorItem works from the current position.
    const Item before = cursorItem();
    int scroll = 0;
    if (point >= 0 && key == KEY_RIGHT_ARROW && fdo_screenId[set] == FDO_FREQ) fdo_screenId[set] = FDO_VALUE;
    else if (point >= 0 && key == KEY_LEFT_ARROW && fdo_screenId[set] == FDO_VALUE) fdo_screenId[set] = FDO_FREQ;
    else if (key == KEY_DOWN_ARROW && point < size - 1) {
        ++point;
        // Stepping below the last visible row scrolls by four rows instead of one, so the
        // following steps move within the window. The up arrow does the same above the top row.
        if (point == pointAtTopOfScreen[set] + POINT_ROWS) scroll = POINTS_SCROLL;
    } else if (key == KEY_UP_ARROW && point > NAME_FIELD) {
        --point;
        if (point >= 0 && point < pointAtTopOfScreen[set]) scroll = -POINTS_SCROLL;
    }
    if (scroll != 0) {
        // The old highlight is removed before the scroll; scrollTableEntries then redraws the rows
        // and highlights the new position, so the code after this block is not needed.
        tableScreens_highlight(before, false);
        scrollTableEntries(int16_t(scroll), uint16_t(size));
        return;
    }
    const Item after = cursorItem();
    if (after == before) return;
    tableScreens_highlight(before, false);
    tableScreens_highlight(after, true);
}

int16_t FdoTable::cursorPosition_q() {
    const FdoSet set = screenSet();
    // The name is tested first because fdo_screenId keeps the last column while the cursor is on
    // the name.
    if (highlightedPoint[set] == NAME_FIELD) return 2;
    return fdo_screenId[set] == FDO_VALUE ? 1 : 0;
}

void FdoTable::fieldActivate() {
    const TableHiddenMenu menu = screenSet() != FDO_SET_OWN ? FDO_SENSOR_HIDDEN_MENU : FDO_OWN_HIDDEN_MENU;
    switch (cursorPosition_q()) {
        case 0:
        case 1:
            // The key number is the column plus 1: 1 opens the frequency entry and 2 the offset
            // entry in the hidden menu of the own or sensor list. The name has no such key, and
            // cursorPosition_q returns nothing above 2.
            if (tables_services.pushKey != nullptr) tables_services.pushKey(int16_t(cursorPosition_q() + 1), menu);
            return;
        case 2: return;
        default: handle_assert_error("0", "src/saveRecall/fdo_table_screens", __LINE__);
    }
}

void FdoTable::followSorted(FdoSet set, int16_t index) {
    // The highlight is removed while highlightedPoint still gives the old item. This is skipped
    // for a set not on view, because cursorItem works on the list shown.
    if (set == screenSet()) tableScreens_highlight(cursorItem(), false);
    highlightedPoint[set] = int8_t(index);
    const int last = getSize(set, uint16_t(highlightedTable[set])) - 1;
    // Points 0 to 7 are shown from the top of the list. Further down the point is placed on the
    // fourth row, unless that would leave empty rows at the end: with 20 points, index 10 gives
    // top 7, while index 18 gives min(15, 12) = 12. The rows are not redrawn here.
    pointAtTopOfScreen[set] = int8_t(index <= 7 ? 0 : std::max(0, std::min(index - 3, last - 7)));
}

// ---- the edits ----------------------------------------------------------------------------------

// After a change of the points of the table shown: an own table is applied
// to A and B and saved; a sensor's table is sent to its sensor, the
// frequencies and then the offsets, so that the sensor pairs each offset
// with its frequency after a sort, and the channel's correction read back.
void FdoTable::pointsChanged(bool send) {
    const FdoSet set = screenSet();
    const uint16_t table = getHighlightedTable();
    if (set == FDO_SET_OWN) {
        updateOffset(table, CHANNEL_A);
        updateOffset(table, CHANNEL_B);
        SaveChange(set, table);
        return;
    }
    // The offsets go out only after the frequencies were accepted, as they would otherwise be
    // paired with the sensor's old frequencies. With send false the sensor gets nothing, which
    // suits a point that is not complete yet.
    if (send && updateUSBFreqValues(table, screenChannel()) == hap_OK) updateUSBOffsetValues(table, screenChannel());
    updateOffset(table, screenChannel());
}

// Returns a linear ratio whichever unit was typed. IST_editTableFDO_pct holds a ratio too, so an
// entry in dB is converted to percent, divided by 100 and stored there before it is read: 50
// percent becomes 0.5.
double FdoTable::typedOffset() {
    if (screenSet() != FDO_SET_OWN) return istReadF64(IST_editTableCf, 0);
    if (offsetUnit() == FDO_DB)
        tableState_writeF64(IST_editTableFDO_pct, 0,
                            convertOffsetUnit(istReadF64(IST_editTableFDO_dB, 0), FDO_PERCENT) / 100);
    return istReadF64(IST_editTableFDO_pct, 0);
}

void FdoTable::editTableName() {
    char name[32] = {};
    std::snprintf(name, sizeof name, "%s", nameOf(screenSet(), getHighlightedTable()).c_str());
    IstSafeWrite(IST_editTableName, name, 0, QZL_TYPE_STRING);
}

int16_t FdoTable::editTableNameDone() {
    const FdoSet set = screenSet();
    const uint16_t table = getHighlightedTable();
    char name[NAME_LENGTH + 1];
    tableScreens_readName(name);
    // Names must be unique within one set; the same name in another set is no conflict. The table
    // itself is left out, so that keeping its name does not count as a duplicate.
    for (uint16_t t = 0; t < TABLES; ++t)
        if (t != table && nameOf(set, t) == name) return 0;
    // The name it has: nothing to change (a sensor refuses a move onto it).
    if (nameOf(set, table) == name) return 1;
    // The sensor command needs the old name to find the table, so it is sent while the mirror
    // still holds it; changeName below replaces it.
    if (set != FDO_SET_OWN) updateUSBTableName(table, nameOf(set, table).c_str(), name);
    if (changeName(set, table, reinterpret_cast<uint8_t*>(name)) != 0) return 0;
    if (lw().sensorCALWindow != 0) {
        velloch_reDrawText(lw().table_name[table], tableScreens_centred(name).c_str());
        // The table being renamed is the highlighted one, so its new text in the list is drawn
        // inverted.
        velloch_inverseText(lw().table_name[table]);
    }
    return 1;
}

// Loads the editor with the point's present offset, in the variable that typedOffset reads back
// for the same list and unit. A ratio of 0.5 is loaded as about -3.01 in dB, and as 0.5 otherwise.
void FdoTable::editTableOffset() {
    const FdoSet set = screenSet();
    const int point = highlightedPoint[set];
    if (point < 0) return;
    const double ratio = at(set, getHighlightedTable()).fdoPoints[point].offset;
    if (set != FDO_SET_OWN) tableState_writeF64(IST_editTableCf, 0, ratio);
    else if (offsetUnit() == FDO_DB) tableState_writeF64(IST_editTableFDO_dB, 0, 10 * std::log10(ratio));
    else tableState_writeF64(IST_editTableFDO_pct, 0, ratio);
}

void FdoTable::editTableOffsetDone() {
    const FdoSet set = screenSet();
    const int point = highlightedPoint[set];
    const double ratio = typedOffset();
    if (point < 0) return;
    at(set, getHighlightedTable()).fdoPoints[point].offset = ratio;
    if (set != FDO_SET_OWN) {
        // The frequencies and their order are unchanged, so there is no sort and the offsets are
        // sent alone; the channel's correction is then updated.
        updateUSBOffsetValues(getHighlightedTable(), screenChannel());
        updateOffset(getHighlightedTable(), screenChannel());
        return;
    }
    pointsChanged(false);
}

void FdoTable::editTableFreq() {
    const FdoSet set = screenSet();
    if (highlightedPoint[set] >= 0)
        tableScreens_writeFreq(at(set, getHighlightedTable()).fdoPoints[highlightedPoint[set]].freq);
}

int16_t FdoTable::editTableFreqDone(const char* unit) {
    const FdoSet set = screenSet();
    const uint16_t table = getHighlightedTable();
    const int point = highlightedPoint[set];
    if (point < 0) return 0;
    const uint32_t kHz = tableScreens_typedKHz(unit);
    fdoTable_t& t = at(set, table);
    // An unchanged frequency ends here with success, without a sort, a save or a command to the
    // sensor. The duplicate check below can therefore skip the point itself.
    if (kHz == t.fdoPoints[point].freq) return 0;
    for (int i = 0; i < getSize(set, table); ++i)
        if (i != point && t.fdoPoints[i].freq == kHz) return 1;
    t.fdoPoints[point].freq = kHz;
    // Sorting comes before pointsChanged, so that the list saved or sent is already in ascending
    // order. The cursor follows the point to its new row.
    sortTable(int16_t(point));
    pointsChanged(true);
    return 0;
}

// Proposes the frequency of the point under the cursor as a starting value, or a fixed one when
// the cursor is on the name.
void FdoTable::insertTableFreq() {
    if (highlightedPoint[screenSet()] >= 0) editTableFreq();
    else tableState_writeF64(IST_editTableFreq, 0, 50.0);
}

int16_t FdoTable::insertTableFreqDone(const char* unit) {
    const FdoSet set = screenSet();
    const uint16_t table = getHighlightedTable();
    const int size = getSize(set, table);
    if (size >= EDIT_SLOTS) return 0;
    const uint32_t kHz = tableScreens_typedKHz(unit);
    fdoTable_t& t = at(set, table);
    for (int i = 0; i < size; ++i)
        if (t.fdoPoints[i].freq == kHz) return 1;
    // Written just behind the counted points and freqPts left alone, so getSize stays the same and
    // insertTableOffsetDone finds the frequency in the same slot. The size check above keeps the
    // index at 79 or below.
    t.fdoPoints[size].freq = kHz;   // the new point, counted with its offset
    pointsChanged(false);
    return 0;
}

// The starting offset is neutral, a ratio of 1 or 0 dB. Both own variables are set, so the entry
// starts there in either unit.
void FdoTable::insertTableOffset() {
    if (screenSet() != FDO_SET_OWN) {
        tableState_writeF64(IST_editTableCf, 0, 1.0);
        return;
    }
    tableState_writeF64(IST_editTableFDO_dB, 0, 0.0);
    tableState_writeF64(IST_editTableFDO_pct, 0, 1.0);
}

void FdoTable::insertTableOffsetDone() {
    const FdoSet set = screenSet();
    const uint16_t table = getHighlightedTable();
    const int size = getSize(set, table);
    const double ratio = typedOffset();
    if (size >= EDIT_SLOTS) {
        pell_printf("<error> Table full\n");
        return;
    }
    fdoTable_t& t = at(set, table);
    if (t.fdoPoints[size].freq == 0) return;   // no frequency was entered first
    t.fdoPoints[size].offset = ratio;
    // Both counts rise together, which makes the frequency and offset in this slot a complete
    // pair. They must rise before the sort, so that the new last point takes part in it, and
    // before pointsChanged sends the table.
    ++t.freqPts;
    ++t.offsetPts;
    sortTable(int16_t(size));
    pointsChanged(true);
}

void FdoTable::deleteTableEntry() {
    const FdoSet set = screenSet();
    const uint16_t table = getHighlightedTable();
    // A reference to the cursor itself, so the correction below and the two key moves at the end
    // all act on the same value.
    int8_t& point = highlightedPoint[set];
    if (point >= 0) {
        tableScreens_highlight(cursorItem(), false);
        deleteEntry(set, table, uint16_t(point));
        const int size = getSize(set, table);
        // Deleting the last row moves the cursor to the new last point: row 4 of 5 leaves size 4
        // and cursor 3. Deleting the only point leaves size 0 and puts the cursor on the name.
        if (point > size - 1) point = int8_t(std::max(size - 1, NAME_FIELD));
        if (getNumFrequencies(set, table) > 0) pointsChanged(true);
        else if (set != FDO_SET_OWN) clearUSBFdoTableContent(table, screenChannel());
    }
    // With the cursor on the top row, a step up and back down brings the earlier points into view.
    // At point 4 with top 4, the up key goes to point 3 and scrolls the top to 0, and the down key
    // returns to point 4.
    if (point >= 0 && point == pointAtTopOfScreen[set] && getSize(set, table) != 1) {
        moveTablePointsCursor(KEY_UP_ARROW);
        moveTablePointsCursor(KEY_DOWN_ARROW);
    }
}
