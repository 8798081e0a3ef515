// The linearity test of a channel's peak path (SERV:BIST:PEAK<n>:LIN): the
// calibration DAC stepped from the path's zero crossover over 100 codes of
// a logarithmic pattern, the calibration ADC as reference and the fast ADC
// as reading, a weighted straight-line fit and each point's deviation from
// it; the preparation for a manual sweep and the raw readings.
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>

#include "include/channel.h"
#include "include/cwProcessing.h"
#include "src/bist/path_test_blocks.h"
#include "src/bist/path_test_steps.h"
#include "src/display/display.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardPeakCtrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardTriggerControl.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr int POINTS = 100;
// Spacing grows from 3 codes at the start (32769 to 32772) to 1431 at the end (55069 to 56500),
// which puts most points at low levels. The sweep adds one offset to the whole table.
constexpr uint16_t i_calDacValLog[POINTS] = {
    32769, 32772, 32776, 32779, 32783, 32788, 32792, 32797, 32802, 32807, 32813, 32819, 32825, 32832, 32840,
    32847, 32856, 32864, 32874, 32884, 32894, 32906, 32918, 32931, 32944, 32959, 32974, 32991, 33008, 33027,
    33046, 33067, 33090, 33113, 33139, 33166, 33194, 33225, 33257, 33292, 33329, 33368, 33409, 33454, 33501,
    33551, 33604, 33661, 33721, 33786, 33854, 33927, 34004, 34087, 34174, 34267, 34367, 34472, 34585, 34704,
    34831, 34967, 35111, 35264, 35427, 35600, 35785, 35981, 36190, 36413, 36649, 36901, 37169, 37454, 37757,
    38080, 38423, 38788, 39177, 39591, 40031, 40499, 40997, 41527, 42092, 42692, 43330, 44010, 44733, 45503,
    46321, 47192, 48119, 49105, 50155, 51271, 52459, 53724, 55069, 56500};
// Steps of 2 give 195 codes, the last being 32710 + 194 x 2 = 33098.
constexpr int CROSSOVER_FIRST = 32710, CROSSOVER_LAST = 33099, CROSSOVER_STEP = 2;
constexpr double REFERENCE_START = 0.0045;
// Caps a point's weight; it is reached when the last reading is about 22361 times the point's own.
constexpr int64_t WEIGHT_MAX = 500000000;
constexpr double CAL_ADC_VOLTS = 5.0;
constexpr Qzl_GenericEnum CAL_DAC_TO_PEAK = 2, CAL_DAC_DEFAULT = 0;

struct Results {
    int32_t calDac[POINTS];
    double calAdcAdjusted[POINTS];
    double fadc[POINTS];
    double perError[POINTS];
};
PathTestResults<Results> results;

// The preparation's saved values (kept from ON to OFF) and its channel.
struct Prepared {
    // The starting values hold until the first ON; channel -1 means that no preparation holds the
    // instrument-wide test flag.
    PathTestSaved saved{CONTINUOUS_MODE, CW_MODE};
    uint16_t calDac = 0;
    int channel = -1;
};
Prepared prepared;

void calDacSelection(Qzl_GenericEnum selection) {
    if (MotherboardTriggerControl* t = motherboardTrigger()) t->calDacTrigDacSel(selection);
}

// Scales the converter value by 5, so 0.5 becomes 2.5.
double calAdcVolts(ChannelAB* c) { return double(c->path->GetCALadc()) * CAL_ADC_VOLTS; }

// One raw acquisition's fast-ADC reading; `last` when it was refused.
bool fastAdc(ChannelAB* c, double* reading) {
    dspInterface::dsp_raw_meas_t raw{};
    // A refused acquisition returns before the reading is touched; the sweep relies on this to
    // carry the previous value over. An accepted one is divided by 2^31, so 1073741824 reads as
    // 0.5.
    if (!c->InitAndFetchRawMeasurement(&raw)) return false;
    *reading = raw.LRangeAver == 0.0f ? 0.0 : double(std::ldexp(raw.LRangeAver, -31));
    return true;
}

