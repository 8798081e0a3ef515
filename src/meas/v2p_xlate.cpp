/*
 * Turns a sensor's linearity points into a table of linear power against detector value.
 * setEepromRamImage_From_EepromBLin1 drives the work: it scales the second range to continue the
 * first, adds the matching power axis, checks both in local arrays and then stores them in the
 * sensor's V2P_table. generate_V2P_from_arrays reads counts and powers back from that table, so
 * they must be stored before it runs. The curve arrays hold the m measured points at 1 to m and a
 * straight-line extension at 0 and m + 1.
 */
#include "src/meas/v2p_xlate.h"

#include <cassert>
#include <cmath>

#include "qzl/core/int64.h"
#include "src/meas/eeprom_user.h"
#include "src/meas/maths.h"
#include "src/utils/logging.h"

namespace {

V2P_TABLE_t& tableOf(EepromSensor* s) { return s->image->formatDependent.format123.V2P_table; }

// Points of the joined curve: range 0 and, with two ranges, range 1 less
// its first point.
long joinedPoints(const EEPROMB_LN_F1* lin) {
    long m = lin->rgRange[0].header.ptMac;
    if (lin->rangeMac == 2) m += lin->rgRange[1].header.ptMac - 1;
    return m;
}

}  // namespace

// Range 0's last value over range 1's first, taken as the same power. With 6000 and 100 the ratio
// is 60, and a range 1 value of 250 becomes 15000.
double calculateGainRatio(const EEPROMB_LN_F1* lin) {
    const uint8_t last = lin->rgRange[0].header.ptMac;
    double a = last == 0 ? 0.0 : EEPROMB_LN_F1_GetPt(lin, 0, static_cast<uint8_t>(last - 1));
    double b = EEPROMB_LN_F1_GetPt(lin, 1, 0);
    return b == 0 ? 0.0 : a / b;
}

void gainAdjustLinData(const EEPROMB_LN_F1* lin, double gain, double* V) {
    const int A = lin->rgRange[0].header.ptMac;
    const int B = lin->rangeMac == 2 ? lin->rgRange[1].header.ptMac : 1;
    for (int i = 1; i <= A; ++i) V[i] = EEPROMB_LN_F1_GetPt(lin, 0, static_cast<uint8_t>(i - 1));
    // Range 1 joins from its point 1, since its point 0 times gain would repeat V[A]. With A = 10
    // and B = 8 it fills V[11] to V[17].
    for (int j = 1; j <= B - 1; ++j) V[A + j] = EEPROMB_LN_F1_GetPt(lin, 1, static_cast<uint8_t>(j)) * gain;
    const int m = A + B - 1;
    V[0] = V[1] - (V[2] - V[1]);
    V[m + 1] = V[m] + (V[m] - V[m - 1]);
}

void calculate_Parray(long n, double start, double step, double* P) {
    for (long i = 1; i <= n; ++i) P[i] = start + static_cast<double>(i - 1) * step;
    P[0] = P[1] - step;
    P[n + 1] = P[n] + step;
}

double linear_interpolate(const double* V, const double* P, double x, uint8_t i) {
    return V[i] + (x - P[i]) * ((V[i + 1] - V[i]) / (P[i + 1] - P[i]));
}

double findV_for_maxPower(const double* V, const double* P, double maxP) {
    // The powers are evenly spaced, so a division finds the interval: P[0] = -36, a step of 1 and
    // maxP = 20.5 give 56.5, hence i = 56.
    auto i = static_cast<uint8_t>(static_cast<long>((maxP - P[0]) / (P[1] - P[0])));
    return linear_interpolate(V, P, maxP, i);
}

void poly_interpolate(const double* xa, const double* ya, uint16_t n, double x, double* y, double* dy) {
    assert(n <= 5 && "n<=5");
    float c[6], d[6];
    int ns = 1;
    float dif = static_cast<float>(std::fabs(x - xa[1]));
    for (int i = 1; i <= n; ++i) {
        float dift = static_cast<float>(std::fabs(x - xa[i]));
        if (dift < dif) {
            ns = i;
            dif = dift;
        }
        c[i] = d[i] = static_cast<float>(ya[i]);
    }
    *y = ya[ns];
    // From here ns steers the path through the columns. With n = 4 and point 2 nearest, ns is 1
    // and the corrections added are c[2], d[1] and c[1].
    ns = ns - 1;
    for (int m = 1; m < n; ++m) {
        for (int i = 1; i <= n - m; ++i) {
            float h1 = static_cast<float>(xa[i] - x);
            float h2 = static_cast<float>(xa[i + m] - x);
            float w = c[i + 1] - d[i];
            float den = h1 - h2;
            if (den == 0.0f) {
                pell_printf("poly_interpolate ERROR\n");
                continue;   // the table is rejected before it gets here
            }
            den = w / den;
            d[i] = h2 * den;
            c[i] = h1 * den;
        }
        if (2 * ns < n - m) {
            *dy = c[ns + 1];
        } else {
            *dy = d[ns];
            ns = ns - 1;
        }
        *y += *dy;
    }
}

double interpolate(const double* P, const double* V, double x, uint8_t i) {
    // Four neighbours starting at i for i up to 2, otherwise i - 2 to i + 1. i = 2 reads up to
    // entry 5, so the curve needs at least 4 measured points.
    int first = i <= 2 ? i : i - 2;
    double xa[5], ya[5];
    for (int k = 0; k < 4; ++k) {
        xa[k + 1] = V[first + k];
        ya[k + 1] = P[first + k];
    }
    double y = 0, dy = 0;
    poly_interpolate(xa, ya, 4, x, &y, &dy);
    return y;
}

