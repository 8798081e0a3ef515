#include "src/bist/cw_settling.h"

#include <cstring>

#include "include/channel.h"
#include "include/cwProcessing.h"
#include "include/rangeCalibratorCoord.h"
#include "platform/kernel.h"
#include "src/bist/path_test_blocks.h"
#include "src/bist/path_test_steps.h"
#include "src/display/display.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/scpi/channel_events.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr int TOP_FIRST = 0, TOP_LAST = 33, BASE_FIRST = 40, BASE_LAST = 99;
constexpr double STEP_INSTANT = 34.5;
constexpr int DAC_WAIT_TICKS = 10;
constexpr int TIMER_MS_TIMES_CHOP = 999;

struct Readings {
    double d_cwReading[CW_SETTLING_RESULTS];
};
PathTestResults<Readings> stored;

double mean(const double* r, int first, int last) {
    double sum = 0;
    for (int i = first; i <= last; ++i) sum += r[i];
    return sum / (last - first + 1);
}

void cwSetUp(ChannelAB* c) {
    MeasPath* path = c->path;
    path->SetMeterMode(CW_MODE);
    path->T_Series_setup();
    if (cwStuff != nullptr) cwStuff->enableCWOnChannel(c->channel, true);
    path->CWSetChopRate(START_CHOP);
    path->CWSetFilterOff();
    if (RangeCALCoord* rc = pathTestRangeCal()) rc->CWEnableRangeCalForCAL(c);
    pathTestAttenuator(c->channel, false);
}

// The 100 results with the step after result 33; false when results stopped.
bool gather(ChannelAB* c, uint32_t code, double* reading) {
    pathTestCalDac(code);
    taskDelay(DAC_WAIT_TICKS);
    vantor1_printf(logLevelWarning, "gathering data...\n");
    c->channel_setDSPtimer(TIMER_MS_TIMES_CHOP / pathTestChopFreq(c));
    const uint64_t start = tickGet64();
    for (int i = 0; i < CW_SETTLING_RESULTS; ++i) {
        int32_t result = 0;
        if (!pathTestNextCWResult(c, &result)) return false;
        if (i == CW_SETTLING_SWITCH) pathTestAttenuator(c->channel, true);
        reading[i] = pathTestFraction(result);
    }
    vantor1_printf(logLevelWarning, "gathered in %u ticks\n...complete SwitchPoint %d\n",
                   unsigned(tickGet64() - start), CW_SETTLING_SWITCH);
    return true;
}

Qzl_Happening settling(ChannelAB* c, uint32_t code, Qzl_Float64* answer) {
    requestPopUp(ATTENTION_TITLE, "Performing CW \nSettling selfTest...");
    vantor1_printf(logLevelWarning, "CW settling channel %d code %u\n", int(c->channel), unsigned(code));
    const PathTestSaved saved = pathTestSave(c);
    pathTestForceRangeCal(c);
    bool ok = pathTestZeroCal(c, CHAN_DO_PEAK_ZERO_COMMAND);
    if (ok) {
        cwSetUp(c);
        double reading[CW_SETTLING_RESULTS];
        ok = gather(c, code, reading);
        if (ok) {
            std::memcpy(stored.get().d_cwReading, reading, sizeof reading);
            *answer = cwSettlingTime(reading);
            vantor1_printf(logLevelWarning, "settling time %g\n", *answer);
        }
    }
    pathTestCWRestore(c, saved);
    vantor1_printf(logLevelWarning, "...restored setup CW Settling\n");
    restorePopUpArea();
    return ok ? hap_OK : hap_systemError;
}

}  // namespace

double cwSettlingTime(const double* r) {
    const double top = mean(r, TOP_FIRST, TOP_LAST);
    const double base = mean(r, BASE_FIRST, BASE_LAST);
    const double upper = base + (top - base) / 100.0;
    const double lower = base - (top - base) / 100.0;
    int s = 0;
    for (int i = BASE_LAST; i > CW_SETTLING_SWITCH; --i) {
        if (r[i] > upper || r[i] < lower) {
            s = i;
            break;
        }
    }
    if (s == 0) {
        vantor1_printf(logLevelWarning, "i_settBase NOT FOUND!!!\n");
        return CW_SETTLING_NONE;
    }
    double t = ((s + 1) - STEP_INSTANT) / CW_SETTLING_RATE;
    if (s == CW_SETTLING_SWITCH + 1) {
        vantor1_printf(logLevelWarning, "REALLY FAST..Setting Settling time to 1/2 sample!!!\n");
        return t;
    }
    double step = 0, breach = 0;
    if (r[s] < lower) {
        vantor1_printf(logLevelWarning, "Lower Limit Breach\n");
        step = r[s + 1] - r[s];
        breach = lower - r[s];
    } else {
        vantor1_printf(logLevelWarning, "Upper Limit Breach\n");
        step = r[s] - r[s + 1];
        breach = r[s] - upper;
    }
    const double ratio = breach / step;
    return t - (CW_SETTLING_PERIOD - ratio / CW_SETTLING_RATE);
}

Qzl_Happening cwSettling(Qzl_IntAlignStruct* subop, Qzl_UInt32 par1data, Qzl_Float64* resp1data) {
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    if (!pathTestBegin()) return HAP_SETTINGS_CONFLICT;
    hap = settling(c, par1data, resp1data);
    pathTestEnd();
    return hap;
}

Qzl_Happening cwSettlingTrace(Qzl_Block* resp1data) {
    static PathTestBlockBuffer<double, CW_SETTLING_RESULTS> buffer;
    return pathTestArrayBlock(stored.get().d_cwReading, buffer, resp1data);
}
