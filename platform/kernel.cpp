// Host kernel: tasks, the scheduler of the one emulated CPU, interrupts,
// the clock's queries and the control of the emulation.  The three clocks
// that move time live in kernel_clock_*.cpp; kernel_clock.h says how time
// is kept, whole, and what the scheduler and the clocks give each other.
// The session's end, kernelShutdown, is kernel_shutdown.cpp.
//
// One kernel mutex guards every kernel record.  Each task is a host thread
// with its own condition variable; `cpu` names the task that holds the CPU and
// only that task runs firmware code (tasks inside a KernelBlockingScope run
// host calls outside the CPU).  Interrupt handlers run in the thread of the
// task holding the CPU at its next switch point, or in the raising thread
// when nobody holds the CPU; the tick, its watchdog routines and the tick
// routine run in the thread that announces it.  A real-clock tick that finds
// the holder computing runs in the tick thread and may demote the holder
// (see kernel.h).
#include "platform/kernel_clock.h"
#include "platform/kernel_core.h"
#include "platform/thread_safety.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <dlfcn.h>
#include <exception>
#include <execinfo.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kern {

namespace {

struct TaskUnwind {};   // thrown to end a deleted or exiting task
struct TaskRestart {};  // thrown to run a restarting task's entry again

thread_local Task* tlsSelf = nullptr;
thread_local int tlsErrno = 0;
// KernelNoUnwindScope nesting in this thread: code that must not throw (a
// destructor, deferred work run by one) makes kernel calls.
thread_local int tlsNoUnwind = 0;

// A deleted or abandoned task unwinds only where the exception can reach the
// trampoline: not while another exception flies (a second one would end the
// program) nor inside a KernelNoUnwindScope.  Held back, a deleted task's
// unwind is owed and comes at its first kernel call where it may; a task left
// behind by kernelShutdown touches nothing more (its kernel calls fail).
bool mayUnwind(const Task* self) {
    return !self->unwinding && tlsNoUnwind == 0 && std::uncaught_exceptions() == 0;
}

// A task's end thrown through a frame that may not throw (a destructor that
// made a kernel call outside a KernelNoUnwindScope) ends the program: it says
// which task and where, the frames as module offsets for addr2line.
std::terminate_handler hostTerminate = nullptr;

[[noreturn]] void onTerminate() {
    bool taskEnd = false;
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const TaskUnwind&) {
            taskEnd = true;
        } catch (const TaskRestart&) {
            taskEnd = true;
        } catch (...) {
        }
    }
    if (taskEnd) {
        std::fprintf(stderr, "kernel: task %s ended through a frame that may not throw (a destructor's kernel call "
                             "outside a KernelNoUnwindScope):\n",
                     tlsSelf != nullptr ? tlsSelf->name.c_str() : "?");
        void* frames[64];
        const int n = backtrace(frames, 64);
        for (int i = 1; i < n; ++i) {
            Dl_info info{};
            const auto at = reinterpret_cast<uintptr_t>(frames[i]) - 1;
            if (dladdr(frames[i], &info) != 0 && info.dli_fname != nullptr)
                std::fprintf(stderr, "  %s+0x%" PRIxPTR "\n", info.dli_fname, at - reinterpret_cast<uintptr_t>(info.dli_fbase));
            else
                std::fprintf(stderr, "  0x%" PRIxPTR "\n", at);
        }
    }
    if (hostTerminate != nullptr) hostTerminate();
    std::abort();
}

// Interrupt handlers keep the errno of the context they interrupt.
struct ErrnoKeeper {
    int saved = tlsErrno;
    ~ErrnoKeeper() { tlsErrno = saved; }
};

constexpr int kForeignPriority = 50;

Kernel& K = kernel();

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// A deleted task blocked in host I/O is knocked out of its call (EINTR) by a
// signal whose handler does nothing.
int ioSignal() { return SIGRTMIN + 2; }
void ioSignalHandler(int) {}

void installIoSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_handler = ioSignalHandler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;   // no SA_RESTART: the blocking call returns EINTR
        sigaction(ioSignal(), &sa, nullptr);
    });
}

void interruptHostIo(Task* t) {
    if (t->outside && !t->finished && t->thread.joinable()) pthread_kill(t->thread.native_handle(), ioSignal());
}

Task* pick() {
    if (!K.ready.empty() && K.ready.front()->killed) return K.ready.front();
    Task* c = K.cpu;
    if (c && c->ready && c->lockCount > 0) return c;
    return K.ready.empty() ? nullptr : K.ready.front();
}

Task* findTask(TASK_ID tid) {
    auto it = K.tasks.find(tid);
    if (it == K.tasks.end() || it->second->ended || it->second->killed) return nullptr;
    return it->second;
}

Task* selfTask() {
    Task* t = tlsSelf;
    if (t && t->session == K.session && !t->ended) return t;
    // A host thread that is no task: adopt it.
    struct ForeignEnd {
        ~ForeignEnd() {
            std::lock_guard<KernelMutex> g(K.m);
            Task* s = tlsSelf;
            if (s && s->foreign && s->session == K.session && !s->ended) {
                s->ended = true;
                s->finished = true;
            }
            tlsSelf = nullptr;
        }
    };
    thread_local ForeignEnd foreignEnd;
    (void)&foreignEnd;
    t = new Task;
    t->id = K.nextId++;
    t->name = "tHost" + std::to_string(++K.foreignCount);
    t->prio = kForeignPriority;
    t->session = K.session;
    t->foreign = true;
    t->outside = true;
    K.tasks[t->id] = t;
    tlsSelf = t;
    return t;
}

}  // namespace

Task* currentTaskOrNull() {
    Task* t = tlsSelf;
    return (t && t->session == K.session && !t->ended) ? t : nullptr;
}

