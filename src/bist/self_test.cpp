/*
 * Runs self tests and shows their progress and verdicts in a small text screen kept in memory. The
 * instrument run builds a table of tests from the hardware present, calls each routine in order,
 * writes its row and reports each failure to the status system and the SCPI error queue. testCall
 * does the same for one test supplied by the caller, with all its result lines. Both leave the
 * screen up and the measurement display hidden, so SelfTestDone has to follow to bring the normal
 * display back. The screen rows, the table and the stopped flag are shared state.
 */
#include "src/bist/self_test.h"

#include <cstdio>
#include <cstring>

#include "include/channel.h"
#include "platform/kernel.h"
#include "qzl/core/scpi_status.h"
#include "src/bist/bist_print.h"
#include "src/bist/path_checks.h"
#include "src/bist/path_tests.h"
#include "src/bist/supply_tests.h"
#include "src/display/display.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/pit.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/status_report.h"
#include "src/utils/logging.h"

// Indexed by result_t, whose SKIPPED (4) has no string here; an index must be limited to BLANK
// before use.
const char* const SelfTestResultStrings[4] = {"Failed", "Passed", "Testing...", "          "};
const char* const SelfTestNameStrings[8] = {"Battery",  "Meas Assy.", "Calibrator", "Display Assy.",
                                            "Keyboard", "Fan",        "Comms Assy", "Sensor"};
// Remembers that updates were halted by StopMeasurement, so that repeated stops act once and
// SelfTestDone restarts only what was really stopped.
bool MeasurementUpdate_stopped = false;

namespace {

// The self-test window's rows as the display shows them.
struct SelfTestScreen {
    char name[LASTTEST][SELF_TEST_LINE_SIZE];
    char result[LASTTEST][SELF_TEST_LINE_SIZE];
    bool shown;
};
SelfTestScreen screen{};

struct SelfTestTable {
    fullSelfTest_t entries[LASTTEST];
    bool initialised;
    int lasttest;
    uint64_t session;   // the kernel session (the program's life) it was built in
};
SelfTestTable instrumentSelfTestFunction{};

// One instrument self test at a time: the table, the result records and the
// rows are shared by every caller.
SEM_ID selfTestLock = nullptr;

// Cuts the text to 19 characters and always terminates it; null becomes an empty row. "Test Point
// Voltages" has exactly 19 and just fits.
void setText(char (&row)[SELF_TEST_LINE_SIZE], const char* text) {
    std::snprintf(row, sizeof row, "%s", text != nullptr ? text : "");
}

void clearRows() {
    for (int i = 0; i < LASTTEST; ++i) {
        setText(screen.name[i], "");
        setText(screen.result[i], "");
    }
}

// A null column is left as it is, which lets a caller replace the result while the name stays.
void setRow(int row, const char* name, const char* result) {
    if (row < 0 || row >= LASTTEST) return;   // a row outside the screen is not shown
    if (name != nullptr) setText(screen.name[row], name);
    if (result != nullptr) setText(screen.result[row], result);
}

void append(const char* name, SelfTestResults_t (*routine)(), const char* detail) {
    SelfTestTable& t = instrumentSelfTestFunction;
    // The table cannot overflow: further tests are dropped. With everything present buildTable
    // adds 4 common tests, 3 for each of channels A and B and 1 for each of C and D, which is
    // exactly the 12 of LASTTEST.
    if (t.lasttest >= LASTTEST) return;
    fullSelfTest_t& e = t.entries[t.lasttest++];
    e = fullSelfTest_t{};
    e.funct_p = routine;
    e.numTextLines = 1;
    setText(e.nameText_s[0], name);
    e.scpiErrorMsg = detail;
    e.firstLine = TESTING;
}

bool present(HardwareManager::HardwareIndex index) {
    return hwManager != nullptr && hwManager->GetHardware(index) != nullptr;
}

bool usbSensorOn(channel_t c) {
    const Channel* ch = channels[c];
    return ch != nullptr && ch->sensor != nullptr && ch->sensor->type.series != NO_SENSOR;
}

// The order of the calls is both the order of the run and the row on the screen. Peak path and DAP
// tests depend on the channel's assembly, the CW test on the channel object, and the tests of C
// and D on a connected sensor. The choice is kept for the whole kernel session.
void buildTable() {
    SelfTestTable& t = instrumentSelfTestFunction;
    t.lasttest = 0;
    append("Test Point Voltages", selfTestVoltages, "Test Voltages Fault");
    append("Calibrator ", calibratorTestCall, "Calibrator Fault");
    append("Fan ", fanTestCall, "Fan Fault");
    append("RTC Battery ", rtcBatteryTestCall, "RTC Battery Fault");
    if (present(HardwareManager::HW_DAP_ASSEMBLY_A)) append("ChA Peak Path", selfTestChAPeakPath, "ChA Peak Path Fault");
    if (channelA != nullptr) append("ChA CW Path", selfTestChACWPath, "ChA CW Path Fault");
    if (present(HardwareManager::HW_DAP_ASSEMBLY_A)) append("ChA DAP Check", selfTestChADAP, "ChA DAP Fault");
    if (present(HardwareManager::HW_DAP_ASSEMBLY_B)) append("ChB Peak Path", selfTestChBPeakPath, "ChB Peak Path Fault");
    if (channelB != nullptr) append("ChB CW Path", selfTestChBCWPath, "ChB CW Path Fault");
    if (present(HardwareManager::HW_DAP_ASSEMBLY_B)) append("ChB DAP Check", selfTestChBDAP, "ChB DAP Fault");
    if (usbSensorOn(CHANNEL_C)) append("ChC Self Test", selfTestChC, "ChC Selftest Failed");
    if (usbSensorOn(CHANNEL_D)) append("ChD Self Test", selfTestChD, "ChD Selftest Failed");
    t.initialised = true;
    t.session = kernelSession();
}

void setTCUpdate(Channel* c, bool on) {
    // The cast is unchecked, so only channelA and channelB may be passed in, not the channels C
    // and D.
    if (c != nullptr) static_cast<ChannelAB*>(c)->enableTCUpdateProcess = on ? 1 : 0;
}

// Either of the path's two sensor types is enough.
bool pathSeesSensor(const Channel* c) {
    return c != nullptr && c->path != nullptr &&
           (c->path->fp_sensor_type.series != NO_SENSOR || c->path->rp_sensor_type.series != NO_SENSOR);
}

// A failed test: questionable bit 9 and an error -330 with the test's text.
void reportFailure(const fullSelfTest_t& test) {
    // The status is raised first, so it is set even when there is no SCPI handle or the error
    // entry is not taken.
    status_report(STATUS_SELF_TEST_FAIL);
    // The reporter answers 0 when it took the entry.
    bool written = hrScpiHandle != nullptr &&
                   hrScpiHandle->writeString(hrScpiHandle, HAP_SELF_TEST_FAIL, "%s", test.scpiErrorMsg) == 0;
    bist_print(written ? "\nscpiErrorMsg = %s WRITTEN\n" : "\nscpiErrorMsg = %s NOT WRITTEN\n", test.scpiErrorMsg);
}

void lockSelfTest() {
    if (selfTestLock == nullptr || semTake(selfTestLock, WAIT_FOREVER) != OK) {
        // First use, or a lock of an earlier kernel session.
        selfTestLock = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
        semTake(selfTestLock, WAIT_FOREVER);
    }
}

}  // namespace

