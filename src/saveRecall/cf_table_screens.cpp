// The cal-factor table screens: the list of the 20 tables, ten rows at a
// time, and the points screen of one table (name, reference cal factor and
// eight point rows), drawn into the display's list windows; their cursors
// and the edits the front panel's value editors finish.  Task FPAN (or the
// old-model language's task for the operations it uses).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/list_windows.h"
#include "src/display/pre_preset_state.h"
#include "src/fpanel/fpanel_refresh.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/table_screens.h"
#include "src/saveRecall/table_state.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

namespace {

constexpr char KEY_UP_ARROW = 93, KEY_LEFT_ARROW = 94, KEY_RIGHT_ARROW = 96, KEY_DOWN_ARROW = 97;
constexpr int LIST_ROWS = ListWindows::TABLE_ROWS, POINT_ROWS = ListWindows::EDIT_ROWS;
// Cursor positions of the two fields above the points. Points count from 0, so the arrow keys pass
// through name, reference and points by steps of one.
constexpr int NAME_FIELD = -2, REFERENCE_FIELD = -1;
// Both steps are smaller than the number of rows shown, so a cursor that has just left the window
// is inside it again after one scroll.
constexpr int LIST_SCROLL = 5, POINTS_SCROLL = 4;
constexpr const char* EDIT_TABLE_POINTS_HEADER = " Freq                  Cal Fac";

const ListWindows& lw() { return listWindows; }

// The cal factor (0.1 % units) typed as a ratio into the editor.
uint16_t typedCf() {
    // Rounding to float before truncating repairs products that fall just short of a whole number:
    // 984.9999999 becomes 985, not 984. Real fractions are still cut off, so 0.9857 gives 985.
    const double v = istReadF64(IST_editTableCf, 0) * 1000;
    // The clamp keeps the conversion to 16 bits defined for negative or very large entries.
    return uint16_t(std::clamp(std::trunc(double(float(v))), 0.0, 65535.0));
}

std::string cfText(uint16_t cf) {
    char text[24];
    // Zero is shown as dashes; 985 is shown as 98.5%.
    if (cf == 0) return "--";
    std::snprintf(text, sizeof text, "%.1f%%", cf / 10.0);
    return text;
}

void pressHidden(int16_t key) {
    if (tables_services.pushKey != nullptr) tables_services.pushKey(key, CF_TABLE_HIDDEN_MENU);
}

const Is_IdStruct* inUseFlags(channel_t channel) {
    return channel == CHANNEL_A ? IST_cf_tableOnOffChA : IST_cf_tableOnOffChB;
}

}  // namespace

// ---- texts shared with the offset-table screens -------------------------------------------------

std::string tableScreens_freqText(uint32_t kHz) {
    char text[32];
    // The unit follows the size: 1500000 gives 1.500GHz, 50000 gives 50.000MHz, 500 gives 500kHz,
    // and 0, an unused slot, gives dashes.
    if (kHz >= 1000000) std::snprintf(text, sizeof text, "%.3fGHz", kHz / 1000000.0);
    else if (kHz >= 1000) std::snprintf(text, sizeof text, "%.3fMHz", kHz / 1000.0);
    else if (kHz != 0) std::snprintf(text, sizeof text, "%ldkHz", long(kHz));
    else return "--";
    return text;
}

std::string tableScreens_cell(std::string text) {
    // An empty text gets its space here, which makes the back() call on the next line valid. Texts
    // that already have a space at an end get no second one.
    if (text.empty() || text.front() != ' ') text.insert(0, " ");
    if (text.back() != ' ') text.push_back(' ');
    return text;
}

std::string tableScreens_centred(const char* name) {
    // Reads at most 14 characters, so the name needs no terminator within them.
    std::string s(name, strnlen(name, CfTable::NAME_LENGTH));
    const size_t width = CfTable::NAME_LENGTH;
    if (s.size() < width) {
        // An odd spare column goes to the right: a name of 3 characters gets 5 spaces before it
        // and 6 after.
        const size_t left = (width - s.size()) / 2;
        s = std::string(left, ' ') + s + std::string(width - s.size() - left, ' ');
    }
    return tableScreens_cell(s);
}

