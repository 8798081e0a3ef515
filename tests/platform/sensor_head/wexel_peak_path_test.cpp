// The signal model's pulse train (sensors.conf keys, the trigger line) and
// a wexel head's peak path into its channel's acquisition board: the codes
// of a pulse's top and of the gaps, on each sensor range, against the
// modulation path's law.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dap_board.h"
#include "platform/dap_engine.h"
#include "platform/dap_trigger.h"
#include "platform/ext_irq.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/motherboard.h"
#include "platform/sensor_inputs.h"
#include "platform/sys_lib.h"

namespace {

TEST(PulseTrain, SamplesDutyAndTriggerLine) {
    SimPulseTrain p{1e-3, 100e-6};
    EXPECT_EQ(p.periodSamples(), 100000u);
    EXPECT_EQ(p.widthSamples(), 10000u);
    EXPECT_DOUBLE_EQ(p.duty(), 0.1);
    const DapLine line = p.triggerLine();
    ASSERT_TRUE(line);
    for (uint64_t n : {0ull, 9999ull, 100000ull, 109999ull}) EXPECT_TRUE(p.high(n) && line(n)) << n;
    for (uint64_t n : {10000ull, 99999ull, 110000ull}) EXPECT_FALSE(p.high(n) || line(n)) << n;
    const SimPulseTrain cw;
    EXPECT_FALSE(cw.triggerLine()) << "a CW source leaves the trigger input low";
    EXPECT_TRUE(cw.high(12345));
    EXPECT_DOUBLE_EQ(cw.duty(), 1.0);
}

TEST(PulseTrain, SensorsConfKeysAndTheirChecks) {
    struct Case {
        const char* text;
        double period, width;
        int errorLine;   // 0: none
    } cases[] = {
        {"[A]\npulse_period = 1e-3\npulse_width = 100e-6\n", 1e-3, 100e-6, 0},
        {"[A]\npulse_width = 1e-6\npulse_period = 2e-6\n", 2e-6, 1e-6, 0},
        {"[A]\npulse_period = 1e-3\n", 0, 0, 2},                          // no width
        {"[A]\npulse_period = 1e-3\npulse_width = 2e-3\n", 0, 0, 3},      // wider than the period
        {"[A]\npulse_period = -1\npulse_width = 1e-6\n", 0, 0, 3},
        {"[A]\npulse_period = 20\npulse_width = 1\n", 0, 0, 3},           // past 10 s
        {"[A]\npulse_period = fast\n", 0, 0, 2},
        {"[A]\npulse_period = 0\npulse_width = 0\n", 0, 0, 0},            // CW
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimInputs in;
        std::vector<std::string> errors;
        sensorInputsParse(c.text, in, errors);
        EXPECT_DOUBLE_EQ(in[0].input.pulse.period, c.period);
        EXPECT_DOUBLE_EQ(in[0].input.pulse.width, c.width);
        if (c.errorLine == 0) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind("sensors.conf line " + std::to_string(c.errorLine) + ":", 0), 0u) << errors[0];
        }
    }
}

class WexelPeakPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("duo_wexel_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        motherboardInstall();
        sensorInputsInstall(false);
    }
    void TearDown() override {
        sensorInputsRemove();
        motherboardRemove();
        extIrqDisconnect(EXT_IRQ_MOTHERBOARD_FPGA);
        kernelShutdown();
        os_nvRamWindowClose();
        std::filesystem::remove_all(dir_);
    }
    static SimChannelInput wexel(double dBm, SimPulseTrain pulse) {
        SimChannelInput in;
        in.head = "wexel";
        in.input.dBm = dBm;
        in.input.pulse = pulse;
        return in;
    }
    // The head's front end on its detector, the DACs set as the set-up
    // sets them.
    static void detectorInput(SimSensorHead* head) {
        MbChannelOutputs o;
        o.meterLatch = 0x000A;   // the detector's input
        o.inputOffsetDac = 32500;
        o.highGainDac = 2100;
        o.lowGainDac = 900;
        head->peakFrontEnd().outputsChanged(o);
    }
    // A wexel head on A with a pulse of 20 samples every 200 on its
    // detector.
    static SimSensorHead* pulsedHead() {
        sensorInputsSet(0, wexel(0, {10e-6, 1e-6}));
        SimSensorHead* head = sensorInputsHead(0);
        if (head != nullptr) detectorInput(head);
        return head;
    }
    // The range line switching automatically with pulsedHead()'s pulses.
    static DapFpgaSettings switchingLine() {
        DapFpgaSettings s;
        s.wexelOutput = s.wexelAuto = true;
        s.wexelUp = -7000;     // the pulse tops' low-gain code on the lower range is above
        s.wexelDown = -6500;   // the gaps' high-gain code on the upper range is below
        s.wexelPreToHigh = 2;
        s.wexelFreeze = 3;
        s.wexelHoldoff = 4;
        return s;
    }
    std::filesystem::path dir_;
};

