// Sensors plugged into and pulled from channels A and B through the
// simulated heads: identification and family, the front/rear conflict and
// the keys it holds, a change during the settling, the duty-cycle warning,
// the refused families, a record without a chop frequency and the trigger
// synchronisation.
#include <algorithm>
#include <functional>
#include <optional>

#include "channel_fixture.h"
#include "platform/bus.h"
#include "src/hardware/motherboardAssembly/mbCtrl/mbRegisters.h"
#include "src/display/display.h"
#include "src/fpanel/fp2proc.h"
#include "src/meas/meas_state.h"
#include "src/meas/qv622x_tables.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/support/condition_requests.h"
#include "tests/support/output_capture.h"
#include "tests/support/scoped_global.h"
#include "tests/support/popup_requests.h"

namespace {

// A front panel whose keys only count what is done to them.
struct Keys {
    int disabled = 0, enabled = 0, cleared = 0;
};
Keys keys;
fp_Keyboard fakeKeyboard = {
    [](fp_Keyboard*) { ++keys.cleared; }, [](fp_Keyboard*) { ++keys.enabled; }, [](fp_Keyboard*) {},
    [](fp_Keyboard*) { ++keys.disabled; }, [](fp_Keyboard*) {}, nullptr};

class SensorConnectionTest : public ChannelFixture {
protected:
    SensorConnectionTest() { dapBoards_ = true; }   // wexel and dorrit heads calibrate their peak path on it
    void SetUp() override {
        ChannelFixture::SetUp();
        keys = Keys{};
        fakeDisplay.keyboard = &fakeKeyboard;
        recordConditionRequests(&fakeDisplay);
        display_.emplace(display, &fakeDisplay);
        startTask(0);
        startTask(1);
    }
    void TearDown() override {
        display_.reset();
        ChannelFixture::TearDown();
    }
    static std::string condition(const char* how, condition_t c) {
        return std::string(how) + "Condition " + std::to_string(c) + " 0";
    }
    static constexpr uint32_t DUTY_CYCLE_POPUP_TICKS = 375;
    void setBoolean(const Is_IdStruct* id, int index, bool on) { setBool(id, index, on); }