void generate_V2P(const double* V, const double* P, double Vmax, long n, double max_dBm, EepromSensor* s) {
    V2P_TABLE_t& t = tableOf(s);
    const double maxLin = std::pow(10.0, max_dBm / 10.0);
    t.V2P_adc_adjust = 2199023255552.0 / (Vmax / 64.0);   // 2^41
    for (int seg = 0; seg < V2P_SEGMENTS; ++seg) {
        // Every segment starts at 0 and spans four times the one before, from Vmax / 256 up to
        // Vmax, which gives low detector values a finer step.
        const double segMax = Vmax / std::pow(4.0, 4 - seg);
        const double step = segMax / 64.0;
        long i = 0;
        for (int k = 0; k < V2P_SEGMENT_POINTS; ++k) {
            const double v = step * k;
            while (i < n - 1 && V[i + 1] <= v) ++i;
            const double p = interpolate(P, V, v, static_cast<uint8_t>(i));
            // Full scale is the maximum power: p = max_dBm gives 2^32 - 1, and 10 dB less gives
            // about a tenth of that.
            const double e = 4294967296.0 * std::pow(10.0, p / 10.0) / maxLin - 1.0;
            // Out of the u32 range (left to us): the nearest end.
            t.V2P[seg][k] = e <= 0.0 ? 0u : (e >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(e));
        }
    }
}

void generate_V2P_from_arrays(EepromSensor* s, const double* V, const double* P) {
    V2P_TABLE_t& t = tableOf(s);
    const double maxP = t.max_power / 256.0;
    const double Vmax = findV_for_maxPower(V, P, maxP);
    generate_V2P(V, P, Vmax, t.total_no_of_points + 2, maxP, s);
    for (int r = 0; r < t.no_of_ranges; ++r) {
        // Range starts are stored in reverse order: with two ranges, the dBm value at 0 fills
        // entry 1.
        const int k = t.no_of_ranges - 1 - r;
        const Qzl_Int64 p =
            s->convertFromDbm != nullptr ? s->convertFromDbm(s->owner, t.range_start_P_dBm[r]) : Qzl_Int64{0, 0};
        t.range_start_P[k] = conv64to32(right64(p, 15));
        t.range_start_P_significant_bits[k] = static_cast<int8_t>(findHighestBit(t.range_start_P[k], 16) + 1);
        t.range_start_V[k] =
            s->reverseV2P != nullptr ? s->reverseV2P(s->owner, t.range_start_P_dBm[r]) : Qzl_Int64{0, 0};
    }
}

bool setEepromRamImage_From_EepromBLin1(const EEPROMB_LN_F1* lin, EepromSensor* s) {
    V2P_TABLE_t& t = tableOf(s);
    if (lin->rangeMac == 0) {   // no ranges: an empty table
        t.no_of_ranges = 0;
        t.max_power = lin->powerMax;
        return true;
    }
    // Check the curve before anything is stored.
    const long m = joinedPoints(lin);
    const double start = lin->rgRange[0].header.powerStart / 256.0;
    const double step = lin->rgRange[0].header.powerStep / 4096.0;
    // The two extension points need room as well, hence m + 2.
    if (m < 4 || m + 2 > LIN_MAX_CURVE) {
        pell_printf("\t!!! %ld linearity points do not fit the V2P curve\n", m);
        return false;
    }
    if (step <= 0.0) return false;
    const double gain = calculateGainRatio(lin);
    double V[LIN_MAX_CURVE], P[LIN_MAX_CURVE];
    gainAdjustLinData(lin, gain, V);
    calculate_Parray(m, start, step, P);
    // Covers the extension points too. A gain ratio of 0 turns range 1's points into zeros, so two
    // or more of them are turned down here.
    for (long i = 0; i + 1 <= m + 1; ++i)
        if (!(V[i + 1] > V[i])) {
            pell_printf("\t!!! linearity detector values repeat or fall at point %ld\n", i);
            return false;
        }
    const double maxP = lin->powerMax / 256.0;
    // The upper limit is exclusive because findV_for_maxPower also reads the point after the
    // interval it finds.
    if (!(maxP >= P[0] && maxP < P[m + 1])) {
        pell_printf("\t!!! maximum power outside the linearity data\n");
        return false;
    }

    t.no_of_ranges = lin->rangeMac;
    t.max_power = lin->powerMax;
    if (s->setMaxPowerScaling != nullptr) s->setMaxPowerScaling(s->owner);
    t.gain_ratio = gain;
    // In 1/64 units, truncated: 60.25 is stored as 3856.
    if (s->gain_ratio != nullptr) *s->gain_ratio = static_cast<int32_t>(64.0 * gain);
    if (!s->isFormat(4) && lin->rangeMac == 2 && s->setRangeSwitchPoint != nullptr)
        s->setRangeSwitchPoint(s->owner, lin->rgRange[1].header.powerStart);
    // Counts the measured points without the two extension points; generate_V2P_from_arrays adds
    // those 2 again.
    t.total_no_of_points = static_cast<int32_t>(m);
    for (int r = 0; r < lin->rangeMac; ++r) t.no_of_array_points[r] = lin->rgRange[r].header.ptMac;
    for (long i = 0; i <= m + 1; ++i) {
        t.Varray_before_FDLC[i] = V[i];
        t.Parray[i] = P[i];
    }
    for (int r = 0; r < lin->rangeMac; ++r) t.range_start_P_dBm[r] = lin->rgRange[r].header.powerStart / 256.0;
    generate_V2P_from_arrays(s, t.Varray_before_FDLC, t.Parray);
    return true;
}