// The path configured for the sweep; the CAL DAC value the peak control
// recorded, to be written back at the end.
uint16_t configure(ChannelAB* c) {
    c->path->dsp->write_dspV2PcorrectionOn(false);
    c->path->SetMeterRange(METER_RANGE_AUTO);
    // Must be read before the first SetCALDac of a sweep, or the value handed to unconfigure would
    // be a sweep code.
    const uint16_t calDac = c->path->peakControl()->GetDACValue(CAL_DAC);
    c->path->enableDorritAutoZero(false);
    c->path->peakControl()->setCalDACRoute(MB_CAL_METER);
    calDacSelection(CAL_DAC_TO_PEAK);
    return calDac;
}

void unconfigure(ChannelAB* c, uint16_t calDac) {
    // Routes the calibration DAC back first, then writes the code that configure returned.
    calDacSelection(CAL_DAC_DEFAULT);
    c->path->SetCALDac(calDac);
}

// The code of the first non-negative reading from 32710 up; -1 when none.
int crossover(ChannelAB* c, double* reading) {
    for (int code = CROSSOVER_FIRST; code <= CROSSOVER_LAST; code += CROSSOVER_STEP) {
        c->path->SetCALDac(static_cast<uint32_t>(code));
        // The value is dropped; the call keeps the sequence of DAC, calibration ADC and fast ADC
        // the same as in the sweep.
        calAdcVolts(c);
        if (fastAdc(c, reading) && *reading > 0.0) return code;
    }
    return -1;
}

// The sweep from the crossover and the weighted fit; false when the first
// acquisition was refused or the fit is not a number.
bool sweep(ChannelAB* c, int zeroCode, Results& r, double* worst) {
    const double z = pathTestFraction(c->sensor->peak_zero[0][0]);
    // Moves the table to the crossover found and corrects it by the stored peak zero, at 18.1
    // units per code. With z = -0.4375 the zero term is 1024, so -24 / 18.1 = -1.33; a crossover
    // at 32780 adds 11, and 9.67 truncates to 9. The first code is then 32778.
    const int offset = static_cast<int>((1000.0 - (z + 0.5) * 16384.0) / 18.1 + (zeroCode - i_calDacValLog[0]));
    double reference[POINTS];
    bool haveReading = false;
    double reading = 0;
    for (int i = 0; i < POINTS; ++i) {
        r.calDac[i] = i_calDacValLog[i] + offset;
        c->path->SetCALDac(static_cast<uint32_t>(r.calDac[i]) & 0xFFFF);
        reference[i] = calAdcVolts(c);
        // A refusal at a later point repeats the last good reading there; without any reading yet
        // there is nothing to repeat and the sweep ends.
        if (fastAdc(c, &reading)) haveReading = true;
        if (!haveReading) return false;
        r.fadc[i] = reading;
        if (i == 25 || i == 50 || i == 75)
            vantor1_printf(logLevelWarning, "step %d: code %d ref %g fadc %g\n", i, int(r.calDac[i]), reference[i], reading);
    }
    int64_t weights[POINTS];
    int64_t W = 0;
    for (int i = 0; i < POINTS; ++i) {
        // Weighting by the inverse square of the reading makes the fit follow relative rather than
        // absolute error. With a last reading of 0.5, a point at 0.005 has ratio 100 and weight
        // 10000, the last point weight 1.
        const double ratio = r.fadc[POINTS - 1] / r.fadc[i];
        const double square = ratio * ratio;
        // Written as a negated comparison so that infinity and NaN, from a reading of 0, also take
        // the cap and never reach the integer cast.
        weights[i] = !(square < 2147483648.0) ? WEIGHT_MAX : std::min<int64_t>(WEIGHT_MAX, int64_t(square));
        if (std::fabs(r.fadc[i]) > std::fabs(r.fadc[POINTS - 1])) weights[i] = 0;
        W += weights[i];
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < POINTS; ++i) {
        // Shifts the reference so that its first point is 0.0045: with reference[0] = 0.01, a
        // point at 1.01 becomes 1.0045. The percentage below divides by this value, so the first
        // divisor is not zero.
        const double x = reference[i] + (REFERENCE_START - reference[0]);
        r.calAdcAdjusted[i] = x;
        const double w = double(weights[i]);
        sx += w * x;
        sy += w * r.fadc[i];
        sxx += w * x * x;
        sxy += w * x * r.fadc[i];
    }
    // Closed-form weighted least squares of reading against adjusted reference. The slope has
    // numerator and denominator both negated against the usual form, which leaves the quotient the
    // same.
    const double Wd = double(W);
    const double slope = (sx * sy - Wd * sxy) / (sx * sx - Wd * sxx);
    const double intercept = (sxx * sy - sxy * sx) / (Wd * sxx - sx * sx);
    // Both extremes start at 0, and the larger magnitude is reported without its sign: errors
    // between -1.5 and 1.2 give 1.5.
    double hi = 0, lo = 0;
    for (int i = 0; i < POINTS; ++i) {
        // Turns the reading back into a reference value through the line, so the error is relative
        // to the reference. With slope 0.2 and intercept 0, a reading of 0.101 gives 0.505;
        // against 0.5 that is +1 %.
        const double best = (r.fadc[i] - intercept) / slope;
        r.perError[i] = (best - r.calAdcAdjusted[i]) * 100.0 / r.calAdcAdjusted[i];
        if (r.perError[i] > hi) hi = r.perError[i];
        if (r.perError[i] < lo) lo = r.perError[i];
    }
    *worst = hi > -lo ? hi : -lo;
    vantor1_printf(logLevelWarning, "i      i_calDacVal[i]  d_calAdcValAdjusted[i] d_fadcVal[i]  d_perError[i]\n");
    for (int i = 0; i < POINTS; ++i)
        vantor1_printf(logLevelWarning, "%d\t %d\t %g\t %g\t %g\n", i, int(r.calDac[i]), r.calAdcAdjusted[i], r.fadc[i],
                       r.perError[i]);
    return std::isfinite(*worst);
}