namespace {

// Time-outs and watchdog routines due at the current tick, the time-outs in
// the order of their ticks, then of their waits' beginnings.
void expireTimers(std::unique_lock<KernelMutex>& lk) {
    std::vector<Task*> due;
    for (auto it = K.timedWaits.begin(); it != K.timedWaits.end() && it->first.first <= K.tick; ++it)
        due.push_back(it->second);
    for (Task* t : due) {
        bool wait = t->waitQ || t->evWanted;
        wake(t, wait ? ERROR : OK, wait ? S_objLib_OBJ_TIMEOUT : 0);
    }
    wdAnnounce(lk);
    K.nextExpiry = nextTimerExpiry();
}

// After the last handler: a holder that blocked, left for host I/O or woke a
// task while the handlers ran in another thread gets the scheduling it was
// due; the holder may wait for the handlers to end.
void endOfInterrupt() {
    if (K.holderScheduleDeferred) {
        K.holderScheduleDeferred = false;
        schedule(true);
    }
    if (K.cpu) nudge(K.cpu);
}

thread_local bool tlsInTickRoutine = false;   // this thread runs a call of the tick routine

// The clock's time base now: simulated or host time (the virtual clock asks
// for no calls between ticks).
uint64_t clockTimeBase() { return K.simulatedTime.load(std::memory_order_acquire) ? K.simTb.load() : hostTimeBase(); }

// The one rule of when a call asked of the tick routine (kernelTickRoutineAt)
// is served: by the first call of the routine, whatever brought it (a tick,
// the ask itself), that begins or asks again once the ask's time has come.
// Each call takes the ask due by then with it as it begins; an ask from
// within a call first drops the pending one whose time has come meanwhile,
// which this call serves too (the routine found its work due).  Left
// pending, either would call the routine once more before the time the
// routine asks next, and that ask would be dropped behind it.
void serveAskedCall() {
    if (K.tickRoutineAt <= clockTimeBase()) K.tickRoutineAt = UINT64_MAX;
}

void runTickRoutine(std::unique_lock<KernelMutex>& lk) {
    serveAskedCall();
    void (*routine)(long) = K.tickRoutine;
    if (!routine) return;
    long arg = K.tickRoutineArg;
    ++K.tickRoutineRuns;
    lk.unlock();
    tlsInTickRoutine = true;
    routine(arg);
    tlsInTickRoutine = false;
    lk.lock();
    if (--K.tickRoutineRuns == 0) K.irqCv.notify_all();   // kernelTickRoutineSet may wait for it
}

// One tick, in interrupt context (isrActive set by the caller): its
// time-outs, its watchdog routines, then the tick routine.
void announceOne(std::unique_lock<KernelMutex>& lk) {
    ++K.tick;
    if (K.tick >= K.nextExpiry) expireTimers(lk);
    runTickRoutine(lk);
}

void leave(Task* self) {
    bool holder = K.cpu == self;   // a demoted task leaves the holder alone
    self->outside = true;
    readyRemove(self);
    schedule(holder);
}

void rejoin(std::unique_lock<KernelMutex>& lk, Task* self) {
    self->outside = false;
    self->polls = 0;   // back from host I/O: its next tick read is no poll
    if (!self->suspended || self->killed) readyInsert(self);
    if (self->killed) K.endCv.notify_all();   // its deleter hands it the CPU
    schedule(false);
    waitCpu(lk, self);
}

// The switch point at the end of a kernel call made by `self`.
void switchPoint(std::unique_lock<KernelMutex>& lk, Task* self) {
    if (K.irqPending && canDrain(self)) drainIrqs(lk);
    WakesAfterUnlock wakes;   // the next holder's, once this task waits
    schedule(true);
    waitCpu(lk, self);
}

}  // namespace

void killTask(Task* t) {
    t->killed = true;
    K.killedTasks.push_back(t->id);
    if (t->waitQ) t->waitQ->remove(t);
    t->waitQ = nullptr;
    t->waitMutex = nullptr;
    t->pending = false;
    disarmTimeout(t);
    t->suspended = false;
    t->evWanted = 0;
    clearDelayWake(t);
    if (!t->outside) {
        readyRemove(t);
        readyInsert(t);
    }
}

namespace {

void taskEnd(Task* t) {
    std::unique_lock<KernelMutex> lk(K.m);
    if (t->abandoned || t->session != K.session) {
        t->finished = true;
        return;
    }
    t->ended = true;
    readyRemove(t);
    if (t->waitQ) t->waitQ->remove(t);
    t->waitQ = nullptr;
    t->waitMutex = nullptr;
    t->pending = false;
    disarmTimeout(t);
    clearDelayWake(t);
    mutexesOfEndedTask(t);
    while (Task* d = t->deleters.front()) wake(d, OK);
    t->finished = true;
    K.endCv.notify_all();
    if (K.cpu == t) schedule(true);
}

void trampoline(Task* t) {
    tlsSelf = t;
    // The host's tools (top -H, gdb, perf) show the task's name.
    pthread_setname_np(pthread_self(), t->name.substr(0, 15).c_str());
    try {
        {
            std::unique_lock<KernelMutex> lk(K.m);
            waitCpu(lk, t);
        }
        for (;;) {
            try {
                int status = t->entry(t->args[0], t->args[1], t->args[2], t->args[3], t->args[4], t->args[5],
                                      t->args[6], t->args[7], t->args[8], t->args[9]);
                std::lock_guard<KernelMutex> g(K.m);
                t->exitStatus = status;
                break;
            } catch (TaskRestart&) {
                // Unwound to here: the entry runs again once the task holds
                // the CPU (a deletion meanwhile ends it in waitCpu instead).
                std::unique_lock<KernelMutex> lk(K.m);
                t->unwinding = false;
                t->lockCount = 0;
                waitCpu(lk, t);
            }
        }
    } catch (TaskUnwind&) {
    }
    taskEnd(t);
}

// Threads of ended tasks are joined outside the kernel lock; the records of
// the oldest ended tasks go once there are many (their exit status with them).
void reapThreads() {
    constexpr size_t kKeepEnded = 512;
    std::vector<std::thread> done;
    {
        std::lock_guard<KernelMutex> g(K.m);
        std::vector<TASK_ID> ended;
        for (auto& [id, t] : K.tasks) {
            if (t->finished && t->thread.joinable()) done.push_back(std::move(t->thread));
            else if (t->ended && t->finished && !t->abandoned) ended.push_back(id);
        }
        for (size_t i = 0; ended.size() > kKeepEnded && i < ended.size() - kKeepEnded; ++i) {
            delete K.tasks[ended[i]];
            K.tasks.erase(ended[i]);
        }
    }
    for (auto& th : done) th.join();
}

}  // namespace

// ---- what the clocks share with the scheduler (kernel_clock.h) ---------------------------

thread_local bool tlsBlockerSteps = false;

// A signal that came just before the task entered its call is lost: deleted
// tasks still in host I/O get it again whenever the kernel waits in host time.
// Only the deleted tasks are looked at; those that have left for good go.
void resignalKilled() {
    auto gone = [](TASK_ID id) {
        auto it = K.tasks.find(id);
        if (it == K.tasks.end() || it->second->finished) return true;
        if (!it->second->foreign) interruptHostIo(it->second);
        return false;
    };
    K.killedTasks.erase(std::remove_if(K.killedTasks.begin(), K.killedTasks.end(), gone), K.killedTasks.end());
}

[[noreturn]] void fatal(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::fputs("kernel: ", stderr);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputs("\n  tasks:\n", stderr);
    for (auto& [id, t] : K.tasks) {
        if (t->ended) continue;
        std::fprintf(stderr, "    0x%lx %-12s prio %3d %s%s%s%s%s\n", (unsigned long)id, t->name.c_str(),
                     t->prio, t == K.cpu ? "running " : "", t->ready ? "ready " : "",
                     t->pending ? (t->timed ? "pending(timed) " : "pending ") : "",
                     t->suspended ? "suspended " : "", t->outside ? "host-io " : "");
    }
    std::fprintf(stderr, "  tick %llu\n", (unsigned long long)K.tick.load());
    std::fflush(stderr);
    std::abort();
}

// A task in a bounded host call (a file-system call) is still busy: the
// clock waits for it as for a task computing.
bool systemIdle() {
    return K.cpu == nullptr && K.ready.empty() && K.irqs.empty() && !K.isrActive && K.boundedOutside == 0;
}

bool tasksInHostIo() {
    for (auto& [id, t] : K.tasks)
        if (!t->ended && !t->foreign && t->outside && !t->abandoned) return true;
    return false;
}

// Host threads that may still wake a task: adopted threads, interrupt sources.
bool hostThreadsAround() {
    if (K.outsideRaisers || K.clock != KernelClock::Virtual) return true;
    for (auto& [id, t] : K.tasks)
        if (!t->ended && t->foreign) return true;
    return false;
}

uint64_t nextTimerExpiry() {
    uint64_t next = wdNextExpiry();
    if (!K.timedWaits.empty()) next = std::min(next, K.timedWaits.begin()->first.first);
    return next;
}

