// The simulated acquisition board's FPGA as the measurement model sees it:
// the samples of the board's input, the settings its registers hold, the
// choice of gain path and the corrected output of each sample.  The
// definitions are written in dap_engine.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// One 10 ns sample of a board's peak path: the high-gain and low-gain 14-bit
// codes and the head's sensor range (0 lower, 1 upper).
struct DapSample {
    int16_t hiCode = 0;
    int16_t loCode = 0;
    uint8_t range = 0;
};
// The board's input: the sample at sample index n of the board's time
// (n x 10 ns); a capture evaluates it for the samples it needs.
using DapInput = std::function<DapSample(uint64_t n)>;

// A two-range head switched by the FPGA's range line: its sample at sample
// index n while the line selects sensor range `range` (0 lower, 1 upper).
using DapRangedInput = std::function<DapSample(uint64_t n, int range)>;

// A stretch of `count` equal samples, one after another.
struct DapRun {
    DapSample sample;
    uint64_t count = 0;
};

// The samples s[0 .. count) as runs into out, a run merged into the one
// before where their samples are equal; the number of runs (at most count).
size_t dapRunsOf(const DapSample* s, size_t count, DapRun* out);

// A source that gives the board's samples a block at a time: its settings
// taken once, under whatever lock guards them, for the whole block.  Each
// sample is the one a call for it alone would give.
class DapBlockSource {
public:
    // The samples at sample indices n[0], ..., n[count - 1] into out.
    virtual void samples(const uint64_t* n, size_t count, DapSample* out) const = 0;
    // The samples at first, first + 1, ..., first + count - 1 as runs into
    // out (room for count runs); the number of runs.  By default from
    // samples(); a source that knows its stretches gives them at once.
    virtual size_t runs(uint64_t first, size_t count, DapRun* out) const;

protected:
    ~DapBlockSource() = default;
};

// A DapInput over a block source (not owned): the board finds it inside the
// DapInput and asks it for a capture's samples in one call.
struct DapBlockInput {
    const DapBlockSource* source = nullptr;
    DapSample operator()(uint64_t n) const {
        DapSample s;
        source->samples(&n, 1, &s);
        return s;
    }
};

// The samples of `input` at n[0 .. count) into out: in one block where the
// input is a DapBlockInput, else a call a sample (a null input gives zero
// samples).
void dapInputSamples(const DapInput& input, const uint64_t* n, size_t count, DapSample* out);

// The same for a two-range head, all the samples on sensor range `range`.
class DapRangedBlockSource {
public:
    virtual void samples(const uint64_t* n, size_t count, int range, DapSample* out) = 0;
    virtual size_t runs(uint64_t first, size_t count, int range, DapRun* out);

protected:
    ~DapRangedBlockSource() = default;
};

struct DapRangedBlockInput {
    DapRangedBlockSource* source = nullptr;
    DapSample operator()(uint64_t n, int range) const {
        DapSample s;
        source->samples(&n, 1, range, &s);
        return s;
    }
};

// A two-range head's samples on one of its ranges as a block source over
// its block form (not owned).
class DapOnRange final : public DapBlockSource {
public:
    DapOnRange(DapRangedBlockSource* head, int range) : head_(head), range_(range) {}
    void samples(const uint64_t* n, size_t count, DapSample* out) const override {
        head_->samples(n, count, range_, out);
    }
    size_t runs(uint64_t first, size_t count, DapRun* out) const override {
        return head_->runs(first, count, range_, out);
    }

private:
    DapRangedBlockSource* head_;
    int range_;
};

// A logic line as a function of the sample index (the rear trigger input).
using DapLine = std::function<bool(uint64_t n)>;

// The FPGA's trigger modes (the trigger-type field).
enum class DapTrigMode : uint32_t { Internal = 0, Immediate = 1, External = 2, ExternalLevel = 3, Slave = 4 };