Qzl_Happening linearity(ChannelAB* c, Qzl_Int32 size) {
    requestPopUp(ATTENTION_TITLE, "Performing Peak \nLinearity selfTest...");
    // A size of 0 leaves the sample size as it is; a size given must be in place before the zero,
    // and is set back to 0 at the end.
    if (size != 0) pathTestWriteI32(IST_diagPeakSampleSize, 0, size);
    // Saved before the mode is overwritten in the next line, otherwise the restore would put back
    // PEAK_MODE.
    const PathTestSaved saved = pathTestSave(c);
    c->mode = PEAK_MODE;
    pathTestPause(c, saved);
    bool ok = pathTestZeroCal(c, CHAN_DO_PEAK_ZERO_COMMAND);
    // Runs even after a failed zero, because unconfigure below is reached on each path and needs
    // the recorded DAC value.
    const uint16_t calDac = configure(c);
    if (ok) {
        double zeroReading = 0;
        const int zeroCode = crossover(c, &zeroReading);
        if (zeroCode < 0) {
            vantor1_printf(logLevelWarning, "ZERO NOT FOUND - ERROR\n");
            ok = false;
        } else {
            // Static to keep 2800 bytes of arrays off the task's stack; the hold taken in
            // peakLinearity keeps two runs from sharing it.
            static Results r;
            double worst = 0;
            ok = sweep(c, zeroCode, r, &worst);
            if (ok) {
                // Copied only after a successful sweep, so a failed run leaves the block queries
                // with the earlier results.
                results.get() = r;
                pathTestWriteF64(IST_linearityPerError, c->channel, worst);
            }
        }
    }
    // The path goes back to normal before the channel resumes in its saved mode, so that it does
    // not measure with the test routing.
    unconfigure(c, calDac);
    pathTestRestore(c, saved);
    pathTestWriteI32(IST_diagPeakSampleSize, 0, 0);
    restorePopUpArea();
    return ok ? hap_OK : hap_fail;
}

Qzl_Happening prepareOn(ChannelAB* c, Qzl_Int32 size) {
    // The hold stays taken until OFF, so a repeated ON for the same channel must not ask for it
    // again: it would be refused by its own hold.
    if (prepared.channel != int(c->channel) && !pathTestBegin()) return HAP_SETTINGS_CONFLICT;
    prepared.channel = c->channel;
    prepared.saved = pathTestSave(c);
    c->mode = PEAK_MODE;
    pathTestPause(c, prepared.saved);
    if (size != 0) pathTestWriteI32(IST_diagPeakSampleSize, 0, size);
    const bool zeroed = pathTestZeroCal(c, CHAN_DO_PEAK_ZERO_COMMAND);
    prepared.calDac = configure(c);
    vantor1_printf(logLevelWarning, "...PrepLin Completed\n");
    // A failed zero is reported, but the path stays configured and the hold taken; OFF is needed
    // in this case too.
    return zeroed ? hap_OK : hap_systemError;
}

