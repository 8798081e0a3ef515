// Time in the host kernel, whole.
//
// The kernel counts ticks (Kernel::tick, at Kernel::rate a second) and a time
// base of 40 ns counts.  Every timed thing is one of them: a time-out or a
// watchdog falls due at a tick (expireTimers), a taskDelayUntil or a board
// model's asked call of its tick routine at a time base.  A tick is an
// interrupt: announced, it runs the time-outs and watchdogs due, then the
// tick routine, in interrupt context, in whichever thread services it.
//
// A tick that nothing wants (no time-out or watchdog due, the tick routine
// resting: kernelTickRoutineRest) need not be announced: the real and the
// simulated clock's threads sleep until the next tick something wants, and
// the ticks before it pass, counted only, as soon as anyone looks at the tick
// (a kernel call, a tick or time-base read, an interrupt from outside:
// passIdleTicks) or the thread wakes.  So the tick count is always what every
// tick announced would have left, and an idle instrument's clock wakes only
// for its tasks' timers.
//
// Which clock moves them is chosen once, at kernelInit, and is one of three:
//
// - the real clock (kernel_clock_real.cpp): the time base is the host's
//   monotonic time since kernelInit; a thread of its own announces the
//   ticks (and the routine's asked calls) when the host's time reaches them.
//   A late PC makes them late: the thread announces the ticks it missed
//   together.
// - the simulated clock (kernel_clock_simulated.cpp): the time base is a
//   counter that moves only once the system is quiet (no interrupt waits,
//   no task computes or is ready, or the holder of the CPU waits at a read of
//   the tick), straight to what is due next, and no faster than the pace
//   lets it (a multiple of the host's time).  Its thread takes the step, or
//   the task that blocks last takes it itself (simBlockerSteps).  The steps
//   between two ticks are taken together once the pace reaches the later
//   tick (simBatchDue), so time lags the pace by a tick at most.  Results do
//   not depend on the host's load.
// - the virtual clock (kernel_clock_virtual.cpp), for tests: nothing moves
//   time but tRoot, which advances it tick by tick (kernelAdvance) or to the
//   next timer once nothing else can run (autoAdvance), and waits for the
//   system to settle between (parkUntilIdle).
//
// Each clock file gives the scheduler (kernel.cpp) the few operations below
// and uses the scheduler's, declared here too; all of them are called with
// the kernel lock held unless they say otherwise.  Nothing outside the
// kernel's own source files includes this.
#pragma once

#include "platform/kernel_core.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>

