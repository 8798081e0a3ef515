// Peak accuracy of the simulated dorrit head through the firmware's own
// chain: the head's format-5 image read over the sensor bus, the thermistor
// read after the temperature ADC's reference and zero check, the path gain
// calibrated on the head's own DC source, the V2P table evaluated from the
// image's tensor spline at the input frequency and the thermistor voltage and
// loaded into the DSP, then captures of the head's pulse train (triggered
// externally by the source's trigger line) turned into gate powers by the DSP
// and published by the channel.  And the whole connection of a plugged head.
#include <cmath>

#include "platform/dorrit_law.h"
#include "platform/sensor_inputs.h"
#include "src/hardware/pit.h"
#include "src/meas/dorrit_engine.h"
#include "src/meas/eeprom.h"
#include "src/meas/meas_state.h"
#include "include/ist_safe_write.h"
#include "src/meas/trigger.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/meas/peak_channel_fixture.h"

namespace {

double dBm(double w) { return 10.0 * std::log10(w) + 30.0; }

constexpr uint32_t kPeriod = 100000, kWidth = 10000;   // 1 ms and 100 us in 10 ns samples
constexpr double kPathGain = 3000.0;                   // the simulated head's (platform/dorrit_law.md)

class DorritPeakHeadTest : public PeakChannelFixture {
protected:
    void SetUp() override {
        PeakChannelFixture::SetUp();
        source(0.0, 25.0, true);
        SimSensorHead* head = sensorInputsHead(0);
        ASSERT_NE(head, nullptr);
        PeakFrontEndSettings fe;   // a front end without offsets: the peak zero is 0
        fe.hiOffset = fe.loOffset = 0;
        head->peakFrontEnd().set(fe);
        inTask([&] { a()->path->T_Series_setup(); });   // the meter latch routes the head in
        a()->path->SetOffsetDACsDefault();
        readImage();
        calibrate();
    }
    void source(double dBmIn, double celsius, bool pulsed) {
        SimChannelInput in;
        in.head = "dorrit";
        in.input.dBm = dBmIn;
        in.input.hertz = 50e6;
        in.input.celsius = celsius;
        if (pulsed) in.input.pulse = {kPeriod * 10e-9, kWidth * 10e-9};
        sensorInputsSet(0, in);
    }
    void readImage() {
        struct sensor* s = sensorInstantiate(a(), sensor_t{T_SERIES, DORRIT, STD, 5}, FRONT);
        ASSERT_EQ(s, a()->sensor);
        semGive(a()->v2pWrProtectSemaphore);   // as the handled sensor change leaves it
        a()->mode = PEAK_MODE;
        InitEeprom(&s->eeprom, &s->eepromLink, a()->path->reader.io());
        a()->path->reader.InitSensorEpromReader(&s->eeprom);
        inTask([&] { s->readEeprom(s); });
        ASSERT_EQ(s->eepromRamImage.formatDependent.format5.V2P_table.Spline3D.num[dorrDBV], 6) << "the image was not read";
    }
    // The connection's part (DorritConnectionTest runs it whole): the
    // temperature ADC's check and the thermistor, the path gain the
    // calibration measures on the head's source, the zero of a front end
    // without offsets; then the V2P table at the temperature.
    void calibrate() {
        struct sensor* s = a()->sensor;
        inTask([&] { s->sensorControl->checkAndCalibrateTempADC(); });
        const float gain = float(kPathGain);
        istateHandle->safeWrite(istateHandle, IST_dorritPathGain, &gain, 0, QZL_TYPE_F32);
        for (auto& range : s->peak_zero) range[0] = range[1] = 0;
        s->eepromRamImage.formatDependent.format5.V2P_table.ZTCcorrection = 0;
        regenerate();
    }
    // What the temperature task does after a reading: a new table to the DSP.
    void regenerate() {
        struct sensor* s = a()->sensor;
        inTask([&] {
            s->sensorControl->readTemperature();
            a()->generateDorritV2P(false);
            a()->channel_dorritPeakRefresh();
            s->sensorControl->initSensorLatch(SENS_LATCH_MAKE_MEAS);
        });
        dsp()->write_dspV2PcorrectionOn(true);   // as the peak set-up after the calibration
        a()->path->ClearMaxRadcHold();           // as a continuous start: the calibration source's level goes
        dsp()->writeTriggerData(0, kPeriod, 0, 0, 0.0f, 0);
        board()->triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_EXT);
        board()->triggerCtrl->Run();
        board()->acqCtrl->SetMeterAutoRange(true);
        board()->acqCtrl->EnableGainOffsetCorr(true);   // as the peak set-up: the low-gain path on the high-gain scale
        gate(0, 1000, 9000);   // on the pulse top: 10 to 90 us
        gate(1, 0, kPeriod);   // one period
    }
    void measure() {
        dsp()->write_dspCaptureContinuousOn(false);
        ASSERT_TRUE(board()->Run());
        kernelAdvance(20);
        inTask([&] { a()->channel_doPeakMeasurement(); });
        EXPECT_EQ(a()->lastMeasOverload, 0);
    }
};