void announce(std::unique_lock<KernelMutex>& lk, uint32_t ticks) {
    ErrnoKeeper keep;
    bool prevIsr = tlsInIsr;
    bool prevActive = K.isrActive;
    K.isrActive = true;
    tlsInIsr = true;
    for (uint32_t i = 0; i < ticks; ++i) announceOne(lk);
    tlsInIsr = prevIsr;
    K.isrActive = prevActive;
    if (!prevActive) endOfInterrupt();
}

// Interrupts can be serviced in the thread of `self` (nullptr: a thread that
// is no task): nobody holds the CPU, or `self` does with interrupts unlocked.
bool canDrain(Task* self) {
    if (K.isrActive || K.outsideIntLocks > 0) return false;
    return K.cpu == nullptr || (K.cpu == self && self->intLockDepth == 0);
}

// The holder of the CPU runs firmware code outside any kernel call with
// interrupts unlocked: a tick may be serviced beside it.
bool holderComputing() {
    Task* h = K.cpu;
    return h && !h->inKernel && !h->outside && h->intLockDepth == 0 && !K.isrActive && K.outsideIntLocks == 0;
}

void drainIrqs(std::unique_lock<KernelMutex>& lk) {
    ErrnoKeeper keep;
    K.isrActive = true;
    bool prevIsr = tlsInIsr;
    tlsInIsr = true;
    while (!K.irqs.empty()) {
        Irq* q = K.irqs.front();
        K.irqs.pop_front();
        K.irqPending = !K.irqs.empty();
        if (q->ticks) {
            for (uint32_t i = 0; i < q->ticks; ++i) announceOne(lk);
        } else if (q->routine) {
            runTickRoutine(lk);
        } else {
            lk.unlock();
            q->fn(q->arg);
            lk.lock();
        }
        if (q->async)
            delete q;
        else
            q->done = true;
    }
    tlsInIsr = prevIsr;
    K.isrActive = false;
    K.irqCv.notify_all();
    endOfInterrupt();
    simNudgeClock();
}

// Takes back an interrupt nobody has begun to service; false once it runs.
bool withdrawIrq(Irq* irq) {
    auto it = std::find(K.irqs.begin(), K.irqs.end(), irq);
    if (it == K.irqs.end()) return false;
    K.irqs.erase(it);
    K.irqPending = !K.irqs.empty();
    return true;
}

// Takes the kernel lock back after a wake-up.  The waker usually still holds
// it for a moment: a short spin for it, without the kernel's help, leaves the
// lock uncontended, so that neither side makes a system call for it.  On
// the virtual and simulated clocks, where tests run several at once on few
// cores, the spin is kept short (chosen): where the waker waits for a host
// core the woken task holds, a longer one only delays it (a measuring test
// took 24 s on one core with 256 tries, 14 s with 16, and the same on four
// cores).  On the real clock the instrument's hand-overs keep the long one.
void relockAfterWake(std::unique_lock<KernelMutex>& lk) {
    const unsigned kTries = K.clock == KernelClock::Real ? 256 : 16;
    for (unsigned i = 0; i < kTries; ++i) {
        if (lk.try_lock()) return;
        cpuRelax();
    }
    lk.lock();
}

// Sleeps with the kernel lock released until `self` is nudged after `seen`
// (or `limit` passes, or a spurious wake-up: the callers look again).
void sleepForNudge(std::unique_lock<KernelMutex>& lk, Task* self, uint32_t seen, const timespec* limit) {
    lk.unlock();
    WakesAfterUnlock::flushKept();
    self->sleeping.store(true, std::memory_order_seq_cst);
    if (self->nudges.load(std::memory_order_seq_cst) == seen)
        syscall(SYS_futex, &self->nudges, FUTEX_WAIT_PRIVATE, seen, limit, nullptr, 0);
    self->sleeping.store(false, std::memory_order_relaxed);
    relockAfterWake(lk);
}

thread_local bool tlsInIsr = false;

Kernel& kernel() {
    static Kernel* k = new Kernel;
    return *k;
}

Task* excCurrentTask() { return tlsSelf; }

void forgetCallingTask() { tlsSelf = nullptr; }

// The faulted task's code is never resumed and its frames are never unwound:
// it ends here (TaskUnwind stops in the caller's frame) and its thread parks.
void excTaskEnd(Task* t) {
    {
        std::lock_guard<KernelMutex> g(K.m);
        if (t->thread.joinable()) t->thread.detach();
        t->abandoned = t->abandoned || t->session != K.session;
    }
    taskEnd(t);
    tlsSelf = nullptr;
    for (;;) ::pause();
}

void WaitQ::add(Task* t) {
    if (!byPriority) {
        q.push_back(t);
        return;
    }
    auto it = q.begin();
    while (it != q.end() && (*it)->prio <= t->prio) ++it;
    q.insert(it, t);
}

void WaitQ::remove(Task* t) {
    auto it = std::find(q.begin(), q.end(), t);
    if (it != q.end()) q.erase(it);
}

void readyInsert(Task* t) {
    if (t->ready) return;
    int p = t->effPrio();
    auto it = K.ready.begin();
    while (it != K.ready.end() && (*it)->effPrio() <= p) ++it;
    K.ready.insert(it, t);
    t->ready = true;
    wakeClockForHolder();
}

void readyInsertFront(Task* t) {
    if (t->ready) return;
    int p = t->effPrio();
    auto it = K.ready.begin();
    while (it != K.ready.end() && (*it)->effPrio() < p) ++it;
    K.ready.insert(it, t);
    t->ready = true;
    wakeClockForHolder();
}

void readyRemove(Task* t) {
    if (!t->ready) return;
    auto it = std::find(K.ready.begin(), K.ready.end(), t);
    if (it != K.ready.end()) K.ready.erase(it);
    t->ready = false;
}

void schedule(bool fromHolder) {
    ++K.changes;
    if (K.isrActive) {   // the end of the interrupt reschedules
        if (fromHolder) K.holderScheduleDeferred = true;
        return;
    }
    if (fromHolder || K.cpu == nullptr) {
        Task* n = pick();
        if (n != K.cpu) {
            K.cpu = n;
            if (n) nudge(n);
        }
        if (!n && K.irqPending) K.irqCv.notify_all();
    }
    if (K.root && (K.rootWatching || (!K.cpu && K.clock == KernelClock::Virtual))) nudge(K.root);
    simNudgeClock();
}

