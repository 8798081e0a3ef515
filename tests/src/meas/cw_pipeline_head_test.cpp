// Channel A's CW pipeline end to end on the virtual clock: a simulated kesto
// head on the motherboard, its chops through the CW processing, the channel
// task measuring at every result and publishing watts.  The record is set up
// as a connection leaves it (EEPROM image read, V2P tables built, the
// family's factory cal offset and zeros, the temperature tables at the head's
// temperature, the lower range).  Noise is off.
#include <cmath>

#include "platform/sensor_inputs.h"
#include "qzl/core/int64.h"
#include "src/drivers/PhilipsPCF8574I2CDrv.h"
#include "src/meas/filter.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/meas/channel_fixture.h"

namespace {

double dBmOf(double watts) { return 10.0 * std::log10(watts) + 30.0; }

class CwPipelineHeadTest : public ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        sensorInputsInstall(false);
        input_.head = "kesto";
        input_.input.hertz = 50e6;
        input_.input.dBm = -10;
        sensorInputsSet(MB_CHANNEL_A, input_);
        setBool(IST_sense_average_count_auto, 0, false);   // a fixed length of four
        startTask(0);
        connect();
    }
    void TearDown() override {
        sensorInputsRemove();
        ChannelFixture::TearDown();
    }
    struct sensor* s() { return ab[0]->sensor; }


    void connect() {
        sensorInstantiate(ab[0], sensor_t{T_SERIES, KESTO, STD, 1}, FRONT);
        InitEeprom(&s()->eeprom, &s()->eepromLink, ab[0]->path->reader.io());
        ab[0]->path->reader.InitSensorEpromReader(&s()->eeprom);
        inTask([&] { s()->readEeprom(s()); });
        V2P_TABLE_t& t = s()->eepromRamImage.formatDependent.format123.V2P_table;
        const SensorDescription d = simKestoSensor();
        const double c = d.factoryCalOffset[0];
        t.cal_offset = static_cast<uint32_t>(c * t.V2P_adc_adjust + 0.5);
        t.gain_ratio_times_cal_offset = dtoint64(c * (t.V2P_adc_adjust * t.gain_ratio) + 0.5);
        s()->zero_lower_range = d.factoryZero[0];
        s()->zero_upper_range = d.factoryZero[1];
        s()->chop_freq = 440;
        s()->eepromRamImage.misc.removableAttenuatorOffset_lin = 1.0;   // the family's default: no attenuator
        s()->sensorControl->latchCtrl->setLatchDevice(PCF8574A);
        inTask([&] {
            s()->sensorControl->initSensorLatch(SENS_LATCH_KESTO_INIT);
            s()->sensorControl->checkAndCalibrateTempADC();
            s()->sensorControl->readTemperature();
        });
        s()->updateTCTable(s());
        s()->range = RANGE_UPPER;
        ab[0]->path->SetMeterMode(CW_MODE);
        ab[0]->path->CWSetChopRate(T_SERIES_CHOP);
        ab[0]->path->CWSetChopRate(START_CHOP);
        inTask([&] { ab[0]->changeSensorRange(RANGE_LOWER); });
        ab[0]->setMeasSpeed(CW_NORMAL_X1);
        ab[0]->channel_init_mode = CONTINUOUS_MODE;
        ab[0]->reconfigMeasInterrupt();
    }

    void setInput(double dBm, double hertz = 50e6) {
        input_.input.dBm = dBm;
        input_.input.hertz = hertz;
        sensorInputsSet(MB_CHANNEL_A, input_);
    }
    // The channel's published average after `ticks` of measuring.
    double publishedAfter(int ticks) {
        kernelAdvance(ticks);
        return ab[0]->cwMeas.cwData.average;
    }

    SimChannelInput input_;
};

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