// The thermistor reads the head's temperature through the checked ADC.
TEST_F(DorritPeakHeadTest, TheThermistorReadsTheHeadsTemperature) {
    EXPECT_NEAR(a()->sensor->sensorControl->temperatureVTherm, simThermistorVolts(25.0), 1e-3);
    EXPECT_NEAR(a()->sensor->sensorControl->temperatureDegrees, 25.0, 0.3);
}

// The pulse train (1 ms period, 100 us wide, 0 dBm peak) reads right at 25
// and, once the temperature's table is in, at 45 C, where the head's law has
// moved by its temperature coefficient; a CW source at -10 dBm reads too.
TEST_F(DorritPeakHeadTest, ThePulseTrainAndACwSourceReadTheirPowers) {
    struct Case {
        double dBmIn, celsius;
        bool pulsed;
    } cases[] = {{0.0, 25.0, true}, {0.0, 45.0, true}, {-10.0, 25.0, false}, {-10.0, 45.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dBmIn << " dBm at " << c.celsius << " C" << (c.pulsed ? " pulsed" : ""));
        source(c.dBmIn, c.celsius, c.pulsed);
        regenerate();
        if (!c.pulsed) board()->triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_IMM);   // a CW source has no trigger line
        measure();
        EXPECT_NEAR(dBm(shown(0).peak), c.dBmIn, 0.1);
        EXPECT_NEAR(dBm(shown(0).average), c.dBmIn, 0.1);
        EXPECT_NEAR(dBm(shown(1).average), c.dBmIn - (c.pulsed ? 10.0 : 0.0), 0.1);
        EXPECT_NEAR(shown(1).peakToAvg, c.pulsed ? 10.0 : 1.0, 0.1) << "a ratio of peak to average";
    }
}

// Without the new table the 45 C head reads off by its temperature
// coefficient: the reading above is the correction's.
TEST_F(DorritPeakHeadTest, AWarmerHeadReadsOffUntilItsTableFollows) {
    source(0.0, 45.0, true);
    measure();
    const SimDorritLaw cold(simDorritSensor(), 50e6, simThermistorVolts(25.0)),
        warm(simDorritSensor(), 50e6, simThermistorVolts(45.0));
    const double v = warm.volts(1e-3);
    const double stale = dBm(v / cold.sensitivity(20.0 * std::log10(v)));   // the 25 C table's power
    EXPECT_GT(std::fabs(stale), 0.3);
    EXPECT_NEAR(dBm(shown(0).average), stale, 0.1);
}

// The automatic zero on the pulse train: after each capture the board's
// trigger logic zeroes the head for its window, the DSP hands the window's
// means to the channel, and the channel's filter keeps the path's zero, not
// the signal's mean.
TEST_F(DorritPeakHeadTest, TheAutomaticZeroReadsThePathsZeroUnderThePulseTrain) {
    constexpr int HI_ZERO = -300, LO_ZERO = -10;   // the front end's zero codes (chosen)
    constexpr int32_t CODE = 1 << 17;                // a code in the raw zeros' 2^-31 units
    PeakFrontEndSettings fe;
    fe.hiOffset = HI_ZERO;
    fe.loOffset = LO_ZERO;
    sensorInputsHead(0)->peakFrontEnd().set(fe);
    a()->autoFiltered_zero[0][0] = HI_ZERO * CODE;   // as the basic zero leaves it
    a()->autoFiltered_zero[0][1] = LO_ZERO * CODE;
    a()->dorritAutoZeroEnabled = true;
    regenerate();
    inTask([&] { a()->path->enableDorritAutoZero(true); });
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        measure();
        int32_t hi = 0, lo = 0;
        dsp()->fetchDorritZero(&hi, &lo);
        EXPECT_EQ(hi, HI_ZERO * 8192);
        EXPECT_EQ(lo, LO_ZERO * 8192);
        EXPECT_NEAR(a()->autoFiltered_zero[0][0], HI_ZERO * CODE, CODE);
        EXPECT_NEAR(a()->autoFiltered_zero[0][1], LO_ZERO * CODE, CODE);
    }
}

// A dorrit head plugged into channel A: the connection zeroes and
// calibrates it on the head's own source and sets it up in peak mode, with
// the head's gain and a V2P table that undoes the head's law.
class DorritConnectionTest : public ChannelFixture {
protected:
    DorritConnectionTest() { dapBoards_ = true; }
    void SetUp() override {
        ChannelFixture::SetUp();
        startTask(0);
    }
    static constexpr uint32_t CALIBRATING_TICKS = 3000;
};

