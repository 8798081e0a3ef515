// The measurement engine of the simulated acquisition board's DSP: the
// settings last received, one capture of the board's sample input, and the
// gate results the host asks for.  Every definition it applies is written
// down in dap_engine.md, so that tests compute expected results on their own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// One 10 ns sample of a board's peak path: the high-gain and low-gain 14-bit
// codes and the head's sensor range (0 lower, 1 upper).
struct DapSample {
    int16_t hiCode = 0;
    int16_t loCode = 0;
    uint8_t range = 0;
};
// The board's input: the sample at sample index n of the board's time
// (n x 10 ns); a capture evaluates it for the samples it needs.
using DapInput = std::function<DapSample(uint64_t n)>;

class DapEngine {
public:
    static constexpr float NO_RESULT = -9.91e37f;
    // The gate results in the order of the reply record.
    using GateResult = std::array<float, 8>;   // peak, peakHold, min, minHold, ave, stopPower, peakToAverage, startPower

    // Takes a setting message; false when the engine has no use for the type.
    bool take(uint32_t type, const std::vector<uint32_t>& payload);
    // Captures `captureSamples()` samples from sample index `first` and
    // measures them.
    void capture(const DapInput& input, uint64_t first);
    uint32_t captureSamples() const { return totalCapture_; }
    GateResult gate(int n) const { return results_[size_t(n)]; }
    // The raw statistics of range r (0 lower, 1 upper) of the last capture:
    // mean, variance (as float bits) and out of range, in reply order.
    std::array<uint32_t, 3> raw(int r) const { return raw_[size_t(r)]; }
    // The power of one sample under the present settings.
    float power(const DapSample& s) const;
    // The sample's fraction of full scale, gain-corrected when that applies.
    float fraction(const DapSample& s) const;

private:
    void resetHolds();

    uint32_t totalCapture_ = 0;
    std::array<std::array<uint32_t, 2>, 4> gates_{};   // start, stop
    bool applyCorrections_ = false;
    float ratio_ = 1.0f;
    std::array<int32_t, 4> offsets_{};   // lower hi, lower lo, upper hi, upper lo
    bool v2pOn_ = true;
    std::vector<float> v2p_;             // 2 x 5 x 65, empty until loaded
    std::array<GateResult, 4> results_{};
    std::array<bool, 4> held_{};
    std::array<std::array<uint32_t, 3>, 2> raw_{};
};
