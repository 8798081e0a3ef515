// The keyboard test fed by the front panel's key callback, the display test,
// the measurement-board entries and the confidence check, each on the
// self-test screen.
#include <cmath>
#include <string>
#include <vector>

#include "include/channel.h"
#include "platform/display_hal.h"
#include "src/bist/board_tests.h"
#include "src/bist/confidence_check.h"
#include "src/display/display.h"
#include "src/display/velloch.h"
#include "src/fpanel/fp2proc.h"
#include "src/meas/sensor.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/bist/bist_fixture.h"
#include "tests/support/keep_hardware.h"

namespace {

// Runs the self tests that wait for keys or for time in a task of their own, while measurementTest
// and confidencePasses are called directly. start spawns the task and lets it run until it waits,
// press hands it a key, and runToEnd moves the clock on until the entry has returned. The cases
// then look at the self-test rows, the error queue and the frame buffer.
constexpr int KEY_PRESS = 165;

class SingleTests : public Bist {
protected:
    void SetUp() override {
        Bist::SetUp();
        dispHalReset();
        display = display_create();
        keptObjects().push_back(display);
        display->keyboard = keyboard_create(heap);
        ASSERT_NE(display->keyboard, nullptr);
        keptObjects().push_back(display->keyboard);
        display->keyboard->enable(display->keyboard);   // as start-up does
    }
    void TearDown() override {
        // Non-zero only when a case stopped before runToEnd saw the task finish. The task goes
        // first, so it can't run on while the window, channel and display are taken away.
        if (task != 0) taskDelete(task);
        SelfTestDone();
        channels[CHANNEL_A] = nullptr;
        display = nullptr;
        Bist::TearDown();
    }
    // Runs `entry` in its own task, which waits for keys.
    void start(void (*entry)()) {
        // Cleared on every start because a case may start two tests; a flag left true would make
        // runToEnd return at once.
        finished = false;
        // The entry travels as the task's first long argument and run casts it back, which needs a
        // long wide enough for a function pointer.
        task = taskSpawn("tTest", 100, 0, 20000, run, reinterpret_cast<long>(entry));
        kernelRunUntilIdle();
    }
    void press(uint8_t code) {
        fpanelDrvKeyEvent(KEY_PRESS, code);
        kernelRunUntilIdle();
    }
    void runToEnd() {
        // Bounded at 100 steps of 100, so a test that never ends fails here instead of hanging.
        // The assertion leaves only this helper, and task then stays set for TearDown to delete.
        for (int i = 0; i < 100 && !finished; ++i) kernelAdvance(100);
        ASSERT_TRUE(finished);
        task = 0;
    }
    // Puts a channel A in place with a kesto sensor and a fixed average of `watts`, which is the
    // reading the confidence check judges.
    void kesto(double watts) {
        auto* ch = new ChannelAB(CHANNEL_A);
        keptObjects().push_back(ch);
        channels[CHANNEL_A] = ch;
        ch->sensor->setType(ch->sensor, T_SERIES, KESTO, STD);
        ch->cwMeas.cwData.average = watts;
    }
    static int run(long f, long, long, long, long, long, long, long, long, long) {
        reinterpret_cast<void (*)()>(f)();
        finished = true;
        return 0;
    }
    TASK_ID task = 0;
    // Static because run is a plain task entry without an object to reach.
    static inline bool finished = false;
};

TEST_F(SingleTests, SameKeyTwiceEndsTheKeyboardTestListingTheOthers) {
    start(keyboardTest);
    EXPECT_TRUE(keyboardTestState().keyboardTest_in_progress);
    EXPECT_EQ(selfTestRowName(2), "Press all the keys");
    press(0x41);
    EXPECT_EQ(selfTestRowName(8), "LOCAL");
    EXPECT_EQ(selfTestRowResult(8), "entered");
    press(0x41);
    runToEnd();
    EXPECT_FALSE(keyboardTestState().keyboardTest_in_progress);
    EXPECT_EQ(selfTestRowResult(1), "Not all keys");
    EXPECT_EQ(selfTestRowResult(2), "entered");
    // 33 keys listed seven rows at a time: the last five on rows 3 to 7.
    EXPECT_EQ(selfTestRowName(3), "LEFT_ARROW");
    // 33 = 4 x 7 + 5, so four full screens are overwritten and the fifth leaves its five names
    // here.
    EXPECT_EQ(selfTestRowName(7), "PRESET");
    EXPECT_EQ(selfTestRowResult(7), "not entered");
    EXPECT_TRUE(queue().empty());   // the keyboard test never fails
}

TEST_F(SingleTests, AllKeysOnceEndTheKeyboardTestAndStrayCodesAreIgnored) {
    start(keyboardTest);
    press(0x20);
    // Each key goes in exactly once; a repeated key would end the test early with "Not all keys".
    for (int k = 0; k < KEYBOARD_TEST_KEYS; ++k) press(uint8_t(KEYBOARD_FIRST_KEY + k));
    runToEnd();
    EXPECT_EQ(selfTestRowResult(1), "All keys");
    EXPECT_EQ(selfTestRowResult(2), "pressed");
}

TEST_F(SingleTests, AbortEndsTheKeyboardTestWithTheNextKey) {
    start(keyboardTest);
    // Set while the task is already waiting for a key, so it takes effect only when the press
    // below wakes it.
    keyboardTestState().abortKeyboardTest = true;
    press(0x41);
    runToEnd();
    EXPECT_FALSE(keyboardTestState().keyboardTest_in_progress);
    EXPECT_EQ(selfTestRowResult(1), "");   // nothing listed
}

TEST_F(SingleTests, DisplayTestShowsEachPenAndGivesTheScreenBack) {
    // Pen 5 is none of the pens expected below, so a sample taken before the test has drawn can't
    // pass for one of them.
    dispHalSolidFill(0, 0, 320, 240, 5);
    // The unary plus turns the captureless lambda into the plain function pointer that start
    // takes.
    start(+[] { displayTest(2); });
    std::vector<int> pens;
    for (int i = 0; i < 5; ++i) {
        // Sampled before the clock moves: the first pen is read at 0, the others at 200, 400, 600
        // and 800.
        pens.push_back(dispHalGetFrameBufferBase()[dispHalGetStartAddress()]);
        kernelAdvance(200);
    }
    EXPECT_EQ(pens, (std::vector<int>{1, 2, 3, 4, 8}));
    runToEnd();
    // No pen's fill is left: the screen is what the display tree draws.
    const uint8_t* frame = dispHalGetFrameBufferBase() + dispHalGetStartAddress();
    // Copied before the flush: if pixels of a pen were still there, the redraw would change them
    // and the two copies would differ.
    const std::vector<uint8_t> left(frame, frame + 320 * 240);
    velloch_flushSync();
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + 320 * 240), left);
    EXPECT_FALSE(selfTestWindowShown());   // ends with SelfTestDone
}

