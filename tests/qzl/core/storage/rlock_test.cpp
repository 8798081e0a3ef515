// Resource locks: sequence order, the ten-lock limit, unknown locks and
// nested takes.  Other tasks run on the host kernel's virtual clock.
#include <gtest/gtest.h>

#include "platform/kernel.h"
#include "qzl/core/os_wrap.h"
#include "qzl/core/rlock.h"
#include "src/vrex_tabs/rlock_table.h"

namespace {

// More than the ten locks one call may take, so that a call with eleven fails on that limit and
// not on the size of the table.
constexpr int kLocks = 12;
// The table and the tests refer to locks by address, so the records need a fixed place that
// outlives each opened handle.
Rlock_LockData lockRecs[kLocks];
const Rlock_LockData* lockList[kLocks];

Qzl_Int32 rev310(const Rlock_InfoData*) { return 310; }

class RlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        mm = os_memMgrOpen(nullptr, nullptr, 0, 0);
        const Qzl_UInt16 sequences[kLocks] = {5, 2, 2, 2, 1, 7, 8, 9, 10, 11, 12, 13};
        for (int i = 0; i < kLocks; ++i) {
            // The second value is the lock's position in the table and must agree with its place
            // in lockList.
            lockRecs[i] = {sequences[i], static_cast<Rlock_Index>(i)};
            lockList[i] = &lockRecs[i];
        }
        table.getRev = rev310;
        table.maxResources = kLocks;
        table.locks = lockList;
        r = rl_open(mm, &table);
        ASSERT_NE(r, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when r can still be null. The locks
        // are closed before the memory manager they were opened with.
        if (r != nullptr) r->close(r);
        mm->close(mm);
        kernelShutdown();
    }
    // True when another task holds the lock.
    bool heldElsewhere(Rlock_Lock l) {
        OS_SemaphoreStruct* sem = r->getSemaphore(r, l);
        // A timeout of 0 tries without waiting. A take that succeeds is given back at once, so the
        // probe leaves the lock as it found it.
        if (os_lockSemaphoreTimeout(sem, 0) != OS_OK) return true;
        os_unlockSemaphore(sem);
        return false;
    }

    MemoryHandle mm = nullptr;
    Rlock_InfoData table{};
    Rlock_Handle r = nullptr;
    Rlock_Lock A = &lockRecs[0];  // sequence 5
    Rlock_Lock B = &lockRecs[1];  // sequence 2
    Rlock_Lock P = &lockRecs[2], Q = &lockRecs[3];  // sequence 2
    Rlock_Lock R = &lockRecs[4];  // sequence 1
};

struct LockerArgs {
    Rlock_Handle r;
    Rlock_Lock locks[3];
    int count;
    // 1 means the take has not returned yet.
    Qzl_Happening result = 1;
    bool release = true;
};

int locker(long a, long, long, long, long, long, long, long, long, long) {
    auto* l = reinterpret_cast<LockerArgs*>(a);
    // The lock list is a variable argument list, so each count needs a call of its own; a count
    // other than 2 or 3 takes only the first lock.
    if (l->count == 2)
        l->result = l->r->varLock(l->r, 2, l->locks[0], l->locks[1]);
    else if (l->count == 3)
        l->result = l->r->varLock(l->r, 3, l->locks[0], l->locks[1], l->locks[2]);
    else
        l->result = l->r->lock(l->r, l->locks[0]);
    if (l->release && l->result == hap_OK) {
        if (l->count == 2) l->r->varUnlock(l->r, 2, l->locks[0], l->locks[1]);
        if (l->count == 3) l->r->varUnlock(l->r, 3, l->locks[0], l->locks[1], l->locks[2]);
        if (l->count == 1) l->r->unlock(l->r, l->locks[0]);
    }
    return 0;
}

TEST_F(RlockTest, TakesLowerSequenceFirst) {
    ASSERT_EQ(r->lock(r, A), hap_OK);
    // A is named first but has sequence 5, so B with sequence 2 must be taken before it. The task
    // therefore blocks on A while it holds B.
    LockerArgs args{r, {A, B}, 2};
    ASSERT_NE(taskSpawn("tLocker", 100, 0, 8192, locker, reinterpret_cast<long>(&args)), ERROR);
    kernelRunUntilIdle();
    EXPECT_EQ(args.result, 1);       // waiting for A ...
    EXPECT_TRUE(heldElsewhere(B));   // ... with B (sequence 2) already taken
    ASSERT_EQ(r->unlock(r, A), hap_OK);
    kernelRunUntilIdle();
    EXPECT_EQ(args.result, hap_OK);
    EXPECT_FALSE(heldElsewhere(A));
    EXPECT_FALSE(heldElsewhere(B));
}

