// The library's OS layer on the host kernel with the virtual clock: the
// interface registry, kvil_lock, call-once, the cleanup stack and the wait
// handler, with library threads as kernel tasks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/drivers/drvr_assert.h"
#include "qzl/kvil/kvil_os.h"
#include "tests/support/os_layers.h"

namespace {

// Exercises the OS layer with the test body as one library thread and Task objects as the others.
// A Task hands its own address to the kernel, runs its function between kvil_thread_start and
// kvil_thread_exit, and then sets done. The tests start tasks, let them run with
// kernelRunUntilIdle or kernelAdvance, and read flags that the tasks set through captured
// references. A Task and whatever it captures must therefore stay alive until it has finished.
// Time is virtual, so delays and limits are exact tick counts.
struct Task {
    std::function<void()> fn;
    bool done = false;
    // The kernel passes ten long arguments, of which the first carries the Task's address. Setting
    // done after kvil_thread_exit makes it vouch for the thread's whole life, not just for fn
    // returning.
    static int entry(long self, long, long, long, long, long, long, long, long, long) {
        auto* t = reinterpret_cast<Task*>(self);
        kvil_thread_start();
        t->fn();
        kvil_thread_exit();
        t->done = true;
        return 0;
    }
    // A lower number is more urgent: a task started with 50 runs ahead of one with the default
    // 100.
    void start(int priority = 100) {
        taskSpawn("tKvil", priority, 0, 64 * 1024, entry, reinterpret_cast<long>(this));
    }
};

// A task's body: takes `lock` shared, notes that it got it, and releases it.
std::function<void()> takesShared(kvil_lock& lock, bool& got) {
    return [&lock, &got] {
        lock.get_lock(KVIL_LOCK_SHARED, 0);
        got = true;
        lock.release_lock();
    };
}

class KvilOs : public ::testing::Test {
protected:
    // The kernel has to be up before kvil_thread_start registers the test body as a library
    // thread, which lets it take locks and push cleanups itself.
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        drvr_assertCountReset();
        kvil_thread_start();
    }
    // The assertion count is read after kvil_thread_exit, so an assertion raised during the
    // thread's exit fails the test too.
    void TearDown() override {
        kvil_thread_exit();
        EXPECT_EQ(drvr_assertCount(), 0);
        kernelShutdown();
        resetOsLayers();
    }
};

// Walks the registry from open to close and returns unit and name in listing order. A null handle
// counts as an empty list, and the card name and bus address are checked again on every entry
// listed.
std::vector<std::pair<int, std::string>> listRegistry() {
    std::vector<std::pair<int, std::string>> out;
    reg_hwconfig_struct* h = kvil_open_hwconfig();
    if (h == nullptr) return out;
    kvil_hwconfig_info info{};
    while (kvil_getnext_hwconfig(h, &info)) {
        out.emplace_back(info.logical_unit, info.symname);
        EXPECT_STREQ(info.cardname, "qvinst");
        EXPECT_EQ(info.busaddr, 21);
    }
    kvil_close_hwconfig(h);
    return out;
}

TEST_F(KvilOs, RegistryListsNewestPairsFirstGpibBeforeInstrument) {
    EXPECT_TRUE(listRegistry().empty());  // the empty registry is left free
    ASSERT_EQ(kvil_register_driverConfig("inst0", 8, "qvib7", 7), 0);
    using L = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(listRegistry(), (L{{7, "qvib7"}, {8, "inst0"}}));
    ASSERT_EQ(kvil_register_driverConfig("inst1", 9, "", -1), 0);  // no GPIB pair: one entry
    EXPECT_EQ(listRegistry(), (L{{9, "inst1"}, {7, "qvib7"}, {8, "inst0"}}));
    // One call with the same four values takes out both entries of the pair, 7 and 8, and leaves
    // the later unit 9 alone.
    EXPECT_EQ(kvil_unregister_driverConfig("inst0", 8, "qvib7", 7), 0);
    EXPECT_EQ(listRegistry(), (L{{9, "inst1"}}));
    EXPECT_EQ(kvil_unregister_driverConfig("inst1", 9, "", -1), 0);
    EXPECT_TRUE(listRegistry().empty());
}

