#include "qzl/drivers/drvr_os.h"

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/kernel.h"
#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/drvr_errors.h"

struct named_mutex {
    named_mutex* next;
    SEM_ID mutex;   // the user's lock: what it guards is the user's
    std::atomic<std::int32_t> count;  // changed under the list lock; checked without it
    char name[1];
};

struct named_csem {
    named_csem* next;
    SEM_ID semaphore;   // the user's counting semaphore
    std::atomic<std::int32_t> count;  // changed under the list lock; checked without it
    char name[1];
};

struct named_event {
    named_event* next;
    SEM_ID mutex;       // `signaled`
    SEM_ID semaphore;   // signal: given once while the event is set
    std::int32_t signaled;
    std::atomic<std::int32_t> count;  // changed under the list lock; checked without it
    char name[1];
};

namespace {

SEM_ID list_mutex = nullptr;   // the three lists, their counts and the records' counts
named_mutex* mutexList = nullptr;
int mutexCount = 0;
named_csem* semaphoreList = nullptr;
int semaphoreCount = 0;
named_event* eventList = nullptr;
int eventCount = 0;

constexpr int MUTEX_OPTIONS = SEM_Q_PRIORITY | SEM_INVERSION_SAFE;

void lockList() {
    if (list_mutex == nullptr) list_mutex = semMCreate(MUTEX_OPTIONS);
    STATUS list_mutex_error = semTake(list_mutex, WAIT_FOREVER);
    DRVR_ASSERT(list_mutex_error == OK);
}

void unlockList() {
    STATUS list_mutex_error = semGive(list_mutex);
    DRVR_ASSERT(list_mutex_error == OK);
}

// A record with room for its name, one allocation.
template <typename T>
T* allocRecord(const char* name) {
    std::size_t len = name ? std::strlen(name) : 0;
    void* mem = std::calloc(1, sizeof(T) + len);
    if (!mem) return nullptr;
    T* r = static_cast<T*>(mem);
    r->count = 1;
    if (len) std::memcpy(r->name, name, len);
    r->name[len] = '\0';
    return r;
}

template <typename T>
T* findNamed(T* list, const char* name) {
    if (!name) return nullptr;
    for (T* r = list; r; r = r->next)
        if (std::strcmp(r->name, name) == 0) return r;
    return nullptr;
}

template <typename T>
void unlink(T*& list, T* rec) {
    for (T** p = &list; *p; p = &(*p)->next)
        if (*p == rec) {
            *p = rec->next;
            return;
        }
}

// Opens a named record: one of that name already open gains a reference;
// otherwise makeRecord gives a new record with its kernel objects (nullptr when
// they could not be had, leaving nothing behind), added to the list.
template <typename T, typename MakeRecord>
T* openNamed(T*& list, int& listCount, const char* name, std::int32_t* errReturn, MakeRecord makeRecord) {
    *errReturn = DRVR_ERR_NONE;
    lockList();
    if (T* found = findNamed(list, name)) {
        found->count++;
        unlockList();
        return found;
    }
    T* rec = makeRecord();
    if (!rec) {
        unlockList();
        *errReturn = DRVR_ERR_OUT_OF_RESOURCES;
        return nullptr;
    }
    rec->next = list;
    list = rec;
    listCount++;
    unlockList();
    return rec;
}

// Drops one reference to a named record; the last one deletes its kernel
// objects (deleteObjects: whether all went) and frees the record.
template <typename T, typename DeleteObjects>
std::int32_t closeNamed(T*& list, int& listCount, T* h, DeleteObjects deleteObjects) {
    lockList();
    if (--h->count > 0) {
        unlockList();
        return DRVR_ERR_NONE;
    }
    bool deleted = deleteObjects(h);
    unlink(list, h);
    std::free(h);
    if (!deleted) {
        unlockList();
        return DRVR_ERR_IO_ERROR;
    }
    listCount--;
    unlockList();
    return DRVR_ERR_NONE;
}

// Deletes a kernel object of a record being closed; whether it went.
bool deleteSem(SEM_ID sem) {
    STATUS closeSuccess = semDelete(sem);
    DRVR_ASSERT(closeSuccess == OK);
    return closeSuccess == OK;
}

template <typename T>
void freeAll(T*& list) {
    while (list) {
        T* next = list->next;
        std::free(list);
        list = next;
    }
}

// Waits on a kernel semaphore; the kernel tells a time-out by its errno.
std::int32_t kernelWait(SEM_ID sem, std::int32_t timeoutMilliSec) {
    int ticks = timeoutMilliSec > 0 ? calculateTicks(timeoutMilliSec) : WAIT_FOREVER;
    if (semTake(sem, ticks) == OK) return DRVR_ERR_NONE;
    return errnoGet() == S_objLib_OBJ_TIMEOUT ? DRVR_ERR_IO_TIMEOUT : DRVR_ERR_IO_ERROR;
}

// A new thread's routine travels in a task word as the bits of its pointer
// and is taken out as the same type.
using ThreadRoutine = void (*)(void*);
static_assert(sizeof(long) == sizeof(ThreadRoutine));

int vxworks_callThread(long routine, long arg, long, long, long, long, long, long, long, long) {
    std::bit_cast<ThreadRoutine>(routine)(reinterpret_cast<void*>(arg));
    return 0;
}

}  // namespace

