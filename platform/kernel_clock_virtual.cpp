// The virtual clock, for tests: time moves only when tRoot moves it, tick by
// tick (kernelAdvance) or to the next timer once nothing else can run
// (autoAdvance), and tRoot waits for the system to settle in between
// (parkUntilIdle).
#include "platform/kernel_clock.h"

#include <algorithm>

namespace kern {

namespace {
Kernel& K = kernel();
}  // namespace

// tRoot, off the CPU with the system idle, waits in host time until some
// task changes state or `limit` passes (false).  Every change counts, not only
// the one in progress when tRoot looks: a task back from host I/O may run and
// block again before tRoot gets the kernel lock.
bool rootWaitForChange(std::unique_lock<KernelMutex>& lk, Task* root,
                       std::chrono::steady_clock::time_point limit) {
    uint64_t seen = K.changes;
    K.rootWatching = true;
    root->cvWaiting = true;
    bool changed = hostWait(lk, root->cv, limit, [seen] { return K.changes != seen || !systemIdle(); });
    root->cvWaiting = false;
    K.rootWatching = false;
    return changed;
}

// tRoot waits in virtual time and nothing can run: move the clock.
void autoAdvance(std::unique_lock<KernelMutex>& lk, Task* root) {
    bool io = tasksInHostIo();
    if (io && !root->ioSettled) {
        root->ioSettled = true;
        rootWaitForChange(lk, root, std::chrono::steady_clock::now() + kIoSettle);
        return;
    }
    uint64_t next = nextTimerExpiry();
    if (K.tickRoutine) next = std::min(next, K.tick + 1);   // it sees every tick
    if (next == UINT64_MAX) {
        // Only host I/O or host threads can still wake tRoot: give them time.
        bool outside = io || hostThreadsAround();
        auto limit = std::chrono::steady_clock::now() + (outside ? kIoStall : kLostWakeGrace);
        bool moved = rootWaitForChange(lk, root, limit);
        if (!moved)
            fatal(outside ? "tRoot waits for ever; only host I/O or host threads could wake it, and none did"
                          : "tRoot waits for ever and no task can run (no timer pending)");
        return;
    }
    if (next > K.tick + 1) K.tick = next - 1;
    announce(lk, 1);
    schedule(false);
}

// Virtual clock: the task holding the CPU reads the tick again without a
// kernel call in between, so it computes until the clock moves.  While tRoot
// waits or advances the clock, the next tick meets the task here (in
// interrupt context, in its thread); when tRoot is parked with no ticks left
// to give, tRoot is made ready.  A task of higher priority then ready takes
// the CPU; this one goes on until its next kernel call, as at a real tick.
void clockMeetsPoller(std::unique_lock<KernelMutex>& lk, Task* self) {
    Task* root = K.root;
    if (!root || root == self || !canDrain(self)) return;
    if ((K.rootParked && K.advanceLeft > 0) || (root->pending && !K.rootParked)) {
        if (K.rootParked) --K.advanceLeft;
        announce(lk, 1);
    } else if (K.rootParked && !root->ready) {
        readyInsertFront(root);
    } else {
        return;
    }
    schedule(true);
}

// tRoot steps aside until nothing is ready (the clock does not move).
// A task that reads the clock while tRoot is parked ends the park by making
// tRoot ready again (see clockMeetsPoller).  A task that holds the CPU for
// kComputeStall of host time without a switch aborts the test: the virtual
// clock cannot reach it.
void parkUntilIdle(std::unique_lock<KernelMutex>& lk, Task* self) {
    readyRemove(self);
    K.rootWatching = true;
    K.rootParked = true;
    schedule(true);
    uint64_t seen = K.changes;
    auto since = std::chrono::steady_clock::now();
    for (;;) {
        if (K.irqPending && canDrain(self)) {
            drainIrqs(lk);
            schedule(false);
            continue;
        }
        if (systemIdle() || self->ready) break;
        waitNudgedFor(lk, self, std::chrono::seconds(1));
        auto now = std::chrono::steady_clock::now();
        if (K.changes != seen || !K.cpu || K.cpu->inKernel) {
            seen = K.changes;
            since = now;
        } else if (now - since >= kComputeStall) {
            fatal("%s has held the CPU without a kernel call for %lld s while tRoot waits for the system to "
                  "settle (a loop that waits for something without a kernel call or a read of the tick)",
                  K.cpu->name.c_str(), (long long)std::chrono::duration_cast<std::chrono::seconds>(kComputeStall).count());
        }
    }
    K.rootParked = false;
}

void unpark(std::unique_lock<KernelMutex>& lk, Task* self) {
    K.rootWatching = false;
    readyInsertFront(self);
    schedule(false);
    waitCpu(lk, self);
}

Task* requireVirtualRoot(KCall& k, const char* what) {
    if (!k.live) fatal("%s: the kernel is not running", what);
    if (K.clock != KernelClock::Virtual) fatal("%s needs the virtual clock", what);
    if (k.isr || k.self != K.root) fatal("%s must be called by tRoot", what);
    return k.self;
}

}  // namespace kern

using namespace kern;

// Each tick is announced once the system is idle, or earlier where a task
// reading the clock meets it (clockMeetsPoller).
void kernelAdvance(uint32_t ticks) {
    KCall k;
    Task* self = requireVirtualRoot(k, "kernelAdvance");
    K.advanceLeft = ticks;
    for (;;) {
        parkUntilIdle(k.lk, self);
        if (self->ready || K.advanceLeft == 0) break;
        --K.advanceLeft;
        announce(k.lk, 1);
    }
    K.advanceLeft = 0;
    unpark(k.lk, self);
}

void kernelRunUntilIdle() {
    KCall k;
    Task* self = requireVirtualRoot(k, "kernelRunUntilIdle");
    parkUntilIdle(k.lk, self);
    unpark(k.lk, self);
}

bool kernelRunUntil(bool (*done)(void*), void* ctx, int hostTimeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(hostTimeoutMs);
    for (;;) {
        {
            KCall k;
            Task* self = requireVirtualRoot(k, "kernelRunUntil");
            parkUntilIdle(k.lk, self);
            unpark(k.lk, self);
        }
        if (done(ctx)) return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Off the CPU until some task changes state: `done` is looked at again
        // after every change, however short, and after kHostLook without one.
        KCall k;
        Task* self = k.self;
        readyRemove(self);
        K.rootWatching = true;
        schedule(true);
        bool moved = rootWaitForChange(k.lk, self, std::min(deadline, now + kHostLook));
        if (moved) parkUntilIdle(k.lk, self);
        unpark(k.lk, self);
    }
}
