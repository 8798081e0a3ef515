// A wexel head's CW path end to end on the virtual clock: the head plugged
// into channel A and connected in CW mode by the channel task (image read,
// the CW V2P chain of both ranges at the channel's frequency and the head
// temperature), its chops through the CW processing's linearity table,
// range switching and averaging, published as watts.
#include <cmath>
#include <vector>

#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/meas/channel_fixture.h"

namespace {

double cwHeadDbmOf(double watts) { return 10.0 * std::log10(watts) + 30.0; }

class WexelCwHeadTest : public ChannelFixture {
protected:
    WexelCwHeadTest() { dapBoards_ = true; }   // the connection calibrates the peak path on it
    void SetUp() override {
        ChannelFixture::SetUp();
        startTask(0);
        istWriteEnum(IST_sense_lastWexelMode, 0, SENS_CW);
        in_.head = "wexel";
        in_.input.dBm = -10;
        in_.input.hertz = 1e9;
        sensorInputsSet(0, in_);
        change(0);
    }
    void setInput(double dBm, double hertz) {
        in_.input.dBm = dBm;
        in_.input.hertz = hertz;
        sensorInputsSet(0, in_);
    }
    double publishedAfter(int ticks) {
        kernelAdvance(ticks);
        return ab[0]->cwMeas.cwData.average;
    }
    struct sensor* s() { return ab[0]->sensor; }

    SimChannelInput in_;
};

// Over both ranges and at several frequencies (the channel's set to the
// source's) the settled reading is the input within 0.02 dB, each in the
// range its power belongs to; above the image's overload power (20 dBm) the
// reading is invalid and the overload shown.
TEST_F(WexelCwHeadTest, TheCwTableReadsTheInputOverBothRanges) {
    ASSERT_EQ(s()->type.type, WEXEL);
    ASSERT_EQ(ab[0]->mode, CW_MODE);
    const struct {
        double dBm, hertz;
        sensor_range_t range;
        bool overload;
    } cases[] = {
        {-55, 1e9, RANGE_LOWER, false},  {-40, 1e9, RANGE_LOWER, false}, {-25, 50e6, RANGE_LOWER, false},
        {-15, 1e9, RANGE_LOWER, false},  {-12, 1e9, RANGE_UPPER, false}, {-10, 1e9, RANGE_UPPER, false},
        {-1, 10e9, RANGE_UPPER, false},  {25, 1e9, RANGE_UPPER, true},   {-5, 18e9, RANGE_UPPER, false},
        {-30, 10e9, RANGE_LOWER, false},
    };
    for (const auto& c : cases) {
        setInput(c.dBm, c.hertz);
        inTask([&] { ab[0]->channel_changeFrequency(c.hertz); });
        const double w = publishedAfter(1500);
        if (c.overload) {
            EXPECT_EQ(w, INVALID_VALUE_MARKER) << c.dBm << " dBm";
        } else {
            EXPECT_NEAR(cwHeadDbmOf(w), c.dBm, 0.02) << c.dBm << " dBm at " << c.hertz << " Hz";
        }
        EXPECT_EQ(s()->overload, c.overload) << c.dBm << " dBm";
        EXPECT_EQ(s()->range, c.range) << c.dBm << " dBm";
    }
}

// A ramp up and down in 0.1 dB steps (averaging off) from -30 to -0.1 dBm:
// the range goes up above -13.5 dBm and down below -14.5 dBm, and every
// published reading is the input within 0.02 dB.
TEST_F(WexelCwHeadTest, RangeSwitchingFollowsARampWithItsHysteresis) {
    setBool(IST_sense_average_state, 0, false);
    inTask([&] { ab[0]->channel_changeFrequency(1e9); });
    std::vector<double> ramp;
    for (int i = -300; i <= -1; ++i) ramp.push_back(i / 10.0);
    for (int i = -2; i >= -300; --i) ramp.push_back(i / 10.0);
    setInput(ramp[0], 1e9);
    publishedAfter(200);
    double upAt = 99, downAt = 99;
    sensor_range_t range = s()->range;
    ASSERT_EQ(range, RANGE_LOWER);
    for (size_t i = 0; i < ramp.size(); ++i) {
        setInput(ramp[i], 1e9);
        const double w = publishedAfter(20);
        ASSERT_NEAR(cwHeadDbmOf(w), ramp[i], 0.02) << "step " << i << " at " << ramp[i] << " dBm, range " << s()->range;
        if (s()->range != range && s()->range == RANGE_UPPER) upAt = ramp[i];
        if (s()->range != range && s()->range == RANGE_LOWER) downAt = ramp[i];
        range = s()->range;
    }
    EXPECT_GE(upAt, -13.5);
    EXPECT_LE(upAt, -13.35);
    EXPECT_LE(downAt, -14.5);
    EXPECT_GE(downAt, -14.65);
    EXPECT_EQ(range, RANGE_LOWER);
}

}  // namespace