uint32_t tableScreens_typedKHz(const char* unit) {
    const double typed = istReadF64(IST_editTableFreq, 0);
    // Just the first letter of the unit counts; a null unit, or a letter other than k or M, means
    // GHz.
    const char letter = unit != nullptr ? unit[0] : 'G';
    const double scale = letter == 'k' ? 1.0 : letter == 'M' ? 1000.0 : 1000000.0;
    const double kHz = std::trunc(double(float(typed * scale)));
    // The result is at least 1 kHz, because a stored 0 would mark the slot as unused. The upper
    // limit keeps the value within 32 bits.
    return kHz < 1 ? 1 : uint32_t(std::min(kHz, 4.0e9));
}

void tableScreens_writeFreq(uint32_t kHz) {
    // Writes GHz from 1000000 kHz up and MHz below, without storing which: 2400000 becomes 2.4 and
    // 50000 becomes 50. The limit is the one tableScreens_freqText shows units by.
    tableState_writeF64(IST_editTableFreq, 0, kHz > 999999 ? kHz / 1000000.0 : kHz / 1000.0);
}

void tableScreens_readName(char (&name)[15]) {
    // Zeroed so that a missing state handle yields an empty name.
    char typed[32] = {};
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, IST_editTableName, typed, 0, QZL_TYPE_STRING);
    typed[sizeof typed - 1] = '\0';
    std::memcpy(name, typed, 14);
    name[14] = '\0';
}

void tableScreens_refreshMenu() {
    fpanel_updateChanges(127);
    fpanel_signalDisplay();
}

void tableScreens_highlight(Item item, bool on) {
    // Zero means the field is not on the screen, so callers can pass cursorItem() without a test
    // of their own.
    if (item == 0) return;
    if (on) velloch_inverseText(item);
    else velloch_normText(item);
}

// ---- the list -----------------------------------------------------------------------------------

bool CfTable::listShown(uint16_t table) const {
    // The range test also guards the row index table - showTabPt that callers form after it. With
    // showTabPt 5 and ten rows, tables 5 to 14 are shown.
    return lw().sensorCALWindow != 0 && table >= uint16_t(showTabPt) && table < uint16_t(showTabPt + LIST_ROWS);
}

void CfTable::drawChannelUse(uint16_t table) {
    // The channel code calls this whatever screen is up, so a table that is not in view is passed
    // over quietly.
    if (!listShown(table)) return;
    const bool a = istReadBool(IST_cf_tableOnOffChA, table) != 0, b = istReadBool(IST_cf_tableOnOffChB, table) != 0;
    const char* use = a && b ? "A,B" : a ? "A" : b ? "B" : "off";
    velloch_reDrawText(lw().table_status[table - showTabPt], use);
}

void CfTable::drawSensorTablesScreen() {
    if (lw().sensorCALWindow == 0) return;
    for (int r = 0; r < LIST_ROWS; ++r) {
        // sensorList_scroll keeps showTabPt at 10 or less, so the last row is at most table 19 and
        // at() stays in range.
        const uint16_t t = uint16_t(showTabPt + r);
        char number[8];
        std::snprintf(number, sizeof number, "%d", t);
        velloch_reDrawText(lw().table_num[r], number);
        velloch_normText(lw().table_name[r]);
        velloch_reDrawText(lw().table_name[r], tableScreens_centred(at(t).name).c_str());
        drawChannelUse(t);
        std::snprintf(number, sizeof number, "%d", getSize(t));
        velloch_reDrawText(lw().table_pts[r], number);
    }
    // The highlight comes after the rows, each of which has just been set back to normal text.
    if (listShown(uint16_t(screenTabPt))) velloch_inverseText(lw().table_name[screenTabPt - showTabPt]);
}