    DisplayInst_t fakeDisplay{};
    std::optional<ScopedGlobal<DisplayInst_t*>> display_;
};

// Each family's head ends as the record the Part gives it, set up in the
// mode it is given: CW, the wexel head's last mode (peak here) or peak for
// a dorrit head, which then has no CW chop period.
TEST_F(SensorConnectionTest, EachHeadIsIdentifiedAndSetUp) {
    const struct {
        const char* head;
        int connector;
        sensor_series_t series;
        sensor_type_t type;
        sensor_pos_t position;
        m_mode_t mode;
        uint32_t chopPeriod;
    } cases[] = {
        {"kesto", MB_FRONT_CONNECTOR, T_SERIES, KESTO, FRONT, CW_MODE, 78125 / 436},
        {"kesto", MB_REAR_CONNECTOR, T_SERIES, KESTO, REAR, CW_MODE, 78125 / 436},
        {"virna", MB_FRONT_CONNECTOR, T_SERIES, VIRNA, FRONT, CW_MODE, 78125 / 436},
        {"622x-a", MB_FRONT_CONNECTOR, QV622X, A_TYPE, FRONT, CW_MODE, 78125 / 218},
        {"wexel", MB_FRONT_CONNECTOR, T_SERIES, WEXEL, FRONT, PEAK_MODE, 0},
        {"dorrit", MB_FRONT_CONNECTOR, T_SERIES, DORRIT, FRONT, PEAK_MODE, 0},
    };
    istWriteEnum(IST_sense_lastWexelMode, 0, SENS_PEAK);
    for (const auto& c : cases) {
        plug(0, "none");
        change(0);
        ab[0]->path->cwParams().chopPeriod = 0;
        plug(0, c.head, c.connector);
        std::vector<std::string> t = change(0);
        const std::string what = std::string(c.head) + " " + std::to_string(c.connector);
        EXPECT_EQ(ab[0]->sensor->type.series, c.series) << what;
        EXPECT_EQ(istReadEnum(IST_sense_sensorMode, 0), Qzl_GenericEnum(c.mode)) << what;
        EXPECT_EQ(ab[0]->sensor->type.type, c.type) << what;
        EXPECT_EQ(ab[0]->sensor->position, c.position) << what;
        EXPECT_EQ(ab[0]->mode, c.mode) << what;
        EXPECT_EQ(ab[0]->path->cwParams().chopPeriod, c.chopPeriod) << what;
    }
}

TEST_F(SensorConnectionTest, A622xHeadGetsItsBuiltInTableAndAutomaticRange) {
    istWriteEnum(IST_range_setting, 0, RANGE_UPPER);
    plug(0, "622x-d");
    std::vector<std::string> t = change(0);
    ASSERT_EQ(ab[0]->sensor->type.type, D_TYPE);
    EXPECT_EQ(ab[0]->sensor->QV622X_sensor.V2P, D_type_V2P);
    EXPECT_EQ(ab[0]->sensor->range, RANGE_LOWER);
    EXPECT_EQ(istReadEnum(IST_range_setting, 0), Qzl_GenericEnum(RANGE_AUTO));
}

// A wexel head connected in either mode, then switched to the other: the
// connection's peak calibration and each mode's set-up build their V2P
// table from the image's points.  A temperature update the set-up runs
// before a table's first build leaves it alone instead of running the
// chain's later stages on arrays that hold nothing yet, which would log
// that the detector values are not ascending.
TEST_F(SensorConnectionTest, AWexelHeadsTablesAreBuiltFromTheImageInEitherMode) {
    ScopedGlobal warnings(v1printfLogThresholdLevel, logLevelWarning);
    const struct {
        sensorMode_t connected, then;
    } cases[] = {{SENS_CW, SENS_PEAK}, {SENS_PEAK, SENS_CW}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connected);
        plug(0, "none");
        change(0);
        OutputCapture capture;
        istWriteEnum(IST_sense_lastWexelMode, 0, c.connected);
        plug(0, "wexel");
        change(0);
        ASSERT_EQ(ab[0]->sensor->type.type, WEXEL);
        istWriteEnum(IST_sense_sensorMode, 0, c.then);
        send(0, MODE_CHANGE_EVENT);
        kernelAdvance(10);
        EXPECT_EQ(ab[0]->mode, c.then == SENS_PEAK ? PEAK_MODE : CW_MODE);
        const std::string log = capture.log();
        EXPECT_NE(log.find("Setting up DSP for wexel peak"), std::string::npos) << "the log was not captured";
        EXPECT_EQ(log.find("not ascending"), std::string::npos);
    }
}

// Heads on both connectors: nothing is set up, the condition is shown and
// the keys are held; pulling one gives the keys back and connects the other.
TEST_F(SensorConnectionTest, HeadsOnBothConnectorsHoldTheKeysUntilOneIsPulled) {
    present(0);
    keys = Keys{};   // an EEPROM read holds and gives back the keys too: 622X heads have none
    plug(0, "622x-a", SIM_BOTH_CONNECTORS);
    std::vector<std::string> t = change(0);
    EXPECT_EQ(ab[0]->sensor->type.series, NO_SENSOR);
    EXPECT_TRUE(has(t, condition("set", SENSOR_FRONT_REAR)));
    EXPECT_FALSE(ab[0]->path->chopIsEnabled());
    EXPECT_EQ(keys.disabled, 1);
    EXPECT_GE(keys.cleared, 1);
    EXPECT_EQ(keys.enabled, 0);
    plug(0, "622x-a", MB_REAR_CONNECTOR);
    t = change(0);
    EXPECT_TRUE(has(t, condition("clear", SENSOR_FRONT_REAR)));
    EXPECT_EQ(keys.enabled, 1);
    EXPECT_EQ(ab[0]->sensor->type.type, A_TYPE);
    EXPECT_EQ(ab[0]->sensor->position, REAR);
}

