/*
 * Steps the range calibrator's DAC through rising codes, reads the CW path at each step and
 * compares the ratio of neighbouring readings with the ratio of their codes. Two tests use raw
 * readings with the attenuator out or in; a third also records the channel's corrected
 * measurement. Each saves the channel's modes, zeroes, sweeps and restores, between pathTestBegin
 * and pathTestEnd. Only a sweep with finite errors replaces the shared results, which the block
 * getters then return. A separate ON/OFF preparation keeps the path set up across commands so that
 * single values can be read by hand.
 */
#include "src/bist/cw_linearity.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "include/channel.h"
#include "include/cwProcessing.h"
#include "include/rangeCalibratorCoord.h"
#include "platform/kernel.h"
#include "src/bist/path_test_blocks.h"
#include "src/bist/path_test_steps.h"
#include "src/display/display.h"
#include "src/meas/filter.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/scpi/channel_events.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

// Entry 0 is the zero level. From entry 1 each code is about 1.096 times the one before, so 25
// steps make a factor of ten: entry 1 is 1316 and entry 26 is 13114. The error formula divides by
// the previous code, which is why it starts at step 2.
const int32_t i_CWcalDacVal[CW_LIN_STEPS] = {
    0,       1316,    1442,    1581,    1733,    1900,    2083,    2283,    2503,    2744,    3008,    3298,    3616,
    3964,    4346,    4765,    5224,    5728,    6280,    6885,    7549,    8277,    9075,    9950,    10909,   11961,
    13114,   14379,   15766,   17287,   18954,   20782,   22787,   24985,   27395,   30038,   32936,   36113,   39597,
    43417,   47605,   52197,   57232,   62753,   68807,   75445,   82723,   90703,   99453,   109048,  119568,  131103,
    143751,  157619,  172825,  189498,  207780,  227826,  249806,  273906,  300331,  329306,  361076,  395911,  434107,
    475988,  521910,  572262,  627472,  688009,  754386,  827167,  906970,  994472,  1090416, 1195617, 1310967, 1437446,
    1576128, 1728189, 1894921, 2077739, 2278195, 2497991, 2738992, 3003245, 3292992, 3610693, 3959046, 4341007, 4759819};

// 0, then entries 30 to 68 of the attenuator-out table.
const int32_t i_CWAttenCalDacVal[CW_LIN_ATTEN_STEPS] = {
    0,      18954,  20782,  22787,  24985,  27395,  30038,  32936,  36113,  39597,  43417,  47605,  52197,  57232,
    62753,  68807,  75445,  82723,  90703,  99453,  109048, 119568, 131103, 143751, 157619, 172825, 189498, 207780,
    227826, 249806, 273906, 300331, 329306, 361076, 395911, 434107, 475988, 521910, 572262, 627472};