// The nudged task is woken by a futex, not by a condition variable: a task
// woken by a condition variable that the nudger signals under the kernel lock
// wakes only to block on that lock, and every hand-over cost the host two
// thread switches instead of one.  For the same reason the futex is woken
// once the nudger has let the kernel lock go where it soon does: inside a
// WakesAfterUnlock (a hand-over's switch point, the start of host I/O).
void nudge(Task* t) {
    t->nudges.fetch_add(1, std::memory_order_seq_cst);
    if (t->sleeping.load(std::memory_order_seq_cst) && !WakesAfterUnlock::keep(&t->nudges))
        syscall(SYS_futex, &t->nudges, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    if (t->cvWaiting) t->cv.notify_all();
}

namespace {

constexpr auto kHandOverSpin = std::chrono::microseconds(30);

// Spins with the kernel lock released until `self` is nudged or the spin
// ends; true when it was nudged (the lock is held again either way).
bool spinForNudge(std::unique_lock<KernelMutex>& lk, Task* self) {
    uint32_t seen = self->nudges.load(std::memory_order_relaxed);
    lk.unlock();
    WakesAfterUnlock::flushKept();
    auto end = std::chrono::steady_clock::now() + kHandOverSpin;
    bool nudged = false;
    for (unsigned i = 1;; ++i) {
        if (self->nudges.load(std::memory_order_acquire) != seen) {
            nudged = true;
            break;
        }
        cpuRelax();
        if (i % 32 == 0 && std::chrono::steady_clock::now() >= end) break;
    }
    // The nudger usually still holds the lock for a moment: spin for it too.
    for (unsigned i = 1; !lk.try_lock(); ++i) {
        if (i % 32 == 0 && std::chrono::steady_clock::now() >= end + kHandOverSpin) {
            lk.lock();
            break;
        }
        cpuRelax();
    }
    return nudged || self->nudges.load(std::memory_order_relaxed) != seen;
}

// On the real clock a hand-over is a deadline (a late chop is skipped), so a
// ready task waiting for the CPU spins for it; on the virtual and simulated
// clocks nothing is late, and a spin only takes the host core from the task
// it waits for when cores are few.  A pending task waits for its tick, chop
// or message, which may be far off: it sleeps at once.
bool spinsForHandOver(const Task* self) { return K.clock == KernelClock::Real && !self->pending; }

// The simulated clock serves clients as they come: a task back from host I/O
// with a request (a VXI-11 read) often finds the CPU with the task that
// prepares its answer, which lets it go within microseconds.  Where the host
// gives the process cores to spare (kernelWaitsSpin), the waiter spins for
// it there too (a sleeping host thread takes some microseconds to wake);
// with few cores it sleeps, as on the virtual clock.
bool spinsForCpu(const Task* self) { return kernelWaitsSpin() && !self->pending; }

}  // namespace

void waitNudged(std::unique_lock<KernelMutex>& lk, Task* self) {
    uint32_t seen = self->nudges.load(std::memory_order_relaxed);
    if (spinsForCpu(self) && spinForNudge(lk, self)) return;
    if (self->nudges.load(std::memory_order_relaxed) == seen) sleepForNudge(lk, self, seen, nullptr);
}

void waitNudgedFor(std::unique_lock<KernelMutex>& lk, Task* self, std::chrono::milliseconds limit) {
    uint32_t seen = self->nudges.load(std::memory_order_relaxed);
    if (spinsForHandOver(self) && spinForNudge(lk, self)) return;
    const timespec relative{static_cast<time_t>(limit.count() / 1000), static_cast<long>(limit.count() % 1000) * 1000000};
    if (self->nudges.load(std::memory_order_relaxed) == seen) sleepForNudge(lk, self, seen, &relative);
}

void waitCpu(std::unique_lock<KernelMutex>& lk, Task* self) {
    for (;;) {
        if (self->abandoned) {
            if (!self->foreign && mayUnwind(self)) {
                self->unwinding = true;
                throw TaskUnwind{};
            }
            return;
        }
        if (K.cpu == self && !K.isrActive) {
            if (self->killed && mayUnwind(self)) {
                self->unwinding = true;
                throw TaskUnwind{};
            }
            return;
        }
        if (self == K.root && K.clock == KernelClock::Virtual && !self->ready && systemIdle()) {
            WakesAfterUnlock::flushKept();   // the clock's wait may be long
            autoAdvance(lk, self);
            continue;
        }
        waitNudged(lk, self);
    }
}

void wake(Task* t, STATUS result, int err) {
    if (t->waitQ) t->waitQ->remove(t);
    t->waitQ = nullptr;
    t->waitMutex = nullptr;
    disarmTimeout(t);
    t->pending = false;
    t->evWanted = 0;
    clearDelayWake(t);
    t->pendResult = result;
    t->pendErrno = err;
    if (!t->suspended && !t->ended && !t->outside) readyInsert(t);
}

void reprioritize(Task* t, int prio) {
    if (t->prio == prio) return;
    t->prio = prio;
    if (t->ready && !t->killed) {
        readyRemove(t);
        readyInsert(t);
    }
    if (t->waitQ && t->waitQ->byPriority) {
        WaitQ* q = t->waitQ;
        q->remove(t);
        q->add(t);
    }
}

int& threadErrno() { return tlsErrno; }

void addTimer(uint64_t expiry) {
    K.nextExpiry = std::min(K.nextExpiry, expiry);
    if (expiry < K.sleepTick) wakeClockThread();   // it sleeps past this tick
}

void armTimeout(Task* t, uint64_t wakeTick) {
    disarmTimeout(t);
    t->timed = true;
    t->wakeTick = wakeTick;
    t->timerSeq = ++K.timerSeq;
    K.timedWaits.emplace(std::make_pair(t->wakeTick, t->timerSeq), t);
    addTimer(t->wakeTick);
}

void disarmTimeout(Task* t) {
    if (!t->timed) return;
    K.timedWaits.erase({t->wakeTick, t->timerSeq});
    t->timed = false;
}

void setDelayWake(Task* t, uint64_t at) {
    clearDelayWake(t);
    t->tbWake = at;
    if (at != UINT64_MAX) K.delayWaits.emplace(at, t->id);
    wakeClockThreadBefore(at);
}

void wakeClockThreadBefore(uint64_t at) {
    if (K.simAheadTarget == UINT64_MAX || at >= K.simAheadTarget) return;
    K.simAheadTarget = UINT64_MAX;
    wakeClockThread();
}

void clearDelayWake(Task* t) {
    if (t->tbWake != UINT64_MAX) K.delayWaits.erase({t->tbWake, t->id});
    t->tbWake = UINT64_MAX;
}

STATUS block(KCall& k, WaitQ* q, int timeout) {
    Task* self = k.self;
    if (timeout == NO_WAIT) return fail(S_objLib_OBJ_UNAVAILABLE);
    if (k.isr) return refuseInInterrupt("a wait");
    if (!k.live || !self || self->killed || self->abandoned || self->unwinding) return fail(S_objLib_OBJ_UNAVAILABLE);
    readyRemove(self);
    self->pending = true;
    self->pendResult = ERROR;
    if (q) {
        q->add(self);
        self->waitQ = q;
    }
    if (timeout > 0) armTimeout(self, K.tick + (uint64_t)timeout);
    self->ioSettled = false;
    if (self->waitMutex) inheritPriority(self);
    tlsBlockerSteps = true;
    schedule(true);
    simBlockerSteps(k.lk, self);
    waitCpu(k.lk, self);
    if (self->pendResult != OK) tlsErrno = self->pendErrno;
    return self->pendResult;
}

static void*& liveSlot(void* p) { return K.liveSeen[(reinterpret_cast<uintptr_t>(p) >> 4) % K.liveSeen.size()]; }

bool validObject(void* p) {
    if (!p) return false;
    void*& seen = liveSlot(p);
    if (seen == p) return true;
    if (K.objects.count(p) == 0) return false;
    seen = p;
    return true;
}

void registerObject(void* p, void (*destroy)(void*, bool)) { K.objects[p] = destroy; }

namespace {
// Memory of the records kernelShutdown retired: reserved for the life of the
// program, handed back at its end.
struct RetiredRecords {
    HostMutex m;
    std::vector<void*> records DUO_GUARDED_BY(m);
    ~RetiredRecords() {
        for (void* p : records) ::operator delete(p);
    }
};
RetiredRecords& retired() {
    static RetiredRecords r;
    return r;
}
}  // namespace

void retireRecord(void* p) {
    RetiredRecords& r = retired();
    HostLock g(r.m);
    r.records.push_back(p);
}

void unregisterObject(void* p) {
    K.objects.erase(p);
    if (liveSlot(p) == p) liveSlot(p) = nullptr;
}

Task* directCaller() {
    if (tlsInIsr || !K.running || K.isrActive || K.irqPending.load(std::memory_order_relaxed)) return nullptr;
    Task* t = tlsSelf;
    if (!t || t != K.cpu || t->session != K.session || t->ended || t->killed || t->unwinding || t->outside ||
        t->foreign || t->abandoned)
        return nullptr;
    t->polls = 0;   // a kernel call: the next tick read is no poll
    return t;
}

void directSwitchPoint(std::unique_lock<KernelMutex>& lk, Task* self) {
    // The caller keeps the CPU, and a holder in a kernel call is neither
    // quiet for the simulated clock nor news for a tRoot that does not
    // watch: of the reschedule only the count is left to do.
    if (pick() == self && !K.rootWatching && !self->clockWait) {
        ++K.changes;
        return;
    }
    schedule(true);
    if (K.cpu != self) waitCpu(lk, self);
}

void unwindIfDeleted() {
    std::lock_guard<KernelMutex> g(K.m);
    Task* self = tlsSelf;
    if (!self || self->foreign || K.cpu != self || !self->killed || !mayUnwind(self)) return;
    self->unwinding = true;
    throw TaskUnwind{};
}

KCall::KCall() : lk(kernel().m) {
    isr = tlsInIsr;
    // A task thread left behind by kernelShutdown touches nothing any more
    // (its calls fail quietly: one that could not unwind where it came back
    // from host I/O may be in a destructor still, where a throw would end
    // the program).
    const bool leftBehind = tlsSelf && tlsSelf->abandoned && !tlsSelf->foreign;
    live = K.running && !leftBehind;
    if (!live) return;
    passIdleTicks();
    if (isr) return;
    self = selfTask();
    if (self->outside && !self->unwinding)
        rejoin(lk, self);
    else if ((K.cpu != self || K.isrActive || self->killed) && !self->unwinding)   // demoted, a tick running, or deleted
        waitCpu(lk, self);
    if (self->abandoned) {   // the kernel was shut down meanwhile
        self = nullptr;
        live = false;
        return;
    }
    self->inKernel = true;
    self->polls = 0;
    // Interrupts that came while it computed (ticks included) are serviced
    // before the call, so that it sees the current tick.
    if (K.irqPending && canDrain(self)) drainIrqs(lk);
}

KCall::~KCall() noexcept(false) {
    if (!self || !live) return;
    self->inKernel = false;
    if (K.irqPending) K.irqCv.notify_all();   // a tick may wait for it to compute again
    if (std::uncaught_exceptions() > 0 || self->ended || self->unwinding || self->abandoned) return;
    if (self->homeOutside() && self->lockCount == 0 && !self->outside) {   // back outside the CPU
        if (K.irqPending && canDrain(self)) drainIrqs(lk);
        leave(self);
        return;
    }
    switchPoint(lk, self);
}

}  // namespace kern

