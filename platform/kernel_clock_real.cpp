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

// Real clock: announces the ticks as interrupts, serviced at the running
// task's next switch point (or here when no task holds the CPU), and the
// tick routine's calls asked between ticks (kernelTickRoutineAt).
void tickThreadMain() {
    tlsInIsr = false;
    std::unique_lock<std::mutex> lk(K.m);
    uint64_t announced = 0;
    auto base = std::chrono::steady_clock::now();
    int rate = K.rate.load();
    while (!K.tickStop) {
        if (rate != K.rate) {   // re-based on a rate change
            rate = K.rate;
            base = std::chrono::steady_clock::now();
            announced = 0;
        }
        auto next = base + std::chrono::nanoseconds((announced + 1) * 1000000000ull / rate);
        const uint64_t at = K.tickRoutineAt;
        if (at != UINT64_MAX) next = std::min(next, hostTimeOf(at));
        K.tickCv.wait_until(lk, next, [at] { return K.tickStop || K.tickRoutineAt < at; });
        if (K.tickStop) break;
        if (K.tickRoutineAt < at) continue;   // an earlier call asked meanwhile
        resignalKilled();
        auto now = std::chrono::steady_clock::now();
        uint64_t due = (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(now - base).count() *
                       rate / 1000000000ull;
        // still asked: a tick's own call may have served it meanwhile
        const bool routineDue = at != UINT64_MAX && K.tickRoutineAt == at && hostTimeBase() >= at;
        Irq irq;
        if (due > announced) {
            irq.ticks = (uint32_t)std::min<uint64_t>(due - announced, 1000);
            announced = due;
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
