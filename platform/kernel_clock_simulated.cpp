// The simulated clock: a time base that moves only once the system is quiet,
// straight to what is due next (a tick, an asked call of the tick routine,
// the end of a taskDelayUntil), and no faster than the pace lets it.  The
// clock's thread takes the steps, or the task that blocks last takes them
// itself (simBlockerSteps).
#include "platform/kernel_clock.h"


#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace kern {

namespace {

Kernel& K = kernel();
// How far a system that fell behind its pace may catch up (20 ms in time
// base counts), and after how long a hold-up of time is reported.
constexpr uint64_t kSimCatchUp = 500000;
constexpr auto kSimHeldReport = std::chrono::seconds(30);
// The steps a blocking task takes itself at most before it leaves the rest
// to the clock's thread (simBlockerSteps), and how far ahead of the pace a
// step may be for the task to sleep for it itself.
constexpr unsigned kSimBlockerSteps = 16;
constexpr auto kSimBlockerPaceWait = std::chrono::milliseconds(2);

}  // namespace

// Simulated clock: nothing is left to do before time moves on.  No interrupt
// waits or runs, and no task holds the CPU or is ready, or the holder waits
// on the clock at a tick read (tasks of lower priority that are ready would
// not run before it anyway).
bool simQuiet() {
    if (!K.irqs.empty() || K.isrActive || K.outsideIntLocks > 0 || K.boundedOutside > 0) return false;
    if (K.cpu == nullptr) return K.ready.empty();
    return K.cpu->clockWait;
}

namespace {
enum class SimEvent { Tick, Routine, Wake };
uint64_t simNextEvent(SimEvent* kind);
std::chrono::steady_clock::time_point simBatchDue(uint64_t target);
}  // namespace

// Wakes the simulated clock's thread when it waits for a quiet system that is
// quiet now, unless this thread is a blocking task that looks at what is due
// itself (simBlockerSteps), or the thread wakes by itself before the pace
// lets time reach what is due next: woken now it would only sleep again.
void simNudgeClock() {
    if (K.simWantsQuiet && !tlsBlockerSteps && simQuiet()) {
        if (K.simQuietDue != std::chrono::steady_clock::time_point{}) {
            SimEvent kind = SimEvent::Tick;
            if (simBatchDue(simNextEvent(&kind)) >= K.simQuietDue) return;
        }
        K.simWantsQuiet = false;
        wakeClockThread();
    }
}

// Simulated clock: the holder of the CPU reads the tick again and again
// without a kernel call, so it waits on the clock.  It keeps the CPU while
// the clock's thread takes the system as quiet and announces what is due
// next; then, as after any interrupt, a task of higher priority that is
// ready now runs first.  An interrupt raised outside the CPU meanwhile (a
// host thread's) is serviced here, as at a switch point, and ends the wait
// as a tick would: the clock waits for it to be serviced, so left queued it
// would stop time.  With interrupts locked nothing can come: the read
// returns at once.
void simClockMeetsPoller(std::unique_lock<KernelMutex>& lk, Task* self) {
    if (!canDrain(self)) return;
    const uint64_t seen = K.tick;
    while (K.tick == seen && K.cpu == self && !self->killed && !self->abandoned) {
        if (K.irqPending && canDrain(self)) {
            drainIrqs(lk);
            schedule(true);
            break;
        }
        self->clockWait = true;   // again after an event that was no tick
        simNudgeClock();
        waitNudgedFor(lk, self, std::chrono::milliseconds(20));
    }
    self->clockWait = false;
    waitCpu(lk, self);
}