using namespace kern;

// ---- tasks ---------------------------------------------------------------------------

TASK_ID taskSpawn(const char* name, int priority, int options, int stackSize, TASK_ENTRY entry, long a1,
                  long a2, long a3, long a4, long a5, long a6, long a7, long a8, long a9, long a10) {
    if (!entry || priority < 0 || priority > 255 || stackSize < 0) return fail(EINVAL);
    reapThreads();
    KCall k;
    if (k.isr) return refuseInInterrupt(__func__);
    if (!k.live) return fail(S_objLib_OBJ_UNAVAILABLE);
    Task* t = new Task;
    t->id = K.nextId++;
    t->name = (name && *name) ? name : "t" + std::to_string(t->id - 0x1000 + 1);
    t->prio = t->basePrio = priority;
    t->options = options;
    t->stackSize = stackSize;
    t->entry = entry;
    long a[10] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10};
    std::copy(a, a + 10, t->args);
    t->session = K.session;
    try {
        t->thread = std::thread(trampoline, t);
    } catch (...) {
        delete t;
        return fail(S_objLib_OBJ_UNAVAILABLE);
    }
    K.tasks[t->id] = t;
    readyInsert(t);
    return t->id;
}

// The caller holds the CPU.  `t` has been killed: it unwinds as soon as it
// holds the CPU in a kernel call (or leaves its host I/O).  Waits in host
// time, holding the CPU, until it has ended, handing it the CPU when it is
// back; false when it is not back after K.deleteGrace.
static bool awaitUnwound(KCall& k, Task* t) {
    Task* self = k.self;
    auto limit = std::chrono::steady_clock::now() + K.deleteGrace;
    constexpr auto kSlice = std::chrono::milliseconds(20);
    while (!t->finished) {
        if (K.cpu == self) {
            if (K.irqPending && canDrain(self)) drainIrqs(k.lk);
            if (!t->outside) {   // ready to unwind: it runs ahead of every other task
                schedule(true);
                continue;
            }
            interruptHostIo(t);
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= limit) break;
        K.endCv.wait_until(k.lk, std::min(limit, now + kSlice));
    }
    waitCpu(k.lk, self);   // back on the CPU before the call returns
    return t->finished;
}

STATUS taskDelete(TASK_ID tid) {
    KCall k;
    if (k.isr) return refuseInInterrupt(__func__);
    if (!k.live) return fail(S_objLib_OBJ_ID_ERROR);
    Task* t = tid == 0 ? k.self : findTask(tid);
    if (!t || t->foreign || t == K.root || t->killed) return fail(S_objLib_OBJ_ID_ERROR);
    if (t == k.self) {
        if (!mayUnwind(t)) {   // it unwinds at its first kernel call where it may
            killTask(t);
            return OK;
        }
        t->killed = t->unwinding = true;
        throw TaskUnwind{};
    }
    // A task holding a delete-safe mutex is deleted once it has given it.
    while (t->deleteSafe > 0) {
        block(k, &t->deleters, WAIT_FOREVER);
        t = findTask(tid);
        if (!t) return OK;   // it ended (or another task deleted it) meanwhile
    }
    killTask(t);
    if (awaitUnwound(k, t)) return OK;
    std::fprintf(stderr, "kernel: taskDelete: %s has not come back from host I/O or computing in %lld ms; "
                         "it ends at its next kernel call\n",
                 t->name.c_str(), (long long)K.deleteGrace.count());
    return fail(S_objLib_OBJ_TIMEOUT);
}

STATUS taskSuspend(TASK_ID tid) {
    KCall k;
    if (k.isr && tid == 0) return refuseInInterrupt(__func__);
    Task* t = !k.live ? nullptr : tid == 0 ? k.self : findTask(tid);
    if (!t || t->foreign || t->killed) return fail(S_objLib_OBJ_ID_ERROR);
    t->suspended = true;
    readyRemove(t);
    return OK;
}

STATUS taskResume(TASK_ID tid) {
    KCall k;
    Task* t = k.live ? findTask(tid) : nullptr;
    if (!t || t->foreign) return fail(S_objLib_OBJ_ID_ERROR);
    if (t->suspended) {
        t->suspended = false;
        if (!t->pending && !t->outside) readyInsert(t);
    }
    return OK;
}

