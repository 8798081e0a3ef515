// kvil_lock: the library's reader/writer lock.  An exclusive holder may ask
// again, exclusively or shared, and counts as one more nesting; shared
// holders proceed together; waiting exclusive requests do not hold shared
// requests back.
#include <new>

#include "qzl/drivers/drvr_assert.h"
#include "qzl/kvil/kvil_os.h"

kvil_lock::kvil_lock()
    : mutex(kvil_mutex_init()),
      cv_excl(kvil_cond_init()),
      cv_share(kvil_cond_init()),
      lock_count(0),
      excl_thread(-1),
      excl_wait(0) {}

kvil_lock::~kvil_lock() {
    kvil_mutex_destroy(mutex);
    kvil_cond_destroy(cv_excl);
    kvil_cond_destroy(cv_share);
}

// The end of an exclusive request, granted or not.  The shared waiters are
// woken while the mutex is still held: the conditions count their waiters
// under it.
void kvil_lock::decEW_dropmutex() {
    excl_wait--;
    kvil_cond_broadcast(cv_share);
    kvil_mutex_unlock(mutex);
}

// A shared request while nobody holds the lock exclusively: one more holder,
// without the mutex.
bool kvil_lock::tryShared() {
    int c = lock_count.load();
    while (c >= 0)
        if (lock_count.compare_exchange_weak(c, c + 1)) return true;
    return false;
}

// An exclusive holder's own request (exclusive or shared) nests; another
// waits until the lock is free (exclusive) or not held exclusively (shared).
// A negative count changes only under the mutex, so a wait on a condition
// cannot miss the release it waits for; a shared release that frees the
// lock takes the mutex to wake an exclusive waiter.
void kvil_lock::get_lock(int mode, int) {
    if (mode == KVIL_LOCK_SHARED && tryShared()) return;
    DRVR_ASSERT(mode == KVIL_LOCK_EXCLUSIVE || mode == KVIL_LOCK_SHARED);
    if (mode != KVIL_LOCK_EXCLUSIVE && mode != KVIL_LOCK_SHARED) return;
    const long self = kvil_thread_num();
    const bool exclusive = mode == KVIL_LOCK_EXCLUSIVE;
    kvil_mutex_lock(mutex);
    if (exclusive) excl_wait++;
    for (;;) {
        int c = lock_count.load();
        if (c < 0 && excl_thread.load() == self) {
            lock_count.store(c - 1);
            break;
        }
        if (c >= 0 && !(exclusive && c > 0)) {
            if (lock_count.compare_exchange_strong(c, exclusive ? -1 : c + 1)) {
                if (exclusive) excl_thread.store(self);
                break;
            }
            continue;   // a shared request or release came between
        }
        kvil_cond_wait(exclusive ? cv_excl : cv_share, mutex);
    }
    if (exclusive)
        decEW_dropmutex();
    else
        kvil_mutex_unlock(mutex);
}

void kvil_lock::release_lock() {
    int c = lock_count.load();
    while (c > 0) {
        if (!lock_count.compare_exchange_weak(c, c - 1)) continue;
        if (c == 1 && excl_wait.load() > 0) {
            kvil_mutex_lock(mutex);
            kvil_cond_signal(cv_excl);
            kvil_mutex_unlock(mutex);
        }
        return;
    }
    kvil_mutex_lock(mutex);
    c = lock_count.load();
    if (c < 0) {
        lock_count.store(c + 1);
        if (c + 1 == 0) {
            excl_thread.store(-1);
            if (excl_wait.load() > 0) kvil_cond_signal(cv_excl);
            kvil_cond_broadcast(cv_share);
        }
    }
    kvil_mutex_unlock(mutex);
}

void kvil_lock::discardStale(kvil_lock* lock) {
    delete lock->cv_excl;
    delete lock->cv_share;
    ::operator delete(lock);
}

namespace {
void releaseCleanup(void* lock) { static_cast<kvil_lock*>(lock)->release_lock(); }

kvil_lock* kvillib_lock = nullptr;   // the library lock: the session table (shared to look up, exclusive to change)
int kvillib_lock_ready = 0;
// Runs again only after kvil_osLayerReset: the old lock's objects are gone.
void init_kvillib_lock() {
    if (kvillib_lock != nullptr) kvil_lock::discardStale(kvillib_lock);
    kvillib_lock = new kvil_lock;
}
}  // namespace

void KVIL_GET_LOCK(kvil_lock* lock, int mode, int wait) {
    lock->get_lock(mode, wait);
    if (kvil_thread_data() != nullptr) kvil_cleanup_push(releaseCleanup, lock);
}

// A thread without a library record has no cleanup stack: its release is direct.
void KVIL_RELEASE_LOCK(kvil_lock* lock, int) {
    if (kvil_thread_data() != nullptr)
        kvil_cleanup_pop(1);
    else
        lock->release_lock();
}

void lock_library(int mode, int wait) {
    kvil_call_once(&kvillib_lock_ready, init_kvillib_lock);
    KVIL_GET_LOCK(kvillib_lock, mode, wait);
}

void unlock_library(int mode) { KVIL_RELEASE_LOCK(kvillib_lock, mode); }
