#include "platform/dorrit_law.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double DBV_KNOT = 64.0;        // 2^6 a dBV
constexpr double VOLT_KNOT = 16384.0;    // 2^14 a volt
constexpr double COEF = 8192.0;          // 2^13 a volt per watt

int interval(const std::vector<double>& knots, int count, int order, double x) {
    int found = 0;
    for (int i = 0; i < count; ++i)
        if (knots[size_t(i)] <= x) found = i;
    return std::max(found, order - 1);
}

}  // namespace

double SimDorritLaw::deBoor(const std::vector<double>& t, int count, int k, const std::vector<double>& c, double x) {
    const int p = interval(t, count, k, x);
    std::vector<double> d(static_cast<size_t>(k));
    for (int j = 0; j < k; ++j) d[size_t(j)] = c[size_t(p - k + 1 + j)];
    for (int r = 1; r < k; ++r)
        for (int j = k - 1; j >= r; --j) {
            const int i = p - k + 1 + j;
            const double a = (x - t[size_t(i)]) / (t[size_t(i + k - r)] - t[size_t(i)]);
            d[size_t(j)] = (1.0 - a) * d[size_t(j - 1)] + a * d[size_t(j)];
        }
    return d[size_t(k - 1)];
}

SimDorritLaw::SimDorritLaw(const SensorDescription& d, double hertz, double vTherm) {
    const SimSpline& s = d.spline;
    const int nD = s.num[0], nT = s.num[1], nF = s.num[2];
    const int kD = s.order[0], kT = s.order[1], kF = s.order[2];
    if (nD < kD || nT < kT || nF < kF || kD < 1 || kT < 1 || kF < 1 ||
        s.dBVKnots.size() < size_t(nD + kD) || s.tempKnots.size() < size_t(nT + kT) ||
        s.freqKnotsKHz.size() < size_t(nF + kF) || s.coeffs.size() < size_t(nD * nT * nF))
        return;
    std::vector<double> tD, tT, tF;
    for (int16_t k : s.dBVKnots) tD.push_back(k / DBV_KNOT);
    for (uint16_t k : s.tempKnots) tT.push_back(k / VOLT_KNOT);
    for (uint32_t k : s.freqKnotsKHz) tF.push_back(k * 1000.0);
    const double f = std::clamp(hertz, tF.front(), tF[size_t(nF + kF - 1)]);
    const double T = std::max(vTherm, tT.front());
    // Frequency, then temperature, leaves the dBV spline's coefficients.
    for (int x = 0; x < nD; ++x) {
        std::vector<double> atT(static_cast<size_t>(nT));
        for (int y = 0; y < nT; ++y) {
            std::vector<double> alongF(static_cast<size_t>(nF));
            for (int z = 0; z < nF; ++z) alongF[size_t(z)] = s.coeffs[size_t((z * nT + y) * nD + x)] / COEF;
            atT[size_t(y)] = deBoor(tF, nF, kF, alongF, f);
        }
        dBVCoefs_.push_back(deBoor(tT, nT, kT, atT, T));
    }
    dBVKnots_ = tD;
    count_ = nD;
    order_ = kD;
    valid_ = true;
}

double SimDorritLaw::sensitivity(double dBV) const {
    return valid_ ? deBoor(dBVKnots_, count_, order_, dBVCoefs_, dBV) : 0.0;
}

// V / S(20 log10 V) rises with V over the detector's span: bisection on
// log V between 1 nV and 100 V.
double SimDorritLaw::volts(double watts) const {
    if (!valid_ || !(watts > 0.0)) return 0.0;
    double lo = -9.0, hi = 2.0;
    for (int step = 0; step < 80; ++step) {
        const double mid = 0.5 * (lo + hi);
        const double v = std::pow(10.0, mid);
        (v / sensitivity(20.0 * mid) < watts ? lo : hi) = mid;
    }
    return std::pow(10.0, 0.5 * (lo + hi));
}

double simDorritDc(const SensorDescription& d, SimDorritDc row, double vTherm) {
    const int r = int(row);
    const int shift = row == SimDorritDc::AutoZeroError ? 31 : row == SimDorritDc::Temperature ? 21 : 23;
    double v = 0.0;
    for (int c = 3; c >= 0; --c) v = v * vTherm + std::ldexp(double(d.dcData[r][c]), -shift);
    return v;
}