namespace {

// Simulated clock: what is due next (never before the present), the next
// tick that something wants (the ticks before it pass unannounced), an
// earlier call of the tick routine asked between ticks, or an earlier end of
// a taskDelayUntil; of equal times the tick, which serves the routine's
// call, and the ends of delays come after it.  While anything runs, or a
// holder waits on the clock, the next tick is wanted.  With nothing wanted
// at all, a tick an hour ahead stands for the next.

uint64_t simPerTick() { return 25000000ull / (uint64_t)K.rate.load(); }

uint64_t simWantedTick() {
    if (!simQuiet() || K.cpu) return K.tick + 1;   // ticks pass only while nothing runs
    const uint64_t wanted = nextWantedTick();
    return wanted == UINT64_MAX ? K.tick + 3600ull * (uint64_t)K.rate.load() : wanted;
}

uint64_t simNextEvent(SimEvent* kind) {
    const uint64_t now = K.simTb.load();
    const uint64_t perTick = simPerTick();
    uint64_t next = K.simTickTb + (simWantedTick() - K.tick) * perTick;
    *kind = SimEvent::Tick;
    if (K.tickRoutineAt < next) {
        next = std::max<uint64_t>(K.tickRoutineAt, now);
        *kind = SimEvent::Routine;
    }
    if (!K.delayWaits.empty() && K.delayWaits.begin()->first < next) {
        next = std::max<uint64_t>(K.delayWaits.begin()->first, now);
        *kind = SimEvent::Wake;
    }
    return next;
}

// Simulated clock: the delays that end by the present, woken in the order
// of their tasks' ids.
void simWakeDelays() {
    const uint64_t now = K.simTb.load();
    std::vector<TASK_ID> due;
    for (auto it = K.delayWaits.begin(); it != K.delayWaits.end() && it->first <= now; ++it) due.push_back(it->second);
    std::sort(due.begin(), due.end());
    for (TASK_ID id : due)
        if (auto it = K.tasks.find(id); it != K.tasks.end() && !it->second->ended && it->second->pending)
            wake(it->second, OK);
}

// The host time at which the pace lets simulated time reach `target`.
std::chrono::steady_clock::time_point simPaceDue(uint64_t target) {
    const double counts = double(target > K.paceSim ? target - K.paceSim : 0);
    return K.paceHost + std::chrono::nanoseconds((int64_t)(counts / (K.pace.load() * 0.025)));
}

// The tick at or after `target` (its time base), and the host time the pace
// reaches it: a thread that waits for the pace to reach `target` sleeps
// until then.  The events between two ticks (a head's chops, a board's
// replies) are so taken together, one after the other as before, each at
// its own simulated time, once the pace reaches the later tick: time lags
// the pace by a tick at most, and a task woken by each of them (the CW
// measurement at every chop) takes the steps between itself, without a host
// wake-up for each.  Only the host time of the steps changes, never what
// they do or their simulated times.
uint64_t simBatchTick(uint64_t target) {
    const uint64_t perTick = simPerTick();
    const uint64_t base = K.simTickTb;
    return target <= base ? target : base + (target - base + perTick - 1) / perTick * perTick;
}

std::chrono::steady_clock::time_point simBatchDue(uint64_t target) { return simPaceDue(simBatchTick(target)); }

// While tasks still run: when the pace holds back even what is due next as
// it stands, the clock thread sleeps until the pace lets time reach it,
// instead of waking once when the system falls quiet and again for the pace
// (an idle instrument's every tick).  A task that asks for an earlier time
// meanwhile wakes it.  Only the host time of the look changes: time moves
// on as before, once the system is quiet.  False when nothing is more than
// `margin` ahead of the pace: while tasks run, the task that blocks last
// then sleeps for it itself (simBlockerSteps).
bool simSleepAhead(std::unique_lock<KernelMutex>& lk, std::chrono::nanoseconds margin) {
    SimEvent kind = SimEvent::Tick;
    const uint64_t target = simNextEvent(&kind);
    const auto due = simBatchDue(target);
    if (due <= std::chrono::steady_clock::now() + margin) return false;
    const uint32_t seen = K.clockNudges.load(std::memory_order_relaxed);
    K.simAheadTarget = target;
    K.sleepTick = simWantedTick();
    // Quiet, time moves on with the pace meanwhile: the ticks before the one
    // slept for pass unannounced (simPassIdleTicks).
    K.ticksBehind = simQuiet() && K.sleepTick > K.tick + 1;
    clockSleep(lk, due, seen);
    K.ticksBehind = false;
    K.sleepTick = 0;
    K.simAheadTarget = UINT64_MAX;
    return true;
}

// While tasks run and what is due next is at most the blockers' margin ahead
// of the pace: the clock thread waits for the system to fall quiet, but not
// before the pace lets time reach it.  A task that leaves the system quiet
// sooner leaves the thread asleep (simNudgeClock), unless it has something
// due earlier by then; an earlier delay or call of the tick routine asked
// meanwhile wakes it (wakeClockThreadBefore).
void simAwaitQuiet(std::unique_lock<KernelMutex>& lk) {
    K.simWantsQuiet = true;
    SimEvent kind = SimEvent::Tick;
    const uint64_t target = simNextEvent(&kind);
    auto due = simBatchDue(target);
    const auto now = std::chrono::steady_clock::now();
    // Due already: the task that blocks last takes the steps of this batch
    // itself, and a quiet system with a step still due wakes the thread
    // (simNudgeClock), so it sleeps until the next batch is due.
    if (due <= now) due = simPaceDue(simBatchTick(target) + simPerTick());
    if (due <= now) {
        simClockSleep(lk, now + std::chrono::seconds(5));
        return;
    }
    const uint32_t seen = K.clockNudges.load(std::memory_order_relaxed);
    K.simAheadTarget = target;
    K.simQuietDue = due;
    clockSleep(lk, due, seen);
    K.simQuietDue = {};
    K.simAheadTarget = UINT64_MAX;
}

// The system quiet: moves simulated time to what is due next and announces
// it in the calling thread, in interrupt context, when the pace lets it;
// else false, with `due` the host time to wait for (simBatchDue).
bool simStepIfDue(std::unique_lock<KernelMutex>& lk, std::chrono::steady_clock::time_point* due) {
    SimEvent kind = SimEvent::Tick;
    const uint64_t target = simNextEvent(&kind);
    const auto now = std::chrono::steady_clock::now();
    // Fell behind the pace at what is due next (and not within an earlier
    // catch-up already): time catches up by kSimCatchUp at most from there.
    // The ticks before it that nothing wanted pass with the pace while the
    // system waits for it, so a system that was quiet until it is due is on
    // time however many such ticks lie between: only a hold-up past its time
    // (computing, a bounded host call, a late host) puts time behind.
    const auto targetDue = simPaceDue(target);
    const auto catchUp = std::chrono::nanoseconds((int64_t)(kSimCatchUp / (K.pace.load() * 0.025)));
    if (target >= K.paceSim && targetDue <= now && now - targetDue > catchUp) {
        K.paceHost = now;
        K.paceSim = target + kSimCatchUp;
        ++K.simCatchUps;
    }
    if (simPaceDue(target) > now) {   // the pace as it stands after any catch-up
        *due = simBatchDue(target);
        return false;
    }
    Irq irq;
    K.simTb = target;
    // The ticks before it pass unannounced: nothing wants them.
    const uint64_t passed = (target - K.simTickTb) / simPerTick();
    if (kind == SimEvent::Tick) {
        K.tick += passed - 1;
        K.simTickTb = target;
        irq.ticks = 1;
    } else {
        K.tick += passed;
        K.simTickTb += passed * simPerTick();
    }
    if (kind == SimEvent::Routine) irq.routine = true;
    Task* holder = K.cpu;   // nobody, or a task waiting on the clock
    if (kind != SimEvent::Wake) {
        K.irqs.push_back(&irq);
        K.irqPending = true;
        drainIrqs(lk);
    }
    simWakeDelays();
    if (holder) holder->clockWait = false;   // met: it waits again at its next read
    schedule(holder != nullptr);
    if (holder) nudge(holder);
    K.simSteppedAt = std::chrono::steady_clock::now();
    return true;
}

}  // namespace

