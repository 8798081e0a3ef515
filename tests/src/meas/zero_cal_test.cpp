// Zeroing, calibration and range calibration of channel A end to end on the
// virtual clock: a simulated kesto head connected as a sensor change leaves
// it, the power reference output switched by the firmware's calibrator, the
// range calibrator on the motherboard model, and the channel task running
// the commands as the zero and calibration requests send them.
#include <cmath>

#include "include/rangeCalibratorCoord.h"
#include "platform/motherboard.h"
#include "platform/peak_front_end.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "platform/sensor_inputs.h"
#include "src/meas/calibrator.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/meas/zero_cal_services.h"
#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "tests/src/meas/battery_probe.h"
#include "tests/src/meas/channel_fixture.h"

namespace {

double zeroDbmOf(double watts) { return 10.0 * std::log10(watts) + 30.0; }

// The happenings the channels report to the SCPI status.
std::vector<Qzl_Happening> zeroReported;
Qzl_Boolean zeroRecordWrite(HrHandle*, Qzl_Happening hap) {
    zeroReported.push_back(hap);
    return 1;
}

class ZeroCalTest : public ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        calibrator = new CalibratorInst;
        keptObjects().push_back(calibrator);
        setBool(IST_sense_average_count_auto, 0, false);
        reporter_.write = zeroRecordWrite;
        hrScpiHandle = &reporter_;
        zeroReported.clear();
    }
    void TearDown() override {
        hrScpiHandle = nullptr;
        calibrator = nullptr;
        ChannelFixture::TearDown();
    }
    // The calibrating condition's sets and clears reported, in order.
    static std::vector<Qzl_Happening> calibratingReports() {
        std::vector<Qzl_Happening> got;
        for (Qzl_Happening h : zeroReported)
            for (Qzl_Happening c : {HAP_STAT_OPER_CAL_SUMM_ONE_COND_SET, HAP_STAT_OPER_CAL_SUMM_ONE_COND_CLR,
                                    HAP_STAT_OPER_CAL_SUMM_TWO_COND_SET, HAP_STAT_OPER_CAL_SUMM_TWO_COND_CLR})
                if (h == c) got.push_back(h);
        return got;
    }
    HrScpiHandle reporter_{};
    struct sensor* s() { return ab[0]->sensor; }

    // Channel A with a kesto head, measuring continuously.
    void kestoOnA() {
        startTask(0);
        present(0);
        ab[0]->channel_init_mode = WAIT_MODE;
        send(0, CONTINUOUS_MODE_EVENT);
    }
    void setInput(SimHeadInput::Source source, double dBm = -10, double hertz = 50e6) {
        SimChannelInput in = sensorInputsGet(0);
        in.input.source = source;
        in.input.dBm = dBm;
        in.input.hertz = hertz;
        sensorInputsSet(0, in);
    }
    void drift(double zeroShift, double sensitivity) {
        SimChannelInput in = sensorInputsGet(0);
        in.input.zeroShift = zeroShift;
        in.input.sensitivity = sensitivity;
        sensorInputsSet(0, in);
    }
    double readingDbm(int ticks = 300) {
        kernelAdvance(ticks);
        return zeroDbmOf(ab[0]->cwMeas.cwData.average);
    }
    // The command as a zero or calibration request sends it; the trace of
    // what it did.
    std::vector<std::string> command(int c, channelDoZeroCalCommand_t cmd) {
        ab[c]->channelDoZeroCalCommand = cmd;
        ab[c]->zeroing = cmd != CHAN_DO_CAL_COMMAND;
        ab[c]->calibrating = cmd != CHAN_DO_ZERO_COMMAND;
        ab[c]->zeroError = ab[c]->calError = 0;
        std::vector<std::string> t = send(c, ZERO_AND_CAL_EVENT);
        kernelAdvance(ZERO_AND_CAL_TICKS);
        for (std::string& more : callTrace_take()) t.push_back(more);
        return t;
    }
    template <typename T>
    T item(const Is_IdStruct* id, int index, Qzl_Type type) {
        return istRead<T>(id, index, type, T{});
    }
    Qzl_Int32 zeroItem(const Is_IdStruct* id, int index = KESTO) { return item<Qzl_Int32>(id, index, QZL_TYPE_I32); }
    Qzl_UInt32 calItem(const Is_IdStruct* id, int index = KESTO) { return item<Qzl_UInt32>(id, index, QZL_TYPE_U32); }
};

