// Host kernel: semaphores, message queues and watchdog timers.
#include "platform/kernel_core.h"

#include <algorithm>
#include <cstring>

using namespace kern;

enum class SemKind { Binary, Mutex, Counting };

struct Semaphore {
    SemKind kind;
    int options;
    int count;             // binary: 0/1, counting: the count
    Task* owner = nullptr; // mutex
    int depth = 0;         // mutex: nested takes of the owner
    WaitQ waiters;
};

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

void destroySem(void* p) { delete static_cast<Semaphore*>(p); }
void destroyMsgQ(void* p) { delete static_cast<MsgQueue*>(p); }
void destroyWd(void* p) { delete static_cast<Watchdog*>(p); }

SEM_ID semCreate(SemKind kind, int options, int count) {
    auto* s = new Semaphore{kind, options, count, nullptr, 0, {}};
    s->waiters.byPriority = (options & SEM_Q_PRIORITY) != 0;
    std::lock_guard<std::mutex> g(K.m);
    registerObject(s, destroySem);
    return s;
}

void wakeAll(WaitQ& q, STATUS result) {
    while (Task* t = q.front()) wake(t, result);
}

// Remaining ticks of a wait that began at `start`, for loops that block again.
int remaining(int timeout, uint64_t start) {
    if (timeout < 0) return WAIT_FOREVER;
    uint64_t used = K.tick - start;
    return used >= (uint64_t)timeout ? NO_WAIT : timeout - (int)used;
}

}  // namespace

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
    KCall k;
    if (!validObject(sem) || k.isr) return ERROR;
    if (sem->kind == SemKind::Mutex) {
        Task* self = k.self;   // none before kernelInit: the mutex then only counts
        if (sem->depth == 0) {
            sem->owner = self;
            sem->depth = 1;
            return OK;
        }
        if (sem->owner == self) {
            ++sem->depth;
            return OK;
        }
        // The giver hands the mutex over to the task it wakes.
        return block(k, &sem->waiters, timeout);
    }
    if (sem->count > 0) {
        --sem->count;
        return OK;
    }
    return block(k, &sem->waiters, timeout);
}

