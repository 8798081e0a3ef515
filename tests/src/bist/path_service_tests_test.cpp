// The service tests of the measurement paths through their handlers: zero
// set, CW linearity and CW settling on the range calibrator's model, with
// the channel tasks on the virtual clock; one test at a time.
#include <algorithm>
#include <cmath>

#include "platform/bus.h"
#include "platform/motherboard.h"
#include "src/bist/cw_linearity.h"
#include "src/bist/cw_settling.h"
#include "src/bist/path_test_steps.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardPeakCtrl.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/bist/path_test_fixture.h"

namespace {

using PathService = PathTestFixture;

double f64(const Is_IdStruct* item, int index) { return istReadF64(item, index, -1.0); }

// SERV:BIST:PEAK2:ZSET runs the count of zeros and writes channel B's seven
// figures only; a path without noise or drift scatters by nothing.
TEST_F(PathService, ZeroSetWritesTheAddressedChannelsFigures) {
    peakFrontEnd(1);
    pathTestWriteI32(IST_zeroSetIterations, 0, 3);
    Qzl_Int16 b[1] = {2};
    Qzl_Happening hap = hap_fail;
    inTask([&] { hap = peakZeroSet(levels(b)); });
    EXPECT_EQ(hap, hap_OK);
    for (const Is_IdStruct* item : {IST_zeroSetMeterHi, IST_zeroSetMeterLo, IST_zeroSetNumber, IST_zeroSetMeterCW,
                                    IST_meterNoiseHi, IST_meterNoiseLo, IST_meterNoiseCW}) {
        EXPECT_EQ(f64(item, CHANNEL_A), 999.0);
        EXPECT_NEAR(f64(item, CHANNEL_B), 0.0, 1e-3);
    }
    EXPECT_EQ(istReadBool(IST_diag_zero_dtd, 0, 1), 0);

    Qzl_Int16 c[1] = {3};
    EXPECT_EQ(peakZeroSet(levels(c)), hap_subopOutOfRange);
}

// A linear path: every counted step error within 0.1 %, element 89 not
// written, MEAS? starting with the raw zero-level mean and then differences
// from it that follow the calibrator's law.
TEST_F(PathService, CwLinearityOfALinearPath) {
    Qzl_Int16 a[1] = {1};
    Qzl_Happening hap = hap_fail;
    inTask([&] { hap = cwLinearity(levels(a)); });
    ASSERT_EQ(hap, hap_OK);
    EXPECT_LT(f64(IST_linearityCWPerError, CHANNEL_A), 0.1);
    EXPECT_EQ(f64(IST_linearityCWPerError, CHANNEL_B), 999.0);

    Qzl_Block cdac{}, meas{}, sd{}, perr{};
    ASSERT_EQ(getCWLinAttenOut(&cdac, &meas, &sd, &perr), hap_OK);
    EXPECT_EQ(cdac.count, 364);
    EXPECT_EQ(meas.count, 728);
    EXPECT_EQ(sd.count, 728);
    EXPECT_EQ(perr.count, 720);
    const std::vector<int32_t> codes = bigEndianInts(cdac);
    const std::vector<double> m = bigEndianDoubles(meas), e = bigEndianDoubles(perr);
    EXPECT_EQ(codes[90], 4759819);
    EXPECT_NEAR(m[0], 0.0, 1e-6);
    for (int i : {13, 38, 64, 90}) EXPECT_NEAR(m[i], calibratorLevel(codes[i], false), calibratorLevel(codes[i], false) * 2e-3) << i;
    EXPECT_EQ(e[89], 0.0);
    for (int i = 37; i <= 90; ++i) {
        const double rc = double(codes[i]) / codes[i - 1];
        EXPECT_NEAR(e[i - 2], (m[i] / m[i - 1] - rc) / rc * 100.0, 1e-9) << i;
        EXPECT_LT(std::fabs(e[i - 2]), 0.1) << i;
    }
    // The attenuator is left out and the chopper stopped.
    EXPECT_EQ(motherboardOutputs(0).rangeCalRouting & MB_RANGE_CAL_ATTEN_A, 0);
    EXPECT_EQ(motherboardOutputs(0).chopperCtrl & 1, 0);
}

// The settling test: 100 results, the first 34 at the top level, the
// attenuator out again, STR? the stored results; a second test meanwhile is
// refused.
TEST_F(PathService, CwSettlingStoresItsResults) {
    Qzl_Block trace{};
    ASSERT_EQ(cwSettlingTrace(&trace), hap_OK);
    ASSERT_EQ(trace.count, 800);
    for (double v : bigEndianDoubles(trace)) EXPECT_EQ(v, 0.0);

    Qzl_Int16 a[1] = {1};
    Qzl_Float64 t = 0;
    Qzl_Happening hap = hap_fail;
    ASSERT_TRUE(pathTestBegin());   // another test runs
    EXPECT_EQ(cwSettling(levels(a), 2000000, &t), HAP_SETTINGS_CONFLICT);
    pathTestEnd();
    inTask([&] { hap = cwSettling(levels(a), 2000000, &t); });
    ASSERT_EQ(hap, hap_OK);
    ASSERT_EQ(cwSettlingTrace(&trace), hap_OK);
    const std::vector<double> r = bigEndianDoubles(trace);
    const double top = calibratorLevel(2000000, false), base = calibratorLevel(2000000, true);
    for (int i = 1; i < 33; ++i) EXPECT_NEAR(r[i], top, top * 1e-3) << i;
    for (int i = 40; i < 100; ++i) EXPECT_NEAR(r[i], base, top * 1e-3) << i;
    EXPECT_TRUE(t == CW_SETTLING_NONE || (t > 0 && t < 2.0 / CW_SETTLING_RATE)) << t;
    EXPECT_EQ(motherboardOutputs(0).rangeCalRouting & MB_RANGE_CAL_ATTEN_A, 0);
}

// CW results that stop while the settling test gathers them (the chopper
// halted 15 ticks after the calibrator's level is set): the test gives up
// within its bound for a result, answers -310 and keeps the stored results;
// the channel has its mode back and the attenuator is out.
WDOG_ID chopperStop;
uint64_t chopperStoppedAt;

void stopTheChopperWhileGathering(long ticksLeft) {
    const MbChannelOutputs o = motherboardOutputs(0);
    const bool gathering = (o.chopperCtrl & 1) && o.rangeCalPositive == 2000000;
    if (gathering && --ticksLeft == 0) {
        busWrite16(MB_WINDOW + mbreg::CHOPPER_CTRL_A, 0);
        chopperStoppedAt = tickGet64();
        return;
    }
    wdStart(chopperStop, 1, stopTheChopperWhileGathering, ticksLeft);
}

TEST_F(PathService, CwSettlingGivesUpWhenTheResultsStop) {
    const m_mode_t mode = ab[0]->mode;
    chopperStoppedAt = 0;
    chopperStop = wdCreate();
    wdStart(chopperStop, 1, stopTheChopperWhileGathering, 15);
    Qzl_Int16 a[1] = {1};
    Qzl_Float64 t = 0;
    Qzl_Happening hap = hap_OK;
    inTask([&] { hap = cwSettling(levels(a), 2000000, &t); });
    EXPECT_EQ(hap, hap_systemError);
    ASSERT_NE(chopperStoppedAt, 0u);
    // The wait for a result begins at the one before, up to a tick before the halt.
    EXPECT_GE(tickGet64() - chopperStoppedAt, uint64_t(PATH_TEST_CW_RESULT_TICKS - 1));
    EXPECT_LE(tickGet64() - chopperStoppedAt, uint64_t(PATH_TEST_CW_RESULT_TICKS + 50));
    Qzl_Block trace{};
    ASSERT_EQ(cwSettlingTrace(&trace), hap_OK);
    for (double v : bigEndianDoubles(trace)) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(ab[0]->mode, mode);
    EXPECT_EQ(motherboardOutputs(0).rangeCalRouting & MB_RANGE_CAL_ATTEN_A, 0);
}

// DIAG:BIST:CW:SETT? on a CW front end with a time constant tau: the
// results follow the board model's step response (the attenuator goes in
// after result 33, so result 33 + m lies m chop periods into it) and the
// answer lies within two result periods of tau ln 100.  The kernel clock
// runs at 10 kHz here, so that each chop falls in a tick of its own and
// gives its own CW result, as on the instrument; at 100 ticks a second the
// chops of a tick would yield one result between them.
TEST_F(PathService, CwSettlingFollowsTheTimeConstant) {
    constexpr double tau = 0.002, chop = 179.0 / 78125.0;
    MbConditions k = motherboardConditions();
    k.cw[MB_CHANNEL_A].timeConstant = tau;
    motherboardSetConditions(k);
    sysClkRateSet(10000);
    Qzl_Int16 a[1] = {1};
    Qzl_Float64 t = 0;
    Qzl_Happening hap = hap_fail;
    inTask([&] { hap = cwSettling(levels(a), 2000000, &t); });
    sysClkRateSet(100);
    ASSERT_EQ(hap, hap_OK);
    Qzl_Block trace{};
    ASSERT_EQ(cwSettlingTrace(&trace), hap_OK);
    const std::vector<double> r = bigEndianDoubles(trace);
    const double top = calibratorLevel(2000000, false), base = calibratorLevel(2000000, true);
    for (int i = 10; i < CW_SETTLING_RESULTS; ++i) {
        const double expected = i <= CW_SETTLING_SWITCH ? top : base + (top - base) * std::exp(-(i - 33) * chop / tau);
        EXPECT_NEAR(r[i], expected, top * 1e-6) << i;
    }
    EXPECT_NEAR(t, tau * std::log(100.0), 2.0 / CW_SETTLING_RATE);
    EXPECT_EQ(motherboardOutputs(0).rangeCalRouting & MB_RANGE_CAL_ATTEN_A, 0);
}

// DIAG:BIST:CW:LIN:AOUT on a channel without a sensor: the channel is told
// of a sensor change with the override set (it then measures, so that the
// corrected values are there) and again at the end (the override gone, no
// sensor again); the channel's calibration reads the calibrator, which
// stands in for the sensor, through the input attenuator (it read 0 when
// the calibrator was cut off the CW input); the corrected errors follow the
// stored corrected values, count from step 2 on, and every one stays within
// the linear tolerance (the sweep lies in the stand-in 622X type's linear
// span).
TEST_F(PathService, CorrectedCwLinearityWithoutASensor) {
    ASSERT_FALSE(pathTestSensorAttached(ab[0]));
    Qzl_Int16 a[1] = {1};
    Qzl_Happening hap = hap_fail;
    inTask([&] { hap = cwLinearityTest(levels(a)); });
    ASSERT_EQ(hap, hap_OK);
    EXPECT_EQ(ab[0]->calError, 0);
    EXPECT_EQ(istReadBool(IST_sensorAttached, CHANNEL_A, 1), 0);
    EXPECT_FALSE(pathTestSensorAttached(ab[0]));
    EXPECT_LT(f64(IST_linearityCWPerError, CHANNEL_A), 0.1);
    EXPECT_EQ(f64(IST_linearityCWPerErrorCorrMeas, CHANNEL_B), 999.0);

    Qzl_Block corr{}, corrErr{};
    ASSERT_EQ(getCWLinAttenOutMeasCorrected(&corr), hap_OK);
    ASSERT_EQ(getCWLinAttenOutCorrectedPerr(&corrErr), hap_OK);
    ASSERT_EQ(corr.count, 728);
    ASSERT_EQ(corrErr.count, 720);
    const std::vector<double> v = bigEndianDoubles(corr), e = bigEndianDoubles(corrErr);
    EXPECT_GT(v[90], v[1]);
    double worst = 0;
    for (int i = 2; i <= 90; ++i) {
        const double rc = double(i_CWcalDacVal[i]) / i_CWcalDacVal[i - 1];
        EXPECT_NEAR(e[i - 2], (v[i] / v[i - 1] - rc) / rc * 100.0, 1e-9) << i;
        EXPECT_LT(std::fabs(e[i - 2]), 0.1) << i;
        worst = std::max(worst, std::fabs(e[i - 2]));
    }
    EXPECT_EQ(f64(IST_linearityCWPerErrorCorrMeas, CHANNEL_A), worst);
    EXPECT_EQ(e[89], 0.0);
    EXPECT_EQ(motherboardOutputs(0).chopperCtrl & 1, 0);
}

// A path that the calibration DAC does not move reads no more than its zero
// over the whole crossover search: the peak linearity test fails and keeps
// the results as they were (the figure not measured, the blocks empty).
TEST_F(PathService, PeakLinearityWithoutACrossoverFailsAndKeepsTheResults) {
    PeakFrontEndSettings s;
    s.calCodeGain = 0.0;
    peakFrontEnd(1, s);
    Qzl_Int16 b[1] = {2};
    Qzl_Happening hap = hap_OK;
    inTask([&] { hap = peakLinearity(levels(b), 0); });
    EXPECT_NE(hap, hap_OK);
    EXPECT_EQ(f64(IST_linearityPerError, CHANNEL_B), 999.0);
    Qzl_Block perr{};
    ASSERT_EQ(getPeakLinPerr(nullptr, &perr), hap_OK);
    ASSERT_GT(perr.count, 0);
    EXPECT_TRUE(std::all_of(perr.blockPtr, perr.blockPtr + perr.count, [](uint8_t v) { return v == 0; }));
}

// The results the block queries answer last as long as the instrument
// runs: after a restart (a new kernel session in this process) they read
// as zeros again, as before any test, whatever the earlier session's tests
// left.
TEST_F(PathService, ResultsOfAnEarlierSessionAreGoneAfterARestart) {
    peakFrontEnd(1);
    Qzl_Int16 a[1] = {1}, b[1] = {2};
    Qzl_Float64 t = 0;
    Qzl_Happening peak = hap_fail, cw = hap_fail, settling = hap_fail;
    inTask([&] { peak = peakLinearity(levels(b), 0); });
    inTask([&] { cw = cwLinearity(levels(a)); });
    inTask([&] { settling = cwSettling(levels(a), 2000000, &t); });
    ASSERT_EQ(peak, hap_OK);
    ASSERT_EQ(cw, hap_OK);
    ASSERT_EQ(settling, hap_OK);

    using Getter = Qzl_Happening (*)(Qzl_Block*);
    const struct {
        const char* name;
        Getter get;
    } blocks[] = {
        {"PEAK:LIN:CDAC?", getPeakLinCdac},
        {"PEAK:LIN:CADC?", getPeakLinCadc},
        {"PEAK:LIN:FADC?", getPeakLinFadc},
        {"PEAK:LIN:PERR?", [](Qzl_Block* out) { return getPeakLinPerr(nullptr, out); }},
        {"CW:LIN:AOUT:MEAS?", getCWLinAttenOutMeas},
        {"CW:LIN:AOUT:PERR?", getCWLinAttenOutPerr},
        {"CW:STR?", cwSettlingTrace},
    };
    auto zeros = [](Getter get) {
        Qzl_Block block{};
        EXPECT_EQ(get(&block), hap_OK);
        EXPECT_GT(block.count, 0);
        return std::all_of(block.blockPtr, block.blockPtr + block.count, [](uint8_t v) { return v == 0; });
    };
    for (const auto& block : blocks) EXPECT_FALSE(zeros(block.get)) << block.name << " after the tests";
    TearDown();
    SetUp();
    for (const auto& block : blocks) EXPECT_TRUE(zeros(block.get)) << block.name << " after the restart";
}

}  // namespace

