// The zero-set test of a channel's paths (SERV:BIST:PEAK<n>:ZSET and
// :CW<n>:ZSET): N peak zeros in a row, the scatter of their zero means and
// the size of their noise as figures of merit in percent of full scale, and
// the queries of the channel's present peak-path zero state.
#include <cmath>
#include <vector>

#include "include/channel.h"
#include "include/rangeCalibratorCoord.h"
#include "src/bist/path_test_steps.h"
#include "src/display/display.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr double PERCENT = 100.0;

// record pushes to all six vectors together, so they keep one length and writeFigures can use a
// single n for them.
struct ZeroRuns {
    std::vector<double> hiMean, loMean, hiSD, loSD, cwZero, cwSD;
};

// Once set, the flag stays set for the remaining runs; zeroSet writes it back to false on its way
// out.
void skipOffsetAdjust() { pathTestWriteBool(IST_diag_zero_dtd, 0, true); }

void record(ZeroRuns& z, const ChannelAB* c) {
    const struct sensor* s = c->sensor;
    // In the second subscript 0 is the high path and 1 the low path. The added 0.5 shifts the
    // logged means but not their scatter: 0.01 and 0.03 deviate exactly as 0.51 and 0.53 do.
    z.hiMean.push_back(pathTestFraction(s->peak_zero[0][0]) + 0.5);
    z.loMean.push_back(pathTestFraction(s->peak_zero[0][1]) + 0.5);
    z.hiSD.push_back(pathTestFraction(s->peak_zero_sd[0][0]));
    z.loSD.push_back(pathTestFraction(s->peak_zero_sd[0][1]));
    z.cwZero.push_back(c->cwZero);
    z.cwSD.push_back(c->cwZeroSD);
}

// The N zeros; false when one did not finish.
bool zeroRuns(ChannelAB* c, int n, ZeroRuns& z) {
    // Only run 1 is given the hook, so run 0 goes without it. A failed run ends the series at once
    // and leaves z with fewer than n entries, so z must not be evaluated after false.
    for (int i = 0; i < n; ++i) {
        if (!pathTestZeroCal(c, CHAN_DO_PEAK_ZERO_COMMAND, i == 1 ? skipOffsetAdjust : nullptr)) return false;
        record(z, c);
        vantor1_printf(logLevelWarning, "zero set run %d: hi %g lo %g cw %g\n", i, z.hiMean.back(), z.loMean.back(),
                       z.cwZero.back());
    }
    return true;
}

void writeFigures(const ZeroRuns& z, int n, channel_t channel) {
    const double setLo = PERCENT * getStanDev(z.loMean.data(), n);
    const double setHi = PERCENT * getStanDev(z.hiMean.data(), n);
    const double setCw = PERCENT * getStanDev(z.cwZero.data(), n);
    const double noiseLo = PERCENT * getRSS(z.loSD.data(), n);
    const double noiseHi = PERCENT * getRSS(z.hiSD.data(), n);
    const double noiseCw = PERCENT * getRSS(z.cwSD.data(), n);
    pathTestWriteF64(IST_zeroSetMeterLo, channel, setLo);
    pathTestWriteF64(IST_zeroSetMeterHi, channel, setHi);
    pathTestWriteF64(IST_meterNoiseLo, channel, noiseLo);
    pathTestWriteF64(IST_meterNoiseHi, channel, noiseHi);
    // The single figure is the worse of the two peak paths, with CW left out: 0.02 low and 0.05
    // high give 0.05.
    pathTestWriteF64(IST_zeroSetNumber, channel, setLo > setHi ? setLo : setHi);
    pathTestWriteF64(IST_zeroSetMeterCW, channel, setCw);
    pathTestWriteF64(IST_meterNoiseCW, channel, noiseCw);
}

