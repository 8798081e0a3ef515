// Device-layer locks: nesting, refusal for user locks, ordered waits, direct
// hand-off, and a waiter whose time runs out as it is handed the lock.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/zopha/d488_lock.h"
#include "tests/support/os_layers.h"

namespace {

struct Task {
    std::function<void()> fn;
    bool done = false;
    static int entry(long self, long, long, long, long, long, long, long, long, long) {
        auto* t = reinterpret_cast<Task*>(self);
        t->fn();
        t->done = true;
        return 0;
    }
    void start(int priority) { taskSpawn("tLock", priority, 0, 64 * 1024, entry, reinterpret_cast<long>(this)); }
};

class D488Lock : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        drvr_assertCountReset();
        mem = os_memMgrOpen(nullptr, nullptr, 0, 0);
        std::int32_t err = 0;
        g_DisableRestoreMutex = inet_createMutex(D488_GLOBAL_MUTEX_NAME, &err);
        lock = d488_create_lock(mem);
        for (auto*& q : s) q = d488_create_queue(mem);
    }
    void TearDown() override {
        kernelRunUntilIdle();
        for (auto* q : s) d488_destroy_queue(q, mem);
        d488_destroy_lock(lock, mem);
        inet_closeMutex(g_DisableRestoreMutex);
        g_DisableRestoreMutex = nullptr;
        EXPECT_EQ(inet_semaphoreCount(), 0);
        EXPECT_EQ(drvr_assertCount(), 0);
        mem->close(mem);
        kernelShutdown();
        resetOsLayers();
    }
    int lockAs(int who, std::uint8_t reason = D488_REASON_USER, std::uint8_t noWait = D488_REASON_USER,
               std::uint32_t timeout = 1000) {
        return d488_lock(lock, s[who], timeout, &noWait, reason);
    }
    // A session's request in its own task.
    void startLock(Task& t, int who, int& result, std::uint32_t timeout, int priority = 100,
                   std::vector<int>* order = nullptr) {
        t.fn = [this, &result, who, timeout, order] {
            std::uint8_t noWait = 0;
            result = d488_lock(lock, s[who], timeout, &noWait, D488_REASON_TRANSACTION);
            if (order && result == 0) {
                order->push_back(who);
                d488_unlock(lock, s[who]);
            }
        };
        t.start(priority);
    }
    MemoryHandle mem = nullptr;
    D488_LOCK* lock = nullptr;
    D488_LOCK_QUEUE* s[5] = {};
};

TEST_F(D488Lock, NestedLocksNeedAsManyUnlocks) {
    ASSERT_EQ(lockAs(0), 0);
    ASSERT_EQ(lockAs(0), 0);
    EXPECT_EQ(d488_unlock(lock, s[0]), D488_UNLOCK_NESTED);
    EXPECT_EQ(d488_unlock(lock, s[0]), D488_UNLOCK_RELEASED);
    EXPECT_EQ(d488_unlock(lock, s[0]), D488_UNLOCK_NOT_OWNER);
    std::uint8_t reason = 0;
    EXPECT_EQ(d488_check_lock(lock, s[0], &reason), D488_CHECK_FREE);
}

TEST_F(D488Lock, AUserLockIsRefusedAtOnceOnlyToThoseWhoWillNotWait) {
    ASSERT_EQ(lockAs(0, D488_REASON_USER), 0);
    std::uint8_t reason = 0;
    EXPECT_EQ(d488_check_lock(lock, s[1], &reason), D488_CHECK_OTHER);
    EXPECT_EQ(reason, D488_REASON_USER);
    std::uint8_t noWait = D488_REASON_USER;
    EXPECT_EQ(d488_lock(lock, s[1], 1000, &noWait, D488_REASON_TRANSACTION), D488_LOCK_HELD);
    EXPECT_EQ(noWait, D488_REASON_USER);
    Task t;
    int result = -1;
    startLock(t, 1, result, 500);  // waits, and times out
    kernelRunUntilIdle();
    EXPECT_FALSE(t.done);
    kernelAdvance(std::uint32_t(calculateTicks(500) + 1));
    ASSERT_TRUE(t.done);
    EXPECT_EQ(result, D488_LOCK_TIMEOUT);
    EXPECT_EQ(d488_check_lock(lock, s[0], &reason), D488_CHECK_MINE);
    EXPECT_EQ(lock->waiting, nullptr);
}