// A drifted head (+20,000 counts of zero, +3 % sensitivity) reads wrong;
// zero and calibration on the power reference put it right again: the zero
// with the reference off, the calibration with it on, the conditions shown
// and cleared in that order, only channel A's kesto items changed, the
// reference and the battery access as before.
TEST_F(ZeroCalTest, ZeroAndCalibrationOnTheReferenceRestoreAccuracyAfterDrift) {
    kestoOnA();
    EXPECT_NEAR(readingDbm(), -10.0, 0.02);
    drift(20000, 1.03);
    EXPECT_GT(std::fabs(readingDbm() + 10.0), 0.1);

    const Qzl_Int32 zeroB = zeroItem(IST_sensor_zero_lower_ChB), zeroVirna = zeroItem(IST_sensor_zero_lower_ChA, VIRNA);
    const Qzl_UInt32 calB = calItem(IST_sensor_cal_offset_ChB), calVirna = calItem(IST_sensor_cal_offset_ChA, VIRNA);
    const Qzl_Int32 zeroA = zeroItem(IST_sensor_zero_lower_ChA);
    const Qzl_UInt32 calA = calItem(IST_sensor_cal_offset_ChA);
    setInput(SimHeadInput::Source::Reference);
    calibrator->off();
    zeroReported.clear();
    BatteryProbe probe;
    probe.start();
    std::vector<std::string> t = command(0, CHAN_DO_ZERO_AND_CAL_COMMAND);
    const BatteryProbe::Seen seen = probe.stop();
    // Channel A's calibrating condition: set and cleared by the zero, then
    // by the calibration.
    const Qzl_Happening set = HAP_STAT_OPER_CAL_SUMM_ONE_COND_SET, clear = HAP_STAT_OPER_CAL_SUMM_ONE_COND_CLR;
    EXPECT_EQ(calibratingReports(), (std::vector<Qzl_Happening>{set, clear, set, clear}));

    EXPECT_EQ(ab[0]->zeroError, 0);
    EXPECT_EQ(ab[0]->calError, 0);
    EXPECT_EQ(ab[0]->haveZeroed, 1);
    EXPECT_EQ(ab[0]->haveCalibrated, 1);
    EXPECT_EQ(ab[0]->zeroing, 0);
    EXPECT_EQ(ab[0]->calibrating, 0);
    const std::string zeroing = "setCondition " + std::to_string(ZEROING) + " 0";
    const std::string calibrating = "setCondition " + std::to_string(CALIBRATING) + " 0";
    ASSERT_GE(at(t, zeroing), 0);
    EXPECT_LT(at(t, zeroing), at(t, "clearCondition " + std::to_string(ZEROING) + " 0"));
    EXPECT_LT(at(t, "clearCondition " + std::to_string(ZEROING) + " 0"), at(t, calibrating));
    EXPECT_LT(at(t, calibrating), at(t, "clearCondition " + std::to_string(CALIBRATING) + " 0"));
    EXPECT_FALSE(has(t, "setCondition " + std::to_string(ZERO_ERROR) + " 0"));
    EXPECT_FALSE(has(t, "setCondition " + std::to_string(CAL_ERROR) + " 0"));
    // The battery monitor was kept off the bus meanwhile and has its access back.
    EXPECT_GT(seen.ticksOff, 0);
    EXPECT_EQ(seen.busWhileOff, 0u);
    EXPECT_TRUE(battery->enable_battery_access);
    EXPECT_EQ(calibrator->isOn, 0);
    EXPECT_FALSE(motherboardReferenceSource().on);

    EXPECT_NE(zeroItem(IST_sensor_zero_lower_ChA), zeroA);
    EXPECT_NE(calItem(IST_sensor_cal_offset_ChA), calA);
    EXPECT_EQ(zeroItem(IST_sensor_zero_lower_ChB), zeroB);
    EXPECT_EQ(zeroItem(IST_sensor_zero_lower_ChA, VIRNA), zeroVirna);
    EXPECT_EQ(calItem(IST_sensor_cal_offset_ChB), calB);
    EXPECT_EQ(calItem(IST_sensor_cal_offset_ChA, VIRNA), calVirna);

    setInput(SimHeadInput::Source::Input, -10, 1e9);
    inTask([&] { ab[0]->channel_changeFrequency(1e9); });
    EXPECT_NEAR(readingDbm(), -10.0, 0.02);
}