TEST_F(DorritConnectionTest, PluggingTheHeadZeroesAndCalibratesItAndEndsInPeakMode) {
    SimChannelInput in;
    in.head = "dorrit";
    in.input.dBm = -10;
    in.input.hertz = 50e6;
    sensorInputsSet(0, in);
    change(0, CALIBRATING_TICKS);
    ChannelAB* a = ab[0];
    ASSERT_EQ(a->sensor->type.type, DORRIT);
    EXPECT_EQ(a->mode, PEAK_MODE);
    EXPECT_EQ(a->haveZeroed, 1);
    EXPECT_EQ(a->haveCalibrated, 1);
    EXPECT_EQ(a->calError, 0);
    EXPECT_NEAR(istRead<Qzl_Float32>(IST_dorritPathGain, 0, QZL_TYPE_F32, 0.0f), kPathGain, kPathGain * 2e-3);
    EXPECT_NEAR(a->sensor->sensorControl->temperatureVTherm, simThermistorVolts(25.0), 1e-3);
    // Each grid point's power is one the head turns into that grid point's volts.
    const SimDorritLaw law(simDorritSensor(), 50e6, simThermistorVolts(25.0));
    const double* P = a->sensor->eepromRamImage.formatDependent.format5.V2P_table.ParrayBeforeOffset_W;
    for (int g : {8, 64, 100, 160, 220, 255}) {
        const double v = double(dorritEngine::gridAdc(g)) / 131072.0 / kPathGain;
        EXPECT_NEAR(law.volts(P[g]), v, v * 3e-3) << g;
    }
}


// The temperature task's quick calibration of a plugged dorrit head on the
// virtual clock, paced by the 10 Hz tick: after 30 counted periods of 20 s
// at normal speed with automatic calibration on, the channel measures its
// path gain again on the head's source; at double speed it does not.  A gain
// written meanwhile shows whether it ran.  The periods are counted by the
// passes, which come every 2 s and a tick (the reading's time plus 2 s falls
// just after a tick) once the connection's zero and calibration let them,
// so the request comes between 10 and 12 1/2 minutes after the plugging.
class DorritQuickCalTest : public DorritConnectionTest {
protected:
    void SetUp() override {
        DorritConnectionTest::SetUp();
        pit = pit_create();   // as start-up makes it
        pit->initialise(pit);
        kernelRunUntilIdle();
    }
    void TearDown() override {
        DorritConnectionTest::TearDown();
        delete pit;
        pit = nullptr;
    }
    // The head plugged and set up; then `speed` (the speed change hands the
    // tick to the temperature task) and the marker gain.
    void plugAt(measurement_speed_t speed) {
        setBool(IST_cal_auto, 0, true);
        SimChannelInput in;
        in.head = "dorrit";
        in.input.dBm = -10;
        in.input.hertz = 50e6;
        sensorInputsSet(0, in);
        plugged_ = tickGet64();
        change(0, CALIBRATING_TICKS);
        ASSERT_EQ(ab[0]->haveCalibrated, 1);
        Qzl_GenericEnum s = speed;
        is_->safeWrite(is_, IST_sense_speed, &s, 0, QZL_TYPE_ENUM);
        send(0, SPEED_CHANGE_EVENT);
        ASSERT_EQ(ab[0]->speed, speed);
        const float marker = MARKER_GAIN;
        is_->safeWrite(is_, IST_dorritPathGain, &marker, 0, QZL_TYPE_F32);
        // The channel then waits untriggered, so that the board does not
        // compute twelve minutes of free-run captures the test never reads.
        IstSafeWriteBool(IST_init_continuous, false, 0);
        InitContinuous(CHANNEL_A, false);
        kernelRunUntilIdle();
    }
    // Runs the clock until `ticks` after the plugging.
    void until(uint64_t ticks) { kernelAdvance(static_cast<uint32_t>(plugged_ + ticks - tickGet64())); }
    float gain() { return istRead<Qzl_Float32>(IST_dorritPathGain, 0, QZL_TYPE_F32, 0.0f); }
    static constexpr float MARKER_GAIN = 2000.0f;
    static constexpr uint64_t TEN_MINUTES = 60000, TWELVE_AND_A_HALF_MINUTES = 75000;
    uint64_t plugged_ = 0;
};

TEST_F(DorritQuickCalTest, AtNormalSpeedTheThirtiethPeriodRecalibratesThePathGain) {
    plugAt(NORMAL_SPEED);
    until(TEN_MINUTES);
    EXPECT_EQ(gain(), MARKER_GAIN) << "not before the thirtieth period";
    until(TWELVE_AND_A_HALF_MINUTES);
    EXPECT_NEAR(gain(), kPathGain, kPathGain * 2e-3);
    EXPECT_FALSE(ab[0]->autoCalEventSent);
}

TEST_F(DorritQuickCalTest, AtDoubleSpeedNoQuickCalibrationIsAsked) {
    plugAt(DOUBLE_SPEED);
    until(TWELVE_AND_A_HALF_MINUTES);
    EXPECT_EQ(gain(), MARKER_GAIN);
    EXPECT_FALSE(ab[0]->autoCalEventSent);
}

}  // namespace
