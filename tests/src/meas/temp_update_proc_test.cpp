// The temperature task of channel A on a test head: its pace, hold-off,
// restart and the spreading of a wexel update over ticks, and the
// trigger-loss watchdog of the tick handlers.  The tick handlers are called
// as the tick task calls them, every 100 ms of virtual time.
#include "sensor_head_fixture.h"

#include <algorithm>

namespace {

constexpr UInt1_14 NOT_UPDATED = 1;

class TempUpdateTest : public SensorHeadFixture {
protected:
    void SetUp() override {
        SensorHeadFixture::SetUp();
        family(KESTO);
        head.tempWord = adcWord(0.2);   // 1 V at the thermistor: a good reading
        ab[0]->enableTCUpdateProcess = 1;
        record()->temp_at_last_TC_table_update = NOT_UPDATED;
    }
    void connect() {
        ab[0]->IIC_in_progress = 0;   // no hold-off left from setting the head up
        ab[0]->tempUpdateProcessPid = ab[0]->permanent_tempUpdateProcessPid;
        eventSend(ab[0]->tempUpdateProcessPid, TEMP_START_EVENT);
        kernelRunUntilIdle();
    }
    // n ticks of the 10 Hz tick (10 kernel ticks each at 100 Hz).
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            kernelAdvance(10);
            ++count_;
            channel_signalChATempUpdate(count_);
            channel_signalChBTempUpdate(count_);
            kernelRunUntilIdle();
        }
    }
    bool updated() const { return ab[0]->sensor->temp_at_last_TC_table_update != NOT_UPDATED; }
    void setDiagTCUpdate(Qzl_Boolean on) { is_->safeWrite(is_, IST_diag_TC_update, &on, 0, QZL_TYPE_BOOLEAN); }
    Qzl_UInt32 count_ = 0;
};

TEST_F(TempUpdateTest, APassRunsEightSecondsAfterTheStart) {
    connect();
    ticks(79);
    EXPECT_FALSE(updated());
    ticks(3);
    EXPECT_TRUE(updated());
    EXPECT_EQ(record()->temp_at_last_TC_table_update, control()->temperatureBrune);
}

TEST_F(TempUpdateTest, IICInProgressPostponesThePassByItsTenthsOfASecond) {
    connect();
    ab[0]->IIC_in_progress = 50;
    ticks(82);
    EXPECT_FALSE(updated()) << "the held-off pass changes no table";
    EXPECT_EQ(ab[0]->IIC_in_progress, 0);
    ticks(47);   // 12.9 s
    EXPECT_FALSE(updated());
    ticks(5);
    EXPECT_TRUE(updated());
}

TEST_F(TempUpdateTest, NoPassWhileTableUpdatesAreSwitchedOffButTheTaskStillRestarts) {
    setDiagTCUpdate(0);
    connect();
    ticks(300);
    EXPECT_FALSE(updated());
    // The restart gives the semaphore, which the test holds meanwhile.
    ASSERT_EQ(semTake(ab[0]->TCUpdateSemaphore, NO_WAIT), OK);
    eventSend(ab[0]->tempUpdateProcessPid, TEMP_RESTART_EVENT);
    ab[0]->tempUpdateProcessPid = 0;
    kernelRunUntilIdle();
    EXPECT_EQ(semTake(ab[0]->TCUpdateSemaphore, NO_WAIT), OK);
    semGive(ab[0]->TCUpdateSemaphore);
    // Restarted: it waits for a new start, and counts its 8 s from there.
    setDiagTCUpdate(1);
    ticks(100);
    EXPECT_FALSE(updated());
    connect();
    ticks(79);
    EXPECT_FALSE(updated()) << "the restarted task kept its old update time";
    ticks(3);
    EXPECT_TRUE(updated());
}

TEST_F(TempUpdateTest, AWexelRangeOf65PointsIsSpreadOverTicks) {
    family(WEXEL);
    record()->type.eeprom_format = 4;
    Format4_V2P_table& table = record()->eepromRamImage.formatDependent.format4.V2P_table[ab[0]->mode];
    table.no_of_sensor_ranges = 1;
    table.no_of_array_points[0] = 65;
    connect();
    ticks(80);   // the pass reads the temperature at 8.0 s
    // With zero coefficients every point the chain reaches gets a correction
    // of 0: a marker shows which points it has reached so far.
    constexpr uint16_t UNREACHED = 0xFFFF;
    for (auto& point : table.TC_table.correction[0]) point = UNREACHED;
    table.ZTC_table.correction[0] = 12345;
    std::vector<int> reached;
    for (int i = 0; i < 8; ++i) {
        ticks(2);   // channel A's task gets every other tick
        reached.push_back(int(std::count_if(std::begin(table.TC_table.correction[0]),
                                            std::end(table.TC_table.correction[0]),
                                            [](uint16_t c) { return c != UNREACHED; })));
    }
    // A wait after the reading, then one before points 0, 16, 32, 48, 64:
    // two points a call, the last call for point 64 alone.
    EXPECT_EQ(reached, (std::vector<int>{0, 16, 32, 48, 64, 65, 65, 65}));
    EXPECT_EQ(table.ZTC_table.correction[0], 0);   // then the zero table
}

TEST_F(TempUpdateTest, TriggerLossWatchdogWithMaxOneFiresEverySixteenthTick) {
    autoData_t& a = ab[0]->autoData;
    a.do_trigger_loss_monitoring = 1;
    a.trigger_watchdog = a.trigger_watchdog_max = 1;
    std::vector<int> fired;
    for (int t = 1; t <= 48; ++t) {
        a.trig_auto_level = 0;
        ticks(1);
        if (a.trig_auto_level == 9.91e37) fired.push_back(t);
        EXPECT_EQ(a.trigger_watchdog, 1);
    }
    EXPECT_EQ(fired, (std::vector<int>{16, 32, 48}));
}

}  // namespace
