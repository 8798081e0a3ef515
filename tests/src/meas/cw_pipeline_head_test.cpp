// Channel A's CW pipeline end to end on the virtual clock (the kesto
// pipeline fixture): published watts against the input, the cal factor at
// the wrong frequency, range switching on a ramp, an overload.
#include <cmath>

#include "qzl/core/int64.h"
#include "src/meas/filter.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/meas/kesto_pipeline_fixture.h"

namespace {

class CwPipelineHeadTest : public KestoPipelineFixture {};

TEST_F(CwPipelineHeadTest, PublishedWattsAreTheInputWithinTwoHundredthsOfADecibel) {
    const struct {
        double dBm, hertz;
    } cases[] = {{-60, 50e6}, {-30, 1e9}, {-10, 1e9}, {0, 10e9}, {15, 18e9}};
    for (const auto& c : cases) {
        setInput(c.dBm, c.hertz);
        inTask([&] { ab[0]->channel_changeFrequency(c.hertz); });
        const double w = publishedAfter(300);
        EXPECT_NEAR(dBmOf(w), c.dBm, 0.02) << c.dBm << " dBm at " << c.hertz << " Hz";
    }
}

// The channel left at 50 MHz reads a 1 GHz source off by the ratio of the
// head's cal factors at the two frequencies (from its own table).
TEST_F(CwPipelineHeadTest, AChannelAtTheWrongFrequencyIsOffByTheCalFactorRatio) {
    const Qzl_Int64 x = qzl_mki64(int64_t(1) << 40);
    auto cfAt = [&](double hertz) {
        s()->setTableFreq(s(), static_cast<uint32_t>(hertz / 1000), true);
        return int64tod(x) / int64tod(s()->applyCFCorrection(s(), x));
    };
    const double offsetDb = 10.0 * std::log10(cfAt(1e9) / cfAt(50e6));
    ASSERT_GT(std::fabs(offsetDb), 0.01) << "the head's cal factors must differ for this test";
    setInput(-30, 1e9);
    inTask([&] { ab[0]->channel_changeFrequency(1e9); });
    const double right = dBmOf(publishedAfter(300));
    inTask([&] { ab[0]->channel_changeFrequency(50e6); });
    const double wrong = dBmOf(publishedAfter(300));
    EXPECT_NEAR(wrong - right, offsetDb, 0.002);
}

// A ramp up and down in 0.1 dB steps: the range goes up at the first
// reading above -13.5 dBm and down at the first below -14.5 dBm; every
// published reading (averaging off) is the input within 0.02 dB, so the
// reading that made the switch is not among them.
TEST_F(CwPipelineHeadTest, RangeSwitchingFollowsARampWithItsHysteresis) {
    setBool(IST_sense_average_state, 0, false);
    std::vector<double> ramp;
    for (int i = -300; i <= 0; ++i) ramp.push_back(i / 10.0);
    for (int i = -1; i >= -300; --i) ramp.push_back(i / 10.0);
    double upAt = 99, downAt = 99;
    sensor_range_t range = s()->range;
    for (size_t i = 0; i < ramp.size(); ++i) {
        setInput(ramp[i]);
        const double w = publishedAfter(20);
        ASSERT_NEAR(dBmOf(w), ramp[i], 0.02) << "step " << i << " at " << ramp[i] << " dBm, range " << s()->range;
        if (s()->range != range && s()->range == RANGE_UPPER) upAt = ramp[i];
        if (s()->range != range && s()->range == RANGE_LOWER) downAt = ramp[i];
        range = s()->range;
    }
    // Exactly at a switch level either range is right.
    EXPECT_GE(upAt, -13.5);
    EXPECT_LE(upAt, -13.35);
    EXPECT_LE(downAt, -14.5);
    EXPECT_GE(downAt, -14.65);
    EXPECT_EQ(range, RANGE_LOWER);
}

// +25 dBm saturates the head: 9.91e37 is published and OVERLOAD shown;
// with the overload check off a number is published and OVERLOAD still
// shown; back at 0 dBm the condition clears.
TEST_F(CwPipelineHeadTest, AnOverloadIsPublishedAsInvalidAndShown) {
    const struct {
        bool check;
        double dBm;
        bool invalid, shown;
    } cases[] = {{true, 25, true, true}, {true, 0, false, false}, {false, 25, false, true}, {false, 0, false, false}};
    for (const auto& c : cases) {
        setBool(IST_diag_overload_check, 0, c.check);
        setInput(c.dBm);
        const double w = publishedAfter(100);
        EXPECT_EQ(w == INVALID_VALUE_MARKER, c.invalid) << c.check << " " << c.dBm;
        EXPECT_EQ(s()->overload, c.shown) << c.check << " " << c.dBm;
        if (!c.invalid && !c.shown) {
            EXPECT_NEAR(dBmOf(w), c.dBm, 0.02);
        }
    }
}

}  // namespace