TEST_F(WexelPeakPathTest, PulseTopsFollowTheLawOnEachRangeAndTheGapsAreZero) {
    sensorInputsSet(0, wexel(0, {10e-6, 1e-6}));
    SimSensorHead* head = sensorInputsHead(0);
    ASSERT_NE(head, nullptr);
    ASSERT_TRUE(head->hasPeakPath());
    // No front-end offsets, the DACs at their start values: codes are the
    // detector's alone.
    PeakFrontEndSettings fe;
    fe.hiOffset = fe.loOffset = 0;
    head->peakFrontEnd().set(fe);
    MbChannelOutputs o;
    o.meterLatch = 0x000A;   // amplifier and calibration connect off: the detector's input
    o.inputOffsetDac = 32500;
    o.highGainDac = 2100;
    o.lowGainDac = 900;
    head->peakFrontEnd().outputsChanged(o);
    const SensorDescription d = simWexelSensor();
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        // 0 dBm is the lower range's top point, chosen at 3/8 of 2^31 of
        // detector value (2^12 a high-gain code), on the low-gain path; the
        // FDLC and cal-factor corrections at 50 MHz and the temperature's
        // move it by well under 1 %.
        const double expect = d.reading(d.paths[1].ranges[r], 0.0) / 4096.0;
        const DapSample top = head->peakSample(5, r);
        EXPECT_NEAR(top.loCode, expect / 31.0, expect / 31.0 * 0.01);
        EXPECT_NEAR(top.hiCode, std::min(expect, 8191.0), 0.51);
        EXPECT_EQ(top.range, r);
        const DapSample gap = head->peakSample(500, r);
        EXPECT_EQ(gap.hiCode, 0);
        EXPECT_EQ(gap.loCode, 0);
    }
    const double top = 0.375 * 2147483648.0 / 4096.0 / 31.0;
    EXPECT_NEAR(head->peakSample(5, 0).loCode, top, top * 0.01);
    // The upper range reads the same power lower; the next period's pulse
    // gives the same codes.
    EXPECT_LT(head->peakSample(5, 1).loCode, head->peakSample(5, 0).loCode / 5);
    EXPECT_EQ(head->peakSample(1005, 0).loCode, head->peakSample(5, 0).loCode);
    // The law rises with the power: -25 dBm is some thousands of high-gain
    // codes.
    SimChannelInput low = wexel(-25, {10e-6, 1e-6});
    sensorInputsSet(0, low);
    const int16_t c25 = head->peakSample(5, 0).hiCode;
    EXPECT_GT(c25, 1000);
    EXPECT_LT(c25, 8000);
}