TEST_F(KvilOs, ExclusiveHolderReentersAndIsFreeAfterAsManyReleases) {
    kvil_lock lock;
    lock.get_lock(KVIL_LOCK_EXCLUSIVE, 0);
    lock.get_lock(KVIL_LOCK_EXCLUSIVE, 0);
    lock.get_lock(KVIL_LOCK_SHARED, 0);  // counted as one more exclusive nesting
    // Exclusive nesting counts downwards, so three gets by the holder give -3.
    EXPECT_EQ(lock.count(), -3);
    Task other;
    bool got = false;
    other.fn = takesShared(lock, got);
    other.start();
    // Each pass checks before it releases: the other task is still shut out after 0, 1 and 2
    // releases, and only the third, at the end of the last pass, lets it in.
    for (int i = 0; i < 3; ++i) {
        kernelRunUntilIdle();
        EXPECT_FALSE(got) << "after " << i << " releases";
        lock.release_lock();
    }
    kernelRunUntilIdle();
    EXPECT_TRUE(got);
    EXPECT_EQ(lock.count(), 0);
}

TEST_F(KvilOs, SharedWaitsBehindExclusiveAndSharedHoldersProceedTogether) {
    kvil_lock lock;
    // Created empty, so a and b stop in semTake while they hold the shared lock; each semGive
    // below lets one of them go on to release it.
    SEM_ID hold = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    int holding = 0;
    Task a, b, writer;
    bool writerGot = false;
    for (Task* t : {&a, &b})
        t->fn = [&] {
            lock.get_lock(KVIL_LOCK_SHARED, 0);
            ++holding;
            semTake(hold, WAIT_FOREVER);
            lock.release_lock();
        };
    writer.fn = [&] {
        lock.get_lock(KVIL_LOCK_EXCLUSIVE, 0);
        writerGot = true;
        lock.release_lock();
    };
    lock.get_lock(KVIL_LOCK_EXCLUSIVE, 0);
    a.start();
    b.start();
    kernelRunUntilIdle();
    EXPECT_EQ(holding, 0);
    lock.release_lock();
    kernelRunUntilIdle();
    EXPECT_EQ(holding, 2);  // both shared holders at once
    writer.start();
    kernelRunUntilIdle();
    EXPECT_FALSE(writerGot);
    Task late;   // a waiting exclusive request holds no shared one back
    bool lateGot = false;
    late.fn = takesShared(lock, lateGot);
    late.start();
    kernelRunUntilIdle();
    // Checking done as well shows that the late reader has also released its share, so only a and
    // b still keep the writer out.
    EXPECT_TRUE(lateGot && late.done);
    EXPECT_FALSE(writerGot);
    semGive(hold);
    kernelRunUntilIdle();
    EXPECT_FALSE(writerGot);  // one shared holder left
    semGive(hold);
    kernelRunUntilIdle();
    EXPECT_TRUE(writerGot);
    EXPECT_TRUE(a.done && b.done && writer.done);
    semDelete(hold);
}

TEST_F(KvilOs, LibraryLockPairsReleaseThroughTheCleanupStack) {
    lock_library(KVIL_LOCK_EXCLUSIVE, 0);
    lock_library(KVIL_LOCK_SHARED, 0);
    // Each lock_library call pushes one cleanup entry and the matching unlock_library takes it
    // off, so the unlocks come in the reverse order of the locks.
    EXPECT_EQ(kvil_cleanup_depth(), 2);
    unlock_library(KVIL_LOCK_SHARED);
    unlock_library(KVIL_LOCK_EXCLUSIVE);
    EXPECT_EQ(kvil_cleanup_depth(), 0);
    // The depth alone would not show that the lock is free; a second thread getting it exclusively
    // does.
    Task other;
    bool got = false;
    other.fn = [&] {
        lock_library(KVIL_LOCK_EXCLUSIVE, 0);
        got = true;
        unlock_library(KVIL_LOCK_EXCLUSIVE);
    };
    other.start();
    kernelRunUntilIdle();
    EXPECT_TRUE(got);
}

TEST_F(KvilOs, CleanupPopRunsOnlyWhenAskedAndExitCleanupRunsAllInReverse) {
    std::string order;
    auto note = [](void* p) { *static_cast<std::string*>(p) += "x"; };
    kvil_cleanup_push(note, &order);
    // An argument of 0 drops the entry without running it, so the string stays empty.
    kvil_cleanup_pop(0);
    EXPECT_EQ(order, "");
    kvil_cleanup_pop(1);  // empty: nothing
    // A lambda passed as a plain function pointer cannot capture, so the text it appends to is
    // static and has to be cleared first.
    static std::string seq;
    seq.clear();
    kvil_cleanup_push([](void*) { seq += "1"; }, nullptr);
    kvil_cleanup_push([](void*) { seq += "2"; }, nullptr);
    kvil_exit_cleanup();
    EXPECT_EQ(seq, "21");
    EXPECT_EQ(kvil_cleanup_depth(), 0);
}