// Failed zeros and calibrations store nothing and say so; with the zero
// check off any zero is stored once.
TEST_F(ZeroCalTest, FailuresStoreNothingAndShowTheirError) {
    kestoOnA();
    const std::string zeroError = "setCondition " + std::to_string(ZERO_ERROR) + " 0";
    const std::string calError = "setCondition " + std::to_string(CAL_ERROR) + " 0";
    const Qzl_Int32 lower = zeroItem(IST_sensor_zero_lower_ChA), upper = zeroItem(IST_sensor_zero_upper_ChA);
    const sensor_range_t range = s()->range;

    // power at the input: a bad lower zero, the upper range not zeroed
    setInput(SimHeadInput::Source::Input, 0);
    std::vector<std::string> t = command(0, CHAN_DO_ZERO_COMMAND);
    EXPECT_EQ(ab[0]->zeroError, 1);
    EXPECT_TRUE(has(t, zeroError));
    EXPECT_EQ(std::count(t.begin(), t.end(), zeroError), 1);   // the upper range was skipped
    EXPECT_EQ(zeroItem(IST_sensor_zero_lower_ChA), lower);
    EXPECT_EQ(zeroItem(IST_sensor_zero_upper_ChA), upper);
    EXPECT_EQ(s()->zero_lower_range, lower);
    EXPECT_EQ(s()->range, range);

    // the same with the zero check off: stored, and the check is back on
    setBool(IST_diag_zero_check, 0, false);
    t = command(0, CHAN_DO_ZERO_COMMAND);
    EXPECT_EQ(ab[0]->zeroError, 0);
    EXPECT_FALSE(has(t, zeroError));
    EXPECT_NE(zeroItem(IST_sensor_zero_lower_ChA), lower);
    EXPECT_EQ(istReadBool(IST_diag_zero_check, 0), 1);

    // no power at all: a good zero; then a calibration without the reference
    setInput(SimHeadInput::Source::None);
    command(0, CHAN_DO_ZERO_COMMAND);
    ASSERT_EQ(ab[0]->zeroError, 0);
    const Qzl_UInt32 cal = calItem(IST_sensor_cal_offset_ChA);
    const V2P_TABLE_t& table = s()->eepromRamImage.formatDependent.format123.V2P_table;
    const uint32_t tableOffset = table.cal_offset;
    const uint64_t before = tickGet64();
    t = command(0, CHAN_DO_CAL_COMMAND);
    EXPECT_EQ(ab[0]->calError, 1);
    EXPECT_TRUE(has(t, calError));
    EXPECT_EQ(calItem(IST_sensor_cal_offset_ChA), cal);
    EXPECT_EQ(table.cal_offset, tableOffset);   // reloaded from the item
    EXPECT_GE(tickGet64() - before, 200u);
}

// A channel without a sensor zeroes its CW path on the range calibrator:
// success, cwZero set, the calibrator left connected to it.
TEST_F(ZeroCalTest, AZeroWithoutASensorSucceedsAndSetsTheCwZero) {
    startTask(1);
    ab[1]->cwZero = 123.0f;
    command(1, CHAN_DO_ZERO_COMMAND);
    EXPECT_EQ(ab[1]->zeroError, 0);
    EXPECT_EQ(ab[1]->haveZeroed, 1);
    EXPECT_EQ(ab[1]->cwZero, 0.0f);
    EXPECT_EQ(cwStuff->rangeCalCoord()->getForceRangeCalChan(), RANG_CAL_CHAN_B);
    EXPECT_EQ(motherboardOutputs(MB_CHANNEL_B).pathCtrl & 0x4, 0);   // the range-cal input is on (low active)
}

