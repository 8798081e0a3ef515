// The simulated sensors of each family.  Every number here is chosen for the
// simulation (plausible magnitudes, nothing measured).
#include "platform/sensor_description.h"

#include <cmath>

double SensorDescription::reading(const SimDetectorRange& r, double dBm) const {
    const double w = std::pow(10.0, (dBm - 30.0) / 10.0);
    return r.gain * w / std::sqrt(1.0 + w / kneeWatts);
}

namespace {

// Cal factors rising gently with frequency; the high-power factor a little
// above the low-power one.
std::vector<SimCalFactor> calFactorTable(double tiltPercent, int points) {
    std::vector<SimCalFactor> t;
    for (int i = 0; i < points; ++i) {
        uint32_t kHz = i == 0 ? 10000 : static_cast<uint32_t>(i) * 1000000;
        double f = 1.0 + tiltPercent / 100.0 * i / (points - 1);
        t.push_back({kHz, static_cast<uint16_t>(16384 * f), static_cast<uint16_t>(16384 * f + 40)});
    }
    return t;
}

// Temperature polynomials: `unity` (default 2^23, 1.0 before the rounding
// by 2^9) with a linear drift per level.
SimTcTable tcTable(uint8_t start, int polys, int32_t drift, int32_t unity = 8388608) {
    SimTcTable t;
    t.startLevel = start;
    for (int i = 0; i < polys; ++i) t.polys.push_back({unity, drift + 10 * i, -50, 0, 0});
    return t;
}

// The kesto's detector drifts as a real one does (chosen: about +0.2 dB from
// 25 to 45 degrees C uncorrected), its factor at 25 degrees C as before:
// the slope grows by KESTO_TC_SLOPE and the constant falls by it times the
// 25-degree reading (19785 / 2^15).
constexpr int32_t KESTO_TC_SLOPE = 1876000;
constexpr int32_t KESTO_TC_UNITY = 8388608 - 1132739;

void autoFilter(SensorDescription& d, std::vector<double> breaks) {
    for (int r = 0; r < 2; ++r) {
        d.filterBreaks[r] = breaks;
        d.filterLengths[r].clear();
        for (size_t level = 0; level <= breaks.size(); ++level) {
            uint16_t base = static_cast<uint16_t>(1u << (breaks.size() - level + 1));
            d.filterLengths[r].push_back({base, static_cast<uint16_t>(base * 2), static_cast<uint16_t>(base * 4),
                                          static_cast<uint16_t>(base * 8)});
        }
        for (double& b : breaks) b += 6;   // the other range breaks higher
    }
}

// The factory NV items of a family (the state vector's defaults of the cal
// offset and zero items at the family's sensor type): cal offsets and zeros
// of the lower and the upper range.
struct FactoryItems {
    uint32_t calOffset[2];
    int32_t zero[2];
};
constexpr FactoryItems kKestoItems{{53640, 53640}, {39559, 23993}};
constexpr FactoryItems kVirnaItems{{53003, 53003}, {113794, 81324}};
constexpr FactoryItems kSolbanItems{{53003, 71345}, {149806, 7068}};   // lower range: the third-path item
constexpr FactoryItems kTableItems{{65536, 65536}, {270452, -11530}};  // wexel, dorrit

void setFactoryItems(SensorDescription& d, const FactoryItems& f) {
    for (int r = 0; r < 2; ++r) {
        d.factoryCalOffset[r] = f.calOffset[r];
        d.factoryZero[r] = f.zero[r];
    }
}

// Detector gains of the formats 1-3 ranges from the factory cal offsets.  A
// range's CW value (fraction of the ADC's full scale) is reading * 2^16 /
// (cal offset * 2^31).  Chosen: the upper range reads 3/4 of full scale at
// +20 dBm, and the lower range 64 times the upper range's CW value.
void scaleToCalOffsets(SensorDescription& d) {
    const double top = d.reading({0, 0, 1, 1.0}, 20.0);
    const double upper = 0.75 * d.factoryCalOffset[1] * 32768.0 / top;
    d.ranges[1].gain = upper;
    d.ranges[0].gain = 64.0 * upper * d.factoryCalOffset[0] / d.factoryCalOffset[1];
}

SensorDescription formatOneToThree(SimSensorFamily family, uint8_t format, const char* model, uint8_t revMajor,
                                   uint8_t revMinor) {
    SensorDescription d;
    d.family = family;
    d.format = format;
    d.model = model;
    d.serial = "MY4711";
    d.tracking = "TRK-000815";
    d.calPlace = "LAB1";
    d.calDate = "20261101";
    d.revMajor = revMajor;
    d.revMinor = revMinor;
    d.maxPowerDbm = 20;
    d.ranges[0] = {-70, -14, 1, 1};
    d.ranges[1] = {-14, 20, 1, 1};
    const bool solban = family == SimSensorFamily::SolbanStd || family == SimSensorFamily::SolbanCft;
    setFactoryItems(d, family == SimSensorFamily::Kesto ? kKestoItems : solban ? kSolbanItems : kVirnaItems);
    scaleToCalOffsets(d);
    if (format == 1) {
        d.tcTables = {tcTable(0, 32, -2000 + KESTO_TC_SLOPE, KESTO_TC_UNITY)};   // the kesto
    } else {
        d.tcTables = {tcTable(0, 20, -2000), tcTable(20, 13, -1500)};
    }
    d.zeroTc[0] = {0, 120, 0, 0, 0};
    d.zeroTc[1] = {0, -80, 0, 0, 0};
    d.cfTables = format == 1 ? 1 : 2;
    d.calFactors[0] = calFactorTable(6, 19);
    d.calFactors[1] = calFactorTable(4, 19);
    autoFilter(d, {-50, -40, -30});
    return d;
}

}  // namespace