namespace {

// One sweep's results; the instrument-wide sets are copied from a sweep that
// completed.
template <int N>
struct Sweep {
    // Element 0 is the zero level as read; the later elements have it subtracted.
    double meas[N];
    double sd[N];
    // Element i - 2 belongs to step i, so step 2 is at index 0. The steps fill N - 2 elements and
    // the last one is padding set to 0.
    double perError[N - 1];
    uint8_t range[N];
};

struct Results {
    Sweep<CW_LIN_STEPS> out;
    double measCorrected[CW_LIN_STEPS];
    double perErrorCorrected[CW_LIN_STEPS - 1];
    double calAdc[CW_LIN_STEPS];   // not filled by any test
    Sweep<CW_LIN_ATTEN_STEPS> in;
    double attenCalAdc[320];       // not filled by any test
};
// One set for the whole instrument, not one per channel: the arrays hold the last completed sweep
// of either channel, while the worst error is written to the state table by channel.
PathTestResults<Results> results;

struct Variant {
    const int32_t* codes;
    int steps;
    bool attenIn;
    int zeroWaitTicks;
    int zeroReadings;
    int zeroSpacingTicks;
    int stepReadings;
    // First step that may set the worst error. Earlier steps still get their error stored, and a
    // non-finite one still fails the sweep.
    int firstCounted;
    int logged[3];
};

// Counting starts at step 37, the ratio of code 36113 to 32936. The waits add up to about 300 +
// 128 ticks for the zero level and 90 × (25 + 16) for the steps, 4118 in all.
constexpr Variant ATTEN_OUT = {i_CWcalDacVal, CW_LIN_STEPS, false, 300, 128, 1, 16, 37, {9, 45, 68}};
// Averages 256 readings at each step, so a step takes about 281 ticks and the sweep about 12700,
// three times as long as with the attenuator out.
constexpr Variant ATTEN_IN = {i_CWAttenCalDacVal, CW_LIN_ATTEN_STEPS, true, 200, 256, 6, 256, 2, {4, 20, 30}};
constexpr int STEP_WAIT_TICKS = 25;

// Null when the channel has no path or no CW processing; the readers here then use 0 as the raw
// value.
cwProcessingChannel* cwOf(ChannelAB* c) { return c->path != nullptr ? c->path->cwChanProcessing : nullptr; }

// `count` readings `spacing` ticks apart: their mean and standard deviation.
void readings(ChannelAB* c, int count, int spacing, double* mean, double* sd) {
    cwProcessingChannel* cw = cwOf(c);
    // Holds the largest count in use, the 256 of ATTEN_IN. A greater count in a Variant needs a
    // larger array here.
    double values[256];
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        values[i] = pathTestFraction(cw != nullptr ? cw->getLastCWMeas(false) : 0);
        sum += values[i];
        taskDelay(spacing);
    }
    *mean = sum / count;
    *sd = getStanDev(values, count);
}

uint8_t meterRange(ChannelAB* c) {
    cwProcessingChannel* cw = cwOf(c);
    return static_cast<uint8_t>(cw != nullptr ? cw->getCWMeterHiLoRange() : 0);
}

// The CW path chopped and fed by the range calibrator.
void cwSetUp(ChannelAB* c, bool attenIn) {
    MeasPath* path = c->path;
    path->SetMeterMode(CW_MODE);
    path->T_Series_setup();
    if (cwStuff != nullptr) cwStuff->enableCWOnChannel(c->channel, true);
    path->CWSetChopRate(START_CHOP);
    path->CWSetSlowFilter(pathTestChopFreq(c));
    if (RangeCALCoord* rc = pathTestRangeCal()) rc->CWEnableRangeCalForCAL(c);
    pathTestAttenuator(c->channel, attenIn);
}

// The sweep; false when a step's error is not a number (a zero reading).
template <int N>
bool sweep(ChannelAB* c, const Variant& v, Sweep<N>& s, double* worst) {
    // The zero level must be measured before any step, since it is subtracted from each of them.
    pathTestCalDac(static_cast<uint32_t>(v.codes[0]));
    taskDelay(v.zeroWaitTicks);
    s.range[0] = meterRange(c);
    readings(c, v.zeroReadings, v.zeroSpacingTicks, &s.meas[0], &s.sd[0]);
    vantor1_printf(logLevelWarning, "zero level %g\n", s.meas[0]);
    for (int i = 1; i < N; ++i) {
        pathTestCalDac(static_cast<uint32_t>(v.codes[i]));
        taskDelay(STEP_WAIT_TICKS);
        s.range[i] = meterRange(c);
        double mean = 0;
        readings(c, v.stepReadings, 1, &mean, &s.sd[i]);
        s.meas[i] = mean - s.meas[0];
        if (i == v.logged[0] || i == v.logged[1] || i == v.logged[2])
            vantor1_printf(logLevelWarning, "step %d code %d: %g\n", i, int(v.codes[i]), s.meas[i]);
    }
    // Both extremes start at 0, so the worst error is a magnitude and its sign is lost: a highest
    // of 0.3 and a lowest of -0.5 give 0.5.
    double hi = 0, lo = 0;
    bool finite = true;
    for (int i = 2; i < N; ++i) {
        // Comparing ratios cancels the path's overall gain and leaves the deviation from step to
        // step. For codes 1316 and 1442 the ratio is 1.09574; readings with a ratio of 1.1 give an
        // error of about 0.39 %.
        const double rc = double(v.codes[i]) / double(v.codes[i - 1]);
        const double rm = s.meas[i] / s.meas[i - 1];
        const double e = (rm - rc) / rc * 100.0;
        s.perError[i - 2] = e;
        // A previous reading of 0 gives infinity or not-a-number. The latter would slip through
        // the comparisons below, as they are false for it, so it is flagged separately and before
        // uncounted steps are skipped.
        if (!std::isfinite(e)) finite = false;
        if (i < v.firstCounted) continue;
        if (e > hi) hi = e;
        if (e < lo) lo = e;
    }
    s.perError[N - 2] = 0;   // not written by the sweep
    *worst = hi > -lo ? hi : -lo;
    return finite;
}

