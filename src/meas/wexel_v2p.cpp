// The stages of the wexel V2P correction chain.  Per range the detector
// values pass calibration offset, FDLC, cal factor and temperature
// correction in integer fixed point, gain the zero offsets, the powers the
// channel and frequency-dependent offsets, and a natural cubic spline
// resamples the points into the five segments of the table's V2P.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "include/channel.h"
#include "src/meas/maths.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/wexel_v2p.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr uint32_t UNITY_1_14 = 16384;
constexpr int OVERLAP_UPPER = 7;   // points of the lower range moved into the upper range's gap
constexpr int OVERLAP_SKIP = 9;    // the upper range's first moved point taken into the lower range
constexpr double TOP_OF_SCALE = 2147483648.0;   // 2^31

int ranges(const Format4_V2P_table* t) { return t->no_of_sensor_ranges < 2 ? t->no_of_sensor_ranges : 2; }
int points(const Format4_V2P_table* t, int r) {
    return t->no_of_array_points[r] < F4_POINTS ? t->no_of_array_points[r] : F4_POINTS;
}
int pointsAfterTC(const Format4_V2P_table* t, int r) {
    return t->no_of_array_points_after_TC[r] < F4_POINTS_AFTER_TC ? t->no_of_array_points_after_TC[r]
                                                                  : F4_POINTS_AFTER_TC;
}
int32_t lowWord(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// value * 2^14 / correction; a correction of 0 has no result and leaves the
// value as it is (chosen).
int32_t divideByCorrection(int32_t value, uint32_t correction) {
    if (correction == 0) return value;
    return lowWord((int64_t(value) * int64_t(UNITY_1_14)) / int64_t(correction));
}

ChannelAB* channelAB(struct sensor* s) { return static_cast<ChannelAB*>(s->channel); }
int channelIndex(struct sensor* s) { return s->channel != nullptr ? int(s->channel->channel) : 0; }

void waitForTick(struct sensor* s) {
    if (s->channel != nullptr) wait_for_timer_or_death(channelAB(s));
}

uint16_t fdlcCorrection(const FDLC_TABLE_t& fdlc, int r, int p) {
    const int n = fdlc.no_of_tables < FDLC_MAX_TABLES ? fdlc.no_of_tables : FDLC_MAX_TABLES;
    if (n == 0) return UNITY_1_14;   // chosen: no table, no correction
    const FRQHZ f = fdlc.currentFreq;
    if (f <= fdlc.table[0].freq) return fdlc.table[0].correction[r][p];
    if (f >= fdlc.table[n - 1].freq) return fdlc.table[n - 1].correction[r][p];
    int t = 0;
    while (f > fdlc.table[t + 1].freq && t < n - 2) ++t;
    return static_cast<uint16_t>(interpolate_int32_int32(
        int32_t(f), int32_t(fdlc.table[t].freq), int32_t(fdlc.table[t + 1].freq), fdlc.table[t].correction[r][p],
        fdlc.table[t + 1].correction[r][p]));
}

// The straight line of the first interval of stage 7, over unsigned
// detector values (the top of segment 4, 2^31, is one of them).
float firstInterval(uint32_t V, int32_t below, int32_t above, float outBelow, float outAbove) {
    const auto span = static_cast<float>(int64_t(above) - int64_t(below));
    if (span == 0.0f) return outBelow;
    return outBelow + (static_cast<float>(int64_t(V) - int64_t(below)) / span) * (outAbove - outBelow);
}

bool strictlyAscending(const float* X, int n) {
    for (int p = 1; p < n; ++p)
        if (!(X[p] > X[p - 1])) return false;
    return true;
}

// Copies the powers of both ranges' own points, without overlap.
void keepOwnPowers(Format4_V2P_table* t) {
    for (int r = 0; r < 2; ++r)
        for (int p = 0; p < points(t, r); ++p) t->Parray_after_TC[r][p] = t->Parray[r][p];
}

}  // namespace

void V2P_cal_correct(struct sensor* s, Format4_V2P_table* t) {
    t->chainStarted = true;
    for (int r = 0; r < ranges(t); ++r)
        for (int p = 0; p < points(t, r); ++p)
            t->Varray_after_cal[r][p] = lowWord((int64_t(t->Varray_initial[r][p]) * int64_t(t->cal_offset[r])) >> 16);
    V2P_FDLC_correct(s, t);
}

void V2P_FDLC_correct(struct sensor* s, Format4_V2P_table* t) {
    for (int r = 0; r < ranges(t); ++r)
        for (int p = 0; p < points(t, r); ++p) {
            const uint16_t q = fdlcCorrection(t->FDLC_table, r, p);
            t->FDLC_table.currentCorrectionTable[r][p] = q;
            t->Varray_after_FDLC[r][p] = divideByCorrection(t->Varray_after_cal[r][p], q);
        }
    V2P_CF_correct(s, t);
}