void CfTable::editCalTables() {
    display_hideMeasurementWindows(lw().sensorCALWindow);
    velloch_show(lw().sensorCALWindow);
    screenTabPt = 0;
    showTabPt = 0;
    drawSensorTablesScreen();
}

void CfTable::sensorList_scroll(int16_t n) {
    // Limits the step near the ends by the cursor: from table 18 a step of 5 becomes 2, and from
    // table 2 a step of -5 becomes -3.
    if (n > 0 && screenTabPt + n > TABLES) n = int16_t(TABLES - screenTabPt);
    if (n < 0 && screenTabPt + n + 1 < 0) n = int16_t(-(screenTabPt + 1));
    // Moves the window and leaves the cursor alone; the first row stays between 0 and 10.
    showTabPt = int8_t(std::clamp(showTabPt + n, 0, TABLES - LIST_ROWS));
    drawSensorTablesScreen();
}

void CfTable::moveEditCalCursor(char key) {
    const int old = screenTabPt;
    if (key == KEY_UP_ARROW && old > 0) screenTabPt = int8_t(old - 1);
    if (key == KEY_DOWN_ARROW && old < TABLES - 1) screenTabPt = int8_t(old + 1);
    if (screenTabPt != old) {
        // Scrolling redraws all rows with their highlight, so the two cells are changed by hand
        // only when the window stays put. Going from table 9 to 10 with rows 0 to 9 shown scrolls
        // to rows 5 to 14.
        if (screenTabPt < showTabPt) sensorList_scroll(-LIST_SCROLL);
        else if (screenTabPt >= showTabPt + LIST_ROWS) sensorList_scroll(LIST_SCROLL);
        else if (lw().sensorCALWindow != 0) {
            velloch_normText(lw().table_name[old - showTabPt]);
            velloch_inverseText(lw().table_name[screenTabPt - showTabPt]);
        }
    }
    tableScreens_refreshMenu();
}

void CfTable::moveEditCalCursor_652(int position) {
    if (position < 0 || position >= TABLES) return;
    if (listShown(uint16_t(screenTabPt))) velloch_normText(lw().table_name[screenTabPt - showTabPt]);
    // The window does not scroll to the new table; if it is out of view, nothing is highlighted
    // until the rows are drawn for it.
    screenTabPt = int8_t(position);
    if (listShown(uint16_t(position))) velloch_inverseText(lw().table_name[position - showTabPt]);
}

void CfTable::allDone() {
    // Removed while screenTabPt and showTabPt still describe the highlighted row.
    if (listShown(uint16_t(screenTabPt))) velloch_normText(lw().table_name[screenTabPt - showTabPt]);
    if (lw().sensorCALWindow != 0) {
        velloch_hide(lw().sensorCALWindow);
        velloch_hide(lw().editCALWindow);
    }
    display_restoreMeasurementWindows();
}

// ---- the points screen --------------------------------------------------------------------------

Item CfTable::cursorItem() const {
    if (lw().editCALWindow == 0) return 0;
    if (screenCfPt == NAME_FIELD) return lw().editCalName;
    if (screenCfPt == REFERENCE_FIELD) return lw().editCalRcf;
    const int row = screenCfPt - showCfPt;
    // The cursor can lie outside the rows in view, and the row must be checked before it indexes
    // the item arrays.
    if (row < 0 || row >= POINT_ROWS) return 0;
    // The column matters for points only; the name and the reference have returned above.
    return cf_screenId == CF_VALUE ? lw().table_list_val[row] : lw().table_list_freq[row];
}

void CfTable::editCalValues() {
    // The cursor state is set before drawCfScreen, which picks the highlighted field from it.
    showCfPt = 0;
    screenCfPt = NAME_FIELD;
    cf_screenId = CF_FREQ;
    if (lw().editCALWindow != 0) {
        velloch_hide(lw().sensorCALWindow);
        velloch_show(lw().editCALWindow);
        velloch_show(lw().editCalRcfLabel);
        velloch_show(lw().editCalRcf);
        velloch_reDrawText(lw().editCalHeader, EDIT_TABLE_POINTS_HEADER);
    }
    prePresetState.fullScreen = lw().editCALWindow;
    drawCfScreen();
}