// After the save, every outcome runs through the restore and the closing of the pop-up, so
// failures are carried in `ok` and not returned early.
template <int N>
Qzl_Happening linearity(ChannelAB* c, const Variant& v, Sweep<N>& stored, const Is_IdStruct* result) {
    requestPopUp(ATTENTION_TITLE, "Performing CW \nLinearity selfTest...");
    const PathTestSaved saved = pathTestSave(c);
    pathTestForceRangeCal(c);
    bool ok = pathTestZeroCal(c, CHAN_DO_PEAK_ZERO_COMMAND);
    if (ok) {
        if (v.attenIn) vantor1_printf(logLevelWarning, "\n^^^ RANGE ATTEN IN\n");
        cwSetUp(c, v.attenIn);
        // Static, so the arrays stay off the task's stack. It is shared by all calls with the same
        // N, which relies on exclusive() admitting one test at a time.
        static Sweep<N> s;
        double worst = 0;
        ok = sweep(c, v, s, &worst);
        if (ok) {
            stored = s;
            pathTestWriteF64(result, c->channel, worst);
        } else {
            vantor1_printf(logLevelFault, "CW linearity: a reading of 0, results kept\n");
        }
    }
    pathTestCWRestore(c, saved);
    vantor1_printf(logLevelWarning, "   ^^^ CW Linearity COMPLETE \n");
    restorePopUpArea();
    return ok ? hap_OK : hap_systemError;
}

// The channel is looked up before pathTestBegin, so a bad channel number returns without holding
// anything. Once begun, the test has a single way out, through pathTestEnd.
template <int N>
Qzl_Happening exclusive(Qzl_IntAlignStruct* subop, const Variant& v, Sweep<N>& stored, const Is_IdStruct* result) {
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    if (!pathTestBegin()) return HAP_SETTINGS_CONFLICT;
    hap = linearity(c, v, stored, result);
    pathTestEnd();
    return hap;
}

// ---- the attenuator-out test with corrected measurements ----------------------------------

constexpr int CORRECTED_ZERO_WAIT_TICKS = 200, CAL_WAIT_TICKS = 200;
// Above the top code of the sweep table, 4759819, and used only with the attenuator in.
constexpr uint32_t CAL_LEVEL_CODE = 6274662;
// A main measurement filter that has not filled after this long is taken as
// it is (chosen: far more than the longest average at the CW speeds).
constexpr int FILTER_FULL_TICKS = 3000;
constexpr int CORRECTED_LOGGED[3] = {9, 45, 68};

// The channel's corrected measurement, once its averaging (when on) has a
// full filter.
double corrected(ChannelAB* c, bool averaging) {
    const filter* f = c->measFilters[0].mainFilter;
    // Waits tick by tick until the filter holds its full length. With averaging off or no filter,
    // the value is read at once.
    for (int t = 0; averaging && f != nullptr && f->ma_count != f->ma_length && t < FILTER_FULL_TICKS; ++t)
        taskDelay(1);
    return istReadF64(IST_afterV2P_measurement, c->channel);
}