void V2P_CF_correct(struct sensor* s, Format4_V2P_table* t) {
    for (int r = 0; r < ranges(t); ++r) {
        const int index = t->cf_table.header.numberOfTables <= 1 ? 0 : r;
        const CALFCT cf = t->cf_table.current[index].cfPowerLow;
        for (int p = 0; p < points(t, r); ++p)
            t->Varray_after_CF[r][p] = lowWord((int64_t(t->Varray_after_FDLC[r][p]) * int64_t(cf)) >> 14);
    }
    V2P_TC_correct(s, t, 0);
}

void V2P_TC_correct(struct sensor* s, Format4_V2P_table* t, Qzl_Boolean in_chunks) {
    if (!t->chainStarted) return;   // the set-up's first run builds the table (chosen)
    for (int r = 0; r < ranges(t); ++r) {
        if (in_chunks) waitForTick(s);
        for (int p = 0; p < points(t, r); ++p)
            t->Varray_after_TC[r][p] =
                divideByCorrection(t->Varray_after_CF[r][p], static_cast<uint32_t>(t->TC_table.correction[r][p]));
    }
    if (t->mode == PEAK_MODE) {
        // Each range is extended by two points along its last step.  The step
        // is this run's own (the zero stage copies it unchanged), not one left
        // in Varray_after_zero by an earlier run, which the first run lacks.
        for (int r = 0; r < ranges(t); ++r) {
            const int n = points(t, r);
            for (int p = 0; p < n; ++p) t->Parray_after_TC[r][p] = t->Parray[r][p];
            if (n < 2) {   // chosen: no step to extend along
                t->no_of_array_points_after_TC[r] = static_cast<uint8_t>(n);
                continue;
            }
            // A damaged calibration can leave values near the 32-bit limits:
            // the step and the added points are held to them.
            const int64_t Vdiff = int64_t(t->Varray_after_TC[r][n - 1]) - t->Varray_after_TC[r][n - 2];
            const float Pdiff = t->Parray[r][n - 1] - t->Parray[r][n - 2];
            for (int p = n; p < n + 2; ++p) {
                t->Varray_after_TC[r][p] = static_cast<int32_t>(
                    std::clamp<int64_t>(t->Varray_after_TC[r][p - 1] + Vdiff, INT32_MIN, INT32_MAX));
                t->Parray_after_TC[r][p] = t->Parray_after_TC[r][p - 1] + Pdiff;
            }
            t->no_of_array_points_after_TC[r] = static_cast<uint8_t>(n + 2);
        }
    } else {
        Qzl_Int16 lower = 0, upper = 0;
        V2P_expandTCData(s, t, &lower, &upper);
        t->no_of_array_points_after_TC[0] = static_cast<uint8_t>(points(t, 0) + lower);
        t->no_of_array_points_after_TC[1] = static_cast<uint8_t>(points(t, 1) + upper);
    }
    V2P_zero_correct(s, t, in_chunks);
}

void V2P_expandTCData(struct sensor*, Format4_V2P_table* t, Qzl_Int16* lowerPointsAdded,
                      Qzl_Int16* upperPointsAdded) {
    *lowerPointsAdded = *upperPointsAdded = 0;
    const int nLow = points(t, 0), nUp = ranges(t) > 1 ? points(t, 1) : 0;
    const double G = t->gain_ratio;
    if (nLow == 0 || nUp == 0) {   // chosen: the other range still keeps its own powers
        keepOwnPowers(t);
        return;
    }
    // The gap of the upper range takes the lower points nLow - 8 .. nLow - 2:
    // a shorter lower range has no such points, and a zero gain ratio no
    // conversion; the ranges keep their own points (chosen).
    if (nLow < OVERLAP_SKIP || !(G > 0.0)) {
        vantor1_printf(logLevelWarning, "V2P_expandTCData: no range overlap (lower range %d points, gain ratio %g)\n",
                       nLow, G);
        keepOwnPowers(t);
        return;
    }
    for (int k = nUp - 1; k >= 1; --k) {
        t->Varray_after_TC[1][k + OVERLAP_UPPER] = t->Varray_after_TC[1][k];
        t->Parray_after_TC[1][k + OVERLAP_UPPER] = t->Parray[1][k];
    }
    t->Parray_after_TC[1][0] = t->Parray[1][0];
    for (int p = 0; p < nLow; ++p) t->Parray_after_TC[0][p] = t->Parray[0][p];

    // Upper points in the lower range's scale, up to 2^31, within the upper
    // range's own points and the arrays.
    int added = 0;
    for (int i = 0; i + OVERLAP_SKIP < nUp + OVERLAP_UPPER && nLow + i < F4_POINTS_AFTER_TC; ++i) {
        const double v = double(t->Varray_after_TC[1][i + OVERLAP_SKIP]) * G + 0.5;
        if (v >= TOP_OF_SCALE || v < 1.0) break;   // truncating to 0 counts as 2^31
        t->Varray_after_TC[0][nLow + i] = static_cast<int32_t>(static_cast<uint32_t>(v));
        t->Parray_after_TC[0][nLow + i] = t->Parray_after_TC[1][i + OVERLAP_SKIP];
        ++added;
    }
    for (int i = 1; i <= OVERLAP_UPPER; ++i) {
        const int j = nLow + i - OVERLAP_SKIP;
        t->Varray_after_TC[1][i] = static_cast<int32_t>(std::trunc(double(t->Varray_after_TC[0][j]) / G + 0.5));
        t->Parray_after_TC[1][i] = t->Parray_after_TC[0][j];
    }
    *lowerPointsAdded = static_cast<Qzl_Int16>(added);
    *upperPointsAdded = OVERLAP_UPPER;   // nUp <= 65 leaves room for the 7 points
}