SensorDescription simKestoSensor() { return formatOneToThree(SimSensorFamily::Kesto, 1, "T4410A", 0, 0); }

SensorDescription simVirnaSensor() {
    SensorDescription d = formatOneToThree(SimSensorFamily::Virna, 2, "T4411A", 1, 0);
    d.calADC = 0x00012345;
    return d;
}

SensorDescription simSolbanSensor(bool cft, uint8_t format) {
    SensorDescription d = formatOneToThree(cft ? SimSensorFamily::SolbanCft : SimSensorFamily::SolbanStd, format,
                                           cft ? "T4415A" : "T4414A", 4, cft ? 1 : 0);
    d.attenuatorDb = 3;
    return d;
}

SensorDescription simWexelSensor() {
    SensorDescription d;
    d.family = SimSensorFamily::Wexel;
    d.format = 4;
    d.model = "T4121A";
    d.serial = "MY5150";
    d.tracking = "TRK-004121";
    d.calPlace = "LAB2";
    d.calDate = "20261015";
    d.revMajor = 2;
    // Chosen: the overload power at the top of the upper ranges, which the
    // paths saturate a little above.
    d.overloadDbm = 20;
    d.kneeWatts = 3e-5;
    setFactoryItems(d, kTableItems);
    d.paths[0].ranges[0] = {-60, -10, 1, 2.0e13};
    // The upper range starts at the lower range's last power: the ratio of
    // those two readings is the ranges' gain ratio.
    d.paths[0].ranges[1] = {-10, 20, 1, 2.0e13 / 40};
    // The modulation (peak) path reads in the peak path's detector units,
    // 2^12 a high-gain code (platform/dap_engine.md); chosen: each range's
    // top point at 3/8 of 2^31, some 6300 low-gain codes, so the lower
    // range's -25 dBm is some 3000 high-gain codes.
    const double peakTop = 0.375 * 2147483648.0;
    d.paths[1].ranges[0] = {-40, 0, 1, 1.0};
    d.paths[1].ranges[1] = {-10, 20, 1, 1.0};
    for (SimDetectorRange& r : d.paths[1].ranges) r.gain = peakTop / d.reading(r, r.stopDbm);
    for (int p = 0; p < 2; ++p) {
        d.paths[p].calFactors.clear();
        for (const SimCalFactor& c : calFactorTable(5 + p, 20)) d.paths[p].calFactors.push_back(c);
        d.paths[p].fdlcKHz = {50000, 6000000, 18000000};
        d.paths[p].fdlcCorrection = static_cast<uint16_t>(16384 + 64 * p);
        for (int r = 0; r < 2; ++r) d.pathTc[p][r] = tcTable(0, d.paths[p].ranges[r].points(), -1000 * (r + 1));
    }
    d.zeroTc[0] = {-300, 12, 0, 0, 0};
    d.zeroTc[1] = {-200, 8, 0, 0, 0};
    for (int s = 0; s < 3; ++s) {
        d.bandwidth[s].delay = static_cast<uint16_t>(8 + s);
        for (int i = 0; i < 16; ++i) d.bandwidth[s].coeffs.push_back((i - 8) * 1000 * (s + 1));
    }
    d.videoFreqStep = 1000000;
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 32; ++i) {
            d.videoMagnitude[r].push_back(static_cast<int16_t>(8192 - 40 * i - r));
            d.videoPhase[r].push_back(static_cast<int16_t>(-3 * i));
        }
    d.maxUsableDbm = 20;
    d.minUsableDbm = -60;
    d.bandwidthKHz = 30000;
    autoFilter(d, {-40, -30});
    return d;
}

