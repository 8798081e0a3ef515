// The simulated clock: time moves only when nothing is left to do before it,
// in steps to the next tick or to a call a board model asked for between
// ticks, and no faster than its pace.  Every check here holds whatever the
// host's speed or load: the figures are simulated time, and the only host
// time looked at is a lower bound the pace sets.
#include "platform/kernel.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define TASK_ARGS long a1, long, long, long, long, long, long, long, long, long

namespace {

constexpr uint64_t kTbPerTick = 250000;   // 25 MHz at 100 ticks a second

SEM_ID done;
std::vector<std::string> trace;   // written by tasks and handlers, one at a time on the CPU

class KernelSimulatedClock : public ::testing::Test {
protected:
    void SetUp() override {
        trace.clear();
        ASSERT_EQ(kernelSimulatedPaceSet(200), OK);
        kernelInit(KernelClock::Simulated);
        done = semCCreate(SEM_Q_FIFO, 0);
    }
    void TearDown() override {
        kernelShutdown();
        kernelSimulatedPaceSet(1);
    }
};

TEST_F(KernelSimulatedClock, IsNeitherTheVirtualNorTheRealClock) {
    EXPECT_TRUE(kernelIsSimulated());
    EXPECT_FALSE(kernelIsVirtual());
    EXPECT_EQ(kernelSimulatedPaceSet(0), ERROR);
    EXPECT_EQ(kernelSimulatedPaceSet(1001), ERROR);
    EXPECT_EQ(kernelSimulatedPace(), 200);
}

// Delays and timed waits end at their exact tick, and the time base stands
// at that tick's count.
TEST_F(KernelSimulatedClock, TimeoutsEndAtTheirExactTick) {
    static uint64_t woke[3], timeBase[3];
    for (long i = 0; i < 3; ++i)
        taskSpawn("tDelay", 50, 0, 4000, [](TASK_ARGS) {
            const uint64_t start = tickGet64();
            if (a1 == 2) {
                SEM_ID never = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
                EXPECT_EQ(semTake(never, 37), ERROR);
                EXPECT_EQ(errnoGet(), S_objLib_OBJ_TIMEOUT);
            } else {
                taskDelay(a1 == 0 ? 5 : 120);
            }
            woke[a1] = tickGet64() - start;
            timeBase[a1] = kernelTimeBase();
            semGive(done);
            return 0;
        }, i);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(semTake(done, 1000), OK);
    EXPECT_EQ(woke[0], 5u);
    EXPECT_EQ(woke[1], 120u);
    EXPECT_EQ(woke[2], 37u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(timeBase[i] % kTbPerTick, 0u);
}

// A call of the tick routine asked between ticks comes at exactly the time
// base asked for, before the next tick.
std::vector<uint64_t> callsAt;
std::vector<uint64_t> asked;

void askingRoutine(long) {
    const uint64_t now = kernelTimeBase();
    if (!asked.empty() && now == asked.back()) callsAt.push_back(now);
    if (asked.size() < 10 && (asked.empty() || now >= asked.back())) {
        asked.push_back(now + 57300 + 1000 * asked.size());   // 2.3 ms on, a little more each time
        kernelTickRoutineAt(asked.back());
    }
    if (callsAt.size() == 10) {
        callsAt.push_back(0);
        semGive(done);
    }
}

TEST_F(KernelSimulatedClock, ACallAskedBetweenTicksComesAtTheTimeAsked) {
    callsAt.clear();
    asked.clear();
    ASSERT_EQ(kernelTickRoutineSet(askingRoutine, 0), OK);
    ASSERT_EQ(semTake(done, 1000), OK);
    kernelTickRoutineSet(nullptr, 0);
    callsAt.pop_back();
    EXPECT_EQ(callsAt, asked);
}

// A delay until a count of the time base ends at exactly that count, also
// between ticks, and at once for a count already passed.
TEST_F(KernelSimulatedClock, ADelayUntilATimeBaseEndsAtExactlyThatCount) {
    static std::vector<uint64_t> woke;
    woke.clear();
    taskSpawn("tUntil", 50, 0, 4000, [](TASK_ARGS) {
        for (uint64_t at : {12345ull, 250000ull, 250001ull, 1000000ull, 999ull}) {
            EXPECT_EQ(taskDelayUntil(at), OK);
            woke.push_back(kernelTimeBase());
        }
        semGive(done);
        return 0;
    });
    ASSERT_EQ(semTake(done, 1000), OK);
    EXPECT_EQ(woke, (std::vector<uint64_t>{12345, 250000, 250001, 1000000, 1000000}));
}

// Delays that end at one count wake their tasks in the order the tasks were
// made, whatever order the delays began in; a wake asked within a count
// brings a later end forward to it.
TEST_F(KernelSimulatedClock, DelaysEndingAtOneCountWakeInTaskOrderAndAWakeWithinComesEarlier) {
    static TASK_ID late;
    struct Delay {
        const char* name;
        uint64_t first;   // a delay before the shared one (0: none)
        uint64_t until;
    };
    static constexpr Delay kDelays[] = {
        {"first", 100000, 500000}, {"second", 0, 500000}, {"third", 0, 500000}, {"late", 0, 900000}};
    for (const Delay& d : kDelays) {
        const TASK_ID id = taskSpawn(d.name, 50, 0, 4000, [](TASK_ARGS) {
            const Delay& me = kDelays[a1];
            if (me.first != 0) {
                EXPECT_EQ(taskDelayUntil(me.first), OK);
            }
            EXPECT_EQ(taskDelayUntil(me.until), OK);
            trace.push_back(std::string(me.name) + "@" + std::to_string(kernelTimeBase()));
            if (std::string(me.name) == "third") kernelWakeWithin(late, 1000);
            semGive(done);
            return 0;
        }, long(&d - kDelays));
        if (std::string(d.name) == "late") late = id;
    }
    for (size_t i = 0; i < std::size(kDelays); ++i) ASSERT_EQ(semTake(done, 1000), OK);
    EXPECT_EQ(trace, (std::vector<std::string>{"first@500000", "second@500000", "third@500000", "late@501000"}));
}

// A task that holds the CPU without a kernel call holds time back: a host
// thread ends its loop after a while of host time, and the tick it then
// reads is the one it started at.
std::atomic<bool> stopComputing;

TEST_F(KernelSimulatedClock, ComputingTakesNoSimulatedTime) {
    static uint64_t before, after;
    stopComputing = false;
    taskSpawn("tCompute", 50, 0, 4000, [](TASK_ARGS) {
        taskDelay(3);
        before = tickGet64();
        while (!stopComputing.load()) {
        }
        after = tickGet64();
        semGive(done);
        return 0;
    });
    std::thread host([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));   // at pace 200: 2000 ticks
        stopComputing = true;
    });
    EXPECT_EQ(semTake(done, 10000), OK);
    host.join();
    EXPECT_EQ(before, 3u);
    EXPECT_EQ(after, before);
}