void V2P_zero_correct(struct sensor* s, Format4_V2P_table* t, Qzl_Boolean in_chunks) {
    if (in_chunks) waitForTick(s);
    if (t->mode == PEAK_MODE) {
        for (int r = 0; r < ranges(t); ++r)
            for (int p = 0; p < pointsAfterTC(t, r); ++p) t->Varray_after_zero[r][p] = t->Varray_after_TC[r][p];
    } else {
        const int32_t zero[2] = {static_cast<int32_t>(uint32_t(s->zero_lower_range) + uint32_t(t->ZTC_table.correction[0])),
                                 static_cast<int32_t>(uint32_t(s->zero_upper_range) + uint32_t(t->ZTC_table.correction[1]))};
        for (int r = 0; r < 2; ++r)
            for (int p = 0; p < pointsAfterTC(t, r); ++p)
                t->Varray_after_zero[r][p] =
                    static_cast<int32_t>(static_cast<uint32_t>(t->Varray_after_TC[r][p]) + static_cast<uint32_t>(zero[r]));
    }
    V2P_offset_correct(s, t, in_chunks);
}

void V2P_offset_correct(struct sensor* s, Format4_V2P_table* t, Qzl_Boolean in_chunks) {
    if (!t->chainStarted) return;
    ChannelAB* c = s->channel != nullptr ? channelAB(s) : nullptr;
    SEM_ID guard = c != nullptr ? c->v2pWrProtectSemaphore : nullptr;
    if (guard != nullptr) semTake(guard, WAIT_FOREVER);
    const int ch = channelIndex(s);
    const bool offsetOn = istReadBool(IST_sense_corr_gain2_state, ch) != 0;
    const bool fdoOn = istReadBool(IST_sense_corr_cset2_state, ch) != 0;
    const double offset = offsetOn ? istReadF64(IST_sense_corr_gain2_mag, ch, 1.0) : 1.0;
    const double fdo = fdoOn ? istReadF64(IST_sense_corr_gain4_mag, ch, 1.0) : 1.0;
    if (offsetOn || fdoOn) {
        const auto factor = static_cast<float>((1.0 / fdo) * offset);
        for (int r = 0; r < ranges(t); ++r)
            for (int p = 0; p < pointsAfterTC(t, r); ++p) t->Parray_after_offset[r][p] = t->Parray_after_TC[r][p] * factor;
        V2P_convert(s, t, 1, in_chunks);
    } else {
        V2P_convert(s, t, 0, in_chunks);
    }
    if (guard != nullptr) semGive(guard);
}

void V2P_convert(struct sensor*, Format4_V2P_table* t, Qzl_Boolean offsetApplied, Qzl_Boolean) {
    for (int r = 0; r < ranges(t); ++r) {
        const int n = pointsAfterTC(t, r);
        if (n < 2) continue;   // chosen: a range without an interval keeps its table
        const int32_t* Vz = t->Varray_after_zero[r];
        const float* Y = offsetApplied ? t->Parray_after_offset[r] : t->Parray_after_TC[r];
        float X[F4_POINTS_AFTER_TC], Y2[F4_POINTS_AFTER_TC];
        for (int p = 0; p < n; ++p) X[p] = static_cast<float>(Vz[p]);
        if (!strictlyAscending(X, n)) {   // chosen: no spline through equal or falling detector values
            vantor1_printf(logLevelWarning, "V2P_convert: detector values of range %d not ascending\n", r);
            continue;
        }
        spline(X, Y, static_cast<uint8_t>(n), Y2);
        for (int seg = 0; seg < V2P_SEGMENTS; ++seg) {
            const int shift = 17 + 2 * seg;
            int i = 0;
            for (int k = 0; k < V2P_SEGMENT_POINTS; ++k) {
                const uint32_t V = static_cast<uint32_t>(k) << shift;
                while (static_cast<uint32_t>(Vz[i + 1]) <= V && i < n - 2) ++i;
                t->V2P[r][seg][k] = i == 0 ? firstInterval(V, Vz[0], Vz[1], Y[0], Y[1])
                                           : splint(X, Y, Y2, static_cast<uint8_t>(i), static_cast<float>(V));
            }
        }
    }
}
