// Locks between sessions of two or more threads on the meter ("inst0").
#include "tests/qzl/m_kvil/kvil_fixture.h"

namespace {

using KvilLocks = KvilTest;

TEST_F(KvilLocks, AWriteToADeviceLockedByAnotherSession) {
    INST owner = open("inst0");
    INST other = open("inst0");
    // Both sessions were opened by this one thread, yet the lock shuts the second out: it belongs
    // to the session, not to the thread.
    ASSERT_EQ(ilock(owner), 0);
    unsigned long actual = 0;
    ASSERT_EQ(isetlockwait(other, 0), 0);
    EXPECT_EQ(iwrite(other, "X", 1, 1, &actual), 11);  // at once, no tick passes

    ASSERT_EQ(isetlockwait(other, 1), 0);
    ASSERT_EQ(itimeout(other, 500), 0);
    // The unlocked case runs first and takes the lock again at its end, so the second pass also
    // starts with the device locked.
    for (bool unlockInTime : {true, false}) {
        SCOPED_TRACE(unlockInTime ? "unlocked" : "timed out");
        KvilTask t;
        int result = -1;
        t.fn = [&] { result = iwrite(other, "Y", 1, 1, &actual); };
        t.start();
        kernelRunUntilIdle();
        ASSERT_FALSE(t.done);
        if (unlockInTime) {
            EXPECT_EQ(iunlock(owner), 0);
            kernelRunUntilIdle();
            ASSERT_TRUE(t.done);
            EXPECT_EQ(result, 0);
            EXPECT_EQ(readInput(1), "Y");
            ASSERT_EQ(ilock(owner), 0);
        } else {
            kernelAdvance(ticksFor(500) + 1);
            ASSERT_TRUE(t.done);
            // A session that may wait for the lock ends with the time-out code 15, where the one
            // that may not got 11.
            EXPECT_EQ(result, 15);
        }
    }
}

TEST_F(KvilLocks, ThreeWaitersGetTheLockInArrivalOrder) {
    INST owner = open("inst0");
    ASSERT_EQ(ilock(owner), 0);
    std::vector<INST> order;
    KvilTask t[3];
    INST ids[3];
    for (INST& id : ids) id = open("inst0");  // an open waits for the calls in progress
    for (int i = 0; i < 3; ++i) {
        INST id = ids[i];
        // The id is captured by value because the loop's variable is gone by the time the task
        // gets the lock.
        t[i].fn = [&order, id] {
            if (ilock(id) == 0) {
                order.push_back(id);
                iunlock(id);
            }
        };
        // The priorities are 100, 99 and 98, where a lower number runs first. Granting by priority
        // would give the reverse order.
        t[i].start(100 - i);  // a later waiter has a higher priority
        // Each waiter must be queued before the next one starts, or the arrival order would not be
        // fixed.
        kernelRunUntilIdle();
    }
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(iunlock(owner), 0);
    kernelRunUntilIdle();
    EXPECT_EQ(order, (std::vector<INST>{ids[0], ids[1], ids[2]}));
}

// The priorities set the order within one tick: releaser 110, waiter 120, after 130. The wait and
// the delay start at the same clock reading and last the same number of ticks, so the lock is
// released just before the waiter wakes to find its time over.
TEST_F(KvilLocks, AWaiterThatTimesOutAsTheLockReachesItPassesItOn) {
    INST owner = open("inst0"), late = open("inst0"), next = open("inst0");
    const int ms = 300;
    const int ticks = int(ticksFor(ms));
    ASSERT_EQ(ilock(owner), 0);
    itimeout(late, ms);
    std::vector<INST> order;
    int lateResult = -1;
    KvilTask waiter, after, releaser;
    waiter.fn = [&] { lateResult = ilock(late); };
    waiter.start(120);
    kernelRunUntilIdle();
    after.fn = [&] {
        if (ilock(next) == 0) {
            order.push_back(next);
            iunlock(next);
        }
    };
    after.start(130);
    kernelRunUntilIdle();
    // Runs on the tick on which the waiter's time ends, before the waiter.
    releaser.fn = [&] {
        taskDelay(ticks);
        iunlock(owner);
    };
    releaser.start(110);
    kernelRunUntilIdle();
    kernelAdvance(std::uint32_t(ticks + 1));
    ASSERT_TRUE(waiter.done);
    ASSERT_TRUE(after.done);
    EXPECT_EQ(lateResult, 15);
    EXPECT_EQ(order, std::vector<INST>{next});  // handed on
    // 12 is the answer to an unlock by a session that holds no lock.
    EXPECT_EQ(iunlock(late), 12);               // and never its own
    // With the lock held elsewhere, its next request really waits.
    ASSERT_EQ(ilock(owner), 0);
    KvilTask again;
    // A grant left over from the abandoned wait would let this request through at once, so it must
    // still be waiting after the kernel goes idle.
    again.fn = [&] { lateResult = ilock(late); };
    again.start(120);
    kernelRunUntilIdle();
    EXPECT_FALSE(again.done);
    kernelAdvance(std::uint32_t(ticks + 1));
    ASSERT_TRUE(again.done);
    EXPECT_EQ(lateResult, 15);
    EXPECT_EQ(iunlock(owner), 0);
}

TEST_F(KvilLocks, NestedLocksNeedAsManyUnlocks) {
    INST id = open("inst0");
    ASSERT_EQ(ilock(id), 0);
    ASSERT_EQ(ilock(id), 0);
    EXPECT_EQ(iunlock(id), 0);
    EXPECT_EQ(iunlock(id), 0);
    // Two locks are undone by two unlocks; the third finds nothing held.
    EXPECT_EQ(iunlock(id), 12);
}

TEST_F(KvilLocks, AnInterfaceLockKeepsTheBusDevicesOut) {
    INST intf = open("qvib7");
    INST dev = open("qvib7,13");
    ASSERT_EQ(ilock(intf), 0);
    isetlockwait(dev, 0);
    // Only the interface session holds a lock, but it covers the device session on the same bus.
    // With lock waiting off, the clear fails at once with 11.
    EXPECT_EQ(iclear(dev), 11);
    EXPECT_EQ(iunlock(intf), 0);
    EXPECT_EQ(iclear(dev), 0);
}

}  // namespace
