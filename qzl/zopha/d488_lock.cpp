// The device layer's locks: acquire with an ordered wait, release with a
// direct hand-off to the first waiter.
#include "qzl/zopha/d488_lock.h"

#include <new>

#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/drvr_errors.h"
#include "qzl/drivers/drvr_os.h"

named_mutex* g_DisableRestoreMutex = nullptr;
const char* const D488_GLOBAL_MUTEX_NAME = "qvinst31.dll.DisableRestore.{5F0B55A0-8584-11d0-8AFB-080009D0666C}";

namespace {

constexpr std::int32_t WAITING_PRIORITY = 5;

struct Global {
    Global() { inet_lockMutex(g_DisableRestoreMutex, 0); }
    ~Global() { inet_unlockMutex(g_DisableRestoreMutex); }
    Global(const Global&) = delete;
    Global& operator=(const Global&) = delete;
};

void unqueue(D488_LOCK* lock, D488_LOCK_QUEUE* me) {
    for (D488_LOCK_QUEUE** p = &lock->waiting; *p; p = &(*p)->next)
        if (*p == me) {
            *p = me->next;
            me->next = nullptr;
            return;
        }
}

// Under the global mutex: the owner gives the lock up; the first waiter
// becomes the owner and is woken.  An aborted waiter has had its wake-up
// already and is passed over.
void release(D488_LOCK* lock) {
    while (lock->waiting != nullptr && lock->waiting->aborted) unqueue(lock, lock->waiting);
    D488_LOCK_QUEUE* next = lock->waiting;
    if (next == nullptr) {
        lock->owner = nullptr;
        lock->lock_count = 0;
        lock->reason = 0;
        return;
    }
    lock->waiting = next->next;
    next->next = nullptr;
    next->waitingOn = nullptr;
    lock->owner = next;
    lock->lock_count = 1;
    lock->reason = next->reason;
    DRVR_ASSERT(inet_releaseSemaphore(next->sem, 1) == 0);
}

}  // namespace

D488_LOCK* d488_create_lock(MemoryHandle mem) {
    void* p = mem->calloc(mem, 1, sizeof(D488_LOCK));
    return p ? new (p) D488_LOCK{} : nullptr;
}

void d488_destroy_lock(D488_LOCK* lock, MemoryHandle mem) {
    if (lock) mem->free(mem, lock);
}

D488_LOCK_QUEUE* d488_create_queue(MemoryHandle mem) {
    void* p = mem->calloc(mem, 1, sizeof(D488_LOCK_QUEUE));
    if (p == nullptr) return nullptr;
    auto* q = new (p) D488_LOCK_QUEUE{};
    std::int32_t err = 0;
    q->sem = inet_createSemaphore(0, 1, nullptr, &err);
    if (q->sem == nullptr) {
        mem->free(mem, q);
        return nullptr;
    }
    return q;
}

void d488_destroy_queue(D488_LOCK_QUEUE* me, MemoryHandle mem) {
    if (me == nullptr) return;
    inet_closeSemaphore(me->sem);
    mem->free(mem, me);
}

int d488_lock(D488_LOCK* lock, D488_LOCK_QUEUE* me, std::uint32_t timeout, std::uint8_t* no_wait,
              std::uint8_t reason) {
    {
        Global g;
        if (lock->owner == me) {
            lock->lock_count++;
            lock->reason |= reason;
            *no_wait = lock->reason;
            return D488_LOCK_ACQUIRED;
        }
        if (lock->owner == nullptr) {
            lock->owner = me;
            lock->lock_count = 1;
            lock->reason = reason;
            *no_wait = lock->reason;
            return D488_LOCK_ACQUIRED;
        }
        if (lock->reason & *no_wait) {
            *no_wait = lock->reason;
            return D488_LOCK_HELD;
        }
        me->proc_prio = WAITING_PRIORITY;
        me->reason = reason;
        me->next = nullptr;
        me->waitingOn = lock;
        me->aborted = false;
        D488_LOCK_QUEUE** p = &lock->waiting;
        while (*p && (*p)->proc_prio >= me->proc_prio) p = &(*p)->next;
        me->next = *p;
        *p = me;
    }
    const std::int32_t wait = inet_waitSemaphore(me->sem, std::int32_t(timeout));
    Global g;
    me->waitingOn = nullptr;
    if (wait == 0 && lock->owner == me) {
        *no_wait = lock->reason;
        return D488_LOCK_ACQUIRED;
    }
    if (wait == 0) {  // woken by an abort
        unqueue(lock, me);
        me->aborted = false;
        *no_wait = lock->reason;
        return D488_LOCK_ABORTED;
    }
    if (me->aborted) {
        // Aborted just as the wait ended: take the abort's wake-up out of
        // the semaphore, as below.
        me->aborted = false;
        inet_waitSemaphore(me->sem, 0);
    }
    if (lock->owner == me) {
        // Handed over just as the wait ended: pass the lock on, and take the
        // wake-up out of the semaphore so that the next wait does not end at
        // once as if it had been handed the lock.
        release(lock);
        inet_waitSemaphore(me->sem, 0);
    } else {
        unqueue(lock, me);
    }
    *no_wait = lock->reason;
    return wait == DRVR_ERR_IO_TIMEOUT ? D488_LOCK_TIMEOUT : D488_LOCK_FAILED;
}

int d488_unlock(D488_LOCK* lock, D488_LOCK_QUEUE* me) {
    Global g;
    if (lock->owner != me) return D488_UNLOCK_NOT_OWNER;
    if (--lock->lock_count > 0) return D488_UNLOCK_NESTED;
    release(lock);
    return D488_UNLOCK_RELEASED;
}

int d488_check_lock(D488_LOCK* lock, D488_LOCK_QUEUE* me, std::uint8_t* reason) {
    Global g;
    if (lock->owner == nullptr) return D488_CHECK_FREE;
    *reason = lock->reason;
    return lock->owner == me ? D488_CHECK_MINE : D488_CHECK_OTHER;
}

void d488_clean_queue(D488_LOCK* lock, D488_LOCK_QUEUE* me) {
    Global g;
    unqueue(lock, me);
}

void d488_abort_wait(D488_LOCK_QUEUE* me) {
    Global g;
    if (me->waitingOn == nullptr || me->aborted) return;
    me->aborted = true;
    DRVR_ASSERT(inet_releaseSemaphore(me->sem, 1) == 0);
}