TASK_ID taskIdSelf() {
    std::lock_guard<KernelMutex> g(K.m);
    if (!K.running) return 0;
    if (tlsInIsr) return K.cpu ? K.cpu->id : 0;
    return selfTask()->id;
}

const char* taskName(TASK_ID tid) {
    std::lock_guard<KernelMutex> g(K.m);
    if (!K.running) return nullptr;
    Task* t = tid == 0 ? (tlsInIsr ? K.cpu : selfTask()) : findTask(tid);
    return t ? t->name.c_str() : nullptr;
}

TASK_ID taskNameToId(const char* name) {
    if (!name) return ERROR;
    std::lock_guard<KernelMutex> g(K.m);
    for (auto& [id, t] : K.tasks)
        if (!t->ended && !t->killed && t->name == name) return id;
    return fail(S_objLib_OBJ_ID_ERROR);
}

STATUS taskIdVerify(TASK_ID tid) {
    std::lock_guard<KernelMutex> g(K.m);
    return K.running && findTask(tid) ? OK : fail(S_objLib_OBJ_ID_ERROR);
}

// A priority inherited through an inversion-safe mutex stays until the task
// gives its last one: a lower base priority takes effect then.
STATUS taskPrioritySet(TASK_ID tid, int priority) {
    if (priority < 0 || priority > 255) return fail(EINVAL);
    KCall k;
    if (!k.live) return fail(S_objLib_OBJ_ID_ERROR);
    Task* t = tid == 0 ? k.self : findTask(tid);
    if (!t) return fail(S_objLib_OBJ_ID_ERROR);
    t->basePrio = priority;
    reprioritize(t, std::min(priority, t->inherited));
    if (t->waitMutex) inheritPriority(t);
    return OK;
}

// The current priority, an inherited one included.
STATUS taskPriorityGet(TASK_ID tid, int* priority) {
    std::lock_guard<KernelMutex> g(K.m);
    if (!priority) return fail(EINVAL);
    Task* t = !K.running ? nullptr : tid == 0 ? selfTask() : findTask(tid);
    if (!t) return fail(S_objLib_OBJ_ID_ERROR);
    *priority = t->prio;
    return OK;
}

STATUS taskLock() {
    KCall k;
    if (k.isr) return refuseInInterrupt(__func__);
    if (!k.live) return OK;   // nothing to hold off yet
    ++k.self->lockCount;
    return OK;
}

STATUS taskUnlock() {
    KernelNoUnwindScope noUnwind;   // called from destructors: an ending caller unwinds later
    KCall k;
    if (k.isr) return refuseInInterrupt(__func__);
    if (!k.live) return OK;
    if (k.self->lockCount == 0) return fail(S_objLib_OBJ_UNAVAILABLE);
    --k.self->lockCount;
    return OK;
}

STATUS taskDelay(int ticks) {
    KCall k;
    if (k.isr) return refuseInInterrupt(__func__);
    if (ticks < 0) return fail(EINVAL);
    if (!k.live) return fail(S_objLib_OBJ_UNAVAILABLE);
    if (ticks == 0) {   // to the back of its priority
        readyRemove(k.self);
        readyInsert(k.self);
        return OK;
    }
    return block(k, nullptr, ticks);
}

STATUS taskDelayUntil(uint64_t at) {
    KCall k;
    if (k.isr) return refuseInInterrupt(__func__);
    if (!k.live) return fail(S_objLib_OBJ_UNAVAILABLE);
    if (K.clock == KernelClock::Simulated) {
        if (at <= K.simTb.load()) return OK;
        setDelayWake(k.self, at);   // the clock's thread ends the wait (simWakeDelays)
        const STATUS s = block(k, nullptr, WAIT_FOREVER);
        clearDelayWake(k.self);     // a wait that was refused leaves none behind
        return s;
    }
    const uint64_t perTick = 25000000ull / (uint64_t)K.rate.load();
    const uint64_t now = K.clock == KernelClock::Virtual ? K.tick.load() * perTick : hostTimeBase();
    if (at <= now) return OK;
    return block(k, nullptr, (int)std::min<uint64_t>((at - now + perTick - 1) / perTick, INT32_MAX));
}

void kernelWakeWithin(TASK_ID tid, uint64_t counts) {
    if (!K.simulatedTime.load(std::memory_order_acquire)) return;
    std::lock_guard<KernelMutex> g(K.m);
    if (K.running) passIdleTicks();   // within `counts` of now
    Task* t = K.running ? findTask(tid) : nullptr;
    if (t == nullptr || !t->pending || t->tbWake == UINT64_MAX) return;
    setDelayWake(t, std::min(t->tbWake, K.simTb.load() + counts));   // wakes the clock's thread if it sleeps for later
}

bool taskIsSuspended(TASK_ID tid) {
    std::lock_guard<KernelMutex> g(K.m);
    Task* t = K.running ? findTask(tid) : nullptr;
    return t && t->suspended;
}

void taskExit(int status) {
    {
        KCall k;
        if (!k.live || k.isr || k.self == K.root || k.self->foreign)
            fatal("taskExit(%d) outside a spawned task", status);
        if (!mayUnwind(k.self)) fatal("taskExit(%d) from a destructor or a KernelNoUnwindScope", status);
        k.self->exitStatus = status;
        k.self->unwinding = true;
    }
    throw TaskUnwind{};
}

STATUS taskRestart(TASK_ID tid) {
    {
        KCall k;
        if (k.isr) return refuseInInterrupt(__func__);
        if (!k.live || k.self == K.root || k.self->foreign) return fail(S_objLib_OBJ_ID_ERROR);
        if (tid != 0 && tid != k.self->id) return fail(EINVAL);
        if (!mayUnwind(k.self)) return fail(S_objLib_OBJ_UNAVAILABLE);   // it cannot unwind from here
        k.self->unwinding = true;
    }
    throw TaskRestart{};
}

int taskExitStatus(TASK_ID tid) {
    std::lock_guard<KernelMutex> g(K.m);
    auto it = K.tasks.find(tid);
    if (it == K.tasks.end() || !it->second->ended) return -1;
    return it->second->exitStatus;
}

STATUS taskOptionsGet(TASK_ID tid, int* options) {
    std::lock_guard<KernelMutex> g(K.m);
    Task* t = K.running && options ? (tid == 0 ? selfTask() : findTask(tid)) : nullptr;
    if (!t) return fail(S_objLib_OBJ_ID_ERROR);
    *options = t->options;
    return OK;
}

int taskStackSizeGet(TASK_ID tid) {
    std::lock_guard<KernelMutex> g(K.m);
    Task* t = K.running ? (tid == 0 ? selfTask() : findTask(tid)) : nullptr;
    return t ? t->stackSize : ERROR;
}

// ---- task events -----------------------------------------------------------------

static bool eventsMet(const Task* t, uint32_t wanted, int options) {
    return (options & EVENTS_WAIT_ANY) ? (t->events & wanted) != 0 : (t->events & wanted) == wanted;
}

STATUS eventSend(TASK_ID tid, uint32_t events) {
    KCall k;
    Task* t = !k.live ? nullptr : tid == 0 ? k.self : findTask(tid);
    if (!t) return fail(S_objLib_OBJ_ID_ERROR);
    t->events |= events;
    if (t->pending && t->evWanted && eventsMet(t, t->evWanted, t->evOptions)) wake(t, OK);
    return OK;
}

