// Ticks that nothing wants: the real and simulated clocks' threads sleep
// until the next tick something wants (nextWantedTick) and count the ticks
// before it only; whoever looks at the tick first brings the count up to
// date (passIdleTicks).  Here too the clock thread's sleep and its wake-ups,
// and the board model's calls that let its tick routine rest between ticks
// and wake it (kernel.h).  kernel_clock.h says how time is kept, whole.
#include "platform/kernel_clock.h"

#include <algorithm>
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kern {

namespace {
Kernel& K = kernel();
}  // namespace

uint64_t nextWantedTick() {
    if (K.tickRoutine && !K.tickRoutineRests) return K.tick + 1;
    if (K.cpu && (!K.irqs.empty() || K.ready.size() > 1)) return K.tick + 1;   // a holder that computes meets them there
    return std::max(K.nextExpiry, K.tick + 1);   // an expiry kept after its wait ended may be past
}

void passIdleTicks() {
    if (!K.ticksBehind.load(std::memory_order_relaxed)) return;
    if (K.clock == KernelClock::Real)
        realPassIdleTicks();
    else if (K.clock == KernelClock::Simulated)
        simPassIdleTicks();
}

void wakeClockForHolder() {
    if (K.cpu && K.tick + 1 < K.sleepTick) wakeClockThread();   // the next tick meets the holder
}

// Made from a WakesAfterUnlock (a task leaving the system quiet as it goes
// into host I/O) the wake waits for the kernel lock to be let go, as a
// nudge's does: the clock's thread would only block on it.
void wakeClockThread() {
    K.clockNudges.fetch_add(1, std::memory_order_seq_cst);
    if (K.clockSleeping.load(std::memory_order_seq_cst) && !WakesAfterUnlock::keep(&K.clockNudges))
        syscall(SYS_futex, &K.clockNudges, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void clockSleep(std::unique_lock<KernelMutex>& lk, std::chrono::steady_clock::time_point until, uint32_t seen) {
    const auto since = until.time_since_epoch();   // steady_clock is CLOCK_MONOTONIC
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec at{static_cast<time_t>(secs.count()),
                      static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count())};
    lk.unlock();
    K.clockSleeping.store(true, std::memory_order_seq_cst);
    if (K.clockNudges.load(std::memory_order_seq_cst) == seen)
        syscall(SYS_futex, &K.clockNudges, FUTEX_WAIT_BITSET_PRIVATE, seen, &at, nullptr, FUTEX_BITSET_MATCH_ANY);
    K.clockSleeping.store(false, std::memory_order_relaxed);
    relockAfterWake(lk);
}

}  // namespace kern

using namespace kern;

void kernelTickRoutineRest() {
    std::lock_guard<KernelMutex> g(K.m);
    if (K.running && K.tickRoutine) K.tickRoutineRests = true;
}

void kernelTickRoutineWake() {
    std::lock_guard<KernelMutex> g(K.m);
    if (!K.running || !K.tickRoutineRests) return;
    passIdleTicks();   // the ticks before the wake-up passed while it rested
    K.tickRoutineRests = false;
    if (K.tick + 1 < K.sleepTick) wakeClockThread();
}

uint64_t kernelTickNow(uint64_t* tickTimeBase) {
    std::lock_guard<KernelMutex> g(K.m);
    if (K.running) passIdleTicks();
    if (tickTimeBase)
        *tickTimeBase = K.clock == KernelClock::Simulated ? K.simTickTb
                                                          : K.tick.load() * (25000000ull / (uint64_t)K.rate.load());
    return K.tick;
}