namespace kern {

// ---- what the clocks take from the scheduler -----------------------------------------------

// How long tRoot lets tasks in host I/O settle before it moves the virtual
// clock, how long it waits for host I/O or host threads that may still wake
// it, and for a wake-up that nothing can give any more.
constexpr auto kIoSettle = std::chrono::milliseconds(200);
constexpr auto kIoStall = std::chrono::seconds(30);
constexpr auto kLostWakeGrace = std::chrono::seconds(1);
// How often kernelRunUntil looks at its condition while nothing in the
// kernel changes: a host thread may have changed what the condition reads.
constexpr auto kHostLook = std::chrono::milliseconds(20);
// A task holding the CPU without a kernel call for this long while tRoot
// waits for the system to settle ends the test.
constexpr auto kComputeStall = std::chrono::seconds(30);
// Simulated clock: the tick reads without a kernel call after which the
// holder of the CPU waits on the clock.
constexpr unsigned kSimPollWait = 16;

// This thread blocks in block() and looks at what is due itself.
extern thread_local bool tlsBlockerSteps;

[[noreturn]] void fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Re-signals deleted tasks still in host I/O.
void resignalKilled();
// Waits on `cv` up to `limit` of host time for `pred`, re-signalling deleted
// tasks in host I/O meanwhile.
template <class Pred>
bool hostWait(std::unique_lock<KernelMutex>& lk, std::condition_variable_any& cv,
              std::chrono::steady_clock::time_point limit, Pred pred) {
    constexpr auto kSlice = std::chrono::milliseconds(20);
    while (!pred()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= limit) return false;
        resignalKilled();
        cv.wait_until(lk, std::min(limit, now + kSlice));
    }
    return true;
}
// Nothing holds the CPU, is ready, or waits to be serviced.
bool systemIdle();
bool tasksInHostIo();
// Host threads that may still wake a task: adopted threads, interrupt sources.
bool hostThreadsAround();
uint64_t nextTimerExpiry();
// Announces `ticks` ticks in interrupt context.
void announce(std::unique_lock<KernelMutex>& lk, uint32_t ticks);
// The first tick after the current one that something wants announced: a
// time-out or watchdog due then, or the tick routine's next (every tick
// unless it rests); UINT64_MAX for none.
uint64_t nextWantedTick();
// Counts the ticks that passed unannounced while the clock's thread slept
// past them (Kernel::ticksBehind), so that whoever looks at the tick sees
// what every tick announced would have left: the ticks before the next
// wanted one that the clock has reached.
void passIdleTicks();
// The clock's thread sleeps, the kernel lock released, until `until` or a
// wake-up (wakeClockThread) after its look at `seen` (Kernel::clockNudges).
void clockSleep(std::unique_lock<KernelMutex>& lk, std::chrono::steady_clock::time_point until, uint32_t seen);
// Interrupts can be serviced in the thread of `self` (nullptr: a thread that
// is no task).
bool canDrain(Task* self);
// The holder of the CPU computes outside any kernel call with interrupts
// unlocked: a tick may be serviced beside it.
bool holderComputing();
// Services the interrupts queued, in this thread.
void drainIrqs(std::unique_lock<KernelMutex>& lk);
// Takes back an interrupt nobody has begun to service; false once it runs.
bool withdrawIrq(Irq* irq);
// Takes the kernel lock back after a wake-up, spinning for it a little.
void relockAfterWake(std::unique_lock<KernelMutex>& lk);
// Sleeps with the kernel lock released until `self` is nudged after `seen`
// (or `limit` passes, or a spurious wake-up: the callers look again).
void sleepForNudge(std::unique_lock<KernelMutex>& lk, Task* self, uint32_t seen, const timespec* limit);

// ---- what the scheduler takes from the clocks ----------------------------------------------

// Real clock: the host's time since kernelInit in time-base counts, the host
// time of a count, and the thread that announces the ticks.
uint64_t hostTimeBase();
std::chrono::steady_clock::time_point hostTimeOf(uint64_t timeBase);
void tickThreadMain();
void realPassIdleTicks();

// Simulated clock: nothing is left to do before time moves on; the clock's
// thread woken when it waits for that; a holder reading the tick again and
// again waits on the clock; the clock's thread; its sleep until `until` or a
// wake-up (wakeClockThread), with the kernel lock released.
bool simQuiet();
void simNudgeClock();
void simClockMeetsPoller(std::unique_lock<KernelMutex>& lk, Task* self);
void simClockMain();
void simClockSleep(std::unique_lock<KernelMutex>& lk, std::chrono::steady_clock::time_point until);
void simPassIdleTicks();

// Virtual clock: tRoot waits in host time for a change; moves the clock when
// nothing can run; a holder reading the tick again meets the next tick; tRoot
// steps aside until nothing is ready and comes back; the check that tRoot
// calls on the virtual clock.
bool rootWaitForChange(std::unique_lock<KernelMutex>& lk, Task* root, std::chrono::steady_clock::time_point limit);
void autoAdvance(std::unique_lock<KernelMutex>& lk, Task* root);
void clockMeetsPoller(std::unique_lock<KernelMutex>& lk, Task* self);
void parkUntilIdle(std::unique_lock<KernelMutex>& lk, Task* self);
void unpark(std::unique_lock<KernelMutex>& lk, Task* self);
Task* requireVirtualRoot(KCall& k, const char* what);

}  // namespace kern
