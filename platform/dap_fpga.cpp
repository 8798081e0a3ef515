#include "platform/dap_fpga.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

#include "platform/splitmix64.h"

namespace {

// FPGA word indices (offset / 4) and fields.
constexpr uint32_t W_PRE = 0x8 / 4, W_POST = 0xC / 4, W_HOLDOFF = 0x10 / 4, W_RUN = 0x20 / 4, W_TRIG = 0x24 / 4,
                   W_SWITCH = 0x40 / 4, W_HG_LR = 0x38 / 4, W_LG_LR = 0x3C / 4, W_HG_UR = 0x44 / 4, W_LG_UR = 0x48 / 4,
                   W_MODE = 0x84 / 4, W_DECIMATE = 0x88 / 4, W_FACTOR = 0x8C / 4, W_LO_OFFSET = 0x90 / 4,
                   W_HI_OFFSET = 0x94 / 4, W_WEXEL_THRESH = 0x4C / 4, W_WEXEL_PRE = 0x98 / 4,
                   W_WEXEL_TIMES = 0x9C / 4;

int16_t field14(uint32_t word, int shift) {
    const uint32_t v = (word >> shift) & 0x3FFF;
    return int16_t(v & 0x2000 ? int32_t(v) - 0x4000 : int32_t(v));
}

}  // namespace

DapFpgaSettings dapFpgaSettings(const uint32_t* f) {
    DapFpgaSettings s;
    s.runTrig = (f[W_RUN] >> 1) & 1;
    s.master = (f[W_RUN] >> 12) & 1;
    s.autoRange = ((f[W_RUN] >> 7) & 1) == 0;
    s.negative = f[W_TRIG] & 1;
    s.pulse = (f[W_TRIG] >> 1) & 1;
    s.dspGo = (f[W_TRIG] >> 3) & 1;
    s.contTrig = (f[W_TRIG] >> 4) & 1;
    s.mode = DapTrigMode((f[W_MODE] >> 24) & 7);
    s.qual = f[W_MODE] & 0xFFFFF;
    if (s.qual == 0) s.qual = 1;
    s.holdoff = f[W_HOLDOFF];
    s.preFill = f[W_PRE] & 0xFFFFF;
    s.postFill = f[W_POST];
    const uint32_t words[2][2] = {{f[W_HG_LR], f[W_LG_LR]}, {f[W_HG_UR], f[W_LG_UR]}};
    for (int r = 0; r < 2; ++r)
        for (int p = 0; p < 2; ++p) {
            s.level[r][p][0] = field14(words[r][p], 0);
            s.level[r][p][1] = field14(words[r][p], 16);
        }
    s.upSwitch = field14(f[W_SWITCH], 0);
    s.lowSwitch = field14(f[W_SWITCH], 16);
    s.correction = (f[W_RUN] >> 8) & 1;
    s.factor = f[W_FACTOR] & 0x1FFFF;
    s.loOffset = f[W_LO_OFFSET];
    s.hiOffset = f[W_HI_OFFSET];
    s.decimation = f[W_DECIMATE] & 0x3FF;
    s.randomised = (f[W_DECIMATE] >> 10) & 1;
    s.wexelAuto = (f[W_RUN] >> 9) & 1;
    s.wexelOutput = (f[W_RUN] >> 10) & 1;
    s.wexelRange = (f[W_RUN] >> 11) & 1;
    s.wexelUp = field14(f[W_WEXEL_THRESH], 0);
    s.wexelDown = field14(f[W_WEXEL_THRESH], 16);
    s.wexelPreToHigh = f[W_WEXEL_PRE] & 0xFFFF;
    s.wexelPreToLow = f[W_WEXEL_PRE] >> 16;
    s.wexelHoldoff = f[W_WEXEL_TIMES] & 0xFFFF;
    s.wexelFreeze = f[W_WEXEL_TIMES] >> 16;
    s.dorritAuto = (f[W_RUN] >> 13) & 1;
    s.dorritLength = (f[W_RUN] >> 18) & 0xF;
    s.dorritHoldoff = f[W_RUN] >> 22;
    return s;
}