// What the FPGA registers say about triggering and the acquisition.
struct DapFpgaSettings {
    bool runTrig = false;
    bool contTrig = false;        // continuous triggering: the trigger re-arms itself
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
    // Gain paths: switch thresholds (high-gain codes), the low-gain
    // correction (on, factor, offsets) and the samples' decimation.
    int16_t upSwitch = 8191, lowSwitch = 8191;
    bool correction = false;
    uint32_t factor = 0, loOffset = 0, hiOffset = 0;
    uint32_t decimation = 0;
    bool randomised = false;
    int fixedPath = 0;            // the path while auto-ranging is off (the DSP's meter range)
    // The two-range head's range line: automatic or the forced range, the
    // line driven, thresholds (codes), pre-switch, freeze and hold-off times
    // (samples).
    bool wexelAuto = false, wexelOutput = false;
    int wexelRange = 0;
    int16_t wexelUp = 0, wexelDown = 0;
    uint32_t wexelPreToHigh = 0, wexelPreToLow = 0, wexelFreeze = 0, wexelHoldoff = 0;
    // The dorrit auto-zero: on, the samples it averages (2^length) and the
    // samples it waits first.
    bool dorritAuto = false;
    uint32_t dorritLength = 0, dorritHoldoff = 0;

    // Samples a word of the FPGA's counts stands for: 2 while auto-ranging.
    uint32_t countScale() const { return autoRange ? 2 : 1; }
    uint32_t preSamples() const { return preFill * countScale(); }
    uint32_t postSamples() const { return postFill * countScale(); }
    uint64_t holdoffSamples() const { return uint64_t(holdoff) * 2; }
    // Decimation: the FPGA keeps one sample of each block of decimation + 1
    // input samples, the first (plain) or a pseudo-random one (randomised).
    uint64_t blockOf(uint64_t sample) const { return sample / (uint64_t(decimation) + 1); }
    uint64_t sampleOfBlock(uint64_t block) const;
    // The range line's settings alone are equal.
    bool sameRangeLine(const DapFpgaSettings& o) const;
};

// Decodes the settings from the FPGA's register words (BAR 1, word index =
// offset / 4).
DapFpgaSettings dapFpgaSettings(const uint32_t* fpga);

// The gain path of each sample in turn (0 high gain, 1 low gain): with
// auto-ranging on it follows the switch thresholds, else it stays on the
// settings' fixed path.
class DapPathChooser {
public:
    DapPathChooser() = default;
    explicit DapPathChooser(const DapFpgaSettings& s)
        : autoRange_(s.autoRange), up_(s.upSwitch), low_(s.lowSwitch), fixed_(s.fixedPath) {}
    int next(const DapSample& smp) {
        if (!autoRange_) return fixed_;
        if (path_ < 0) path_ = smp.hiCode >= up_ ? 1 : 0;
        else if (path_ == 0 && smp.hiCode >= up_) path_ = 1;
        else if (path_ == 1 && smp.hiCode <= low_) path_ = 0;
        return path_;
    }
    // The path the last sample took (-1 before the first while auto-ranging).
    int current() const { return autoRange_ ? path_ : fixed_; }

private:
    bool autoRange_ = false;
    int up_ = 0, low_ = 0, fixed_ = 0;
    int path_ = -1;
};

// The range output line of a two-range head, stepped sample by sample with
// the code the head gives on the range the line selected: what the line
// says for that sample and whether the sample falls in a switch's freeze.
class DapWexelRange {
public:
    DapWexelRange() = default;
    explicit DapWexelRange(const DapFpgaSettings& s);
    struct Step {
        int range = 0;
        bool frozen = false;
    };
    Step step(int16_t code);
    // The range the line gives the next sample.
    int current() const;
    // Whether stepping the line with the head's sample `on` (on the line's
    // present range) changes nothing: no count runs and it decides no
    // switch.
    bool quietFor(const DapSample& on) const {
        if (!s_.wexelOutput || !s_.wexelAuto) return true;
        if (pendingIn_ >= 0 || freeze_ > 0 || holdoff_ > 0) return false;
        return range_ == 0 ? on.loCode < s_.wexelUp : on.hiCode > s_.wexelDown;
    }
    // `samples` samples go by that the line does not look at: its
    // pre-switch, freeze and hold-off counts run on, nothing is decided.
    void idle(uint64_t samples);

private:
    DapFpgaSettings s_;
    int range_ = 0;
    int64_t pendingIn_ = -1;     // samples until a decided switch reaches the line
    uint64_t freeze_ = 0, holdoff_ = 0;
};

