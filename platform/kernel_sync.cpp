// Host kernel: semaphores, message queues and watchdog timers.
#include "platform/kernel_clock.h"
#include "platform/kernel_core.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace kern;

enum class SemKind { Binary, Mutex, Counting };

// A mutex is free while depth is 0; count serves only the other two kinds. semCreate fills the
// members by position, so their order must not change alone.
struct Semaphore {
    SemKind kind;
    int options;
    int count;             // binary: 0/1, counting: the count
    Task* owner = nullptr; // mutex
    int depth = 0;         // mutex: nested takes of the owner
    bool orphaned = false; // mutex: its owner ended holding it; never free again
    WaitQ waiters;
};

// A ring: the oldest message is in slot head, the i-th after it in slot (head + i) % maxMsgs.
// Readers wait only while count is 0, since msgQSend hands a message to a waiting reader before it
// would store it.
struct MsgQueue {
    int maxMsgs;
    unsigned maxLen;
    std::vector<char> slots;       // maxMsgs slots of maxLen bytes
    std::vector<unsigned> lengths;
    int head = 0;
    int count = 0;
    WaitQ readers;
    WaitQ writers;
};

struct Watchdog {
    bool active = false;
    uint64_t expiry = 0;
    uint64_t seq = 0;
    void (*routine)(long) = nullptr;
    long param = 0;
};

