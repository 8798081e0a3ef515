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
    standin_traceTake();
    std::vector<int> calls;
    std::vector<std::string> all;
    for (int i = 0; i < 8; ++i) {
        ticks(2);   // channel A's task gets every other tick
        for (const std::string& t : standin_traceTake()) all.push_back(t);
        int n = 0;
        for (const std::string& t : all) n += t.rfind("V2P_generateTCTable", 0) == 0;
        calls.push_back(n);
    }
    // A wait after the reading, then one before points 0, 16, 32, 48, 64.
    EXPECT_EQ(calls, (std::vector<int>{0, 8, 16, 24, 32, 33, 33, 33}));
    EXPECT_TRUE(std::find(all.begin(), all.end(), "V2P_generateTCTable 0 64 64 A") != all.end());
    EXPECT_TRUE(std::find(all.begin(), all.end(), "V2P_generateZeroTCTable A") != all.end());
    EXPECT_TRUE(std::find(all.begin(), all.end(), "V2P_TC_correct A") != all.end());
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
