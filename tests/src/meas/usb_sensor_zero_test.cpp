// The zero of a USB power sensor seen through channel C: the zero commands'
// handlers started in a task of their own as a connection runs them, the
// channel and link tasks running, and the simulated sensor answering with its
// own responder, its zero taking the time and ending the way a test sets.
#include <algorithm>
#include <string>
#include <vector>

#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/meas/battery_probe.h"
#include "usb_channel_fixture.h"

namespace {

constexpr Qzl_GenericEnum ONCE = 2;   // the OFF|ON|ONCE parameter
constexpr Qzl_UInt8 CHANNELS = 4;
constexpr uint64_t POLLS_TICKS = 70 * 50;   // the channel's polls of a non-query zero

long at(const std::vector<std::string>& t, const std::string& s) {
    auto it = std::find(t.begin(), t.end(), s);
    return it == t.end() ? -1 : it - t.begin();
}

class UsbSensorZeroTest : public UsbChannelFixture {
protected:
    void SetUp() override {
        UsbChannelFixture::SetUp();
        sensor_.SetHandler(nullptr);
        sensor_.SetPowerInput([] { return UsbTmcSensor::PowerInput{true, -10, 50e6}; });
    }
    // Channel C with the sensor plugged and polled.
    void ready() {
        chanC()->pid = activate_process("CHC", chanC());
        semTake(channelProcessReadySemaphore, WAIT_FOREVER);
        plugC();
        linkC()->usb_start();
        for (int t = 0; t < 6000 && (sensor_.Commands().empty() || sensor_.Commands().back() != "FETCH?"); ++t) taskDelay(1);
        ASSERT_EQ(count("FETCH?") > 0, true) << "the sensor is polled";
        callTrace_take();
    }
    static Qzl_IntAlignStruct* channelC() {
        static Qzl_IntAlignStruct subop[1];
        subop[0].levelValues[0] = 3;
        return subop;
    }
    struct Run {
        bool returned = false;
        Qzl_Happening result = hap_OK;
        Qzl_Int16 answer = -1;
        bool query = false;
    };
    // Starts CAL3:ZERO:AUTO ONCE (or CAL3? for `query`) in a task of its
    // own and lets the clock run until channel C has ended the zero; the
    // ticks it took.
    uint64_t zero(Run& run) {
        static Run* current;
        current = &run;
        const uint64_t start = tickGet64();
        taskSpawn("tConn", 130, 0, 8000, [](long, long, long, long, long, long, long, long, long, long) {
            Run& r = *current;
            r.result = r.query ? call_all_q(channelC(), &r.answer, CHANNELS) : cal_zero(channelC(), ONCE, CHANNELS);
            r.returned = true;
            return 0;
        });
        kernelRunUntilIdle();
        EXPECT_EQ(chanC()->zeroing, 1);
        for (int t = 0; t < 100000 && (chanC()->zeroing || !run.returned); ++t) taskDelay(1);
        EXPECT_TRUE(run.returned);
        return tickGet64() - start;
    }
};

// The sensor's zero takes its time, the channel shows ZEROING meanwhile and
// waits for it; a sensor still busy after the 70 polls (3.5 s apart in
// total 35 s) has not zeroed, nor has one whose zero query answers that it
// failed: zeroError and ZERO_ERROR.  A failed zero by the command is the
// sensor's error -231 in the meter's queue.  Each way keeps the battery
// monitor off the bus while it runs and gives its access back.
TEST_F(UsbSensorZeroTest, TheSensorsZeroTimeAndFailureReachTheChannel) {
    ready();
    const std::string zeroing = "setCondition " + std::to_string(ZEROING) + " 2";
    const std::string zeroed = "clearCondition " + std::to_string(ZEROING) + " 2";
    const std::string zeroError = "setCondition " + std::to_string(ZERO_ERROR) + " 2";
    const struct {
        bool query;
        uint32_t busyTicks;
        bool fails;
        bool error;       // zeroError and ZERO_ERROR
        Qzl_Int16 answer; // of the query
        int sensorError;  // in the meter's queue, 0: none
    } cases[] = {
        {false, 300, false, false, -1, 0},
        {false, 300, true, false, -1, -231},
        {false, 4000, false, true, -1, 0},
        {true, 300, false, false, 0, 0},
        {true, 300, true, true, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "query " << c.query << ", " << c.busyTicks << " ticks, fails " << c.fails);
        sensor_.SetZeroCal(c.busyTicks, c.fails);
        errors();
        Run run;
        run.query = c.query;
        BatteryProbe probe;
        probe.start();
        const uint64_t took = zero(run);
        const BatteryProbe::Seen seen = probe.stop();
        // The battery monitor is kept off the bus meanwhile, also by a zero
        // that times out or fails, and has its access back.
        EXPECT_GT(seen.ticksOff, 0);
        EXPECT_EQ(seen.busWhileOff, 0u);
        EXPECT_TRUE(battery->enable_battery_access);
        const std::vector<std::string> t = callTrace_take();
        EXPECT_EQ(run.result, hap_OK);
        if (c.query) {
            EXPECT_EQ(run.answer, c.answer);
        }
        EXPECT_GE(took, std::min<uint64_t>(c.busyTicks, POLLS_TICKS));
        EXPECT_EQ(chanC()->zeroError != 0, c.error);
        ASSERT_GE(at(t, zeroing), 0);
        EXPECT_LT(at(t, zeroing), at(t, zeroed));
        EXPECT_EQ(at(t, zeroError) >= 0, c.error);
        // The sensor's own error, and the display's of the zero error.
        int sensorErrors = 0, displayErrors = 0;
        for (const auto& e : errors())
            if (e.first == -231) ++(e.second.find("ZERO ERROR ChC") != std::string::npos ? displayErrors : sensorErrors);
        EXPECT_EQ(sensorErrors, c.sensorError != 0 ? 1 : 0);
        EXPECT_EQ(displayErrors, c.error ? 1 : 0);
        // Polling goes on afterwards.
        const size_t asked = sensor_.Commands().size();
        taskDelay(100);
        EXPECT_GT(sensor_.Commands().size(), asked);
    }
}

}  // namespace
