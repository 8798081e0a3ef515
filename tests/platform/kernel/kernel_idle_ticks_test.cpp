// Ticks that nothing wants pass unannounced on the real and the simulated
// clock while the tick routine rests: time-outs still end at their exact
// tick, whoever looks at the tick from outside sees the tick of now, and a
// woken routine sees every tick again from the next one on.
#include "platform/kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#define TASK_ARGS long, long, long, long, long, long, long, long, long, long

namespace {

constexpr uint64_t kTbPerTick = 250000;   // 25 MHz at 100 ticks a second

SEM_ID done;
SEM_ID outside;
std::mutex routineLock;   // guards routineTicks
std::vector<uint64_t> routineTicks;

// Records the tick of each call; rests at its first.
void restingRoutine(long) {
    std::lock_guard<std::mutex> g(routineLock);
    routineTicks.push_back(tickGet64());
    if (routineTicks.size() == 1) kernelTickRoutineRest();
}

std::vector<uint64_t> routineTicksSince(uint64_t tick) {
    std::lock_guard<std::mutex> g(routineLock);
    std::vector<uint64_t> since;
    for (uint64_t t : routineTicks)
        if (t > tick) since.push_back(t);
    return since;
}

class KernelIdleTicks : public ::testing::TestWithParam<KernelClock> {
protected:
    void SetUp() override {
        routineTicks.clear();
        ASSERT_EQ(kernelSimulatedPaceSet(200), OK);
        kernelInit(GetParam());
        done = semCCreate(SEM_Q_FIFO, 0);
        outside = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        ASSERT_EQ(kernelTickRoutineSet(restingRoutine, 0), OK);
    }
    void TearDown() override {
        kernelTickRoutineSet(nullptr, 0);
        kernelShutdown();
        kernelSimulatedPaceSet(1);
    }
    // Long enough for any host; the test ends long before on a sound kernel.
    int patience() const { return GetParam() == KernelClock::Real ? 60 * 100 : 100000; }
};

// A delay ends at its exact tick though no tick before it is announced: the
// resting routine runs only at the ticks a timer wants.
TEST_P(KernelIdleTicks, ADelayEndsAtItsTickWhileTheRoutineRests) {
    static uint64_t start, woke;
    taskSpawn("tDelay", 50, 0, 4000, [](TASK_ARGS) {
        taskDelay(2);   // the routine has rested by then
        start = tickGet64();
        taskDelay(30);
        woke = tickGet64();
        semGive(done);
        return 0;
    });
    ASSERT_EQ(semTake(done, patience()), OK);
    const std::vector<uint64_t> announced = routineTicksSince(start);
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.front(), start + 30) << "the resting routine ran at idle ticks";
    if (GetParam() == KernelClock::Simulated) {
        EXPECT_EQ(woke - start, 30u);
        EXPECT_EQ(announced, std::vector<uint64_t>{start + 30});
    } else {   // a loaded host may run the woken task a tick late
        EXPECT_GE(woke - start, 30u);
    }
}

// A task woken by an interrupt from a host thread, while the clock's thread
// sleeps past idle ticks, sees the tick the clock has reached, and the time
// base stands with it; a short delay it then asks for wakes the clock's
// thread for its tick; once woken, the routine runs at every tick again.
TEST_P(KernelIdleTicks, AWakeFromOutsideSeesTheTickOfNowAndTheWokenRoutineEveryTick) {
    static std::atomic<uint64_t> blockedTb;
    static std::atomic<bool> blocked;
    static uint64_t blockedAt, handlerSaw, tbBeforeLook, taskSaw, taskTb, afterDelay, wokenAt;
    static std::vector<uint64_t> whileResting, afterWake;
    blocked = false;
    taskSpawn("tWaits", 50, 0, 4000, [](TASK_ARGS) {
        taskDelay(2);
        blockedAt = tickGet64();
        blockedTb = kernelTimeBase();
        blocked = true;
        semTake(outside, WAIT_FOREVER);
        tbBeforeLook = kernelTimeBase();
        taskSaw = tickGet64();
        taskTb = kernelTimeBase();
        taskDelay(2);
        afterDelay = tickGet64();
        whileResting = routineTicksSince(blockedAt);
        kernelTickRoutineWake();
        wokenAt = tickGet64();
        taskDelay(3);
        afterWake = routineTicksSince(wokenAt);
        semGive(done);
        return 0;
    });
    std::thread host([] {
        while (!blocked) {
        }
        while (kernelTimeBase() < blockedTb + 10 * kTbPerTick) {   // ten idle ticks go by
        }
        intRaise([](long) {
            handlerSaw = tickGet64();
            semGive(outside);
        }, 0);
    });
    {
        KernelBlockingScope waiting;   // tRoot holds no time back meanwhile
        host.join();
    }
    ASSERT_EQ(semTake(done, patience()), OK);
    EXPECT_GE(handlerSaw, blockedAt + 10);
    EXPECT_GE(taskSaw, handlerSaw);
    if (GetParam() == KernelClock::Simulated) {
        EXPECT_EQ(taskSaw, handlerSaw);              // nothing ran between
        EXPECT_EQ(taskTb, taskSaw * kTbPerTick);     // the time base of that tick
        EXPECT_EQ(whileResting, std::vector<uint64_t>{afterDelay});
    } else {
        // The tick never runs ahead of the host's time, and a look brings it
        // up to the host's time at least as it stood before the look (a
        // bound that a preempted task's later reads cannot break).
        EXPECT_LE(taskSaw, taskTb / kTbPerTick);
        EXPECT_GE(taskSaw + 1, tbBeforeLook / kTbPerTick);
    }
    // A loaded host may run a woken task a tick late on the real clock: then
    // it sees later ticks, and the routine's calls of them.
    const bool exact = GetParam() == KernelClock::Simulated;
    if (exact) EXPECT_EQ(afterDelay, taskSaw + 2);
    else EXPECT_GE(afterDelay, taskSaw + 2);
    // Announced: the delay's tick, and on the real clock perhaps a tick that
    // met the interrupt or the woken task beside it; none of the idle ones.
    ASSERT_FALSE(whileResting.empty());
    EXPECT_GE(whileResting.front(), handlerSaw) << "the resting routine ran at idle ticks";
    EXPECT_NE(std::find(whileResting.begin(), whileResting.end(), taskSaw + 2), whileResting.end())
        << "the delay's tick was not announced";
    EXPECT_LE(whileResting.back(), afterDelay);
    const std::vector<uint64_t> everyTick{wokenAt + 1, wokenAt + 2, wokenAt + 3};
    ASSERT_GE(afterWake.size(), everyTick.size());
    if (exact) EXPECT_EQ(afterWake, everyTick) << "the woken routine missed a tick";
    else EXPECT_TRUE(std::equal(everyTick.begin(), everyTick.end(), afterWake.begin())) << "the woken routine missed a tick";
}

INSTANTIATE_TEST_SUITE_P(Clocks, KernelIdleTicks, ::testing::Values(KernelClock::Real, KernelClock::Simulated),
                         [](const ::testing::TestParamInfo<KernelClock>& info) {
                             return info.param == KernelClock::Real ? "Real" : "Simulated";
                         });

}  // namespace