TEST_F(SingleTests, MeasurementBoardSelections) {
    struct Case {
        uint16_t selection;
        std::vector<std::string> rows;   // names of rows 0 to 3
    } const cases[] = {
        {0, {"FPGA Loop Back", "(Channel A)", "FPGA Loop Back", "(Channel B)"}},
        {1, {"DAC/XADC Linearity", "(Channel A)", "DAC/XADC Linearity", "(Channel B)"}},
        {2, {"DSP: Channel A", "DSP: Channel B", "", ""}},
        {4, {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        // Clears the rows of the case before; selection 4 expects four empty names right after
        // selection 2 has written two.
        SelfTestDone();
        measurementTest(c.selection);
        for (int r = 0; r < 4; ++r) EXPECT_EQ(selfTestRowName(r), c.rows[r]) << r;
        if (c.selection < 4) {
            EXPECT_EQ(selfTestRowResult(0), "Passed");
        }
    }
    // Checked before selection 3 runs, so the single entry found further down can only come from
    // that failure.
    EXPECT_TRUE(queue().empty());
    // The loop-back without a board on channel A fails with channel A's text.
    SelfTestDone();
    measurementTest(3);
    EXPECT_EQ(selfTestRowName(0), "Trig In/Out");
    EXPECT_EQ(selfTestRowResult(0), "Failed");
    std::vector<QueueEntry> q = queue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0].text.find("Measurement Channel A Fault"), std::string::npos);
}

