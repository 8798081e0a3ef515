#include "platform/wexel_law.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double UNITY = 16384.0;
constexpr double TOP = 2147483648.0;   // 2^31
constexpr size_t MAX_POINTS = 72;      // a range's points after the overlap
constexpr int OVERLAP_BELOW = 7;       // points the CW upper range gets below its first

double wattsOf(double dBm) { return std::pow(10.0, dBm / 10.0) / 1000.0; }

// A table's factor at a frequency in kHz: linear between the points, the
// end points outside them.
template <class Get>
double linearInFrequency(size_t n, double kHz, Get get) {
    if (n == 0) return UNITY;
    double f0 = 0, v0 = 0, f1 = 0, v1 = 0;
    get(0, f0, v0);
    if (kHz <= f0) return v0;
    for (size_t i = 1; i < n; ++i) {
        get(i, f1, v1);
        if (kHz <= f1) return f1 > f0 ? v0 + (kHz - f0) / (f1 - f0) * (v1 - v0) : v1;
        f0 = f1;
        v0 = v1;
    }
    return v0;
}

// The cal factor of range r: table 0 carries the low-power factors, table 1
// the high-power ones, one table a range.
double calFactor(const SimPath& path, int r, double kHz) {
    return linearInFrequency(path.calFactors.size(), kHz, [&](size_t i, double& f, double& v) {
        f = path.calFactors[i].kHz;
        v = r == 0 ? path.calFactors[i].low : path.calFactors[i].high;
    });
}

// The FDLC correction of point p (1..) of range r, as the image holds it
// (platform/sensor_image.cpp: base + 8 x table + range + point).
double fdlc(const SimPath& path, int r, int p, double kHz) {
    return linearInFrequency(path.fdlcKHz.size(), kHz, [&](size_t i, double& f, double& v) {
        f = path.fdlcKHz[i];
        v = path.fdlcCorrection + 8.0 * double(i) + r + p;
    });
}

// The temperature correction of a point: the polynomial in T of 15 fraction
// bits, rounded by 2^9.
double temperatureCorrection(const std::array<int32_t, 5>& c, int32_t T) {
    double a = c[4];
    for (int k = 3; k >= 0; --k) a = a * T / 32768.0 + c[k];
    return std::round(a / 512.0);
}

}  // namespace

SimWexelLaw::SimWexelLaw(const SensorDescription& d, const SimWexelLawConditions& c) {
    const int pathIndex = c.path == SIM_WEXEL_CW_PATH ? SIM_WEXEL_CW_PATH : SIM_WEXEL_PEAK_PATH;
    const SimPath& path = d.paths[pathIndex];
    const double kHz = c.hertz / 1000.0;
    ranges_ = std::min(path.rangeCount, 2);
    for (int r = 0; r < ranges_; ++r) {
        const SimDetectorRange& g = path.ranges[r];
        const auto& polys = d.pathTc[pathIndex][r].polys;
        Curve& k = curves_[r];
        k.v = {0.0};
        k.p = {0.0};
        for (int p = 1; p <= g.points(); ++p) {
            const double dBm = g.startDbm + (p - 1) * g.stepDb;
            double v = std::round(d.reading(g, dBm)) * c.calOffset[r] / 65536.0;
            v = v * UNITY / fdlc(path, r, p, kHz);
            v = v * calFactor(path, r, kHz) / UNITY;
            if (!polys.empty()) v = v * UNITY / temperatureCorrection(polys[size_t(std::min<int>(p, int(polys.size())) - 1)], c.temperature);
            k.v.push_back(v);
            k.p.push_back(wattsOf(dBm));
        }
        if (pathIndex == SIM_WEXEL_PEAK_PATH) k.extendAlongLastStep(2);
    }
    if (pathIndex == SIM_WEXEL_CW_PATH) overlapCwRanges(d);
    for (int r = 0; r < ranges_; ++r) curves_[r].fitSpline();
}

void SimWexelLaw::Curve::extendAlongLastStep(int points) {
    for (int e = 0; e < points && v.size() >= 2; ++e) {
        const size_t n = v.size();
        v.push_back(v[n - 1] + (v[n - 1] - v[n - 2]));
        p.push_back(p[n - 1] + (p[n - 1] - p[n - 2]));
    }
}

