#include "qzl/core/os_wrap.h"

#include <gtest/gtest.h>

#include "platform/kernel.h"

namespace {

class OsWrapTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        mgr = os_memMgrOpen(nullptr, nullptr, 0, 0);
        ASSERT_NE(mgr, nullptr);
    }
    void TearDown() override {
        mgr->close(mgr);
        kernelShutdown();
    }
    MemoryHandle mgr = nullptr;
};

struct Waiter {
    OS_SignalStruct* signal;
    int32_t timeout;
    OS_Return result = 0xFF;
    uint32_t endTick = 0;
};

int waitTask(long arg, long, long, long, long, long, long, long, long, long) {
    auto* w = reinterpret_cast<Waiter*>(arg);
    w->result = os_waitForSignal(w->signal, w->timeout);
    w->endTick = tickGet();
    return 0;
}

TASK_ID spawnWaiter(Waiter& w) {
    return taskSpawn("tWait", 100, 0, 8192, waitTask, reinterpret_cast<long>(&w));
}

TEST_F(OsWrapTest, WaitForSignalTimeouts) {
    OS_SignalStruct* signal = os_createSignal(mgr, 0, 0);
    ASSERT_NE(signal, nullptr);

    // Polling a signal that was not sent fails at once.
    uint32_t start = tickGet();
    EXPECT_EQ(os_waitForSignal(signal, 0), OS_FAIL);
    EXPECT_EQ(os_getSignalNoWait(signal), OS_FAIL);
    EXPECT_EQ(tickGet(), start);

    // A timed wait fails exactly at its tick.
    Waiter timed{signal, 10};
    spawnWaiter(timed);
    kernelRunUntilIdle();
    kernelAdvance(9);
    EXPECT_EQ(timed.result, 0xFF);
    kernelAdvance(1);
    EXPECT_EQ(timed.result, OS_FAIL);
    EXPECT_EQ(timed.endTick, start + 10);

    // Waiting for ever ends only with the send.
    Waiter forever{signal, -1};
    spawnWaiter(forever);
    kernelAdvance(1000);
    EXPECT_EQ(forever.result, 0xFF);
    EXPECT_EQ(os_sendSignal(signal), OS_OK);
    kernelRunUntilIdle();
    EXPECT_EQ(forever.result, OS_OK);

    EXPECT_EQ(os_deleteSignal(mgr, signal), OS_OK);
}

TEST_F(OsWrapTest, SignalSentTwiceWakesOnceAndStaysGiven) {
    OS_SignalStruct* signal = os_createSignal(mgr, 0, 0);
    EXPECT_EQ(os_sendSignal(signal), OS_OK);
    EXPECT_EQ(os_sendSignal(signal), OS_OK);
    EXPECT_EQ(os_waitForSignal(signal, 0), OS_OK);
    EXPECT_EQ(os_waitForSignal(signal, 0), OS_FAIL);   // a binary semaphore does not count

    Waiter w{signal, 5};
    os_sendSignal(signal);
    os_sendSignal(signal);
    spawnWaiter(w);
    kernelRunUntilIdle();
    EXPECT_EQ(w.result, OS_OK);
    EXPECT_EQ(os_getSignalNoWait(signal), OS_FAIL);
    os_deleteSignal(mgr, signal);
}

struct Locker {
    OS_SemaphoreStruct* sem;
    OS_Return unlock = 0xFF;
    OS_Return lock = 0xFF;
};

int unlockTask(long arg, long, long, long, long, long, long, long, long, long) {
    auto* l = reinterpret_cast<Locker*>(arg);
    l->unlock = os_unlockSemaphore(l->sem);
    l->lock = os_lockSemaphoreTimeout(l->sem, 3);
    return 0;
}

TEST_F(OsWrapTest, LockingSemaphoreNestsForItsOwnerOnly) {
    OS_SemaphoreStruct* sem = os_createLockingSemaphore(mgr, "isLk");
    ASSERT_NE(sem, nullptr);
    EXPECT_EQ(os_lockSemaphore(sem), OS_OK);
    EXPECT_EQ(os_lockSemaphoreTimeout(sem, 0), OS_OK);

    // Another task may not unlock it, and cannot lock it while it is held.
    Locker other{sem};
    taskSpawn("tOther", 100, 0, 8192, unlockTask, reinterpret_cast<long>(&other));
    kernelRunUntilIdle();
    kernelAdvance(3);
    EXPECT_EQ(other.unlock, OS_FAIL);
    EXPECT_EQ(other.lock, OS_FAIL);

    // Two locks need two unlocks.
    EXPECT_EQ(os_unlockSemaphore(sem), OS_OK);
    Locker again{sem};
    taskSpawn("tAgain", 100, 0, 8192, unlockTask, reinterpret_cast<long>(&again));
    kernelRunUntilIdle();
    kernelAdvance(3);
    EXPECT_EQ(again.lock, OS_FAIL);
    EXPECT_EQ(os_unlockSemaphore(sem), OS_OK);
    EXPECT_EQ(os_unlockSemaphore(sem), OS_FAIL);   // no longer held

    EXPECT_EQ(os_deleteSemaphore(mgr, sem), OS_OK);
}

TEST_F(OsWrapTest, DelayAndClockRate) {
    EXPECT_EQ(os_ticksPerSecond(), 100u);
    uint32_t start = tickGet();
    EXPECT_EQ(os_delay(7), OS_OK);
    EXPECT_EQ(tickGet(), start + 7);
    EXPECT_EQ(os_delay(0), OS_OK);
    EXPECT_EQ(tickGet(), start + 7);
}

// A manager whose allocations fail or can be counted.
struct CountingMgr {
    _MemoryHandleRaw_ raw;
    int mallocs = 0, frees = 0;
    bool exhausted = false;
};

TEST_F(OsWrapTest, CreateCallsReturnNullWhenTheCellCannotBeHad) {
    static CountingMgr counting;
    counting = CountingMgr{*mgr};
    counting.raw.malloc = [](MemoryHandle m, size_t size) -> void* {
        auto* c = reinterpret_cast<CountingMgr*>(m);
        if (c->exhausted) return nullptr;
        ++c->mallocs;
        return ::operator new(size);
    };
    counting.raw.free = [](MemoryHandle m, void* p) {
        ++reinterpret_cast<CountingMgr*>(m)->frees;
        ::operator delete(p);
    };
    MemoryHandle m = &counting.raw;

    counting.exhausted = true;
    EXPECT_EQ(os_createSignal(m, 0, 0), nullptr);
    EXPECT_EQ(os_createLockingSemaphore(m, "shrLk"), nullptr);

    counting.exhausted = false;
    OS_SignalStruct* signal = os_createSignal(m, 0, 0);
    OS_SemaphoreStruct* sem = os_createLockingSemaphore(m, "hihrLk");
    EXPECT_EQ(counting.mallocs, 2);
    EXPECT_EQ(os_deleteSignal(m, signal), OS_OK);
    EXPECT_EQ(os_deleteSemaphore(m, sem), OS_OK);
    EXPECT_EQ(counting.frees, 2);
}

}  // namespace