// Errors of step i against the code ratio, into `errors` (element i - 2),
// with the worst of steps 2 to 90; false when one is not a number.
bool stepErrors(const double* values, double* errors, int firstCounted, double* worst) {
    // The same formula as in sweep(), on a plain array, so that raw and corrected values are
    // judged alike.
    double hi = 0, lo = 0;
    bool finite = true;
    for (int i = 2; i < CW_LIN_STEPS; ++i) {
        const double rc = double(i_CWcalDacVal[i]) / double(i_CWcalDacVal[i - 1]);
        const double e = (values[i] / values[i - 1] - rc) / rc * 100.0;
        errors[i - 2] = e;
        if (!std::isfinite(e)) finite = false;
        if (i < firstCounted) continue;
        hi = e > hi ? e : hi;
        lo = e < lo ? e : lo;
    }
    errors[CW_LIN_STEPS - 2] = 0;
    *worst = hi > -lo ? hi : -lo;
    return finite;
}

struct CorrectedSweep {
    Sweep<CW_LIN_STEPS> s;
    // Values as the channel reports them; unlike the raw measurements, element 0 is not subtracted
    // from the others.
    double corrected[CW_LIN_STEPS];
    double correctedErrors[CW_LIN_STEPS - 1];
};

// The zero level, the path's calibration at a high level, and back.  False
// when the zero or the calibration did not finish.
bool correctedZeroLevel(ChannelAB* c, CorrectedSweep& r, bool averaging) {
    pathTestCalDac(static_cast<uint32_t>(i_CWcalDacVal[0]));
    taskDelay(CORRECTED_ZERO_WAIT_TICKS);
    // Returning here is still simple, because the attenuator has not yet been switched in.
    if (!pathTestZeroCal(c, CHAN_DO_PEAK_ZERO_COMMAND)) return false;
    r.s.range[0] = meterRange(c);
    readings(c, ATTEN_OUT.zeroReadings, 1, &r.s.meas[0], &r.s.sd[0]);
    pathTestAttenuator(c->channel, true);
    pathTestCalDac(CAL_LEVEL_CODE);
    taskDelay(CAL_WAIT_TICKS);
    // The outcome is kept and returned last, so that the attenuator goes out again and the DAC
    // returns to zero even when the calibration fails.
    const bool calibrated = pathTestZeroCal(c, CHAN_DO_CAL_COMMAND);
    pathTestAttenuator(c->channel, false);
    if (RangeCALCoord* rc = pathTestRangeCal()) rc->CWEnableRangeCalForCAL(c);
    pathTestCalDac(static_cast<uint32_t>(i_CWcalDacVal[0]));
    taskDelay(CAL_WAIT_TICKS);
    r.corrected[0] = corrected(c, averaging);
    return calibrated;
}

void correctedStep(ChannelAB* c, CorrectedSweep& r, int i, bool averaging) {
    c->path->CWSetSlowFilter(pathTestChopFreq(c));
    pathTestCalDac(static_cast<uint32_t>(i_CWcalDacVal[i]));
    // Both averages restart after the new code is set; otherwise readings of the previous level
    // would still weigh on this step's result.
    if (cwProcessingChannel* cw = cwOf(c)) cw->setRestartCWFilter();
    c->clearMovingAverageFilters();
    taskDelay(STEP_WAIT_TICKS);
    r.s.range[i] = meterRange(c);
    double mean = 0;
    readings(c, ATTEN_OUT.stepReadings, 1, &mean, &r.s.sd[i]);
    r.s.meas[i] = mean - r.s.meas[0];
    r.corrected[i] = corrected(c, averaging);
    if (i == CORRECTED_LOGGED[0] || i == CORRECTED_LOGGED[1] || i == CORRECTED_LOGGED[2])
        vantor1_printf(logLevelWarning, "step %d code %d: %g corrected %g\n", i, int(i_CWcalDacVal[i]), r.s.meas[i],
                       r.corrected[i]);
}

