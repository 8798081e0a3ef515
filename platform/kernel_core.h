// Inside of the host kernel: the records and the scheduler shared by the
// kernel's source files.  Nothing outside the kernel (platform/kernel*.cpp,
// platform/iolib.cpp) and its own tests includes this.
#pragma once

#include "platform/exc_lib.h"
#include "platform/kernel.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kern {

// The kernel lock's type: a futex word, 0 free, 1 held, 2 held with a thread
// that may sleep on it.  Every kernel call takes the lock at least once, the
// uncontended semaphore calls of a query some twenty times; a pthread mutex
// (std::mutex) also keeps its owner and a user count, about 60 instructions
// a lock and unlock where this takes a dozen.  A release that finds a
// sleeper wakes one, which takes the word as 2 again, as a pthread mutex does.
class KernelMutex {
public:
    void lock() {
        uint32_t c = 0;
        if (word_.compare_exchange_strong(c, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
        lockSlow(c);
    }
    bool try_lock() {
        uint32_t c = 0;
        return word_.compare_exchange_strong(c, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void unlock() {
        if (word_.exchange(0, std::memory_order_release) == 2) wakeOne();
    }

private:
    void lockSlow(uint32_t c);
    void wakeOne();
    std::atomic<uint32_t> word_{0};
};

struct Task;
constexpr int kNoPrio = 1 << 30;
constexpr std::chrono::milliseconds kDeleteGrace{5000};

// Tasks waiting on one object, FIFO or by priority (FIFO among equals).
struct WaitQ {
    bool byPriority = false;
    std::deque<Task*> q;
    void add(Task* t);
    void remove(Task* t);
    Task* front() const { return q.empty() ? nullptr : q.front(); }
    bool empty() const { return q.empty(); }
};

struct Task {
    TASK_ID id = 0;
    std::string name;
    int prio = 0;            // current priority: basePrio or an inherited one
    int basePrio = 0;        // as spawned or set
    int inherited = kNoPrio; // highest priority inherited since the last inversion-safe give
    int options = 0;
    int stackSize = 0;
    TASK_ENTRY entry = nullptr;
    long args[10] = {};
    uint64_t session = 0;

    // A task off the CPU sleeps on `nudges` (a futex word, with the kernel
    // lock released): bumped by every nudge, which wakes it only when
    // `sleeping` says it may be asleep.  tRoot's host-time wait alone uses
    // `cv` (under the kernel lock), marked by `cvWaiting`.
    std::atomic<uint32_t> nudges{0};
    std::atomic<bool> sleeping{false};
    std::condition_variable_any cv;
    bool cvWaiting = false;
    std::thread thread;

    bool ready = false;      // in the ready list (the running task included)
    bool suspended = false;
    bool pending = false;    // waiting on an object or a delay
    WaitQ* waitQ = nullptr;
    ::Semaphore* waitMutex = nullptr;   // the mutex it pends on
    bool timed = false;      // `wakeTick` applies
    uint64_t wakeTick = 0;
    uint64_t timerSeq = 0;
    STATUS pendResult = OK;
    int pendErrno = 0;       // errno of a failed wait

    std::vector<::Semaphore*> held;   // mutexes it owns
    int deleteSafe = 0;      // SEM_DELETE_SAFE mutexes among them
    int inversionSafe = 0;   // SEM_INVERSION_SAFE mutexes among them
    WaitQ deleters;          // tasks waiting to delete it while it is delete-safe

    bool foreign = false;    // an adopted host thread
    int scopeDepth = 0;      // KernelBlockingScope nesting
    int boundedDepth = 0;    // the HostCall::Bounded ones among them
    bool outside = false;    // not competing for the CPU right now
    int lockCount = 0;       // taskLock nesting
    int intLockDepth = 0;    // intLock nesting: part of the task's context
    bool inKernel = false;   // inside a kernel call (not computing)
    unsigned polls = 0;      // clock reads since its last kernel call
    bool clockWait = false;  // simulated clock: holds the CPU and waits at a tick read
    uint64_t tbWake = UINT64_MAX;   // simulated clock: the time base taskDelayUntil waits for

    bool killed = false;     // deleted: unwinds as soon as it holds the CPU
    bool unwinding = false;
    bool abandoned = false;  // left behind by kernelShutdown
    bool ended = false;      // no longer a task
    bool finished = false;   // its thread has left the kernel for good
    int exitStatus = -1;

    uint32_t events = 0;
    uint32_t evWanted = 0;
    int evOptions = 0;

    char* msgBuf = nullptr;  // receiver waiting on a message queue
    unsigned msgMax = 0;
    unsigned msgLen = 0;

    bool ioSettled = false;  // tRoot: waited once for tasks in host I/O

    bool faulted = false;    // took a processor exception (kernel_exc.cpp)
    EXC_INFO exc;

    bool homeOutside() const { return foreign || scopeDepth > 0; }
    int effPrio() const { return killed ? -1 : prio; }
};

struct Irq {
    void (*fn)(long) = nullptr;
    long arg = 0;
    uint32_t ticks = 0;      // a tick announcement when non-zero
    bool routine = false;    // the tick routine alone, between ticks (kernelTickRoutineAt)
    bool async = false;      // raised under intLock: nobody waits, freed when run
    bool done = false;
};

struct Kernel {
    // The kernel lock: guards the members below but the atomics, and the
    // task records; KCall holds it for a kernel call.  The tasks' condition
    // variables (Task::cv, irqCv, endCv) wait on it as condition_variable_any.
    KernelMutex m;
    bool running = false;
    KernelClock clock = KernelClock::Virtual;
    int hostCores = 1;   // the host processors the process may run on, at kernelInit
    uint64_t session = 1;

    // Written under the lock; the clock queries (sysClkRateGet, kernelTimeBase)
    // read them without it.
    std::atomic<int> rate{100};
    std::atomic<uint64_t> tick{0};
    std::atomic<bool> virtualTime{false};   // running on the virtual clock
    std::atomic<bool> simulatedTime{false}; // running on the simulated clock
    // Simulated clock: the time base now and at the last tick, the pace, and
    // the pair of host and simulated times the pace counts from.
    std::atomic<uint64_t> simTb{0};
    uint64_t simTickTb = 0;
    std::atomic<double> pace{1.0};
    std::chrono::steady_clock::time_point paceHost{};
    uint64_t paceSim = 0;
    uint64_t simCatchUps = 0;   // the times it fell behind the pace and counted from anew
    bool simWantsQuiet = false;   // the clock thread waits for the system to be quiet
    // The clock thread sleeps until the pace lets time reach this; a delay or
    // a call of the tick routine asked before it wakes the thread
    // (wakeClockThreadBefore; UINT64_MAX: it sleeps for no such time).
    uint64_t simAheadTarget = UINT64_MAX;
    // While it waits for a quiet system (simWantsQuiet) with what is due next
    // still ahead of the pace, the clock thread wakes by itself at this host
    // time (simAwaitQuiet); the epoch while it waits for the quiet alone.
    std::chrono::steady_clock::time_point simQuietDue{};
    // The clock's thread (real or simulated) sleeps on `clockNudges` (a futex word,
    // with the kernel lock released), as a task off the CPU does on its
    // nudges: a condition variable would wake it only to block on the lock
    // its waker still holds, and hand it that lock marked contended, so that
    // its every later release were a system call.  Bumped by every wake-up
    // (wakeClockThread), which makes the call only while `clockSleeping`.
    std::atomic<uint32_t> clockNudges{0};
    std::atomic<bool> clockSleeping{false};
    std::chrono::steady_clock::time_point simSteppedAt{};   // host time of the last step, whoever took it
    std::atomic<std::chrono::steady_clock::rep> t0{0};   // host time at kernelInit

    std::map<TASK_ID, Task*> tasks;
    std::vector<Task*> ready;
    Task* cpu = nullptr;
    Task* root = nullptr;
    bool rootWatching = false;   // tRoot wants to hear of every scheduling change
    uint64_t changes = 0;        // counts scheduling changes, for tRoot waiting in host time
    TASK_ID nextId = 0x1000;
    int foreignCount = 0;
    bool outsideRaisers = false;   // interrupts raised by host threads this session

    bool isrActive = false;
    // The holder of the CPU rescheduled (it blocked, left for host I/O or woke
    // a task) while an interrupt ran in another thread with the kernel lock
    // released: done when the interrupt ends.
    bool holderScheduleDeferred = false;
    int outsideIntLocks = 0;   // intLock held by threads outside the CPU
    int boundedOutside = 0;    // tasks outside the CPU in a bounded host call (HostCall::Bounded)
    std::deque<Irq*> irqs;
    std::atomic<bool> irqPending{false};
    std::condition_variable_any irqCv;   // raisers waiting for their handler
    std::condition_variable_any endCv;   // task ends, for deleters and shutdown

    uint64_t timerSeq = 0;
    uint64_t nextExpiry = UINT64_MAX;
    // Tasks in a timed wait by their time-out tick and the order they began
    // it in (armTimeout, disarmTimeout): the ones due are the first.
    std::map<std::pair<uint64_t, uint64_t>, Task*> timedWaits;
    // Simulated clock: tasks in taskDelayUntil by the time base they wait
    // for, then their ids (setDelayWake, clearDelayWake).
    std::set<std::pair<uint64_t, TASK_ID>> delayWaits;
    // Deleted tasks whose threads may still be in host I/O (resignalKilled).
    std::vector<TASK_ID> killedTasks;

    // A board model's tick routine (kernelTickRoutineSet) and the calls of it
    // in progress, which run with the kernel lock released.
    void (*tickRoutine)(long) = nullptr;
    long tickRoutineArg = 0;
    int tickRoutineRuns = 0;
    uint64_t tickRoutineAt = UINT64_MAX;   // time base of a call asked between ticks
    // The tick routine needs no tick until kernelTickRoutineWake (it has
    // nothing to do at one): a tick that nothing else wants may pass
    // unannounced (passIdleTicks).
    bool tickRoutineRests = false;
    std::vector<::Watchdog*> watchdogs;

    // Live objects and their deleters.  A deleter called with `retire` frees
    // what the object holds but keeps its record's memory, so that no object
    // of a later session ever has the address of one freed by kernelShutdown:
    // a stale id kept across sessions is then only unknown, never another
    // object (semDelete and the rest fail with S_objLib_OBJ_ID_ERROR).
    std::unordered_map<void*, void (*)(void*, bool retire)> objects;
    // Objects found live lately, by address (a call names one of a few);
    // an object that goes leaves its slot empty.
    std::array<void*, 64> liveSeen{};

    // Virtual clock: tRoot parked until idle (kernelAdvance, kernelRunUntilIdle),
    // with `advanceLeft` ticks still to announce.
    bool rootParked = false;
    uint32_t advanceLeft = 0;

    // How long taskDelete waits for a task to reach its next kernel call or
    // come back from host I/O (tests shorten it).
    std::chrono::milliseconds deleteGrace = kDeleteGrace;

    std::thread tickThread;
    bool tickStop = false;
    // Real clock: the host time the ticks are counted from (set again at a
    // rate change) and the ticks counted since, announced or passed.
    std::chrono::steady_clock::time_point realBase{};
    uint64_t realCounted = 0;
    // The clock's thread sleeps past ticks that nothing wants (no time-out or
    // watchdog due, the tick routine resting): such ticks pass unannounced,
    // counted only, when anyone looks at the tick (passIdleTicks) or once the
    // thread wakes for the tick it sleeps for, `sleepTick` (a timer for an
    // earlier one wakes it; 0 while the thread is awake and looks again
    // before it sleeps, UINT64_MAX while it sleeps for no tick).
    // `ticksBehind` is written under the lock; kernelTimeBase reads it without.
    std::atomic<bool> ticksBehind{false};
    uint64_t sleepTick = 0;

    std::vector<Task*> graveyard;        // records of threads left behind, never freed
};

Kernel& kernel();
extern thread_local bool tlsInIsr;

// One kernel call: holds the kernel lock; `self` is the calling task (none
// in interrupt context or while the kernel is not running).  A thread that is
// outside the CPU takes it for the call.  The end of the call is a switch
// point.
struct KCall {
    std::unique_lock<KernelMutex> lk;
    Task* self = nullptr;
    bool isr = false;
    bool live = false;
    KCall();
    ~KCall() noexcept(false);
    KCall(const KCall&) = delete;
    KCall& operator=(const KCall&) = delete;
};

// A call that only changes the caller's own objects (an uncontended mutex or
// semaphore) needs none of KCall's work when the caller holds the CPU and no
// interrupt waits: the caller, or nullptr for the full call (kernel lock held).
Task* directCaller();
// The end of such a call: its switch point.
void directSwitchPoint(std::unique_lock<KernelMutex>& lk, Task* self);
// The caller, deleted and holding the CPU, unwinds here where it may (kernel
// lock not held): the point a release that did not unwind leaves to it.
void unwindIfDeleted();

// Scheduler steps (kernel lock held).
void readyInsert(Task* t);
void readyInsertFront(Task* t);
void readyRemove(Task* t);
// Wakes `t` from waitNudged (kernel lock held).
void nudge(Task* t);
// While one is open on a thread, the futex wakes of its nudges (and of the
// clock's thread) wait until the thread lets the kernel lock go to wait
// (waitNudged) or the object ends, which must be after the lock is
// released: declared before the lock, in the same scope.  A thread woken
// meanwhile would only block on the lock its waker still holds.
class WakesAfterUnlock {
public:
    WakesAfterUnlock();
    ~WakesAfterUnlock();
    WakesAfterUnlock(const WakesAfterUnlock&) = delete;
    WakesAfterUnlock& operator=(const WakesAfterUnlock&) = delete;
    // Keeps the wake of `word` when one is open here (false: wake it now).
    static bool keep(std::atomic<uint32_t>* word);
    // Makes the kept wakes of every open one of this thread.
    static void flushKept();
private:
    void flush();
    static constexpr int kKept = 4;   // chosen: a hand-over nudges the next holder, tRoot and the clock's thread at most
    std::atomic<uint32_t>* words_[kKept] = {};
    int count_ = 0;
    WakesAfterUnlock* outer_;
};
// Waits for a nudge (or a spurious wake).  On the real clock a ready task
// spins a little in host time first, since the task that hands the CPU over
// usually does so within microseconds and waking a sleeping host thread
// costs far more; a pending one sleeps at once.  waitNudged, the wait for
// the CPU, spins so on the simulated clock too where the host has cores to
// spare.  The caller re-checks its condition.  A `limit` bounds the sleep.
void waitNudged(std::unique_lock<KernelMutex>& lk, Task* self);
void waitNudgedFor(std::unique_lock<KernelMutex>& lk, Task* self, std::chrono::milliseconds limit);
void schedule(bool fromHolder);
// Simulated clock: `self`, blocking, has left the system quiet; it moves time
// on itself while the pace lets it (kernel lock held).
void simBlockerSteps(std::unique_lock<KernelMutex>& lk, Task* self);
void waitCpu(std::unique_lock<KernelMutex>& lk, Task* self);
// Makes a pending task ready with `result` (timeouts, gives, deletes) and,
// for a failure, the errno its call returns with.
void wake(Task* t, STATUS result, int err = 0);
// Sets the current priority of `t` and reorders the lists it is in.
void reprioritize(Task* t, int prio);
// The errno of the calling thread; failing calls return fail(code).
int& threadErrno();
inline STATUS fail(int code) {
    threadErrno() = code;
    return ERROR;
}
// An interrupt handler's call of `call`, which it may not make: reported, then
// failed with S_intLib_NOT_ISR_CALLABLE.
STATUS refuseInInterrupt(const char* call);
// Blocks the caller on `q` (nullptr: a plain delay) for `timeout` ticks.
STATUS block(KCall& k, WaitQ* q, int timeout);
// Wakes the clock's thread to look again at what is due (kernel lock held).
void wakeClockThread();
// Real clock: the next tick serves a holder of the CPU that computes (the
// interrupts queued beside it, a ready task to preempt it): the clock's
// thread, sleeping past that tick, looks again.
void wakeClockForHolder();
// Simulated clock: wakes its thread when it sleeps for the pace to let time
// reach a later time than `at` (the time base).  Waiting for a quiet system,
// it needs no waking: whoever makes the system quiet looks at what is due.
void wakeClockThreadBefore(uint64_t at);
void addTimer(uint64_t expiry);
// Starts and ends `t`'s time-out (`timed`, `wakeTick`, Kernel::timedWaits).
void armTimeout(Task* t, uint64_t wakeTick);
void disarmTimeout(Task* t);
// Sets and ends the time base `t` waits for in taskDelayUntil (`tbWake`,
// Kernel::delayWaits); UINT64_MAX is none.
void setDelayWake(Task* t, uint64_t at);
void clearDelayWake(Task* t);
bool validObject(void* p);
void registerObject(void* p, void (*destroy)(void*, bool retire));
// The deleter of an object record of type T: frees it whole, or (retire)
// runs its destructor and hands the memory to retireRecord.
void retireRecord(void* p);
template <class T>
void destroyRecord(void* p, bool retire) {
    auto* r = static_cast<T*>(p);
    if (!retire) {
        delete r;
        return;
    }
    r->~T();
    retireRecord(p);
}
void unregisterObject(void* p);

// Mutex ownership (kernel_sync.cpp): a task pending on `t->waitMutex` lends
// its priority along the chain of owners; a task that ends keeps its mutexes
// for ever.
void inheritPriority(Task* waiter);
void mutexesOfEndedTask(Task* t);

// Watchdog timers (kernel_sync.cpp).
void wdAnnounce(std::unique_lock<KernelMutex>& lk);
uint64_t wdNextExpiry();
void memResetAll();
// Processor exceptions (kernel_exc.cpp): the signal handlers, installed once;
// the hooks, dropped with the session.
void excInstall();
void excReset();
// Ends the calling faulted task without unwinding past the frame that calls
// it (the faulting code's frames cannot be unwound): its thread stays parked.
[[noreturn]] void excTaskEnd(Task* t);
// The calling thread's task, or null.
Task* excCurrentTask();
// What the session's end (kernel_shutdown.cpp) takes of the scheduler: the
// calling thread's task of this session, or null; ending a task (it unwinds
// at its next switch point); the calling thread made no task.
Task* currentTaskOrNull();
void killTask(Task* t);
void forgetCallingTask();
void iolibStart();
void iolibReset();

}  // namespace kern
