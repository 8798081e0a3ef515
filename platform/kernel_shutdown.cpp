// Host kernel: the end of a session (kernelShutdown).  Every task unwinds,
// one at a time holding the CPU; a task still in a host call after a grace
// is left behind; then every object and task record goes, and the next
// kernelInit starts a new session.  kernel.cpp holds the scheduler it uses.
#include "platform/kernel_clock.h"
#include "platform/kernel_core.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace kern;

namespace {

Kernel& K = kernel();

constexpr auto kShutdownIoGrace = std::chrono::seconds(2);

// A second of kernelShutdown's wait for its tasks to unwind passed quietly:
// the holder of the CPU is nudged again (a spurious wake-up costs a look, a
// lost one would hang the shutdown for ever), and when no task has ended for
// kComputeStall the tasks still there are listed and the program ends,
// instead of hanging without a word.
void shutdownStalls(size_t& left, std::chrono::steady_clock::time_point& lastEnd) {
    size_t now = 0;
    for (auto& [id, t] : K.tasks) now += t->finished ? 0 : 1;
    const auto at = std::chrono::steady_clock::now();
    if (now != left) {
        left = now;
        lastEnd = at;
    }
    if (K.cpu && !K.isrActive) nudge(K.cpu);
    if (at - lastEnd < kComputeStall) return;
    for (auto& [id, t] : K.tasks)
        if (!t->finished && !t->foreign)
            std::fprintf(stderr, "kernel: %s not ended:%s%s%s\n", t->name.c_str(), t->killed ? " killed" : "",
                         t->unwinding ? " unwinding" : "", t->sleeping.load() ? " asleep" : "");
    fatal("kernelShutdown: no task has ended for %lld s", (long long)std::chrono::duration_cast<std::chrono::seconds>(kComputeStall).count());
}

}  // namespace

void kernelShutdown() {
    std::unique_lock<KernelMutex> lk(K.m);
    if (!K.running) return;
    Task* self = currentTaskOrNull();
    if (tlsInIsr || (self && self != K.root && !self->foreign))
        fatal("kernelShutdown must be called by tRoot or a thread that is no task");
    if (K.tickThread.joinable()) {   // its pending tick, if any, is dropped
        K.tickStop = true;
        wakeClockThread();
        K.irqCv.notify_all();
        lk.unlock();
        K.tickThread.join();
        lk.lock();
        K.ticksBehind = false;
        K.sleepTick = 0;
    }
    K.tickRoutine = nullptr;   // the model it serves goes with the session
    K.tickRoutineAt = UINT64_MAX;
    while (K.tickRoutineRuns > 0) K.irqCv.wait(lk);
    // Let every task unwind, one at a time, holding the CPU.
    if (self) {
        readyRemove(self);
        self->outside = true;
    }
    if (K.cpu == self) K.cpu = nullptr;
    K.outsideIntLocks = 0;
    K.boundedOutside = 0;   // what is left in host calls is left behind
    K.rootParked = false;
    K.advanceLeft = 0;
    if (K.root && K.root != self) K.root->foreign = true;   // a host thread of its own: left alone
    for (auto& [id, t] : K.tasks)
        if (t != self && !t->ended && !t->foreign) killTask(t);
    // Blocked foreign threads return ERROR and leave the kernel alone.
    for (auto& [id, t] : K.tasks)
        if (t->foreign && !t->ended) {
            t->abandoned = true;
            if (t->pending) wake(t, ERROR);
            readyRemove(t);
            nudge(t);
        }
    schedule(false);
    auto graceEnd = std::chrono::steady_clock::now() + kShutdownIoGrace;
    auto allDone = [&] {
        for (auto& [id, t] : K.tasks)
            if (t != self && !t->foreign && !t->finished && !t->outside) return false;
        return true;
    };
    size_t left = SIZE_MAX;
    auto lastEnd = std::chrono::steady_clock::now();
    while (!allDone()) {
        if (K.irqPending && K.cpu == nullptr && !K.isrActive) {
            drainIrqs(lk);
            schedule(false);
            continue;
        }
        if (K.endCv.wait_for(lk, kLostWakeGrace) == std::cv_status::no_timeout) continue;
        shutdownStalls(left, lastEnd);
    }
    // Tasks still in host I/O: give them a moment, then leave them behind.
    auto ioDone = [&] {
        for (auto& [id, t] : K.tasks)
            if (t != self && !t->foreign && !t->finished) return false;
        return true;
    };
    while (!ioDone() && std::chrono::steady_clock::now() < graceEnd) {
        resignalKilled();
        K.endCv.wait_for(lk, std::chrono::milliseconds(20));
    }
    std::vector<std::thread> joins;
    for (auto& [id, t] : K.tasks) {
        if (t == self) continue;
        if (!t->foreign && !t->finished) {
            std::fprintf(stderr, "kernel: task %s still in host I/O at shutdown; left behind\n", t->name.c_str());
            t->abandoned = true;
            t->thread.detach();
            K.graveyard.push_back(t);
            continue;
        }
        if (t->foreign && !t->ended) {
            K.graveyard.push_back(t);
            continue;
        }
        if (t->thread.joinable()) joins.push_back(std::move(t->thread));
    }
    lk.unlock();
    for (auto& th : joins) th.join();
    lk.lock();
    // Free every object, then the task records.
    auto objects = std::move(K.objects);
    K.objects.clear();
    K.liveSeen.fill(nullptr);
    K.watchdogs.clear();
    lk.unlock();
    for (auto& [p, destroy] : objects) destroy(p, true);
    memResetAll();
    iolibReset();
    excReset();
    lk.lock();
    for (auto& [id, t] : K.tasks)
        if (std::find(K.graveyard.begin(), K.graveyard.end(), t) == K.graveyard.end()) delete t;
    K.tasks.clear();
    K.timedWaits.clear();
    K.delayWaits.clear();
    K.killedTasks.clear();
    K.ready.clear();
    for (Irq* q : K.irqs)   // interrupts still queued are dropped; their raisers go on
        if (q->async)
            delete q;
        else
            q->done = true;
    K.irqs.clear();
    K.irqCv.notify_all();
    K.irqPending = false;
    K.cpu = nullptr;
    K.root = nullptr;
    K.rootWatching = false;
    K.running = false;
    K.virtualTime.store(false, std::memory_order_release);
    K.simulatedTime.store(false, std::memory_order_release);
    K.tick = 0;
    K.rate = 100;
    K.foreignCount = 0;
    K.outsideRaisers = false;
    ++K.session;
    forgetCallingTask();
}
