#include "platform/dap_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr uint32_t H_METER_RANGE = 0x1019, H_GATE_1 = 0x1009, H_GAIN = 0x100F, H_TRIGGER = 0x1010, H_V2P = 0x1014, H_V2P_ON = 0x1015,
                   H_V2P_OFF = 0x1016;

float asFloat(uint32_t w) { return std::bit_cast<float>(w); }

// The Q31 fraction of a float: trunc(|f| x 2^31) with the sign of f.
int32_t floatToQ31(float f) {
    const double m = std::trunc(std::fabs(double(f)) * 2147483648.0);
    const int64_t v = int64_t(std::min(m, 2147483647.0));
    return int32_t(f < 0 ? -v : v);
}

// The segmented linearity table of one range (5 segments of 65 points).
float linearity(int32_t x, const float* t) {
    auto T = [t](int seg, int idx) { return t[seg * 65 + idx]; };
    const float deltaY = T(0, 2) - T(0, 1);
    if (x <= 0x1FFFF) return float(double(x) / 2147483648.0) * (deltaY * 16384.0f) + (T(0, 1) - deltaY);
    uint32_t seg = 0x60000000, idx = 0x7E000000, frac = 0x01FFFFFF;
    int idxShift = 25, fracShift = 6, k = 0;
    while (k <= 3 && (uint32_t(x) & seg) == 0) {
        ++k;
        seg >>= 2, idx >>= 2, frac >>= 2;
        idxShift -= 2, fracShift += 2;
    }
    const int index = int((uint32_t(x) & idx) >> idxShift);
    const int segment = 4 - k;
    const float f = float(double(int32_t((uint32_t(x) & frac) << fracShift)) / 2147483648.0);
    return T(segment, index) + f * (T(segment, index + 1) - T(segment, index));
}

}  // namespace

bool DapEngine::take(uint32_t type, const std::vector<uint32_t>& p) {
    if (type >= H_GATE_1 && type < H_GATE_1 + 4) {
        gates_[type - H_GATE_1] = {p[0], p[1]};
        resetHolds();
    } else if (type == H_GAIN) {
        applyCorrections_ = p[0] != 0;
        ratio_ = asFloat(p[1]);
        for (int i = 0; i < 4; ++i) offsets_[size_t(i)] = int32_t(p[size_t(2 + i)]);
    } else if (type == H_TRIGGER) {
        totalCapture_ = std::min<uint32_t>(p[1], 1u << 20);   // the ZBT RAM's words
    } else if (type == H_V2P) {
        v2p_.resize(p.size());
        for (size_t i = 0; i < p.size(); ++i) v2p_[i] = asFloat(p[i]);
    } else if (type == H_METER_RANGE) {
        meterRange_ = p[0];
    } else if (type == H_V2P_ON || type == H_V2P_OFF) {
        v2pOn_ = type == H_V2P_ON;
    } else {
        return false;
    }
    return true;
}

void DapEngine::resetHolds() { held_ = {}; }

float DapEngine::fraction(const DapSample& s, int path, int32_t output, bool fpgaCorrected) const {
    if (fpgaCorrected || !applyCorrections_) return float(output) / 8192.0f;
    const size_t r = s.range ? 1 : 0;
    if (path == 0) return float(int32_t(s.hiCode) - offsets_[2 * r]) / 8192.0f;
    return float(int32_t(s.loCode) - offsets_[2 * r + 1]) * ratio_ / 8192.0f;
}

float DapEngine::power(float x, int range) const {
    if (!v2pOn_ || v2p_.size() != 650) return x;
    return linearity(floatToQ31(x), v2p_.data() + range * 325);
}

void DapEngine::capture(const DapInput& input, uint64_t firstBlock, const DapFpgaSettings& fpga) {
    std::vector<float> p(totalCapture_);
    double sum[2] = {0, 0}, squares[2] = {0, 0};
    uint32_t count[2] = {0, 0}, over[2] = {0, 0};
    DapPathChooser paths(fpga);
    outputs_.resize(totalCapture_);
    for (uint32_t i = 0; i < totalCapture_; ++i) {
        const DapSample s = input ? input(fpga.sampleOfBlock(firstBlock + i)) : DapSample{};
        const int path = paths.next(s);
        const int32_t y = dapFpgaOutput(s, path, fpga);
        outputs_[i] = y;
        const int r = s.range ? 1 : 0;
        const float x = fraction(s, path, y, fpga.correction);
        p[i] = power(x, r);
        sum[r] += x;
        squares[r] += double(x) * double(x);
        ++count[size_t(r)];
        const int code = path ? s.loCode : s.hiCode;
        if (code >= 8191 || code <= -8192) over[r] = 1;
        const Extreme e{uint16_t((code & 0x3FFF) | path << 14 | r << 15), y};
        if (i == 0 || y < min_.output) min_ = e;
        if (i == 0 || y > max_.output) max_ = e;
    }
    for (int r = 0; r < 2; ++r) {
        const double mean = count[r] ? sum[r] / count[r] : 0.0;
        const double var = count[r] ? squares[r] / count[r] - mean * mean : 0.0;
        raw_[size_t(r)] = {std::bit_cast<uint32_t>(float(mean)), std::bit_cast<uint32_t>(float(var)), over[r]};
    }
    for (size_t g = 0; g < 4; ++g) {
        GateResult& res = results_[g];
        const uint32_t start = gates_[g][0], stop = std::min(gates_[g][1], totalCapture_);
        if (start >= stop) {
            res.fill(NO_RESULT);
            held_[g] = false;
            continue;
        }
        float peak = p[start], low = p[start];
        double sum = 0;
        for (uint32_t i = start; i < stop; ++i) {
            peak = std::max(peak, p[i]);
            low = std::min(low, p[i]);
            sum += p[i];
        }
        const float ave = float(sum / double(stop - start));
        res[0] = peak;
        res[1] = held_[g] ? std::max(res[1], peak) : peak;
        res[2] = low;
        res[3] = held_[g] ? std::min(res[3], low) : low;
        res[4] = ave;
        res[5] = p[stop - 1];
        res[6] = peak > 0 && ave > 0 ? float(10.0 * std::log10(double(peak) / double(ave))) : 0.0f;
        res[7] = p[start];
        held_[g] = true;
    }
}
