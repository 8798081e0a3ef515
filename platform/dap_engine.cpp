#include "platform/dap_engine.h"

#include "platform/dap_ccdf.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

namespace {

constexpr uint32_t H_TRACE = 0x1011, H_VIDEO_AVERAGE = 0x1012, H_FILTER_INFO = 0x101A, H_COEF = 0x101D,
                   H_FAST_SIZE = 0x1026, H_TRACE_REF = 0x1027, H_TRACE_INST = 0x1028, H_MERGE = 0x1029,
                   H_MERGE_TEST = 0x102F, H_DISP_TRACE = 0x1036, H_TRANSITIONS = 0x103D, H_BIG_TRACE = 0x103E,
                   H_FAST_BUFF = 0x103F, H_DORRIT_ON = 0x1040, H_DORRIT_OFF = 0x1041, H_DORRIT = 0x1042,
                   H_INSTANTS = 0x1043;
constexpr uint32_t R_MERGE = 0x2001, R_DISP_TRACE = 0x2008, R_TRANSITIONS = 0x200D, R_BIG_TRACE = 0x200E,
                   R_DORRIT = 0x200F, R_FAST_BUFF = 0x2010, R_INSTANTS = 0x2011;
constexpr uint32_t kNaN = 0xFFFFFFFF;   // an invalid float word
constexpr uint32_t H_METER_RANGE = 0x1019, H_GATE_1 = 0x1009, H_GAIN = 0x100F, H_TRIGGER = 0x1010, H_V2P = 0x1014, H_V2P_ON = 0x1015,
                   H_V2P_OFF = 0x1016;

float asFloat(uint32_t w) { return std::bit_cast<float>(w); }

// The firmware's units: a range-ADC code is 2^17 of 2^-31 of full scale (its
// peak zeros and path offsets), and a sample's detector value, the input of
// its V2P tables, is (code x 2^17 - zero) / 32, 2^12 a high-gain code.  A
// sample's fraction x (no V2P: its power) counts 8192 high-gain codes, so its
// detector value is x x 2^25.
constexpr double kCodeUnits = 131072.0;
constexpr double kDetectorPerFraction = 33554432.0;

// A fraction's detector value: trunc(|x| x 2^25) with the sign of x, at most
// 2^31 - 1.
int32_t detectorValue(float x) {
    const double m = std::trunc(std::fabs(double(x)) * kDetectorPerFraction);
    const int64_t v = int64_t(std::min(m, 2147483647.0));
    return int32_t(x < 0 ? -v : v);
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
    } else if (type >= H_FILTER_INFO && type < H_FILTER_INFO + 3) {
        Filter& f = filters_[type - H_FILTER_INFO];
        f.selected = p[0] != 0;
        f.decimate = std::max<uint32_t>(p[1], 1);
        if (f.selected) active_ = int(type - H_FILTER_INFO);
        else if (active_ == int(type - H_FILTER_INFO)) active_ = -1;
    } else if (type >= H_COEF && type < H_COEF + 6) {
        const uint32_t k = type - H_COEF;
        filters_[k / 2].coef[k % 2].assign(p.begin(), p.end());
    } else if (type == H_VIDEO_AVERAGE) {
        videoAvg_ = asFloat(p[0]);
        averaged_ = false;
    } else if (type == H_TRACE) {
        trace_ = {int32_t(p[0]), p[1], p[2] != 0, asFloat(p[3]), asFloat(p[4]), p[7] != 0};
    } else if (type == H_TRACE_REF) {
        for (int i = 0; i < 3; ++i) ref_[i] = asFloat(p[size_t(i)]);
    } else if (type == H_TRACE_INST) {
        inst_ = asFloat(p[0]);
    } else if (type == H_FAST_SIZE) {
        fastSize_ = p[0];
        fast_.clear();
        fastReady_.clear();
    } else if (type == H_DORRIT_ON || type == H_DORRIT_OFF) {
        dorritOn_ = type == H_DORRIT_ON;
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

// In 2^-27 of full scale (the code times 2^13; chosen: the host multiplies
// the reading by 16 into the 2^-31 units of its raw zeros, in which a code
// is 2^17).
void DapEngine::takeDorritZero(int32_t hiCode, int32_t loCode) {
    if (!dorritOn_) return;
    zero_[0] = hiCode * (1 << 13);
    zero_[1] = loCode * (1 << 13);
}

// The selected filter over the samples' fractions (Q31 coefficients of the
// sample's range; samples before the first repeat it); with decimation D the
// output is computed at every D-th sample and held in between.
void DapEngine::videoFilter(const std::vector<uint8_t>& ranges) {
    if (active_ < 0) return;
    const Filter& f = filters_[size_t(active_)];
    const std::vector<float> x = p_;
    float held = 0.0f;
    for (size_t i = 0; i < x.size(); ++i) {
        if (i % f.decimate == 0) {
            const std::vector<int32_t>& c = f.coef[ranges[i]];
            if (c.empty()) {
                held = x[i];
            } else {
                double acc = 0;
                for (size_t k = 0; k < c.size(); ++k) acc += double(c[k]) * double(x[i >= k ? i - k : 0]);
                held = float(acc / 2147483648.0);
            }
        }
        p_[i] = held;
    }
}

// Video averaging over captures: each sample's power moves by the factor
// towards the new capture's (the first capture after INIT or a new factor
// starts the average).
void DapEngine::videoAverage() {
    if (videoAvg_ <= 0.0f || !averaged_ || average_.size() != p_.size()) {
        average_ = p_;
        averaged_ = true;
        return;
    }
    for (size_t i = 0; i < p_.size(); ++i) {
        average_[i] = average_[i] + videoAvg_ * (p_[i] - average_[i]);
        p_[i] = average_[i];
    }
}

namespace {

// The trace's samples (the whole capture when the trace parameters give
// none), counted from the trace's first sample.
std::span<const float> traceSamples(const std::vector<float>& p, int32_t start, uint32_t samples) {
    const size_t n = p.size(), first = size_t(std::max(start, 0));
    if (samples == 0 || first >= n) return p;
    return std::span<const float>(p).subspan(first, std::min<size_t>(samples, n - first));
}

// Point j of `length` over the samples s: the highest of its share of them
// (at least one sample).
float highestOf(const float* s, uint64_t span, uint64_t j, uint64_t length) {
    const uint64_t a = j * span / length, b = std::max((j + 1) * span / length, a + 1);
    return *std::max_element(s + a, s + b);
}

}  // namespace

// The display trace: `length` points over the trace's samples of the
// capture, each the highest power of its span, in watts or dBm, scaled to
// `height` when asked, behind the tag of its layout (length + height), by
// which the host's windows know the trace made for their own size.
std::vector<uint32_t> DapEngine::trace(uint32_t length, uint32_t height) const {
    std::vector<uint32_t> out{length + height};
    const uint64_t n = p_.size(), first = uint64_t(std::max(trace_.start, 0));
    const uint64_t span = first >= n ? 0 : std::min<uint64_t>(trace_.samples, n - first);
    if (span == 0) return out;
    for (uint64_t j = 0; j < length; ++j) {
        float v = highestOf(p_.data() + first, span, j, length);
        if (trace_.dBm) v = v > 0 ? float(10.0 * std::log10(double(v)) + 30.0) : -200.0f;
        if (!trace_.scaled) {
            out.push_back(std::bit_cast<uint32_t>(v));
            continue;
        }
        const float range = trace_.top - trace_.bottom;
        const double h = range != 0 ? std::round(double((v - trace_.bottom) / range) * double(height)) : 0.0;
        out.push_back(uint32_t(int32_t(std::clamp(h, 0.0, double(height)))));
    }
    return out;
}

// The next chunk of the long trace, from point 0 again when `first`:
// `length` points in watts over the trace's samples, each the highest power
// of its share; without a trace in the capture, its samples from the first,
// one a point (cut to the capture).
std::vector<uint32_t> DapEngine::bigTrace(bool first, uint32_t length, uint32_t transfer) {
    if (first) bigNext_ = 0;
    const uint64_t traceFirst = uint64_t(std::max(trace_.start, 0));
    const bool spread = trace_.samples != 0 && traceFirst < p_.size();
    const std::span<const float> s = traceSamples(p_, trace_.start, trace_.samples);
    const uint64_t end = spread ? length : std::min<uint64_t>(length, s.size());
    const uint64_t n = bigNext_ >= end ? 0 : std::min<uint64_t>(transfer, end - bigNext_);
    std::vector<uint32_t> words;
    for (uint64_t j = bigNext_; j < bigNext_ + n; ++j)
        words.push_back(std::bit_cast<uint32_t>(spread ? highestOf(s.data(), s.size(), j, length) : s[j]));
    bigNext_ += uint32_t(n);
    return words;
}

DapEngine::Fraction::Fraction(const DapEngine& e, bool fpgaCorrected)
    : plain_(fpgaCorrected || !e.applyCorrections_), gain_(e.ratio_ > 0.0f ? 1.0 / double(e.ratio_) : 1.0) {
    // The offsets in 2^-31 of full scale; the ratio, low over high gain, takes
    // the low-gain path to high-gain codes (none given: unit gain).
    for (size_t k = 0; k < 4; ++k) offset_[k] = double(e.offsets_[k]) / kCodeUnits;
}

float DapEngine::power(float x, int range) const {
    if (!v2pOn_ || v2p_.size() != 650) return x;
    return linearity(detectorValue(x), v2p_.data() + range * 325);
}

bool DapEngine::capture(const DapInput& input, uint64_t firstBlock, const DapFpgaSettings& fpga) {
    const uint32_t total = totalCapture_;
    // The capture's samples in one go (a block source gives them a block at
    // a time), then measured one by one with the settings held in locals.
    sampleAt_.resize(total);
    for (uint32_t i = 0; i < total; ++i) sampleAt_[i] = fpga.sampleOfBlock(firstBlock + i);
    samples_.resize(total);
    dapInputSamples(input, sampleAt_.data(), total, samples_.data());
    std::vector<float>& p = p_;
    p.resize(total);
    std::vector<uint8_t> ranges(total);
    double sum[2] = {0, 0}, squares[2] = {0, 0};
    uint32_t count[2] = {0, 0}, over[2] = {0, 0};
    // Raw values in 2^-31 of full scale.
    auto addRaw = [&](int k, double v, int code) {
        sum[k] += v;
        squares[k] += v * v;
        ++count[size_t(k)];
        if (code >= 8191 || code <= -8192) over[k] = 1;
    };
    DapPathChooser paths(fpga);
    const DapFpgaOutput output(fpga);
    const Fraction toFraction(*this, fpga.correction);
    const bool autoRange = fpga.autoRange;
    outputs_.resize(total);
    linkWords_.resize(total);
    codeWords_.resize(total);
    const DapSample* in = samples_.data();
    int32_t* outputs = outputs_.data();
    uint32_t* links = linkWords_.data();
    uint16_t* codes = codeWords_.data();
    float* fractions = p.data();
    uint8_t* rangeOf = ranges.data();
    Extreme lo, hi;
    for (uint32_t i = 0; i < total; ++i) {
        const DapSample s = in[i];
        const int path = paths.next(s);
        const int32_t y = output(s, path);
        outputs[i] = y;
        const int r = s.range ? 1 : 0;
        links[i] = (uint32_t(y) & 0x7FFFFFF) | uint32_t(path) << 30 | uint32_t(r) << 31;
        const float x = toFraction(s, path, y);
        fractions[i] = x;
        rangeOf[i] = uint8_t(r);
        if (autoRange) {   // detector values
            addRaw(r, double(x) * kDetectorPerFraction, path ? s.loCode : s.hiCode);
        } else {   // calibration data: both paths' codes of every sample
            addRaw(0, double(s.hiCode) * kCodeUnits, s.hiCode);
            addRaw(1, double(s.loCode) * kCodeUnits, s.loCode);
        }
        const int code = path ? s.loCode : s.hiCode;
        codes[i] = dapCcdfCodeWord(s, path);
        const Extreme e{uint16_t((code & 0x3FFF) | path << 14 | r << 15), y};
        if (i == 0 || y < lo.output) lo = e;
        if (i == 0 || y > hi.output) hi = e;
    }
    if (total > 0) min_ = lo, max_ = hi;
    videoFilter(ranges);
    // A sample's power depends on its fraction and range alone: a run of
    // equal samples takes it once.
    float lastIn = 0.0f, lastOut = 0.0f;
    int lastRange = -1;
    for (uint32_t i = 0; i < total; ++i) {
        if (ranges[i] != lastRange || std::bit_cast<uint32_t>(p[i]) != std::bit_cast<uint32_t>(lastIn)) {
            lastIn = p[i], lastRange = ranges[i];
            lastOut = power(lastIn, lastRange);
        }
        p[i] = lastOut;
    }
    videoAverage();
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
        res[6] = peak > 0 && ave > 0 ? float(double(peak) / double(ave)) : 0.0f;   // a ratio, as the gates' powers are watts
        res[7] = p[start];
        held_[g] = true;
    }
    if (fastSize_ == 0) return true;
    const GateResult& g1 = results_[0];
    for (float f : {g1[0], g1[4], g1[6]}) fast_.push_back(std::bit_cast<uint32_t>(f));
    if (fast_.size() < size_t(fastSize_) * 3) return false;
    fastReady_ = std::move(fast_);
    fast_.clear();
    return true;
}

namespace {

// Times (in samples from the capture's start, linearly interpolated) at
// which p crosses `level` upwards (rising) or downwards, within [a, b).
std::vector<float> crossings(std::span<const float> p, size_t a, size_t b, float level, bool rising) {
    std::vector<float> t;
    for (size_t i = a + 1; i < b; ++i) {
        const float p0 = p[i - 1], p1 = p[i];
        const bool hit = rising ? p0 < level && p1 >= level : p0 > level && p1 <= level;
        if (hit) t.push_back(float(double(i - 1) + double(level - p0) / double(p1 - p0)));
    }
    return t;
}

uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

}  // namespace

std::vector<uint32_t> DapEngine::transitions() const {
    std::vector<uint32_t> w(103, 0);
    const std::span<const float> p = traceSamples(p_, trace_.start, trace_.samples);
    const size_t a = 0, b = p.size();
    for (int e = 0; e < 20; ++e) w[size_t(12 + 4 * e)] = kNaN;
    for (int k = 0; k < 10; ++k) w[size_t(93 + k)] = kNaN;
    w[92] = bitsOf(float(b));
    if (a >= b) return w;
    float hi = p[a], lo = p[a];
    for (size_t i = a; i < b; ++i) hi = std::max(hi, p[i]), lo = std::min(lo, p[i]);
    const float mid0 = lo + (hi - lo) / 2.0f;
    std::vector<float> upper, lower;
    for (size_t i = a; i < b; ++i) (p[i] >= mid0 ? upper : lower).push_back(p[i]);
    auto median = [](std::vector<float>& v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    double upSum = 0, upSq = 0;
    for (float v : upper) upSum += v, upSq += double(v) * v;
    const float upperAve = median(upper);
    const float lowerAve = lower.empty() ? lo : median(lower);
    const size_t up = upper.size();
    const float size = upperAve - lowerAve;
    const float L = lowerAve + ref_[0] / 100.0f * size, U = lowerAve + ref_[1] / 100.0f * size,
                M = lowerAve + ref_[2] / 100.0f * size;
    const double mean = upSum / double(up);
    w[0] = bitsOf(upperAve), w[1] = bitsOf(lowerAve), w[2] = bitsOf(float(upSq / double(up) - mean * mean));
    w[3] = bitsOf(0.0f), w[4] = bitsOf(size), w[5] = bitsOf(L), w[6] = bitsOf(M), w[7] = bitsOf(U);
    const std::vector<float> mr = crossings(p, a, b, M, true), mf = crossings(p, a, b, M, false);
    const std::vector<float> lr = crossings(p, a, b, L, true), ur = crossings(p, a, b, U, true);
    const std::vector<float> uf = crossings(p, a, b, U, false), lf = crossings(p, a, b, L, false);
    // An edge: its duration, its lower and upper crossings (the last of the
    // near level before its mid crossing, the first of the far level after
    // it) and its mid crossing.
    auto edges = [](const std::vector<float>& mids, const std::vector<float>& before,
                    const std::vector<float>& after, bool falling, uint32_t* out, uint32_t* found, double* total) {
        for (float tm : mids) {
            if (*found == 10) break;
            auto nb = std::upper_bound(before.begin(), before.end(), tm);
            auto na = std::lower_bound(after.begin(), after.end(), tm);
            if (nb == before.begin() || na == after.end()) continue;
            const float t0 = *(nb - 1), t1 = *na;
            uint32_t* e = out + 4 * *found;
            e[0] = bitsOf(t1 - t0), e[1] = bitsOf(falling ? t1 : t0), e[2] = bitsOf(falling ? t0 : t1);
            e[3] = bitsOf(tm);
            *total += double(t1 - t0);
            ++*found;
        }
    };
    uint32_t rising = 0, falling = 0;
    double riseTotal = 0, fallTotal = 0;
    edges(mr, lr, ur, false, &w[12], &rising, &riseTotal);
    edges(mf, uf, lf, true, &w[52], &falling, &fallTotal);
    w[8] = bitsOf(rising ? float(riseTotal / rising) : 0.0f);
    w[9] = bitsOf(falling ? float(fallTotal / falling) : 0.0f);
    w[10] = rising, w[11] = falling;
    // Pulse durations: from each rising mid crossing to the next falling one.
    size_t k = 0;
    for (float tr : mr) {
        if (k == 10) break;
        auto f = std::upper_bound(mf.begin(), mf.end(), tr);
        if (f == mf.end()) break;
        w[93 + k++] = bitsOf(*f - tr);
    }
    return w;
}

// Crossings, either way, of the instant level (the mid reference between
// the trace's lowest and highest power when none was sent), in time order.
std::vector<uint32_t> DapEngine::instants() const {
    std::vector<uint32_t> w(22, kNaN);
    const std::span<const float> p = traceSamples(p_, trace_.start, trace_.samples);
    const size_t a = 0, b = p.size();
    w[0] = 0;
    if (a >= b) return w;
    float level = inst_;
    if (level <= 0.0f) {
        float hi = p[a], lo = p[a];
        for (size_t i = a; i < b; ++i) hi = std::max(hi, p[i]), lo = std::min(lo, p[i]);
        level = lo + ref_[2] / 100.0f * (hi - lo);
    }
    std::vector<float> t = crossings(p, a, b, level, true), f = crossings(p, a, b, level, false);
    t.insert(t.end(), f.begin(), f.end());
    std::sort(t.begin(), t.end());
    const size_t n = std::min<size_t>(t.size(), 21);
    w[0] = uint32_t(n);
    for (size_t i = 0; i < n; ++i) w[1 + i] = bitsOf(t[i]);
    return w;
}

// The filter merge: the loaded coefficients scaled to unit DC gain in Q31
// (2^31 - 1 in all); the test request gives an 8-tap moving average.
std::vector<uint32_t> DapEngine::merged(int filter, int range) const {
    if (filter < 0) return std::vector<uint32_t>(8, 1u << 28);
    const std::vector<int32_t>& c = filters_[size_t(filter)].coef[range];
    double sum = 0;
    for (int32_t v : c) sum += v;
    if (c.empty() || sum == 0) return {0x7FFFFFFF};
    std::vector<uint32_t> out;
    for (int32_t v : c) out.push_back(uint32_t(int32_t(std::llround(double(v) * 2147483647.0 / sum))));
    return out;
}

bool DapEngine::answer(uint32_t type, const std::vector<uint32_t>& p, uint32_t* replyType, std::vector<uint32_t>* words) {
    if (type == H_DISP_TRACE) {
        *replyType = R_DISP_TRACE, *words = trace(p[1], p[2]);
    } else if (type == H_TRANSITIONS) {
        *replyType = R_TRANSITIONS, *words = transitions();
    } else if (type == H_INSTANTS) {
        *replyType = R_INSTANTS, *words = instants();
    } else if (type == H_FAST_BUFF) {
        *replyType = R_FAST_BUFF;
        *words = fastReady_.empty() ? fast_ : fastReady_;
        (fastReady_.empty() ? fast_ : fastReady_).clear();
    } else if (type == H_DORRIT) {
        *replyType = R_DORRIT, *words = {uint32_t(zero_[0]), uint32_t(zero_[1])};
    } else if (type >= H_MERGE && type <= H_MERGE_TEST) {
        const uint32_t k = type - H_MERGE;
        *replyType = R_MERGE, *words = type == H_MERGE_TEST ? merged(-1, 0) : merged(int(k / 2), int(k % 2));
    } else if (type == H_BIG_TRACE) {
        *replyType = R_BIG_TRACE, *words = bigTrace(p[0] != 0, p[1], p[2]);
    } else {
        return false;
    }
    return true;
}
