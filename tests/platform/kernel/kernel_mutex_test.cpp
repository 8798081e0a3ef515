// Mutexes of the host kernel on the virtual clock: priority inheritance,
// deletion safety, time-outs, hand-over and owners that end.
#include "platform/kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#define TASK_ARGS long a1, long a2, long, long, long, long, long, long, long, long

namespace {

std::vector<std::string> trace;
SEM_ID mutexA, mutexB, gate, gate2;

void note(const std::string& s) { trace.push_back(s); }

int prioOf(TASK_ID t) {
    int p = -1;
    taskPriorityGet(t, &p);
    return p;
}

class KernelMutex : public ::testing::Test {
protected:
    void SetUp() override {
        trace.clear();
        kernelInit(KernelClock::Virtual);
        gate = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        gate2 = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    }
    void TearDown() override { kernelShutdown(); }
};

// ---- priority inheritance ---------------------------------------------------------

// A low task holds the mutex and waits at `gate`; a middle task waits at
// `gate2`; a high task pends on the mutex.  Both gates open at once: with
// inheritance the holder runs at the high task's priority, gives the mutex,
// and the high task runs before the middle one.
struct InversionCase {
    int options;
    int lowPrioWhileHighWaits;
    std::vector<std::string> order;
};

TEST_F(KernelMutex, InversionSafeHolderRunsAtTheWaitersPriorityUntilItGives) {
    const InversionCase cases[] = {
        {SEM_Q_PRIORITY | SEM_INVERSION_SAFE, 10, {"low works", "high has it", "mid", "low gave"}},
        {SEM_Q_PRIORITY, 100, {"mid", "low works", "high has it", "low gave"}},
    };
    for (const InversionCase& c : cases) {
        SCOPED_TRACE(c.options);
        trace.clear();
        mutexA = semMCreate(c.options);
        TASK_ID low = taskSpawn("tLow", 100, 0, 4000, [](TASK_ARGS) {
            semTake(mutexA, WAIT_FOREVER);
            semTake(gate, WAIT_FOREVER);
            note("low works");
            semGive(mutexA);
            note("low gave");
            return 0;
        });
        kernelRunUntilIdle();
        taskSpawn("tMid", 50, 0, 4000, [](TASK_ARGS) {
            semTake(gate2, WAIT_FOREVER);
            note("mid");
            return 0;
        });
        taskSpawn("tHigh", 10, 0, 4000, [](TASK_ARGS) {
            semTake(mutexA, WAIT_FOREVER);
            note("high has it");
            semGive(mutexA);
            return 0;
        });
        kernelRunUntilIdle();
        EXPECT_EQ(prioOf(low), c.lowPrioWhileHighWaits);
        semGive(gate);
        semGive(gate2);
        kernelRunUntilIdle();
        EXPECT_EQ(trace, c.order);
        semDelete(mutexA);
    }
}

TASK_ID lowTask, midTask;
std::vector<int> lowPrios;

// tLow holds A and B; tMid holds C and pends on A; tHigh pends on C.  The
// high priority reaches tLow through tMid, and tLow keeps it until it gives
// the last of its inversion-safe mutexes.
TEST_F(KernelMutex, InheritanceFollowsTheChainAndEndsWithTheLastMutexGiven) {
    constexpr int kSafe = SEM_Q_PRIORITY | SEM_INVERSION_SAFE;
    mutexA = semMCreate(kSafe);
    mutexB = semMCreate(kSafe);
    static SEM_ID mutexC;
    mutexC = semMCreate(kSafe);
    lowPrios.clear();
    lowTask = taskSpawn("tLow", 100, 0, 4000, [](TASK_ARGS) {
        semTake(mutexA, WAIT_FOREVER);
        semTake(mutexB, WAIT_FOREVER);
        semTake(gate, WAIT_FOREVER);
        lowPrios.push_back(prioOf(0));
        taskPrioritySet(0, 120);   // its own priority changes; the lent one stays
        lowPrios.push_back(prioOf(0));
        semGive(mutexA);           // to tMid, which waits: both at 10, tLow goes on
        lowPrios.push_back(prioOf(0));
        semGive(mutexB);
        lowPrios.push_back(prioOf(0));
        return 0;
    });
    kernelRunUntilIdle();
    midTask = taskSpawn("tMid", 60, 0, 4000, [](TASK_ARGS) {
        semTake(mutexC, WAIT_FOREVER);
        semTake(mutexA, WAIT_FOREVER);
        note("mid at " + std::to_string(prioOf(0)));
        semGive(mutexA);
        semGive(mutexC);
        note("mid back at " + std::to_string(prioOf(0)));
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_EQ(prioOf(lowTask), 60);
    taskSpawn("tHigh", 10, 0, 4000, [](TASK_ARGS) {
        semTake(mutexC, WAIT_FOREVER);
        note("high");
        semGive(mutexC);
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_EQ(prioOf(midTask), 10);
    EXPECT_EQ(prioOf(lowTask), 10);
    semGive(gate);
    kernelRunUntilIdle();
    EXPECT_EQ(lowPrios, (std::vector<int>{10, 10, 10, 120}));
    EXPECT_EQ(trace, (std::vector<std::string>{"mid at 10", "high", "mid back at 60"}));
}

// ---- deletion safety -----------------------------------------------------------------

TASK_ID victim;

// tDeleter deletes tVictim, which holds the mutex and waits at `gate`.
struct DeleteSafeCase {
    int options;
    std::vector<std::string> order;
};

TEST_F(KernelMutex, DeleteOfADeleteSafeHolderWaitsUntilItGives) {
    const DeleteSafeCase cases[] = {
        {SEM_Q_FIFO | SEM_DELETE_SAFE, {"victim gives", "deleted"}},
        {SEM_Q_FIFO, {"deleted"}},
    };
    for (const DeleteSafeCase& c : cases) {
        SCOPED_TRACE(c.options);
        trace.clear();
        mutexA = semMCreate(c.options);
        victim = taskSpawn("tVictim", 100, 0, 4000, [](TASK_ARGS) {
            semTake(mutexA, WAIT_FOREVER);
            semTake(gate, WAIT_FOREVER);
            note("victim gives");
            semGive(mutexA);
            note("victim after its give");
            return 0;
        });
        kernelRunUntilIdle();
        TASK_ID deleter = taskSpawn("tDeleter", 50, 0, 4000, [](TASK_ARGS) {
            if (taskDelete(victim) == OK) note("deleted");
            return 0;
        });
        kernelRunUntilIdle();
        semGive(gate);
        kernelRunUntilIdle();
        EXPECT_EQ(trace, c.order);
        EXPECT_EQ(taskIdVerify(victim), ERROR);
        EXPECT_EQ(taskIdVerify(deleter), ERROR);
        semDelete(mutexA);
        semTake(gate, NO_WAIT);
    }
}

TEST_F(KernelMutex, DeleteOfADeleteSafeHolderThatEndsByItselfSucceeds) {
    mutexA = semMCreate(SEM_Q_FIFO | SEM_DELETE_SAFE);
    victim = taskSpawn("tVictim", 100, 0, 4000, [](TASK_ARGS) {
        semTake(mutexA, WAIT_FOREVER);
        semTake(gate, WAIT_FOREVER);
        return 0;   // still holding it
    });
    kernelRunUntilIdle();
    taskSpawn("tDeleter", 50, 0, 4000, [](TASK_ARGS) {
        note(taskDelete(victim) == OK ? "delete ok" : "delete failed");
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_TRUE(trace.empty());
    semGive(gate);
    kernelRunUntilIdle();
    EXPECT_EQ(trace, std::vector<std::string>{"delete ok"});
}

// ---- time-outs, hand-over, owners that end ---------------------------------------------

STATUS takeStatus;
int takeErrno;
uint64_t takeEnd;

int timedTake(TASK_ARGS) {
    takeStatus = semTake(mutexA, (int)a1);
    takeErrno = errnoGet();
    takeEnd = tickGet64();
    if (takeStatus == OK) note(std::string(taskName(0)) + " owns it");
    return 0;
}

TEST_F(KernelMutex, TakeTimesOutAtItsTickWithTheTimeoutErrno) {
    mutexA = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    ASSERT_EQ(semTake(mutexA, NO_WAIT), OK);
    takeEnd = 0;
    taskSpawn("tWait", 50, 0, 4000, timedTake, 5);
    kernelAdvance(4);
    EXPECT_EQ(takeEnd, 0u);
    kernelAdvance(1);
    EXPECT_EQ(takeStatus, ERROR);
    EXPECT_EQ(takeErrno, S_objLib_OBJ_TIMEOUT);
    EXPECT_EQ(takeEnd, 5u);
    EXPECT_EQ(semGive(mutexA), OK);   // still ours
}

struct HandOverCase {
    int options;
    std::vector<std::string> order;
};

// Waiters arrive as p80, p30, p80b; each give hands the mutex on before the
// next task runs, so a task that asks later (tRoot) finds it taken.
TEST_F(KernelMutex, GiveHandsTheMutexToTheFirstWaiterInQueueOrder) {
    const HandOverCase cases[] = {
        {SEM_Q_FIFO, {"p80 owns it", "p30 owns it", "p80b owns it"}},
        {SEM_Q_PRIORITY, {"p30 owns it", "p80 owns it", "p80b owns it"}},
    };
    for (const HandOverCase& c : cases) {
        SCOPED_TRACE(c.options);
        trace.clear();
        mutexA = semMCreate(c.options);
        ASSERT_EQ(semTake(mutexA, NO_WAIT), OK);
        for (auto [name, prio] : {std::pair{"p80", 80}, {"p30", 30}, {"p80b", 80}}) {
            taskSpawn(name, prio, 0, 4000, [](TASK_ARGS) {
                timedTake(WAIT_FOREVER, 0, 0, 0, 0, 0, 0, 0, 0, 0);
                taskDelay(1);
                semGive(mutexA);
                return 0;
            });
            kernelRunUntilIdle();
        }
        EXPECT_EQ(semGive(mutexA), OK);
        EXPECT_EQ(semTake(mutexA, NO_WAIT), ERROR);   // handed over already
        EXPECT_EQ(errnoGet(), S_objLib_OBJ_UNAVAILABLE);
        kernelAdvance(3);
        EXPECT_EQ(trace, c.order);
        EXPECT_EQ(semTake(mutexA, NO_WAIT), OK);
        semDelete(mutexA);
    }
}

// A task that ends holding a mutex leaves it taken: waiters time out, nobody
// else can give it, deleting it fails the waiters.
TEST_F(KernelMutex, AMutexWhoseOwnerIsDeletedStaysTaken) {
    mutexA = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    TASK_ID owner = taskSpawn("tOwner", 50, 0, 4000, [](TASK_ARGS) {
        semTake(mutexA, WAIT_FOREVER);
        semTake(gate, WAIT_FOREVER);
        return 0;
    });
    kernelRunUntilIdle();
    ASSERT_EQ(taskDelete(owner), OK);
    taskSpawn("tWait", 60, 0, 4000, timedTake, 3);
    kernelAdvance(3);
    EXPECT_EQ(takeStatus, ERROR);
    EXPECT_EQ(takeErrno, S_objLib_OBJ_TIMEOUT);
    EXPECT_EQ(semGive(mutexA), ERROR);
    EXPECT_EQ(errnoGet(), S_semLib_INVALID_OPERATION);
    taskSpawn("tWait2", 60, 0, 4000, timedTake, WAIT_FOREVER);
    kernelRunUntilIdle();
    EXPECT_EQ(semDelete(mutexA), OK);
    kernelRunUntilIdle();
    EXPECT_EQ(takeStatus, ERROR);
    EXPECT_EQ(takeErrno, S_objLib_OBJ_DELETED);
    EXPECT_TRUE(trace.empty());
}

}  // namespace