const char* selfTestRowName(int row) { return row >= 0 && row < LASTTEST ? screen.name[row] : ""; }
const char* selfTestRowResult(int row) { return row >= 0 && row < LASTTEST ? screen.result[row] : ""; }
bool selfTestWindowShown() { return screen.shown; }
void selfTestSetRow(int row, const char* name, const char* result) { setRow(row, name, result); }
int instrumentSelfTestEntries() { return instrumentSelfTestFunction.lasttest; }

void selfTestLine(SelfTestResults_t& result, int line, const char* text) {
    // Lines outside the record are ignored. The text itself must not be null, since unlike setText
    // this has no substitute for it.
    if (line < 0 || line >= SELF_TEST_RESULT_LINES) return;
    std::snprintf(result.text_s[line], SELF_TEST_LINE_SIZE, "%s", text);
}

SelfTestResults_t selfTestVerdict(SelfTestResults_t& result, bool passed) {
    result.numDisplayResultLines = 1;
    selfTestLine(result, 0, passed ? SelfTestResultStrings[TESTPASS] : SelfTestResultStrings[TESTFAIL]);
    result.failedTest = !passed;
    return result;
}

void selfTestWait(uint32_t microseconds) {
    // The fallback converts with the system clock rate: 1500000 microseconds at 60 ticks per
    // second are 90 ticks. The fraction is cut off, so less than one tick becomes 0.
    int ticks = pit != nullptr ? static_cast<int>(pit->ticksPer_uS(pit, microseconds))
                               : static_cast<int>(microseconds / 1000000.0 * sysClkRateGet());
    taskDelay(ticks);
}