bool DapFpgaSettings::sameRangeLine(const DapFpgaSettings& o) const {
    auto line = [](const DapFpgaSettings& s) {
        return std::tie(s.wexelAuto, s.wexelOutput, s.wexelRange, s.wexelUp, s.wexelDown, s.wexelPreToHigh,
                        s.wexelPreToLow, s.wexelFreeze, s.wexelHoldoff);
    };
    return line(*this) == line(o);
}

DapWexelRange::DapWexelRange(const DapFpgaSettings& s) : s_(s), range_(s.wexelAuto ? 0 : s.wexelRange) {}

DapWexelRange::Step DapWexelRange::step(int16_t code) {
    if (!s_.wexelOutput) return {0, false};
    if (!s_.wexelAuto) return {s_.wexelRange, false};
    const Step now{range_, freeze_ > 0};
    const bool holding = holdoff_ > 0;
    if (freeze_ > 0) --freeze_;
    if (holdoff_ > 0) --holdoff_;
    if (pendingIn_ < 0 && !holding && (range_ == 0 ? code >= s_.wexelUp : code <= s_.wexelDown))
        pendingIn_ = int64_t(range_ == 0 ? s_.wexelPreToHigh : s_.wexelPreToLow);
    else if (pendingIn_ > 0)
        --pendingIn_;
    if (pendingIn_ == 0) {   // the line changes with the next sample
        range_ ^= 1;
        pendingIn_ = -1;
        freeze_ = s_.wexelFreeze;
        holdoff_ = s_.wexelHoldoff;
    }
    return now;
}

int DapWexelRange::current() const {
    if (!s_.wexelOutput) return 0;
    return s_.wexelAuto ? range_ : s_.wexelRange;
}

void DapWexelRange::idle(uint64_t samples) {
    if (!s_.wexelOutput || !s_.wexelAuto) return;
    auto runOn = [this](uint64_t n) {
        freeze_ -= std::min(freeze_, n);
        holdoff_ -= std::min(holdoff_, n);
    };
    if (pendingIn_ > 0 && uint64_t(pendingIn_) <= samples) {   // the decided switch reaches the line
        samples -= uint64_t(pendingIn_);
        range_ ^= 1;
        pendingIn_ = -1;
        freeze_ = s_.wexelFreeze;
        holdoff_ = s_.wexelHoldoff;
    } else if (pendingIn_ > 0) {
        pendingIn_ -= int64_t(samples);
    }
    runOn(samples);
}

namespace {

// Without decimation the line looks at every sample up to this many past
// the last one it stepped (the pre-trigger span at most); longer gaps go by
// unlooked-at (chosen: the model's cost stays bounded).
constexpr uint64_t kLookedAtGap = 1u << 22;

}  // namespace

void DapRangeFollower::arm(uint64_t from, const DapFpgaSettings& s) {
    decimated_ = s.decimation != 0;
    if (!started_ || !s.sameRangeLine(settings_)) {   // new line settings: the line starts again
        line_ = DapWexelRange(s);
        next_ = from;
    } else if (from > next_) {
        line_.idle(from - next_);
        next_ = from;
    }
    settings_ = s;
    started_ = true;
    if (from >= next_) {
        horizon_ = next_;
        firstRange_ = line_.current();
        changes_.clear();
    }
}

DapSample DapRangeFollower::onRange(uint64_t n, int range) const {
    DapSample smp = head_ ? head_(n, range) : DapSample{};
    smp.range = uint8_t(range);
    return smp;
}

int DapRangeFollower::rangeAt(uint64_t n) const {
    auto after = std::upper_bound(changes_.begin(), changes_.end(), n,
                                  [](uint64_t v, const std::pair<uint64_t, int>& c) { return v < c.first; });
    return after == changes_.begin() ? firstRange_ : std::prev(after)->second;
}

DapRangeFollower::DapRangeFollower(DapRangedInput head) : head_(std::move(head)) {
    if (const DapRangedBlockInput* b = head_.target<DapRangedBlockInput>()) blocks_ = b->source;
}

