// The OUTPut handlers through a connection: the recorder outputs with the
// calculation's four windows (window n fed by channel A alone, recorder 1
// following window 1 and recorder 2 window 2 when switched on), and the power
// reference.
#include <cmath>
#include <string>
#include <vector>

#include "src/meas/calculate.h"
#include "src/meas/calibrator.h"
#include "src/meas/recorder.h"
#include "src/meas/window.h"
#include "tests/src/scpi/channels_fixture.h"

namespace {

class Output : public ChannelsAB {
protected:
    void SetUp() override {
        ChannelsAB::SetUp();
        calculate = calc_create();
        ASSERT_NE(calculate, nullptr);
        keptObjects().push_back(calculate);
        calculate->initialise(calculate);
        for (int r = 0; r < NUMBER_OF_RECORDERS; ++r) {
            recorders[r] = recorder_create(recorderType_t(r));
            keptObjects().push_back(recorders[r]);
            recorders[r]->initialise(recorders[r]);
        }
        calibrator = new CalibratorInst();
        keptObjects().push_back(calibrator);
    }
    void TearDown() override {
        calculate = nullptr;
        recorders[0] = recorders[1] = nullptr;
        calibrator = nullptr;
        ChannelsAB::TearDown();
    }
    windowInst_t* window(int w) { return calculate->windows[w]; }
    Qzl_GenericEnum code(int w) { return readEnum(IST_calc_recorderOutput, w); }
};

TEST_F(Output, StateAttachesToTheStoredWindow) {
    ask("OUTP:REC2:STAT ON");
    EXPECT_EQ(window(LOWER_WINDOW)->recorder, recorders[1]);
    EXPECT_EQ(code(LOWER_WINDOW), REC_OUT_2);
    EXPECT_EQ(ask("OUTP:REC2:FEED?"), "CALC2");
    ask("OUTP:REC2:STAT OFF");
    EXPECT_EQ(window(LOWER_WINDOW)->recorder, nullptr);
    EXPECT_EQ(code(LOWER_WINDOW), REC_OUT_NONE);
    EXPECT_EQ(ask("OUTP:REC2:STAT?"), "0");
    EXPECT_EQ(errors(), std::vector<int>{});
}

// DIAGnostic:RECorder reaches the same handlers; its first suffix names the output.
TEST_F(Output, DiagnosticSynonym) {
    ask("DIAG1:REC:STAT ON");
    EXPECT_EQ(window(UPPER_WINDOW)->recorder, recorders[0]);
    ask("DIAG3:REC:STAT ON");
    EXPECT_EQ(errors(), std::vector<int>{-114});
}

TEST_F(Output, FeedWhileOffRecordsNone) {
    ask("OUTP:REC1:FEED \"CALC2\"");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(code(LOWER_WINDOW), REC_OUT_NONE);
    ask("OUTP:REC1:FEED \"CALC5\"");
    EXPECT_EQ(errors(), std::vector<int>{-224});
}

// Automatic scaling needs a window of channel A or B alone; switching it on
// switches the recorder on.
TEST_F(Output, AutoScaling) {
    calculate->windowFunctionChange(calculate, window(LOWER_WINDOW), FUNCTION_A_OVER_B);
    ask("OUTP:REC2:LIM:AUTO ON");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_EQ(ask("OUTP:REC2:LIM:AUTO?"), "0");
    ask("OUTP:REC1:LIM:LOW 1e-6");
    ask("OUTP:REC1:LIM:AUTO ON");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(readBool(IST_recorderOutput, 0), 1);
    EXPECT_EQ(code(UPPER_WINDOW), REC_OUT_AUTO_1);
    EXPECT_DOUBLE_EQ(readF64(IST_recorderMin, 0), 1e-18);
    EXPECT_EQ(window(UPPER_WINDOW)->recorder, recorders[0]);
    // A new limit switches it off again.
    ask("OUTP:REC1:LIM:UPP 0.5");
    EXPECT_EQ(ask("OUTP:REC1:LIM:AUTO?"), "0");
    EXPECT_EQ(code(UPPER_WINDOW), REC_OUT_1);
}

// A limit set past the other moves it 0.001 dB away (limits in watts while
// the windows show watts).
TEST_F(Output, LimitsKeepApart) {
    const auto watts = [](double dBm) { return std::pow(10.0, (dBm - 30.0) / 10.0); };
    ask("OUTP:REC1:LIM:LOW -20");
    ask("OUTP:REC1:LIM:UPP -30");
    EXPECT_NEAR(readF64(IST_recorderMin, 0) / (watts(-30) / 1.00023028502), 1.0, 1e-9);
    ask("OUTP:REC1:LIM:LOW 0");
    EXPECT_NEAR(readF64(IST_recorderMax, 0) / (watts(0) * 1.00023028502), 1.0, 1e-9);
    EXPECT_NEAR(recorders[0]->maximum_w / (watts(0) * 1.00023028502), 1.0, 1e-9);   // the recorder took the range
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(Output, PowerReferenceNotDuringZeroOrCalibration) {
    const struct {
        const char* name;
        bool zeroingB, calibratingA;
        const char* command;
        const char* error;
        bool on;
    } cases[] = {
        {"on", false, false, "OUTP:ROSC ON", "", true},
        {"off while zeroing", true, false, "OUTP:ROSC OFF", "", false},
        {"on while zeroing", true, false, "OUTP:ROSC ON", "-221 Settings conflict;Doing channel zero", false},
        {"on while calibrating", false, true, "OUTP:ROSC ON", "", true},
        {"off while calibrating", false, true, "OUTP:ROSC OFF", "-221 Settings conflict;Doing channel calibration", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        channels[CHANNEL_B]->zeroing = c.zeroingB;
        channels[CHANNEL_A]->calibrating = c.calibratingA;
        ask(c.command);
        std::string error;
        for (const QueueEntry& q : queue()) error += std::to_string(q.number) + " " + q.text;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(calibrator->isOn != 0, c.on);
        EXPECT_EQ(ask("OUTP:ROSC?"), c.on ? "1" : "0");
    }
}

}  // namespace
