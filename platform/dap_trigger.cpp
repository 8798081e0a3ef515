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
    // The samples come a block at a time, as runs of equal samples (one
    // call of a block source); a trigger found early leaves the rest of its
    // block unlooked-at.
    const DapBlockInput* source = input_->target<DapBlockInput>();
    std::array<uint64_t, kBlock> at;
    std::array<DapSample, kBlock> block;
    std::array<DapRun, kBlock> runs;
    while (next_ <= last) {
        const uint64_t n = next_;
        const size_t have = last - n < kBlock ? size_t(last - n + 1) : kBlock;
        size_t k = 0;
        if (source != nullptr) {
            k = source->source->runs(n, have, runs.data());
        } else {
            for (size_t i = 0; i < have; ++i) at[i] = n + i;
            dapInputSamples(*input_, at.data(), have, block.data());
            k = dapRunsOf(block.data(), have, runs.data());
        }
        for (size_t j = 0; j < k; ++j) {
            for (uint64_t left = runs[j].count; left > 0; --left) {
                const Look l = look(runs[j].sample);
                if (l == Look::Trigger) return found_;
                // A sample that changed nothing: the equal samples after it
                // change nothing either.
                if (l == Look::Nothing) {
                    next_ += left - 1;
                    break;
                }
            }
        }
    }
    return std::nullopt;
}

DapComparator::Look DapComparator::look(const DapSample& smp) {
    const uint64_t n = next_++;
    const State was = state_;
    const uint32_t qualifiedWas = qualified_;
    const int pathWas = path_.current();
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
        found_ = crossing_;
        return Look::Trigger;
    case State::InPulse:
        if (!before) break;
        pulseWidth_ = uint32_t(n - crossing_);
        state_ = State::Armed;
        found_ = n;
        return Look::Trigger;
    }
    return state_ == was && qualified_ == qualifiedWas && path_.current() == pathWas ? Look::Nothing : Look::Changed;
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