// The sweep and its two sets of errors; results are stored only from a sweep
// whose errors are all numbers.
Qzl_Happening correctedSweep(ChannelAB* c) {
    // Static for its size, and reused by every run. Nothing reaches the shared results until both
    // sets of errors have been checked.
    static CorrectedSweep r;
    const bool averaging = istReadBool(IST_sense_average_state, c->channel) != 0;
    if (!correctedZeroLevel(c, r, averaging)) return hap_systemError;
    for (int i = 1; i < CW_LIN_STEPS; ++i) correctedStep(c, r, i, averaging);
    double worst = 0, worstCorrected = 0;
    // Both sets of errors are computed, whatever the first gives.
    const bool rawFinite = stepErrors(r.s.meas, r.s.perError, 2, &worst);
    const bool correctedFinite = stepErrors(r.corrected, r.correctedErrors, 2, &worstCorrected);
    // One bad set discards both, so the raw and corrected results kept always come from the same
    // sweep.
    const bool finite = rawFinite && correctedFinite;
    if (!finite) {
        vantor1_printf(logLevelFault, "CW linearity: a reading of 0, results kept\n");
        return hap_systemError;
    }
    Results& kept = results.get();
    // Replaces the same arrays and the same worst-error item that cwLinearity fills. The figures
    // differ in meaning: here the worst error counts from step 2, there from step 37.
    kept.out = r.s;
    std::memcpy(kept.measCorrected, r.corrected, sizeof r.corrected);
    std::memcpy(kept.perErrorCorrected, r.correctedErrors, sizeof r.correctedErrors);
    pathTestWriteF64(IST_linearityCWPerError, c->channel, worst);
    pathTestWriteF64(IST_linearityCWPerErrorCorrMeas, c->channel, worstCorrected);
    return hap_OK;
}

// The channel is made to take a sensor as attached for the test; one without
// a sensor is told of a sensor change before and after, so that it takes
// the override up and lets it go again.
Qzl_Happening correctedLinearity(ChannelAB* c) {
    requestPopUp(ATTENTION_TITLE, "Performing CW \nLinearity selfTest...");
    const PathTestSaved saved = pathTestSave(c);
    const bool withoutSensor = !pathTestSensorAttached(c);
    pathTestWriteBool(IST_sensorAttached, c->channel, true);
    // A channel with a sensor needs no notice and counts as told. If the notice fails, the sweep
    // is skipped but the clean-up below still runs.
    bool told = !withoutSensor || pathTestSensorChange(c);
    Qzl_Happening hap = hap_systemError;
    if (told) {
        pathTestForceRangeCal(c);
        cwSetUp(c, false);
        hap = correctedSweep(c);
    }
    pathTestWriteBool(IST_sensorAttached, c->channel, false);
    // A failure to let the override go turns even a good run into an error, although its results
    // are already stored by then.
    if (withoutSensor && !pathTestSensorChange(c)) hap = hap_systemError;
    pathTestCWRestore(c, saved);
    vantor1_printf(logLevelWarning, "   ^^^ CW Linearity COMPLETE \n");
    restorePopUpArea();
    return hap;
}

// The preparation's saved modes, kept from ON to OFF, and the channel it
// holds (-1: none).
struct Prepared {
    PathTestSaved saved{CONTINUOUS_MODE, CW_MODE};
    int channel = -1;
};
// Lives between two commands. While a channel is held, pathTestEnd has not been called, so the
// tests that ask pathTestBegin are meant to answer with a settings conflict.
Prepared prepared;

// True only when neither the front nor the rear connector reports a sensor.
bool noSensorOnPath(const ChannelAB* c) {
    return c->path->fp_sensor_type.series == NO_SENSOR && c->path->rp_sensor_type.series == NO_SENSOR;
}

