// Process and thread records, logging, the wait handler, mutexes,
// conditions, call-once and the cleanup stack of the instrument I/O library.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/kernel.h"
#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/kvil/kvil_os.h"

namespace {

struct kvil_cleanup_record {
    void (*func)(void*);
    void* arg;
    kvil_cleanup_record* next;
};

// A push that finds no memory takes one of the record's spare entries with
// no routine, so that its pop runs nothing and pops nothing else.
constexpr int SPARE_RECORDS = 4;

struct kvil_thread_record {
    thread_data kvil_thread_data;
    kvil_cleanup_record* cleanup_stack;
    kvil_cleanup_record spare[SPARE_RECORDS];
    unsigned spareUsed;  // bit n: spare[n] is on the stack
};

thread_local kvil_thread_record* threadRecord = nullptr;
// Pushes of a thread without a record (all fail alike, so the count keeps the order).
thread_local int failedPushes = 0;

bool isSpare(kvil_cleanup_record* c) {
    return c >= threadRecord->spare && c < threadRecord->spare + SPARE_RECORDS;
}

void freeRecord(kvil_cleanup_record* c) {
    if (isSpare(c))
        threadRecord->spareUsed &= ~(1u << (c - threadRecord->spare));
    else
        delete c;
}

proc_data procData;
int os_threads_initialized = 0;

named_event* WaitHdlrEvent = nullptr;   // signal: a handler was called (kvil_hdlrcalled)
int WaitHdlrWaiting = 0;

named_mutex* kvil_callonce_mutex = nullptr;   // the call-once flags and their runs

// Call-once flags that have run, so that a reset can clear them.
constexpr int ONCE_FLAGS = 16;
int* onceFlags[ONCE_FLAGS];
int onceFlagCount = 0;

void rememberFlag(int* flag) {
    for (int i = 0; i < onceFlagCount; ++i)
        if (onceFlags[i] == flag) return;
    if (onceFlagCount < ONCE_FLAGS) onceFlags[onceFlagCount++] = flag;
}

void initialize_os_threads() { procData.initialized = 1; }

}  // namespace

void kvil_os_init() {}

void kvil_osLayerReset() {
    WaitHdlrEvent = nullptr;
    WaitHdlrWaiting = 0;
    kvil_callonce_mutex = nullptr;
    for (int i = 0; i < onceFlagCount; ++i) std::atomic_ref<int>(*onceFlags[i]).store(0, std::memory_order_relaxed);
    onceFlagCount = 0;
}

void kvil_put_log(const char* msg) { std::printf("%s\n", msg); }

int kvil_proc_num() { return 1; }

proc_data* kvil_proc_data() {
    kvil_call_once(&os_threads_initialized, initialize_os_threads);
    return &procData;
}

thread_data* kvil_thread_data() { return threadRecord ? &threadRecord->kvil_thread_data : nullptr; }

long kvil_thread_num() { return taskIdSelf(); }

int kvil_thread_start() {
    auto* r = new (std::nothrow) kvil_thread_record{};
    if (r == nullptr) {
        kvil_put_log("malloc of kvil_vxworks_thread_struct failed");
        return 1;
    }
    r->kvil_thread_data.ierrno = 0;
    r->cleanup_stack = nullptr;
    threadRecord = r;
    return 0;
}

void kvil_thread_exit() {
    if (threadRecord == nullptr) return;
    while (threadRecord->cleanup_stack) {  // records nobody popped
        kvil_cleanup_record* c = threadRecord->cleanup_stack;
        threadRecord->cleanup_stack = c->next;
        freeRecord(c);
    }
    delete threadRecord;
    threadRecord = nullptr;
}

const char* kvil_getdevsymname(const char*) { return nullptr; }
int kvil_getsig(int* x) {
    if (x) *x = 0;
    return 0;
}
int kvil_setsig(int) { return 0; }

// ---- wait handler ------------------------------------------------------------------

int kvil_setwaithdlr() {
    if (WaitHdlrEvent == nullptr) {
        std::int32_t err = 0;
        WaitHdlrEvent = inet_createEvent(nullptr, &err);
        if (WaitHdlrEvent == nullptr) return KVIL_ERR_OS;
    }
    WaitHdlrWaiting = 1;
    return 0;
}

int kvil_dowaithdlr(std::int32_t timeoutMs) {
    if (WaitHdlrEvent == nullptr) return KVIL_ERR_OS;
    // The OS layer waits without limit for 0 or less.
    return inet_waitEvent(WaitHdlrEvent, timeoutMs) == 0 ? 0 : KVIL_ERR_OS;
}

void kvil_hdlrcalled() {
    if (WaitHdlrEvent == nullptr || !WaitHdlrWaiting) return;
    std::int32_t r = inet_setEvent(WaitHdlrEvent);
    DRVR_ASSERT(r == 0);
    WaitHdlrWaiting = 0;
}

// ---- mutexes and conditions ------------------------------------------------------------

kvil_mutex_t kvil_mutex_init() {
    std::int32_t err = 0;
    named_mutex* m = inet_createMutex(nullptr, &err);
    DRVR_ASSERT(m != nullptr);
    return m;
}

int kvil_mutex_lock(kvil_mutex_t mutex) {
    std::int32_t r = inet_lockMutex(mutex, 0);
    if (r == 0) return 0;
    errno = r;
    return -1;
}

