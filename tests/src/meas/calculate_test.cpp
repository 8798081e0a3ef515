// Task CALC: which channel results recompute which windows, in which order,
// the preset's reset handshake, the channel subscriptions, and a window
// function changed while both channels publish.
#include <cmath>

#include "calc_fixture.h"
#include "src/meas/meas_data_lock.h"

namespace {

// Counts how often window x was announced. Used where one channel result also recomputes other
// windows, so the whole list can't be compared.
int count(const std::vector<int>& v, int x) { return static_cast<int>(std::count(v.begin(), v.end(), x)); }

class CalculateTest : public CalcFixture {};

// The two publications leave one pending event, since event bits merge rather than queue. CALC
// reads the channel when it runs, so it finds 2e-3 and never sees 1e-3.
TEST_F(CalculateTest, TwoResultsBeforeCalcRunsGiveOneRecomputationOfTheLatest) {
    result(CHANNEL_A, 1e-3);
    result(CHANNEL_A, 2e-3);
    kernelRunUntilIdle();
    // UPPER and UPPER_BOTTOM show A, each once, with the second result.
    EXPECT_EQ(announced, (std::vector<int>{UPPER_WINDOW, UPPER_BOTTOM_WINDOW}));
    EXPECT_EQ(final(UPPER_WINDOW), 2e-3);
    EXPECT_EQ(final(LOWER_WINDOW), NO_RESULT_MARKER);   // B's windows untouched
    EXPECT_TRUE(window(UPPER_WINDOW)->measValid);
}

TEST_F(CalculateTest, RatioIsRecomputedOnlyWhileTheOtherChannelIsValid) {
    setFunction(UPPER_WINDOW, FUNCTION_A_OVER_B);
    // Let CALC finish whatever the function change set off, then clear the list, so the counts
    // below start from zero.
    kernelRunUntilIdle();
    announced.clear();
    resultHandled(CHANNEL_A, 4e-3);   // B never measured
    EXPECT_EQ(count(announced, UPPER_WINDOW), 0);
    EXPECT_EQ(final(UPPER_WINDOW), NO_RESULT_MARKER);
    EXPECT_FALSE(window(UPPER_WINDOW)->measValid);

    // A's 4e-3 is still held, so B's 2e-3 alone completes the ratio: 4e-3 / 2e-3 = 2.0.
    resultHandled(CHANNEL_B, 2e-3);   // now A is valid: B's result computes
    EXPECT_EQ(count(announced, UPPER_WINDOW), 1);
    EXPECT_DOUBLE_EQ(final(UPPER_WINDOW), 2.0);

    // Writing dataValid notifies nobody, so measValidChange has to tell the calculation object as
    // well.
    ab[CHANNEL_B]->dataValid = 0;     // B invalid again: A's results wait
    calculate->measValidChange(calculate, CHANNEL_B, 0);
    resultHandled(CHANNEL_A, 8e-3);
    // The list was not cleared, so 1 means no further announcement. A recomputation would have
    // given 8e-3 / 2e-3 = 4.0; the old 2.0 stays in place but is marked invalid.
    EXPECT_EQ(count(announced, UPPER_WINDOW), 1);
    EXPECT_DOUBLE_EQ(final(UPPER_WINDOW), 2.0);
    EXPECT_FALSE(window(UPPER_WINDOW)->measValid);
}

TEST_F(CalculateTest, FunctionChangesCountUsesAndSubscribeOnlyChannelsInUse) {
    // UPPER and UPPER_BOTTOM on A, LOWER and LOWER_BOTTOM on B.
    EXPECT_EQ(calculate->functionsCount[CHANNEL_A], 2);
    EXPECT_EQ(calculate->functionsCount[CHANNEL_B], 2);
    // Moves one use from A to B: A goes from 2 to 1, B from 2 to 3. A keeps its subscription
    // because UPPER still uses it.
    setFunction(UPPER_BOTTOM_WINDOW, FUNCTION_B);
    EXPECT_EQ(calculate->functionsCount[CHANNEL_A], 1);
    EXPECT_EQ(ab[CHANNEL_A]->observers[CHAN_NEW_MEASUREMENT_TOPIC], calculate->observer);
    setFunction(UPPER_WINDOW, FUNCTION_B);   // A's last user leaves: A is detached
    EXPECT_EQ(calculate->functionsCount[CHANNEL_A], 0);
    EXPECT_EQ(calculate->functionsCount[CHANNEL_B], 4);
    EXPECT_EQ(ab[CHANNEL_A]->observers[CHAN_NEW_MEASUREMENT_TOPIC], nullptr);
    EXPECT_EQ(ab[CHANNEL_A]->observers[CHAN_ACQ_MODE_CHANGE_TOPIC], nullptr);
    EXPECT_EQ(ab[CHANNEL_B]->observers[CHAN_NEW_MEASUREMENT_TOPIC], calculate->observer);
    kernelRunUntilIdle();
    announced.clear();
    resultHandled(CHANNEL_A, 1e-3);
    EXPECT_TRUE(announced.empty());
    // A two-channel function attaches its second channel and counts both.
    setFunction(UPPER_WINDOW, FUNCTION_B_MINUS_A);
    // UPPER already counted as a user of B, so B stays at 4 and only A gains one.
    EXPECT_EQ(calculate->functionsCount[CHANNEL_A], 1);
    EXPECT_EQ(calculate->functionsCount[CHANNEL_B], 4);
    // The feeds follow the order of the operands: B, the minuend, is FEED1 and A is FEED2.
    EXPECT_EQ(window(UPPER_WINDOW)->feed[FEED1].channel, CHANNEL_B);
    EXPECT_EQ(window(UPPER_WINDOW)->feed[FEED2].channel, CHANNEL_A);
    EXPECT_EQ(ab[CHANNEL_A]->observers[CHAN_NEW_MEASUREMENT_TOPIC], calculate->observer);
    // Re-initialising with the same functions rebuilds the counts from zero.
    calculate->initialise(calculate);
    // The counts stood at 1 and 4 just before. Two each is the split the test began with, not that
    // split added on top, which would be 3 and 6.
    EXPECT_EQ(calculate->functionsCount[CHANNEL_A], 2);
    EXPECT_EQ(calculate->functionsCount[CHANNEL_B], 2);
}

TEST_F(CalculateTest, SettingsChangesAreHandledUpperBottomBeforeLower) {
    resultHandled(CHANNEL_A, 1e-3);
    resultHandled(CHANNEL_B, 1e-3);
    announced.clear();
    // Requested in the opposite order to the one expected, so the order of handling can't come
    // from the order of the calls.
    calculate->settingsChange(calculate, LOWER_WINDOW);
    calculate->settingsChange(calculate, UPPER_BOTTOM_WINDOW);
    // Both flags change inside settingsChange itself, before CALC has run; handling the event
    // turns them back.
    EXPECT_TRUE(window(LOWER_WINDOW)->settChangeInProgress);
    EXPECT_FALSE(window(LOWER_WINDOW)->measValid);
    kernelRunUntilIdle();
    EXPECT_EQ(announced, (std::vector<int>{UPPER_BOTTOM_WINDOW, LOWER_WINDOW}));
    EXPECT_FALSE(window(LOWER_WINDOW)->settChangeInProgress);
    EXPECT_TRUE(window(LOWER_WINDOW)->measValid);
}

TEST_F(CalculateTest, SettingsChangeWaitsWhileDisabledOrMeasuring) {
    resultHandled(CHANNEL_A, 1e-3);
    announced.clear();
    window(UPPER_WINDOW)->settChangeEnabled = 0;
    calculate->settingsChange(calculate, UPPER_WINDOW);
    kernelRunUntilIdle();
    EXPECT_TRUE(announced.empty());
    EXPECT_FALSE(window(UPPER_WINDOW)->measValid);
    window(UPPER_WINDOW)->settChangeEnabled = 1;
    calculate->measInProgressChange(calculate, CHANNEL_A, 1);
    calculate->settingsChange(calculate, UPPER_WINDOW);
    kernelRunUntilIdle();
    EXPECT_TRUE(announced.empty());
    // The request is made again once measuring has ended. Exactly one announcement follows, so the
    // requests held back earlier add none of their own.
    calculate->measInProgressChange(calculate, CHANNEL_A, 0);
    calculate->settingsChange(calculate, UPPER_WINDOW);
    kernelRunUntilIdle();
    EXPECT_EQ(announced, (std::vector<int>{UPPER_WINDOW}));
}

TEST_F(CalculateTest, PresetWithEightEventsPendingHandlesNoneAndGivesTheSemaphoreOnce) {
    // With both channels valid, an empty list at the end can't be put down to missing data.
    ab[CHANNEL_A]->dataValid = ab[CHANNEL_B]->dataValid = 1;
    // What the preset does, with eight requests already waiting for CALC.
    ProcessInst_t* p = calculate->process;
    p->sendEvent(p, CHA_NEW_MEASUREMENT_EVENT | CHB_NEW_MEASUREMENT_EVENT | CHA_ACQ_MODE_CHANGE_EVENT |
                        CHB_ACQ_MODE_CHANGE_EVENT | UPPER_WINDOW_SET_CHANGE_EVENT |
                        UPPER_BOTTOM_WINDOW_SET_CHANGE_EVENT | LOWER_WINDOW_SET_CHANGE_EVENT |
                        LOWER_BOTTOM_WINDOW_SET_CHANGE_EVENT);
    // Empty the semaphore first, or a give left from earlier would satisfy the take below before
    // CALC had handled the reset.
    while (semTake(resetSemaphore, NO_WAIT) == OK) {
    }
    // The flag goes up before the event, so it is already set when CALC wakes with all the
    // requests pending.
    calculate->resetRequest = 1;
    p->sendEvent(p, CALCULATE_RESET_EVENT);
    ASSERT_EQ(semTake(resetSemaphore, 100), OK);
    kernelRunUntilIdle();
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(callTrace_take(), std::vector<std::string>{});   // no redraw asked either
    EXPECT_EQ(semTake(resetSemaphore, NO_WAIT), ERROR);
    EXPECT_FALSE(calculate->resetRequest);
    // Afterwards CALC handles results again.
    resultHandled(CHANNEL_A, 1e-3);
    EXPECT_EQ(count(announced, UPPER_WINDOW), 1);
}

// A task changes window functions while both channels publish; every
// announced result is the one of the function the window has.
struct Storm {
    // Chosen so that the six functions give six different results: 2e-3, 5e-3, 0.4, 2.5, -3e-3 and
    // 3e-3. A result computed with the wrong function therefore shows.
    static constexpr double A = 2e-3, B = 5e-3;
    static double expected(int f) {
        switch (f) {
        case FUNCTION_A: return A;
        case FUNCTION_B: return B;
        case FUNCTION_A_OVER_B: return A / B;
        case FUNCTION_B_OVER_A: return B / A;
        case FUNCTION_A_MINUS_B: return A - B;
        case FUNCTION_B_MINUS_A: return B - A;
        default: return NAN;
        }
    }
    static int publisher(long c, long rounds, long, long, long, long, long, long, long, long) {
        Channel* ch = channels[c];
        for (long i = 0; i < rounds; ++i) {
            // The value, its valid flag and the publication stay under one lock, so another holder
            // of the lock never meets a half-written result.
            measDataLock();   // as a channel task writes and publishes its result
            ch->cwMeas.cwData.average = c == CHANNEL_A ? A : B;
            ch->dataValid = 1;
            ch->channel_updateMeasurement();
            measDataUnlock();
            // Sleeps one tick in every third round and otherwise only yields, which varies how the
            // tasks interleave.
            taskDelay(i % 3 == 0 ? 1 : 0);
        }
        return 0;
    }
    static int changer(long rounds, long, long, long, long, long, long, long, long, long) {
        static const function_t cycle[] = {FUNCTION_A_OVER_B, FUNCTION_B, FUNCTION_B_MINUS_A,
                                           FUNCTION_A,        FUNCTION_B_OVER_A, FUNCTION_A_MINUS_B};
        for (long i = 0; i < rounds; ++i) {
            for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) {
                windowInst_t* win = calculate->windows[w];
                // Each window starts one step further along the cycle and moves on one step per
                // pass: window 1 gets FUNCTION_B in pass 0 and FUNCTION_B_MINUS_A in pass 1.
                // Channels are thus gained and dropped while results arrive.
                win->makeConnections(win, cycle[(i + w) % 6]);
            }
            taskDelay(i % 2);
        }
        return 0;
    }
};