DapSample DapRangeFollower::sample(uint64_t n) {
    if (blocks_ != nullptr) {
        DapSample smp;
        samples(&n, 1, &smp);
        return smp;
    }
    if (!started_) arm(n, settings_);
    if (n < next_) return onRange(n, n < horizon_ ? firstRange_ : rangeAt(n));
    if (decimated_ || n - next_ > kLookedAtGap) {
        line_.idle(n - next_);
        next_ = n;
    }
    DapSample smp;
    for (; next_ <= n; ++next_) {
        const int r = line_.current();
        if (r != (changes_.empty() ? firstRange_ : changes_.back().second)) changes_.emplace_back(next_, r);
        smp = onRange(next_, r);
        // The up threshold is a low-gain code on the lower range, the down
        // threshold a high-gain code on the upper range.
        line_.step(r == 0 ? smp.loCode : smp.hiCode);
    }
    return smp;
}

namespace {
// The samples the follower asks a head's block source for at a time (chosen).
constexpr size_t kStepBlock = 4096;
}  // namespace

void DapRangeFollower::samples(const uint64_t* n, size_t count, DapSample* out) {
    if (blocks_ == nullptr) {
        for (size_t i = 0; i < count; ++i) out[i] = sample(n[i]);
        return;
    }
    size_t i = 0;
    while (i < count) {
        if (!started_) arm(n[i], settings_);
        size_t j = i + 1;
        if (n[i] < next_) {   // samples the line has stepped: their ranges are known
            while (j < count && n[j] < next_ && j - i < kStepBlock) ++j;
            history(n + i, j - i, out + i);
        } else {
            while (j < count && n[j] > n[j - 1]) ++j;
            forward(n + i, j - i, out + i);
        }
        i = j;
    }
}

namespace {

bool sameSample(const DapSample& a, const DapSample& b) {
    return a.hiCode == b.hiCode && a.loCode == b.loCode && a.range == b.range;
}

// Appends `count` samples `s` to the runs out[0 .. k), merged into the last
// where it is the same sample.
void appendRun(DapRun* out, size_t& k, const DapSample& s, uint64_t count) {
    if (k > 0 && sameSample(out[k - 1].sample, s)) out[k - 1].count += count;
    else out[k++] = DapRun{s, count};
}

// The runs of samples first .. first + count - 1 taken from a block form
// `fetch(n, c, samples)`, a piece at a time.
template <class Fetch>
size_t runsBySamples(uint64_t first, size_t count, DapRun* out, Fetch fetch) {
    constexpr size_t kPiece = 256;
    uint64_t at[kPiece];
    DapSample piece[kPiece];
    size_t k = 0;
    for (size_t done = 0; done < count;) {
        const size_t c = std::min(kPiece, count - done);
        for (size_t i = 0; i < c; ++i) at[i] = first + done + i;
        fetch(at, c, piece);
        for (size_t i = 0; i < c; ++i) appendRun(out, k, piece[i], 1);
        done += c;
    }
    return k;
}

}  // namespace

size_t dapRunsOf(const DapSample* s, size_t count, DapRun* out) {
    size_t k = 0;
    for (size_t i = 0; i < count; ++i) appendRun(out, k, s[i], 1);
    return k;
}

size_t DapBlockSource::runs(uint64_t first, size_t count, DapRun* out) const {
    return runsBySamples(first, count, out, [this](const uint64_t* n, size_t c, DapSample* o) { samples(n, c, o); });
}

size_t DapRangedBlockSource::runs(uint64_t first, size_t count, int range, DapRun* out) {
    return runsBySamples(first, count, out,
                         [this, range](const uint64_t* n, size_t c, DapSample* o) { samples(n, c, range, o); });
}

