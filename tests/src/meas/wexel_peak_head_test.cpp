// Peak accuracy of the simulated wexel head through the firmware's own
// tables: the head's image read over the sensor bus, the modulation path's
// V2P chain run at the input frequency and the head temperature and loaded
// into the DSP, then captures of the head's pulse train (one capture a
// period, triggered externally by the source's trigger line) turned into
// gate powers by the DSP and published by the channel.
#include <cmath>

#include "platform/sensor_head.h"
#include "platform/sensor_inputs.h"
#include "src/meas/eeprom.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/wexel_v2p.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/meas/peak_channel_fixture.h"

namespace {

double wexelDbm(double w) { return 10.0 * std::log10(w) + 30.0; }

class WexelPeakHeadTest : public PeakChannelFixture {
protected:
    void SetUp() override {
        PeakChannelFixture::SetUp();
        source(0.0);
        SimSensorHead* head = sensorInputsHead(0);
        ASSERT_NE(head, nullptr);
        ownFrontEnd_ = head->peakFrontEnd().settings();
        PeakFrontEndSettings fe;   // a front end without offsets: no peak zero needed
        fe.hiOffset = fe.loOffset = 0;
        head->peakFrontEnd().set(fe);
        inTask([&] { a()->path->T_Series_setup(); });   // the meter latch routes the head in
        a()->path->SetOffsetDACsDefault();
        loadTables();
        board()->triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_EXT);
        board()->acqCtrl->SetMeterAutoRange(true);   // as the peak set-up: a pulse top on the low-gain path
    }
    // A pulse train of one capture's period (kCapture of the wexel board's
    // 20 MHz samples: 50 us), a tenth of it wide.
    void source(double peakDbm) {
        SimChannelInput in;
        in.head = "wexel";
        in.input.dBm = peakDbm;
        in.input.hertz = 50e6;
        constexpr double sample = kWexelSampleStep * 10e-9;
        in.input.pulse = {kCapture * sample, kCapture * sample / 10};
        sensorInputsSet(0, in);
    }
    // The connection's part: the image into the record, the peak table of
    // the factory cal offsets at 50 MHz and the head temperature, to the DSP.
    void loadTables() {
        struct sensor* s = sensorInstantiate(a(), sensor_t{T_SERIES, WEXEL, STD, 4}, FRONT);
        ASSERT_EQ(s, a()->sensor);
        semGive(a()->v2pWrProtectSemaphore);   // as the handled sensor change leaves it
        a()->mode = PEAK_MODE;
        InitEeprom(&s->eeprom, &s->eepromLink, a()->path->reader.io());
        a()->path->reader.InitSensorEpromReader(&s->eeprom);
        inTask([&] { s->readEeprom(s); });
        Format4_V2P_table& t = s->eepromRamImage.formatDependent.format4.V2P_table[1];
        ASSERT_EQ(t.no_of_sensor_ranges, 2) << "the image was not read";
        t.mode = PEAK_MODE;
        t.cal_offset[0] = t.cal_offset[1] = 65536;   // the family's factory items
        s->setTableFreq(s, 50000, 0);
        const auto T = UInt1_14(simThermistorVolts(25.0) / 5.0 * 1.2076 * 65536.0);
        for (uint8_t r = 0; r < 2; ++r) V2P_generateTCTable(s, &t, T, r, 0, uint16_t(t.no_of_array_points[r] - 1));
        V2P_cal_correct(s, &t);
        // The peak zero of a front end without offsets.
        for (auto& range : s->peak_zero) range[0] = range[1] = 0;
        t.ZTC_table.correction[0] = t.ZTC_table.correction[1] = 0;
        inTask([&] { a()->channel_wexelPeakRefresh(); });
    }
    PeakFrontEndSettings ownFrontEnd_;   // the head's peak paths as it comes
};

TEST_F(WexelPeakHeadTest, GatedPeakAndAverageOfThePulseTrainReadTheSourcesPowers) {
    struct Case {
        double peakDbm, tolerance;
    } cases[] = {{0.0, 0.1}, {-25.0, 0.2}};   // the lower range's top, and low in it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peakDbm);
        source(c.peakDbm);
        gate(0, 10, 90);          // on the pulse top
        gate(1, 0, kCapture);     // one period
        captureAndMeasure();
        EXPECT_NEAR(wexelDbm(shown(0).peak), c.peakDbm, c.tolerance);
        EXPECT_NEAR(wexelDbm(shown(0).average), c.peakDbm, c.tolerance);
        EXPECT_NEAR(wexelDbm(shown(1).average), c.peakDbm - 10.0, c.tolerance);
        EXPECT_NEAR(wexelDbm(shown(1).peak), c.peakDbm, c.tolerance);
        EXPECT_NEAR(shown(1).peakToAvg, 10.0, 0.1);
        EXPECT_NEAR(shown(1).startPower, shown(0).peak, shown(0).peak * 1e-6) << "the capture starts at the pulse start";
    }
}