Qzl_Happening zeroSet(ChannelAB* c) {
    requestPopUp(ATTENTION_TITLE, "Performing Zero Set and \nNoise selfTest...");
    const int n = istReadI32(IST_zeroSetIterations, 0, 15);
    const PathTestSaved saved = pathTestSave(c);
    pathTestPause(c, saved);
    pathTestForceRangeCal(c);
    c->path->SetCALDac(0);
    ZeroRuns z;
    // A count below 2 starts no run, since one mean has no scatter, and ends in hap_systemError
    // like an unfinished run. In both cases no figure is written, but the restoring steps below
    // still run.
    const bool done = n >= 2 && zeroRuns(c, n, z);
    if (done) writeFigures(z, n, c->channel);
    if (RangeCALCoord* rc = pathTestRangeCal()) rc->determineRangeCalConnect(false);
    pathTestWriteBool(IST_diag_zero_dtd, 0, false);
    pathTestRestore(c, saved);
    restorePopUpArea();
    return done ? hap_OK : hap_systemError;
}

}  // namespace

Qzl_Float64 getStanDev(const Qzl_Float64* collection, int size) {
    double sum = 0, squares = 0;
    for (int i = 0; i < size; ++i) {
        sum += collection[i];
        squares += collection[i] * collection[i];
    }
    // Sample variance, divided by size - 1. For 1, 2, 3 the sum is 6 and the squares 14, so (14 -
    // 12) / 2 = 1. A size of 1 gives 0 / 0, and as NaN fails the comparison below, the result is
    // 0.
    const double variance = (squares - sum * sum / size) / (size - 1);
    return variance > 0 ? std::sqrt(variance) : 0.0;   // rounding can leave a tiny negative
}

Qzl_Float64 getRSS(const Qzl_Float64* collection, int size) {
    double squares = 0;
    for (int i = 0; i < size; ++i) squares += collection[i] * collection[i];
    // Dividing by size before the root gives a root mean square, which does not grow with the
    // number of runs: 3 and 4 give sqrt(25 / 2), about 3.54, not 5.
    return std::sqrt(squares / size);
}

Qzl_Happening peakZeroSet(Qzl_IntAlignStruct* subop) {
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    // A refused begin returns without pathTestEnd; after a successful one every path must reach
    // it.
    if (!pathTestBegin()) return HAP_SETTINGS_CONFLICT;
    hap = zeroSet(c);
    pathTestEnd();
    return hap;
}

// DIAGnostic:BIST:ZDEF: the set engine has stored the count (2 to 1000).
Qzl_Happening setZeroIterations(Qzl_Int32) { return hap_OK; }

Qzl_Happening getPeakZeros(Qzl_Float64* resp1data, Qzl_Float64* resp2data, Qzl_Float64* resp3data,
                           Qzl_Float64* resp4data, Qzl_IntAlignStruct* subop) {
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    // The answers go out low before high, the reverse of the array order, and without the 0.5 that
    // record adds.
    const struct sensor* s = c->sensor;
    *resp1data = pathTestFraction(s->peak_zero[0][1]);
    *resp2data = pathTestFraction(s->peak_zero[0][0]);
    *resp3data = pathTestFraction(s->peak_zero_sd[0][1]);
    *resp4data = pathTestFraction(s->peak_zero_sd[0][0]);
    return hap_OK;
}

Qzl_Happening getPeakGainRatioValues(Qzl_Float32* resp1data, Qzl_Float32* resp2data, Qzl_Float32* resp3data,
                                     Qzl_IntAlignStruct* subop) {
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    *resp1data = c->getPeakPathLoGainValue();
    *resp2data = c->getPeakPathHiGainValue();
    *resp3data = c->getPeakPathGainRatioValue();
    return hap_OK;
}

Qzl_Happening getPeakDACSettings(Qzl_UInt16* resp1data, Qzl_UInt16* resp2data, Qzl_UInt16* resp3data,
                                 Qzl_IntAlignStruct* subop) {
    ChannelAB* c = nullptr;
    Qzl_Happening hap = pathTestChannelOf(subop, &c);
    if (hap != hap_OK) return hap;
    c->path->GetOffsetDACs(resp1data, resp2data, resp3data);
    return hap_OK;
}
