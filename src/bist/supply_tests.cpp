/*
 * Checks the instrument's supply voltages, calibrator, fan and RTC battery by reading test points
 * through the motherboard's ADC and comparing them with fixed limits. Each routine reads in volts,
 * judges with the same range check, traces the reading and fills a result record for the self-test
 * screen. The routines serve as entries of the instrument self test, and some are also wrapped for
 * a single run through testCall or for the power-on battery check. The calibrator's state matters
 * to its two test points, so the tests switch it as needed and then put it back.
 */
#include "src/bist/supply_tests.h"

#include <cstdio>

#include "include/channel.h"
#include "platform/kernel.h"
#include "src/display/display.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardAssemblyADCCtrl.h"
#include "src/meas/calibrator.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/scpi/status_report.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

using Adc = MotherboardADCCtrl;

// Both limits are in volts and belong to the range; traceName appears only in the log.
struct Limit {
    Adc::ADCChannel channel;
    const char* traceName;
    double lower, upper;
};

// Read in this order with the calibrator off.
constexpr Limit supplyLimits[] = {
    {Adc::Plus1Pt2_VOLT, "PLS1PT5vts", 1.16, 1.236},
    {Adc::Plus2Pt5_VOLT, "Plus2Pt5_VOLT", 2.33, 2.68},
    {Adc::Plus3Pt3_VOLT, "Plus3Pt3_VOLT", 3.0, 3.6},
    {Adc::Plus5_VOLT, "Plus5_VOLT", 4.6, 5.4},
    {Adc::Plus12_VOLT, "Plus12_VOLT", 11.2, 12.6},
    {Adc::Minus12_VOLT, "Minus12_VOLT", -13.6, -10.5},
    {Adc::REF_TP1, "REF_TP1 Cal Off", 9.5, 12.0},
    {Adc::REF_TP2, "REF_TP2 Cal Off", 8.4, 12.0},
    {Adc::INT_HALF_SCALE, "INT_HALF_SCALE", 1.24, 1.26},
    {Adc::INT_ZERO_SCALE, "INT_ZERO_SCALE", -0.1, 0.1},
    {Adc::INT_FULL_SCALE, "INT_FULL_SCALE", 2.48, 2.51},
};
// These ranges apply with the calibrator on and do not overlap those for the same channels in
// supplyLimits. TP1 must lie at 3.5 to 4.7 V here but at 9.5 to 12 V when off, so a calibrator
// that fails to switch is caught.
constexpr Limit calTp1 = {Adc::REF_TP1, "REF_ON_TP1", 3.5, 4.7};
constexpr Limit calTp2 = {Adc::REF_TP2, "REF_ON_TP2", -5.0, -0.2};
constexpr Limit fanLimit = {Adc::FAN, "FAN", 0.5, 2.5};
constexpr Limit batteryLimit = {Adc::BAT_MONITOR, "BAT_MONITOR", 1.71, 3.5};

// Counted in system ticks, unlike the settling time below, which is in microseconds (1.5 s).
constexpr int POPUP_TICKS = 500;
constexpr uint32_t CALIBRATOR_SETTLE_US = 1500000;

// Looked up anew for each reading; null when the hardware manager or the motherboard is absent.
Adc* adc() {
    auto* mb = hwManager != nullptr ? static_cast<MotherboardAssembly*>(
                                          hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY))
                                    : nullptr;
    return mb != nullptr ? mb->GetADCCtrlHandle() : nullptr;
}

// The reading in volts; a missing ADC reads as a failure (NaN fails every limit).
double read(Adc::ADCChannel channel) {
    Adc* a = adc();
    return a != nullptr ? a->getTestADC(channel) : __builtin_nan("");
}

// Both comparisons must hold, so NaN is rejected. Rewritten as "not below and not above", the
// check would let a missing ADC pass.
bool within(const Limit& l, double v) { return v >= l.lower && v <= l.upper; }

void traceLimit(const Limit& l, double v) {
    vantor1_printf(logLevelWarning, "%s %g->%g<-:%g\n", l.traceName, l.lower, v, l.upper);
}

void voltsLine(SelfTestResults_t& r, int line, const char* label, double volts) {
    char text[SELF_TEST_LINE_SIZE];
    // One decimal is shown, while the verdict uses the full value. Battery readings of 1.70 and
    // 1.72 V both appear as 1.7V, yet with a lower limit of 1.71 the first fails and the second
    // passes.
    std::snprintf(text, sizeof text, "%s=%4.1fV", label, volts);
    selfTestLine(r, line, text);
}

// One-reading tests (fan, battery): line 0 the verdict, line 1 the reading.
SelfTestResults_t oneReading(SelfTestResults_t& r, const Limit& l, double v) {
    r.numDisplayResultLines = 2;
    voltsLine(r, 1, "TP1", v);
    bool ok = within(l, v);
    selfTestLine(r, 0, SelfTestResultStrings[ok ? TESTPASS : TESTFAIL]);
    r.failedTest = !ok;
    if (!ok) vantor1_printf(logLevelWarning, "%s FAILED\n", l.traceName);
    traceLimit(l, v);
    return r;
}

}  // namespace