// The wexel head's board samples at 20 MHz: a capture of its samples takes
// their time on the clock, 50 ns each, as the pulse train it samples does.
TEST_F(WexelPeakHeadTest, ACaptureOfTheHeadsSamplesTakesTheirTimeOnTheClock) {
    // 300,000 samples at once: in after 15 ms, moved and measured by 19.5 ms
    // (at 10 ns a sample all would be over in 7.5 ms).
    constexpr uint32_t n = 300000;
    board()->triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_IMM);
    board()->acqCtrl->SetPreTrigCount(0);
    board()->acqCtrl->SetPostTrigCount(1);
    dsp()->writeTriggerData(0, n, 0, 0, 0.0f, 0);
    dsp()->write_dspCaptureContinuousOn(false);
    ASSERT_TRUE(board()->Run());
    kernelAdvance(1);
    EXPECT_EQ(board()->acqCtrl->ReadPostTrigDone(), 0);
    EXPECT_EQ(dsp()->read_processingState(), uint32_t(dspInterface::DSP_PEAK_WAITING_FOR_FPGA_INTERRUPT_STATE));
    kernelAdvance(1);
    EXPECT_EQ(dsp()->read_processingState(), uint32_t(dspInterface::DSP_PEAK_INIT_OFF_STATE));
}

// Behind the head as it comes both gain paths sit far enough below zero for
// the peak zero check: the basic zero passes on both sensor ranges and the
// zero the conversion uses replaces the "never zeroed" value.
TEST_F(WexelPeakHeadTest, TheBasicZeroOfTheHeadsOwnPathsPassesAndIsUsed) {
    SimChannelInput in = sensorInputsGet(0);   // a zero is taken without power
    in.input.dBm = -200.0;
    in.input.pulse = {};
    sensorInputsSet(0, in);
    sensorInputsHead(0)->peakFrontEnd().set(ownFrontEnd_);
    struct sensor* s = a()->sensor;
    s->mode = PEAK_MODE;   // as the peak set-up leaves the record
    for (auto& range : s->peak_zero) range[0] = range[1] = -1000000000;
    Qzl_Boolean failed = 1;
    inTask([&] {
        failed = !a()->measurePeakPathBasicZero();
        if (!failed) a()->peakGenerateActualZero(true);
    });
    ASSERT_FALSE(failed);
    for (int r = 0; r < 2; ++r)
        for (int m = 0; m < 2; ++m) {
            EXPECT_LE(a()->measured_zero[r][m], -50000000) << r << m;
            EXPECT_NE(s->peak_zero[r][m], -1000000000) << r << m;
        }
}

// The peak calibration of a wexel head measures both sensor ranges on the
// source (here 1 mW CW at 50 MHz, what the power reference gives) and fails
// when either range's offset is beyond that range's limits: neither offset
// is stored then.  The limits are moved around the measured offsets to make
// one range bad at a time.
TEST_F(WexelPeakHeadTest, APeakCalibrationFailsWhenEitherRangeIsBad) {
    SimChannelInput in = sensorInputsGet(0);
    in.input.dBm = 0.0;
    in.input.pulse = {};
    sensorInputsSet(0, in);
    board()->triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_IMM);   // a CW source has no trigger edges
    struct sensor* s = a()->sensor;
    const Is_IdStruct* item = IST_sensor_cal_offset_peak_ChA;
    auto stored = [&](int range) { return istRead<Qzl_UInt32>(item, range, QZL_TYPE_U32, 0); };
    auto calibrate = [&] {
        Qzl_Boolean failed = 0;
        inTask([&] { failed = !a()->channel_calibrateWexelMode(PEAK_MODE); });
        return failed != 0;
    };
    ASSERT_FALSE(calibrate()) << "the factory limits pass the head";
    const Qzl_UInt32 measured[2] = {stored(0), stored(1)};
    ASSERT_GT(measured[0], 0u);
    ASSERT_GT(measured[1], 0u);
    const struct {
        bool lowerBad, upperBad;
    } cases[] = {{false, true}, {true, false}, {true, true}, {false, false}};
    const Qzl_UInt32 previous[2] = {11111, 22222};
    for (const auto& c : cases) {
        for (int r = 0; r < 2; ++r) {
            istateHandle->safeWrite(istateHandle, item, &previous[r], r, QZL_TYPE_U32);
            const bool bad = r == 0 ? c.lowerBad : c.upperBad;
            // Limits just above the measured offset make it too small.
            s->cal_offset_lower_limit[r] = measured[r] / 65536.0 * (bad ? 1.01 : 0.99);
            s->cal_offset_upper_limit[r] = measured[r] / 65536.0 * 1.5;
        }
        const bool failed = calibrate();
        EXPECT_EQ(failed, c.lowerBad || c.upperBad) << c.lowerBad << c.upperBad;
        for (int r = 0; r < 2; ++r) {
            if (failed) EXPECT_EQ(stored(r), previous[r]) << r << " " << c.lowerBad << c.upperBad;
            else EXPECT_NEAR(double(stored(r)), double(measured[r]), measured[r] * 0.001) << r;
        }
    }
}

}  // namespace