// A wexel's board samples at 20 MHz: a 100 us pulse of a 1 ms train lasts
// 2000 of its samples and the next one starts 20000 samples on.
TEST_F(WexelPeakPathTest, ThePulseTrainRunsAtTheBoardsTwentyMegahertz) {
    sensorInputsSet(0, wexel(0, {1e-3, 100e-6}));
    SimSensorHead* head = sensorInputsHead(0);
    ASSERT_NE(head, nullptr);
    PeakFrontEndSettings fe;   // the detector's codes alone, as above
    fe.hiOffset = fe.loOffset = 0;
    head->peakFrontEnd().set(fe);
    MbChannelOutputs o;
    o.meterLatch = 0x000A;
    o.inputOffsetDac = 32500;
    o.highGainDac = 2100;
    o.lowGainDac = 900;
    head->peakFrontEnd().outputsChanged(o);
    const int16_t top = head->peakSample(0, 0).loCode;
    ASSERT_NE(top, head->peakSample(10000, 0).loCode);
    struct Case {
        uint64_t sample;
        bool on;
    };
    for (const Case& c : {Case{0, true}, Case{1999, true}, Case{2000, false}, Case{19999, false},
                          Case{20000, true}, Case{21999, true}, Case{22000, false}}) {
        SCOPED_TRACE(c.sample);
        EXPECT_EQ(head->peakSample(c.sample, 0).loCode == top, c.on);
    }
}

TEST_F(WexelPeakPathTest, TheCwPathSeesTheAveragePower) {
    SimChannelInput in = wexel(-10, {});
    in.head = "kesto";
    sensorInputsSet(0, in);
    const double cw = sensorInputsHead(0)->detectorValue();
    in.input.dBm = 0;
    in.input.pulse = {1e-3, 100e-6};
    sensorInputsSet(0, in);
    EXPECT_NEAR(sensorInputsHead(0)->detectorValue(), cw, std::fabs(cw) * 1e-9);
}