bool testVoltages() {
    bool wasOn = calibrator != nullptr && calibrator->isOn;
    if (wasOn) calibrator->off();
    bool result = true;
    // A failure does not stop the loop, so the log gets all readings. The result traced with each
    // one is the running verdict: after the first failure it stays 0.
    for (const Limit& l : supplyLimits) {
        double v = read(l.channel);
        if (!within(l, v)) {
            result = false;
            vantor1_printf(logLevelWarning, "%s FAILED\n", l.traceName);
        }
        vantor1_printf(logLevelWarning, "%s result %d, %g->%g<-:%g\n", l.traceName, result, l.lower, v, l.upper);
    }
    // Switched on again only if it was on before.
    if (wasOn) calibrator->on();
    return result;
}

SelfTestResults_t selfTestVoltages() {
    static SelfTestResults_t r;
    return selfTestVerdict(r, testVoltages());
}

SelfTestResults_t calibratorTestCall() {
    static SelfTestResults_t r;
    r.numDisplayResultLines = 4;
    // A disabled test counts as not failed, so it cannot fail the instrument self test.
    if (!istReadBool(IST_serv_bist_calibrator, 0)) {
        selfTestLine(r, 0, "Skipped");
        selfTestLine(r, 1, "(Test");
        selfTestLine(r, 2, " disabled)");
        selfTestLine(r, 3, " ");
        r.failedTest = false;
        return r;
    }
    // Notes whether this call does the switching, so that a calibrator already on is left on at
    // the end. The settling wait applies in both cases.
    bool switchedOn = calibrator != nullptr && !calibrator->isOn;
    if (switchedOn) calibrator->on();
    selfTestWait(CALIBRATOR_SETTLE_US);

    double tp1 = read(calTp1.channel);
    voltsLine(r, 1, "TP1", tp1);
    bool ok1 = within(calTp1, tp1);
    if (!ok1) vantor1_printf(logLevelWarning, "REF_ON_TP1 FAILED\n");
    selfTestLine(r, 0, SelfTestResultStrings[ok1 ? TESTPASS : TESTFAIL]);
    // TP1 sets the failure first; the TP2 step may only add to it, never clear it.
    r.failedTest = !ok1;
    traceLimit(calTp1, tp1);

    double tp2 = read(calTp2.channel);
    voltsLine(r, 3, "TP2", tp2);
    if (!within(calTp2, tp2)) {
        vantor1_printf(logLevelWarning, "REF_ON_TP2 FAILED\n");
        requestPopUp(ATTENTION_TITLE,
                     "If Ref Calibrator test fails\ndisconnect any load attached\nto it and re-try test...");
        taskDelay(POPUP_TICKS);
        restorePopUpArea();
        selfTestLine(r, 0, SelfTestResultStrings[TESTFAIL]);
        selfTestLine(r, 2, SelfTestResultStrings[TESTFAIL]);
        r.failedTest = true;
    } else {
        selfTestLine(r, 2, SelfTestResultStrings[TESTPASS]);
    }
    traceLimit(calTp2, tp2);
    if (switchedOn) calibrator->off();
    return r;
}

SelfTestResults_t fanTestCall() {
    static SelfTestResults_t r;
    vantor1_printf(logLevelWarning, "Fan Voltage Test\n");
    oneReading(r, fanLimit, read(fanLimit.channel));
    // The status is written on a pass as well, so a good reading clears an earlier fan fault.
    status_report_channel(r.failedTest ? STATUS_FAN_FAIL_SET : STATUS_FAN_FAIL_CLR, CHANNEL_A);
    return r;
}

SelfTestResults_t rtcBatteryTestCall() {
    static SelfTestResults_t r;
    return oneReading(r, batteryLimit, read(batteryLimit.channel));
}

namespace {
fullSelfTest_t singleTest(const char* name, SelfTestResults_t (*routine)(), const char* detail) {
    fullSelfTest_t t{};
    t.funct_p = routine;
    t.numTextLines = 1;
    std::snprintf(t.nameText_s[0], SELF_TEST_LINE_SIZE, "%s", name);
    t.scpiErrorMsg = detail;
    t.firstLine = TESTING;
    return t;
}
}  // namespace

void calibratorTest() {
    // Built on the first call and then kept, as testCall takes the record by pointer.
    static fullSelfTest_t test = singleTest("Calibrator ", calibratorTestCall, "Calibrator Fault");
    testCall(0, &test);
}

void bist_fanTest() {
    static fullSelfTest_t test = singleTest("Fan ", fanTestCall, "Fan Fault");
    testCall(0, &test);
}

bool rtcBatteryTest() { return !rtcBatteryTestCall().failedTest; }

void rtcBatteryPowerOnSelfTest() {
    if (!rtcBatteryTest()) {
        // The message stands for 500 ticks before it is removed; this blocks the calling task for
        // 1000 ticks in all. With a good battery there is no delay.
        taskDelay(POPUP_TICKS);
        requestPopUp(ATTENTION_TITLE, " RTC battery power \n low ");
        taskDelay(POPUP_TICKS);
    }
    restorePopUpArea();
}

// The measurement start-up's battery check.
void status_rtcBatteryPowerOnCheck() { rtcBatteryPowerOnSelfTest(); }
