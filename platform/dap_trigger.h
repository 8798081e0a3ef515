// The trigger logic of the simulated acquisition board's FPGA: its settings
// as the FPGA registers hold them, and the comparator that finds the trigger
// sample of a capture in the board's input.  The definitions are written in
// dap_engine.md.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/dap_engine.h"

// A logic line as a function of the sample index (the rear trigger input).
using DapLine = std::function<bool(uint64_t n)>;

// The FPGA's trigger modes (the trigger-type field).
enum class DapTrigMode : uint32_t { Internal = 0, Immediate = 1, External = 2, ExternalLevel = 3, Slave = 4 };

// What the FPGA registers say about triggering and the acquisition.
struct DapFpgaSettings {
    bool runTrig = false;
    bool master = false;
    bool autoRange = true;        // meter auto-ranging (cal data bit clear)
    bool negative = false;        // slope
    bool pulse = false;           // pulse trigger
    bool dspGo = false;
    DapTrigMode mode = DapTrigMode::Immediate;
    uint32_t holdoff = 0;         // 20 ns steps
    uint32_t qual = 1;            // qualification count, at least 1
    uint32_t preFill = 0, postFill = 0;
    // Comparator levels [sensor range][path: 0 high gain, 1 low gain][0 upper, 1 lower].
    int16_t level[2][2][2] = {};

    // Samples a word of the FPGA's counts stands for: 2 while auto-ranging.
    uint32_t countScale() const { return autoRange ? 2 : 1; }
    uint32_t preSamples() const { return preFill * countScale(); }
    uint32_t postSamples() const { return postFill * countScale(); }
    uint64_t holdoffSamples() const { return uint64_t(holdoff) * 2; }
};

// Decodes the settings from the FPGA's register words (BAR 1, word index =
// offset / 4).
DapFpgaSettings dapFpgaSettings(const uint32_t* fpga);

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
    uint64_t next() const { return next_; }
    uint32_t pulseWidth() const { return pulseWidth_; }

private:
    enum class State { Idle, Armed, Qualifying, InPulse };
    DapFpgaSettings s_;
    const DapInput* input_ = nullptr;
    uint64_t next_ = 0;
    State state_ = State::Idle;
    uint64_t crossing_ = 0;
    uint32_t qualified_ = 0;
    uint32_t pulseWidth_ = 0;
};

// The edge or level of a line, from sample `from` on, with the same piecewise
// search.
class DapLineTrigger {
public:
    DapLineTrigger() = default;
    DapLineTrigger(const DapLine* line, bool negative, bool level, uint64_t from);
    std::optional<uint64_t> search(uint64_t last);

private:
    const DapLine* line_ = nullptr;
    bool negative_ = false, level_ = false;
    uint64_t next_ = 0;
    bool previous_ = false, primed_ = false;
};
