/*
 * Runs the driver's OS layer (mutexes, semaphores, events, threads, timeouts) on a kernel with a
 * virtual clock, so that blocking and expiry can be checked to the tick. The fixture starts and
 * shuts down the kernel around each test. Tests that block put the waits in TaskRun tasks, then
 * let them run with kernelRunUntilIdle or kernelAdvance before looking at the results.
 */
#include <gtest/gtest.h>

#include "platform/kernel.h"
#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/drvr_os.h"
#include "tests/qzl/drivers/fake_link.h"

namespace {

class DriverOsLayer : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        drvr_assertCountReset();
    }
    void TearDown() override {
        kernelShutdown();
        inet_osLayerReset();
    }
};

TEST_F(DriverOsLayer, MillisecondsToTicks) {
    // The figures below need 100 ticks a second, so the test stops here at another rate. A tick is
    // then 10 ms, and a positive time below the cap gets one tick more than its whole ticks: 250
    // ms gives 25 + 1 = 26, and 1 ms gives 0 + 1.
    ASSERT_EQ(sysClkRateGet(), 100);
    EXPECT_EQ(calculateTicks(0), 0);
    EXPECT_EQ(calculateTicks(-1), WAIT_FOREVER);
    EXPECT_EQ(calculateTicks(1), 1);
    EXPECT_EQ(calculateTicks(10), 2);
    EXPECT_EQ(calculateTicks(250), 26);
    EXPECT_EQ(calculateTicks(10000000), 1000001);
    EXPECT_EQ(calculateTicks(10000001), 1000000);  // capped at 10000 s
}

TEST_F(DriverOsLayer, NamedObjectsAreSharedUntilTheLastClose) {
    std::int32_t err = -1;
    named_mutex* a = inet_createMutex("lock", &err);
    EXPECT_EQ(err, 0);
    named_mutex* b = inet_createMutex("lock", &err);
    EXPECT_EQ(a, b);
    named_mutex* anon = inet_createMutex(nullptr, &err);
    EXPECT_NE(anon, a);
    EXPECT_EQ(inet_createMutex("", &err), anon);  // only the empty name finds an unnamed object
    EXPECT_EQ(inet_mutexCount(), 2);
    EXPECT_EQ(inet_closeMutex(a), 0);
    EXPECT_EQ(inet_mutexCount(), 2);
    EXPECT_EQ(inet_closeMutex(b), 0);
    EXPECT_EQ(inet_mutexCount(), 1);
    // This object was handed out twice, for nullptr and for the empty name, so it takes two closes
    // to go.
    inet_closeMutex(anon);
    inet_closeMutex(anon);
    EXPECT_EQ(inet_mutexCount(), 0);

    named_csem* s1 = inet_createSemaphore(0, 10, "sem", &err);
    named_csem* s2 = inet_createSemaphore(5, 10, "sem", &err);
    EXPECT_EQ(s1, s2);
    inet_closeSemaphore(s1);
    inet_closeSemaphore(s2);
    EXPECT_EQ(inet_semaphoreCount(), 0);
    EXPECT_EQ(drvr_assertCount(), 0);
}

TEST_F(DriverOsLayer, ReleaseByThreeWakesThreeWaits) {
    std::int32_t err = 0;
    named_csem* sem = inet_createSemaphore(0, 10, nullptr, &err);
    TaskRun waiters[4];
    for (auto& w : waiters) {
        w.fn = [sem]() { inet_waitSemaphore(sem, 0); };
        w.start("tWaiter");
    }
    kernelRunUntilIdle();
    EXPECT_EQ(inet_releaseSemaphore(sem, 3), 0);
    kernelRunUntilIdle();
    int done = 0;
    for (auto& w : waiters) done += w.done;
    EXPECT_EQ(done, 3);
    // A timeout of 0 blocks rather than polls, so the fourth waiter is still asleep here and needs
    // this release before the semaphore and its record go.
    inet_releaseSemaphore(sem, 1);
    kernelRunUntilIdle();
    inet_closeSemaphore(sem);
}

TEST_F(DriverOsLayer, TimedWaitReportsTimeout) {
    std::int32_t err = 0;
    named_csem* sem = inet_createSemaphore(0, 10, nullptr, &err);
    std::int32_t result = -1;
    TaskRun w;
    w.fn = [&]() { result = inet_waitSemaphore(sem, 100); };
    w.start("tWaiter");
    // The wait of 100 ms lasts 10 + 1 = 11 ticks: it still holds at tick 10 and has run out by
    // tick 12.
    kernelAdvance(10);
    EXPECT_FALSE(w.done);
    kernelAdvance(2);
    EXPECT_TRUE(w.done);
    EXPECT_EQ(result, 15);
    inet_closeSemaphore(sem);
}

// The semaphore goes before the wait's time is up, but the waiter runs only
// after it: the kernel's errno, not the time passed, tells the failure.
TEST_F(DriverOsLayer, AWaitEndedByTheLastCloseIsAnErrorEvenWhenItReturnsLate) {
    std::int32_t err = 0;
    named_csem* sem = inet_createSemaphore(0, 10, nullptr, &err);
    std::int32_t result = -1;
    TaskRun waiter, closer;
    waiter.fn = [&]() { result = inet_waitSemaphore(sem, 100); };   // 11 ticks
    closer.fn = [&]() {
        taskDelay(10);
        inet_closeSemaphore(sem);
        while (tickGet() < 12) {   // keeps the CPU past the waiter's time
        }
    };
    waiter.start("tWaiter", 100);
    // The lower number is the more urgent priority, so the closer's loop keeps the waiter off the
    // CPU until tick 12, past the end of its 11 ticks. Judged by elapsed time, the result would be
    // the timeout's 15.
    closer.start("tCloser", 50);
    kernelAdvance(15);
    EXPECT_TRUE(waiter.done);
    EXPECT_EQ(result, 17);
}

TEST_F(DriverOsLayer, TwoSetsBeforeAWaitSatisfyOneWait) {
    std::int32_t err = 0;
    named_event* ev = inet_createEvent("ev", &err);
    EXPECT_EQ(inet_testEvent(ev), 0);
    inet_setEvent(ev);
    // An event holds one set at most, so this call adds nothing. The wait that passes uses the set
    // up, and the other task blocks until the next one.
    inet_setEvent(ev);
    int passed = 0;
    TaskRun a, b;
    a.fn = [&]() { if (inet_waitEvent(ev, 0) == 0) passed++; };
    b.fn = [&]() { if (inet_waitEvent(ev, 0) == 0) passed++; };
    a.start("tA");
    b.start("tB");
    kernelRunUntilIdle();
    EXPECT_EQ(passed, 1);
    inet_setEvent(ev);
    kernelRunUntilIdle();
    EXPECT_EQ(passed, 2);
    EXPECT_EQ(inet_testEvent(ev), 0);
    inet_closeEvent(ev);
    EXPECT_EQ(inet_eventCount(), 0);
    EXPECT_EQ(drvr_assertCount(), 0);
}

TEST_F(DriverOsLayer, ThreadRunsAtAnOffsetPriority) {
    // Static, so that the lambda can reach it without a capture.
    static int seenPriority = -1;
    long id = inet_createThread(
        [](void*) {
            taskPriorityGet(0, &seenPriority);
        },
        nullptr, 50, 8192);
    EXPECT_NE(id, 0);
    kernelRunUntilIdle();
    EXPECT_EQ(seenPriority, 50);  // tRoot runs at 0
}

}  // namespace
