// The dorrit spline V2P engine.  The 3-D spline is reduced one axis at a
// time (frequency, then temperature) to the dBV coefficients at the current
// frequency and temperature, which are then evaluated at the 257 grid
// points; each reduction is de Boor's algorithm on differences of knots.
#include "framework/engine/dorrit_engine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "include/channel.h"
#include "platform/kernel.h"
#include "src/meas/eeprom_image.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr double DBV_OF_ZERO = -140.0;
constexpr long GRID_UNIT = 1L << 17;   // ADC codes per unit before the gain

// Grid point of V2P entry k (1..64) of segment s: the first four entries of
// each segment, then steps of 4 grid points up to the segment's 16th entry,
// then one grid point per entry.
constexpr int FIRST_ENTRIES[V2P_SEGMENTS][4] = {
    {1, 2, 3, 4}, {4, 8, 12, 16}, {16, 32, 48, 64}, {64, 80, 96, 112}, {112, 128, 144, 160}};

int gridPointOfEntry(int s, int k) {
    if (k <= 4) return FIRST_ENTRIES[s][k - 1];
    if (k <= 15 && s > 0) return FIRST_ENTRIES[s][3] + 4 * (k - 4);
    return 48 * s + k;
}

// Between stages: give up when a newer evaluation has raised the flag,
// otherwise let the other tasks of this priority run for a tick.
bool checkpoint(const bool* abortFlag, bool withDelays) {
    if (!withDelays) return true;
    if (abortFlag != nullptr && *abortFlag) return false;
    taskDelay(1);
    return true;
}

bool axisUsable(int32_t num, int32_t order) {
    return order >= 1 && order <= DORRIT_MAX_ORDER && num >= order && num <= SPLINE_MAX_COEFFS &&
           num + order <= SPLINE_MAX_KNOTS;
}

}  // namespace

dorritEngine::dorritEngine() = default;

void dorritEngine::initialise(struct sensor* channelSensor) {
    sensor = channelSensor;
    if (sensor == nullptr) return;
    V2P_table = &sensor->eepromRamImage.formatDependent.format5.V2P_table;
    spTable = &V2P_table->Spline3D;
    spCoeffs = spTable->coeffs;
}

long dorritEngine::gridAdc(int g) {
    long adc = 0;
    for (int i = 1; i <= g; ++i) {
        if (i <= 64) adc += GRID_UNIT;
        else if (i < 256) adc += (1L << (2 * ((i - 65) / 48 + 1))) * GRID_UNIT;
        else adc += (1L << 25) - 1;
    }
    return adc;
}

bool dorritEngine::splineUsable() const {
    if (spTable == nullptr) return false;
    for (int a = 0; a < dorr3D_NUM; ++a)
        if (!axisUsable(spTable->num[a], spTable->order[a])) return false;
    return true;
}

void dorritEngine::V2PSplineEvaluate(double frequency, float temperature, float gain, double* Power,
                                     bool* abortFlag, bool withDelays) {
    if (!splineUsable()) {
        vantor1_printf(1, "dorritEngine: spline orders or sizes out of range, V2P not evaluated\n");
        return;
    }
    std::vector<long> adc(DORRIT_GRID_POINTS);
    std::vector<double> Vadc(DORRIT_GRID_POINTS), dBV(DORRIT_GRID_POINTS), S(DORRIT_GRID_POINTS);
    if (!checkpoint(abortFlag, withDelays)) return;
    generate_V2P_LHS(gain, adc.data(), Vadc.data(), dBV.data());
    if (!checkpoint(abortFlag, withDelays)) return;
    bool complete = generate_V2P_RHS(frequency, temperature, dBV.data(), S.data(), abortFlag, withDelays);
    if (!checkpoint(abortFlag, withDelays) || !complete) return;
    for (int g = 0; g < DORRIT_GRID_POINTS; ++g) {
        double p = Vadc[g] / S[g];
        Power[g] = std::isfinite(p) ? p : 0.0;   // chosen: no finite power where the sensitivity is 0
    }
}

void dorritEngine::generate_V2P_LHS(float gain, long* adc, double* Vadc, double* dBV) {
    const float scale = (float)(1.0 / (double)GRID_UNIT / gain);
    adc[0] = 0;
    Vadc[0] = 0.0;
    dBV[0] = DBV_OF_ZERO;
    for (int g = 1; g < DORRIT_GRID_POINTS; ++g) {
        adc[g] = gridAdc(g);
        Vadc[g] = (float)adc[g] * scale;
        dBV[g] = 20.0 * std::log10(Vadc[g]);
    }
}

int dorritEngine::sorted(long* intervals, const float* knots, const double* sites, int number, int count) {
    for (int c = 0; c < count; ++c) {
        long found = 0;
        for (int i = 0; i < number; ++i)
            if (knots[i] <= sites[c]) found = i;
        intervals[c] = found;
    }
    return (int)intervals[0];
}

