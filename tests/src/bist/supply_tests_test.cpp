// The housekeeping tests against the motherboard's ADC.
#include <cmath>
#include <cstring>

#include "src/bist/supply_tests.h"
#include "tests/src/bist/bist_fixture.h"

namespace {

// Sets both calibrator-on readings, runs the test and checks each point's verdict against its own
// limits. At 3000 and -2600 mV TP1 reads "Failed" while TP2 still reads "Passed", and that one
// point is enough to set failedTest for the whole result.
TEST_F(Bist, TheCalibratorTestJudgesEachTestPoint) {
    struct Case {
        int tp1, tp2;   // mV with the calibrator on
        const char *line0, *line2;
        bool failed;
    } cases[] = {
        {4100, -2600, "Passed", "Passed", false},
        {4100, 0, "Failed", "Failed", true},     // TP2 above -0.2 V
        {3000, -2600, "Failed", "Passed", true},  // TP1 below 3.5 V
        {5000, -6000, "Failed", "Failed", true},
    };
    for (const Case& c : cases) {
        conditions([](MbConditions&) {});
        // The conditions are read, changed in two fields and written back whole, so everything
        // else the simulated motherboard holds stays as it was.
        MbConditions k = motherboardConditions();
        k.refTp1On = c.tp1;
        k.refTp2On = c.tp2;
        motherboardSetConditions(k);
        SelfTestResults_t r = calibratorTestCall();
        // Two lines for each test point: the verdict at 0 and 2, the reading behind it at 1 and 3.
        EXPECT_EQ(r.numDisplayResultLines, 4);
        EXPECT_STREQ(r.text_s[0], c.line0) << c.tp1 << " " << c.tp2;
        EXPECT_STREQ(r.text_s[2], c.line2) << c.tp1 << " " << c.tp2;
        EXPECT_EQ(r.failedTest, c.failed);
        EXPECT_EQ(std::strncmp(r.text_s[1], "TP1=", 4), 0);
        EXPECT_EQ(std::strncmp(r.text_s[3], "TP2=", 4), 0);
        EXPECT_FALSE(calibrator->isOn);   // left as found
    }
}

// Starts with the calibrator on, the opposite of the table test above. The supply test has to
// switch it off for its readings and then on again, so the state is restored and not simply forced
// off.
TEST_F(Bist, TheSupplyTestReadsTheReferenceWithTheCalibratorOff) {
    calibrator->on();
    EXPECT_TRUE(testVoltages());          // calibrator-off limits of the test points
    EXPECT_TRUE(calibrator->isOn);
    SelfTestResults_t r = calibratorTestCall();
    EXPECT_FALSE(r.failedTest);
    EXPECT_TRUE(calibrator->isOn);
}

TEST_F(Bist, FanAndBatteryLimits) {
    struct Case {
        bool fanFailed;
        int batteryMv;
        // The two verdicts are independent: a failed fan leaves the battery passing and the
        // reverse. 1740 mV is 1.74 V, just over the lower limit, and passes.
        bool fanPasses, batteryPasses;
    } cases[] = {
        {false, 3000, true, true},
        {true, 3000, false, true},
        {false, 1500, true, false},   // below 1.71 V
        {false, 3600, true, false},   // above 3.5 V
        {false, 1740, true, true},
    };
    for (const Case& c : cases) {
        MbConditions k = motherboardConditions();
        k.fanFailed = c.fanFailed;
        k.rtcBatteryVoltage = c.batteryMv;
        motherboardSetConditions(k);
        SelfTestResults_t fan = fanTestCall();
        EXPECT_EQ(fan.failedTest, !c.fanPasses) << c.fanFailed;
        EXPECT_STREQ(fan.text_s[0], c.fanPasses ? "Passed" : "Failed");
        EXPECT_EQ(rtcBatteryTest(), c.batteryPasses) << c.batteryMv;
        SelfTestResults_t bat = rtcBatteryTestCall();
        EXPECT_EQ(bat.numDisplayResultLines, 2);
        EXPECT_EQ(std::strncmp(bat.text_s[1], "TP1=", 4), 0);
    }
}

// Here 1 means passed and 0 failed, the reverse of *TST?, where 0 is the clean answer.
TEST_F(Bist, DiagnosticBatteryQueryAnswersTheVerdict) {
    EXPECT_EQ(number("DIAG:BIST:RTCB:TEST?"), 1);
    MbConditions k = motherboardConditions();
    k.rtcBatteryVoltage = 1000;
    motherboardSetConditions(k);
    EXPECT_EQ(number("DIAG:BIST:RTCB:TEST?"), 0);
    EXPECT_EQ(ask("DIAG:BIST:BMON"), "");
    EXPECT_EQ(ask("SERV:BIST:BMON"), "");
    // The failing query at 1000 mV answered 0 but queued no error; the verdict travels only in the
    // answer.
    EXPECT_TRUE(queue().empty());
}

// A test run on its own writes its rows from row 0 and queues its own error, without the whole
// self test around it.
TEST_F(Bist, ASingleTestFailureIsReportedFromTheRowItRanOn) {
    MbConditions k = motherboardConditions();
    k.fanFailed = true;
    motherboardSetConditions(k);
    bist_fanTest();
    EXPECT_EQ(selfTestRowName(0), "Fan ");
    EXPECT_EQ(selfTestRowResult(0), "Failed");
    EXPECT_EQ(selfTestRowResult(1).substr(0, 4), "TP1=");
    std::vector<QueueEntry> q = queue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0].text.find("Fan Fault"), std::string::npos);
    // Measurement updates stay stopped after the test returns, with the rows still shown, until
    // SelfTestDone() lets them go on.
    EXPECT_TRUE(MeasurementUpdate_stopped);
    SelfTestDone();
    EXPECT_FALSE(MeasurementUpdate_stopped);
}

}  // namespace