int kvil_mutex_unlock(kvil_mutex_t mutex) {
    std::int32_t r = inet_unlockMutex(mutex);
    if (r == 0) return 0;
    errno = r;
    return -1;
}

void kvil_mutex_destroy(kvil_mutex_t mutex) {
    if (mutex) inet_closeMutex(mutex);
}

int kvil_pcond_init(kvil_pcond_t* cond) {
    if (cond == nullptr) {
        errno = EINVAL;
        return -1;
    }
    SEM_ID s = semCCreate(SEM_Q_PRIORITY, 0);
    if (s == nullptr) {
        errno = EAGAIN;
        return -1;
    }
    cond->sem = s;
    cond->waiters = 0;
    return 0;
}

int kvil_pcond_signal(kvil_pcond_t* cond) {
    if (cond->waiters == 0) return 0;
    cond->waiters--;
    return semGive(static_cast<SEM_ID>(cond->sem)) == OK ? 0 : -1;
}

int kvil_pcond_broadcast(kvil_pcond_t* cond) {
    for (; cond->waiters > 0; cond->waiters--) semGive(static_cast<SEM_ID>(cond->sem));
    return 0;
}

int kvil_pcond_wait(kvil_pcond_t* cond, kvil_mutex_t mutex) {
    cond->waiters++;
    if (kvil_mutex_unlock(mutex) != 0) {
        cond->waiters--;
        return -1;
    }
    if (semTake(static_cast<SEM_ID>(cond->sem), WAIT_FOREVER) != OK) {
        kvil_mutex_lock(mutex);
        errno = EINVAL;
        return -1;
    }
    return kvil_mutex_lock(mutex);
}

int kvil_pcond_destroy(kvil_pcond_t* cond) {
    if (cond == nullptr || semDelete(static_cast<SEM_ID>(cond->sem)) != OK) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

kvil_cond_t kvil_cond_init() {
    auto* c = new (std::nothrow) kvil_pcond_t{};
    if (c == nullptr) return nullptr;
    if (kvil_pcond_init(c) != 0) {
        delete c;
        return nullptr;
    }
    return c;
}

void kvil_cond_wait(kvil_cond_t cond, kvil_mutex_t mutex) {
    int r;
    while ((r = kvil_pcond_wait(cond, mutex)) != 0 && errno == EINTR) {
    }
    DRVR_ASSERT(r == 0);
}

void kvil_cond_signal(kvil_cond_t cond) { kvil_pcond_signal(cond); }
void kvil_cond_broadcast(kvil_cond_t cond) { kvil_pcond_broadcast(cond); }

void kvil_cond_destroy(kvil_cond_t cond) {
    if (cond != nullptr && kvil_pcond_destroy(cond) == 0) delete cond;
}

// ---- call-once and cleanup ------------------------------------------------------------

// A flag already set needs neither the task lock nor the mutex: every
// library call looks at one, and the flag is set only after its function
// has run, under the mutex.
void kvil_call_once(int* flag, void (*func)()) {
    if (std::atomic_ref<int>(*flag).load(std::memory_order_acquire) != 0) return;
    taskLock();  // the first caller creates the mutex, alone
    if (kvil_callonce_mutex == nullptr) {
        std::int32_t err = 0;
        kvil_callonce_mutex = inet_createMutex(nullptr, &err);
    }
    taskUnlock();
    DRVR_ASSERT(kvil_callonce_mutex != nullptr);
    inet_lockMutex(kvil_callonce_mutex, 0);
    std::atomic_ref<int> done(*flag);
    if (done.load(std::memory_order_relaxed) == 0) {
        func();
        done.store(1, std::memory_order_release);
        rememberFlag(flag);
    }
    inet_unlockMutex(kvil_callonce_mutex);
}

void kvil_cleanup_push(void (*routine)(void*), void* arg) {
    if (threadRecord == nullptr) {
        ++failedPushes;
        return;
    }
    auto* c = new (std::nothrow) kvil_cleanup_record{routine, arg, nullptr};
    if (c == nullptr) {
        int n = 0;
        while (n < SPARE_RECORDS && (threadRecord->spareUsed & (1u << n))) ++n;
        DRVR_ASSERT(n < SPARE_RECORDS);
        if (n == SPARE_RECORDS) return;
        threadRecord->spareUsed |= 1u << n;
        c = &threadRecord->spare[n];
        *c = {nullptr, nullptr, nullptr};
    }
    c->next = threadRecord->cleanup_stack;
    threadRecord->cleanup_stack = c;
}

void kvil_cleanup_pop(int execute) {
    if (threadRecord == nullptr) {
        if (failedPushes > 0) --failedPushes;
        return;
    }
    kvil_cleanup_record* c = threadRecord->cleanup_stack;
    if (c == nullptr) return;
    threadRecord->cleanup_stack = c->next;
    void (*func)(void*) = c->func;
    void* arg = c->arg;
    freeRecord(c);
    if (execute && func) func(arg);
}

void kvil_exit_cleanup() {
    while (threadRecord && threadRecord->cleanup_stack) kvil_cleanup_pop(1);
}

int kvil_cleanup_depth() {
    int n = 0;
    for (kvil_cleanup_record* c = threadRecord ? threadRecord->cleanup_stack : nullptr; c; c = c->next) ++n;
    return n;
}