// The board's input while the head follows the range line: the line is
// stepped from the sample a capture is armed at, and each sample is the
// head's on the range the line gives it (dap_engine.md, "Range line").
class DapRangeFollower {
public:
    // A head that is a DapRangedBlockInput gives the samples the line steps
    // over a block at a time (the same samples).
    explicit DapRangeFollower(DapRangedInput head);
    DapRangeFollower(const DapRangeFollower&) = delete;
    DapRangeFollower& operator=(const DapRangeFollower&) = delete;
    // A capture armed at sample `from` with the FPGA's settings `s`.
    void arm(uint64_t from, const DapFpgaSettings& s);
    DapSample sample(uint64_t n);
    // sample(n[i]) for each i in turn, into out.
    void samples(const uint64_t* n, size_t count, DapSample* out);
    // The samples first .. first + count - 1 in turn as runs into out (room
    // for count runs); the number of runs.  Where they go on from the last
    // sample the line stepped, the line steps over a run of equal samples
    // that change nothing at once.
    size_t runs(uint64_t first, size_t count, DapRun* out);
    // The board's input over this follower, which must outlive it: the
    // board asks it for a capture's samples in one call.
    DapInput input() const { return DapBlockInput{&asBlocks_}; }

private:
    DapSample onRange(uint64_t n, int range) const;
    int rangeAt(uint64_t n) const;
    // With a block source: samples the line has stepped (before next_), and
    // samples from next_ on in increasing order, which the line steps to.
    void history(const uint64_t* n, size_t count, DapSample* out);
    void forward(const uint64_t* n, size_t count, DapSample* out);
    // Steps the line over the samples at[0 .. k): before each the samples
    // idle[t] go by unlooked-at (none without idle), and it goes to
    // out[keep[t]] unless keep[t] is SIZE_MAX (to out[t] without keep).
    void step(const uint64_t* at, size_t k, const uint64_t* idle, const size_t* keep, DapSample* out);
    // The head's samples at n[0 .. count) on each range asked for, into onRanges_.
    void fetch(const uint64_t* n, size_t count, const bool need[2]);
    // The same on range r alone.
    void fetch(const uint64_t* n, size_t count, int r);

    class AsBlocks : public DapBlockSource {
    public:
        explicit AsBlocks(DapRangeFollower* f) : f_(f) {}
        void samples(const uint64_t* n, size_t count, DapSample* out) const override { f_->samples(n, count, out); }
        size_t runs(uint64_t first, size_t count, DapRun* out) const override { return f_->runs(first, count, out); }

    private:
        DapRangeFollower* f_;
    };

    AsBlocks asBlocks_{this};
    DapRangedInput head_;
    DapRangedBlockSource* blocks_ = nullptr;   // the head's block form, if it has one
    // Scratch of the block forms: the samples stepped, the samples gone by
    // unlooked-at before each, where each was asked for (SIZE_MAX: not), the
    // range of each sample of the history, and the head's samples on each
    // range.
    std::vector<uint64_t> chunk_, idle_;
    std::vector<size_t> keep_;
    std::vector<uint8_t> rangeOf_;
    std::vector<DapSample> onRanges_[2];
    std::vector<DapRun> headRuns_;   // the head's runs on the line's range
    DapFpgaSettings settings_;
    DapWexelRange line_;
    bool decimated_ = false;
    bool started_ = false;
    uint64_t next_ = 0;       // the next sample the line steps
    uint64_t horizon_ = 0;    // the first sample of the history
    int firstRange_ = 0;      // the range at the horizon
    std::vector<std::pair<uint64_t, int>> changes_;   // (sample, range from it on) since the horizon
};

// The FPGA's output for a sample on `path`, in high-gain codes: with the
// correction on, the offsets and the low-gain factor applied (worked out
// once for a capture's samples).
class DapFpgaOutput {
public:
    explicit DapFpgaOutput(const DapFpgaSettings& s);
    int32_t operator()(const DapSample& smp, int path) const {
        if (!correction_) return path ? smp.loCode : smp.hiCode;
        if (path == 0) return wrap27(int64_t(smp.hiCode) + hiOffset_);
        const int64_t lo = smp.loCode;
        return wrap27(32 * lo - ((lo * factor_) >> 16) + loOffset_);
    }
    // The FPGA's 27-bit two's-complement arithmetic.
    static int32_t wrap27(int64_t v) {
        const int64_t m = v & 0x7FFFFFF;
        return int32_t(m & 0x4000000 ? m - 0x8000000 : m);
    }

private:
    bool correction_ = false;
    int64_t hiOffset_ = 0, loOffset_ = 0, factor_ = 0;   // codes; the low-gain factor
};