void dorritEngine::Cspval1(double* values, const float* knots, double (*coefs)[DORRIT_ROW], Bformed form,
                           const double* sites, const long* intervals) {
    const int k = form.order;
    const bool scalar = form.dim == 1;
    const int rows = scalar ? DORRIT_GRID_POINTS : form.dim;
    double tx[DORRIT_ROW];
    double b[DORRIT_ROW];
    for (int row = 0; row < rows; ++row) {
        const double x = scalar ? sites[row] : sites[0];
        long p = std::max<long>(scalar ? intervals[row] : intervals[0], k - 1);
        for (int j = 0; j <= 2 * k - 3; ++j) tx[j] = (double)knots[p + j + 2 - k] - x;
        for (int j = 0; j < k; ++j) b[j] = scalar ? coefs[p - k + 1 + j][0] : coefs[row][j];
        for (int r = 0; r <= k - 2; ++r)
            for (int i = 0; i <= k - r - 2; ++i)
                b[i] = (tx[i + k - 1] * b[i] - tx[i + r] * b[i + 1]) / (tx[i + k - 1] - tx[i + r]);
        values[row] = b[0];
    }
}

bool dorritEngine::generate_V2P_RHS(double frequency, double temperature, const double* dBV, double* S,
                                    bool* abortFlag, bool withDelays) {
    const Spline3D_table& sp = *spTable;
    const int N = sp.num[dorrDBV];
    const int kT = sp.order[dorrTEMP], kF = sp.order[dorrFREQ];

    long pF = 0, pT = 0;
    sorted(&pF, sp.freqKnots, &frequency, sp.num[dorrFREQ], 1);
    pF = std::max<long>(pF, kF - 1);
    double T = std::max<double>(temperature, sp.tempKnots[0]);
    sorted(&pT, sp.tempKnots, &T, sp.num[dorrTEMP], 1);
    pT = std::max<long>(pT, kT - 1);

    // Frequency: one row per (dBV coefficient, temperature coefficient of the window).
    const int dimF = kT * N;
    std::unique_ptr<double[][DORRIT_ROW]> rows(new double[std::max(DORRIT_GRID_POINTS, dimF)][DORRIT_ROW]());
    for (int i = 0; i < N; ++i)
        for (int m = 0; m < kT; ++m)
            for (int l = 0; l < kF; ++l) rows[i * kT + m][l] = spCoeffs[i][pT - kT + 1 + m][pF - kF + 1 + l];
    std::vector<double> atFreq(dimF);
    if (!checkpoint(abortFlag, withDelays)) return false;
    Cspval1(atFreq.data(), sp.freqKnots, rows.get(), {sp.num[dorrFREQ], kF, dimF}, &frequency, &pF);

    // Temperature: row i holds the window's coefficients of dBV coefficient i.
    for (int i = 0; i < N; ++i)
        for (int m = 0; m < kT; ++m) rows[i][m] = atFreq[i * kT + m];
    std::vector<double> e(N);
    if (!checkpoint(abortFlag, withDelays)) return false;
    Cspval1(e.data(), sp.tempKnots, rows.get(), {sp.num[dorrTEMP], kT, N}, &T, &pT);

    // dBV: the 257 grid sites on the remaining univariate spline.
    for (int i = 0; i < N; ++i) rows[i][0] = e[i];
    std::vector<long> intervals(DORRIT_GRID_POINTS);
    sorted(intervals.data(), sp.dBVKnots, dBV, N, DORRIT_GRID_POINTS);
    if (!checkpoint(abortFlag, withDelays)) return false;
    Cspval1(S, sp.dBVKnots, rows.get(), {N, sp.order[dorrDBV], 1}, dBV, intervals.data());
    return true;
}

void dorritEngine::generateV2PwithOffset(struct sensor* record) {
    Format5_V2P_table& tbl = record->eepromRamImage.formatDependent.format5.V2P_table;
    const int ch = record->channel != nullptr ? record->channel->channel : 0;
    double offset = 1.0, fdo = 1.0;
    const bool gainOn = istReadBool(IST_sense_corr_gain2_state, ch);
    const bool tableOn = istReadBool(IST_sense_corr_cset2_state, ch);
    if (gainOn) offset = istReadF64(IST_sense_corr_gain2_mag, ch, 1.0);
    if (tableOn) fdo = istReadF64(IST_sense_corr_gain4_mag, ch, 1.0);

    semTake(record->lockV2pSem, WAIT_FOREVER);
    std::vector<double> P(tbl.ParrayBeforeOffset_W, tbl.ParrayBeforeOffset_W + DORRIT_GRID_POINTS);
    if (gainOn || tableOn) {
        const float factor = (float)(offset / fdo);
        for (int g = 1; g < DORRIT_GRID_POINTS; ++g) P[g] = tbl.ParrayBeforeOffset_W[g] * factor;
    }
    for (int s = 0; s < V2P_SEGMENTS; ++s) {
        tbl.V2P[0][s][0] = tbl.V2P[1][s][0] = 0.0f;
        for (int k = 1; k < V2P_SEGMENT_POINTS; ++k)
            tbl.V2P[0][s][k] = tbl.V2P[1][s][k] = (float)P[gridPointOfEntry(s, k)];
    }
    semGive(record->lockV2pSem);
}