// A task in host I/O does not hold time back: while it waits on the host,
// another task's delays run their course.
TEST_F(KernelSimulatedClock, ATaskInHostIoDoesNotHoldTimeBack) {
    static std::mutex m;
    static std::condition_variable cv;
    static bool release;
    static uint64_t delayedEnd;
    release = false;
    taskSpawn("tHostIo", 40, 0, 4000, [](TASK_ARGS) {
        {
            KernelBlockingScope io;
            std::unique_lock<std::mutex> lk(m);
            cv.wait(lk, [] { return release; });
        }
        semGive(done);
        return 0;
    });
    taskSpawn("tDelays", 60, 0, 4000, [](TASK_ARGS) {
        for (int i = 0; i < 50; ++i) taskDelay(2);
        delayedEnd = tickGet64();
        {
            std::lock_guard<std::mutex> g(m);
            release = true;
        }
        cv.notify_all();
        semGive(done);
        return 0;
    });
    EXPECT_EQ(semTake(done, 100000), OK);
    EXPECT_EQ(semTake(done, 100000), OK);
    EXPECT_EQ(delayedEnd, 100u);
}

// A task in a bounded host call (a file-system call) is busy, not waiting:
// time waits for it however slow the host is, while another task's delays
// would otherwise run on (the sleep stands for a slow disk).
TEST_F(KernelSimulatedClock, ABoundedHostCallHoldsTimeBack) {
    static uint64_t entered, left;
    taskSpawn("tFile", 40, 0, 4000, [](TASK_ARGS) {
        entered = tickGet64();
        {
            KernelBlockingScope io(HostCall::Bounded);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        left = tickGet64();
        semGive(done);
        return 0;
    });
    taskSpawn("tDelays", 60, 0, 4000, [](TASK_ARGS) {
        for (int i = 0; i < 50; ++i) taskDelay(1);
        semGive(done);
        return 0;
    });
    EXPECT_EQ(semTake(done, 100000), OK);
    EXPECT_EQ(semTake(done, 100000), OK);
    EXPECT_EQ(left, entered);
}

// An interrupt raised outside the CPU (by a host thread, as the PC's end of
// a bus does) while the holder of the CPU waits on the clock at a tick read
// is serviced there, and time goes on: the spinning task sees what its
// handler did.  Left waiting, the interrupt would stop the clock, which
// waits for it, and the spinning task, which waits for the clock.
std::atomic<bool> spinning, handled;

TEST_F(KernelSimulatedClock, AnInterruptFromAHostThreadReachesATaskWaitingOnTheClock) {
    spinning = handled = false;
    taskSpawn("tSpin", 100, 0, 4000, [](TASK_ARGS) {
        spinning = true;
        spinning.notify_all();
        while (!handled.load()) (void)tickGet64();
        const uint64_t handledAt = tickGet64();
        while (tickGet64() < handledAt + 3) {   // the clock goes on after it
        }
        semGive(done);
        return 0;
    });
    std::promise<void> raised;
    std::thread host([&raised] {
        spinning.wait(false);
        intRaise([](long) { handled = true; }, 0);
        raised.set_value();
    });
    {
        KernelBlockingScope waiting;   // tRoot holds no time back meanwhile
        if (raised.get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            // The spinning task keeps the CPU for ever: tRoot could not come back.
            std::fprintf(stderr, "the interrupt was never serviced and time stopped\n");
            std::_Exit(1);
        }
    }
    host.join();
    EXPECT_EQ(semTake(done, 1000), OK);
}

// A task spinning on the tick waits on the clock: it sees the ticks one by
// one, and a task of higher priority that a tick readies runs first.
TEST_F(KernelSimulatedClock, ASpinOnTheTickSeesEachTickAndAReadiedTaskRunsFirst) {
    static std::vector<uint64_t> seen;
    seen.clear();
    taskSpawn("tHigh", 10, 0, 4000, [](TASK_ARGS) {
        taskDelay(4);
        trace.push_back("high at " + std::to_string(tickGet64()));
        return 0;
    });
    taskSpawn("tSpin", 100, 0, 4000, [](TASK_ARGS) {
        uint64_t last = tickGet64();
        while (last < 8) {
            const uint64_t now = tickGet64();
            if (now != last) {
                seen.push_back(now);
                if (now == 4) trace.push_back("spin at 4");
                last = now;
            }
        }
        semGive(done);
        return 0;
    });
    ASSERT_EQ(semTake(done, 10000), OK);
    EXPECT_EQ(seen, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(trace, (std::vector<std::string>{"high at 4", "spin at 4"}));
}

// The pace bounds simulated time by the host's: at pace 200, 300 ticks (3 s)
// take at least 15 ms of host time.  The pace counts from when it was set:
// the host time the set-up took (long under the sanitizers) while nothing
// was due is time the clock may make up, so it is set again where the
// measurement starts.
TEST_F(KernelSimulatedClock, ThePaceBoundsSimulatedTimeByTheHostsTime) {
    ASSERT_EQ(kernelSimulatedPaceSet(200), OK);
    const auto start = std::chrono::steady_clock::now();
    const uint64_t t0 = tickGet64();
    taskDelay(300);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(tickGet64() - t0, 300u);
    EXPECT_GE(took, std::chrono::milliseconds(15) - std::chrono::milliseconds(1));
}

// The ticks that nothing wants pass with the pace while the system waits
// for what is due: a task's long delays leave time no further behind the
// pace than its short ones.  At pace 0.05 a tick is 200 ms of host time and
// time may lag 400 ms before it counts from anew; a delay of 4 ticks leaves
// three unwanted ones (600 ms) before it ends, and only a host later than
// 400 ms at the step would put time behind.
TEST_F(KernelSimulatedClock, TicksThatNothingWantsLeaveTimeOnThePace) {
    ASSERT_EQ(kernelSimulatedPaceSet(0.05), OK);
    const uint64_t before = kernelSimulatedCatchUps();
    const uint64_t t0 = tickGet64();
    taskDelay(4);
    taskDelay(4);
    EXPECT_EQ(tickGet64() - t0, 8u);
    EXPECT_EQ(kernelSimulatedCatchUps() - before, 0u);
}

// A board model's chops as a tick routine: `chop` given every 57,250 counts
// of the time base (T-Series, 2.29 ms), the routine asked for at the next.
SEM_ID chop;
void giveChops(long) {
    const uint64_t now = kernelTimeBase();
    if (now % 57250 == 0) semGive(chop);
    kernelTickRoutineAt((now / 57250 + 1) * 57250);
}

// A task that notes the time of each chop until it has `chopsWanted`,
// then gives `done`; `chopTaskSleeps` counts the times its host thread
// slept meanwhile (voluntary switches).
std::vector<uint64_t> chopTimes;
size_t chopsWanted = 0;
long chopTaskSleeps = 0;
long hostSleepsOfThisThread() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}
void spawnChopCounter(size_t n) {
    chopTimes.clear();
    chopsWanted = n;
    taskSpawn("tChops", 20, 0, 4000, [](TASK_ARGS) {
        const long before = hostSleepsOfThisThread();
        while (chopTimes.size() < chopsWanted) {
            semTake(chop, WAIT_FOREVER);
            chopTimes.push_back(kernelTimeBase());
        }
        chopTaskSleeps = hostSleepsOfThisThread() - before;
        semGive(done);
        return 0;
    });
}

// 400 chops met by the chop counter at `pace`, every one 2.29 ms after the
// one before it; the host time they took.
std::chrono::steady_clock::duration meet400Chops(double pace) {
    EXPECT_EQ(kernelSimulatedPaceSet(pace), OK);
    chop = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    EXPECT_EQ(kernelTickRoutineSet(giveChops, 0), OK);
    const auto start = std::chrono::steady_clock::now();
    spawnChopCounter(400);
    EXPECT_EQ(semTake(done, WAIT_FOREVER), OK);
    const auto took = std::chrono::steady_clock::now() - start;
    kernelTickRoutineSet(nullptr, 0);
    EXPECT_EQ(chopTimes.size(), 400u);
    size_t offTime = 0;
    for (size_t i = 1; i < chopTimes.size(); ++i) offTime += chopTimes[i] - chopTimes[i - 1] != 57250u;
    EXPECT_EQ(offTime, 0u);
    return took;
}

// A task that waits for a board model's interrupts moves time on itself
// when its wait leaves the system quiet; it still meets every interrupt at
// its exact time, and time still goes no faster than the pace: at pace 50,
// 400 chops 2.29 ms apart (916 ms) take at least 18.3 ms of host time.
TEST_F(KernelSimulatedClock, ATaskThatMovesTimeOnItselfMeetsEveryChopAtThePace) {
    EXPECT_GE(meet400Chops(50), std::chrono::microseconds(18300) - std::chrono::milliseconds(1));
}

// The chops between two ticks are taken together once the pace reaches the
// later tick, each at its own simulated time: a task woken by every chop
// takes the steps between them itself and sleeps on the host once a batch,
// not once a chop.  At pace 5, 400 chops 2.29 ms apart (183 ms of host
// time) span 92 ticks: the task sleeps fewer times than three chops in four
// (once a tick as built, more often under the sanitizers; taken each at its
// own host time, the chops made it sleep at every one).  Time
// goes no faster than the pace, less the lag of a tick at most (2 ms here).
TEST_F(KernelSimulatedClock, ATaskWokenByEveryChopSleepsOnceABatchOfThem) {
    const auto took = meet400Chops(5);
    EXPECT_LT(chopTaskSleeps, 300);
    EXPECT_GE(took, std::chrono::microseconds(182700) - std::chrono::milliseconds(3));
}

// A task that goes in and out of host I/O all the time (a socket server's
// round trips with a client on a host thread) leaves the system quiet for
// moments only.  The clock's thread, which waits for a quiet moment at or
// after the time the pace sets, still meets every chop at its time, and
// time goes no faster than the pace: at pace 50, 300 chops (687 ms) take at
// least 13.7 ms of host time.
TEST_F(KernelSimulatedClock, ChopsStayOnTimeBesideATaskInAndOutOfHostIo) {
    ASSERT_EQ(kernelSimulatedPaceSet(50), OK);
    static std::atomic<bool> stop;
    static std::atomic<long> roundTrips;
    stop = false;
    roundTrips = 0;
    static int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::thread client([] {
        char c = 'q';
        while (!stop.load() && ::write(pair[1], &c, 1) == 1 && ::read(pair[1], &c, 1) == 1) {
        }
    });
    chop = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    ASSERT_EQ(kernelTickRoutineSet(giveChops, 0), OK);
    taskSpawn("tServer", 60, 0, 4000, [](TASK_ARGS) {
        char c;
        while (!stop.load()) {
            ssize_t n;
            {
                KernelBlockingScope io;
                n = ::read(pair[0], &c, 1);
            }
            if (n != 1 || ::write(pair[0], &c, 1) != 1) break;
            ++roundTrips;
        }
        semGive(done);
        return 0;
    });
    const auto start = std::chrono::steady_clock::now();
    spawnChopCounter(300);
    ASSERT_EQ(semTake(done, WAIT_FOREVER), OK);
    const auto took = std::chrono::steady_clock::now() - start;
    stop = true;
    ::shutdown(pair[1], SHUT_RDWR);
    client.join();
    EXPECT_EQ(semTake(done, WAIT_FOREVER), OK);
    kernelTickRoutineSet(nullptr, 0);
    ::close(pair[0]);
    ::close(pair[1]);
    for (size_t i = 1; i < chopTimes.size(); ++i) ASSERT_EQ(chopTimes[i] - chopTimes[i - 1], 57250u) << "chop " << i;
    EXPECT_GE(took, std::chrono::microseconds(13700) - std::chrono::milliseconds(1));
    EXPECT_GT(roundTrips.load(), 0);
}

// The same tasks, interrupts and board-model calls give the same trace,
// time base included, in two sessions, one of them beside host threads that
// keep every core busy.
std::atomic<bool> loadOn;

std::vector<std::string> scenario() {
    trace.clear();
    kernelInit(KernelClock::Simulated);
    done = semCCreate(SEM_Q_FIFO, 0);
    chop = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    callsAt.clear();
    asked.clear();
    kernelTickRoutineSet(giveChops, 0);
    taskSpawn("tChops", 20, 0, 4000, [](TASK_ARGS) {
        for (int i = 0; i < 200; ++i) {
            semTake(chop, WAIT_FOREVER);
            if (i % 20 == 0) trace.push_back("chop " + std::to_string(kernelTimeBase()));
        }
        semGive(done);
        return 0;
    });
    taskSpawn("tTicker", 30, 0, 4000, [](TASK_ARGS) {
        for (int i = 0; i < 15; ++i) {
            taskDelay(3);
            trace.push_back("ticker " + std::to_string(tickGet64()));
        }
        semGive(done);
        return 0;
    });
    semTake(done, WAIT_FOREVER);
    semTake(done, WAIT_FOREVER);
    kernelTickRoutineSet(nullptr, 0);
    kernelShutdown();
    return trace;
}

TEST_F(KernelSimulatedClock, ResultsDoNotDependOnTheHostsLoad) {
    kernelShutdown();
    const std::vector<std::string> idle = scenario();
    loadOn = true;
    std::vector<std::thread> load;
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
        load.emplace_back([] {
            volatile uint64_t x = 0;
            while (loadOn.load(std::memory_order_relaxed)) x = x + 1;
        });
    const std::vector<std::string> loaded = scenario();
    loadOn = false;
    for (auto& t : load) t.join();
    kernelInit(KernelClock::Simulated);   // for TearDown
    EXPECT_EQ(loaded, idle);
    ASSERT_FALSE(idle.empty());
    EXPECT_EQ(idle.front(), "chop 286250");   // the first chop asked for at the first tick
}

}  // namespace
