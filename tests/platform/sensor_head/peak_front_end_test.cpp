// The settable laws of the measurement board's own peak front end (seeded
// noise, a zero that moves at each grounding, a quadratic fast path), each
// against its written law, their sensors.conf keys, and the defaults, which
// leave the codes as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/peak_front_end.h"
#include "platform/sensor_inputs.h"

namespace {

// Meter latch words of the firmware's calibration routes: amplifier enable
// (bit 1, low active), calibration connect (bit 3, low active), zero (bit 7).
constexpr uint16_t DISABLE_CAL = 0x0A, DO_ZERO = 0x8A, CAL_METER = 0x80;
constexpr double FULL_SCALE = 16384.0;

MbChannelOutputs outputs(uint16_t latch, uint32_t calDac = 32800) {
    MbChannelOutputs o;
    o.meterLatch = latch;
    o.inputOffsetDac = 32500;
    o.highGainDac = 2100;
    o.lowGainDac = 900;
    o.rangeCalPositive = calDac;
    return o;
}

PeakFrontEndSettings withLaws(const PeakPathLaws& l) {
    PeakFrontEndSettings s;
    s.laws = l;
    return s;
}

TEST(PeakFrontEndLaws, DefaultsLeaveTheCodesAsTheyWere) {
    PeakFrontEnd fe;
    struct Case {
        uint16_t latch;
        uint32_t calDac;
        double detector;
        int hi, lo;
    } cases[] = {
        {DISABLE_CAL, 32800, 1000.0, -6500, -7368},         // the detector: 1000 - 7500, 1000 / 31 - 7400
        {DO_ZERO, 32800, 1000.0, -7500, -7400},             // grounded
        {CAL_METER, 33522, 0.0, 5568, -6978},               // 722 steps of 18.1 codes
        {DO_ZERO, 32800, 0.0, -7500, -7400},                // grounded again: no moving zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latch);
        fe.outputsChanged(outputs(c.latch, c.calDac));
        PeakFrontEndSettings s;
        s.detector = c.detector;
        fe.set(s);
        for (uint64_t n : {0ull, 1ull, 123456789ull}) {
            const DapSample d = fe.sample(n);
            EXPECT_EQ(d.hiCode, c.hi) << n;
            EXPECT_EQ(d.loCode, c.lo) << n;
        }
    }
}

TEST(PeakFrontEndLaws, NoiseHasEachPathsRmsAndReplaysFromItsSeed) {
    PeakPathLaws l;
    l.noiseHi = 0.004;
    l.noiseLo = 0.002;
    l.seed = 7;
    PeakFrontEnd fe(withLaws(l)), again(withLaws(l));
    l.seed = 8;
    PeakFrontEnd other(withLaws(l));
    for (PeakFrontEnd* f : {&fe, &again, &other}) f->outputsChanged(outputs(DO_ZERO));
    constexpr int N = 200000;
    double hh = 0, ll = 0, hl = 0;
    int differ = 0;
    for (int i = 0; i < N; ++i) {
        const uint64_t n = uint64_t(i) * 7919u;   // any order of reading
        const DapSample d = fe.sample(n);
        const double h = d.hiCode + 7500.0, lo = d.loCode + 7400.0;
        hh += h * h;
        ll += lo * lo;
        hl += h * lo;
        const DapSample e = again.sample(n), f = fe.sample(n);
        ASSERT_TRUE(e.hiCode == d.hiCode && e.loCode == d.loCode && f.hiCode == d.hiCode) << n;
        differ += other.sample(n).hiCode != d.hiCode;
    }
    // rms of the rounded codes: sqrt(sigma^2 + 1/12)
    EXPECT_NEAR(std::sqrt(hh / N), std::hypot(0.004 * FULL_SCALE, std::sqrt(1.0 / 12)), 0.01 * 0.004 * FULL_SCALE);
    EXPECT_NEAR(std::sqrt(ll / N), std::hypot(0.002 * FULL_SCALE, std::sqrt(1.0 / 12)), 0.01 * 0.002 * FULL_SCALE);
    EXPECT_LT(std::fabs(hl / std::sqrt(hh * ll)), 0.01) << "the paths' noise is independent";
    EXPECT_GT(differ, N / 2) << "another seed, other noise";
    EXPECT_EQ(fe.codes(0.0, 0).hiCode, -7500) << "the codes of an input carry no noise";
}

TEST(PeakFrontEndLaws, TheZeroAlternatesAtEachGroundingOfTheInput) {
    PeakPathLaws l;
    l.zeroDrift = 0.01;   // 163.84 codes
    PeakFrontEnd fe(withLaws(l));
    struct Step {
        uint16_t latch;
        int groundings;
        int hi;   // the grounded input's high-gain code; the low-gain one moves as much
    } steps[] = {
        {DISABLE_CAL, 0, -7500},
        {DO_ZERO, 1, -7336},       // the offset adjustment of a first run
        {DISABLE_CAL, 1, -7336},
        {CAL_METER, 1, -7336},     // the gain ratio: the calibration DAC, no grounding
        {DISABLE_CAL, 1, -7336},
        {DO_ZERO, 2, -7664},       // its zero reading
        {DO_ZERO, 2, -7664},       // other outputs changed, still grounded
        {CAL_METER, 2, -7664},     // the next run's gain ratio
        {DO_ZERO, 3, -7336},       // grounded straight from the calibration DAC
        {DISABLE_CAL, 3, -7336},
        {DO_ZERO, 4, -7664},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.groundings);
        fe.outputsChanged(outputs(s.latch));
        EXPECT_EQ(fe.groundings(), uint64_t(s.groundings));
        const DapSample d = fe.codes(0.0, 0);   // the calibration DAC at its zero reads as grounded
        EXPECT_EQ(d.hiCode, s.hi);
        EXPECT_EQ(d.loCode, s.hi + 100);
    }
}