// Waits for a quiet system, then moves simulated time on (simStepIfDue)
// once the pace lets it.  Reports once when something holds time back for
// long.
void simClockMain() {
    tlsInIsr = false;
    std::unique_lock<KernelMutex> lk(K.m);
    K.simSteppedAt = std::chrono::steady_clock::now();
    auto reportedFor = K.simSteppedAt - std::chrono::seconds(1);   // the hold-up last reported
    while (!K.tickStop) {
        if (!simQuiet()) {
            if (simSleepAhead(lk, kSimBlockerPaceWait)) continue;
            simAwaitQuiet(lk);
            const auto now = std::chrono::steady_clock::now();
            const auto since = K.simSteppedAt;
            if (since != reportedFor && !simQuiet() && now - since >= kSimHeldReport && K.cpu) {
                reportedFor = since;
                std::fprintf(stderr, "kernel: simulated time held back for %lld s by %s (computing without kernel calls)\n",
                             (long long)std::chrono::duration_cast<std::chrono::seconds>(now - since).count(),
                             K.cpu->name.c_str());
            }
            continue;
        }
        K.simWantsQuiet = false;
        std::chrono::steady_clock::time_point due;
        if (!simStepIfDue(lk, &due)) simSleepAhead(lk, std::chrono::nanoseconds(0));   // ahead of the pace
    }
}

