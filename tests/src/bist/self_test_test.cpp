// The instrument self test through *TST?: its table, the screen rows, the
// error queue and the status registers.
#include <vector>

#include "src/bist/bist_print.h"
#include "src/bist/supply_tests.h"
#include "tests/src/bist/bist_fixture.h"
#include "tests/support/output_capture.h"
#include "tests/support/scoped_global.h"

namespace {

TEST_F(Bist, AFreshMeterPassesWithoutErrors) {
    EXPECT_EQ(number("*TST?"), 0);
    EXPECT_TRUE(queue().empty());
    EXPECT_FALSE(questionable9());
    // Without channels, boards or USB sensors: voltages, calibrator, fan, RTC battery.
    EXPECT_EQ(instrumentSelfTestEntries(), 4);
    EXPECT_FALSE(selfTestWindowShown());   // *TST? ends the self test
    EXPECT_FALSE(MeasurementUpdate_stopped);
}

TEST_F(Bist, EachFailureQueuesItsOwnText) {
    conditions([](MbConditions& c) {
        c.fanFailed = true;
        c.rtcBatteryVoltage = 1000;
    });
    EXPECT_EQ(number("*TST?"), 1);
    std::vector<QueueEntry> q = queue();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].number, -330);
    EXPECT_NE(q[0].text.find("Fan Fault"), std::string::npos) << q[0].text;
    EXPECT_EQ(q[1].number, -330);
    EXPECT_NE(q[1].text.find("RTC Battery Fault"), std::string::npos) << q[1].text;
    EXPECT_TRUE(questionable9());
    EXPECT_NE(number("STAT:DEV:COND?") & (1 << 13), 0) << "the fan bit";

    conditions([](MbConditions& c) {
        c.fanFailed = false;
        c.rtcBatteryVoltage = 3000;
    });
    EXPECT_EQ(number("*TST?"), 0);
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(number("STAT:DEV:COND?") & (1 << 13), 0);
}

TEST_F(Bist, TheRowsShowEachTestUntilTheSelfTestEnds) {
    conditions([](MbConditions& c) { c.fanFailed = true; });
    EXPECT_FALSE(instrumentSelfTest());
    EXPECT_TRUE(selfTestWindowShown());
    const char* names[] = {"Test Point Voltages", "Calibrator ", "Fan ", "RTC Battery "};
    const char* results[] = {"Passed", "Passed", "Failed", "Passed"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(selfTestRowName(i), names[i]);
        EXPECT_STREQ(selfTestRowResult(i), results[i]);
    }
    EXPECT_STREQ(selfTestRowName(4), "");
    queue();
    SelfTestDone();
    EXPECT_FALSE(selfTestWindowShown());
    EXPECT_STREQ(selfTestRowName(0), "");
}

TEST_F(Bist, TwoSelfTestsRunOneAfterTheOther) {
    struct Run {
        static int task(long answer, long, long, long, long, long, long, long, long, long) {
            *reinterpret_cast<int*>(answer) = instrumentSelfTest() ? 0 : 1;
            return 0;
        }
    };
    int first = -1, second = -1;
    taskSpawn("tTst1", 100, 0, 20000, &Run::task, reinterpret_cast<long>(&first), 0,
              0, 0, 0, 0, 0, 0, 0, 0);
    taskSpawn("tTst2", 100, 0, 20000, &Run::task, reinterpret_cast<long>(&second),
              0, 0, 0, 0, 0, 0, 0, 0, 0);
    // The first waits for the calibrator to settle (1.5 s); the second
    // waits for the first, with the first's rows on the screen.
    kernelAdvance(sysClkRateGet());
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, -1);
    EXPECT_STREQ(selfTestRowResult(1), "Testing...");
    EXPECT_STREQ(selfTestRowName(2), "");
    kernelAdvance(sysClkRateGet());
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, -1);
    kernelAdvance(2 * sysClkRateGet());
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(queue().empty());
}

TEST_F(Bist, TheCalibratorEntryIsSkippedWhenDisabled) {
    ASSERT_EQ(ask("SERV:BIST:CAL OFF"), "");
    conditions([](MbConditions& c) { c.refTp2On = 500; });   // would fail
    EXPECT_EQ(number("*TST?"), 0);
    EXPECT_TRUE(queue().empty());
}

// The trace tells that the failure's error was queued.
TEST_F(Bist, TheTraceTellsTheErrorWasWritten) {
    conditions([](MbConditions& c) { c.fanFailed = true; });
    OutputCapture out;
    ScopedGlobal warnings(v1printfLogThresholdLevel, logLevelWarning);
    EXPECT_EQ(number("*TST?"), 1);
    const std::string log = out.log();
    EXPECT_EQ(queue().size(), 1u);
    EXPECT_NE(log.find("scpiErrorMsg = Fan Fault WRITTEN\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("NOT WRITTEN"), std::string::npos) << log;
}

// The trace printer formats the conversions it knows; from a '%' with no
// such letter after it (g is not one) the rest of the format is text.
TEST_F(Bist, TheTracePrinterWritesAnUnknownConversionAsText) {
    OutputCapture out;
    ScopedGlobal warnings(v1printfLogThresholdLevel, logLevelWarning);
    bist_print("TP1 %s=%d mV\n", "level", 4100);
    bist_print("ratio %5.2f, 100%%\n", 31.0);
    bist_print("gain %g\n", 14.0);
    const std::string log = out.log();
    EXPECT_NE(log.find("TP1 level=4100 mV\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ratio 31.00, 100%\n"), std::string::npos) << log;
    EXPECT_NE(log.find("gain %g\n"), std::string::npos) << log;
}

}  // namespace