TEST_F(KvilOs, AWakeUpBetweenTheWaitersReleaseAndItsWaitIsNotLost) {
    // The waker is more urgent and pends on the mutex: it runs the moment the
    // waiter releases it, before the waiter waits on the condition.  Two
    // rounds on one condition: a wake-up kept from an earlier round hides nothing.
    for (bool broadcast : {false, true}) {
        SCOPED_TRACE(broadcast ? "broadcast" : "signal");
        kvil_mutex_t m = kvil_mutex_init();
        kvil_cond_t c = kvil_cond_init();
        ASSERT_NE(c, nullptr);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            bool ready = false;
            Task waiter, waker;
            waiter.fn = [&] {
                kvil_mutex_lock(m);
                // The delay is spent holding the mutex. When it ends, ready is still false, so the
                // waiter enters kvil_cond_wait; releasing the mutex there lets the waker set ready
                // and wake the condition at once.
                taskDelay(1);  // the waker arrives and pends on the mutex
                while (!ready) kvil_cond_wait(c, m);
                kvil_mutex_unlock(m);
            };
            waker.fn = [&] {
                kvil_mutex_lock(m);
                ready = true;
                if (broadcast)
                    kvil_cond_broadcast(c);
                else
                    kvil_cond_signal(c);
                kvil_mutex_unlock(m);
            };
            waiter.start(100);
            // Lets the waiter take the mutex and reach its delay before the more urgent waker
            // exists; otherwise the waker could get the mutex first and the race would not occur.
            kernelRunUntilIdle();
            waker.start(50);
            kernelAdvance(2);
            EXPECT_TRUE(waker.done);
            EXPECT_TRUE(waiter.done);
        }
        kvil_cond_destroy(c);
        kvil_mutex_destroy(m);
    }
}

int onceRuns = 0;
void slowOnce() {
    // The count goes up only after the delay, so a second caller that did not respect the run in
    // progress would enter here too and make it 2.
    taskDelay(1);  // the other caller arrives meanwhile
    ++onceRuns;
}

TEST_F(KvilOs, CallOnceRunsOnceUnderARace) {
    onceRuns = 0;
    // Static so that the captureless lambda can reach it, and set back to 0 so that a repeated run
    // of the test starts afresh.
    static int flag = 0;
    flag = 0;
    Task a, b;
    a.fn = b.fn = [] { kvil_call_once(&flag, slowOnce); };
    a.start();
    b.start();
    kernelAdvance(5);
    EXPECT_TRUE(a.done && b.done);
    EXPECT_EQ(onceRuns, 1);
    EXPECT_EQ(flag, 1);
}

TEST_F(KvilOs, WaitHandlerWaitsForTheCallOrTheTimeLimit) {
    EXPECT_EQ(kvil_dowaithdlr(0), KVIL_ERR_OS);  // no event yet
    int result = -1;
    Task waiter;
    waiter.fn = [&] {
        kvil_setwaithdlr();
        result = kvil_dowaithdlr(0);
    };
    waiter.start();
    // A limit of 0 means no limit: after 1000 ticks the waiter is still pending, and only
    // kvil_hdlrcalled ends the wait with 0.
    kernelAdvance(1000);
    EXPECT_FALSE(waiter.done);
    kvil_hdlrcalled();
    kernelRunUntilIdle();
    EXPECT_TRUE(waiter.done);
    EXPECT_EQ(result, 0);

    kvil_hdlrcalled();  // nobody waiting: no event left behind
    // This call comes after the early kvil_hdlrcalled; had that one been remembered, the wait
    // below would return 0 instead of running into its limit.
    ASSERT_EQ(kvil_setwaithdlr(), 0);
    std::uint32_t before = tickGet();
    EXPECT_EQ(kvil_dowaithdlr(100), KVIL_ERR_OS);
    // The limit of 100 must expire after exactly 11 ticks, so a change in how limits are turned
    // into ticks shows up here.
    EXPECT_EQ(tickGet() - before, 11u);
}

}  // namespace
