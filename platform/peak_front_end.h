// The analogue peak path of a measurement-board channel in front of its
// acquisition board's range ADC, driven by the motherboard's peak-path
// outputs (chosen design, no more than the gain-path calibration needs):
//
// - the path's input v, in high-gain codes: the calibration DAC while the
//   meter latch routes it in (amplifier enable and calibration connect both
//   low): (DAC code - 32800) x calCodeGain, the DAC code being the range
//   calibration DAC's positive data word; else 0 while the latch's zero bit
//   grounds the detector; else the detector (`detector`); plus, but for the
//   calibration DAC, what a head adds behind the zero switch (a dorrit
//   head's calibration source, `beyondZero`);
// - the input offset DAC F moves both paths: e = frontEndOffset + (F - 32500)
//   high-gain codes;
// - high-gain code = v + e + hiOffset + (H - 2100), low-gain code = (v + e) /
//   ratio + loOffset + (L - 900), H and L the high- and low-gain offset DACs,
//   rounded and held to the 14-bit range -8192 .. 8191.  Chosen: with the
//   DACs at their start values a grounded input sits near the bottom of
//   both ranges, at -7500 and -7400 codes (about -0.46 of full scale, beside
//   the firmware's peak zero before any zero of -1,000,000,000 of 2^-31), so
//   that the unipolar detector has the ranges' whole span above it;
// - the calibration ADC (5 V full scale) reads the calibration DAC, 5 V /
//   65536 a DAC code: a fraction (DAC code - 32800) / 65536 of its full
//   scale, as the converter's word: bit 29 set and the fraction x 2^29 below
//   it when the fraction is 0 or more, else the fraction x 2^29 in 29-bit
//   two's complement (bit 29 clear).  Chosen: 18.1 high-gain codes a DAC
//   code (the step the firmware's linearity sweep takes), so the path's
//   gains are 18.1 x 65536 / (16384 x 5) = 14.48 and 14.48 / 31 of full
//   scale a volt;
// - a test pulse source on the connector (`testPulse`, platform/pulse_train.h,
//   on the boards' sample clock): the detector gives `detector` +
//   `testPulseLevel` during each pulse (samples n with testPulse.high(n)) and
//   `detector` between them; the channel's internal analogue trigger
//   (dapSetAnalogTrigger) is high during each pulse, so its rising edge is a
//   pulse start.
// The sensor range of every sample is `range`.
//
// Laws a service test may set (`laws`, all off by default):
// - seeded noise on the board's samples (sample(n)): with h = splitmix64(
//   splitmix64(seed) + n) (splitmix64 as in platform/dap_engine.md,
//   modulo 2^64), u1 = ((h >> 32) + 0.5) / 2^32 and u2 = ((h mod 2^32) +
//   0.5) / 2^32, r = sqrt(-2 ln u1): the high-gain code gains r cos(2 pi
//   u2) x noiseHi x 16384 and the low-gain code r sin(2 pi u2) x noiseLo x
//   16384 codes before the rounding: independent Gaussian noise of rms
//   noiseHi and noiseLo of each path's full scale (16384 codes), the same
//   for the same sample n however often it is read;
// - a zero that moves from run to run: each time the latch grounds the
//   input (the zero bit set while the calibration DAC is not routed in,
//   from any other state) the grounding count k goes up by 1, and both
//   paths' codes gain D x 16384 codes, D = 0 before the first grounding,
//   +zeroDrift after an odd k and -zeroDrift after an even one.  The
//   firmware's peak zero grounds the input once for its zero reading and,
//   when it adjusts the offset DACs too (a zero set's first run), once
//   before that, so the zero readings of consecutive runs alternate
//   between +zeroDrift and -zeroDrift: over N runs (N even) their sample
//   standard deviation is zeroDrift x sqrt(N / (N - 1)) of full scale;
// - a quadratic nonlinearity of the fast path: the input v becomes
//   v' = v x (1 + nonlinearity x v / 16384) before the offsets (both paths).
// With them, high-gain code = v' + e + hiOffset + (H - 2100) + 16384 D +
// the high-gain noise and low-gain code = (v' + e) / ratio + loOffset +
// (L - 900) + 16384 D + the low-gain noise, rounded and held as above.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/dap_fpga.h"
#include "platform/motherboard.h"
#include "platform/pulse_train.h"
#include "platform/thread_safety.h"

struct PeakPathLaws {
    double noiseHi = 0.0;        // rms, a fraction of the high-gain full scale (16384 codes)
    double noiseLo = 0.0;        // rms, a fraction of the low-gain full scale
    uint64_t seed = 0;
    double zeroDrift = 0.0;      // a fraction of each path's full scale
    double nonlinearity = 0.0;   // q of v x (1 + q v / 16384)
};

struct PeakFrontEndSettings {
    double ratio = 31.0;             // high gain / low gain
    double calCodeGain = 18.1;       // high-gain codes per calibration-DAC code
    double frontEndOffset = 0.0;     // the input amplifier's own offset, high-gain codes
    double hiOffset = -7500.0;       // each path's own offset at the DACs' start values
    double loOffset = -7400.0;
    double detector = 0.0;           // the sensor's input, high-gain codes
    uint8_t range = 0;
    SimPulseTrain testPulse;         // off: no test pulse
    double testPulseLevel = 0.0;     // high-gain codes added during a pulse
    PeakPathLaws laws;
};

// Plugged into a channel as its front end (no sensor identifies), it follows
// the channel's outputs; `input` is the board's sample input.
class PeakFrontEnd : public MbSensorFrontEnd, public DapBlockSource {
public:
    explicit PeakFrontEnd(const PeakFrontEndSettings& s = PeakFrontEndSettings()) : settings_(s) {}
    void outputsChanged(const MbChannelOutputs& o) override;
    uint32_t calAdcWord() override;
    DapSample sample(uint64_t n = 0) const;
    // The codes of a detector input `detector` (high-gain codes) on sensor
    // range `range`, the other settings as set (without noise, which is the
    // board's samples'); `beyondZero` (high-gain codes) is added after the
    // zero switch, which does not ground it.
    DapSample codes(double detector, uint8_t range, double beyondZero = 0.0) const;
    // codes(detector[i], range, beyondZero) for each i into out, under one
    // hold of the lock.
    void codes(const double* detector, size_t count, uint8_t range, double beyondZero, DapSample* out) const;
    // sample(n[i]) for each i, the settings and outputs taken once, under
    // one hold of the lock.
    void samples(const uint64_t* n, size_t count, DapSample* out) const override;
    DapInput input() const { return DapBlockInput{this}; }
    // The internal analogue trigger of the test pulse (null while it is off).
    DapLine analogTrigger() const;
    void set(const PeakFrontEndSettings& s);
    PeakFrontEndSettings settings() const;

    // The times the latch has grounded the input (the moving zero's count).
    uint64_t groundings() const;

private:
    struct Noise {
        double hi = 0.0, lo = 0.0;   // codes
    };
    DapSample codesLocked(double detector, uint8_t range, double beyondZero, Noise noise) const DUO_REQUIRES(lock_);
    Noise noiseAt(uint64_t n) const DUO_REQUIRES(lock_);

    // The board's sampling and the motherboard's latch writes reach the
    // front end from different tasks and threads.
    mutable HostMutex lock_;
    PeakFrontEndSettings settings_ DUO_GUARDED_BY(lock_);
    MbChannelOutputs outputs_ DUO_GUARDED_BY(lock_);
    uint64_t groundings_ DUO_GUARDED_BY(lock_) = 0;
};