TEST(ConfidenceTolerance, ReadingsAgainstTheReferencePower) {
    // Both tolerances come to about 0.0337, so the D_TYPE limit lies near 1.0337e-6. The factors
    // 0.999999 and 1.000001 keep the readings just inside and just outside, where rounding can't
    // decide the result.
    double dTolerance = std::sqrt(4.94065e-05 * 4.94065e-05 + 0.001137982756);
    double bTolerance = std::sqrt(0.000121244 * 0.000121244 + 0.001137982756);
    struct Case {
        sensor_type_t type;
        double mean;
        bool passes;
    } const cases[] = {
        {D_TYPE, 1e-6 * (1 + dTolerance * 0.999999), true},
        {D_TYPE, 1e-6 * (1 - dTolerance * 0.999999), true},
        {D_TYPE, 1e-6 * (1 + dTolerance * 1.000001), false},
        {B_TYPE, 1.0 - bTolerance * 0.999999, true},
        {B_TYPE, 1.0 + bTolerance * 1.000001, false},
        {KESTO, 0.00103, true},
        {KESTO, 0.00104, false},
        {NOT_KNOWN, 0.001, false},
    };
    // NOT_KNOWN fails even at 0.001, a reading well within what KESTO accepts: the type alone
    // decides there.
    for (const Case& c : cases) EXPECT_EQ(confidencePasses(c.type, c.mean), c.passes) << c.type << " " << c.mean;
}

TEST_F(SingleTests, ConfidenceCheckPassesOnTheReferenceAndSwitchesItBack) {
    kesto(0.001);
    start(confidenceCheck);
    EXPECT_EQ(selfTestRowName(0), "Connect sensor on");
    EXPECT_EQ(selfTestRowName(1), "ChA to POWER REF.");
    EXPECT_EQ(selfTestRowName(3), "Meas freq should");
    EXPECT_EQ(selfTestRowName(6), "Press any key");
    press(0x45);
    // Looked at between the key and the end of the check, the only time the reference is on; the
    // check is still waiting for the clock here.
    EXPECT_TRUE(calibrator->isOn);
    runToEnd();
    EXPECT_EQ(selfTestRowResult(0), "Passed");
    EXPECT_FALSE(calibrator->isOn);
    EXPECT_TRUE(queue().empty());
}

TEST_F(SingleTests, ConfidenceCheckFailureAdvisesAndQueuesItsText) {
    kesto(0.002);
    // Duty cycle on at 0.5: the reading is taken back to 0.001, a pass.
    Qzl_Boolean on = 1, off = 0;
    is->safeWrite(is, IST_sense_corr_dcycle_state, &on, CHANNEL_A, QZL_TYPE_BOOLEAN);
    Qzl_Float64 half = 0.5;
    is->safeWrite(is, IST_sense_corr_dcycle_mag, &half, CHANNEL_A, QZL_TYPE_F64);
    start(confidenceCheck);
    press(0x45);
    runToEnd();
    EXPECT_EQ(selfTestRowResult(0), "Passed");

    // Without the duty cycle the reading stays at 0.002, twice the reference, and the second run
    // must fail.
    is->safeWrite(is, IST_sense_corr_dcycle_state, &off, CHANNEL_A, QZL_TYPE_BOOLEAN);
    // Empties the window so that the "Passed" of the first run can't be mistaken for a result of
    // the second.
    SelfTestDone();
    start(confidenceCheck);
    press(0x45);
    runToEnd();
    const char* advice[] = {"Failed", " ", "Ensure that  ", "the sensor is", "calibrated",
                            "and that the", "measurement", "frequency is", "50MHz."};
    // The advice fills the result column of rows 0 to 8 and is compared exactly, including the
    // single blank and the trailing spaces.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(selfTestRowResult(i), advice[i]) << i;
    std::vector<QueueEntry> q = queue();
    // One entry after two runs also shows that the passing run queued nothing.
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].number, -330);
    EXPECT_NE(q[0].text.find("Confidence Check Failed Ch. A"), std::string::npos);
}

}  // namespace
