// Locks of the IEEE-488 device layer: one transaction lock per server (one
// emulated bus) and one device lock per device.  A lock has an ordered wait
// queue; a release hands the lock straight to the first waiter, so a
// newcomer never overtakes one.  Each session is known to every lock by its
// queue record, on whose own semaphore it waits.
#pragma once

#include <cstdint>

#include "qzl/core/memmgr.h"

struct named_mutex;
struct named_csem;
struct D488_LOCK;

struct D488_LOCK_QUEUE {
    D488_LOCK_QUEUE* next;
    std::int32_t proc_prio;  // 0, 5 while waiting
    named_csem* sem;         // signal: the waiter sleeps on it; the releaser gives it
    std::uint8_t reason;     // what the waiter asked for
    D488_LOCK* waitingOn;    // the lock it waits on; null when not waiting
    bool aborted;            // an abort ended the wait (no hand-off follows)
};

struct D488_LOCK {
    int lock_count;            // nesting of the owner; 0 free
    D488_LOCK_QUEUE* owner;
    D488_LOCK_QUEUE* waiting;  // higher proc_prio first, then in arrival order
    std::uint8_t reason;       // D488_REASON_* bits while held
};

constexpr std::uint8_t D488_REASON_TRANSACTION = 1;
constexpr std::uint8_t D488_REASON_USER = 2;

// Results of d488_lock.
constexpr int D488_LOCK_ACQUIRED = 0, D488_LOCK_TIMEOUT = 1, D488_LOCK_FAILED = 2, D488_LOCK_ABORTED = 4,
              D488_LOCK_HELD = 10;
// Results of d488_unlock.
constexpr int D488_UNLOCK_RELEASED = 0, D488_UNLOCK_NESTED = 1, D488_UNLOCK_NOT_OWNER = 2;
// Results of d488_check_lock.
constexpr int D488_CHECK_FREE = 0, D488_CHECK_MINE = 1, D488_CHECK_OTHER = 2;

// The device layer's global mutex, which guards every lock and the event
// queues; opened by the session layer at its first open.
extern named_mutex* g_DisableRestoreMutex;
extern const char* const D488_GLOBAL_MUTEX_NAME;

D488_LOCK* d488_create_lock(MemoryHandle mem);
void d488_destroy_lock(D488_LOCK* lock, MemoryHandle mem);
D488_LOCK_QUEUE* d488_create_queue(MemoryHandle mem);
void d488_destroy_queue(D488_LOCK_QUEUE* me, MemoryHandle mem);
// `no_wait` holds on entry the reasons for which the caller will not wait and
// on return the lock's reasons.  `timeout` in ms, 0 without limit.
int d488_lock(D488_LOCK* lock, D488_LOCK_QUEUE* me, std::uint32_t timeout, std::uint8_t* no_wait,
              std::uint8_t reason);
int d488_unlock(D488_LOCK* lock, D488_LOCK_QUEUE* me);
int d488_check_lock(D488_LOCK* lock, D488_LOCK_QUEUE* me, std::uint8_t* reason);
void d488_clean_queue(D488_LOCK* lock, D488_LOCK_QUEUE* me);
// Ends the wait of `me` for any lock (D488_LOCK_ABORTED); nothing when it
// does not wait.
void d488_abort_wait(D488_LOCK_QUEUE* me);
