// The peak-path and CW-path self tests of channels A and B on the models of
// the motherboard (range calibrator, CW front end, peak front end) and the
// acquisition boards, with the channel tasks running on the virtual clock.
#include <cmath>

#include "platform/motherboard.h"
#include "platform/peak_front_end.h"
#include "src/bist/path_checks.h"
#include "src/bist/path_test_steps.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/bist/path_test_fixture.h"

namespace {

using PathChecks = PathTestFixture;

// Without a sensor the CW test reads the range calibrator at its five
// levels (the model's law), keeps them for the SELFtest queries, passes and
// leaves the chopper stopped and the initiation mode as it was.
TEST_F(PathChecks, CwPathWithoutASensorReadsTheCalibratorLevels) {
    for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
        SCOPED_TRACE(c);
        ab[c]->channel_init_mode = CONTINUOUS_MODE;
        EXPECT_EQ(run(testCWPath, c), TESTPASS);
        const double* out = cwCheckAoutReadings(c);
        const double* in = cwCheckAinReadings(c);
        for (int i = 0; i < CW_CHECK_AOUT_LEVELS; ++i)
            EXPECT_NEAR(out[i], calibratorLevel(i_AoutCDacVal[i], false), calibratorLevel(i_AoutCDacVal[i], false) * 1e-3);
        for (int i = 0; i < CW_CHECK_AIN_LEVELS; ++i)
            EXPECT_NEAR(in[i], calibratorLevel(i_AinCDacVal[i], true), calibratorLevel(i_AinCDacVal[i], true) * 1e-3);
        EXPECT_EQ(ab[c]->channel_init_mode, CONTINUOUS_MODE);
        EXPECT_EQ(motherboardOutputs(c).chopperCtrl & 1, 0);
        EXPECT_EQ(motherboardOutputs(c).rangeCalRouting & (c ? MB_RANGE_CAL_ATTEN_B : MB_RANGE_CAL_ATTEN_A), 0);
    }
    // DIAGnostic:SELFtest:CW2:AOUT:MEAS? answers channel B's readings, big-endian.
    Qzl_Int16 levels[2] = {1, 2};
    Qzl_Block block{};
    ASSERT_EQ(getCWLinTestAoutMeas(reinterpret_cast<Qzl_IntAlignStruct*>(levels), &block), hap_OK);
    ASSERT_EQ(block.count, 24);
    EXPECT_EQ(bigEndianDoubles(block)[2], cwCheckAoutReadings(CHANNEL_B)[2]);
    ASSERT_EQ(getCWLinTestAinCDAC(&block), hap_OK);
    EXPECT_EQ(bigEndianInts(block), (std::vector<int32_t>{39597, 434107}));
}

// A kesto head measuring power: the check switches the CW input to the
// range calibrator, so the zero and the five levels see the calibrator
// alone; afterwards the input is the head's again.
TEST_F(PathChecks, AHeadMeasuringPowerPassesTheCwPathAndGetsItsInputBack) {
    present(0);
    ASSERT_EQ(ab[0]->sensor->type.series, T_SERIES);
    EXPECT_EQ(run(testCWPath, 0), TESTPASS);
    EXPECT_LE(std::fabs(ab[0]->cwZero), 0.001f);
    for (int i = 0; i < CW_CHECK_AOUT_LEVELS; ++i)
        EXPECT_NEAR(cwCheckAoutReadings(0)[i], calibratorLevel(i_AoutCDacVal[i], false),
                    calibratorLevel(i_AoutCDacVal[i], false) * 1e-3);
    EXPECT_NE(motherboardOutputs(0).pathCtrl & 0x4, 0) << "the CW input is the head's again";
    EXPECT_EQ(ab[0]->sensor->type.series, T_SERIES);
    EXPECT_EQ(ab[0]->mode, CW_MODE);
}

// The peak test compares the gains and zeros of a peak zero with the sensor
// hidden: a path whose gain ratio is outside 29 to 33 fails.
TEST_F(PathChecks, PeakPathChecksTheGainsOfItsZero) {
    struct Case {
        double ratio;
        result_t result;
    } const cases[] = {{31.0, TESTPASS}, {25.0, TESTFAIL}, {36.0, TESTFAIL}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ratio);
        PeakFrontEndSettings s;
        s.ratio = k.ratio;
        peakFrontEnd(0, s);
        EXPECT_EQ(run(testPeakPath, 0), k.result);
        EXPECT_NEAR(ab[0]->getPeakPathGainRatioValue(), k.ratio, 1.0);
        EXPECT_EQ(ab[0]->sensor->type.series, NO_SENSOR);   // as it was
        EXPECT_EQ(ab[0]->mode, CW_MODE);
    }
}

// DIAGnostic:BIST:CW:PCHeck? with a dorrit head answers 0 at once; a
// channel whose task never finishes the zero fails within the bound.
TEST_F(PathChecks, PathCheckQueries) {
    fakeSensor(0, DORRIT);
    Qzl_UInt8 answer = 9;
    Qzl_Int16 levels[1] = {1};
    const uint64_t before = tickGet64();
    inTask([&] { checkCWPath(&answer, reinterpret_cast<Qzl_IntAlignStruct*>(levels)); });
    EXPECT_EQ(answer, 0);
    EXPECT_LT(tickGet64() - before, 10u);

    ab[1]->pid = 0;   // no channel task: the zero never completes
    answer = 9;
    levels[0] = 2;
    inTask([&] { checkPeakPath(&answer, reinterpret_cast<Qzl_IntAlignStruct*>(levels)); });
    EXPECT_EQ(answer, 1);
    EXPECT_LE(tickGet64() - before, uint64_t(PATH_TEST_ZERO_CAL_SECONDS * sysClkRateGet() + 100));

    levels[0] = 3;
    EXPECT_EQ(checkPeakPath(&answer, reinterpret_cast<Qzl_IntAlignStruct*>(levels)), hap_subopOutOfRange);
}

}  // namespace