// A head's samples taken a block at a time are the ones taken one by one:
// two range followers over the same head, one through its block form and
// one through a per-sample call, step a trigger search's samples one at a
// time and then measure the same captures, which start inside the stepped
// samples and run on past them, on a line that switches with the pulses,
// under decimation and on a forced range.
TEST_F(WexelPeakPathTest, BlockSamplesAreThoseOfOneSampleAtATime) {
    SimSensorHead* head = pulsedHead();
    ASSERT_NE(head, nullptr);
    const DapFpgaSettings automatic = switchingLine();
    DapFpgaSettings decimated = automatic;
    decimated.decimation = 3;
    decimated.randomised = true;
    DapFpgaSettings forced = automatic;
    forced.wexelAuto = false;
    forced.wexelRange = 1;
    const struct {
        const char* name;
        DapFpgaSettings s;
        bool bothRanges;
    } cases[] = {
        {"automatic line", automatic, true},
        {"decimated", decimated, true},
        {"forced upper range", forced, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DapRangeFollower blocks(DapRangedBlockInput{head});
        DapRangeFollower single([head](uint64_t n, int range) { return head->peakSample(n, range); });
        DapEngine byBlock, bySample;
        for (DapEngine* e : {&byBlock, &bySample}) e->take(0x1010, {0, 3000});   // 3000-sample captures
        const DapInput singleInput = [&single](uint64_t n) { return single.sample(n); };
        uint64_t from = 1000;
        for (int capture = 0; capture < 3; ++capture, from += 5000) {
            SCOPED_TRACE(capture);
            blocks.arm(from, c.s);
            single.arm(from, c.s);
            const DapInput blockInput = blocks.input();
            for (uint64_t n = from; n < from + 1500; ++n) ASSERT_EQ(blockInput(n).hiCode, singleInput(n).hiCode) << n;
            const uint64_t first = c.s.blockOf(from + 700);
            byBlock.capture(blockInput, first, c.s);
            bySample.capture(singleInput, first, c.s);
            EXPECT_EQ(byBlock.linkWords(), bySample.linkWords());
            EXPECT_EQ(byBlock.powers(), bySample.powers());
            for (int r = 0; r < 2; ++r) EXPECT_EQ(byBlock.raw(r), bySample.raw(r)) << r;
            const std::vector<uint32_t>& words = byBlock.linkWords();
            const auto upper = std::count_if(words.begin(), words.end(), [](uint32_t w) { return (w >> 31) != 0; });
            if (c.bothRanges) {
                EXPECT_GT(upper, 0);
                EXPECT_LT(size_t(upper), words.size());
            } else {
                EXPECT_EQ(size_t(upper), words.size());
            }
        }
    }
}

// A head's block of samples, and its runs of them, are the ones of each
// index asked for alone, on trains whose period is a whole number of a
// wexel's samples or not, shorter than one of them or exactly one, for a
// wexel and a dorrit head, with indices one after another, jumping,
// repeated and going back.
TEST_F(WexelPeakPathTest, BlockSamplesOfAnyTrainAreThoseOfEachIndex) {
    struct Train {
        const char* name;
        SimPulseTrain pulse;
        size_t codes[2];   // the distinct codes it gives a wexel and a dorrit head
    } trains[] = {
        {"whole samples", {10e-6, 1e-6}, {2, 2}},
        {"not a whole number of samples", {1.23e-6, 0.37e-6}, {2, 2}},
        {"shorter than a sample", {30e-9, 10e-9}, {2, 2}},
        {"one sample", {50e-9, 20e-9}, {1, 2}},   // a wexel's samples all fall at its start
        {"CW", {}, {1, 1}},
    };
    std::vector<uint64_t> at;
    for (uint64_t n = 0; n < 700; ++n) at.push_back(n);
    for (uint64_t n : {5000ull, 5001ull, 5001ull, 4000ull, 4001ull, 123456789ull, 3ull, 2ull, 1ull}) at.push_back(n);
    for (uint64_t n = 9000; n < 9400; n += 3) at.push_back(n);
    const char* kinds[] = {"wexel", "dorrit"};
    for (int k = 0; k < 2; ++k)
        for (const Train& t : trains)
            for (int range = 0; range < 2; ++range) {
                SCOPED_TRACE(std::string(kinds[k]) + ", " + t.name + ", range " + std::to_string(range));
                SimChannelInput in = wexel(0, t.pulse);
                in.head = kinds[k];
                sensorInputsSet(0, in);
                SimSensorHead* head = sensorInputsHead(0);
                ASSERT_NE(head, nullptr);
                detectorInput(head);
                head->latchWrite(false, 0x00);   // a dorrit's detector, not its calibration source
                auto same = [](const DapSample& a, const DapSample& b) {
                    return a.hiCode == b.hiCode && a.loCode == b.loCode && a.range == b.range;
                };
                std::vector<DapSample> block(at.size());
                head->samples(at.data(), at.size(), range, block.data());
                std::set<int> codes;
                for (size_t i = 0; i < at.size(); ++i) {
                    const DapSample one = head->peakSample(at[i], range);
                    ASSERT_TRUE(same(block[i], one)) << at[i];
                    codes.insert(one.hiCode);
                }
                EXPECT_EQ(codes.size(), t.codes[k]);
                // Its runs from an index on are the samples of each index in turn.
                for (uint64_t first : {0ull, 3ull, 123456789ull}) {
                    constexpr size_t kCount = 700;
                    std::vector<DapRun> runs(kCount);
                    const size_t r = head->runs(first, kCount, range, runs.data());
                    uint64_t n = first;
                    for (size_t j = 0; j < r; ++j)
                        for (uint64_t c = 0; c < runs[j].count; ++c, ++n)
                            ASSERT_TRUE(same(runs[j].sample, head->peakSample(n, range))) << n;
                    EXPECT_EQ(n, first + kCount);
                }
            }
}

// The internal trigger's comparator asks its input for a block of samples at
// a time and may stop inside one: searched in pieces of any size over the
// range follower's block form, it finds the triggers (and pulse widths) that
// a search of one sample a call over a per-sample follower finds, and the
// captures measured after those look-aheads are the same too.
TEST_F(WexelPeakPathTest, TriggerSearchOverBlocksFindsWhatOneSampleAtATimeFinds) {
    SimSensorHead* head = pulsedHead();
    ASSERT_NE(head, nullptr);
    DapFpgaSettings edge = switchingLine();
    edge.autoRange = false;   // the high-gain path throughout
    // Levels halfway between each range's and path's lowest and highest code.
    for (int r = 0; r < 2; ++r) {
        int lo[2] = {INT16_MAX, INT16_MAX}, hi[2] = {INT16_MIN, INT16_MIN};
        for (uint64_t n = 0; n < 400; ++n) {
            const DapSample smp = head->peakSample(n, r);
            const int codes[2] = {smp.hiCode, smp.loCode};
            for (int p = 0; p < 2; ++p) lo[p] = std::min(lo[p], codes[p]), hi[p] = std::max(hi[p], codes[p]);
        }
        for (int p = 0; p < 2; ++p) {
            const int mid = (lo[p] + hi[p]) / 2, band = std::max(1, (hi[p] - lo[p]) / 8);
            edge.level[r][p][0] = int16_t(mid + band);
            edge.level[r][p][1] = int16_t(mid - band);
        }
    }
    DapFpgaSettings falling = edge;
    falling.negative = true;
    DapFpgaSettings pulse = edge;
    pulse.pulse = true;
    pulse.qual = 3;
    // Auto-ranging: the pulse tops on the low-gain path, the gaps back on
    // the high-gain one.
    DapFpgaSettings ranging = edge;
    ranging.autoRange = true;
    ranging.upSwitch = edge.level[0][0][0];
    ranging.lowSwitch = edge.level[0][0][1];
    const struct {
        const char* name;
        DapFpgaSettings s;
    } cases[] = {{"rising edge", edge}, {"falling edge", falling}, {"qualified pulse", pulse}, {"auto-ranging", ranging}};
    const uint64_t pieces[] = {1, 7, 300, 1000, 4096};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DapRangeFollower blocks(DapRangedBlockInput{head});
        DapRangeFollower single([head](uint64_t n, int range) { return head->peakSample(n, range); });
        constexpr uint64_t from = 1000, to = 21000;
        blocks.arm(from, c.s);
        single.arm(from, c.s);
        const DapInput blockInput = blocks.input();
        const DapInput singleInput = [&single](uint64_t n) { return single.sample(n); };
        DapComparator byBlock(c.s, &blockInput, from), bySample(c.s, &singleInput, from);
        std::vector<std::pair<uint64_t, uint32_t>> found[2];
        size_t piece = 0;
        for (uint64_t n = from; n < to; n = bySample.next()) {
            const uint64_t end = std::min(to, n + pieces[piece++ % std::size(pieces)]) - 1;
            std::optional<uint64_t> a;   // one sample a call: nothing looked at ahead
            while (!a && bySample.next() <= end) a = bySample.search(bySample.next());
            const std::optional<uint64_t> b = byBlock.search(end);
            ASSERT_EQ(a, b) << "searching " << n << " to " << end;
            ASSERT_EQ(bySample.next(), byBlock.next());
            if (a) {
                found[0].emplace_back(*a, bySample.pulseWidth());
                found[1].emplace_back(*b, byBlock.pulseWidth());
            }
        }
        EXPECT_EQ(found[0], found[1]);
        ASSERT_GE(found[0].size(), 50u);   // about one a pulse: 100 pulses go by
        // Each trigger is the sample that crosses its level (a pulse's: the
        // one that comes back below), as a third follower's samples show.
        DapRangeFollower truth([head](uint64_t n, int range) { return head->peakSample(n, range); });
        truth.arm(from, c.s);
        std::vector<DapSample> seen;
        for (uint64_t n = from; n < to; ++n) seen.push_back(truth.sample(n));
        const auto crosses = [&](uint64_t n) {
            const DapSample& x = seen[n - from];
            const int16_t* level = c.s.level[x.range ? 1 : 0][0];
            return c.s.negative || c.s.pulse ? x.hiCode <= level[1] : x.hiCode >= level[0];
        };
        for (const auto& [t, width] : found[0]) EXPECT_TRUE(crosses(t) && !crosses(t - 1)) << t;
        DapEngine afterBlocks, afterSamples;
        for (DapEngine* e : {&afterBlocks, &afterSamples}) e->take(0x1010, {0, 3000});
        const uint64_t first = c.s.blockOf(found[0].back().first - 1000);
        afterBlocks.capture(blockInput, first, c.s);
        afterSamples.capture(singleInput, first, c.s);
        EXPECT_EQ(afterBlocks.linkWords(), afterSamples.linkWords());
        EXPECT_EQ(afterBlocks.powers(), afterSamples.powers());
    }
}

}  // namespace