namespace {

// 1073741824 is 0x40000000 and 805306368 is 0x30000000. An odd address gives -224, an unmapped one
// -222. The count may be left out; 0 and 2049 are out of range.
TEST_F(Bist, PeekReadsOnlyMappedEvenAddresses) {
    // 0x40000000: the motherboard's registers; 0x30000000 maps nothing (chosen).
    struct Case {
        const char* command;
        int error;   // 0: accepted
    } cases[] = {
        {"DIAG:BIST:PEEK 1073741824,16", 0},
        {"DIAG:BIST:PEEK 1073741824", 0},
        {"DIAG:BIST:PEEK 1073741825,1", -224},
        {"DIAG:BIST:PEEK 805306368,1", -222},
        {"DIAG:BIST:PEEK 1073741824,0", -222},
        {"DIAG:BIST:PEEK 1073741824,2049", -222},
    };
    for (const Case& c : cases) {
        ask(c.command);
        std::vector<int> e = errors();
        if (c.error == 0) {
            EXPECT_TRUE(e.empty()) << c.command;
        } else {
            EXPECT_EQ(e, std::vector<int>{c.error}) << c.command;
        }
    }
}

TEST_F(Bist, RecorderCodesAboveTheRangeWriteZero) {
    // REC2 is output index 1 and plain REC is index 0.
    ASSERT_EQ(ask("DIAG:REC2:VAL 1234"), "");
    EXPECT_EQ(motherboardRecorderOut(1), 1234);
    EXPECT_EQ(number("DIAG:REC2:VAL?"), 1234);
    ASSERT_EQ(ask("DIAG:REC2:VAL 5000"), "");
    // 5000 is over 4095, the top code accepted below. It is neither refused nor limited to 4095:
    // the output drops from 1234 to 0 and no error is queued.
    EXPECT_EQ(motherboardRecorderOut(1), 0);
    ASSERT_EQ(ask("DIAG:REC:VAL 4095"), "");
    EXPECT_EQ(motherboardRecorderOut(0), 4095);
    EXPECT_TRUE(queue().empty());
}

TEST_F(Bist, RemoteIoTestAndDisplayTestAnswers) {
    EXPECT_EQ(ask("DIAG:RMTIO:TEST?"), "IO 1 & 2 : passed\nIO 3 & 4 : passed");
    ask("DIAG:BIST:DISP:TEST 4,0");
    // Pattern 4 is refused with this one error, while pattern 2 below is accepted.
    EXPECT_EQ(errors(), std::vector<int>{-224});
    ask("DIAG:BIST:DISP:TEST 2,0");
    EXPECT_TRUE(queue().empty());
}

}  // namespace