// A head pulled during the 2 s settling is never given a mode.
TEST_F(SensorConnectionTest, AHeadPulledDuringTheSettlingGetsNoMode) {
    istWriteEnum(IST_sense_sensorMode, 0, SENS_PEAK);   // what a mode set-up would overwrite
    plug(0, "kesto");
    callTrace_take();
    eventSend(ab[0]->pid, SENSOR_CHANGE_EVENT);
    kernelRunUntilIdle();
    kernelAdvance(150);   // past the EEPROM read, inside the settling
    ASSERT_EQ(ab[0]->sensor->type.type, KESTO);
    plug(0, "none");
    eventSend(ab[0]->pid, SENSOR_CHANGE_EVENT);
    kernelAdvance(CONNECTION_TICKS);
    EXPECT_EQ(istReadEnum(IST_sense_sensorMode, 0), Qzl_GenericEnum(SENS_PEAK));
    EXPECT_EQ(ab[0]->sensor->type.series, NO_SENSOR);
}

// Duty cycle on: the T-Series families that may be impaired get the
// pop-up for 3.75 s; VIRNA does not.
TEST_F(SensorConnectionTest, DutyCycleOnWarnsForAKestoHead) {
    ensurePopUpManager();
    const struct {
        const char* head;
        bool warned;
    } cases[] = {{"kesto", true}, {"virna", false}};
    for (const auto& c : cases) {
        plug(0, "none");
        change(0);
        setBoolean(IST_sense_corr_dcycle_state, 0, true);
        plug(0, c.head);
        std::vector<std::string> t = change(0, DUTY_CYCLE_POPUP_TICKS);
        const std::string popup = "popup " + std::to_string(SENSOR_NOTE) +
                                  " With duty cycle on \nChA accuracy may\nbe impaired using\nTXQ sensor";
        const std::vector<std::string> requests = takePopUpRequests();
        EXPECT_EQ(has(requests, popup), c.warned) << c.head;
        // Each pop-up shown (the sensor's reading, the warning) is taken down.
        const auto clears = std::count(requests.begin(), requests.end(), "clear");
        EXPECT_EQ(clears, long(requests.size()) - clears) << c.head << testing::PrintToString(requests);
        EXPECT_EQ(istReadEnum(IST_sense_sensorMode, 0), Qzl_GenericEnum(SENS_CW)) << c.head;
        EXPECT_EQ(ab[0]->mode, CW_MODE) << c.head;
    }
}

// A record that no family initialisation has set has no chop frequency:
// the mode set-up takes the T-Series rate instead of dividing by zero.
TEST_F(SensorConnectionTest, ARecordWithoutChopFrequencyUsesTheTSeriesRate) {
    present(0);
    ab[0]->sensor->chop_freq = 0;
    ab[0]->path->cwParams().chopPeriod = 0;
    send(0, MODE_CHANGE_EVENT);
    kernelAdvance(10);
    EXPECT_EQ(ab[0]->path->cwParams().chopPeriod, 78125u / 436u);
    EXPECT_EQ(ab[0]->mode, CW_MODE);
}

}  // namespace

// The trigger synchronisation follows the chop timing of the channel last
// connected, unless the other channel holds a 622X head; a removal hands it
// to the other channel.  Bit 2 of the CW trigger control, as last written
// (-1: not written).
class TriggerSyncTest : public SensorConnectionTest {
protected:
    int syncWritten(const std::function<void()>& op) {
        busLogStart();
        op();
        busLogStop();
        int last = -1;
        for (const BusAccess& a : busLogTake())
            if (a.write && !a.dcr && a.addr == MB_WINDOW + mbreg::CW_TRIG_CTRL) last = int(a.value >> 2 & 1);
        return last;
    }
};

TEST_F(TriggerSyncTest, FollowsTheConnectedChannelUnlessTheOtherHoldsA622xHead) {
    const struct {
        const char* headB;
        int afterConnectingA;   // -1: A is not selected
    } cases[] = {{"none", CHANNEL_A}, {"kesto", CHANNEL_A}, {"622x-a", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headB);
        plug(0, "none");
        change(0);
        plug(1, c.headB);
        change(1);
        plug(0, "kesto");
        const int connected = syncWritten([&] { change(0); });
        if (c.afterConnectingA < 0) EXPECT_NE(connected, CHANNEL_A);
        else EXPECT_EQ(connected, c.afterConnectingA);
        plug(0, "none");
        EXPECT_EQ(syncWritten([&] { change(0); }), CHANNEL_B) << "removing A's head selects B";
        plug(1, "none");
        change(1);
    }
}