// The CW ranges' overlap, in the lower range's scale the upper's times the
// gain ratio.  A lower range of fewer than 9 points (with its zero point)
// keeps the ranges apart.
void SimWexelLaw::overlapCwRanges(const SensorDescription& d) {
    if (ranges_ < 2) return;
    const SimDetectorRange& lo = d.paths[SIM_WEXEL_CW_PATH].ranges[0];
    const SimDetectorRange& up = d.paths[SIM_WEXEL_CW_PATH].ranges[1];
    const double upperFirst = std::round(d.reading(up, up.startDbm));
    const double G = upperFirst > 0 ? std::round(d.reading(lo, lo.startDbm + (lo.points() - 1) * lo.stepDb)) / upperFirst : 0;
    Curve& L = curves_[0];
    Curve& U = curves_[1];
    const size_t nLow = L.v.size(), nUp = U.v.size();
    if (nLow < OVERLAP_BELOW + 2 || !(G > 0.0)) return;
    Curve lower = L, upper;
    upper.v = {U.v[0]};
    upper.p = {U.p[0]};
    for (size_t i = 1; i <= OVERLAP_BELOW; ++i) {
        const size_t j = nLow + i - (OVERLAP_BELOW + 2);
        upper.v.push_back(std::trunc(L.v[j] / G + 0.5));
        upper.p.push_back(L.p[j]);
    }
    for (size_t k = 1; k < nUp; ++k) {
        upper.v.push_back(U.v[k]);
        upper.p.push_back(U.p[k]);
    }
    for (size_t k = 2; k < nUp && lower.v.size() < MAX_POINTS; ++k) {
        const double v = U.v[k] * G + 0.5;
        if (v >= TOP) break;
        lower.v.push_back(std::trunc(v));
        lower.p.push_back(U.p[k]);
    }
    L = lower;
    U = upper;
}

// The natural spline's second derivatives (tridiagonal sweep).
void SimWexelLaw::Curve::fitSpline() {
    const size_t n = v.size();
    y2.assign(n, 0.0);
    std::vector<double> u(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) {
        const double sig = (v[i] - v[i - 1]) / (v[i + 1] - v[i - 1]);
        const double q = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / q;
        u[i] = (p[i + 1] - p[i]) / (v[i + 1] - v[i]) - (p[i] - p[i - 1]) / (v[i] - v[i - 1]);
        u[i] = (6.0 * u[i] / (v[i + 1] - v[i - 1]) - sig * u[i - 1]) / q;
    }
    for (size_t i = n - 1; i-- > 1;) y2[i] = y2[i] * y2[i + 1] + u[i];
}

// The power the chain gives at detector value x in interval i (i .. i + 1).
double SimWexelLaw::Curve::at(size_t i, double x) const {
    const double h = v[i + 1] - v[i];
    const double a = (v[i + 1] - x) / h, b = (x - v[i]) / h;
    if (i == 0) return p[0] + b * (p[1] - p[0]);
    return a * p[i] + b * p[i + 1] + ((a * a * a - a) * y2[i] + (b * b * b - b) * y2[i + 1]) * h * h / 6.0;
}

double SimWexelLaw::value(int r, double watts) const {
    if (r < 0 || r >= ranges_ || !(watts > 0.0)) return 0.0;
    const Curve& k = curves_[r];
    const size_t n = k.v.size();
    if (n < 2) return 0.0;
    if (watts >= k.p[n - 1]) {   // beyond the table: along its last step
        const double v = k.v[n - 1] + (watts - k.p[n - 1]) / (k.p[n - 1] - k.p[n - 2]) * (k.v[n - 1] - k.v[n - 2]);
        return std::min(v, TOP);
    }
    size_t i = 0;
    while (i + 2 < n && k.p[i + 1] <= watts) ++i;
    double lo = k.v[i], hi = k.v[i + 1];
    for (int step = 0; step < 60; ++step) {   // the spline rises through each interval
        const double mid = 0.5 * (lo + hi);
        (k.at(i, mid) < watts ? lo : hi) = mid;
    }
    return std::min(0.5 * (lo + hi), TOP);
}