SensorDescription simDorritSensor() {
    SensorDescription d;
    d.family = SimSensorFamily::Dorrit;
    d.format = 5;
    d.model = "T4130A";
    d.serial = "MY6006";
    d.tracking = "TRK-006130";
    d.calPlace = "LAB3";
    d.calDate = "20260920";
    d.revMajor = 3;
    d.rangeCount = 1;
    setFactoryItems(d, kTableItems);
    // The law (platform/dorrit_law.md; chosen): S = 800 V/W x (1 - 0.004 (dBV
    // + 20)) x (1 + 0.2 (vTherm - 1.25 V)) x (1 - 0.01 (GHz - 0.05)), linear
    // in each axis, so the coefficients are its values at the knots' Greville
    // points and the spline gives it exactly (to the 2^-13 steps).
    SimSpline& s = d.spline;
    const int num[3] = {6, 3, 3}, order[3] = {4, 2, 2};
    for (int a = 0; a < 3; ++a) {
        s.num[a] = num[a];
        s.order[a] = order[a];
    }
    for (int i = 0; i < num[0] + order[0]; ++i) s.dBVKnots.push_back(static_cast<int16_t>((-84 + 12 * i) * 64));
    s.tempKnots = {4096, 8192, 20480, 32768, 40960};   // 0.25, 0.5, 1.25, 2.0, 2.5 V
    s.freqKnotsKHz = {10000, 50000, 6000000, 18000000, 20000000};
    auto greville = [](const std::vector<double>& t, int k, int i) {
        double g = 0;
        for (int j = i + 1; j < i + k; ++j) g += t[size_t(j)];
        return g / (k - 1);
    };
    std::vector<double> tD, tT, tF;
    for (int16_t k : s.dBVKnots) tD.push_back(k / 64.0);
    for (uint16_t k : s.tempKnots) tT.push_back(k / 16384.0);
    for (uint32_t k : s.freqKnotsKHz) tF.push_back(k / 1e6);   // GHz
    for (int z = 0; z < num[2]; ++z)
        for (int y = 0; y < num[1]; ++y)
            for (int x = 0; x < num[0]; ++x) {
                const double S = 800.0 * (1.0 - 0.004 * (greville(tD, order[0], x) + 20.0)) *
                                 (1.0 + 0.2 * (greville(tT, order[1], y) - 1.25)) *
                                 (1.0 - 0.01 * (greville(tF, order[2], z) - 0.05));
                s.coeffs.push_back(static_cast<int32_t>(std::lround(S * 8192.0)));
            }
    // DC data (volts x 2^23, the auto-zero error x 2^31, degrees x 2^21):
    // no zero drift and no auto-zero error (chosen), the calibration source
    // 1.0 V + 0.01 V per thermistor volt, the reference 2.048 V, and the
    // thermistor's degrees as a cubic of its volts (fitted over 0..70 C to
    // the head's thermistor, within 0.25 C from 10 to 60 C).
    d.dcData[1][0] = 8388608;
    d.dcData[1][1] = 83886;
    d.dcData[4][0] = 17179869;
    const int32_t degrees[4] = {244168370, -272755598, 135726903, -32272163};
    for (int c = 0; c < 4; ++c) d.dcData[6][c] = degrees[c];
    d.bandwidthKHz = 100000;
    d.videoFreqStep = 2000000;
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 16; ++i) {
            d.videoMagnitude[r].push_back(static_cast<int16_t>(8192 - 100 * i));
            d.videoPhase[r].push_back(static_cast<int16_t>(-5 * i));
        }
    for (int k = 0; k < 3; ++k) {
        d.bandwidth[k].delay = static_cast<uint16_t>(4 + k);
        for (int i = 0; i < 8; ++i) d.bandwidth[k].coeffs.push_back(i * 500 - 2000);
    }
    autoFilter(d, {-35});
    return d;
}