STATUS semGive(SEM_ID sem) {
    KCall k;
    if (!validObject(sem)) return ERROR;
    switch (sem->kind) {
    case SemKind::Mutex:
        if (k.isr || sem->depth == 0 || sem->owner != k.self) return ERROR;
        if (--sem->depth > 0) return OK;
        sem->owner = nullptr;
        if (Task* t = sem->waiters.front()) {
            sem->owner = t;
            sem->depth = 1;
            wake(t, OK);
        }
        return OK;
    case SemKind::Binary:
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

STATUS semFlush(SEM_ID sem) {
    KCall k;
    if (!validObject(sem) || sem->kind == SemKind::Mutex) return ERROR;
    wakeAll(sem->waiters, OK);
    return OK;
}

STATUS semDelete(SEM_ID sem) {
    KCall k;
    if (!validObject(sem) || k.isr) return ERROR;
    wakeAll(sem->waiters, ERROR);
    unregisterObject(sem);
    delete sem;
    return OK;
}

// ---- message queues -------------------------------------------------------------------

MSG_Q_ID msgQCreate(int maxMsgs, int maxMsgLength, int options) {
    if (maxMsgs <= 0 || maxMsgLength < 0) return nullptr;
    auto* q = new MsgQueue;
    q->maxMsgs = maxMsgs;
    q->maxLen = (unsigned)maxMsgLength;
    q->slots.resize((size_t)maxMsgs * (size_t)std::max(maxMsgLength, 1));
    q->lengths.resize((size_t)maxMsgs);
    q->readers.byPriority = q->writers.byPriority = (options & MSG_Q_PRIORITY) != 0;
    std::lock_guard<std::mutex> g(K.m);
    registerObject(q, destroyMsgQ);
    return q;
}

STATUS msgQDelete(MSG_Q_ID q) {
    KCall k;
    if (!validObject(q) || k.isr) return ERROR;
    wakeAll(q->readers, ERROR);
    wakeAll(q->writers, ERROR);
    unregisterObject(q);
    delete q;
    return OK;
}

STATUS msgQSend(MSG_Q_ID q, const char* buffer, unsigned nBytes, int timeout, int priority) {
    KCall k;
    if (!validObject(q) || nBytes > q->maxLen || (nBytes && !buffer)) return ERROR;
    if (k.isr && timeout != NO_WAIT) return ERROR;
    uint64_t start = K.tick;
    for (;;) {
        if (Task* r = q->readers.front()) {   // a waiting reader takes it directly
            unsigned n = std::min(nBytes, r->msgMax);
            if (n) std::memcpy(r->msgBuf, buffer, n);
            r->msgLen = n;
            wake(r, OK);
            return OK;
        }
        if (q->count < q->maxMsgs) {
            int slot;
            if (priority == MSG_PRI_URGENT) {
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
        if (block(k, &q->writers, remaining(timeout, start)) != OK || !validObject(q)) return ERROR;
    }
}

int msgQReceive(MSG_Q_ID q, char* buffer, unsigned maxNBytes, int timeout) {
    KCall k;
    if (!validObject(q) || (maxNBytes && !buffer)) return ERROR;
    if (k.isr && timeout != NO_WAIT) return ERROR;
    if (q->count > 0) {
        int slot = q->head;
        unsigned n = std::min(q->lengths[(size_t)slot], maxNBytes);
        if (n) std::memcpy(buffer, &q->slots[(size_t)slot * std::max(q->maxLen, 1u)], n);
        q->head = (q->head + 1) % q->maxMsgs;
        --q->count;
        if (Task* w = q->writers.front()) wake(w, OK);
        return (int)n;
    }
    if (!k.self) return ERROR;
    k.self->msgBuf = buffer;
    k.self->msgMax = maxNBytes;
    k.self->msgLen = 0;
    STATUS r = block(k, &q->readers, timeout);
    k.self->msgBuf = nullptr;
    return r == OK ? (int)k.self->msgLen : ERROR;
}

int msgQNumMsgs(MSG_Q_ID q) {
    std::lock_guard<std::mutex> g(K.m);
    return validObject(q) ? q->count : ERROR;
}

// ---- watchdog timers ------------------------------------------------------------------

WDOG_ID wdCreate() {
    auto* wd = new Watchdog;
    std::lock_guard<std::mutex> g(K.m);
    registerObject(wd, destroyWd);
    return wd;
}

STATUS wdDelete(WDOG_ID wd) {
    KCall k;
    if (!validObject(wd)) return ERROR;
    K.watchdogs.erase(std::remove(K.watchdogs.begin(), K.watchdogs.end(), wd), K.watchdogs.end());
    unregisterObject(wd);
    delete wd;
    return OK;
}

STATUS wdStart(WDOG_ID wd, int delayTicks, void (*routine)(long), long parameter) {
    KCall k;
    if (!validObject(wd) || delayTicks < 0 || !routine) return ERROR;
    if (!wd->active) K.watchdogs.push_back(wd);
    wd->active = true;
    wd->expiry = K.tick + (uint64_t)std::max(delayTicks, 1);
    wd->seq = ++K.timerSeq;
    wd->routine = routine;
    wd->param = parameter;
    addTimer(wd->expiry);
    return OK;
}

STATUS wdCancel(WDOG_ID wd) {
    KCall k;
    if (!validObject(wd)) return ERROR;
    if (wd->active) K.watchdogs.erase(std::remove(K.watchdogs.begin(), K.watchdogs.end(), wd), K.watchdogs.end());
    wd->active = false;
    return OK;
}

namespace kern {

// Runs the routines of the watchdogs due at this tick (interrupt context,
// kernel lock held on entry and exit).
void wdAnnounce(std::unique_lock<std::mutex>& lk) {
    for (;;) {
        Watchdog* due = nullptr;
        for (Watchdog* wd : K.watchdogs)
            if (wd->expiry <= K.tick && (!due || wd->seq < due->seq)) due = wd;
        if (!due) return;
        K.watchdogs.erase(std::find(K.watchdogs.begin(), K.watchdogs.end(), due));
        due->active = false;
        void (*routine)(long) = due->routine;
        long param = due->param;
        lk.unlock();
        routine(param);
        lk.lock();
    }
}

uint64_t wdNextExpiry() {
    uint64_t next = UINT64_MAX;
    for (Watchdog* wd : K.watchdogs) next = std::min(next, wd->expiry);
    return next;
}

}  // namespace kern