void CfTable::editCalValues_652(int request) {
    if ((request == 0 || request == 2) && lw().editCALWindow != 0) {
        velloch_hide(lw().sensorCALWindow);
        velloch_show(lw().editCALWindow);
        prePresetState.fullScreen = lw().editCALWindow;
    }
    // The old highlight has to go before the cursor members change, since cursorItem() works out
    // the field from them.
    tableScreens_highlight(cursorItem(), false);
    if (request >= 2) screenCfPt = REFERENCE_FIELD;
    else screenCfPt = int8_t(getSize(uint16_t(screenTabPt)) > 0 ? 0 : REFERENCE_FIELD);
    showCfPt = 0;
    cf_screenId = CF_FREQ;
    drawCfScreen();
}

void CfTable::editCalTablesScreen() {
    const uint16_t table = uint16_t(screenTabPt);
    // The list is redrawn because the editor may have changed the table's name or number of
    // points.
    drawSensorTablesScreen();
    if (screenCfPt != NAME_FIELD) tableScreens_highlight(cursorItem(), false);
    // A table without frequencies may not stay in use, so both channels are detached from it on
    // leaving the editor.
    if (getNumFrequencies(table) == 0) {
        for (channel_t ch : {CHANNEL_A, CHANNEL_B}) {
            if (istReadBool(inUseFlags(ch), table) == 0) continue;
            // tableOnOff reads this flag, so it must be off before the call. The call acts on
            // screenTabPt, which is this same table.
            tableState_writeBool(inUseFlags(ch), table, false);
            tableOnOff(ch);
        }
    }
    if (lw().editCALWindow != 0) {
        velloch_hide(lw().editCALWindow);
        velloch_show(lw().sensorCALWindow);
    }
    prePresetState.fullScreen = lw().sensorCALWindow;
}

void CfTable::cfList_drawEntries(uint16_t n) {
    if (lw().editCALWindow == 0) return;
    const uint16_t table = uint16_t(screenTabPt);
    for (int r = 0; r < POINT_ROWS; ++r) {
        // Both cells lose their highlight first, as the cursor may have been on either of them
        // before the redraw.
        velloch_normText(lw().table_list_freq[r]);
        velloch_normText(lw().table_list_val[r]);
        uint32_t f = 0;
        uint16_t cf = 0;
        // Rows from n on skip the fetch and are blanked; a slot beyond the table's last is blanked
        // too, because fetch refuses it.
        const bool drawn = r < n && fetch(table, int16_t(showCfPt + r), &f, &cf) == 0;
        velloch_reDrawText(lw().table_list_freq[r], drawn ? tableScreens_cell(tableScreens_freqText(f)).c_str() : " ");
        velloch_reDrawText(lw().table_list_val[r], drawn ? tableScreens_cell(cfText(cf)).c_str() : " ");
    }
    // The name and the reference are left to drawCfScreen, which highlights them after writing
    // their texts.
    if (screenCfPt >= 0) tableScreens_highlight(cursorItem(), true);
}

void CfTable::drawCfScreen() {
    if (lw().editCALWindow == 0) return;
    const uint16_t table = uint16_t(screenTabPt);
    if (!valid(table)) return;
    const int size = getSize(table);
    // Rows left below the first one shown, at most a full window: 11 points from row 4 on give 7.
    // A first row past the end gives 0, not a negative count.
    cfList_drawEntries(uint16_t(std::clamp(size - showCfPt, 0, POINT_ROWS)));
    char rcf[24];
    std::snprintf(rcf, sizeof rcf, "%.1f%%", at(table).rcf / 10.0);
    velloch_normText(lw().editCalRcf);
    velloch_reDrawText(lw().editCalRcf, tableScreens_cell(rcf).c_str());
    velloch_normText(lw().editCalName);
    velloch_reDrawText(lw().editCalName, tableScreens_centred(at(table).name).c_str());
    if (screenCfPt < 0) tableScreens_highlight(cursorItem(), true);
}