namespace {

Kernel& K = kernel();

constexpr auto destroySem = destroyRecord<Semaphore>;
constexpr auto destroyMsgQ = destroyRecord<MsgQueue>;
constexpr auto destroyWd = destroyRecord<Watchdog>;

SEM_ID semCreate(SemKind kind, int options, int count) {
    auto* s = new Semaphore{kind, options, count, nullptr, 0, false, {}};
    s->waiters.byPriority = (options & SEM_Q_PRIORITY) != 0;
    std::lock_guard<KernelMutex> g(K.m);
    registerObject(s, destroySem);
    return s;
}

void wakeAll(WaitQ& q, STATUS result, int err) {
    while (Task* t = q.front()) wake(t, result, err);
}

bool inversionSafe(const Semaphore* s) { return s->kind == SemKind::Mutex && (s->options & SEM_INVERSION_SAFE); }

// `t` (none before kernelInit) becomes the owner of the free mutex `s`.
void acquire(Semaphore* s, Task* t) {
    s->owner = t;
    s->depth = 1;
    if (!t) return;
    t->held.push_back(s);
    if (s->options & SEM_DELETE_SAFE) ++t->deleteSafe;
    if (s->options & SEM_INVERSION_SAFE) ++t->inversionSafe;
}

// The owner of `s` lets it go: the last delete-safe mutex lets its deleters
// in, the last inversion-safe one ends what it inherited.
void release(Semaphore* s) {
    Task* t = s->owner;
    s->owner = nullptr;
    s->depth = 0;
    if (!t) return;
    // Held once, and mostly the last taken.
    auto it = std::find(t->held.rbegin(), t->held.rend(), s);
    // A reverse iterator's base is one element further on, so next(it).base() is the mutex itself:
    // for held {A, B} and s = B, it.base() is the end and next(it).base() is B.
    if (it != t->held.rend()) t->held.erase(std::next(it).base());
    if ((s->options & SEM_DELETE_SAFE) && --t->deleteSafe == 0) wakeAll(t->deleters, OK, 0);
    // Inherited priority lasts until the last inversion-safe mutex is gone, even when the waiter
    // that lent it wanted one released earlier.
    if ((s->options & SEM_INVERSION_SAFE) && --t->inversionSafe == 0 && t->inherited != kNoPrio) {
        t->inherited = kNoPrio;
        reprioritize(t, t->basePrio);
    }
}

// The new owner of an inversion-safe mutex inherits from those still waiting.
void inheritFromWaiters(Semaphore* s) {
    if (!inversionSafe(s)) return;
    // acquire must have set the new owner already, as inheritPriority goes from each waiter's
    // waitMutex to its owner. The copy keeps the loop independent of changes to the queue.
    std::vector<Task*> waiters(s->waiters.q.begin(), s->waiters.q.end());
    for (Task* w : waiters) inheritPriority(w);
}

// A take that needs no wait: done at once (false: it would wait).
bool takeAtOnce(Semaphore* s, Task* self) {
    if (s->kind != SemKind::Mutex) {
        if (s->count == 0) return false;
        --s->count;
        return true;
    }
    if (s->depth == 0) {
        acquire(s, self);
        return true;
    }
    if (s->owner != self || s->orphaned) return false;
    ++s->depth;
    return true;
}

// A give that hands nothing over and fails nothing: done at once.
bool giveAtOnce(Semaphore* s, Task* self) {
    if (!s->waiters.empty()) return false;
    switch (s->kind) {
    case SemKind::Mutex:
        if (s->depth == 0 || s->owner != self || s->orphaned) return false;
        if (--s->depth == 0) release(s);
        return true;
    case SemKind::Binary:
        s->count = 1;
        return true;
    case SemKind::Counting:
        ++s->count;
        return true;
    }
    return false;
}

// Remaining ticks of a wait that began at `start`, for loops that block again.
int remaining(int timeout, uint64_t start) {
    // With timeout 10 and start 100, tick 104 leaves 6 and tick 112 leaves NO_WAIT. A negative
    // timeout stays without limit.
    if (timeout < 0) return WAIT_FOREVER;
    uint64_t used = K.tick - start;
    return used >= (uint64_t)timeout ? NO_WAIT : timeout - (int)used;
}

// The give of `s` by its owner `self` ends the last delete-safe hold a
// deleter waits for.
bool letsDeletersIn(const Semaphore* s, const Task* self) {
    // Must be asked before the give: release lowers deleteSafe and wakes the deleters, after which
    // the test would be false.
    return s->kind == SemKind::Mutex && (s->options & SEM_DELETE_SAFE) && s->owner == self && s->depth == 1 &&
           self->deleteSafe == 1 && !self->deleters.empty();
}

STATUS give(SEM_ID sem, bool& deletersIn) {
    {
        std::unique_lock<KernelMutex> lk(K.m);
        Task* self = directCaller();
        if (self && validObject(sem)) {
            deletersIn = letsDeletersIn(sem, self);
            // When the short way declines, nothing has changed; the lock goes at the end of this
            // scope and the full path below tests everything again, since the state may have moved
            // meanwhile.
            if (giveAtOnce(sem, self)) {
                directSwitchPoint(lk, self);
                return OK;
            }
        }
    }
    KCall k;
    if (!validObject(sem)) return fail(S_objLib_OBJ_ID_ERROR);
    switch (sem->kind) {
    case SemKind::Mutex:
        if (k.isr) return refuseInInterrupt("semGive of a mutex");
        if (sem->depth == 0 || sem->owner != k.self || sem->orphaned) return fail(S_semLib_INVALID_OPERATION);
        deletersIn = letsDeletersIn(sem, k.self);
        if (--sem->depth > 0) return OK;
        release(sem);
        // The first waiter becomes the owner here, not when it next runs, so a task that gets in
        // before it cannot take the mutex. The remaining waiters lend it their priority only after
        // acquire has made it the owner.
        if (Task* t = sem->waiters.front()) {
            wake(t, OK);
            acquire(sem, t);
            inheritFromWaiters(sem);
        }
        return OK;
    case SemKind::Binary:
        // With a waiter the count stays 0: the unit passes straight to the woken task, whose
        // semTake returns without lowering the count.
        if (Task* t = sem->waiters.front())
            wake(t, OK);
        else
            sem->count = 1;
        return OK;
    case SemKind::Counting:
        if (Task* t = sem->waiters.front())
            wake(t, OK);
        else
            ++sem->count;
        return OK;
    }
    return ERROR;
}

}  // namespace

// ---- calls refused at interrupt level -----------------------------------------------

namespace {
std::atomic<KernelRefusalReport> refusalReport{nullptr};
}  // namespace

KernelRefusalReport kernelSetInterruptRefusalReport(KernelRefusalReport report) { return refusalReport.exchange(report); }

STATUS kern::refuseInInterrupt(const char* call) {
    std::fprintf(stderr, "kernel: %s refused at interrupt level\n", call);
    if (KernelRefusalReport report = refusalReport.load()) report(call);
    return fail(S_intLib_NOT_ISR_CALLABLE);
}

// ---- semaphores --------------------------------------------------------------------

SEM_ID semBCreate(int options, SEM_B_STATE initial) {
    return semCreate(SemKind::Binary, options, initial == SEM_FULL ? 1 : 0);
}