// A true amplifier ratio of 100.5 is measured and stored as 1.005, at the
// T-Series level of the calibrator; the low-gain and the high-gain path then
// read the same.
TEST_F(ZeroCalTest, RangeCalibrationMeasuresTheAmplifierRatio) {
    motherboardSetCwGainRatio(MB_CHANNEL_A, 100.5);
    kestoOnA();
    // An input the high-gain path takes below its switch level.
    setInput(SimHeadInput::Source::Input, -46);
    auto readingIn = [&](meter_range_t r) {
        cw(0)->setCWMeterRange(r);
        return readingDbm(200);
    };
    readingDbm(400);
    ASSERT_LT(sensorInputsHead(0)->detectorValue() * 100.0, 0.25);
    const double before = readingIn(METER_RANGE_UPPER) - readingIn(METER_RANGE_LOWER);
    EXPECT_GT(std::fabs(before), 0.015);
    cw(0)->setCWMeterRange(METER_RANGE_AUTO);
    setInput(SimHeadInput::Source::Reference);
    command(0, CHAN_DO_CAL_COMMAND);   // every calibration starts with the range calibration
    ASSERT_EQ(ab[0]->calError, 0);
    setInput(SimHeadInput::Source::Input, -46);
    readingDbm(400);   // back in the lower sensor range
    EXPECT_NEAR(ab[0]->path->cwParams().write_rangeCalScaleFactor, 1.005f, 1e-4);
    EXPECT_NEAR(istRead<Qzl_Float32>(IST_rangeCalScaleFactor_ChA, KESTO, QZL_TYPE_F32, 0), 1.005f, 1e-4);
    EXPECT_EQ(motherboardOutputs(MB_CHANNEL_A).rangeCalPositive, RangeCALCoord::T_SERIES_LEVEL);
    EXPECT_NEAR(readingIn(METER_RANGE_UPPER) - readingIn(METER_RANGE_LOWER), 0.0, 0.003);
}

// Range-calibration readings whose spread is above 0.002 are refused even
// when their mean is right: the factor of the last calibration stays, in
// use and stored.
TEST_F(ZeroCalTest, ARangeCalibrationSpreadBeyondItsLimitIsRefused) {
    kestoOnA();
    setInput(SimHeadInput::Source::Reference);
    const float kept = 1.003f;
    const struct {
        double spread;
        float factor;
    } cases[] = {{0.0021, kept}, {0.0019, 1.0f}, {0.0, 1.0f}};
    for (const auto& c : cases) {
        ab[0]->path->cwParams().write_rangeCalScaleFactor = kept;
        istateHandle->safeWrite(istateHandle, IST_rangeCalScaleFactor_ChA, &kept, KESTO, QZL_TYPE_F32);
        motherboardSetCwGainSpread(MB_CHANNEL_A, c.spread);
        command(0, CHAN_DO_CAL_COMMAND);
        EXPECT_NEAR(ab[0]->path->cwParams().obtained_rangeCalScaleFactor, 1.0f, 2e-4) << c.spread;
        EXPECT_NEAR(ab[0]->path->cwParams().write_rangeCalScaleFactor, c.factor, 2e-4) << c.spread;
        EXPECT_NEAR(istRead<Qzl_Float32>(IST_rangeCalScaleFactor_ChA, KESTO, QZL_TYPE_F32, 0), c.factor, 2e-4) << c.spread;
    }
}

// The calibrator's level for a range calibration: 40300 for a T-Series
// head, 76536 for any other.
TEST_F(ZeroCalTest, TheRangeCalibrationLevelFollowsTheFamily) {
    const struct {
        sensor_series_t series;
        sensor_type_t type;
        uint32_t level;
    } cases[] = {{T_SERIES, KESTO, 40300}, {QV622X, A_TYPE, 76536}};
    for (const auto& c : cases) {
        ab[0]->sensor->setType(ab[0]->sensor, c.series, c.type, STD);
        inTask([&] { cwStuff->rangeCalCoord()->CWEnableRangeCalForCAL(ab[0]); });
        EXPECT_EQ(motherboardOutputs(MB_CHANNEL_A).rangeCalPositive, c.level) << c.series;
        inTask([&] { cwStuff->rangeCalCoord()->CWDisableRangeCal(ab[0]); });
    }
}