void CfTable::cfList_scroll(int16_t n, uint16_t length) {
    // The step is limited by the cursor, not by the window. With 10 points and the cursor at 8, a
    // step of 4 becomes 2, and rows 2 to 9 are shown.
    if (n > 0 && screenCfPt + n > length) n = int16_t(length - screenCfPt);
    if (n < 0 && screenCfPt + n + 1 < 0) n = int16_t(-(screenCfPt + 1));
    showCfPt = int8_t(std::max(0, showCfPt + n));
    cfList_drawEntries(uint16_t(std::clamp(int(length) - showCfPt, 0, POINT_ROWS)));
}

void CfTable::moveCfCursor(char key) {
    const int size = getSize(uint16_t(screenTabPt));
    // Taken before the cursor moves, as it cannot be worked out afterwards.
    const Item before = cursorItem();
    bool scrolled = false;
    // Left and right change the column on a point only; on the name and the reference they do
    // nothing.
    if (screenCfPt >= 0 && key == KEY_RIGHT_ARROW && cf_screenId == CF_FREQ) cf_screenId = CF_VALUE;
    else if (screenCfPt >= 0 && key == KEY_LEFT_ARROW && cf_screenId == CF_VALUE) cf_screenId = CF_FREQ;
    else if (key == KEY_DOWN_ARROW && screenCfPt < size - 1) {
        ++screenCfPt;
        // The cursor moves one step at a time, so testing for equality is enough to see it leave
        // the last row.
        if (screenCfPt >= 0 && screenCfPt == showCfPt + POINT_ROWS) {
            // The highlight goes while the item is still the old one; cfList_scroll then redraws
            // the rows and highlights the new position.
            tableScreens_highlight(before, false);
            cfList_scroll(POINTS_SCROLL, uint16_t(size));
            scrolled = true;
        }
    } else if (key == KEY_UP_ARROW && screenCfPt > NAME_FIELD) {
        --screenCfPt;
        // From the first point the cursor goes to the reference at -1, which lies above the rows
        // and needs no scrolling.
        if (screenCfPt >= 0 && screenCfPt < showCfPt) {
            tableScreens_highlight(before, false);
            cfList_scroll(-POINTS_SCROLL, uint16_t(size));
            scrolled = true;
        }
    }
    if (scrolled) return;
    const Item after = cursorItem();
    // A key that changed nothing, such as down on the last point, causes no drawing.
    if (after == before) return;
    tableScreens_highlight(before, false);
    tableScreens_highlight(after, true);
}

int16_t CfTable::cf_changeType() {
    // The cursor position decides first; cf_screenId counts only on a point, so it may keep an old
    // column while the cursor is on the name or the reference.
    if (screenCfPt == NAME_FIELD) return CF_TABLENAME;
    if (screenCfPt == REFERENCE_FIELD) return CF_RCF;
    return int16_t(cf_screenId);
}

void CfTable::fieldActivate() {
    switch (cf_changeType()) {
        case CF_FREQ: pressHidden(1); return;
        // A point's cal factor and the reference share one key; editTableCf later tells them apart
        // by its argument.
        case CF_VALUE:
        case CF_RCF: pressHidden(2); return;
        case CF_TABLENAME: return;
        default: handle_assert_error("0", "src/saveRecall/cf_table_screens", __LINE__);
    }
}

void CfTable::followSorted(int16_t index) {
    // Uses the old cursor position, so it must come before the assignment below.
    tableScreens_highlight(cursorItem(), false);
    screenCfPt = int8_t(index);
    const int last = getSize(uint16_t(screenTabPt)) - 1;
    // The first eight points fit with the window at the top. Further down, the point gets three
    // rows above it unless the list ends first: of 20 points, index 10 puts row 7 on top and index
    // 18 puts row 12. Rows are not redrawn here.
    showCfPt = int8_t(index <= 7 ? 0 : std::max(0, std::min(index - 3, last - 7)));
}