SEM_ID semMCreate(int options) { return semCreate(SemKind::Mutex, options, 0); }

SEM_ID semCCreate(int options, int initialCount) {
    if (initialCount < 0) return nullptr;
    return semCreate(SemKind::Counting, options, initialCount);
}

STATUS semTake(SEM_ID sem, int timeout) {
    {
        std::unique_lock<KernelMutex> lk(K.m);
        Task* self = directCaller();
        if (self && validObject(sem) && takeAtOnce(sem, self)) {
            directSwitchPoint(lk, self);
            return OK;
        }
    }
    KCall k;
    if (!validObject(sem)) return fail(S_objLib_OBJ_ID_ERROR);
    if (k.isr) return refuseInInterrupt(__func__);
    if (sem->kind == SemKind::Mutex) {
        Task* self = k.self;   // none before kernelInit: the mutex then only counts
        if (sem->depth == 0) {
            acquire(sem, self);
            return OK;
        }
        // An ended owner leaves depth above 0 and owner null, which would match a null self; the
        // orphaned test keeps such a mutex from being taken.
        if (sem->owner == self && !sem->orphaned) {
            ++sem->depth;
            return OK;
        }
        // The giver hands the mutex over to the task it wakes.
        if (self) self->waitMutex = sem;
        // inheritPriority follows waitMutex from a waiting task to the next owner, so it is set
        // just for the wait. On OK, give has already made this task the owner with depth 1; on a
        // timeout nothing was taken.
        STATUS r = block(k, &sem->waiters, timeout);
        if (self) self->waitMutex = nullptr;
        return r;
    }
    if (sem->count > 0) {
        --sem->count;
        return OK;
    }
    return block(k, &sem->waiters, timeout);
}

// A give never unwinds its caller (lock guards give from destructors), but
// one that lets a waiting deleter in ends a deleted caller there, as its
// deletion waited for it.
STATUS semGive(SEM_ID sem) {
    bool deletersIn = false;
    STATUS result;
    {
        KernelNoUnwindScope noUnwind;
        result = give(sem, deletersIn);
    }
    // The scope above has to close first, because this is the point where a deleted caller may
    // unwind.
    if (deletersIn) unwindIfDeleted();
    return result;
}

STATUS semFlush(SEM_ID sem) {
    KCall k;
    if (!validObject(sem)) return fail(S_objLib_OBJ_ID_ERROR);
    // Every successful take of a mutex needs an owner; a flush would return OK to waiters that own
    // nothing.
    if (sem->kind == SemKind::Mutex) return fail(S_semLib_INVALID_OPERATION);
    wakeAll(sem->waiters, OK, 0);
    return OK;
}

STATUS semDelete(SEM_ID sem) {
    KernelNoUnwindScope noUnwind;   // called from destructors: an ending caller unwinds later
    KCall k;
    if (!validObject(sem)) return fail(S_objLib_OBJ_ID_ERROR);
    if (k.isr) return refuseInInterrupt(__func__);
    wakeAll(sem->waiters, ERROR, S_objLib_OBJ_DELETED);
    // The owner keeps a raw pointer in its held list; without release, mutexesOfEndedTask would
    // later write to the deleted record.
    if (sem->kind == SemKind::Mutex && sem->owner) release(sem);
    unregisterObject(sem);
    delete sem;
    return OK;
}

// ---- message queues -------------------------------------------------------------------

MSG_Q_ID msgQCreate(int maxMsgs, int maxMsgLength, int options) {
    if (maxMsgs <= 0 || maxMsgLength < 0) {
        fail(EINVAL);
        return nullptr;
    }
    auto* q = new MsgQueue;
    q->maxMsgs = maxMsgs;
    q->maxLen = (unsigned)maxMsgLength;
    // At least one byte per slot, so that each slot has an address even for maxMsgLength 0; the
    // copies use the same stride.
    q->slots.resize((size_t)maxMsgs * (size_t)std::max(maxMsgLength, 1));
    q->lengths.resize((size_t)maxMsgs);
    q->readers.byPriority = q->writers.byPriority = (options & MSG_Q_PRIORITY) != 0;
    std::lock_guard<KernelMutex> g(K.m);
    registerObject(q, destroyMsgQ);
    return q;
}