TEST_F(D488Lock, WaitersGetTheLockInArrivalOrder) {
    ASSERT_EQ(lockAs(0, D488_REASON_TRANSACTION), 0);
    std::vector<int> order;
    Task t[3];
    int result[3] = {-1, -1, -1};
    const int arrival[3] = {3, 1, 2};
    for (int i = 0; i < 3; ++i) {
        startLock(t[i], arrival[i], result[i], 0, 100 + i, &order);  // a later one has a higher priority
        kernelRunUntilIdle();
    }
    EXPECT_TRUE(order.empty());
    ASSERT_EQ(d488_unlock(lock, s[0]), D488_UNLOCK_RELEASED);
    kernelRunUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{3, 1, 2}));
}

TEST_F(D488Lock, AWaiterThatTimesOutAsTheLockReachesItPassesItOnAndGetsNoStaleLock) {
    ASSERT_EQ(lockAs(0, D488_REASON_TRANSACTION), 0);
    const std::uint32_t ms = 300;
    const int ticks = calculateTicks(ms);
    std::vector<int> order;
    Task waiter, next, releaser;
    int waiterResult = -1, nextResult = -1;
    startLock(waiter, 1, waiterResult, ms, 120);
    kernelRunUntilIdle();
    startLock(next, 2, nextResult, 0, 130, &order);
    kernelRunUntilIdle();
    // Runs at the tick on which the waiter's time ends, before the waiter.
    releaser.fn = [&] {
        taskDelay(ticks);
        d488_unlock(lock, s[0]);
    };
    releaser.start(110);
    kernelRunUntilIdle();
    kernelAdvance(std::uint32_t(ticks + 1));
    ASSERT_TRUE(waiter.done);
    EXPECT_EQ(waiterResult, D488_LOCK_TIMEOUT);
    EXPECT_EQ(order, std::vector<int>{2});  // handed on
    // Another session holds the lock: the waiter's next request must wait.
    ASSERT_EQ(lockAs(0, D488_REASON_TRANSACTION), 0);
    Task again;
    int againResult = -1;
    startLock(again, 1, againResult, ms, 120);
    kernelRunUntilIdle();
    EXPECT_FALSE(again.done);
    kernelAdvance(std::uint32_t(ticks + 1));
    ASSERT_TRUE(again.done);
    EXPECT_EQ(againResult, D488_LOCK_TIMEOUT);
    std::uint8_t reason = 0;
    EXPECT_EQ(d488_check_lock(lock, s[0], &reason), D488_CHECK_MINE);
}

}  // namespace

// An abort ends a session's wait for a lock: it gets no lock, the lock goes
// to the next waiter at its release, and the session's next wait is a wait.
TEST_F(D488Lock, AnAbortEndsAWaitAndTheLockPassesOverIt) {
    ASSERT_EQ(lockAs(0, D488_REASON_USER), 0);
    std::vector<int> order;
    Task aborted, next;
    int abortedResult = -1, nextResult = -1;
    startLock(aborted, 1, abortedResult, 0);
    kernelRunUntilIdle();
    startLock(next, 2, nextResult, 0, 100, &order);
    kernelRunUntilIdle();
    d488_abort_wait(s[1]);
    d488_abort_wait(s[1]);  // a second abort finds no wait
    kernelRunUntilIdle();
    ASSERT_TRUE(aborted.done);
    EXPECT_EQ(abortedResult, D488_LOCK_ABORTED);
    EXPECT_FALSE(next.done);
    ASSERT_EQ(d488_unlock(lock, s[0]), D488_UNLOCK_RELEASED);
    kernelRunUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{2}));
    d488_abort_wait(s[1]);  // not waiting: nothing
    ASSERT_EQ(lockAs(0, D488_REASON_USER), 0);
    Task again;
    int againResult = -1;
    startLock(again, 1, againResult, 500);
    kernelRunUntilIdle();
    EXPECT_FALSE(again.done);  // no stale wake-up ends it
    kernelAdvance(std::uint32_t(calculateTicks(500) + 1));
    ASSERT_TRUE(again.done);
    EXPECT_EQ(againResult, D488_LOCK_TIMEOUT);
}
