// CW chop processing: the motherboard model's chops through the interrupt
// to tCWprocess and the armed channel task, the gain-path choice, the
// mailbox, the Q31 conversion, the linearity correction, range-calibration
// mode and the trigger-output synchronisation.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "meas_fixture.h"
#include "platform/bus.h"
#include "platform/motherboard.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardPeakCtrl.h"

namespace {

// A channel task of the test's own: arms the CW result event (through the
// path) before each wait, as the channel does, and notes when it arrives.
struct EventLog {
    MeasPath* path = nullptr;
    bool rearm = true;
    std::vector<uint64_t> ticks;
};
EventLog eventLog;
int channelTaskEntry(long, long, long, long, long, long, long, long, long, long) {
    eventLog.path->EnableMeasInterrupt();
    for (;;) {
        uint32_t got = 0;
        eventReceive(DSP_MEAS_EVENT, EVENTS_WAIT_ANY, WAIT_FOREVER, &got);
        eventLog.ticks.push_back(tickGet64());
        if (eventLog.rearm) eventLog.path->EnableMeasInterrupt();
    }
}

class CwProcessingTest : public MeasFixture {};

TEST_F(CwProcessingTest, BothTasksRun) {
    EXPECT_TRUE(cwStuff->started());
    EXPECT_NE(taskNameToId("tCWprocess"), ERROR);
    EXPECT_NE(taskNameToId("tTrigOutSync"), ERROR);
}

TEST_F(CwProcessingTest, ChopsAtTheTSeriesRateGiveOneEventPerFiftyMillisecondsToTheArmedTask) {
    for (bool rearm : {true, false}) {
        eventLog = EventLog{path[CHANNEL_A], rearm, {}};
        motherboardSetCwWords(MB_CHANNEL_A, 0x08000000, 0x04000000);
        TASK_ID task = taskSpawn("tTestCh", 125, 0, 20000, channelTaskEntry);
        path[CHANNEL_A]->CWSetChopRate(T_SERIES_CHOP);
        path[CHANNEL_A]->CWSetChopRate(START_CHOP);
        kernelAdvance(100);   // one second: 436 or 437 chops
        path[CHANNEL_A]->CWSetChopRate(STOP_CHOP);
        kernelAdvance(1);
        taskDelete(task);
        if (!rearm) {
            EXPECT_EQ(eventLog.ticks.size(), 1u) << "one-shot: nothing more without arming again";
            continue;
        }
        ASSERT_GE(eventLog.ticks.size(), 19u);
        EXPECT_LE(eventLog.ticks.size(), 20u);
        for (size_t i = 1; i < eventLog.ticks.size(); ++i)
            EXPECT_EQ(eventLog.ticks[i] - eventLog.ticks[i - 1], 5u) << "result " << i;
        EXPECT_EQ(cw(CHANNEL_A)->missedChops(), 0);
        EXPECT_EQ(cw(CHANNEL_B)->chopsReceived(), 0u);
        // High-gain word 0x04000000 shifted by 1 (T-Series rate) is 0.0625 of
        // full scale, below 0.25: the high-gain path, scaled by 0.01.
        EXPECT_EQ(cw(CHANNEL_A)->getCWMeterHiLoRange(), METER_RANGE_LOWER);
        EXPECT_EQ(cw(CHANNEL_A)->getLastCWMeas(false), floatToFp(static_cast<float>(0.0625 * 0.01)));
    }
}

// One chop processed directly (no chopper running, the test's task holds
// the processor so tCWprocess does not run).
void chop(cwProcessingChannel* c, uint32_t low, uint32_t high, uint64_t at) {
    c->setRawCWChopData(low, high);
    c->processChop(at);
}

TEST_F(CwProcessingTest, GainPathHoldsTheLowGainPathForSixtyThreeChops) {
    cwProcessingChannel* c = cw(CHANNEL_A);
    const uint32_t quarter = 0x20000000;                                 // exactly 0.25
    const uint32_t above = static_cast<uint32_t>(floatToFp(0.2500001f));  // just above
    chop(c, 0, quarter, 1);
    EXPECT_EQ(c->getCWMeterHiLoRange(), METER_RANGE_LOWER) << "0.25 is not above the threshold";
    chop(c, 0, above, 2);
    EXPECT_EQ(c->getCWMeterHiLoRange(), METER_RANGE_UPPER);
    for (int k = 1; k <= 63; ++k) {
        chop(c, 0, 0x100, 2 + k);
        ASSERT_EQ(c->getCWMeterHiLoRange(), METER_RANGE_UPPER) << "chop " << k << " after";
    }
    chop(c, 0, 0x100, 100);
    EXPECT_EQ(c->getCWMeterHiLoRange(), METER_RANGE_LOWER) << "the 64th chop after goes back";
    struct Forced {
        meter_range_t range;
        meter_range_t used;
    } forced[] = {{METER_RANGE_LOWER, METER_RANGE_LOWER}, {METER_RANGE_UPPER, METER_RANGE_UPPER}};
    for (const Forced& f : forced) {
        c->setCWMeterRange(f.range);
        chop(c, 0, above, 200);
        EXPECT_EQ(c->getCWMeterHiLoRange(), f.used);
    }
}

TEST_F(CwProcessingTest, TwoChopsBeforeProcessingCountOneMiss) {
    cwProcessingChannel* c = cw(CHANNEL_B);
    c->setRawCWChopData(1, 2);
    EXPECT_EQ(c->missedChops(), 0);
    c->setRawCWChopData(3, 4);
    EXPECT_EQ(c->missedChops(), 1);
    c->processChop(1);
    c->setRawCWChopData(5, 6);
    EXPECT_EQ(c->missedChops(), 1) << "a consumed pair is no miss";
}

TEST_F(CwProcessingTest, RestartedFilterStartsAtTheFirstChopAndResultsComeAtThePeriodEnd) {
    cwProcessingChannel* c = cw(CHANNEL_A);
    c->setCWMeterRange(METER_RANGE_UPPER);
    c->setRCFilterTC(0.5f);
    c->restartTimer(0);   // the period ends after 1 250 000 counts
    const int32_t half = 0x40000000;
    chop(c, static_cast<uint32_t>(half), 0, 1000);
    EXPECT_FALSE(c->lastValid()) << "no result before the period ends";
    chop(c, 0, 0, 1250001);
    EXPECT_TRUE(c->lastValid());
    EXPECT_EQ(c->getLastCWMeas(false), floatToFp(0.25f)) << "0.5 then half-way to 0";
}

TEST_F(CwProcessingTest, RangeCalibrationModeMeasuresTheGainRatio) {
    cwProcessingChannel* c = cw(CHANNEL_A);
    c->setDoRangeCAL(true);
    c->restartTimer(0);
    chop(c, 0, 0x10000000, 1250001);
    EXPECT_FLOAT_EQ(c->getLastRangeCal(), 1.0f) << "a low-gain word of 0";
    c->setRestartCWFilter();
    chop(c, 0x00800000, 0x20000000, 2500002);
    EXPECT_FLOAT_EQ(c->getLastRangeCal(), 0.64f) << "0.25 * 0.01 / (1/256)";
    EXPECT_FALSE(c->lastValid()) << "range calibration publishes no result";
}

TEST_F(CwProcessingTest, AnExternalTriggerRestartsTheAverageThroughARequestToTheChannelTask) {
    cwExtTrigState_t trigA, trigB;
    cw(CHANNEL_A)->setExtTrigState(&trigA);
    cw(CHANNEL_B)->setExtTrigState(&trigB);
    trigA.enable = true;   // only A measures externally triggered
    cwProcessingChannel* c = cw(CHANNEL_A);
    c->restartTimer(0);
    chop(c, 0, 0x1000, 1000);
    EXPECT_FALSE(c->takeFilterClearRequest());
    motherboardSetTriggerStatus(true);
    chop(c, 0, 0x1000, 2000);   // the first chop after the trigger
    motherboardSetTriggerStatus(false);
    EXPECT_EQ(trigA.settling, 2);
    EXPECT_EQ(trigB.settling, 0) << "B takes no part";
    EXPECT_FALSE(c->lastValid());
    EXPECT_TRUE(c->takeFilterClearRequest()) << "the channel task clears its filters before its next step";
    EXPECT_FALSE(c->takeFilterClearRequest()) << "once";
    chop(c, 0, 0x1000, 2000 + 1250000);
    EXPECT_FALSE(c->lastValid()) << "the period restarted at the trigger";
    chop(c, 0, 0x1000, 2001 + 1250000);
    EXPECT_TRUE(c->lastValid());
    EXPECT_TRUE(trigA.triggered) << "the first complete result after the trigger";
    EXPECT_EQ(trigA.settling, 0);
    cwStuff->resetExtTrig();
    EXPECT_FALSE(trigA.triggered);
}

TEST(CwProcessingMathTest, FloatToFixedPoint) {
    struct Case {
        float f;
        uint32_t q31;
    } cases[] = {{0.5f, 0x40000000}, {-0.5f, 0xC0000000}, {0.0f, 0}, {0.25f, 0x20000000}, {1.0f / 1024, 0x00200000}};
    for (const Case& c : cases) EXPECT_EQ(static_cast<uint32_t>(floatToFp(c.f)), c.q31) << c.f;
}

TEST(CwProcessingMathTest, LinearityCorrectionBySegment) {
    static cwLinearityTable_t tables[2];
    for (int r = 0; r < 2; ++r)
        for (int s = 0; s < 5; ++s)
            for (int i = 0; i < 65; ++i) tables[r][s][i] = static_cast<float>(r * 1000 + s * 100 + i);
    auto correct = [](uint32_t x, int range) {
        float in;
        std::memcpy(&in, &x, sizeof in);
        return cwProcessing::V2PLinearityCorrection(in, linCorrectFP, range, &tables);
    };
    // Below 0x20000 the straight line through points 1 and 2 of segment 0.
    EXPECT_FLOAT_EQ(correct(0x1FFFF, 0), fpToFloat(0x1FFFF) * 16384.0f + 0.0f);
    EXPECT_FLOAT_EQ(correct(0x20000, 0), 1.0f) << "segment 0, index 1, fraction 0";
    EXPECT_FLOAT_EQ(correct(0x60000000, 0), 448.0f) << "segment 4, index 48";
    EXPECT_FLOAT_EQ(correct(0x60000000, 1), 1448.0f) << "the upper range's table";
    EXPECT_FLOAT_EQ(correct(0x61000000, 0), 448.5f) << "half-way to index 49";
    EXPECT_FLOAT_EQ(cwProcessing::V2PLinearityCorrection(0.75f, linCorrectFloat, 0, &tables), 448.0f);
}

// Pulses of the rear trigger output (the output-trigger bit set).
int pulses(const std::vector<BusAccess>& log) {
    int n = 0;
    for (const BusAccess& a : log)
        if (a.write && a.addr == MB_WINDOW + 0x1D4 && (a.value & 0x8)) ++n;
    return n;
}

TEST_F(CwProcessingTest, TriggerOutputPulsesWhenEveryChannelWithItsOutputOnHasMeasured) {
    struct Step {
        char msg;
        int pulses;
    } steps[] = {
        {CHA_TRIGOUT_ON_EVENT, 0}, {CHB_TRIGOUT_ON_EVENT, 0},
        {CHA_TRIGOUT_EVENT, 0},    {CHB_TRIGOUT_EVENT, 1},      // both on: A alone does not pulse, B then does
        {CHB_TRIGOUT_OFF_EVENT, 0}, {CHA_TRIGOUT_EVENT, 1},     // A alone on: each of its results
        {CHB_TRIGOUT_EVENT, 0},    {CHA_TRIGOUT_EVENT, 0},      // a result of B (output off) blocks A ...
        {CHB_TRIGOUT_OFF_EVENT, 0}, {CHA_TRIGOUT_EVENT, 1},     // ... until B's next off or on
    };
    int k = 0;
    for (const Step& s : steps) {
        busLogStart();
        msgQSend(trigOutMsgQ, &s.msg, 1, WAIT_FOREVER, 0);
        kernelRunUntilIdle();
        busLogStop();
        EXPECT_EQ(pulses(busLogTake()), s.pulses) << "step " << k++;
    }
}

// Started where no task can be made (interrupt level), the processing
// reports that it did not start (and the kernel its refusal).
cwProcessing* madeInIsr = nullptr;
void makeInIsr(long) { madeInIsr = new cwProcessing; }
std::vector<std::string> refused;
void recordRefusal(const char* call) { refused.push_back(call); }

TEST_F(CwProcessingTest, AFailedSpawnIsReported) {
    refused.clear();
    KernelRefusalReport before = kernelSetInterruptRefusalReport(recordRefusal);
    intRaise(makeInIsr, 0);
    kernelRunUntilIdle();
    kernelSetInterruptRefusalReport(before);
    EXPECT_FALSE(refused.empty());
    for (const std::string& call : refused) EXPECT_EQ(call, "taskSpawn");
    ASSERT_NE(madeInIsr, nullptr);
    keptObjects().push_back(madeInIsr);
    EXPECT_FALSE(madeInIsr->started());
}

}  // namespace