size_t DapRangeFollower::runs(uint64_t first, size_t count, DapRun* out) {
    if (blocks_ == nullptr || !started_ || decimated_ || first != next_)
        return runsBySamples(first, count, out, [this](const uint64_t* n, size_t c, DapSample* o) { samples(n, c, o); });
    const bool oneRange = !settings_.wexelOutput || !settings_.wexelAuto;
    int previous = changes_.empty() ? firstRange_ : changes_.back().second;
    size_t k = 0, left = count;
    // The head's runs on the line's range; fetched again where the line
    // changes its range.
    std::vector<DapRun>& head = headRuns_;
    head.resize(count);
    while (left > 0) {
        const int r = line_.current();
        const size_t h = blocks_->runs(next_, left, r, head.data());
        for (size_t i = 0; i < h && line_.current() == r;) {
            if (r != previous) changes_.emplace_back(next_, r), previous = r;
            DapSample smp = head[i].sample;
            smp.range = uint8_t(r);
            // A run that changes nothing goes by at once; else its first
            // sample is stepped.
            const uint64_t taken = oneRange || line_.quietFor(smp) ? head[i].count : 1;
            // The up threshold is a low-gain code on the lower range, the down
            // threshold a high-gain code on the upper range.
            if (taken == 1 && !oneRange) line_.step(r == 0 ? smp.loCode : smp.hiCode);
            appendRun(out, k, smp, taken);
            next_ += taken, left -= size_t(taken);
            if ((head[i].count -= taken) == 0) ++i;
        }
    }
    return k;
}

void DapRangeFollower::fetch(const uint64_t* n, size_t count, const bool need[2]) {
    for (int r = 0; r < 2; ++r)
        if (need[r]) fetch(n, count, r);
}

void DapRangeFollower::fetch(const uint64_t* n, size_t count, int r) {
    onRanges_[r].resize(count);
    blocks_->samples(n, count, r, onRanges_[r].data());
}

void DapRangeFollower::history(const uint64_t* n, size_t count, DapSample* out) {
    rangeOf_.resize(count);
    uint8_t* rangeOf = rangeOf_.data();
    const uint64_t horizon = horizon_;
    const uint8_t firstRange = uint8_t(firstRange_);
    bool need[2] = {false, false};
    for (size_t t = 0; t < count; ++t) {
        const uint8_t r = n[t] < horizon ? firstRange : uint8_t(rangeAt(n[t]));
        rangeOf[t] = r;
        need[r] = true;
    }
    if (need[0] != need[1]) {   // all on one range: the head's block is the samples
        const uint8_t r = need[1] ? 1 : 0;
        blocks_->samples(n, count, r, out);
        for (size_t t = 0; t < count; ++t) out[t].range = r;
        return;
    }
    fetch(n, count, need);
    const DapSample* on[2] = {onRanges_[0].data(), onRanges_[1].data()};
    for (size_t t = 0; t < count; ++t) {
        const uint8_t r = rangeOf[t];
        out[t] = on[r][t];
        out[t].range = r;
    }
}

void DapRangeFollower::forward(const uint64_t* n, size_t count, DapSample* out) {
    size_t i = 0;   // the next sample asked for
    while (i < count) {
        if (!decimated_ && n[i] == next_) {
            // Asked for from the line's next sample on, one after another:
            // the samples asked for are the piece the line steps.
            size_t k = 1;
            while (i + k < count && k < kStepBlock && n[i + k] == n[i + k - 1] + 1) ++k;
            step(n + i, k, nullptr, nullptr, out + i);
            i += k;
            continue;
        }
        // The samples the line steps next, in pieces: with each the samples
        // that go by unlooked-at before it and where it is asked for.
        chunk_.clear(), idle_.clear(), keep_.clear();
        uint64_t c = next_;
        while (i < count && chunk_.size() < kStepBlock) {
            uint64_t skip = 0;
            if (decimated_ || n[i] - c > kLookedAtGap) skip = n[i] - c, c = n[i];
            for (; c < n[i] && chunk_.size() < kStepBlock; ++c, skip = 0)
                chunk_.push_back(c), idle_.push_back(skip), keep_.push_back(SIZE_MAX);
            if (c < n[i]) break;   // the piece is full before the sample asked for
            chunk_.push_back(c), idle_.push_back(skip), keep_.push_back(i);
            ++c, ++i;
            if (!decimated_ && i < count && n[i] == c) break;   // the rest follows on: the piece above
        }
        step(chunk_.data(), chunk_.size(), idle_.data(), keep_.data(), out);
    }
}

