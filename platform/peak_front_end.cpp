#include "platform/peak_front_end.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t CAL_DAC_ZERO = 32800;
constexpr uint32_t CAL_ADC_POSITIVE = 1u << 29;   // the converter's sign bit: set for 0 V and above
constexpr int F_START = 32500, H_START = 2100, L_START = 900;
constexpr int AMP_N_BIT = 1, CAL_CONNECT_N_BIT = 3, ZERO_BIT = 7;

int16_t code(double v) { return int16_t(std::clamp(std::lround(v), -8192l, 8191l)); }
bool bit(uint16_t word, int n) { return ((word >> n) & 1) != 0; }
double calSteps(const MbChannelOutputs& o) { return double(o.rangeCalPositive) - double(CAL_DAC_ZERO); }

}  // namespace

void PeakFrontEnd::outputsChanged(const MbChannelOutputs& o) {
    std::lock_guard<std::mutex> g(lock_);
    outputs_ = o;
}

uint32_t PeakFrontEnd::calAdcWord() {
    std::lock_guard<std::mutex> g(lock_);
    constexpr double SCALE = 536870912.0;   // 2^29: the word's fraction bits
    const double f = std::clamp(calSteps(outputs_) / 65536.0, -0.5, 1.0 - 1.0 / SCALE);
    const int32_t k = int32_t(std::lround(f * SCALE));
    return k >= 0 ? (CAL_ADC_POSITIVE | uint32_t(k)) : uint32_t(k) & (CAL_ADC_POSITIVE - 1);
}

DapSample PeakFrontEnd::sample(uint64_t n) const {
    PeakFrontEndSettings s = settings();
    const bool pulse = s.testPulse.on() && s.testPulse.high(n);
    return codes(s.detector + (pulse ? s.testPulseLevel : 0.0), s.range);
}

DapLine PeakFrontEnd::analogTrigger() const {
    PeakFrontEndSettings s = settings();
    return s.testPulse.on() ? s.testPulse.triggerLine() : DapLine();
}

DapSample PeakFrontEnd::codes(double detector, uint8_t range, double beyondZero) const {
    std::lock_guard<std::mutex> g(lock_);
    const MbChannelOutputs& o = outputs_;
    const PeakFrontEndSettings& s = settings_;
    double v = detector;
    if (!bit(o.meterLatch, AMP_N_BIT) && !bit(o.meterLatch, CAL_CONNECT_N_BIT))
        v = calSteps(o) * s.calCodeGain;
    else if (bit(o.meterLatch, ZERO_BIT))
        v = beyondZero;
    else
        v += beyondZero;
    const double e = s.frontEndOffset + (int(o.inputOffsetDac) - F_START);
    return DapSample{code(v + e + s.hiOffset + (int(o.highGainDac) - H_START)),
                     code((v + e) / s.ratio + s.loOffset + (int(o.lowGainDac) - L_START)), range};
}

void PeakFrontEnd::set(const PeakFrontEndSettings& s) {
    std::lock_guard<std::mutex> g(lock_);
    settings_ = s;
}

PeakFrontEndSettings PeakFrontEnd::settings() const {
    std::lock_guard<std::mutex> g(lock_);
    return settings_;
}
