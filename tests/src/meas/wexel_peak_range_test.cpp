// A wexel head's sensor ranges on its peak path end to end on the virtual
// clock: the head connected in peak mode and zeroed with its source off (or
// not yet zeroed),
// measuring free running; the range switch codes the channel programs into
// the acquisition board's range line against the codes the head gives at
// the switch powers, and a CW ramp across the switch with the line
// switching the head's range by itself.
#include <cmath>
#include <vector>

#include "platform/dap_board.h"
#include "platform/sensor_head.h"
#include "platform/sensor_inputs.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/meas/channel_fixture.h"

namespace {

double rangeDbmOf(double watts) { return 10.0 * std::log10(watts) + 30.0; }

class WexelPeakRangeTest : public ChannelFixture {
protected:
    WexelPeakRangeTest() { dapBoards_ = true; }
    void SetUp() override {
        ChannelFixture::SetUp();
        startTask(0);
        istWriteEnum(IST_sense_lastWexelMode, 0, SENS_PEAK);
        in_.head = "wexel";
        in_.input.hertz = 50e6;
        setInput(-200);   // the zero is taken without power
        change(0);
        ASSERT_EQ(ab[0]->mode, PEAK_MODE);
        if (zeroFirst_) zero();
    }
    void setInput(double dBm) {
        in_.input.dBm = dBm;
        sensorInputsSet(0, in_);
    }
    // The zero as CALibration:ZERO asks the channel for it.
    void zero() {
        ab[0]->channelDoZeroCalCommand = CHAN_DO_ZERO_COMMAND;
        ab[0]->zeroing = true;
        ab[0]->calibrating = false;
        ab[0]->zeroError = ab[0]->calError = 0;
        eventSend(ab[0]->pid, ZERO_AND_CAL_EVENT);
        kernelAdvance(ZERO_TICKS);
        ASSERT_TRUE(ab[0]->haveZeroed);
        ASSERT_FALSE(ab[0]->zeroError);
    }
    double publishedAfter(int ticks) {
        kernelAdvance(ticks);
        return ab[0]->peakMeas[0].peakData.average;
    }
    // A step of the input and the range the channel reads it on.
    struct Step {
        double dBm;
        sensor_range_t range;
    };
    // The input stepped to dBm: once a reading that began before the step
    // and one taken before a range switch have passed, the next is the
    // input within tolerance, on the given range.
    void expectSettled(double dBm, sensor_range_t range, double tolerance) {
        setInput(dBm);
        publishedAfter(20);
        publishedAfter(20);
        EXPECT_NEAR(rangeDbmOf(publishedAfter(20)), dBm, tolerance) << dBm << " dBm";
        EXPECT_EQ(ab[0]->sensor->range, range) << dBm << " dBm";
    }
    static constexpr uint32_t ZERO_TICKS = 3000;
    SimChannelInput in_;
    bool zeroFirst_ = true;
};

// The same head before its first peak zero: the channel converts with the
// peak zero a new instrument holds.
class WexelPeakBeforeZeroTest : public WexelPeakRangeTest {
protected:
    WexelPeakBeforeZeroTest() { zeroFirst_ = false; }
};

// The up switch code is the head's low-gain code on its lower range at the
// power the lower range is left at, the down switch code its high-gain code
// on the upper range at the power the upper range is left at: the board's
// range line switches at those powers.
TEST_F(WexelPeakRangeTest, TheSwitchCodesAreTheHeadsCodesAtTheSwitchPowers) {
    const DapFpgaSettings board = dapBoard(0)->fpgaSettings();
    EXPECT_EQ(board.wexelUp, ab[0]->trigData.trig_changeUpLevel);
    EXPECT_EQ(board.wexelDown, ab[0]->trigData.trig_changeDownLevel);
    const struct {
        double watts;
        int range;
        bool lowGain;
        int16_t programmed;
    } cases[] = {
        {ab[0]->wexelOffsetData.switch_point_lower_range, 0, true, board.wexelUp},
        {ab[0]->wexelOffsetData.switch_point_upper_range, 1, false, board.wexelDown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rangeDbmOf(c.watts));
        setInput(rangeDbmOf(c.watts));
        const DapSample head = sensorInputsHead(0)->peakSample(0, c.range);
        EXPECT_NEAR(c.lowGain ? head.loCode : head.hiCode, c.programmed, 1);
    }
}

// With the range line automatic, a ramp up and down in 0.5 dB steps across
// the switch (averaging off): the line takes the head into its upper range
// from -9.5 dBm up and back into the lower one at -10.5 dBm, so both
// ranges' tables and offsets are read, and every published reading is the
// input within 0.02 dB.
TEST_F(WexelPeakRangeTest, ARampAcrossTheSwitchReadsTheInputThroughout) {
    setBool(IST_sense_average_state, 0, false);
    inTask([&] { ab[0]->path->EnableSensorAutoRange(); });
    ASSERT_TRUE(dapBoard(0)->fpgaSettings().wexelAuto);
    std::vector<double> ramp;
    for (int i = -40; i <= 0; ++i) ramp.push_back(i / 2.0);
    for (int i = -1; i >= -40; --i) ramp.push_back(i / 2.0);
    for (double dBm : ramp) {
        setInput(dBm);
        publishedAfter(20);   // a reading that began before the step
        EXPECT_NEAR(rangeDbmOf(publishedAfter(20)), dBm, 0.02) << dBm << " dBm";
    }
}

// Free running without the range line, the channel switches the head's
// range itself from the max hold each measurement reads: up on the lower
// range's low-gain path above the up switch code, down on the upper range's
// high-gain path below the down switch code.  Zeroed, every settled reading
// is the input within 0.02 dB, on the range its power belongs to, up the
// steps and down again.
TEST_F(WexelPeakRangeTest, TheChannelSwitchesTheRangeFromTheMaxHold) {
    ASSERT_FALSE(dapBoard(0)->fpgaSettings().wexelAuto);
    setBool(IST_sense_average_state, 0, false);
    const Step cases[] = {{-25.0, RANGE_LOWER}, {-15.0, RANGE_LOWER}, {-5.0, RANGE_UPPER},
                          {0.0, RANGE_UPPER},   {-5.0, RANGE_UPPER},  {-15.0, RANGE_LOWER}};
    for (const auto& c : cases) expectSettled(c.dBm, c.range, 0.02);
}

// Before the first zero the channel converts with the peak zero a new
// instrument holds (-1,000,000,000 of 2^-31 of full scale on each path),
// which the head's paths sit near: the range line switches within 300
// codes (2 % of full scale) of the head's codes at the switch powers, and
// readings come on both ranges (the channel switching the head's range from
// the max hold), off by the zero's error: about 1.5 dB at -15 dBm, less
// higher up each range.
TEST_F(WexelPeakBeforeZeroTest, ConvertsWithTheNewInstrumentsZero) {
    ASSERT_FALSE(ab[0]->haveZeroed);
    const DapFpgaSettings board = dapBoard(0)->fpgaSettings();
    setInput(rangeDbmOf(ab[0]->wexelOffsetData.switch_point_lower_range));
    EXPECT_NEAR(board.wexelUp, sensorInputsHead(0)->peakSample(0, 0).loCode, 300);
    setInput(rangeDbmOf(ab[0]->wexelOffsetData.switch_point_upper_range));
    EXPECT_NEAR(board.wexelDown, sensorInputsHead(0)->peakSample(0, 1).hiCode, 300);
    setBool(IST_sense_average_state, 0, false);
    const Step cases[] = {{-25.0, RANGE_LOWER}, {-15.0, RANGE_LOWER}, {-5.0, RANGE_UPPER}, {10.0, RANGE_UPPER}};
    for (const auto& c : cases) expectSettled(c.dBm, c.range, 2.0);
}

}  // namespace
