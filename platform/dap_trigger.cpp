#include "platform/dap_trigger.h"

namespace {

// FPGA word indices (offset / 4) and fields.
constexpr uint32_t W_PRE = 0x8 / 4, W_POST = 0xC / 4, W_HOLDOFF = 0x10 / 4, W_RUN = 0x20 / 4, W_TRIG = 0x24 / 4,
                   W_HG_LR = 0x38 / 4, W_LG_LR = 0x3C / 4, W_HG_UR = 0x44 / 4, W_LG_UR = 0x48 / 4, W_MODE = 0x84 / 4;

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
    return s;
}

DapComparator::DapComparator(const DapFpgaSettings& s, const DapInput* input, uint64_t from)
    : s_(s), input_(input), next_(from) {}

std::optional<uint64_t> DapComparator::search(uint64_t last) {
    if (input_ == nullptr || !*input_) {   // an idle input never crosses a level
        if (last >= next_) next_ = last + 1;
        return std::nullopt;
    }
    for (; next_ <= last; ++next_) {
        const uint64_t n = next_;
        const DapSample smp = (*input_)(n);
        const int r = smp.range ? 1 : 0;
        const int code = smp.hiCode;
        const int up = s_.level[r][0][0], low = s_.level[r][0][1];
        const bool beyond = s_.negative ? code <= low : code >= up;
        const bool before = s_.negative ? code >= up : code <= low;
        switch (state_) {
        case State::Idle:
            if (before) state_ = State::Armed;
            break;
        case State::Armed:
        case State::Qualifying:
            if (!beyond) {
                state_ = before ? State::Armed : State::Idle;
                break;
            }
            if (state_ == State::Armed) {
                crossing_ = n;
                qualified_ = 0;
                state_ = State::Qualifying;
            }
            if (++qualified_ < s_.qual) break;
            if (s_.pulse) {
                state_ = State::InPulse;
                break;
            }
            state_ = State::Idle;
            ++next_;
            return crossing_;
        case State::InPulse:
            if (!before) break;
            pulseWidth_ = uint32_t(n - crossing_);
            state_ = State::Armed;
            ++next_;
            return n;
        }
    }
    return std::nullopt;
}

DapLineTrigger::DapLineTrigger(const DapLine* line, bool negative, bool level, uint64_t from)
    : line_(line), negative_(negative), level_(level), next_(from) {}

std::optional<uint64_t> DapLineTrigger::search(uint64_t last) {
    if (line_ == nullptr || !*line_) {   // nothing connected: the line stays low
        if (last >= next_) next_ = last + 1;
        return std::nullopt;
    }
    for (; next_ <= last; ++next_) {
        const bool active = (*line_)(next_) != negative_;
        const bool fired = level_ ? active : primed_ && active && !previous_;
        previous_ = active;
        primed_ = true;
        if (fired) return next_++;
    }
    return std::nullopt;
}
