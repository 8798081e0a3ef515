// The measurement engine of the simulated acquisition board's DSP: the
// settings last received, one capture of the board's sample input, and the
// gate results the host asks for.  Every definition it applies is written
// down in dap_engine.md, so that tests compute expected results on their own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/dap_fpga.h"

class DapEngine {
public:
    static constexpr float NO_RESULT = -9.91e37f;
    // The gate results in the order of the reply record.
    using GateResult = std::array<float, 8>;   // peak, peakHold, min, minHold, ave, stopPower, peakToAverage (peak / ave), startPower

    // Takes a setting message; false when the engine has no use for the type.
    bool take(uint32_t type, const std::vector<uint32_t>& payload);
    // Captures `captureSamples()` of the FPGA's samples from its block
    // `firstBlock` (decimation) and measures them.
    // True: the capture ends a measurement (always, except while fast mode
    // collects its buffer).
    bool capture(const DapInput& input, uint64_t firstBlock, const DapFpgaSettings& fpga);
    // An INIT: video averaging starts again.
    void start() { averaged_ = false; }
    // Answers a request: false when the engine has no reply for the type.
    bool answer(uint32_t type, const std::vector<uint32_t>& payload, uint32_t* replyType, std::vector<uint32_t>* words);
    // The power of each sample of the last capture, as the gates saw it.
    const std::vector<float>& powers() const { return p_; }
    uint32_t captureSamples() const { return totalCapture_; }
    GateResult gate(int n) const { return results_[size_t(n)]; }
    // The raw statistics of range r (0 lower, 1 upper) of the last capture:
    // mean, variance (as float bits, in units of 2^-31 of full scale and
    // their square) and out of range, in reply order.  With meter
    // auto-ranging off (calibration data) r is the gain path instead.
    std::array<uint32_t, 3> raw(int r) const { return raw_[size_t(r)]; }
    // The gain path while meter auto-ranging is off: the DSP's meter range
    // (upper: the low-gain path).
    int fixedPath() const { return meterRange_ == 2 ? 1 : 0; }
    // The FPGA's dorrit auto-zero reading (its zero registers' mean codes),
    // kept for the dorrit zero reply while the DSP's zeroing is on.
    void takeDorritZero(int32_t hiCode, int32_t loCode);
    // The last capture's lowest and highest sample (by the FPGA's output) as
    // a hold word: raw code in bits 0-13, low-gain path bit 14, upper sensor
    // range bit 15.
    struct Extreme {
        uint16_t word = 0;
        int32_t output = 0;
    };
    Extreme captureMin() const { return min_; }
    // The FPGA's output of each sample of the last capture.
    const std::vector<int32_t>& outputs() const { return outputs_; }
    Extreme captureMax() const { return max_; }
    // The words the FPGA sent the DSP for the last capture, one a sample:
    // the output in bits 0-26, the low-gain path bit 30, the upper sensor
    // range bit 31.
    const std::vector<uint32_t>& linkWords() const { return linkWords_; }
    // The raw code of each sample of the last capture on its gain path: the
    // code in bits 0-13, the low-gain path bit 14 (what the CCDF memories count).
    const std::vector<uint16_t>& codeWords() const { return codeWords_; }

private:
    void resetHolds();
    // A sample's fraction of full scale (its power without V2P): its FPGA
    // output, or with the DSP's corrections its code less the path's offset,
    // the low-gain path through the gain ratio.
    class Fraction {
    public:
        Fraction(const DapEngine& e, bool fpgaCorrected);
        float operator()(const DapSample& s, int path, int32_t output) const {
            if (plain_) return float(output) / 8192.0f;
            const size_t r = s.range ? 1 : 0;
            if (path == 0) return float((double(s.hiCode) - offset_[2 * r]) / 8192.0);
            return float((double(s.loCode) - offset_[2 * r + 1]) * gain_ / 8192.0);
        }

    private:
        bool plain_;
        double gain_;
        double offset_[4];   // codes: lower hi, lower lo, upper hi, upper lo
    };
    float power(float x, int range) const;
    void videoFilter(const std::vector<uint8_t>& ranges);
    void videoAverage();
    std::vector<uint32_t> trace(uint32_t length, uint32_t height) const;
    std::vector<uint32_t> bigTrace(bool first, uint32_t length, uint32_t transfer);
    std::vector<uint32_t> transitions() const;
    std::vector<uint32_t> instants() const;
    std::vector<uint32_t> merged(int filter, int range) const;

    struct Filter {
        bool selected = false;
        uint32_t decimate = 1;
        std::vector<int32_t> coef[2];   // lower, upper sensor range
    };
    struct Trace {
        int32_t start = 0;
        uint32_t samples = 0;
        bool dBm = false;
        float top = 0, bottom = 0;
        bool scaled = false;
    };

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
    uint32_t meterRange_ = 0;
    Extreme min_, max_;
    std::vector<int32_t> outputs_;
    std::vector<uint32_t> linkWords_;
    std::vector<uint16_t> codeWords_;
    std::vector<uint64_t> sampleAt_;    // capture scratch: the sample index of each
    std::vector<DapSample> samples_;    // and the input's sample there
    std::vector<float> p_, average_;
    std::array<Filter, 3> filters_{};
    int active_ = -1;                 // the selected filter, -1 none
    float videoAvg_ = 0.0f;
    bool averaged_ = false;
    Trace trace_;
    float ref_[3] = {10.0f, 90.0f, 50.0f};   // lower, upper, duration references (percent)
    float inst_ = 0.0f;
    uint32_t fastSize_ = 0;
    std::vector<uint32_t> fast_, fastReady_;   // collecting; the last full buffer
    bool dorritOn_ = false;
    int32_t zero_[2] = {0, 0};
    uint32_t bigNext_ = 0;
};