TEST(PeakFrontEndLaws, TheFastPathBendsQuadraticallyBeforeTheOffsets) {
    PeakPathLaws l;
    l.nonlinearity = 0.0004;
    PeakFrontEnd fe(withLaws(l));
    for (uint32_t calDac : {32700u, 32802u, 33400u, 40000u, 56500u}) {
        SCOPED_TRACE(calDac);
        fe.outputsChanged(outputs(CAL_METER, calDac));
        const double v = (double(calDac) - 32800.0) * 18.1;
        const double bent = v * (1.0 + 0.0004 * v / FULL_SCALE);
        const DapSample d = fe.sample(5);
        EXPECT_EQ(d.hiCode, std::clamp(std::lround(bent - 7500.0), -8192l, 8191l));
        EXPECT_EQ(d.loCode, std::clamp(std::lround(bent / 31.0 - 7400.0), -8192l, 8191l));
    }
}

// The keys of a channel without a head: numbers within their ranges, a
// whole seed; USB sockets have none.
TEST(PeakFrontEndLaws, SensorsConfKeys) {
    struct Case {
        const char* text;
        PeakPathLaws laws;
        const char* error;   // the start of the one error expected, or null
    } cases[] = {
        {"[A]\npeak_noise_high = 0.004\npeak_noise_low = 2e-3\npeak_seed = 9\npeak_zero_drift = 0.01\n"
         "peak_nonlinearity = -0.0004\n",
         {0.004, 0.002, 9, 0.01, -0.0004}, nullptr},
        {"[B]\npeak_noise_high = -0.1\n", {}, "sensors.conf line 2: peak_noise_high out of range"},
        {"[A]\npeak_zero_drift = 1.5\n", {}, "sensors.conf line 2: peak_zero_drift out of range"},
        {"[A]\npeak_nonlinearity = much\n", {}, "sensors.conf line 2: \"much\" is no number"},
        {"[B]\npeak_seed = 2.5\n", {}, "sensors.conf line 2: peak_seed is a whole number"},
        {"[A]\npeak_noise = 1\n", {}, "sensors.conf line 2: unknown key"},
        {"[C]\npeak_noise_high = 0.1\n", {}, "sensors.conf line 2: unknown key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimInputs in;
        std::vector<std::string> errors;
        sensorInputsParse(c.text, in, errors);
        const PeakPathLaws& l = in[size_t(c.text[1] - 'A')].peakLaws;
        EXPECT_EQ(l.noiseHi, c.laws.noiseHi);
        EXPECT_EQ(l.noiseLo, c.laws.noiseLo);
        EXPECT_EQ(l.seed, c.laws.seed);
        EXPECT_EQ(l.zeroDrift, c.laws.zeroDrift);
        EXPECT_EQ(l.nonlinearity, c.laws.nonlinearity);
        if (c.error == nullptr) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
        }
    }
}

}  // namespace
