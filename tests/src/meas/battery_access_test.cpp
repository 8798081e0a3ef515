// The battery monitor's access to the shared bus around what channel A does
// with its sensor: each way a connection, a removal, a zero or a calibration
// ends leaves the access on, and while it runs a monitor polling the bus
// over and over finds the access off and makes no transaction.
#include <functional>

#include "src/meas/calibrator.h"
#include "src/meas/zero_cal_services.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/meas/battery_probe.h"
#include "tests/src/meas/channel_fixture.h"

namespace {

class BatteryAccessTest : public ChannelFixture {
public:
    // What the cases do to channel A.
    using ChannelFixture::ab;
    using ChannelFixture::change;
    using ChannelFixture::plug;
    using ChannelFixture::present;

protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        ASSERT_NE(battery, nullptr);
        calibrator = new CalibratorInst;
        keptObjects().push_back(calibrator);
        initialInput_ = sensorInputsGet(0);
        startTask(0);
        startTask(1);
    }
    void TearDown() override {
        calibrator = nullptr;
        ChannelFixture::TearDown();
    }

public:
    void input(SimHeadInput::Source source, double dBm = -10) {
        SimChannelInput in = sensorInputsGet(0);
        in.input.source = source;
        in.input.dBm = dBm;
        sensorInputsSet(0, in);
    }
    void zeroCal(channelDoZeroCalCommand_t cmd) {
        ab[0]->channelDoZeroCalCommand = cmd;
        ab[0]->zeroing = cmd != CHAN_DO_CAL_COMMAND;
        ab[0]->calibrating = cmd != CHAN_DO_ZERO_COMMAND;
        send(0, ZERO_AND_CAL_EVENT);
        kernelAdvance(ZERO_AND_CAL_TICKS);
    }
    // A kesto head pulled during its 2 s settling: the connection is
    // abandoned and the head disconnected.
    void pulledDuringSettling() {
        plug(0, "kesto");
        eventSend(ab[0]->pid, SENSOR_CHANGE_EVENT);
        kernelRunUntilIdle();
        kernelAdvance(150);
        plug(0, "none");
        eventSend(ab[0]->pid, SENSOR_CHANGE_EVENT);
        kernelAdvance(CONNECTION_TICKS);
    }
    SimChannelInput initialInput_;
    struct Case {
        const char* what;
        std::function<void(BatteryAccessTest&)> before, op;
        sensor_series_t series;   // channel A's sensor after it
        bool suspends = true;     // the access is off while it runs (a removal only gives it back)
    };
    void run(const Case& c) {
        SCOPED_TRACE(c.what);
        sensorInputsSet(0, initialInput_);
        plug(0, "none");
        change(0);
        if (c.before) c.before(*this);
        battery_setAccess(true);
        BatteryProbe probe;
        probe.start();
        c.op(*this);
        const BatteryProbe::Seen seen = probe.stop();
        if (c.suspends) {
            EXPECT_GT(seen.ticksOff, 0) << "the access was never off";
        }
        EXPECT_EQ(seen.busWhileOff, 0u);
        EXPECT_TRUE(battery->enable_battery_access) << "the access is left off";
        EXPECT_EQ(ab[0]->sensor->type.series, c.series);
        // The monitor is back on the bus.
        probe.start();
        kernelAdvance(1);
        EXPECT_GT(probe.stop().busWhileOn, 0u);
    }
};

class BatteryAccessWithBoardsTest : public BatteryAccessTest {
protected:
    BatteryAccessWithBoardsTest() { dapBoards_ = true; }
};

void kesto(BatteryAccessTest& t) { t.present(0); }

TEST_F(BatteryAccessTest, EveryEndOfAConnectionZeroOrCalibrationGivesTheAccessBack) {
    const Case cases[] = {
        {"connection", nullptr, [](BatteryAccessTest& t) { t.present(0); }, T_SERIES},
        {"connection refused: a wexel head without its acquisition board", nullptr,
         [](BatteryAccessTest& t) {
             t.plug(0, "wexel");
             t.change(0);
         },
         NO_SENSOR},
        {"connection abandoned: the head pulled while it settles", nullptr,
         [](BatteryAccessTest& t) { t.pulledDuringSettling(); }, NO_SENSOR},
        {"removal", kesto,
         [](BatteryAccessTest& t) {
             t.plug(0, "none");
             t.change(0);
         },
         NO_SENSOR, false},
        {"zero and calibration", kesto, [](BatteryAccessTest& t) { t.zeroCal(CHAN_DO_ZERO_AND_CAL_COMMAND); },
         T_SERIES},
        {"zero that fails: power at the input", kesto,
         [](BatteryAccessTest& t) {
             t.input(SimHeadInput::Source::Input, 0);
             t.zeroCal(CHAN_DO_ZERO_COMMAND);
             EXPECT_EQ(t.ab[0]->zeroError, 1);
         },
         T_SERIES},
        {"calibration that fails: no power reference at the input", kesto,
         [](BatteryAccessTest& t) {
             t.input(SimHeadInput::Source::None);
             t.zeroCal(CHAN_DO_CAL_COMMAND);
             EXPECT_EQ(t.ab[0]->calError, 1);
         },
         T_SERIES},
        {"zero without a sensor", nullptr, [](BatteryAccessTest& t) { t.zeroCal(CHAN_DO_ZERO_COMMAND); }, NO_SENSOR},
    };
    for (const Case& c : cases) run(c);
}

// The calibrations a wexel and a dorrit head run right after they are
// connected, on the acquisition board.
TEST_F(BatteryAccessWithBoardsTest, TheInitialCalibrationsGiveTheAccessBack) {
    const Case cases[] = {
        {"wexel: peak-path offsets and gain ratio", nullptr,
         [](BatteryAccessTest& t) {
             t.plug(0, "wexel");
             t.change(0);
             EXPECT_EQ(t.ab[0]->sensor->type.type, WEXEL);
         },
         T_SERIES},
        {"dorrit: zero and calibration", nullptr,
         [](BatteryAccessTest& t) {
             t.plug(0, "dorrit");
             t.change(0);
             EXPECT_EQ(t.ab[0]->sensor->type.type, DORRIT);
             EXPECT_EQ(t.ab[0]->haveZeroed, 1);
         },
         T_SERIES},
    };
    for (const Case& c : cases) run(c);
}

}  // namespace