Qzl_Happening prepareOff(ChannelAB* c) {
    // While one channel is prepared, OFF for the other is refused, as the saved values belong to
    // the prepared one.
    if (prepared.channel >= 0 && prepared.channel != int(c->channel)) return HAP_SETTINGS_CONFLICT;
    c->mode = prepared.saved.mode;
    unconfigure(c, prepared.calDac);
    pathTestRestore(c, prepared.saved);
    pathTestWriteI32(IST_diagPeakSampleSize, 0, 0);
    vantor1_printf(logLevelWarning, "...PrepLin Restored\n");
    // Releases the hold only if an ON took it; otherwise an OFF with nothing prepared would free a
    // test running elsewhere.
    if (prepared.channel >= 0) pathTestEnd();
    prepared.channel = -1;
    return hap_OK;
}

}  // namespace

Qzl_Happening peakLinearity(Qzl_IntAlignStruct* subop, Qzl_Int32 par1data) {
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    // Taken after the channel check, so that the early return above has nothing to release; a
    // prepared manual sweep also causes the refusal here.
    if (!pathTestBegin()) return HAP_SETTINGS_CONFLICT;
    hap = linearity(c, par1data);
    pathTestEnd();
    return hap;
}

Qzl_Happening prepPeakLin(Qzl_IntAlignStruct* subop, Qzl_Boolean par1data, Qzl_Int32 par2data) {
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    return par1data ? prepareOn(c, par2data) : prepareOff(c);
}

// Takes no hold, so it can be used between ON and OFF of a manual sweep, when the preparation has
// it.
Qzl_Happening getRADCVal(Qzl_IntAlignStruct* subop, Qzl_Float64* resp1data) {
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    return fastAdc(c, resp1data) ? hap_OK : hap_systemError;
}

Qzl_Happening getCalADCVal(Qzl_IntAlignStruct* subop, Qzl_Float64* resp1data) {
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    *resp1data = calAdcVolts(c);
    vantor1_printf(logLevelWarning, "   ^^^ getCalADCVal call - chan %d Volts %g\n", int(c->channel), *resp1data);
    return hap_OK;
}

Qzl_Happening getPeakLinSize(Qzl_UInt16* resp1data) {
    *resp1data = POINTS;
    return hap_OK;
}

namespace {
// One buffer per quantity, since the block only points into it: a query for one array leaves the
// answer of another intact.
PathTestBlockBuffer<int32_t, POINTS> cdacBuffer;
PathTestBlockBuffer<double, POINTS> cadcBuffer, fadcBuffer, perrBuffer;
}  // namespace

Qzl_Happening getPeakLinCdac(Qzl_Block* resp1data) {
    return pathTestArrayBlock(results.get().calDac, cdacBuffer, resp1data);
}
Qzl_Happening getPeakLinCadc(Qzl_Block* resp1data) {
    return pathTestArrayBlock(results.get().calAdcAdjusted, cadcBuffer, resp1data);
}
Qzl_Happening getPeakLinFadc(Qzl_Block* resp1data) {
    return pathTestArrayBlock(results.get().fadc, fadcBuffer, resp1data);
}
// The suffix is ignored because there is one result set, left by the last successful run on either
// channel.
Qzl_Happening getPeakLinPerr(Qzl_IntAlignStruct*, Qzl_Block* resp1data) {
    return pathTestArrayBlock(results.get().perError, perrBuffer, resp1data);
}
// The B forms answer from that same set and the same buffers, so they do not select channel B's
// results.
Qzl_Happening getPeakLinCdacB(Qzl_Block* resp1data) { return getPeakLinCdac(resp1data); }
Qzl_Happening getPeakLinCadcB(Qzl_Block* resp1data) { return getPeakLinCadc(resp1data); }
Qzl_Happening getPeakLinFadcB(Qzl_Block* resp1data) { return getPeakLinFadc(resp1data); }