// ---- the edits ----------------------------------------------------------------------------------

void CfTable::editTableName() {
    char name[NAME_LENGTH + 1] = {};
    // An invalid table leaves the buffer zeroed, and the editor starts with an empty name.
    if (valid(uint16_t(screenTabPt))) std::memcpy(name, at(uint16_t(screenTabPt)).name, NAME_LENGTH);
    IstSafeWrite(IST_editTableName, name, 0, QZL_TYPE_STRING);
}

int16_t CfTable::editTableNameDone() {
    const uint16_t table = uint16_t(screenTabPt);
    char name[NAME_LENGTH + 1];
    tableScreens_readName(name);
    uint16_t other = 0;
    // A match with the table itself is allowed, so entering the present name again succeeds.
    if (isTableName(name, &other) && other != table) return 0;
    // changeName stores and saves; after it fails the list cell is left as it was.
    if (changeName(table, reinterpret_cast<uint8_t*>(name)) != 0) return 0;
    if (listShown(table)) {
        const Item cell = lw().table_name[table - showTabPt];
        velloch_reDrawText(cell, tableScreens_centred(name).c_str());
        velloch_inverseText(cell);
    }
    return 1;
}

void CfTable::editTableCf(int16_t which) {
    const uint16_t table = uint16_t(screenTabPt);
    if (!valid(table)) return;
    // With the cursor above the points, a request for a point's factor falls back to the
    // reference. editTableCfDone refuses that case instead.
    const uint16_t cf = which == 1 && screenCfPt >= 0 ? at(table).cfPoints[screenCfPt].cf : at(table).rcf;
    tableState_writeF64(IST_editTableCf, 0, cf / 1000.0);
}

void CfTable::editTableCfDone(int16_t which) {
    const uint16_t table = uint16_t(screenTabPt);
    if (!valid(table) || (which == 1 && screenCfPt < 0)) return;
    const uint16_t cf = typedCf();
    if (which == 1) at(table).cfPoints[screenCfPt].cf = cf;
    else at(table).rcf = cf;
    // Channels using the table take the new value at once: a point's factor through a fresh
    // interpolation, the reference directly as the typed ratio.
    for (channel_t ch : {CHANNEL_A, CHANNEL_B}) {
        if (which == 1) updateCalFactor(table, ch);
        else if (istReadU16(IST_sense_corr_cset_sel, ch, INVALID_TABLE_NUM) == table &&
                 istReadBool(IST_sense_corr_cset_state, ch))
            tableState_writeF64(IST_cal_rcf, ch, istReadF64(IST_editTableCf, 0));
    }
    SaveChange(table);
}

void CfTable::editTableFreq() {
    const uint16_t table = uint16_t(screenTabPt);
    if (valid(table) && screenCfPt >= 0) tableScreens_writeFreq(at(table).cfPoints[screenCfPt].freq);
}

int16_t CfTable::editTableFreqDone(const char* unit) {
    const uint16_t table = uint16_t(screenTabPt);
    if (!valid(table) || screenCfPt < 0) return 0;
    const uint32_t kHz = tableScreens_typedKHz(unit);
    // An unchanged frequency ends here, before the search, and causes no save.
    if (kHz == at(table).cfPoints[screenCfPt].freq) return 0;
    const int size = getSize(table);
    // A duplicate would leave sortTable unable to tell which point to follow, so it is refused
    // before anything is stored.
    for (int i = 0; i < size; ++i)
        if (i != screenCfPt && at(table).cfPoints[i].freq == kHz) return 1;
    at(table).cfPoints[screenCfPt].freq = kHz;
    // Sorting comes before the channel update, because getCf needs ascending frequencies. It also
    // moves screenCfPt to the point's new place.
    sortTable(screenCfPt);   // saves the table
    for (channel_t ch : {CHANNEL_A, CHANNEL_B}) updateCalFactor(table, ch);
    return 0;
}