// A forced connection waits until 40 s after the coordinator was made;
// afterwards, and without force, it does not wait.
TEST_F(ZeroCalTest, AForcedConnectionWaitsForTheCalibratorToSettle) {
    const struct {
        bool force;
        uint64_t minTicks, maxTicks;
    } cases[] = {{false, 0, 2}, {true, 3900, 4200}, {true, 0, 2}};
    for (const auto& c : cases) {
        const uint64_t start = tickGet64();
        inTask([&] { cwStuff->rangeCalCoord()->determineRangeCalConnect(c.force); });
        const uint64_t took = tickGet64() - start;
        EXPECT_GE(took, c.minTicks) << c.force;
        EXPECT_LE(took, c.maxTicks) << c.force;
    }
}

// Channel A's peak path on the analogue front-end model, measured by the
// simulated acquisition board's raw statistics.
class ZeroCalBoardTest : public ZeroCalTest {
protected:
    ZeroCalBoardTest() { dapBoards_ = true; }
    void SetUp() override {
        ZeroCalTest::SetUp();
        motherboardPlug(MB_CHANNEL_A, &fe);
        dapBoard(0)->setInput(fe.input());
        ab[0]->mode = PEAK_MODE;
        ab[0]->path->dsp->peakContinousOn = false;
        ab[0]->path->dsp->writeTriggerData(0, 2000, 0, 0, 0.0f, 0);
        ab[0]->path->dapAssemblyCtrl->triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_IMM);
        ab[0]->path->SetOffsetDACsDefault();
    }
    void TearDown() override {
        dapBoard(0)->setInput(nullptr);
        motherboardPlug(MB_CHANNEL_A, nullptr);
        ZeroCalTest::TearDown();
    }
    PeakFrontEnd fe;
};

// A dorrit path gain must lie strictly between 1000 and 3500.  The gain is
// the board's raw reading over VOUTDC_Z and 2^17; the reading is what the
// simulated board gives, so VOUTDC_Z is set to put the gain where each case
// wants it.
TEST_F(ZeroCalBoardTest, ADorritGainOutsideItsLimitsFails) {
    fakeSensor(0, DORRIT);
    float* dc = s()->eepromRamImage.formatDependent.format5.V2P_table.DCData[DZ_VOUTDC_Z];
    dc[DZ_A1] = dc[DZ_A2] = dc[DZ_A3] = 0.0f;
    const float stored = 2400.0f;
    auto calibrate = [&](float voutdcZ) {
        dc[DZ_A0] = voutdcZ;
        istateHandle->safeWrite(istateHandle, IST_dorritPathGain, &stored, 0, QZL_TYPE_F32);
        Qzl_Boolean failed = 0;
        inTask([&] { failed = !ab[0]->calibrateDorrit(); });
        return failed != 0;
    };
    // The band is wider than a factor of two, so one power of two of
    // VOUTDC_Z passes; its gain gives the reading.
    double reading = 0;
    for (int k = -40; k <= 40 && reading == 0; ++k)
        if (!calibrate(std::ldexp(1.0f, k)))
            reading = double(istRead<Qzl_Float32>(IST_dorritPathGain, 0, QZL_TYPE_F32, 0)) * std::ldexp(1.0, k + 17);
    ASSERT_GT(reading, 0.0);
    const struct {
        double gain;
        bool fails;
    } cases[] = {{999.5, true}, {1000.5, false}, {3499.5, false}, {3500.5, true}, {100.0, true}, {9000.0, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(calibrate(static_cast<float>(reading / std::ldexp(c.gain, 17))), c.fails) << c.gain;
        const float got = istRead<Qzl_Float32>(IST_dorritPathGain, 0, QZL_TYPE_F32, 0);
        if (c.fails) EXPECT_EQ(got, stored) << c.gain;
        else EXPECT_NEAR(got, c.gain, 0.01) << c.gain;
    }
}

TEST(FloatShiftby2, ScalesByPowersOfTwo) {
    EXPECT_EQ(floatShiftby2(0.0f, 5), 0.0f);
    EXPECT_EQ(floatShiftby2(1.0f, -17), std::ldexp(1.0f, -17));
    EXPECT_EQ(floatShiftby2(-3.0f, 4), -48.0f);
}

}  // namespace
