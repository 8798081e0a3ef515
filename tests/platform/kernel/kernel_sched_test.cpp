// Scheduling, tasks, events, time and host I/O of the host kernel, on the
// virtual clock (and the shutdown of a real-clock kernel).
#include "platform/kernel.h"
#include "platform/kernel_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

#define TASK_ARGS long a1, long a2, long, long, long, long, long, long, long, long

namespace {

std::vector<std::string> trace;
SEM_ID sem;
MSG_Q_ID msgq;

void note(const std::string& s) { trace.push_back(s); }

class Kernel : public ::testing::Test {
protected:
    void SetUp() override {
        trace.clear();
        kernelInit(KernelClock::Virtual);
    }
    void TearDown() override { kernelShutdown(); }
};

int takeAndNote(TASK_ARGS) {
    semTake(sem, WAIT_FOREVER);
    note(reinterpret_cast<const char*>(a1));
    return 0;
}

TEST_F(Kernel, GiveToHigherPriorityRunsItBeforeTheGiverGoesOn) {
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    taskSpawn("tHigh", 10, 0, 4000, takeAndNote, (long)"high");
    kernelRunUntilIdle();
    taskSpawn("tLow", 100, 0, 4000, [](TASK_ARGS) {
        note("low before");
        semGive(sem);
        note("low after");
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_EQ(trace, (std::vector<std::string>{"low before", "high", "low after"}));
}

TEST_F(Kernel, EqualPrioritiesRunFifoAndYieldRotates) {
    for (const char* n : {"a", "b", "c"})
        taskSpawn(n, 50, 0, 4000, [](TASK_ARGS) {
            std::string n = taskName(0);
            note(n + "1");
            taskDelay(0);
            note(n + "2");
            return 0;
        });
    kernelRunUntilIdle();
    EXPECT_EQ(trace, (std::vector<std::string>{"a1", "b1", "c1", "a2", "b2", "c2"}));
}

TEST_F(Kernel, TaskLockHoldsOffAReadyHigherPriorityTask) {
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    taskSpawn("tHigh", 10, 0, 4000, takeAndNote, (long)"high");
    kernelRunUntilIdle();
    taskSpawn("tLow", 100, 0, 4000, [](TASK_ARGS) {
        taskLock();
        semGive(sem);
        taskDelay(0);
        note("low locked");
        taskUnlock();
        note("low unlocked");
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_EQ(trace, (std::vector<std::string>{"low locked", "high", "low unlocked"}));
}

TEST_F(Kernel, SpawnOfHigherPriorityPreemptsAndPrioritySetReorders) {
    taskSpawn("tMid", 50, 0, 4000, [](TASK_ARGS) {
        note("mid start");
        taskSpawn("tTop", 20, 0, 4000, [](TASK_ARGS) {
            note("top");
            return 0;
        });
        TASK_ID low = taskSpawn("tLow", 60, 0, 4000, [](TASK_ARGS) {
            note("low");
            return 0;
        });
        note("mid spawned");
        taskPrioritySet(low, 40);
        note("mid end");
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_EQ(trace, (std::vector<std::string>{"mid start", "top", "mid spawned", "low", "mid end"}));
}

// Every timed wait of a task ends exactly at its tick.
struct TimedWait {
    const char* name;
    int (*wait)();   // returns the wait's status
    STATUS expected;
};

uint64_t endTick;
STATUS endStatus;
int (*waitUnderTest)();

const TimedWait kTimedWaits[] = {
    {"semTake", [] { return semTake(sem, 10); }, ERROR},
    {"msgQReceive",
     [] {
         char b[8];
         return msgQReceive(msgq, b, sizeof b, 10) == ERROR ? ERROR : OK;
     },
     ERROR},
    {"eventReceive",
     [] {
         uint32_t got;
         return eventReceive(0x1, EVENTS_WAIT_ANY, 10, &got);
     },
     ERROR},
    {"taskDelay", [] { return taskDelay(10); }, OK},
};

TEST_F(Kernel, TimedWaitsEndExactlyAtTheirTick) {
    for (const TimedWait& w : kTimedWaits) {
        SCOPED_TRACE(w.name);
        sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        msgq = msgQCreate(2, 8, MSG_Q_FIFO);
        waitUnderTest = w.wait;
        endTick = 0;
        uint64_t start = tickGet64();
        TASK_ID t = taskSpawn("tWait", 50, 0, 4000, [](TASK_ARGS) {
            endStatus = waitUnderTest();
            endTick = tickGet64();
            return 0;
        });
        kernelAdvance(9);
        EXPECT_EQ(taskIdVerify(t), OK);
        EXPECT_EQ(endTick, 0u);
        kernelAdvance(1);
        EXPECT_EQ(endTick, start + 10);
        EXPECT_EQ(endStatus, w.expected);
        EXPECT_EQ(taskIdVerify(t), ERROR);
        semDelete(sem);
        msgQDelete(msgq);
    }
}

// Time-outs that end at one tick wake their tasks in the order their waits
// began, whatever their lengths; a wait that ended early leaves no time-out
// behind to end a later wait.
TEST_F(Kernel, TimeoutsOfOneTickWakeInTheOrderTheirWaitsBegan) {
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    struct Waiter {
        const char* name;
        int startTick;
        int timeout;
    };
    static constexpr Waiter kWaiters[] = {{"long", 0, 6}, {"short", 4, 2}, {"middle", 2, 4}};
    for (const Waiter& w : kWaiters)
        taskSpawn(w.name, 50, 0, 4000, [](TASK_ARGS) {
            const Waiter& me = kWaiters[a1];
            taskDelay(me.startTick);
            semTake(sem, me.timeout);   // all end at tick 6
            note(std::string(me.name) + "@" + std::to_string(tickGet64()));
            return 0;
        }, long(&w - kWaiters));
    taskSpawn("early", 50, 0, 4000, [](TASK_ARGS) {
        SEM_ID own = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        taskSpawn("giver", 50, 0, 4000, [](TASK_ARGS) {
            taskDelay(1);
            semGive(reinterpret_cast<SEM_ID>(a1));
            return 0;
        }, reinterpret_cast<long>(own));
        for (const auto& [what, timeout] : {std::pair{"early", 3}, std::pair{"early again", 8}}) {
            const bool given = semTake(own, timeout) == OK;
            note(std::string(what) + (given ? " given@" : " timed out@") + std::to_string(tickGet64()));
        }
        semDelete(own);
        return 0;
    });
    kernelAdvance(10);
    EXPECT_EQ(trace, (std::vector<std::string>{"early given@1", "long@6", "middle@6", "short@6",
                                               "early again timed out@9"}));
    semDelete(sem);
}

TEST_F(Kernel, RootTimedWaitsMoveTheVirtualClock) {
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    taskSpawn("tTick3", 50, 0, 4000, [](TASK_ARGS) {
        taskDelay(3);
        note("t3 at " + std::to_string(tickGet()));
        return 0;
    });
    EXPECT_EQ(semTake(sem, 10), ERROR);
    EXPECT_EQ(tickGet(), 10u);
    EXPECT_EQ(taskDelay(5), OK);
    EXPECT_EQ(tickGet(), 15u);
    EXPECT_EQ(trace, (std::vector<std::string>{"t3 at 3"}));
    EXPECT_EQ(kernelTimeBase(), 15u * 250000u);
}

TEST_F(Kernel, RootWaitingForeverWithNothingToRunAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
            semTake(sem, WAIT_FOREVER);
        },
        "tRoot waits for ever");
}

// ---- events -----------------------------------------------------------------------

struct EventCase {
    const char* name;
    uint32_t pending, wanted;
    int options;
    STATUS status;
    uint32_t received, left;
};

const EventCase kEventCases[] = {
    {"any, keep unwanted", 0x5, 0x6, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, OK, 0x4, 0x1},
    {"all met", 0x7, 0x3, EVENTS_WAIT_ALL | EVENTS_KEEP_UNWANTED, OK, 0x3, 0x4},
    {"all not met", 0x5, 0x3, EVENTS_WAIT_ALL | EVENTS_KEEP_UNWANTED, ERROR, 0x1, 0x5},
    {"any clears the rest", 0x5, 0x4, EVENTS_WAIT_ANY, OK, 0x4, 0x0},
    {"return all", 0x5, 0x4, EVENTS_WAIT_ANY | EVENTS_RETURN_ALL | EVENTS_KEEP_UNWANTED, OK, 0x5, 0x1},
    {"fetch", 0x5, 0x2, EVENTS_FETCH, OK, 0x5, 0x5},
};

TEST_F(Kernel, EventReceiveOptions) {
    for (const EventCase& c : kEventCases) {
        SCOPED_TRACE(c.name);
        eventClear();
        eventSend(0, c.pending);
        uint32_t got = 0xdead;
        EXPECT_EQ(eventReceive(c.wanted, c.options, NO_WAIT, &got), c.status);
        EXPECT_EQ(got, c.received);
        uint32_t left = 0;
        eventReceive(0, EVENTS_FETCH, NO_WAIT, &left);
        EXPECT_EQ(left, c.left);
    }
}

uint32_t waitedEvents;

TEST_F(Kernel, EventsOutsideTheMaskStayPendingAndDoNotWake) {
    TASK_ID t = taskSpawn("tEv", 50, 0, 4000, [](TASK_ARGS) {
        eventReceive(0x2, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, WAIT_FOREVER, &waitedEvents);
        note("woken");
        uint32_t rest = 0;
        eventReceive(0x5, EVENTS_WAIT_ALL | EVENTS_KEEP_UNWANTED, NO_WAIT, &rest);
        note("rest " + std::to_string(rest));
        return 0;
    });
    kernelRunUntilIdle();
    eventSend(t, 0x5);
    kernelRunUntilIdle();
    EXPECT_TRUE(trace.empty());
    eventSend(t, 0x2);
    kernelRunUntilIdle();
    EXPECT_EQ(waitedEvents, 0x2u);
    EXPECT_EQ(trace, (std::vector<std::string>{"woken", "rest 5"}));
}

TASK_ID eventTarget;
WDOG_ID eventWd;

TEST_F(Kernel, EventsSentFromInterruptsWakeTheWaitingTask) {
    eventTarget = taskSpawn("tEv", 50, 0, 4000, [](TASK_ARGS) {
        eventReceive(0x3, EVENTS_WAIT_ALL, WAIT_FOREVER, &waitedEvents);
        note("woken at " + std::to_string(tickGet()));
        return 0;
    });
    kernelRunUntilIdle();
    intRaise([](long) {
        EXPECT_EQ(eventSend(0, 0x1), ERROR);   // no task of its own
        EXPECT_EQ(eventSend(eventTarget, 0x1), OK);
    }, 0);
    kernelRunUntilIdle();
    EXPECT_TRUE(trace.empty());
    eventWd = wdCreate();
    wdStart(eventWd, 2, [](long) { eventSend(eventTarget, 0x2); }, 0);
    kernelAdvance(2);
    EXPECT_EQ(waitedEvents, 0x3u);
    EXPECT_EQ(trace, std::vector<std::string>{"woken at 2"});
}

// ---- task control -------------------------------------------------------------------

int counter;

TEST_F(Kernel, SuspendAndResume) {
    counter = 0;
    TASK_ID t = taskSpawn("tCount", 50, 0, 4000, [](TASK_ARGS) {
        for (;;) {
            ++counter;
            taskDelay(1);
        }
        return 0;
    });
    kernelAdvance(3);
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(taskSuspend(t), OK);
    EXPECT_TRUE(taskIsSuspended(t));
    kernelAdvance(5);
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(taskResume(t), OK);   // its delay ran out meanwhile: it runs at once
    kernelAdvance(2);
    EXPECT_EQ(counter, 7);
}

struct Flag {
    bool* f;
    ~Flag() { *f = true; }
};
bool unwound;

TEST_F(Kernel, DeleteEndsABlockedTaskAndUnwindsIt) {
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    unwound = false;
    TASK_ID t = taskSpawn("tVictim", 50, 0, 4000, [](TASK_ARGS) {
        Flag f{&unwound};
        semTake(sem, WAIT_FOREVER);
        note("not reached");
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_EQ(taskNameToId("tVictim"), t);
    EXPECT_EQ(taskDelete(t), OK);
    EXPECT_TRUE(unwound);
    EXPECT_EQ(taskIdVerify(t), ERROR);
    EXPECT_EQ(taskNameToId("tVictim"), ERROR);
    EXPECT_EQ(semGive(sem), OK);   // nobody waits any more
    kernelRunUntilIdle();
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(taskDelete(t), ERROR);
}

TEST_F(Kernel, ExitStatusIsKept) {
    TASK_ID a = taskSpawn("tExit", 50, 0, 4000, [](TASK_ARGS) {
        taskExit(7);
        return 0;
    });
    TASK_ID b = taskSpawn("tRet", 50, 0, 4000, [](TASK_ARGS) { return 3; });
    EXPECT_EQ(taskExitStatus(a), -1);
    kernelRunUntilIdle();
    EXPECT_EQ(taskExitStatus(a), 7);
    EXPECT_EQ(taskExitStatus(b), 3);
}

TEST_F(Kernel, TaskAttributes) {
    TASK_ID t = taskSpawn("tAttr", 77, VX_FP_TASK, 3000, [](TASK_ARGS) { return 0; });
    int prio = 0;
    EXPECT_EQ(taskPriorityGet(t, &prio), OK);
    EXPECT_EQ(prio, 77);
    EXPECT_STREQ(taskName(t), "tAttr");
    EXPECT_EQ(taskNameToId("tAttr"), t);
    int options = 0;
    EXPECT_EQ(taskOptionsGet(t, &options), OK);
    EXPECT_EQ(options, VX_FP_TASK);
    EXPECT_EQ(taskStackSizeGet(t), 3000);
    EXPECT_EQ(taskSpawn("tBad", 256, 0, 3000, [](TASK_ARGS) { return 0; }), ERROR);
    EXPECT_EQ(taskPrioritySet(t, -1), ERROR);
    EXPECT_EQ(taskName(12345), nullptr);
    EXPECT_EQ(taskUnlock(), ERROR);
}

std::vector<std::string> refusals;
void recordRefusal(const char* call) { refusals.push_back(call); }

// A call an interrupt handler may not make fails in the handler's own errno
// and is reported by name.
TEST_F(Kernel, ErrnoBelongsToItsTaskAndInterruptsLeaveItAlone) {
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    errnoSet(11);
    taskSpawn("tOther", 50, 0, 4000, [](TASK_ARGS) {
        errnoSet(22);
        semTake(sem, WAIT_FOREVER);
        note("other " + std::to_string(errnoGet()));
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_EQ(errnoGet(), 11);
    refusals.clear();
    KernelRefusalReport before = kernelSetInterruptRefusalReport(recordRefusal);
    intRaise([](long) { semTake(sem, NO_WAIT); }, 0);   // fails, in the handler's own errno
    kernelSetInterruptRefusalReport(before);
    EXPECT_EQ(errnoGet(), 11);
    EXPECT_EQ(refusals, std::vector<std::string>{"semTake"});
    semGive(sem);
    kernelRunUntilIdle();
    EXPECT_EQ(trace, std::vector<std::string>{"other 22"});
}

// ---- host I/O and host threads ------------------------------------------------------

int pipeFds[2];
bool readerDone;

TEST_F(Kernel, BlockingScopeLetsOtherTasksRun) {
    ASSERT_EQ(pipe(pipeFds), 0);
    readerDone = false;
    taskSpawn("tReader", 10, 0, 4000, [](TASK_ARGS) {
        char c = 0;
        {
            KernelBlockingScope io;
            EXPECT_EQ(read(pipeFds[0], &c, 1), 1);
        }
        note(std::string("read ") + c);
        readerDone = true;
        return 0;
    });
    taskSpawn("tWriter", 100, 0, 4000, [](TASK_ARGS) {
        note("writer");
        EXPECT_EQ(write(pipeFds[1], "x", 1), 1);
        return 0;
    });
    EXPECT_TRUE(kernelRunUntil([] { return readerDone; }));
    EXPECT_EQ(trace, (std::vector<std::string>{"writer", "read x"}));
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// A bounded host call (a file-system call) is work, not a wait: neither the
// clock nor kernelAdvance moves on while a task is in one, however slow the
// host is (a host thread's late write stands for a slow disk).
TEST_F(Kernel, ABoundedHostCallHoldsTheClock) {
    ASSERT_EQ(pipe(pipeFds), 0);
    static uint64_t entered, left;
    readerDone = false;
    taskSpawn("tFile", 10, 0, 4000, [](TASK_ARGS) {
        entered = tickGet64();
        char c = 0;
        {
            KernelBlockingScope io(HostCall::Bounded);
            EXPECT_EQ(read(pipeFds[0], &c, 1), 1);
        }
        left = tickGet64();
        readerDone = true;
        return 0;
    });
    std::thread disk([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(write(pipeFds[1], "x", 1), 1);
    });
    kernelAdvance(50);
    disk.join();
    EXPECT_TRUE(readerDone);
    EXPECT_EQ(left, entered);
    EXPECT_EQ(tickGet64(), entered + 50);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// The deleter may free what the task used as soon as taskDelete returns.
TEST_F(Kernel, DeleteOfATaskInHostIoReturnsOnceItHasUnwound) {
    ASSERT_EQ(pipe(pipeFds), 0);
    unwound = false;
    TASK_ID t = taskSpawn("tStuck", 50, 0, 4000, [](TASK_ARGS) {
        Flag f{&unwound};
        char c;
        for (;;) {   // retries after EINTR, one scope a call
            KernelBlockingScope io;
            if (read(pipeFds[0], &c, 1) == 1) break;
        }
        note("not reached");
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_EQ(taskDelete(t), OK);
    EXPECT_TRUE(unwound);
    EXPECT_EQ(taskIdVerify(t), ERROR);
    close(pipeFds[0]);
    close(pipeFds[1]);
    kernelRunUntilIdle();
    EXPECT_TRUE(trace.empty());
}

// A host call that retries inside one scope never comes back: taskDelete
// gives up after its grace, and the task ends when the call returns.
TEST_F(Kernel, DeleteGivesUpOnATaskThatStaysInHostIo) {
    ASSERT_EQ(pipe(pipeFds), 0);
    unwound = false;
    TASK_ID t = taskSpawn("tDeaf", 50, 0, 4000, [](TASK_ARGS) {
        Flag f{&unwound};
        char c;
        KernelBlockingScope io;
        while (read(pipeFds[0], &c, 1) != 1) {
        }
        return 0;
    });
    kernelRunUntilIdle();
    kern::kernel().deleteGrace = std::chrono::milliseconds(50);
    errnoSet(0);
    EXPECT_EQ(taskDelete(t), ERROR);
    EXPECT_EQ(errnoGet(), S_objLib_OBJ_TIMEOUT);
    EXPECT_FALSE(unwound);
    EXPECT_EQ(taskIdVerify(t), ERROR);   // deleted all the same
    EXPECT_EQ(write(pipeFds[1], "x", 1), 1);
    EXPECT_TRUE(kernelRunUntil([] { return unwound; }));
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// A destructor that makes kernel calls while its task is deleted: in a
// KernelNoUnwindScope, while another exception flies, deleting an object or
// releasing what it holds (a lock guard's give, a task lock, a block: which
// destructors do).  The unwind may not leave the destructor (it would end the
// program); the destructor finishes, and the task unwinds at its next kernel
// call.
enum class InDestructor { NoUnwindScope, ExceptionFlies, DeletesAnObject, Releases };
InDestructor inDestructor;
void* heldBlock;
void release() {
    {
        KernelNoUnwindScope noUnwind;
        taskLock();
    }
    taskUnlock();
    if (memPartFree(memSysPartId(), heldBlock) == OK) note("freed");
    semGive(sem);
}
struct ReadThenRelease {
    ~ReadThenRelease() {
        std::optional<KernelNoUnwindScope> noUnwind;
        if (inDestructor != InDestructor::ExceptionFlies) noUnwind.emplace();
        char c;
        {
            KernelBlockingScope io;
            if (read(pipeFds[0], &c, 1) == 1) note("read");   // EINTR once deleted
        }
        // Deleting an object needs no scope: the deletion is the first
        // kernel call where the deleted task could unwind.
        if (inDestructor == InDestructor::DeletesAnObject || inDestructor == InDestructor::Releases)
            noUnwind.reset();
        if (inDestructor == InDestructor::DeletesAnObject)
            semDelete(sem);
        else if (inDestructor == InDestructor::Releases)
            release();
        else
            semGive(sem);
        note("destructor done");
    }
};

void deleteWhileInADestructor(InDestructor what) {
    ASSERT_EQ(pipe(pipeFds), 0);
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    inDestructor = what;
    heldBlock = memPartAlloc(memSysPartId(), 64);
    unwound = false;
    TASK_ID t = taskSpawn("tGuard", 50, 0, 4000, [](TASK_ARGS) {
        Flag f{&unwound};
        try {
            ReadThenRelease g;
            if (inDestructor == InDestructor::ExceptionFlies) throw std::runtime_error("a fault of the task's own");
        } catch (const std::runtime_error&) {
            note("caught");
        }
        note("after the destructor");
        semTake(sem, WAIT_FOREVER);
        note("not reached");
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_EQ(taskDelete(t), OK);
    EXPECT_TRUE(unwound);
    EXPECT_EQ(taskIdVerify(t), ERROR);
    std::vector<std::string> want{"destructor done", "after the destructor"};
    if (what == InDestructor::ExceptionFlies) want.insert(want.begin() + 1, "caught");
    if (what == InDestructor::Releases) want.insert(want.begin(), "freed");
    else memPartFree(memSysPartId(), heldBlock);
    EXPECT_EQ(trace, want);
    if (what != InDestructor::DeletesAnObject) {
        EXPECT_EQ(semTake(sem, NO_WAIT), OK) << "the unwinding task took the semaphore";
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST_F(Kernel, DeleteInANoUnwindScopeUnwindsAtTheNextKernelCall) {
    deleteWhileInADestructor(InDestructor::NoUnwindScope);
}

TEST_F(Kernel, DeleteWhileAnExceptionFliesUnwindsAtTheNextKernelCall) {
    deleteWhileInADestructor(InDestructor::ExceptionFlies);
}

TEST_F(Kernel, DeleteInAnObjectDeletionUnwindsAtTheNextKernelCall) {
    deleteWhileInADestructor(InDestructor::DeletesAnObject);
}

TEST_F(Kernel, DeleteInADestructorThatReleasesUnwindsAtTheNextKernelCall) {
    deleteWhileInADestructor(InDestructor::Releases);
}

// A destructor's kernel call outside a KernelNoUnwindScope, made by a task
// that must end, cannot unwind the destructor: the program ends, and says
// which task did it.
struct DelaysWhenDeleted {
    ~DelaysWhenDeleted() {
        {
            KernelNoUnwindScope noUnwind;
            KernelBlockingScope io;
            char c;
            if (read(pipeFds[0], &c, 1) == 1) note("read");   // EINTR once deleted
        }
        taskDelay(1);
    }
};

TEST_F(Kernel, ATaskEndThrownOutOfADestructorNamesTheTask) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            if (pipe(pipeFds) != 0) std::abort();
            TASK_ID t = taskSpawn("tNoScope", 50, 0, 4000, [](TASK_ARGS) {
                DelaysWhenDeleted d;
                return 0;
            });
            kernelRunUntilIdle();
            taskDelete(t);
        },
        "kernel: task tNoScope ended through a frame that may not throw");
}

// A task deleting itself where it cannot unwind ends at its next kernel call.
TEST_F(Kernel, SelfDeleteInANoUnwindScopeEndsTheTaskAtItsNextKernelCall) {
    unwound = false;
    TASK_ID t = taskSpawn("tSelf", 50, 0, 4000, [](TASK_ARGS) {
        Flag f{&unwound};
        {
            KernelNoUnwindScope noUnwind;
            if (taskDelete(0) == OK) note("deleted");
        }
        taskDelay(1);
        note("not reached");
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_TRUE(unwound);
    EXPECT_EQ(taskIdVerify(t), ERROR);
    EXPECT_EQ(trace, (std::vector<std::string>{"deleted"}));
}

std::atomic<int> rounds;

TEST_F(Kernel, RunUntilLooksAgainAfterEveryReturnFromHostIo) {
    ASSERT_EQ(pipe(pipeFds), 0);
    rounds = 0;
    // Counts the bytes it reads; back in host I/O at once after each.
    TASK_ID counter = taskSpawn("tCounter", 50, 0, 4000, [](TASK_ARGS) {
        for (;;) {
            char c;
            ssize_t n;
            {
                KernelBlockingScope io;
                n = read(pipeFds[0], &c, 1);
            }
            if (n != 1) return 0;
            ++rounds;
        }
    });
    kernelRunUntilIdle();
    // Every look sends the next byte once the last one is counted: the
    // rounds all get through only if each return is looked at.
    constexpr int kRounds = 20;
    int sent = 0;
    EXPECT_TRUE(kernelRunUntil([&] {
        if (rounds == sent && sent < kRounds) sent += (int)write(pipeFds[1], "x", 1);
        return rounds == kRounds;
    }));
    close(pipeFds[1]);
    EXPECT_TRUE(kernelRunUntil([counter] { return taskIdVerify(counter) == ERROR; }));
    close(pipeFds[0]);
}

void giveFromInterrupt(long s) {
    EXPECT_TRUE(intContext());
    semGive(reinterpret_cast<SEM_ID>(s));
}

TEST_F(Kernel, InterruptFromAHostThreadWakesTheRoot) {
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    std::thread device([] { intRaise(giveFromInterrupt, reinterpret_cast<long>(sem)); });
    EXPECT_EQ(semTake(sem, WAIT_FOREVER), OK);
    device.join();
    EXPECT_FALSE(intContext());
}

bool handled;

TEST_F(Kernel, InterruptFromATaskRunsAtOnceUnlessInterruptsAreLocked) {
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    taskSpawn("tHigh", 10, 0, 4000, takeAndNote, (long)"high");
    kernelRunUntilIdle();
    taskSpawn("tDriver", 100, 0, 4000, [](TASK_ARGS) {
        handled = false;
        int key = intLock();
        intRaise([](long) { handled = true; }, 0);
        note(handled ? "ran under lock" : "held");
        intUnlock(key);
        note(handled ? "ran at unlock" : "lost");
        intRaise(giveFromInterrupt, reinterpret_cast<long>(sem));
        note("driver after raise");
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_EQ(trace, (std::vector<std::string>{"held", "ran at unlock", "high", "driver after raise"}));
}

TEST_F(Kernel, HostThreadIsAdoptedAsTask) {
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    TASK_ID id = 0;
    std::thread helper([&] {
        id = taskIdSelf();
        semGive(sem);
    });
    EXPECT_EQ(semTake(sem, WAIT_FOREVER), OK);
    helper.join();
    EXPECT_NE(id, 0);
    EXPECT_NE(id, taskIdSelf());
}

// A take that finds the mutex free and a give that hands it to nobody are
// switch points too: a host thread's call waits for the CPU at the spinning
// task's next one, and the task that call wakes preempts the spinner.
std::atomic<bool> spinning, highRan;
long spins;
constexpr long kSpinGuard = 50000000;   // ends the spin if no switch comes (a guard, not a timing)

TEST_F(Kernel, UncontendedTakeAndGiveAreSwitchPoints) {
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    static SEM_ID own;
    own = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    spinning = highRan = false;
    spins = 0;
    taskSpawn("tHigh", 10, 0, 4000, [](TASK_ARGS) {
        semTake(sem, WAIT_FOREVER);
        highRan = true;
        return 0;
    });
    kernelRunUntilIdle();
    taskSpawn("tSpin", 100, 0, 4000, [](TASK_ARGS) {
        spinning = true;
        while (!highRan && spins < kSpinGuard) {
            semTake(own, WAIT_FOREVER);
            semGive(own);
            ++spins;
        }
        return 0;
    });
    std::thread helper([] {
        while (!spinning) std::this_thread::yield();
        semGive(sem);
    });
    kernelRunUntil([] { return highRan.load(); });
    helper.join();
    kernelRunUntilIdle();
    EXPECT_TRUE(highRan);
    EXPECT_LT(spins, kSpinGuard) << "the spinner kept the CPU through its takes and gives";
}

// ---- real clock ---------------------------------------------------------------------

// The tick thread has a tick waiting for the running task's next switch point
// when that task, tRoot, shuts the kernel down.
TEST(KernelRealClock, ShutdownWhileATickWaitsForTheRunningTask) {
    kernelInit(KernelClock::Real);
    wdStart(wdCreate(), 1, [](long) {}, 0);   // the next tick is wanted
    intLock();   // holding the CPU with interrupts locked: the tick stays pending
    while (!kern::kernel().irqPending) {
    }
    kernelShutdown();
    EXPECT_FALSE(kernelRunning());
}

}  // namespace

// A task restarting itself unwinds its stack and runs its entry again with
// its spawn arguments and fresh locals, keeping its id and name; it can
// still be deleted while it waits after the restart.
TEST_F(Kernel, RestartRunsTheEntryAgainWithFreshLocals) {
    struct Guard {
        ~Guard() { note("unwound"); }
    };
    TASK_ID t = taskSpawn("tRestart", 50, 0, 4000, [](TASK_ARGS) {
        int local = 0;   // counts within one run of the entry
        Guard g;
        note("entry " + std::to_string(a1) + " local " + std::to_string(local));
        ++local;
        uint32_t got = 0;
        eventReceive(0x1 | 0x2, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, WAIT_FOREVER, &got);
        note("got " + std::to_string(got));
        if (got & 0x2) taskRestart(0);
        return 0;
    }, 42);
    kernelRunUntilIdle();
    EXPECT_EQ(eventSend(t, 0x2), OK);
    kernelRunUntilIdle();
    EXPECT_EQ(taskIdVerify(t), OK);
    EXPECT_EQ(taskName(t), std::string("tRestart"));
    EXPECT_EQ(taskExitStatus(t), -1);
    EXPECT_EQ(trace, (std::vector<std::string>{"entry 42 local 0", "got 2", "unwound", "entry 42 local 0"}));
    EXPECT_EQ(taskDelete(t), OK);
    EXPECT_EQ(trace.back(), "unwound");
}

TEST_F(Kernel, RestartOfAnotherTaskOrFromTheRootFails) {
    TASK_ID t = taskSpawn("tIdle", 50, 0, 4000, [](TASK_ARGS) {
        taskSuspend(0);
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_EQ(taskRestart(t), ERROR);   // tRoot is no spawned task
    EXPECT_EQ(errnoGet(), S_objLib_OBJ_ID_ERROR);
    static TASK_ID other;
    static STATUS result;
    static int err;
    other = t;
    taskSpawn("tAsker", 50, 0, 4000, [](TASK_ARGS) {
        result = taskRestart(other);
        err = errnoGet();
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_EQ(result, ERROR);
    EXPECT_EQ(err, EINVAL);
}