bool CfTable::checkFreqEntry(uint16_t size, double freqKHz) {
    const uint16_t table = uint16_t(screenTabPt);
    // An empty table accepts any frequency.
    if (size == 0 || !valid(table)) return true;
    for (uint16_t i = 0; i < size && i < SLOTS; ++i)
        if (double(at(table).cfPoints[i].freq) == freqKHz) return false;
    return true;
}

void CfTable::refreshDisplay() {}

void CfTable::insertTableFreq() {
    // On a point, its own frequency is the starting value to edit; on the name or the reference it
    // is 50.0.
    if (screenCfPt >= 0) editTableFreq();
    else tableState_writeF64(IST_editTableFreq, 0, 50.0);
}

int16_t CfTable::insertTableFreqDone(const char* unit) {
    const uint16_t table = uint16_t(screenTabPt);
    // getSize checks the number itself and gives -1 for an invalid table, so calling it before
    // valid() does no harm.
    const int size = getSize(table);
    if (!valid(table) || size >= EDIT_SLOTS) return 0;
    const uint32_t kHz = tableScreens_typedKHz(unit);
    if (!checkFreqEntry(uint16_t(size), kHz)) return 1;
    // The slot lies just past the lists, slot 5 for a table of 5, and the counts are unchanged, so
    // getCf does not see the point until insertTableCfDone.
    at(table).cfPoints[size].freq = kHz;   // the new point, counted with its cal factor
    for (channel_t ch : {CHANNEL_A, CHANNEL_B}) updateCalFactor(table, ch);
    SaveChange(table);
    return 0;
}

// A new point starts at a ratio of 1, which is 100.0 %.
void CfTable::insertTableCf() { tableState_writeF64(IST_editTableCf, 0, 1.0); }

void CfTable::insertTableCfDone() {
    const uint16_t table = uint16_t(screenTabPt);
    const int size = getSize(table);
    if (!valid(table)) return;
    if (size >= EDIT_SLOTS) {
        pell_printf("<error> Table full\n");
        return;
    }
    cfTable_t& t = at(table);
    // This works because loadDefault, eraseFreqPts and deleteEntry leave zero frequencies in the
    // slots they free.
    if (t.cfPoints[size].freq == 0) return;   // no frequency was entered first
    t.cfPoints[size].cf = typedCf();
    // Counted before the sort, which takes its length from getSize and would otherwise leave the
    // new point out. An empty table goes from 0 and 0 to 1 and 2, the reference included.
    ++t.freqPts;
    t.cfPts = uint16_t(t.cfPts + (t.cfPts == 0 ? 2 : 1));
    sortTable(int16_t(size));   // saves the table
    for (channel_t ch : {CHANNEL_A, CHANNEL_B}) updateCalFactor(table, ch);
}

void CfTable::deleteTableEntry() {
    const uint16_t table = uint16_t(screenTabPt);
    if (!valid(table)) return;
    if (screenCfPt >= 0) {
        // The highlight is taken off while the cursor still points at the old row.
        tableScreens_highlight(cursorItem(), false);
        deleteEntry(table, uint16_t(screenCfPt));
        const int size = getSize(table);
        // Deleting the last point moves the cursor to the new last one: with 5 points and the
        // cursor at 4 it goes to 3. When none is left it goes to the reference at -1.
        if (screenCfPt > size - 1) screenCfPt = int8_t(std::max(size - 1, int(REFERENCE_FIELD)));
        // With no frequency left the channels are not recalculated here; editCalTablesScreen
        // detaches them when the editor is left.
        if (getNumFrequencies(table) > 0)
            for (channel_t ch : {CHANNEL_A, CHANNEL_B}) updateCalFactor(table, ch);
    }
    // Up and down again bring the cursor back to the same point but let the window scroll. With
    // cursor and first row both at 4, the up key scrolls to row 0, and the point ends with four
    // rows in view above it.
    if (screenCfPt >= 0 && screenCfPt == showCfPt && getSize(table) != 1) {
        moveCfCursor(KEY_UP_ARROW);
        moveCfCursor(KEY_DOWN_ARROW);
    }
}