// At namespace scope because onAnnounce is a plain function pointer, so its lambda can't capture
// locals.
int mismatches = 0, checked = 0;

TEST_F(CalculateTest, EveryResultMatchesItsFunctionWhileFunctionsChangeUnderPublishingChannels) {
    mismatches = checked = 0;
    onAnnounce = [](CalcFixture* self, windowInst_t* w) {
        // Function and result are read under one lock, so no other holder can change either
        // between the two reads.
        measDataLock();
        double want = Storm::expected(w->measurementFunction);
        double got = self->final(w->window);
        measDataUnlock();
        ++checked;
        // The tolerance is relative, with fabs on the expected value because A minus B is
        // negative.
        if (std::fabs(got - want) > 1e-12 * std::fabs(want)) ++mismatches;
    };
    constexpr long ROUNDS = 400;
    // A lower number is more urgent: the publishers (120) can interrupt CALC (130), and CALC can
    // interrupt the changer (140) partway through a pass.
    TASK_ID a = taskSpawn("pubA", 120, 0, 4000, Storm::publisher, CHANNEL_A, ROUNDS);
    TASK_ID b = taskSpawn("pubB", 120, 0, 4000, Storm::publisher, CHANNEL_B, ROUNDS);
    TASK_ID c = taskSpawn("chng", 140, 0, 4000, Storm::changer, ROUNDS / 2);
    ASSERT_NE(a, ERROR);
    ASSERT_NE(b, ERROR);
    ASSERT_NE(c, ERROR);
    // 800 ticks are ample: a publisher sleeps 134 ticks over its 400 rounds, the changer 100 over
    // its 200.
    kernelAdvance(2 * ROUNDS);
    kernelRunUntilIdle();
    EXPECT_EQ(taskExitStatus(a), 0);
    EXPECT_EQ(taskExitStatus(c), 0);
    // Guards against passing with few or no results compared.
    EXPECT_GT(checked, ROUNDS);
    EXPECT_EQ(mismatches, 0);
    onAnnounce = nullptr;
}

}  // namespace