TEST_F(RlockTest, EqualSequencesKeepTheExchangeOrder) {
    ASSERT_EQ(r->lock(r, Q), hap_OK);
    // Sorting by exchange turns sequences 2, 2, 1 into 1, 2, 2 by swapping P with R, which leaves
    // Q ahead of P. A sort that kept equal entries in their given order would yield R, P, Q.
    LockerArgs args{r, {P, Q, R}, 3};  // taken as R, Q, P
    ASSERT_NE(taskSpawn("tLocker", 100, 0, 8192, locker, reinterpret_cast<long>(&args)), ERROR);
    kernelRunUntilIdle();
    EXPECT_EQ(args.result, 1);
    EXPECT_TRUE(heldElsewhere(R));
    // P is free because the task is stuck on Q; with the order R, P, Q it would be held by now.
    EXPECT_FALSE(heldElsewhere(P));
    ASSERT_EQ(r->unlock(r, Q), hap_OK);
    kernelRunUntilIdle();
    EXPECT_EQ(args.result, hap_OK);
}

TEST_F(RlockTest, ReleasesHigherSequenceFirst) {
    ASSERT_EQ(r->lock(r, A), hap_OK);  // B is not held
    // Release runs from the highest sequence down: A goes back first, then B fails because it is
    // not held. The failure does not take A again.
    EXPECT_EQ(r->varUnlock(r, 2, B, A), hap_fail);
    EXPECT_EQ(r->unlock(r, A), hap_fail);  // A (sequence 5) went back first
}

TEST_F(RlockTest, TooManyOrUnknownLocksTakeNothing) {
    // Carries the same resource number as P but lives at another address, so checking the number
    // alone would accept it.
    const Rlock_LockData stranger = {3, 2};  // resource 2 belongs to P
    EXPECT_EQ(r->varLock(r, 11, lockList[0], lockList[1], lockList[2], lockList[3], lockList[4], lockList[5],
                         lockList[6], lockList[7], lockList[8], lockList[9], lockList[10]),
              hap_fail);
    // The unknown lock stands between two good ones, so the whole list has to be checked before
    // the first take.
    EXPECT_EQ(r->varLock(r, 3, A, &stranger, B), hap_fail);
    // The cast matters: through a variable argument list a bare null need not arrive as a pointer.
    EXPECT_EQ(r->varLock(r, 2, A, static_cast<Rlock_Lock>(nullptr)), hap_fail);
    EXPECT_EQ(r->varLock(r, 0), hap_fail);
    // Only a held lock can be given back, so a failure for each of them shows that the refused
    // calls took nothing.
    for (int i = 0; i < kLocks; ++i) EXPECT_EQ(r->unlock(r, lockList[i]), hap_fail) << i;  // none held
    EXPECT_EQ(r->lock(r, &stranger), hap_fail);
    EXPECT_EQ(r->getSemaphore(r, &stranger), nullptr);
    EXPECT_EQ(r->varLock(r, 10, lockList[0], lockList[1], lockList[2], lockList[3], lockList[4], lockList[5],
                         lockList[6], lockList[7], lockList[8], lockList[9]),
              hap_OK);
    EXPECT_EQ(r->varUnlock(r, 10, lockList[0], lockList[1], lockList[2], lockList[3], lockList[4], lockList[5],
                           lockList[6], lockList[7], lockList[8], lockList[9]),
              hap_OK);
}

TEST_F(RlockTest, GeneratedTableHasOneDefaultLock) {
    Rlock_Handle d = rl_open(mm, inst_rl);
    ASSERT_NE(d, nullptr);
    // A single call may not name more locks than the table has, here one, even though taking the
    // same lock in two separate calls is allowed.
    EXPECT_EQ(d->varLock(d, 2, LOCK_default, LOCK_default), hap_fail);  // more than maxResources
    EXPECT_EQ(d->lock(d, A), hap_fail);                                   // not in this table

    Lock_Info list = {1, {&LOCK_default}};
    EXPECT_EQ(d->lockResources(d, &list), hap_OK);
    EXPECT_EQ(d->lockResources(d, nullptr), hap_fail);
    EXPECT_EQ(d->unlockResources(d, &list), hap_OK);
    EXPECT_EQ(d->unlockResources(d, &list), hap_fail);  // no longer held
    d->close(d);
}

TEST_F(RlockTest, NestedTakesMustAllBeGivenBack) {
    Rlock_Handle d = rl_open(mm, inst_rl);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->lock(d, LOCK_default), hap_OK);
    ASSERT_EQ(d->lock(d, LOCK_default), hap_OK);
    LockerArgs args{d, {LOCK_default}, 1};
    // The task gives the lock back itself, so it is free again when d is closed.
    args.release = true;
    ASSERT_NE(taskSpawn("tLocker", 100, 0, 8192, locker, reinterpret_cast<long>(&args)), ERROR);
    kernelRunUntilIdle();
    EXPECT_EQ(args.result, 1);
    // One of two takes is returned, so the lock still belongs to this task and the locker goes on
    // waiting.
    ASSERT_EQ(d->unlock(d, LOCK_default), hap_OK);
    kernelRunUntilIdle();
    EXPECT_EQ(args.result, 1);
    ASSERT_EQ(d->unlock(d, LOCK_default), hap_OK);
    kernelRunUntilIdle();
    EXPECT_EQ(args.result, hap_OK);
    d->close(d);
}

}  // namespace