Qzl_Happening prepareOn(ChannelAB* c) {
    // ON repeated for the channel already held skips pathTestBegin, as it is still in force from
    // the first ON.
    if (prepared.channel != int(c->channel) && !pathTestBegin()) return HAP_SETTINGS_CONFLICT;
    prepared.channel = c->channel;
    prepared.saved = pathTestSave(c);
    pathTestPause(c, prepared.saved);
    pathTestForceRangeCal(c);
    // A failed zero is reported only at the end. The set-up is completed and the channel stays
    // held, so OFF is needed after an error too.
    const bool zeroed = pathTestZeroCal(c, CHAN_DO_PEAK_ZERO_COMMAND);
    c->path->SetMeterMode(CW_MODE);
    // Without a sensor the whole CW path must be started here. With one, only the meter mode is
    // set before the range calibrator is connected.
    if (noSensorOnPath(c)) {
        vantor1_printf(logLevelWarning, "prepCwLinearity NO Sensor Conn\n");
        c->path->T_Series_setup();
        if (cwStuff != nullptr) cwStuff->enableCWOnChannel(c->channel, true);
        c->path->CWSetChopRate(START_CHOP);
        c->path->CWSetFastFilter(CW_NORMAL_X1, pathTestChopFreq(c));
    } else {
        vantor1_printf(logLevelWarning, "prepCwLinearity Sensor Conn\n");
    }
    if (RangeCALCoord* rc = pathTestRangeCal()) rc->CWEnableRangeCalForCAL(c);
    taskDelay(10);
    vantor1_printf(logLevelWarning, " Prep Ready...\n");
    return zeroed ? hap_OK : hap_systemError;
}

Qzl_Happening prepareOff(ChannelAB* c) {
    // OFF for a channel other than the held one is refused. With nothing held it goes on and
    // restores the modes last saved, or continuous CW if there were none.
    if (prepared.channel >= 0 && prepared.channel != int(c->channel)) return HAP_SETTINGS_CONFLICT;
    if (RangeCALCoord* rc = pathTestRangeCal()) {
        rc->determineRangeCalConnect(false);
        rc->CWDisableRangeCal(c);
    }
    if (noSensorOnPath(c)) {
        vantor1_printf(logLevelWarning, "restore...prepCwLinearity NO Sensor Conn\n");
        c->path->CWSetChopRate(STOP_CHOP);
        if (cwStuff != nullptr) cwStuff->enableCWOnChannel(c->channel, false);
    } else {
        vantor1_printf(logLevelWarning, "restore...prepCwLinearity Sensor Conn\n");
    }
    pathTestRestore(c, prepared.saved);
    vantor1_printf(logLevelWarning, " CW Lin Prep Restored...\n");
    // pathTestEnd pairs with the begin of ON, so it is left out when nothing was held.
    if (prepared.channel >= 0) pathTestEnd();
    prepared.channel = -1;
    return hap_OK;
}

}  // namespace

Qzl_Happening cwLinearity(Qzl_IntAlignStruct* subop) {
    return exclusive(subop, ATTEN_OUT, results.get().out, IST_linearityCWPerError);
}

Qzl_Happening cwLinearityAttnIn(Qzl_IntAlignStruct* subop) {
    return exclusive(subop, ATTEN_IN, results.get().in, IST_linearityCWAttenPerError);
}

Qzl_Happening cwLinearityTest(Qzl_IntAlignStruct* subop) {
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    if (!pathTestBegin()) return HAP_SETTINGS_CONFLICT;
    hap = correctedLinearity(c);
    pathTestEnd();
    return hap;
}

// Any non-zero parameter means ON. There is no pathTestEnd here because the hold lasts until OFF.
Qzl_Happening prepCwLinearity(Qzl_IntAlignStruct* subop, Qzl_Boolean par1data) {
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    return par1data ? prepareOn(c) : prepareOff(c);
}

