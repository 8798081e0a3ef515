/*
 * Builds the display's list windows: the save and recall registers, the calibration tables with
 * their editor, the error list and the self test. Each window is made under fpWindows.rootWindow,
 * given its fixed headings and its rows of text items, and hidden as the last step. The tags are
 * kept in listWindows, and for the self test's header and rows in three separate globals, so that
 * rows can be rewritten later by index. The root window must exist before a create function runs,
 * and running one again overwrites its tags without destroying the earlier items.
 */
#include "src/display/list_windows.h"

#include <cstdio>

#include "src/display/display.h"
#include "src/utils/version.h"

ListWindows listWindows;
Item SelfTestHeader = 0, SelfTestName[ListWindows::SELF_TEST_ROWS] = {},
     SelfTestResult[ListWindows::SELF_TEST_ROWS] = {};

namespace {

constexpr FontId LIST_FONT = 2;
constexpr DcUnits ROW_STEP = 15;

Item textLbLb(DsWindow w, DcUnits x, DcUnits y, const char* s) {
    return velloch_drawTextFont(w, x, y, s, LEFT_BOTTOM, LEFT_BOTTOM, LIST_FONT);
}
Item textCtCt(DsWindow w, DcUnits x, DcUnits y, const char* s) {
    return velloch_drawTextFont(w, x, y, s, CENTER_TOP, CENTER_TOP, LIST_FONT);
}
Item textCbCb(DsWindow w, DcUnits x, DcUnits y, const char* s) {
    return velloch_drawTextFont(w, x, y, s, CENTER_BOTTOM, CENTER_BOTTOM, LIST_FONT);
}

// The double rule under a heading, from x 10 to `right`.
void rule(DsWindow w, DcUnits right, DcUnits y1, DcUnits y2) {
    // Points are x, y pairs, so four numbers count as 2 points. The lines' tags are not kept.
    const DcUnits first[] = {10, y1, right, y1}, second[] = {10, y2, right, y2};
    velloch_drawLines(w, first, 2);
    velloch_drawLines(w, second, 2);
}

DsWindow listWindow(DcUnits width) { return velloch_createWindow(fpWindows.rootWindow, 0, 0, width, 181); }
// y falls by 15 a row: from top 181, row 0 stands at 181, row 9 at 46 and the self test's row 11
// at 16.
DcUnits rowY(DcUnits top, int i) { return DcUnits(top - ROW_STEP * i); }

void createCalTables(ListWindows& l) {
    l.sensorCALWindow = listWindow(240);
    l.sensorCalHeadr =
        textLbLb(l.sensorCALWindow, 10, 204, "Tbl  Name                                     State   Pts");
    rule(l.sensorCALWindow, 235, -199, -198);
    // One index ties the columns together: the four items of row i share a y.
    for (int i = 0; i < ListWindows::TABLE_ROWS; ++i) {
        const DcUnits y = rowY(181, i);
        l.table_num[i] = textLbLb(l.sensorCALWindow, 15, y, "");
        l.table_name[i] = textLbLb(l.sensorCALWindow, 32, y, "");
        l.table_status[i] = textLbLb(l.sensorCALWindow, 180, y, "");
        l.table_pts[i] = textLbLb(l.sensorCALWindow, 216, y, "");
    }
    velloch_hide(l.sensorCALWindow);
}

void createCalEditor(ListWindows& l) {
    l.editCALWindow = listWindow(235);
    const DsWindow w = l.editCALWindow;
    // This label's tag is dropped, so its text stays fixed; the Ref CF label's tag is kept and its
    // text can be redrawn.
    textLbLb(w, 15, 200, "Name:");
    l.editCalRcfLabel = textLbLb(w, 15, 186, "Ref CF:");
    l.editCalName = textLbLb(w, 60, 200, "");
    l.editCalRcf = textLbLb(w, 60, 186, "");
    l.editCalHeader = textLbLb(w, 15, 170, " Freq               Cal Fac");
    rule(w, 235, -168, -169);
    // The rows start lower than in the other lists, below the two fields and the heading: from 153
    // down to 48 for the eighth.
    for (int i = 0; i < ListWindows::EDIT_ROWS; ++i) {
        const DcUnits y = rowY(153, i);
        l.table_list_freq[i] = textLbLb(w, 15, y, "");
        l.table_list_val[i] = textLbLb(w, 95, y, "");
    }
    velloch_hide(w);
}

}  // namespace

void display_createSaveRecallWindow() {
    ListWindows& l = listWindows;
    l.saveRecallWindow = listWindow(240);
    l.saveRecallHeadr =
        textLbLb(l.saveRecallWindow, 10, 204, "Reg  Name                                   Status");
    rule(l.saveRecallWindow, 235, -199, -198);
    for (int i = 0; i < ListWindows::REGISTER_ROWS; ++i) {
        const DcUnits y = rowY(181, i);
        // Twelve bytes hold any 32-bit int with its sign and terminator. Registers count from 1,
        // so index 9 shows 10.
        char number[12];
        std::snprintf(number, sizeof number, "%d", i + 1);
        l.saveRecall_regNumber[i] = textLbLb(l.saveRecallWindow, 15, y, number);
        l.saveRecall_filenames[i] = textLbLb(l.saveRecallWindow, 32, y, "");
        l.saveRecall_regStatus[i] = textLbLb(l.saveRecallWindow, 177, y, "");
    }
    velloch_hide(l.saveRecallWindow);
}

void display_createSensorCalWindow() {
    createCalTables(listWindows);
    createCalEditor(listWindows);
}

void display_createErrorList() {
    ListWindows& l = listWindows;
    l.errorListWindow = listWindow(240);
    l.errorListHeadr = textCtCt(l.errorListWindow, 0, -35, "ERROR LIST");
    // Unlike rowY, y grows with the index here: 10, 25 and so on to 115 for the eighth line.
    for (int i = 0; i < ListWindows::ERROR_LINES; ++i)
        l.messages[i] = textCtCt(l.errorListWindow, 0, DcUnits(10 + ROW_STEP * i), "");
    velloch_hide(l.errorListWindow);
}

void display_createSelfTestWindow() {
    ListWindows& l = listWindows;
    l.selfTestWindow = listWindow(235);
    const DsWindow w = l.selfTestWindow;
    SelfTestHeader = textLbLb(w, 15, 204, "TEST                                    RESULT    ");
    rule(w, 230, -199, -198);
    for (int i = 0; i < ListWindows::SELF_TEST_ROWS; ++i) {
        const DcUnits y = rowY(181, i);
        SelfTestName[i] = textLbLb(w, 15, y, "");
        SelfTestResult[i] = textLbLb(w, 150, y, "");
    }
    // Asked once, when the window is made. Both notices are created either way, with empty text
    // when the firmware is no prototype.
    const bool prototype = version_isPrototype();
    l.protoMsg1 = textCbCb(w, 0, 25, prototype ? "Prototype Firmware" : "");
    l.protoMsg2 = textCbCb(w, 0, 10, prototype ? "NOT FOR RELEASE" : "");
    velloch_hide(w);
}

// The prototype notice goes at the measurement's start: first the upper
// line, then the lower one.  Their tags are cleared, so that a second call
// destroys nothing.
void display_destroySelfTestNotices() {
    ListWindows& l = listWindows;
    // The loop goes over pointers to the members, so that clearing a tag changes listWindows and
    // not a copy.
    for (Item* notice : {&l.protoMsg1, &l.protoMsg2}) {
        if (*notice != 0) velloch_destroyObject(*notice);
        *notice = 0;
    }
}
