// The machinery every self test shares: test and result records, the rows of
// the self-test screen, the instrument self test's table and run, a single
// test on the screen, stopping and restarting the measurement display, and
// the explanatory pop-ups.
#pragma once

#include <cstdint>
#include <string>

#include "src/display/velloch.h"

enum result_t { TESTFAIL = 0, TESTPASS = 1, TESTING = 2, BLANK = 3, SKIPPED = 4 };
enum tests_t {
    VOLTAGETEST = 0, MEASUREMENTTEST = 1, CALIBRATORTEST = 2, LCDDISPLAYTEST = 3, KEYBOARDTEST = 4, FANTEST = 5,
    LASTTEST = 12
};

constexpr int SELF_TEST_RESULT_LINES = 9;
constexpr int SELF_TEST_NAME_LINES = 10;
constexpr int SELF_TEST_LINE_SIZE = 20;   // 19 characters and the NUL

struct SelfTestResults_t {
    int8_t numDisplayResultLines;
    char text_s[SELF_TEST_RESULT_LINES][SELF_TEST_LINE_SIZE];
    bool failedTest;
};

struct fullSelfTest_t {
    SelfTestResults_t (*funct_p)();
    int8_t numTextLines;
    char nameText_s[SELF_TEST_NAME_LINES][SELF_TEST_LINE_SIZE];
    const char* scpiErrorMsg;
    bool failedTest;   // not used
    result_t firstLine;
};

extern const char* const SelfTestResultStrings[4];
extern const char* const SelfTestNameStrings[8];

// The self-test screen (the display's self-test window): its twelve rows
// and whether it shows.
std::string selfTestRowName(int row);
std::string selfTestRowResult(int row);
bool selfTestWindowShown();
// Writes a row's name or result column (null leaves that column).
void selfTestSetRow(int row, const char* name, const char* result);
extern bool MeasurementUpdate_stopped;

// Runs the instrument self test; true when every test passed.  One runs at a
// time: a second caller waits for the first to finish.
bool instrumentSelfTest();
// The number of entries of the instrument self test (0 before its first run).
int instrumentSelfTestEntries();
void testCall(int8_t position, fullSelfTest_t* test);
// The measurement display stopped for a full-screen window (the display's
// self-test window), the measurement windows hidden under it.
void StopMeasurement(DsWindow window);
void SelfTestDone();

void selfTestInfoMessage();
void setUpMessage_trig();
void setUpMessage_timeBase(int message);

// DIAGnostic:BIST:BMONitor and SERVice:BIST:BMONitor: nothing to do.
void bist_setBatteryMonitorLocation();

// Writes line `line` of a result (cut to 19 characters).
void selfTestLine(SelfTestResults_t& result, int line, const char* text);
// One line "Passed", or "Failed" with the failure set.
SelfTestResults_t selfTestVerdict(SelfTestResults_t& result, bool passed);
// Waits `microseconds` in the calling task.
void selfTestWait(uint32_t microseconds);