int calculateTicks(std::int32_t ms) {
    if (ms == 0) return 0;
    if (ms == -1) return WAIT_FOREVER;
    std::int64_t rate = sysClkRateGet();
    if (ms > 10000000) return static_cast<int>(rate * 10000);
    if (ms < 0) return WAIT_FOREVER;
    return static_cast<int>(static_cast<std::int64_t>(ms) * rate / 1000 + 1);
}

// ---- mutexes -------------------------------------------------------------------

named_mutex* inet_createMutex(const char* mutexName, std::int32_t* errReturn) {
    return openNamed(mutexList, mutexCount, mutexName, errReturn, [mutexName]() -> named_mutex* {
        SEM_ID m = semMCreate(MUTEX_OPTIONS);
        named_mutex* rec = m ? allocRecord<named_mutex>(mutexName) : nullptr;
        if (!rec) {
            if (m) semDelete(m);
            return nullptr;
        }
        rec->mutex = m;
        return rec;
    });
}

std::int32_t inet_lockMutex(named_mutex* h, std::int32_t timeoutMilliSec) {
    DRVR_ASSERT(h != nullptr);
    if (!h) return DRVR_ERR_IO_ERROR;
    DRVR_ASSERT(h->count > 0);
    std::int32_t waitResult = kernelWait(h->mutex, timeoutMilliSec);
    DRVR_ASSERT(waitResult == OK);
    return waitResult;
}

std::int32_t inet_unlockMutex(named_mutex* h) {
    DRVR_ASSERT(h != nullptr);
    if (!h) return DRVR_ERR_IO_ERROR;
    DRVR_ASSERT(h->count > 0);
    return semGive(h->mutex) == OK ? DRVR_ERR_NONE : DRVR_ERR_IO_ERROR;
}

std::int32_t inet_closeMutex(named_mutex* h) {
    DRVR_ASSERT(h != nullptr);
    if (!h) return DRVR_ERR_IO_ERROR;
    DRVR_ASSERT(h->count > 0);
    return closeNamed(mutexList, mutexCount, h, [](named_mutex* r) { return deleteSem(r->mutex); });
}

// ---- counting semaphores ------------------------------------------------------------

named_csem* inet_createSemaphore(std::int32_t initialCount, std::int32_t /*maxCount*/, const char* semName,
                                 std::int32_t* errReturn) {
    return openNamed(semaphoreList, semaphoreCount, semName, errReturn, [initialCount, semName]() -> named_csem* {
        SEM_ID s = semCCreate(SEM_Q_PRIORITY, initialCount);
        if (!s) std::printf("semaphoreCount=%ld\n", static_cast<long>(semaphoreCount));
        named_csem* rec = s ? allocRecord<named_csem>(semName) : nullptr;
        if (!rec) {
            if (s) semDelete(s);
            return nullptr;
        }
        rec->semaphore = s;
        return rec;
    });
}

std::int32_t inet_waitSemaphore(named_csem* h, std::int32_t timeoutMilliSec) {
    DRVR_ASSERT(h != nullptr);
    if (!h) return DRVR_ERR_IO_ERROR;
    DRVR_ASSERT(h->count > 0);
    return kernelWait(h->semaphore, timeoutMilliSec);
}

std::int32_t inet_releaseSemaphore(named_csem* h, std::int32_t increment) {
    DRVR_ASSERT(h != nullptr);
    if (!h) return DRVR_ERR_IO_ERROR;
    DRVR_ASSERT(h->count > 0);
    for (std::int32_t i = 0; i < increment; ++i)
        if (semGive(h->semaphore) != OK) return DRVR_ERR_IO_ERROR;
    return DRVR_ERR_NONE;
}

