#include "platform/dap_trigger.h"

#include <array>

namespace {
constexpr size_t kBlock = 256;   // samples the comparator asks its input for at once
}  // namespace

DapComparator::DapComparator(const DapFpgaSettings& s, const DapInput* input, uint64_t from)
    : s_(s), path_(s_), input_(input), next_(from) {}

void DapComparator::restartAt(uint64_t from) {
    path_ = DapPathChooser(s_);
    next_ = from;
    state_ = State::Idle;
}

std::optional<uint64_t> DapComparator::search(uint64_t last) {
    if (input_ == nullptr || !*input_) {   // an idle input never crosses a level
        if (last >= next_) next_ = last + 1;
        return std::nullopt;
    }
    // The samples come a block at a time (one call of a block source); a
    // trigger found early leaves the rest of its block unlooked-at.
    std::array<uint64_t, kBlock> at;
    std::array<DapSample, kBlock> block;
    size_t have = 0, used = 0;
    for (; next_ <= last; ++next_) {
        const uint64_t n = next_;
        if (used == have) {
            have = last - n < kBlock ? size_t(last - n + 1) : kBlock;
            for (size_t i = 0; i < have; ++i) at[i] = n + i;
            dapInputSamples(*input_, at.data(), have, block.data());
            used = 0;
        }
        const DapSample smp = block[used++];
        const int r = smp.range ? 1 : 0;
        const int p = path_.next(smp);
        const int code = p ? smp.loCode : smp.hiCode;
        const int up = s_.level[r][p][0], low = s_.level[r][p][1];
        const bool beyond = s_.negative ? code <= low : code >= up;
        const bool before = s_.negative ? code >= up : code <= low;
        switch (state_) {
        case State::Idle:
            if (before) state_ = State::Armed;
            break;
        case State::Armed:
        case State::Qualifying:
            if (!beyond) {   // between the levels it stays armed
                state_ = State::Armed;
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

void DapLineTrigger::restartAt(uint64_t from) {
    next_ = from;
    previous_ = primed_ = false;
}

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
