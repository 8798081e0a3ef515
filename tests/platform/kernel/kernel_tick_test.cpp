// The tick and tasks that compute without kernel calls, time-outs counted from
// the call, interrupts at the call and interrupt locks as part of a task's
// context.
#include "platform/kernel.h"
#include "platform/kernel_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#define TASK_ARGS long a1, long a2, long, long, long, long, long, long, long, long

namespace {

std::vector<std::string> trace;
SEM_ID sem;

void note(const std::string& s) { trace.push_back(s); }

struct Flag {
    bool* f;
    ~Flag() { *f = true; }
};

class KernelTick : public ::testing::Test {
protected:
    void SetUp() override {
        trace.clear();
        kernelInit(KernelClock::Virtual);
        sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    }
    void TearDown() override { kernelShutdown(); }
};

// ---- virtual clock: a task spinning on the tick -------------------------------------

uint32_t loopEndedAt;
int reads;

TEST_F(KernelTick, ASpinOnTheTickSeesEveryTickAtItsNextRead) {
    taskSpawn("tSpin", 50, 0, 4000, [](TASK_ARGS) {
        reads = 0;
        uint32_t now;
        while (++reads, (now = tickGet()) < 3) {
        }
        loopEndedAt = now;
        return 0;
    });
    kernelAdvance(5);
    EXPECT_EQ(loopEndedAt, 3u);
    EXPECT_EQ(reads, 4);   // the first read finds tick 0, each later one the next tick
    EXPECT_EQ(tickGet(), 5u);
}

std::atomic<long> spins;
uint32_t highWokeAt;
bool spinnerUnwound;

int spinForEver(TASK_ARGS) {
    Flag f{&spinnerUnwound};
    for (;;) {
        ++spins;
        tickGet();
    }
}

TEST_F(KernelTick, AReadyHigherTaskPreemptsASpinningTaskAtTheTick) {
    spins = 0;
    highWokeAt = 0;
    TASK_ID spinner = taskSpawn("tSpin", 100, 0, 4000, spinForEver);
    taskSpawn("tHigh", 10, 0, 4000, [](TASK_ARGS) {
        taskDelay(2);
        highWokeAt = tickGet();
        return 0;
    });
    kernelAdvance(5);
    EXPECT_EQ(highWokeAt, 2u);
    EXPECT_EQ(tickGet(), 5u);
    EXPECT_GT(spins.load(), 0);
    EXPECT_EQ(taskIdVerify(spinner), OK);   // preempted, not ended
}

TEST_F(KernelTick, RunUntilIdleReturnsWhileATaskSpinsAndDeleteEndsIt) {
    spinnerUnwound = false;
    TASK_ID spinner = taskSpawn("tSpin", 50, 0, 4000, spinForEver);
    kernelRunUntilIdle();
    EXPECT_EQ(tickGet(), 0u);
    EXPECT_FALSE(spinnerUnwound);
    EXPECT_EQ(taskDelete(spinner), OK);   // it unwinds at its next read of the tick
    EXPECT_TRUE(spinnerUnwound);
}

STATUS takeStatus;
int takeErrno;
uint32_t takeEnd;

TEST_F(KernelTick, ATimeoutCountsFromTheTickAtTheCall) {
    taskSpawn("tBusy", 50, 0, 4000, [](TASK_ARGS) {
        while (tickGet() < 4) {
        }
        takeStatus = semTake(sem, 3);
        takeErrno = errnoGet();
        takeEnd = tickGet();
        return 0;
    });
    kernelAdvance(10);
    EXPECT_EQ(takeStatus, ERROR);
    EXPECT_EQ(takeErrno, S_objLib_OBJ_TIMEOUT);
    EXPECT_EQ(takeEnd, 7u);
}

// An interrupt raised while a task computes is serviced before its next call.
std::atomic<bool> computing;

TEST_F(KernelTick, AnInterruptThatCameWhileATaskComputedIsServicedBeforeItsNextCall) {
    computing = false;
    taskSpawn("tBusy", 50, 0, 4000, [](TASK_ARGS) {
        computing = true;
        while (!kern::kernel().irqPending) {
        }
        note(semTake(sem, NO_WAIT) == OK ? "given before the take" : "not yet given");
        return 0;
    });
    std::thread device([] {
        while (!computing) {
        }
        intRaise([](long) { semGive(sem); }, 0);
    });
    kernelRunUntilIdle();
    device.join();
    EXPECT_EQ(trace, std::vector<std::string>{"given before the take"});
}

// ---- interrupt locks ------------------------------------------------------------------

bool handled;
WDOG_ID wd;
uint64_t wdFiredAt;

TEST_F(KernelTick, AnInterruptLockGoesWithItsTask) {
    wd = wdCreate();
    wdFiredAt = 0;
    taskSpawn("tLocker", 50, 0, 4000, [](TASK_ARGS) {
        int key = intLock();
        semTake(sem, WAIT_FOREVER);   // switched out with interrupts locked
        handled = false;
        intRaise([](long) { handled = true; }, 0);
        note(handled ? "ran under its lock" : "held by its lock");
        intUnlock(key);
        note(handled ? "ran at its unlock" : "lost");
        return 0;
    });
    kernelRunUntilIdle();
    // The others run with interrupts unlocked meanwhile.
    handled = false;
    intRaise([](long) { handled = true; }, 0);
    EXPECT_TRUE(handled);
    wdStart(wd, 2, [](long) { wdFiredAt = tickGet64(); }, 0);
    kernelAdvance(2);
    EXPECT_EQ(wdFiredAt, 2u);
    semGive(sem);
    kernelRunUntilIdle();
    EXPECT_EQ(trace, (std::vector<std::string>{"held by its lock", "ran at its unlock"}));
}

// ---- real clock ---------------------------------------------------------------------------

// ---- the tick routine ------------------------------------------------------------------

void tickRoutine(long) {
    note("t" + std::to_string(tickGet()) + (intContext() ? "" : " task") + (kernelCpuIdle() ? " idle" : " busy"));
}

// Every tick, even where no timer is due, in interrupt context after the
// tick's time-outs and watchdog routines: idle unless the tick made a task
// ready (tRoot's own time-out included).
TEST_F(KernelTick, TheTickRoutineSeesEveryTickAfterItsTimeoutsAndWatchdogs) {
    EXPECT_FALSE(kernelCpuIdle());   // outside interrupt context
    ASSERT_EQ(kernelTickRoutineSet(tickRoutine, 0), OK);
    taskSpawn("tWake", 50, 0, 4000, [](TASK_ARGS) {
        taskDelay(3);
        note("woke");
        return 0;
    });
    WDOG_ID wd = wdCreate();
    wdStart(wd, 4, [](long) { note("wd"); }, 0);
    taskDelay(5);
    kernelAdvance(1);
    std::vector<std::string> expected = {"t1 idle", "t2 idle", "t3 busy", "woke", "wd", "t4 idle", "t5 busy",
                                         "t6 idle"};
    EXPECT_EQ(trace, expected);
    ASSERT_EQ(kernelTickRoutineSet(nullptr, 0), OK);
    trace.clear();
    taskDelay(2);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(tickGet(), 8u);
}

TEST_F(KernelTick, TheTickRoutineEndsWithTheSession) {
    ASSERT_EQ(kernelTickRoutineSet(tickRoutine, 0), OK);
    kernelShutdown();
    EXPECT_EQ(kernelTickRoutineSet(tickRoutine, 0), ERROR);   // the kernel is not running
    kernelInit(KernelClock::Virtual);
    kernelAdvance(2);
    EXPECT_TRUE(trace.empty());
}

// The virtual clock's time base moves only with the ticks: a call asked
// between them is none.
TEST_F(KernelTick, ACallAskedBetweenTicksIsNoneOnTheVirtualClock) {
    ASSERT_EQ(kernelTickRoutineSet(tickRoutine, 0), OK);
    kernelTickRoutineAt(kernelTimeBase() + 25000);
    kernelAdvance(2);
    EXPECT_EQ(trace, (std::vector<std::string>{"t1 idle", "t2 idle"}));
}

std::atomic<bool> stopSpinning;
std::atomic<bool> spinnerRanWhenHighWoke;

// A task computes without kernel calls; a task of higher priority whose delay
// ends at a tick takes the CPU from it there.
// On the virtual clock a delay until a count of the time base ends at the
// first tick at or after it.
TEST_F(KernelTick, ADelayUntilATimeBaseEndsAtTheFirstTickAtOrAfterIt) {
    static std::vector<uint32_t> woke;
    woke.clear();
    taskSpawn("tUntil", 50, 0, 4000, [](TASK_ARGS) {
        for (uint64_t at : {1ull, 250000ull, 250001ull, 100ull}) {
            taskDelayUntil(at);
            woke.push_back(tickGet());
        }
        return 0;
    });
    kernelAdvance(5);
    EXPECT_EQ(woke, (std::vector<uint32_t>{1, 1, 2, 2}));
}

TEST(KernelTickRealClock, ATickPreemptsATaskThatComputes) {
    kernelInit(KernelClock::Real);
    stopSpinning = false;
    spinnerRanWhenHighWoke = false;
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    taskSpawn("tHigh", 10, 0, 4000, [](TASK_ARGS) {
        taskDelay(1);
        spinnerRanWhenHighWoke = !stopSpinning;
        semGive(sem);
        return 0;
    });
    taskSpawn("tSpin", 100, 0, 4000, [](TASK_ARGS) {
        while (!stopSpinning) {
        }
        return 0;
    });
    EXPECT_EQ(semTake(sem, WAIT_FOREVER), OK);
    stopSpinning = true;
    EXPECT_TRUE(spinnerRanWhenHighWoke);
    EXPECT_GE(tickGet(), 1u);
    kernelShutdown();
}

// Real clock: the routine asks for a call 1 ms on, twenty times.  None comes
// before the time base reaches the count asked, and a call between ticks
// serves it (a loaded host may serve some with the tick instead, but not
// all twenty).
std::atomic<uint64_t> askedAt, askedInTick;
std::atomic<int> served, servedBetweenTicks;
std::atomic<bool> tooEarly;

void askingRoutine(long) {
    const uint64_t now = kernelTimeBase(), tick = tickGet64();
    if (askedAt != 0) {
        if (now < askedAt) {
            if (tick == askedInTick) tooEarly = true;   // a tick's own call may come first
            return;
        }
        ++served;
        if (tick == askedInTick) ++servedBetweenTicks;
        askedAt = 0;
        if (served == 20) semGive(sem);
    }
    if (served < 20) {
        askedAt = now + 25000;
        askedInTick = tick;
        kernelTickRoutineAt(askedAt);
    }
}

TEST(KernelTickRealClock, ACallAskedBetweenTicksComesWhenTheTimeBaseReachesIt) {
    kernelInit(KernelClock::Real);
    askedAt = 0;
    served = servedBetweenTicks = 0;
    tooEarly = false;
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    ASSERT_EQ(kernelTickRoutineSet(askingRoutine, 0), OK);
    EXPECT_EQ(semTake(sem, 60 * sysClkRateGet()), OK);
    kernelTickRoutineSet(nullptr, 0);
    EXPECT_FALSE(tooEarly);
    EXPECT_GE(servedBetweenTicks, 1);
    kernelShutdown();
}

// A task that goes into host I/O while an interrupt raised by a host thread
// runs in the tick thread beside it (the kernel lock released) hands the CPU
// on at the end of that interrupt: a ready task runs while it waits outside.
std::atomic<int> stage;   // 1: the task computes, 2: the handler runs, 3: the task leaves the CPU
std::atomic<bool> lowerRan;
std::atomic<TASK_ID> leaving;

bool outsideTheCpu(TASK_ID tid) {
    kern::Kernel& k = kern::kernel();
    std::lock_guard<kern::KernelMutex> g(k.m);
    auto it = k.tasks.find(tid);
    return it != k.tasks.end() && it->second->outside;
}

void handlerBesideAComputingTask(long) {
    stage = 2;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((stage != 3 || !outsideTheCpu(leaving)) && std::chrono::steady_clock::now() < end) {
    }
}

TEST(KernelTickRealClock, ATaskThatLeavesTheCpuDuringAnInterruptElsewhereHandsItOn) {
    kernelInit(KernelClock::Real);
    stage = 0;
    lowerRan = false;
    leaving = 0;
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    static bool ranWhileOutside;
    taskSpawn("tLower", 150, 0, 4000, [](TASK_ARGS) {
        lowerRan = true;
        return 0;
    });
    leaving = taskSpawn("tOut", 100, 0, 4000, [](TASK_ARGS) {
        stage = 1;
        while (stage != 2) {
        }
        stage = 3;
        {
            KernelBlockingScope io;   // host I/O that ends when the lower task has run
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!lowerRan && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        }
        ranWhileOutside = lowerRan;
        semGive(sem);
        return 0;
    });
    std::thread raiser([] {
        while (stage != 1) std::this_thread::yield();
        intRaise(handlerBesideAComputingTask, 0);
    });
    EXPECT_EQ(semTake(sem, WAIT_FOREVER), OK);
    raiser.join();
    EXPECT_TRUE(ranWhileOutside);
    kernelShutdown();
}

}  // namespace