// Between DIAG:BIST:PEAK:LIN:PREP ON and OFF the calibration DAC that
// service software sets is the peak path's input: CAV? reads its voltage
// by the front end's law (5 V / 65536 a code from 32800, below it too) and
// RADC? the fast path's reading above the zero (18.1 high-gain codes a DAC
// code, 2^19 codes a unit); OFF puts back the DAC value the peak control
// recorded at ON.
TEST_F(PathService, PeakLinearityPreparationFollowsTheCalDac) {
    peakFrontEnd(0);
    Qzl_Int16 a[1] = {1};
    const uint16_t recorded = ab[0]->path->peakControl()->GetDACValue(CAL_DAC);
    Qzl_Happening hap = hap_fail;
    inTask([&] { hap = prepPeakLin(levels(a), 1, 0); });
    ASSERT_EQ(hap, hap_OK);
    for (uint32_t code : {32780u, 32800u, 33100u}) {
        SCOPED_TRACE(code);
        Qzl_Float64 volts = 99, reading = 99;
        inTask([&] {
            ab[0]->path->SetCALDac(code);
            EXPECT_EQ(getCalADCVal(levels(a), &volts), hap_OK);
            EXPECT_EQ(getRADCVal(levels(a), &reading), hap_OK);
        });
        const double steps = double(code) - 32800.0;
        EXPECT_NEAR(volts, 5.0 * steps / 65536.0, 5.0 / 536870912.0);
        EXPECT_NEAR(reading, std::round(steps * 18.1) / 524288.0, 1.0 / 524288.0);
    }
    inTask([&] { hap = prepPeakLin(levels(a), 0, 0); });
    EXPECT_EQ(hap, hap_OK);
    EXPECT_EQ(motherboardOutputs(0).rangeCalPositive, recorded);
}