Qzl_Happening setRangeCalAtten(Qzl_IntAlignStruct* subop, Qzl_Boolean par1data) {
    // The command counts channels from 1 and the code from 0, so 2 becomes 1; without a suffix
    // structure channel 0 is used.
    const int channel = subop != nullptr ? subop->levelValues[0] - 1 : 0;
    pathTestAttenuator(channel, par1data != 0);   // another number changes nothing
    return hap_OK;
}

// Takes no hold, so it can be read while the preparation is on. The response is written only once
// the channel has been found, and is 0 when the path has no CW processing.
Qzl_Happening getCWAdcVal(Qzl_IntAlignStruct* subop, Qzl_Float64* resp1data) {
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    cwProcessingChannel* cw = cwOf(c);
    const int32_t raw = cw != nullptr ? cw->getLastCWMeas(false) : 0;
    *resp1data = pathTestFraction(raw);
    vantor1_printf(logLevelWarning, "getCWAdcVal %d %g\n", int(raw), *resp1data);
    return hap_OK;
}

// ---- blocks ------------------------------------------------------------------------------
#define CW_BLOCK(name, array)                                           \
    Qzl_Happening name(Qzl_Block* resp1data) {                          \
        using Array = std::remove_reference_t<decltype(array)>;                                      \
        static PathTestBlockBuffer<std::remove_cvref_t<decltype(array[0])>, std::extent_v<Array>> buffer; \
        return pathTestArrayBlock(array, buffer, resp1data);            \
    }

// Each line makes one getter with a static buffer of its own, sized from the array's type, so
// several blocks in one answer do not share storage. A repeated call of the same getter reuses its
// buffer.
CW_BLOCK(getCWLinAttenOutCdac, i_CWcalDacVal)
CW_BLOCK(getCWLinAttenOutCadc, results.get().calAdc)
CW_BLOCK(getCWLinAttenOutMeas, results.get().out.meas)
CW_BLOCK(getCWLinAttenOutMeasCorrected, results.get().measCorrected)
CW_BLOCK(getCWLinAttenOutMeasSD, results.get().out.sd)
CW_BLOCK(getCWLinAttenOutPerr, results.get().out.perError)
CW_BLOCK(getCWLinAttenOutCorrectedPerr, results.get().perErrorCorrected)
CW_BLOCK(getCWLinAttenOutMeterRange, results.get().out.range)
CW_BLOCK(getCWLinAttenInCdac, i_CWAttenCalDacVal)
CW_BLOCK(getCWLinAttenInCadc, results.get().attenCalAdc)
CW_BLOCK(getCWLinAttenInMeas, results.get().in.meas)
CW_BLOCK(getCWLinAttenInMeasSD, results.get().in.sd)
CW_BLOCK(getCWLinAttenInPerr, results.get().in.perError)
CW_BLOCK(getCWLinAttenInMeterRange, results.get().in.range)

Qzl_Happening getCWLinAttenOut(Qzl_Block* resp1data, Qzl_Block* resp2data, Qzl_Block* resp3data,
                               Qzl_Block* resp4data) {
    // Codes, measurements and deviations line up by step, but the errors are shifted by two:
    // element 0 of the fourth block belongs to step 2.
    getCWLinAttenOutCdac(resp1data);
    getCWLinAttenOutMeas(resp2data);
    getCWLinAttenOutMeasSD(resp3data);
    return getCWLinAttenOutPerr(resp4data);
}

Qzl_Happening getCWLinAttenIn(Qzl_Block* resp1data, Qzl_Block* resp2data, Qzl_Block* resp3data,
                              Qzl_Block* resp4data) {
    // Step numbers refer to the shorter table: step 1 here is code 18954, which is step 30 of the
    // sweep with the attenuator out.
    getCWLinAttenInCdac(resp1data);
    getCWLinAttenInMeas(resp2data);
    getCWLinAttenInMeasSD(resp3data);
    return getCWLinAttenInPerr(resp4data);
}
