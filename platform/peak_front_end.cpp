/*
 * Computes the high-gain and low-gain codes of a measurement channel from its settings and the
 * latest motherboard outputs. outputsChanged and set store those two states, and the sampling and
 * code calls pass them through codesLocked, the one place where the path's arithmetic is done.
 * Only sample and samples add noise. One lock guards settings, outputs and the grounding count,
 * and the private helpers expect it to be held already.
 */
#include "platform/peak_front_end.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "platform/splitmix64.h"

namespace {

constexpr uint32_t CAL_DAC_ZERO = 32800;
constexpr uint32_t CAL_ADC_POSITIVE = 1u << 29;   // the converter's sign bit: set for 0 V and above
constexpr int F_START = 32500, H_START = 2100, L_START = 900;
constexpr int AMP_N_BIT = 1, CAL_CONNECT_N_BIT = 3, ZERO_BIT = 7;

constexpr double FULL_SCALE = 16384.0;   // codes of either path's full scale

// Rounds first and clamps after, so 8191.6 becomes 8192 and then 8191. The clamp also keeps the
// narrowing to 16 bits from wrapping.
int16_t code(double v) { return int16_t(std::clamp(std::lround(v), -8192l, 8191l)); }
bool bit(uint16_t word, int n) { return ((word >> n) & 1) != 0; }
double calSteps(const MbChannelOutputs& o) { return double(o.rangeCalPositive) - double(CAL_DAC_ZERO); }
// Both signals are active low, so a latch word of 0 routes the calibration DAC in.
bool calRoutedIn(const MbChannelOutputs& o) {
    return !bit(o.meterLatch, AMP_N_BIT) && !bit(o.meterLatch, CAL_CONNECT_N_BIT);
}
bool grounded(const MbChannelOutputs& o) { return !calRoutedIn(o) && bit(o.meterLatch, ZERO_BIT); }

// The moving zero after k groundings, a fraction of full scale.
double drift(const PeakPathLaws& l, uint64_t k) {
    if (k == 0) return 0.0;
    return k % 2 == 1 ? l.zeroDrift : -l.zeroDrift;
}

}  // namespace

void PeakFrontEnd::outputsChanged(const MbChannelOutputs& o) {
    HostLock g(lock_);
    // Compares with the previous outputs, so it must come before they are overwritten. A repeated
    // notice of a grounded input does not count again.
    if (grounded(o) && !grounded(outputs_)) ++groundings_;
    outputs_ = o;
}

uint64_t PeakFrontEnd::groundings() const {
    HostLock g(lock_);
    return groundings_;
}

uint32_t PeakFrontEnd::calAdcWord() {
    HostLock g(lock_);
    constexpr double SCALE = 536870912.0;   // 2^29: the word's fraction bits
    // The upper limit is one step below 1, which keeps the fraction out of bit 29. DAC code 49184
    // gives 0.25 and the word 0x28000000; code 16416 gives -0.25 and 0x18000000.
    const double f = std::clamp(calSteps(outputs_) / 65536.0, -0.5, 1.0 - 1.0 / SCALE);
    const int32_t k = int32_t(std::lround(f * SCALE));
    return k >= 0 ? (CAL_ADC_POSITIVE | uint32_t(k)) : uint32_t(k) & (CAL_ADC_POSITIVE - 1);
}

DapSample PeakFrontEnd::sample(uint64_t n) const {
    HostLock g(lock_);
    const PeakFrontEndSettings& s = settings_;
    const bool pulse = s.testPulse.on() && s.testPulse.high(n);
    return codesLocked(s.detector + (pulse ? s.testPulseLevel : 0.0), s.range, 0.0, noiseAt(n));
}

