#include "platform/pulse_train.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double SAMPLE_SECONDS = 10e-9;
constexpr double LONGEST_PERIOD = 10.0;   // chosen: seconds

uint64_t samples(double seconds) { return std::max<uint64_t>(1, uint64_t(std::llround(seconds / SAMPLE_SECONDS))); }

}  // namespace

bool SimPulseTrain::on() const { return period > 0; }

uint64_t SimPulseTrain::periodSamples() const { return on() ? samples(period) : 1; }

uint64_t SimPulseTrain::widthSamples() const { return on() ? std::min(samples(width), periodSamples()) : 1; }

double SimPulseTrain::duty() const { return double(widthSamples()) / double(periodSamples()); }

bool SimPulseTrain::high(uint64_t n) const { return !on() || n % periodSamples() < widthSamples(); }

DapLine SimPulseTrain::triggerLine() const {
    if (!on()) return nullptr;
    const uint64_t p = periodSamples(), w = widthSamples();
    return [p, w](uint64_t n) { return n % p < w; };
}

const char* simPulseTrainCheck(const SimPulseTrain& p) {
    if (p.period < 0 || p.period > LONGEST_PERIOD) return "pulse_period is 0 (CW) up to 10 s";
    if (p.period > 0 && !(p.width >= SAMPLE_SECONDS && p.width <= p.period))
        return "pulse_width is 10 ns up to the period";
    return nullptr;
}
