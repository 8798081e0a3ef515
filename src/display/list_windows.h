// The full-screen list windows, made hidden once with the display's
// objects; their owners (save and recall, the sensor calibration tables
// and their editor, the error list, the self test) fill the rows and show
// the windows.  Each row is an empty text until its owner writes it.
#pragma once

#include "src/display/velloch.h"

struct ListWindows {
    static constexpr int REGISTER_ROWS = 10, TABLE_ROWS = 10, EDIT_ROWS = 8, ERROR_LINES = 8, SELF_TEST_ROWS = 12;
    DsWindow saveRecallWindow = 0;
    Item saveRecallHeadr = 0;
    Item saveRecall_regNumber[REGISTER_ROWS] = {}, saveRecall_filenames[REGISTER_ROWS] = {},
         saveRecall_regStatus[REGISTER_ROWS] = {};
    DsWindow sensorCALWindow = 0;
    Item sensorCalHeadr = 0;
    Item table_num[TABLE_ROWS] = {}, table_name[TABLE_ROWS] = {}, table_status[TABLE_ROWS] = {},
         table_pts[TABLE_ROWS] = {};
    DsWindow editCALWindow = 0;
    Item editCalRcfLabel = 0, editCalName = 0, editCalRcf = 0, editCalHeader = 0;
    Item table_list_freq[EDIT_ROWS] = {}, table_list_val[EDIT_ROWS] = {};
    DsWindow errorListWindow = 0;
    Item errorListHeadr = 0;
    Item messages[ERROR_LINES] = {};
    DsWindow selfTestWindow = 0;
    Item protoMsg1 = 0, protoMsg2 = 0;
};
// The windows' tags (all 0 before the display is made); the self test's
// header and rows are also the globals below.
extern ListWindows listWindows;
extern Item SelfTestHeader, SelfTestName[ListWindows::SELF_TEST_ROWS], SelfTestResult[ListWindows::SELF_TEST_ROWS];

void display_createSaveRecallWindow();
void display_createSensorCalWindow();
void display_createErrorList();
void display_createSelfTestWindow();
// The self-test window's two notice items destroyed (0 afterwards).
void display_destroySelfTestNotices();
