// The trigger logic of the simulated acquisition board's FPGA: its settings
// as the FPGA registers hold them, and the comparator that finds the trigger
// sample of a capture in the board's input.  The definitions are written in
// dap_engine.md.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/dap_fpga.h"

// The level comparator of an internal trigger, run sample by sample over the
// input; it keeps its state between calls, so searching a range in pieces
// finds what one search of the whole range finds.
class DapComparator {
public:
    DapComparator() = default;
    DapComparator(const DapFpgaSettings& s, const DapInput* input, uint64_t from);
    // Looks at samples up to and including `last`; the trigger sample when one
    // is found (the search then stops after it).
    std::optional<uint64_t> search(uint64_t last);
    // Starts again at sample `from`, idle, as if armed there: the samples
    // before it go by unlooked-at.
    void restartAt(uint64_t from);
    uint64_t next() const { return next_; }
    uint32_t pulseWidth() const { return pulseWidth_; }

private:
    enum class State { Idle, Armed, Qualifying, InPulse };
    // What a sample did: nothing (the state is as it was), changed the
    // state, or is the trigger (found_).
    enum class Look { Nothing, Changed, Trigger };
    // Looks at sample next_ (and moves next_ past it).
    Look look(const DapSample& smp);
    DapFpgaSettings s_;
    DapPathChooser path_;
    const DapInput* input_ = nullptr;
    uint64_t next_ = 0;
    State state_ = State::Idle;
    uint64_t crossing_ = 0;
    uint32_t qualified_ = 0;
    uint32_t pulseWidth_ = 0;
    uint64_t found_ = 0;   // the trigger sample the last look found
};

// The edge or level of a line, from sample `from` on, with the same piecewise
// search.
class DapLineTrigger {
public:
    DapLineTrigger() = default;
    DapLineTrigger(const DapLine* line, bool negative, bool level, uint64_t from);
    std::optional<uint64_t> search(uint64_t last);
    // Starts again at sample `from`, the line's earlier state forgotten.
    void restartAt(uint64_t from);
    // The next sample the search looks at.
    uint64_t next() const { return next_; }

private:
    const DapLine* line_ = nullptr;
    bool negative_ = false, level_ = false;
    uint64_t next_ = 0;
    bool previous_ = false, primed_ = false;
};