bool instrumentSelfTest() {
    lockSelfTest();
    vantor1_printf(logLevelWarning, "instrumentSelfTest called\n");
    status_report_channel(STATUS_SELF_TEST_RUNNING_SET, CHANNEL_A);
    SelfTestTable& t = instrumentSelfTestFunction;
    // The table is rebuilt when it comes from an earlier kernel session, because its entries
    // reflect the hardware found at that time.
    if (!t.initialised || t.session != kernelSession()) buildTable();
    setTCUpdate(channelA, false);
    setTCUpdate(channelB, false);
    // Only with a sensor seen are the measurement updates halted through StopMeasurement;
    // otherwise the windows are merely hidden and the stopped flag is left alone.
    if (pathSeesSensor(channelA) || pathSeesSensor(channelB)) {
        vantor1_printf(logLevelWarning, "instST sensor connected\n");
        display_removeFullScreens();
        StopMeasurement(selfTestWindow);
        DisplayClearMenuStack();
    } else {
        vantor1_printf(logLevelWarning, "instST No sensor\n");
        display_hideMeasurementWindows();
        display_removeFullScreens();
        DisplayClearMenuStack();
    }
    clearRows();
    screen.shown = true;

    bool failed = false;
    for (int i = 0; i < t.lasttest; ++i) {
        fullSelfTest_t& e = t.entries[i];
        // Written before the call so that the row reads "Testing..." while the routine runs.
        setRow(i, e.nameText_s[0], SelfTestResultStrings[TESTING]);
        SelfTestResults_t r = e.funct_p();
        setRow(i, nullptr, r.text_s[0]);
        if (r.failedTest) {
            failed = true;
            reportFailure(e);
        }
        vantor1_printf(logLevelWarning, "Overall TST %d, test %d, failed %d\n", failed, i, r.failedTest);
    }
    // Cleared while the lock is still held; after semGive a waiting caller could already have set
    // the running status for its own test, and this would wipe it.
    status_report_channel(STATUS_SELF_TEST_RUNNING_CLR, CHANNEL_A);
    semGive(selfTestLock);
    return !failed;
}

void testCall(int8_t position, fullSelfTest_t* test) {
    StopMeasurement(selfTestWindow);
    screen.shown = true;
    // A firstLine of SKIPPED would index past the four strings, so anything above BLANK shows the
    // blank text.
    setRow(position, nullptr, SelfTestResultStrings[test->firstLine <= BLANK ? test->firstLine : BLANK]);
    for (int i = 0; i < test->numTextLines && i < SELF_TEST_NAME_LINES; ++i) {
        setRow(position + i, test->nameText_s[i], nullptr);
        bist_print("%s\n", test->nameText_s[i]);
    }
    SelfTestResults_t r = test->funct_p();
    // Result lines fill consecutive rows from position on, in the same rows as the name lines. The
    // count is limited to the record's size, and setRow drops rows beyond the screen.
    for (int i = 0; i < r.numDisplayResultLines && i < SELF_TEST_RESULT_LINES; ++i) {
        setRow(position + i, nullptr, r.text_s[i]);
        bist_print("%s\n", r.text_s[i]);
    }
    if (r.failedTest) reportFailure(*test);
}

void StopMeasurement(uint16_t) {
    if (!MeasurementUpdate_stopped) {
        vantor1_printf(logLevelWarning, "channels stopped\n");
        MeasurementUpdate_stopped = true;
        fpWindows.dontUpdateMeasurement = true;
    }
    // Done on every call, even if updates were already halted, since the windows may have been
    // shown again in between.
    display_hideMeasurementWindows();
}

void SelfTestDone() {
    if (MeasurementUpdate_stopped) {
        vantor1_printf(logLevelWarning, "channels restarted\n");
        MeasurementUpdate_stopped = false;
        fpWindows.dontUpdateMeasurement = false;
    }
    screen.shown = false;
    display_restoreMeasurementWindows();
    clearRows();
    selfTestWait(100000);
    // instrumentSelfTest switches this update off for both channels; here it comes back only for a
    // channel with a T_SERIES sensor.
    if (channelA != nullptr && channelA->sensor != nullptr && channelA->sensor->type.series == T_SERIES)
        setTCUpdate(channelA, true);
    battery_setAccess(true);
    selfTestWait(100000);
    if (channelB != nullptr && channelB->sensor != nullptr && channelB->sensor->type.series == T_SERIES)
        setTCUpdate(channelB, true);
}

void selfTestInfoMessage() {
    requestPopUp(ATTENTION_TITLE,
                 "When the instrument\nself test completes,\nthe power meter state\nwill be restored.");
}

void setUpMessage_trig() {
    requestPopUp(ATTENTION_TITLE,
                 "For this test,\nthe rear panel Trig In\nmust be connected to\nthe rear panel Trig Out.");
}

void setUpMessage_timeBase(int message) {
    // Values other than 1 and 2 show no message.
    if (message == 1)
        requestPopUp(ATTENTION_TITLE,
                     "For this test, the\n10MHz time base signal\nwill appear on the\nrear panel Trig Out.");
    else if (message == 2)
        requestPopUp(ATTENTION_TITLE,
                     "The 10MHz time base\nsignal should now be\naccessible on the\nrear panel Trig Out.");
}

void bist_setBatteryMonitorLocation() {}