// A task that blocks and so leaves the system quiet moves simulated time on
// itself where the pace lets it, instead of waking the clock's thread to do
// it: where the step's interrupt wakes that same task again (a chop's handler
// gives the semaphore it waits on), no host thread is woken at all.  The step
// is the clock thread's own, under the kernel lock, at the same quiet point,
// so what happens does not depend on which thread takes it.  A little ahead
// of the pace the task sleeps for it itself (it is pending: anything that
// wakes it ends the sleep); further ahead the clock's thread waits for it.
void simBlockerSteps(std::unique_lock<KernelMutex>& lk, Task* self) {
    if (!K.simulatedTime.load(std::memory_order_relaxed)) {
        tlsBlockerSteps = false;
        return;
    }
    for (unsigned i = 0; i < kSimBlockerSteps && self->pending && !self->killed && !self->abandoned && !K.tickStop &&
                         K.simWantsQuiet && simQuiet();
         ++i) {
        std::chrono::steady_clock::time_point due;
        if (simStepIfDue(lk, &due)) continue;
        const auto ahead = due - std::chrono::steady_clock::now();
        if (ahead > kSimBlockerPaceWait) break;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(ahead).count();
        const timespec rel{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        sleepForNudge(lk, self, self->nudges.load(std::memory_order_relaxed), &rel);
    }
    tlsBlockerSteps = false;   // the steps above looked again themselves
    simNudgeClock();           // still quiet: the clock thread's turn
}

// Simulated clock: the system has been quiet while the clock's thread slept
// past the ticks before the one it wants, so time has moved on with the pace
// as far as the tick before that one, before any other event: those ticks
// pass.  Whatever comes next may end the quiet (a task back from host I/O,
// an interrupt from outside), so the thread looks again before time moves
// on any further.
void simPassIdleTicks() {
    K.ticksBehind = false;
    wakeClockThread();
    if (!simQuiet()) return;   // time stands while anything runs
    const uint64_t perTick = simPerTick();
    uint64_t pass = simWantedTick() - 1 - K.tick;
    const auto now = std::chrono::steady_clock::now();
    const double since = double(std::chrono::duration_cast<std::chrono::nanoseconds>(now - K.paceHost).count());
    const uint64_t reached = K.paceSim + (uint64_t)std::max(0.0, since * K.pace.load() * 0.025);
    pass = std::min(pass, reached > K.simTickTb ? (reached - K.simTickTb) / perTick : 0);
    uint64_t bound = K.tickRoutineAt;   // a tick at an event's time is announced with it
    if (!K.delayWaits.empty()) bound = std::min(bound, K.delayWaits.begin()->first);
    if (bound != UINT64_MAX) pass = std::min(pass, bound > K.simTickTb ? (bound - K.simTickTb - 1) / perTick : 0);
    if (pass == 0) return;
    K.tick += pass;
    K.simTickTb += pass * perTick;
    K.simTb = std::max(K.simTb.load(), K.simTickTb);
}

void simClockSleep(std::unique_lock<KernelMutex>& lk, std::chrono::steady_clock::time_point until) {
    clockSleep(lk, until, K.clockNudges.load(std::memory_order_relaxed));
}

}  // namespace kern

using namespace kern;

STATUS kernelSimulatedPaceSet(double multiple) {
    if (!(multiple > 0 && multiple <= 1000)) return fail(EINVAL);
    std::lock_guard<KernelMutex> g(K.m);
    K.pace = multiple;
    K.paceHost = std::chrono::steady_clock::now();   // the new pace counts from now
    K.paceSim = K.simTb;
    wakeClockThread();
    return OK;
}

double kernelSimulatedPace() { return K.pace.load(); }

uint64_t kernelSimulatedCatchUps() {
    std::lock_guard<KernelMutex> g(K.m);
    return K.simCatchUps;
}
