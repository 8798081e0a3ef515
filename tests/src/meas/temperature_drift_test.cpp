// A kesto head warmed on channel A end to end on the virtual clock: the
// simulated head's detector follows its temperature law, the 10 Hz tick
// paces channel A's temperature task, and only the task's table passes keep
// the reading right.
#include <cmath>

#include "src/hardware/pit.h"
#include "src/meas/sensor_control.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/meas/channel_fixture.h"

namespace {

double driftDbmOf(double watts) { return 10.0 * std::log10(watts) + 30.0; }

class TemperatureDriftTest : public ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        setBool(IST_sense_average_count_auto, 0, false);
        pit = pit_create();   // as start-up makes it
        pit->initialise(pit);
        kernelRunUntilIdle();
    }
    void TearDown() override {
        ChannelFixture::TearDown();
        delete pit;
        pit = nullptr;
    }
    // Channel A with a kesto head at 25 degrees C, measuring continuously
    // at normal speed (the speed change hands the tick to its task).
    void kestoOnA() {
        startTask(0);
        present(0);
        ab[0]->channel_init_mode = WAIT_MODE;
        send(0, CONTINUOUS_MODE_EVENT);
        send(0, SPEED_CHANGE_EVENT);
    }
    void setInput(double dBm, double celsius) {
        SimChannelInput in = sensorInputsGet(0);
        in.input.dBm = dBm;
        in.input.celsius = celsius;
        sensorInputsSet(0, in);
    }
    double readingDbm(int ticks = 300) {
        kernelAdvance(ticks);
        return driftDbmOf(ab[0]->cwMeas.cwData.average);
    }
    double detectorDb() { return 10.0 * std::log10(sensorInputsHead(0)->detectorValue()); }
};

// Warmed from 25 to 45 degrees C the head drifts by its own coefficient
// while table updates are off; switched on, the next pass (8 s on, then its
// steps on the tick) puts the reading back within 0.02 dB.  At -40 dBm the
// detector is linear, so the reading drifts as the detector's value does.
TEST_F(TemperatureDriftTest, AWarmedKestoHeadIsPutRightByTheNextPass) {
    constexpr double DBM = -40.0;
    setBool(IST_diag_TC_update, 0, false);
    setInput(DBM, 25);
    kestoOnA();
    EXPECT_NEAR(readingDbm(), DBM, 0.02);
    const double cold = detectorDb();
    setInput(DBM, 45);
    const double drift = detectorDb() - cold;
    ASSERT_GT(std::fabs(drift), 0.1) << "the head's coefficient drifts it visibly";
    const double warm = readingDbm(2000);   // 20 s: passes would have come and gone
    EXPECT_NEAR(warm - DBM, drift, 0.01);
    EXPECT_NEAR(readingDbm(1000), warm, 0.005) << "nothing corrects it while updates are off";

    setBool(IST_diag_TC_update, 0, true);
    // The 8 s period, one tick pair per step of the 32 polynomials two at a
    // time and the zero table, and the filter's settling.
    EXPECT_NEAR(readingDbm(800 + 400 + 300), DBM, 0.02);
    EXPECT_NEAR(readingDbm(1000), DBM, 0.02);
}

// At room temperature the head's thermistor reads as good, so a pass
// takes the reading and regenerates the tables.
TEST_F(TemperatureDriftTest, AtRoomTemperatureAPassTakesTheReading) {
    setInput(-10.0, 25);
    kestoOnA();
    constexpr UInt1_14 NOT_UPDATED = 1;
    ab[0]->sensor->temp_at_last_TC_table_update = NOT_UPDATED;
    kernelAdvance(3000);   // a pass every 8 s, the first held off by the connection's bus work
    EXPECT_LT(ab[0]->sensor->sensorControl->temperatureVolts, 2.0f);
    EXPECT_EQ(ab[0]->sensor->temp_at_last_TC_table_update, ab[0]->sensor->sensorControl->temperatureBrune);
}

}  // namespace