STATUS msgQDelete(MSG_Q_ID q) {
    KernelNoUnwindScope noUnwind;   // called from destructors: an ending caller unwinds later
    KCall k;
    if (!validObject(q)) return fail(S_objLib_OBJ_ID_ERROR);
    if (k.isr) return refuseInInterrupt(__func__);
    wakeAll(q->readers, ERROR, S_objLib_OBJ_DELETED);
    wakeAll(q->writers, ERROR, S_objLib_OBJ_DELETED);
    unregisterObject(q);
    delete q;
    return OK;
}

STATUS msgQSend(MSG_Q_ID q, const char* buffer, unsigned nBytes, int timeout, int priority) {
    KCall k;
    if (!validObject(q)) return fail(S_objLib_OBJ_ID_ERROR);
    if (nBytes > q->maxLen || (nBytes && !buffer)) return fail(EINVAL);
    if (k.isr && timeout != NO_WAIT) return refuseInInterrupt(__func__);
    uint64_t start = K.tick;
    for (;;) {
        if (Task* r = q->readers.front()) {   // a waiting reader takes it directly
            // A message longer than the reader's buffer is cut, and msgLen tells the reader how
            // much it got.
            unsigned n = std::min(nBytes, r->msgMax);
            if (n) std::memcpy(r->msgBuf, buffer, n);
            r->msgLen = n;
            wake(r, OK);
            return OK;
        }
        if (q->count < q->maxMsgs) {
            int slot;
            if (priority == MSG_PRI_URGENT) {
                // An urgent message goes before the oldest one. Adding maxMsgs keeps the value
                // from going negative: with 4 slots, head 0 moves to 3. A normal message with head
                // 3 and count 2 goes to slot 1.
                q->head = (q->head + q->maxMsgs - 1) % q->maxMsgs;
                slot = q->head;
            } else {
                slot = (q->head + q->count) % q->maxMsgs;
            }
            if (nBytes) std::memcpy(&q->slots[(size_t)slot * std::max(q->maxLen, 1u)], buffer, nBytes);
            q->lengths[(size_t)slot] = nBytes;
            ++q->count;
            return OK;
        }
        // A woken writer has no slot reserved: another sender may fill it first, so the loop looks
        // again with the ticks that are left.
        if (block(k, &q->writers, remaining(timeout, start)) != OK) return ERROR;
        // The queue may have been deleted between the wake-up and this task's run, so the handle
        // is tested before q is read again.
        if (!validObject(q)) return fail(S_objLib_OBJ_DELETED);
    }
}

int msgQReceive(MSG_Q_ID q, char* buffer, unsigned maxNBytes, int timeout) {
    KCall k;
    if (!validObject(q)) return fail(S_objLib_OBJ_ID_ERROR);
    if (maxNBytes && !buffer) return fail(EINVAL);
    if (k.isr && timeout != NO_WAIT) return refuseInInterrupt(__func__);
    if (q->count > 0) {
        int slot = q->head;
        unsigned n = std::min(q->lengths[(size_t)slot], maxNBytes);
        if (n) std::memcpy(buffer, &q->slots[(size_t)slot * std::max(q->maxLen, 1u)], n);
        q->head = (q->head + 1) % q->maxMsgs;
        --q->count;
        if (Task* w = q->writers.front()) wake(w, OK);
        return (int)n;
    }
    if (!k.self) return block(k, nullptr, timeout);   // an interrupt handler or no kernel: nothing to wait for
    k.self->msgBuf = buffer;
    k.self->msgMax = maxNBytes;
    k.self->msgLen = 0;
    STATUS r = block(k, &q->readers, timeout);
    k.self->msgBuf = nullptr;
    // The result is read from the task record, not from q, which may be gone by now.
    return r == OK ? (int)k.self->msgLen : ERROR;
}

int msgQNumMsgs(MSG_Q_ID q) {
    std::lock_guard<KernelMutex> g(K.m);
    return validObject(q) ? q->count : fail(S_objLib_OBJ_ID_ERROR);
}

// ---- watchdog timers ------------------------------------------------------------------

WDOG_ID wdCreate() {
    auto* wd = new Watchdog;
    std::lock_guard<KernelMutex> g(K.m);
    registerObject(wd, destroyWd);
    return wd;
}

