// The display's observer of the calculation: every window result reaches
// task DISP as that window's measurement-update bit, also after a reset.
#include <algorithm>
#include <atomic>

#include "calc_fixture.h"
#include "tests/support/window_screen.h"
#include "src/meas/reset.h"
#include "tests/support/scoped_global.h"
#include "tests/support/sorrel_displays_record.h"

namespace {

// A task under the display task's name that records the bits it is sent.
struct BitRecorder {
    static inline std::vector<uint32_t> bits;
    static int run(long, long, long, long, long, long, long, long, long, long) {
        for (;;) {
            uint32_t got = 0;
            if (eventReceive(0xffffffffu, EVENTS_WAIT_ANY, WAIT_FOREVER, &got) == OK) bits.push_back(got);
        }
    }
};

class DisplayObserverTest : public CalcFixture {
protected:
    void TearDown() override {
        if (recorder != 0) taskDelete(recorder);
        CalcFixture::TearDown();
    }
    void startRecorder() {
        BitRecorder::bits.clear();
        recorder = taskSpawn("DISP", 120, 0, 8000, BitRecorder::run);
        ASSERT_NE(recorder, ERROR);
        display_process_pid = recorder;
        kernelRunUntilIdle();
    }
    TASK_ID recorder = 0;
};

// UPPER and UPPER_BOTTOM show A, LOWER and LOWER_BOTTOM show B.
TEST_F(DisplayObserverTest, EachWindowResultSendsThatWindowsBitToTheDisplayTask) {
    startRecorder();
    display->initialiseObserver(display);
    struct Case {
        int channel;
        std::vector<uint32_t> bits;   // in the order CALC computes the windows
    };
    for (const Case& c : {Case{CHANNEL_A, {0x1, 0x40}}, Case{CHANNEL_B, {0x2, 0x80}}}) {
        BitRecorder::bits.clear();
        resultHandled(c.channel, 1e-3);
        EXPECT_EQ(BitRecorder::bits, c.bits) << "channel " << c.channel;
    }
    EXPECT_TRUE(announced.empty());   // the display's observer replaced the test's
}

TEST_F(DisplayObserverTest, TheDisplayTaskTakesEveryUpdate) {
    startDisplayTask();
    display->initialiseObserver(display);
    for (int half : {0, 1}) display_setWindowFormat(half, DUAL_NUMERIC);   // a reading in every slot
    // A cycle between the results: the sends of one bit within a cycle merge;
    // each reaches the screen of A's windows (0 and 2).
    const struct {
        double watts;
        const char* shown;
    } results[] = {{1e-3, "0.00"}, {2e-3, "3.01"}, {1e-2, "10.00"}};
    for (const auto& r : results) {
        resultHandled(CHANNEL_A, r.watts);
        kernelAdvance(DISPLAY_CYCLE_TICKS);
        for (window_t w : {UPPER_WINDOW, UPPER_BOTTOM_WINDOW})
            EXPECT_EQ(trimmed(readingShown(w)), r.shown) << "window " << w;
    }
    resultHandled(CHANNEL_B, 1e-5);
    kernelAdvance(DISPLAY_CYCLE_TICKS);
    for (window_t w : {LOWER_WINDOW, LOWER_BOTTOM_WINDOW}) EXPECT_EQ(trimmed(readingShown(w)), "-20.00") << w;
}

// The calculation's initialise drops its observer; the reset lets the
// display register again.
TEST_F(DisplayObserverTest, AResetKeepsTheDisplayInformed) {
    startDisplayTask();
    display->initialiseObserver(display);
    reset_objects(2);
    kernelRunUntilIdle();
    resultHandled(CHANNEL_A, 1e-2);
    kernelAdvance(DISPLAY_CYCLE_TICKS);
    EXPECT_EQ(trimmed(readingShown(UPPER_WINDOW)), "10.00");
}

// The reset waits for task DISP, after the calculation and before the
// screens go.
TEST_F(DisplayObserverTest, AResetWaitsForTheDisplayTasksAnswer) {
    SorrelDisplaysRecord screens;
    ScopedGlobal<SorrelDisplays*> screensMade{sorrelDisplays, &screens};
    startDisplayTask();
    callTrace_take();
    taskSuspend(displayTask);
    static std::atomic<bool> done{false};
    done = false;
    const TASK_ID resetter = taskSpawn("tReset", 150, 0, 16000, [](long, long, long, long, long, long, long, long, long, long) {
        reset_objects(2);
        done = true;
        return 0;
    });
    ASSERT_NE(resetter, TASK_ID(ERROR));
    kernelAdvance(3 * DISPLAY_CYCLE_TICKS);
    std::vector<std::string> t = callTrace_take();
    EXPECT_FALSE(done);
    EXPECT_TRUE(display->resetRequest);
    EXPECT_EQ(std::find(t.begin(), t.end(), "current setup screen removed"), t.end());   // not before DISP answers
    taskResume(displayTask);
    kernelAdvance(DISPLAY_CYCLE_TICKS);
    EXPECT_TRUE(kernelRunUntil([] { return done.load(); }));
    t = callTrace_take();
    EXPECT_GE(at(t, "current setup screen removed"), 0);
    EXPECT_FALSE(display->resetRequest);
}

// From the request until its bit, the display drops what it is sent; the
// bit discards everything pending and is answered once.
TEST_F(DisplayObserverTest, WhileAResetIsRequestedTheDisplayDropsItsWork) {
    startDisplayTask();
    display->initialiseObserver(display);
    const std::string before = readingShown(UPPER_WINDOW);
    display->resetRequest = true;
    resultHandled(CHANNEL_A, 1e-2);
    kernelAdvance(2 * DISPLAY_CYCLE_TICKS);
    EXPECT_EQ(readingShown(UPPER_WINDOW), before);
    eventSend(displayTask, DISPLAY_RESET_HANDSHAKE_EVENT);
    EXPECT_EQ(semTake(resetSemaphore, 2 * DISPLAY_CYCLE_TICKS), OK);
    EXPECT_FALSE(display->resetRequest);
    EXPECT_NE(semTake(resetSemaphore, 2 * DISPLAY_CYCLE_TICKS), OK);   // answered once
    resultHandled(CHANNEL_A, 1e-2);
    kernelAdvance(DISPLAY_CYCLE_TICKS);
    EXPECT_EQ(trimmed(readingShown(UPPER_WINDOW)), "10.00");
}

// Without a display task nothing is sent (the id of a display task of an
// earlier run may belong to another task now).
TEST_F(DisplayObserverTest, WithoutADisplayTaskNothingIsSent) {
    display->initialiseObserver(display);
    display_setWindowFormat(0, SINGLE_NUMERIC);
    const std::string before = readingShown(UPPER_WINDOW);
    resultHandled(CHANNEL_A, 1e-3);
    EXPECT_EQ(readingShown(UPPER_WINDOW), before);
}

}  // namespace
