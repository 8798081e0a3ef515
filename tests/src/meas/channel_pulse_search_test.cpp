// The pulse search of peak channel A on the simulated board: the held
// powers, the trigger band around the search level, one pulse-width capture
// within ten fifths of a second, and the other channel made to trigger from
// this one.
#include <array>
#include <utility>

#include "auto_level_fixture.h"

namespace {

constexpr Qzl_GenericEnum SEARCH_TRIG_AUTO = 1;

class PulseSearchTest : public AutoLevelFixture {
protected:
    // Both channels triggering on their own signal, as a capture set-up
    // leaves them.
    void SetUp() override {
        AutoLevelFixture::SetUp();
        for (int c = 0; c < 2; ++c) {
            setEnum(IST_trig_source, c, c == 0 ? INTernal1 : INTernal2);
            ab[c]->autoData.trig_auto_level = 1e-3;
            ab[c]->autoData.auto_delay_done = 1;
            onlyGate0(c, 0, 10e-6);
            setUpCapture(c);
        }
    }
    void TearDown() override {
        for (int c = 0; c < 2; ++c) dapBoard(c)->setInput(nullptr);
        AutoLevelFixture::TearDown();
    }
    // Pulses of `width` samples every `period` samples on channel c's input,
    // from sample `from` on: 1 mW (low-gain code 1000, the high-gain path
    // saturated) on a base of 0.
    void pulses(int c, uint64_t from, uint32_t width, uint32_t period) {
        dapBoard(c)->setInput([=](uint64_t n) {
            const bool high = n >= from && (n - from) % period < width;
            return DapSample{high ? int16_t(8191) : int16_t(0), high ? int16_t(1000) : int16_t(0), 0};
        });
    }
    struct Search {
        bool found = false;
        uint32_t width = 0;
        double level = 0;
        float peak[4] = {}, min[4] = {};
        Qzl_Boolean otherChanged = 0;
        uint32_t ticks = 0;
    };
    Search search(int c) {
        Search s;
        const uint32_t before = tickGet();
        inTask([&] { s.found = ab[c]->channel_findPulse(&s.width, &s.level, s.peak, s.min, &s.otherChanged); });
        s.ticks = tickGet() - before;
        return s;
    }
    std::array<int16_t, 4> codesFor(int c, double watts) {
        std::array<int16_t, 4> code{};
        int32_t dl = 0, du = 0;
        ab[c]->sensor->getVForPowerByRange(ab[c]->sensor, watts, ab[c]->path->gainRatio(), &dl, &du, &code[0],
                                           &code[1], &code[2], &code[3]);
        return code;
    }
};

TEST_F(PulseSearchTest, ASignalTooSmallFailsWithoutACaptureAndKeepsTheLevelMode) {
    setEnum(IST_trig_level_auto, 0, SEARCH_TRIG_AUTO);
    ab[0]->trigData.trig_level_auto = 0;
    hold(0, 0, 30);
    pulses(0, 0, 1000, 5000);
    const Search s = search(0);
    EXPECT_FALSE(s.found);
    EXPECT_NEAR(s.level, 7.5e-6, 1e-12);
    EXPECT_EQ(s.width, 0u);
    EXPECT_EQ(s.ticks, uint32_t(sysClkRateGet()));   // the hold's second only
    EXPECT_FALSE(fpga(0).pulse);
    EXPECT_FALSE(fpga(0).runTrig);
    EXPECT_EQ(ab[0]->trigData.trig_level_auto, SEARCH_TRIG_AUTO);
    EXPECT_EQ(istReadEnum(IST_trig_level_auto, 0), SEARCH_TRIG_AUTO);
}

TEST_F(PulseSearchTest, APulseIsMeasuredOnABandAroundAQuarterOfTheWayUp) {
    hold(0, 0, 1000);
    hold(1, 20, 500);
    ab[1]->trigData.trig_mode = FPGA_TRIG_SLAVE;   // not redirected
    ab[1]->sensor->setType(ab[1]->sensor, T_SERIES, WEXEL, STD);
    pulses(0, 0, 1000, 5000);
    const Search s = search(0);
    EXPECT_TRUE(s.found);
    EXPECT_NEAR(s.level, 250e-6, 1e-10);
    EXPECT_NEAR(s.peak[0], 1e-3, 1e-10);
    EXPECT_NEAR(s.min[0], 0.0, 1e-12);
    EXPECT_NEAR(s.peak[1], 500e-6, 1e-10);   // the other peak channel's holds too
    EXPECT_NEAR(s.min[1], 20e-6, 1e-10);
    EXPECT_EQ(s.width, 1000u);
    EXPECT_FALSE(s.otherChanged);
    const DapFpgaSettings f = fpga(0);
    const auto upper = codesFor(0, 1.4 * s.level), lower = codesFor(0, 0.6 * s.level);   // 350 and 150 uW
    EXPECT_EQ(f.level[0][0][0], upper[0]);
    EXPECT_EQ(f.level[0][0][1], lower[0]);
    EXPECT_EQ(f.level[1][1][0], upper[3]);
    EXPECT_EQ(f.level[1][1][1], lower[3]);
    EXPECT_FALSE(f.pulse);   // switched off again
    EXPECT_TRUE(f.autoRange);
    EXPECT_EQ(f.holdoff, 0u);
    EXPECT_EQ(acq(0)->GetPreTrigCount(), 12u);
    EXPECT_EQ(acq(0)->GetPostTrigCount(), 1u);
}

TEST_F(PulseSearchTest, ANegativeSlopeSwapsTheBand) {
    hold(0, 0, 1000);
    ab[0]->trigData.trig_slope = SYS_TRIG_SLOPE_NEG;
    const Search s = search(0);
    const DapFpgaSettings f = fpga(0);
    EXPECT_TRUE(f.negative);
    EXPECT_EQ(f.level[0][0][0], codesFor(0, 0.6 * s.level)[0]);
    EXPECT_EQ(f.level[0][0][1], codesFor(0, 1.4 * s.level)[0]);
}

// The capture is polled at once and after each of ten waits of 0.2 s.
TEST_F(PulseSearchTest, NoPulseWithinTenWaitsIsNoPulse) {
    hold(0, 0, 1000);
    dapBoard(0)->setInput([](uint64_t) { return DapSample{0, 0, 0}; });
    const Search s = search(0);
    EXPECT_FALSE(s.found);
    EXPECT_EQ(s.width, 0u);
    EXPECT_NEAR(s.level, 250e-6, 1e-10);
    EXPECT_EQ(s.ticks, uint32_t(sysClkRateGet() + 10 * sysClkRateGet() / 5));
    EXPECT_FALSE(fpga(0).pulse);
    EXPECT_EQ(ab[0]->path->dsp->read_processingState(), uint32_t(dspInterface::DSP_PEAK_INIT_OFF_STATE));
}

TEST_F(PulseSearchTest, AnOtherChannelOnItsOwnSignalIsMadeToFollowThisOne) {
    peakSensor(0, DORRIT);
    ASSERT_EQ(ab[0]->trigData.trig_mode, FPGA_TRIG_INTERNAL);
    ab[0]->autoData.do_trigger_loss_monitoring = 1;
    ab[1]->autoData.do_trigger_loss_monitoring = 1;
    hold(1, 0, 1000);
    pulses(1, 0, 1000, 5000);
    const Search s = search(1);
    EXPECT_TRUE(s.found);
    EXPECT_TRUE(s.otherChanged);
    EXPECT_EQ(ab[0]->trigData.trig_source, INTernal2);
    EXPECT_EQ(ab[1]->trigData.trig_source, INTernal2);
    EXPECT_EQ(ab[0]->trigData.trig_mode, FPGA_TRIG_FREE_RUN);
    EXPECT_EQ(ab[1]->trigData.trig_mode, FPGA_TRIG_INTERNAL);
    EXPECT_FALSE(ab[0]->autoData.do_trigger_loss_monitoring);
    EXPECT_FALSE(ab[1]->autoData.do_trigger_loss_monitoring);
}

}  // namespace