STATUS eventReceive(uint32_t events, int options, int timeout, uint32_t* received) {
    KCall k;
    if (k.isr) return refuseInInterrupt(__func__);
    if (!k.live) return fail(S_objLib_OBJ_UNAVAILABLE);
    Task* self = k.self;
    if (options & EVENTS_FETCH) {
        if (received) *received = self->events;
        return OK;
    }
    if (events == 0) return fail(EINVAL);
    if (!eventsMet(self, events, options)) {
        if (timeout == NO_WAIT) {
            if (received) *received = self->events & events;
            return fail(S_objLib_OBJ_UNAVAILABLE);
        }
        self->evWanted = events;
        self->evOptions = options;
        STATUS r = block(k, nullptr, timeout);
        self->evWanted = 0;
        if (r != OK) {
            if (received) *received = self->events & events;
            return ERROR;
        }
    }
    uint32_t got = self->events & events;
    if (received) *received = (options & EVENTS_RETURN_ALL) ? self->events : got;
    if (options & EVENTS_KEEP_UNWANTED)
        self->events &= ~events;
    else
        self->events = 0;
    return OK;
}

STATUS eventClear() {
    KCall k;
    if (k.isr) return refuseInInterrupt(__func__);
    if (!k.live) return fail(S_objLib_OBJ_UNAVAILABLE);
    k.self->events = 0;
    return OK;
}

// ---- clock ---------------------------------------------------------------------------

STATUS sysClkRateSet(int ticksPerSecond) {
    if (ticksPerSecond <= 0 || ticksPerSecond > 100000) return fail(EINVAL);
    std::lock_guard<KernelMutex> g(K.m);
    passIdleTicks();   // counted at the old rate; the clock's thread counts on at the new one
    K.ticksBehind = false;
    K.rate = ticksPerSecond;
    wakeClockThread();
    return OK;
}

int sysClkRateGet() { return K.rate.load(std::memory_order_relaxed); }

uint32_t tickGet() { return (uint32_t)tickGet64(); }

uint64_t tickGet64() {
    std::unique_lock<KernelMutex> lk(K.m);
    passIdleTicks();
    Task* self = K.running && !tlsInIsr ? currentTaskOrNull() : nullptr;
    // Reading the tick again without a kernel call in between: the task waits
    // on the clock.  A deleted one unwinds here.
    if (self && K.cpu == self && !self->inKernel && !self->outside && ++self->polls >= 2) {
        if (self->killed && mayUnwind(self)) {
            self->unwinding = true;
            throw TaskUnwind{};
        }
        if (K.clock == KernelClock::Virtual)
            clockMeetsPoller(lk, self);
        else if (K.clock == KernelClock::Simulated && self->polls >= kSimPollWait)
            simClockMeetsPoller(lk, self);
    }
    return K.tick;
}

namespace {
thread_local int tlsHostLocks = 0;   // spin locks of the host's models this thread holds
}

void kernelHostLockTaken() { ++tlsHostLocks; }
void kernelHostLockReleased() { --tlsHostLocks; }

uint64_t kernelTimeBase() {
    constexpr uint64_t kHz = 25000000;
    if (K.irqPending.load(std::memory_order_relaxed) && !tlsInIsr && tlsSelf && tlsHostLocks == 0) {
        // A task polling the time base still lets interrupts in.
        std::unique_lock<KernelMutex> lk(K.m);
        Task* self = currentTaskOrNull();
        if (K.running && self && K.cpu == self && canDrain(self)) {
            drainIrqs(lk);
            schedule(true);
            waitCpu(lk, self);
        }
    }
    if (K.simulatedTime.load(std::memory_order_acquire)) {
        if (K.ticksBehind.load(std::memory_order_relaxed)) {   // time moved on unannounced meanwhile
            std::lock_guard<KernelMutex> g(K.m);
            passIdleTicks();
        }
        return K.simTb.load(std::memory_order_acquire);
    }
    if (K.virtualTime.load(std::memory_order_acquire))
        return K.tick.load(std::memory_order_relaxed) * (kHz / (uint64_t)K.rate.load(std::memory_order_relaxed));
    return hostTimeBase();
}

// ---- interrupts ----------------------------------------------------------------------

// A task's interrupt lock is part of its context: it holds interrupts off
// while that task holds the CPU.  A thread outside the CPU (a host thread, a
// task in host I/O) holds them off for everyone until it unlocks.
namespace {
thread_local int tlsOutsideIntLocks = 0;   // this thread's locks counted in K.outsideIntLocks
}

int intLock() {
    if (tlsInIsr) return 1;
    std::unique_lock<KernelMutex> lk(K.m);
    Task* self = K.running ? currentTaskOrNull() : nullptr;
    if (self && !self->foreign && !self->outside) {
        if (K.cpu != self || K.isrActive) waitCpu(lk, self);   // demoted: back on the CPU first
        return self->intLockDepth++;
    }
    while (K.isrActive) K.irqCv.wait(lk);
    passIdleTicks();   // time stands still while it holds interrupts off
    ++tlsOutsideIntLocks;
    return K.outsideIntLocks++;
}

void intUnlock(int key) {
    if (tlsInIsr) return;
    std::unique_lock<KernelMutex> lk(K.m);
    Task* self = K.running ? currentTaskOrNull() : nullptr;
    int left;
    if (tlsOutsideIntLocks > 0) {
        --tlsOutsideIntLocks;
        if (K.outsideIntLocks > 0) --K.outsideIntLocks;
        left = K.outsideIntLocks;
        simNudgeClock();
    } else if (self && self->intLockDepth > 0) {
        left = --self->intLockDepth;
    } else {
        return;
    }
    if (left != 0 || !K.irqPending || !K.running) return;
    if (self && K.cpu == self && !self->outside) {
        if (canDrain(self)) switchPoint(lk, self);
    } else if (canDrain(nullptr)) {
        drainIrqs(lk);
        schedule(false);
    } else {
        K.irqCv.notify_all();
    }
}

bool intContext() { return tlsInIsr; }

bool kernelCpuIdle() {
    if (!tlsInIsr) return false;
    std::lock_guard<KernelMutex> g(K.m);
    return K.running && K.cpu == nullptr && K.ready.empty() && K.outsideIntLocks == 0;
}

STATUS kernelTickRoutineSet(void (*routine)(long), long arg) {
    if (tlsInIsr) return refuseInInterrupt(__func__);
    std::unique_lock<KernelMutex> lk(K.m);
    if (!K.running) return fail(S_objLib_OBJ_UNAVAILABLE);
    K.tickRoutine = routine;
    K.tickRoutineArg = arg;
    K.tickRoutineRests = false;   // a new routine sees every tick until it rests
    if (routine) wakeClockThread();
    while (K.tickRoutineRuns > 0) K.irqCv.wait(lk);   // a call in another thread
    return OK;
}

void kernelTickRoutineAt(uint64_t at) {
    if (K.virtualTime.load(std::memory_order_acquire)) return;
    std::lock_guard<KernelMutex> g(K.m);
    if (tlsInTickRoutine) serveAskedCall();
    if (!K.running || at >= K.tickRoutineAt) return;
    K.tickRoutineAt = at;
    if (K.clock == KernelClock::Simulated)
        wakeClockThreadBefore(at);
    else
        wakeClockThread();
}