void DapRangeFollower::step(const uint64_t* at, size_t k, const uint64_t* idle, const size_t* keep, DapSample* out) {
    auto put = [&](size_t t, DapSample smp) {
        if (keep == nullptr) out[t] = smp;
        else if (keep[t] != SIZE_MAX) out[keep[t]] = smp;
    };
    int previous = changes_.empty() ? firstRange_ : changes_.back().second;
    // A line that is not driven, or forced, gives one range throughout: its
    // counts do not run.
    if (!settings_.wexelOutput || !settings_.wexelAuto) {
        const int r = line_.current();
        fetch(at, k, r);
        if (r != previous) changes_.emplace_back(at[0], r);
        for (size_t t = 0; t < k; ++t) {
            DapSample smp = onRanges_[r][t];
            smp.range = uint8_t(r);
            put(t, smp);
        }
    } else {
        // The head's samples on a range are fetched once the line comes to it.
        bool fetched[2] = {false, false};
        for (size_t t = 0; t < k;) {
            if (idle != nullptr && idle[t] != 0) line_.idle(idle[t]);
            const int r = line_.current();
            if (!fetched[r]) fetch(at, k, r), fetched[r] = true;
            if (r != previous) changes_.emplace_back(at[t], r), previous = r;
            const DapSample* on = onRanges_[r].data();
            // Where no sample is skipped, the samples that change nothing go
            // by in one stretch.
            size_t quiet = 0;
            if (idle == nullptr)
                while (t + quiet < k && line_.quietFor(on[t + quiet])) ++quiet;
            for (const size_t end = t + quiet; t < end; ++t) {
                DapSample smp = on[t];
                smp.range = uint8_t(r);
                put(t, smp);
            }
            if (quiet > 0) continue;
            DapSample smp = on[t];
            smp.range = uint8_t(r);
            // The up threshold is a low-gain code on the lower range, the down
            // threshold a high-gain code on the upper range.
            line_.step(r == 0 ? smp.loCode : smp.hiCode);
            put(t, smp);
            ++t;
        }
    }
    next_ = at[k - 1] + 1;
}

namespace {

// An offset word in 2^-12 codes (the firmware's offsets in 2^-31 of full
// scale, 2^17 a code, over 32), to the nearest code: the high-gain one 27-bit
// two's complement (at most 16384 high-gain codes either way), the low-gain
// one, which carries the gain ratio, the whole word signed.
int64_t codesOf(int64_t offset) { return int64_t(std::lround(double(offset) / 4096.0)); }
int64_t hiOffsetCodes(uint32_t word) { return codesOf(DapFpgaOutput::wrap27(word)); }
int64_t loOffsetCodes(uint32_t word) { return codesOf(int32_t(word)); }

}  // namespace

DapFpgaOutput::DapFpgaOutput(const DapFpgaSettings& s)
    : correction_(s.correction), hiOffset_(hiOffsetCodes(s.hiOffset)), loOffset_(loOffsetCodes(s.loOffset)),
      factor_(int64_t(s.factor)) {}

uint64_t DapFpgaSettings::sampleOfBlock(uint64_t block) const {
    const uint64_t step = uint64_t(decimation) + 1;
    if (!randomised || step == 1) return block * step;
    return block * step + splitmix64(block) % step;
}

void dapInputSamples(const DapInput& input, const uint64_t* n, size_t count, DapSample* out) {
    if (!input) {
        std::fill(out, out + count, DapSample{});
        return;
    }
    if (const DapBlockInput* b = input.target<DapBlockInput>()) {
        b->source->samples(n, count, out);
        return;
    }
    for (size_t i = 0; i < count; ++i) out[i] = input(n[i]);
}