STATUS wdDelete(WDOG_ID wd) {
    KernelNoUnwindScope noUnwind;   // called from destructors: an ending caller unwinds later
    KCall k;
    if (!validObject(wd)) return fail(S_objLib_OBJ_ID_ERROR);
    K.watchdogs.erase(std::remove(K.watchdogs.begin(), K.watchdogs.end(), wd), K.watchdogs.end());
    unregisterObject(wd);
    delete wd;
    return OK;
}

namespace {

void armWatchdog(Watchdog* wd, int delayTicks, void (*routine)(long), long parameter) {
    if (!wd->active) K.watchdogs.push_back(wd);
    wd->active = true;
    // A delay of 0 counts as 1: at tick 50 it expires at 51, so a routine that starts its own
    // watchdog again is not due twice at the same tick.
    wd->expiry = K.tick + (uint64_t)std::max(delayTicks, 1);
    wd->seq = ++K.timerSeq;
    wd->routine = routine;
    wd->param = parameter;
    addTimer(wd->expiry);
}

}  // namespace

STATUS wdStart(WDOG_ID wd, int delayTicks, void (*routine)(long), long parameter) {
    KCall k;
    if (!validObject(wd)) return fail(S_objLib_OBJ_ID_ERROR);
    if (delayTicks < 0 || !routine) return fail(EINVAL);
    armWatchdog(wd, delayTicks, routine, parameter);
    return OK;
}

bool kernelWatchdogNextTick(WDOG_ID wd, void (*routine)(long), long param) {
    std::lock_guard<KernelMutex> g(K.m);
    if (!K.running || !validObject(wd) || !routine) return false;
    // Brings K.tick up to date first, or the expiry would be counted from a tick already past.
    passIdleTicks();
    armWatchdog(wd, 1, routine, param);
    return true;
}

STATUS wdCancel(WDOG_ID wd) {
    KCall k;
    if (!validObject(wd)) return fail(S_objLib_OBJ_ID_ERROR);
    if (wd->active) K.watchdogs.erase(std::remove(K.watchdogs.begin(), K.watchdogs.end(), wd), K.watchdogs.end());
    wd->active = false;
    return OK;
}

namespace kern {

// Runs the routines of the watchdogs due at this tick (interrupt context,
// kernel lock held on entry and exit).
void wdAnnounce(std::unique_lock<KernelMutex>& lk) {
    // The list is searched afresh after each routine, since routines run without the lock and may
    // start or cancel watchdogs. Of those due, the one started first runs first: seq 5 before seq
    // 7.
    for (;;) {
        Watchdog* due = nullptr;
        for (Watchdog* wd : K.watchdogs)
            if (wd->expiry <= K.tick && (!due || wd->seq < due->seq)) due = wd;
        if (!due) return;
        // Unlisted and copied before the unlock: the routine may restart this watchdog or delete
        // it, so due is not touched afterwards.
        K.watchdogs.erase(std::find(K.watchdogs.begin(), K.watchdogs.end(), due));
        due->active = false;
        void (*routine)(long) = due->routine;
        long param = due->param;
        lk.unlock();
        routine(param);
        lk.lock();
    }
}

void inheritPriority(Task* w) {
    Semaphore* s = w->waitMutex;
    for (int hop = 0; s && inversionSafe(s) && hop < 64; ++hop) {   // the hops bound a cycle of owners
        Task* o = s->owner;
        // Smaller numbers are more urgent. If a task of priority 10 waits for an owner of 50,
        // which itself waits for an owner of 80, both owners are raised to 10; the walk stops at
        // an owner that is already as urgent.
        if (!o || o->ended || w->prio >= o->prio) return;
        o->inherited = std::min(o->inherited, w->prio);
        reprioritize(o, std::min(o->basePrio, o->inherited));
        w = o;
        s = o->waitMutex;
    }
}

void mutexesOfEndedTask(Task* t) {
    for (Semaphore* s : t->held) {
        // depth stays above 0, so the mutex still counts as taken and later takers wait until they
        // time out or semDelete wakes them.
        s->owner = nullptr;
        s->orphaned = true;
    }
    t->held.clear();
    t->deleteSafe = t->inversionSafe = 0;
}

// UINT64_MAX stands for no watchdog. The list is not sorted by expiry, so it is searched whole.
uint64_t wdNextExpiry() {
    uint64_t next = UINT64_MAX;
    for (Watchdog* wd : K.watchdogs) next = std::min(next, wd->expiry);
    return next;
}

}  // namespace kern