void PeakFrontEnd::samples(const uint64_t* n, size_t count, DapSample* out) const {
    HostLock g(lock_);
    const PeakFrontEndSettings& s = settings_;
    const bool pulsing = s.testPulse.on();
    const uint64_t period = s.testPulse.periodSamples(), width = s.testPulse.widthSamples();
    if (s.laws.noiseHi == 0.0 && s.laws.noiseLo == 0.0) {
        // Without noise a sample is one of two: in a pulse or not.
        const DapSample between = codesLocked(s.detector + 0.0, s.range, 0.0, Noise{});
        const DapSample during = pulsing ? codesLocked(s.detector + s.testPulseLevel, s.range, 0.0, Noise{}) : between;
        // This pulse test has to agree with testPulse.high, which sample uses. Checking pulsing
        // first means the modulo is taken only when the source is on.
        for (size_t i = 0; i < count; ++i) out[i] = pulsing && n[i] % period < width ? during : between;
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const bool pulse = pulsing && n[i] % period < width;
        out[i] = codesLocked(s.detector + (pulse ? s.testPulseLevel : 0.0), s.range, 0.0, noiseAt(n[i]));
    }
}

DapLine PeakFrontEnd::analogTrigger() const {
    PeakFrontEndSettings s = settings();
    return s.testPulse.on() ? s.testPulse.triggerLine() : DapLine();
}

DapSample PeakFrontEnd::codes(double detector, uint8_t range, double beyondZero) const {
    HostLock g(lock_);
    return codesLocked(detector, range, beyondZero, Noise{});
}

// Comparing bit patterns treats 0.0 and -0.0 as different and a NaN as equal to itself, so a code
// is reused only for an identical input.
void PeakFrontEnd::codes(const double* detector, size_t count, uint8_t range, double beyondZero, DapSample* out) const {
    HostLock g(lock_);
    // The codes depend on the detector input alone here: a run of equal
    // inputs takes them once.
    for (size_t i = 0; i < count; ++i)
        out[i] = i > 0 && std::bit_cast<uint64_t>(detector[i]) == std::bit_cast<uint64_t>(detector[i - 1])
                     ? out[i - 1]
                     : codesLocked(detector[i], range, beyondZero, Noise{});
}

PeakFrontEnd::Noise PeakFrontEnd::noiseAt(uint64_t n) const {
    const PeakPathLaws& l = settings_.laws;
    if (l.noiseHi == 0.0 && l.noiseLo == 0.0) return Noise{};
    // The hash depends on the seed and n alone, so no generator state advances and block and
    // single reads agree.
    const uint64_t h = splitmix64(splitmix64(l.seed) + n);
    // The added half keeps u1 above 0, where the logarithm would be infinite.
    const double u1 = (double(h >> 32) + 0.5) / 4294967296.0;
    const double u2 = (double(h & 0xFFFFFFFFu) + 0.5) / 4294967296.0;
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double a = 2.0 * std::numbers::pi * u2;
    return Noise{r * std::cos(a) * l.noiseHi * FULL_SCALE, r * std::sin(a) * l.noiseLo * FULL_SCALE};
}

DapSample PeakFrontEnd::codesLocked(double detector, uint8_t range, double beyondZero, Noise noise) const {
    const MbChannelOutputs& o = outputs_;
    const PeakFrontEndSettings& s = settings_;
    double v = detector;
    if (calRoutedIn(o))
        v = calSteps(o) * s.calCodeGain;
    else if (bit(o.meterLatch, ZERO_BIT))
        v = beyondZero;
    else
        v += beyondZero;
    // Bends the input before any offset is added: a nonlinearity of 0.01 turns 8192 into 8232.96.
    v *= 1.0 + s.laws.nonlinearity * v / FULL_SCALE;
    const double e = s.frontEndOffset + (int(o.inputOffsetDac) - F_START);
    const double moved = drift(s.laws, groundings_) * FULL_SCALE;
    // Drift and noise are added after the division by the ratio, so the ratio does not shrink them
    // in the low path. With default settings, DACs at their start values and no grounding yet, a
    // detector input of 3100 gives -4400 and 3100 / 31 - 7400 = -7300.
    return DapSample{code(v + e + s.hiOffset + (int(o.highGainDac) - H_START) + moved + noise.hi),
                     code((v + e) / s.ratio + s.loOffset + (int(o.lowGainDac) - L_START) + moved + noise.lo), range};
}

void PeakFrontEnd::set(const PeakFrontEndSettings& s) {
    HostLock g(lock_);
    // The grounding count and outputs are kept, so the drift's sign carries on across a change of
    // settings.
    settings_ = s;
}

PeakFrontEndSettings PeakFrontEnd::settings() const {
    HostLock g(lock_);
    return settings_;
}