std::int32_t inet_closeSemaphore(named_csem* h) {
    DRVR_ASSERT(h != nullptr);
    if (!h) return DRVR_ERR_IO_ERROR;
    DRVR_ASSERT(h->count > 0);
    return closeNamed(semaphoreList, semaphoreCount, h, [](named_csem* r) { return deleteSem(r->semaphore); });
}

// ---- auto-reset events ----------------------------------------------------------------

named_event* inet_createEvent(const char* eventName, std::int32_t* errReturn) {
    return openNamed(eventList, eventCount, eventName, errReturn, [eventName]() -> named_event* {
        SEM_ID m = semMCreate(MUTEX_OPTIONS);
        SEM_ID s = m ? semCCreate(SEM_Q_PRIORITY, 0) : nullptr;
        named_event* rec = s ? allocRecord<named_event>(eventName) : nullptr;
        if (!rec) {
            if (s) semDelete(s);
            if (m) semDelete(m);
            return nullptr;
        }
        rec->mutex = m;
        rec->semaphore = s;
        rec->signaled = 0;
        return rec;
    });
}

std::int32_t inet_waitEvent(named_event* h, std::int32_t timeoutMilliSec) {
    DRVR_ASSERT(h != nullptr);
    if (!h) return DRVR_ERR_IO_ERROR;
    DRVR_ASSERT(h->count > 0);
    std::int32_t result = kernelWait(h->semaphore, timeoutMilliSec);
    DRVR_ASSERT(result == DRVR_ERR_NONE || result == DRVR_ERR_IO_TIMEOUT);
    if (result != DRVR_ERR_NONE) return result;
    semTake(h->mutex, WAIT_FOREVER);
    h->signaled = 0;
    semGive(h->mutex);
    return DRVR_ERR_NONE;
}

std::int32_t inet_setEvent(named_event* h) {
    DRVR_ASSERT(h != nullptr);
    if (!h) return DRVR_ERR_IO_ERROR;
    DRVR_ASSERT(h->count > 0);
    // The semaphore is given with the mutex released: a waiter of higher
    // priority runs at the give, and would at once block on the mutex to
    // reset the flag, two hand-overs more for every set.  The flag, set
    // first, keeps a second set from giving it twice meanwhile.
    semTake(h->mutex, WAIT_FOREVER);
    const bool give = h->signaled == 0;
    h->signaled = 1;
    semGive(h->mutex);
    return !give || semGive(h->semaphore) == OK ? DRVR_ERR_NONE : DRVR_ERR_IO_ERROR;
}

std::int32_t inet_testEvent(named_event* h) {
    DRVR_ASSERT(h != nullptr);
    if (!h) return DRVR_ERR_IO_ERROR;
    semTake(h->mutex, WAIT_FOREVER);
    DRVR_ASSERT(h->signaled == 0);
    semGive(h->mutex);
    return DRVR_ERR_NONE;
}

std::int32_t inet_closeEvent(named_event* h) {
    DRVR_ASSERT(h != nullptr);
    if (!h) return DRVR_ERR_IO_ERROR;
    DRVR_ASSERT(h->count > 0);
    return closeNamed(eventList, eventCount, h, [](named_event* r) {
        bool semaphoreDeleted = deleteSem(r->semaphore);
        bool mutexDeleted = deleteSem(r->mutex);
        return semaphoreDeleted && mutexDeleted;
    });
}

// ---- threads ------------------------------------------------------------------------------

long inet_createThread(void (*startRoutine)(void*), void* arg, int priority, int stackSize) {
    int own = 0;
    taskPriorityGet(0, &own);
    int p = own + priority;
    if (p < 0) p = 0;
    if (p > 255) p = 255;
    TASK_ID tid = taskSpawn(nullptr, p, 0, stackSize, vxworks_callThread, std::bit_cast<long>(startRoutine),
                            reinterpret_cast<long>(arg));
    return tid == ERROR ? 0 : tid;
}

std::int32_t inet_closeThreadHandle(long) { return DRVR_ERR_NONE; }

void inet_sleep(std::int32_t timeoutMilliSec) {
    taskDelay(timeoutMilliSec > 0 ? calculateTicks(timeoutMilliSec) : 0);
}

void inet_osLayerReset() {
    freeAll(mutexList);
    freeAll(semaphoreList);
    freeAll(eventList);
    mutexCount = semaphoreCount = eventCount = 0;
    list_mutex = nullptr;
}

int inet_mutexCount() { return mutexCount; }
int inet_semaphoreCount() { return semaphoreCount; }
int inet_eventCount() { return eventCount; }
