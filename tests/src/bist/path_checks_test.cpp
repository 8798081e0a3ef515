// The peak-path and CW-path self tests of channels A and B on the models of
// the motherboard (range calibrator, CW front end, peak front end) and the
// acquisition boards, with the channel tasks running on the virtual clock.
#include <cmath>
#include <cstdint>
#include <string>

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

// Only a channel without a sensor (or with a dorrit or wexel head) gets the
// check's own chopper set-up, which also sets the normal CW speed; a 622X
// or kesto head keeps its own and ends at its own chop rate.
TEST_F(PathChecks, TheOwnChopperSetUpIsForChannelsWithoutACwHead) {
    struct Case {
        const char* head;
        meas_speed_t speedAfter;
        bool tSeriesRate;   // chopper bit 2 afterwards
    } const cases[] = {{"622x-a", CW_NORMAL_X2, false}, {"kesto", CW_NORMAL_X2, true}, {"none", CW_NORMAL_X1, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.head);
        plug(0, k.head);
        change(0);
        ab[0]->cw_normal_mode_speed = CW_NORMAL_X2;
        EXPECT_EQ(run(testCWPath, 0), TESTPASS);
        EXPECT_EQ(ab[0]->cw_normal_mode_speed, k.speedAfter);
        if (std::string(k.head) != "none") {
            EXPECT_EQ((motherboardOutputs(0).chopperCtrl & 0x4) != 0, k.tSeriesRate);
        }
    }
}

// What the zero of a path check leaves, as a stand-in channel task gives
// it; the readings are single precision, like the channel's own.
struct ZeroResults {
    float cwZero = 0, loGain = 0.45f, hiGain = 14.0f;
    int32_t peakZeroLo = 0;
};

class PathCheckLimits : public PathChecks {
protected:
    // Runs `test` on channel A with its zero answered by a task that leaves
    // `results` (the channel task is set aside meanwhile).
    result_t withZero(result_t (*test)(ChannelAB*), const ZeroResults& results) {
        static ChannelAB* channel;
        static ZeroResults given;
        channel = ab[0];
        given = results;
        const TASK_ID own = ab[0]->pid;
        ab[0]->pid = taskSpawn("tZero", 125, 0, 20000, [](long, long, long, long, long, long, long, long, long, long) {
            for (uint32_t got = 0;;) {
                eventReceive(ZERO_AND_CAL_EVENT, EVENTS_WAIT_ANY, WAIT_FOREVER, &got);
                channel->cwZero = given.cwZero;
                channel->lo_gain = given.loGain;
                channel->hi_gain = given.hiGain;
                channel->sensor->peak_zero[0][0] = given.peakZeroLo;
                channel->sensor->peak_zero[0][1] = 0;
                channel->zeroing = false;
                semGive(channel->zeroCalCompleteSemaphore);
            }
            return 0;
        });
        ab[0]->channel_init_mode = WAIT_MODE;
        const result_t r = run(test, 0);
        taskDelete(ab[0]->pid);
        ab[0]->pid = own;
        return r;
    }
};

// A reading equal to a limit passes, one just beyond it fails: the CW zero
// within +-0.001, the peak gains and zeros within theirs.
TEST_F(PathCheckLimits, AReadingOnALimitPasses) {
    struct Case {
        const char* what;
        result_t (*test)(ChannelAB*);
        ZeroResults zero;
        result_t result;
    } const cases[] = {
        {"cwZero 0.001", testCWPath, {0.001f}, TESTPASS},
        {"cwZero -0.001", testCWPath, {-0.001f}, TESTPASS},
        {"cwZero 0.0011", testCWPath, {0.0011f}, TESTFAIL},
        {"cwZero -0.0011", testCWPath, {-0.0011f}, TESTFAIL},
        {"low gain 0.42", testPeakPath, {0, 0.42f, 13.0f}, TESTPASS},
        {"high gain 15, low gain 0.48", testPeakPath, {0, 0.48f, 15.0f}, TESTPASS},
        {"low gain 0.4199", testPeakPath, {0, 0.4199f, 13.0f}, TESTFAIL},
        {"low zero -0.5", testPeakPath, {0, 0.45f, 14.0f, INT32_MIN / 2}, TESTPASS},
        {"low zero below -0.5", testPeakPath, {0, 0.45f, 14.0f, INT32_MIN / 2 - 2048}, TESTFAIL},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(withZero(k.test, k.zero), k.result);
    }
}

// The peak test compares the gains and zeros of a peak zero with the sensor
// hidden: a path whose gain ratio is outside 29 to 33 fails.
TEST_F(PathChecks, PeakPathChecksTheGainsOfItsZero) {
    struct Case {
        double ratio;
        result_t result;
    } const cases[] = {{31.0, TESTPASS}, {28.0, TESTFAIL}, {36.0, TESTFAIL}};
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
