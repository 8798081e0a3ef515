// The real clock: the host's monotonic time is the time base, and a thread of
// its own announces each tick (and each call of the tick routine asked
// between ticks) when the host's time reaches it.  A tick that finds the
// holder of the CPU computing is serviced in this thread beside it.
#include "platform/kernel_clock.h"

#include <algorithm>

namespace kern {

namespace {
Kernel& K = kernel();
}  // namespace

// Real clock: the host's time since kernelInit in time base counts (40 ns),
// and the host time of a count.
uint64_t hostTimeBase() {
    auto since = std::chrono::steady_clock::now().time_since_epoch().count() - K.t0.load(std::memory_order_relaxed);
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::duration(since));
    return (uint64_t)ns.count() / 40;
}

std::chrono::steady_clock::time_point hostTimeOf(uint64_t timeBase) {
    auto t0 = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(K.t0.load()));
    return t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::nanoseconds(std::min<uint64_t>(timeBase, UINT64_MAX / 160) * 40));
}

namespace {

uint64_t nsPerTickTimes(uint64_t ticks, int rate) { return ticks * 1000000000ull / (uint64_t)rate; }

// The ticks the host's time has reached since the ticks' base.
uint64_t ticksReached(std::chrono::steady_clock::time_point now, int rate) {
    if (now <= K.realBase) return 0;
    return (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(now - K.realBase).count() * (uint64_t)rate /
           1000000000ull;
}

// The host time of the tick counted `counted` since the base.
std::chrono::steady_clock::time_point tickTime(uint64_t counted, int rate) {
    return K.realBase + std::chrono::nanoseconds(nsPerTickTimes(counted, rate));
}

}  // namespace

// Real clock: the ticks the host's time has reached pass, counted only, up
// to the one before the next that something wants, and not past a call of
// the tick routine asked between ticks: that call and the ticks from it on
// are the clock thread's to announce.
void realPassIdleTicks() {
    const int rate = K.rate.load();
    const uint64_t reached = ticksReached(std::chrono::steady_clock::now(), rate);
    if (reached <= K.realCounted) return;
    uint64_t pass = reached - K.realCounted;
    const uint64_t wanted = nextWantedTick();
    if (wanted != UINT64_MAX) pass = std::min(pass, wanted - 1 - K.tick);
    if (K.tickRoutineAt != UINT64_MAX) {   // only the ticks whose time lies before the asked call
        const auto at = hostTimeOf(K.tickRoutineAt);
        uint64_t last = ticksReached(at, rate) + 1;
        while (last > 0 && tickTime(last, rate) >= at) --last;
        pass = last > K.realCounted ? std::min(pass, last - K.realCounted) : 0;
    }
    K.tick += pass;
    K.realCounted += pass;
}

// Real clock: announces the ticks as interrupts, serviced at the running
// task's next switch point (or here when no task holds the CPU), and the
// tick routine's calls asked between ticks (kernelTickRoutineAt).  It sleeps
// until the next tick that something wants (passIdleTicks counts the others)
// or an asked call, whichever comes first; a wake-up (wakeClockThread) makes
// it look again.
void tickThreadMain() {
    tlsInIsr = false;
    std::unique_lock<KernelMutex> lk(K.m);
    int rate = K.rate.load();
    while (!K.tickStop) {
        if (rate != K.rate) {   // re-based on a rate change
            rate = K.rate;
            K.realBase = std::chrono::steady_clock::now();
            K.realCounted = 0;
        }
        const uint32_t seen = K.clockNudges.load(std::memory_order_seq_cst);   // before the look
        const uint64_t wanted = nextWantedTick();
        const uint64_t sleepFor = wanted == UINT64_MAX ? UINT64_MAX : K.realCounted + (wanted - K.tick);
        auto next = sleepFor == UINT64_MAX ? std::chrono::steady_clock::now() + std::chrono::hours(1)
                                           : tickTime(sleepFor, rate);
        const uint64_t at = K.tickRoutineAt;
        if (at != UINT64_MAX) next = std::min(next, hostTimeOf(at));
        K.sleepTick = wanted;
        K.ticksBehind = sleepFor > K.realCounted + 1;
        if (next > std::chrono::steady_clock::now()) clockSleep(lk, next, seen);
        passIdleTicks();
        K.ticksBehind = false;
        K.sleepTick = 0;
        if (K.tickStop) break;
        if (K.clockNudges.load(std::memory_order_seq_cst) != seen && std::chrono::steady_clock::now() < next)
            continue;   // woken to look again
        resignalKilled();
        const uint64_t due = ticksReached(std::chrono::steady_clock::now(), rate);
        // still asked: a tick's own call may have served it meanwhile
        const bool routineDue = at != UINT64_MAX && K.tickRoutineAt == at && hostTimeBase() >= at;
        Irq irq;
        if (due > K.realCounted) {
            irq.ticks = (uint32_t)std::min<uint64_t>(due - K.realCounted, 1000);
            K.realCounted = due;
        } else if (routineDue) {
            irq.routine = true;
        } else {
            continue;
        }
        K.irqs.push_back(&irq);
        K.irqPending = true;
        while (!irq.done) {
            if (canDrain(nullptr)) {
                drainIrqs(lk);
                schedule(false);
            } else if (holderComputing()) {   // the tick interrupts it; a higher task ready now preempts it
                drainIrqs(lk);
                if (holderComputing()) schedule(true);
            } else if (K.tickStop && withdrawIrq(&irq)) {
                return;   // kernelShutdown: the holder of the CPU may never reach a switch point
            } else {
                K.irqCv.wait(lk);
            }
        }
    }
}

}  // namespace kern