void intRaise(void (*handler)(long), long arg) {
    if (!handler) return;
    if (tlsInIsr) {
        ErrnoKeeper keep;
        handler(arg);
        return;
    }
    std::unique_lock<KernelMutex> lk(K.m);
    if (!K.running) {
        lk.unlock();
        ErrnoKeeper keep;
        tlsInIsr = true;
        handler(arg);
        tlsInIsr = false;
        return;
    }
    passIdleTicks();   // its handler sees the tick of now
    Task* self = currentTaskOrNull();
    bool holder = self && K.cpu == self;
    if (!self || self->foreign) K.outsideRaisers = true;
    if (holder && self->intLockDepth > 0) {   // held pending until intUnlock
        auto* q = new Irq;
        q->fn = handler;
        q->arg = arg;
        q->async = true;
        K.irqs.push_back(q);
        K.irqPending = true;
        return;
    }
    Irq irq;
    irq.fn = handler;
    irq.arg = arg;
    K.irqs.push_back(&irq);
    wakeClockForHolder();
    K.irqPending = true;
    if (holder) {
        switchPoint(lk, self);
        return;
    }
    if (K.cpu && K.cpu->clockWait) nudge(K.cpu);   // it services the interrupt (simClockMeetsPoller)
    while (!irq.done) {
        if (canDrain(nullptr)) {
            drainIrqs(lk);
            schedule(false);
        } else {
            K.irqCv.wait(lk);
        }
    }
}

// ---- host I/O ----------------------------------------------------------------------

KernelBlockingScope::KernelBlockingScope(HostCall kind) : held_(false), bounded_(kind == HostCall::Bounded) {
    if (tlsInIsr || tlsSelf == nullptr) return;   // a host thread that is no task holds no CPU to give up
    WakesAfterUnlock wakes;   // the next holder's, once the lock below is let go
    std::unique_lock<KernelMutex> lk(K.m);
    Task* self = currentTaskOrNull();
    if (!K.running || !self || self->foreign || self->unwinding) return;
    if (self->killed && !self->outside) waitCpu(lk, self);   // deleted: it unwinds instead
    held_ = true;
    if (bounded_ && self->boundedDepth++ == 0) ++K.boundedOutside;
    if (self->scopeDepth++ == 0) leave(self);
}

KernelBlockingScope::~KernelBlockingScope() noexcept(false) {
    if (!held_) return;
    std::unique_lock<KernelMutex> lk(K.m);
    passIdleTicks();   // back from host I/O: it sees the tick of now
    Task* self = tlsSelf;
    if (!self) return;
    if (bounded_ && --self->boundedDepth == 0 && self->session == K.session && K.boundedOutside > 0)
        --K.boundedOutside;
    if (self->abandoned) {
        if (mayUnwind(self)) {
            self->unwinding = true;
            throw TaskUnwind{};
        }
        return;   // left behind: its kernel calls fail from now on
    }
    if (--self->scopeDepth == 0 && !self->unwinding && !self->ended) {
        if (std::uncaught_exceptions() > 0) {   // unwinding through the scope: take the CPU back quietly
            self->outside = false;
            if (!self->suspended || self->killed) readyInsert(self);
            schedule(false);
            while (K.cpu != self || K.isrActive) waitNudged(lk, self);
            return;
        }
        rejoin(lk, self);
    }
}

KernelNoUnwindScope::KernelNoUnwindScope() { ++tlsNoUnwind; }

KernelNoUnwindScope::~KernelNoUnwindScope() { --tlsNoUnwind; }

// ---- control of the emulation ------------------------------------------------------

namespace {
// Cores a spinning waiter needs: its own, one for the thread it waits for
// (a client, or the task that holds the CPU), one for the instrument's other
// tasks and one for the simulated clock's steps (chosen).
constexpr int kSpareCores = 4;

int hostCores() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}
}  // namespace

void kernelInit(KernelClock clock, int rootPriority) {
    std::unique_lock<KernelMutex> lk(K.m);
    if (K.running) fatal("kernelInit: the kernel is running already (missing kernelShutdown?)");
    installIoSignal();
    excInstall();
    if (std::get_terminate() != onTerminate) hostTerminate = std::set_terminate(onTerminate);
    K.running = true;
    K.clock = clock;
    K.hostCores = hostCores();
    K.rate = 100;
    K.tick = 0;
    K.t0 = std::chrono::steady_clock::now().time_since_epoch().count();
    K.virtualTime.store(clock == KernelClock::Virtual, std::memory_order_release);
    K.simTb = 0;
    K.simTickTb = 0;
    K.paceHost = std::chrono::steady_clock::now();
    K.paceSim = 0;
    K.simWantsQuiet = false;
    K.simQuietDue = {};
    K.simulatedTime.store(clock == KernelClock::Simulated, std::memory_order_release);
    K.nextExpiry = UINT64_MAX;
    K.timerSeq = 0;
    K.ticksBehind = false;
    K.sleepTick = 0;
    K.tickRoutineRests = false;
    // The ticks count from the time base's origin, however late the clock's thread starts.
    K.realBase = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(K.t0.load()));
    K.realCounted = 0;
    K.timedWaits.clear();
    K.delayWaits.clear();
    K.killedTasks.clear();
    K.tickRoutine = nullptr;
    K.tickRoutineAt = UINT64_MAX;
    K.tickRoutineArg = 0;
    K.isrActive = false;
    K.holderScheduleDeferred = false;
    K.outsideIntLocks = 0;
    K.boundedOutside = 0;
    K.rootParked = false;
    K.advanceLeft = 0;
    tlsErrno = 0;
    K.deleteGrace = kDeleteGrace;
    Task* root = new Task;
    root->id = K.nextId++;
    root->name = "tRoot";
    root->prio = root->basePrio = std::clamp(rootPriority, 0, 255);
    root->session = K.session;
    K.tasks[root->id] = root;
    K.root = root;
    tlsSelf = root;
    readyInsert(root);
    K.cpu = root;
    if (clock != KernelClock::Virtual) {
        K.tickStop = false;
        K.tickThread = std::thread(clock == KernelClock::Real ? tickThreadMain : simClockMain);
    }
    lk.unlock();
    iolibStart();
}

int errnoGet() { return tlsErrno; }

STATUS errnoSet(int value) {
    tlsErrno = value;
    return OK;
}

bool kernelRunning() {
    std::lock_guard<KernelMutex> g(K.m);
    return K.running;
}

// Without the kernel lock: the board models ask at every tick.  The flags
// are set at kernelInit and cleared at kernelShutdown, with the clock.
bool kernelIsVirtual() { return K.virtualTime.load(std::memory_order_acquire); }

bool kernelIsSimulated() { return K.simulatedTime.load(std::memory_order_acquire); }

// The simulated clock at a pace no faster than the host's time steps at most
// as often as the real clock ticks and sleeps in between, as the real clock
// does: it needs no core of its own, so one core fewer is enough.  Faster,
// its thread steps whenever the system is quiet and wants one (at pace 1000
// on three cores a raw-socket client's queries let it reach 19 times real
// time where the raw socket's receive spun, 112 where it slept).
bool kernelWaitsSpin() {
    if (K.clock == KernelClock::Real) return true;
    if (K.clock != KernelClock::Simulated) return false;
    const bool paceLeavesCoresIdle = K.pace.load(std::memory_order_relaxed) <= 1.0;
    return K.hostCores >= (paceLeavesCoresIdle ? kSpareCores - 1 : kSpareCores);
}

uint64_t kernelSession() {
    std::lock_guard<KernelMutex> g(K.m);
    return K.running ? K.session : 0;
}
