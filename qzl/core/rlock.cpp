// Resource locks.
#include "qzl/core/rlock.h"

#include <cstring>

#include "qzl/core/os_wrap.h"

// Semaphore of a lock's resource, or null when the table does not know the lock.
// (No translation table exists in this system: ptp1 is always null.)
static OS_SemaphoreStruct* semaphoreOf(Rlock_Handle r, Rlock_Lock lock) {
    if (r == nullptr || lock == nullptr || r->maxResources == 0 || r->resourceLocks == nullptr)
        return nullptr;
    Rlock_Index n = lock->resource;
    if (n == RLOCK_NO_RESOURCE || n >= r->maxResources || r->info->locks[n] != lock) return nullptr;
    return r->resourceLocks[n];
}

static Qzl_Happening rl_lock(Rlock_Handle r, Rlock_Lock lock) {
    OS_SemaphoreStruct* sem = semaphoreOf(r, lock);
    if (sem == nullptr) return hap_fail;
    return os_lockSemaphore(sem) == OS_OK ? hap_OK : hap_fail;
}

static Qzl_Happening rl_unlock(Rlock_Handle r, Rlock_Lock lock) {
    OS_SemaphoreStruct* sem = semaphoreOf(r, lock);
    if (sem == nullptr) return hap_fail;
    return os_unlockSemaphore(sem) == OS_OK ? hap_OK : hap_fail;
}

static OS_SemaphoreStruct* rl_getSemaphore(Rlock_Handle r, Rlock_Lock lock) {
    return semaphoreOf(r, lock);
}

// Reads and checks up to ten locks and sorts them by sequence (ascending, or
// descending for a release) with the exchange procedure that fixes the order
// of equal sequences.  False when any is bad or the count is out of range.
static bool collect(Rlock_Handle r, Qzl_Int32 count, va_list args, bool ascending,
                    Rlock_Lock (&locks)[RLOCK_MAX_VARIABLE]) {
    if (count < 1 || count > RLOCK_MAX_VARIABLE || count > r->maxResources) return false;
    for (Qzl_Int32 i = 0; i < count; ++i) {
        locks[i] = va_arg(args, Rlock_Lock);
        if (semaphoreOf(r, locks[i]) == nullptr) return false;
    }
    for (Qzl_Int32 i = 0; i < count - 1; ++i) {
        for (Qzl_Int32 j = i + 1; j < count; ++j) {
            bool swap = ascending ? locks[j]->sequence < locks[i]->sequence
                                  : locks[j]->sequence > locks[i]->sequence;
            if (swap) {
                Rlock_Lock t = locks[i];
                locks[i] = locks[j];
                locks[j] = t;
            }
        }
    }
    return true;
}

static Qzl_Happening rl_vLock(Rlock_Handle r, Qzl_Int32 count, va_list args) {
    if (r == nullptr || r->maxResources == 0 || count == 0) return hap_fail;
    if (count == 1) return rl_lock(r, va_arg(args, Rlock_Lock));
    Rlock_Lock locks[RLOCK_MAX_VARIABLE];
    if (!collect(r, count, args, true, locks)) return hap_fail;
    for (Qzl_Int32 i = 0; i < count; ++i) {
        Qzl_Happening h = rl_lock(r, locks[i]);
        if (h != hap_OK) return h;
    }
    return hap_OK;
}

static Qzl_Happening rl_vUnlock(Rlock_Handle r, Qzl_Int32 count, va_list args) {
    if (r == nullptr || r->maxResources == 0 || count == 0) return hap_fail;
    if (count == 1) return rl_unlock(r, va_arg(args, Rlock_Lock));
    Rlock_Lock locks[RLOCK_MAX_VARIABLE];
    if (!collect(r, count, args, false, locks)) return hap_fail;
    for (Qzl_Int32 i = 0; i < count; ++i) {
        Qzl_Happening h = rl_unlock(r, locks[i]);
        if (h != hap_OK) return h;
    }
    return hap_OK;
}

static Qzl_Happening rl_varLock(Rlock_Handle r, Qzl_Int32 count, ...) {
    va_list args;
    va_start(args, count);
    Qzl_Happening h = rl_vLock(r, count, args);
    va_end(args);
    return h;
}

static Qzl_Happening rl_varUnlock(Rlock_Handle r, Qzl_Int32 count, ...) {
    va_list args;
    va_start(args, count);
    Qzl_Happening h = rl_vUnlock(r, count, args);
    va_end(args);
    return h;
}

// Generated lock lists are already in sequence order.
static Qzl_Happening rl_lockResources(Rlock_Handle r, const Lock_Info* list) {
    if (r == nullptr || list == nullptr || r->maxResources == 0) return hap_fail;
    for (Qzl_UInt16 i = 0; i < list->nresources; ++i) {
        Qzl_Happening h = list->locks[i] != nullptr ? rl_lock(r, *list->locks[i]) : hap_fail;
        if (h != hap_OK) return h;
    }
    return hap_OK;
}

static Qzl_Happening rl_unlockResources(Rlock_Handle r, const Lock_Info* list) {
    if (r == nullptr || list == nullptr || r->maxResources == 0) return hap_fail;
    for (Qzl_Int32 i = list->nresources - 1; i >= 0; --i) {
        Qzl_Happening h = list->locks[i] != nullptr ? rl_unlock(r, *list->locks[i]) : hap_fail;
        if (h != hap_OK) return h;
    }
    return hap_OK;
}

static Qzl_Int32 rl_getRev(Rlock_Handle) {
    return qzl_revisionFromText(RLOCK_REVISION_TEXT);
}

static void deleteSemaphores(Rlock_Handle r) {
    if (r->resourceLocks == nullptr) return;
    for (Qzl_UInt16 i = 0; i < r->maxResources; ++i) {
        if (r->resourceLocks[i] != nullptr) os_deleteSemaphore(r->memMgr, r->resourceLocks[i]);
    }
    r->memMgr->free(r->memMgr, r->resourceLocks);
}

static Qzl_Happening rl_close(Rlock_Handle r) {
    if (r == nullptr) return hap_fail;
    deleteSemaphores(r);
    r->memMgr->free(r->memMgr, r);
    return hap_OK;
}

static const Rlock_HandleRec rom_rlock = {
    rl_getRev, rl_close,
    qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot,
    rl_lock, rl_unlock, rl_varLock, rl_varUnlock, rl_vLock, rl_vUnlock,
    rl_getSemaphore, rl_lockResources, rl_unlockResources,
    qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot,
    qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot,
    nullptr, nullptr, 0, nullptr, nullptr,
};

Rlock_Handle rl_open(MemoryHandle mm, const Rlock_InfoData* table) {
    if (mm == nullptr || table == nullptr || table->getRev == nullptr) return nullptr;
    if (!qzl_sameMajorRevision(table->getRev(table), qzl_revisionFromText(RLOCK_REVISION_TEXT)))
        return nullptr;
    auto* r = static_cast<Rlock_Handle>(mm->malloc(mm, sizeof(Rlock_HandleRec)));
    if (r == nullptr) return nullptr;
    *r = rom_rlock;
    r->info = table;
    r->memMgr = mm;
    r->maxResources = table->maxResources;
    if (r->maxResources == 0) return r;
    size_t bytes = sizeof(OS_SemaphoreStruct*) * r->maxResources;
    r->resourceLocks = static_cast<OS_SemaphoreStruct**>(mm->malloc(mm, bytes));
    if (r->resourceLocks == nullptr) {
        mm->free(mm, r);
        return nullptr;
    }
    std::memset(r->resourceLocks, 0, bytes);
    for (Qzl_UInt16 i = 0; i < r->maxResources; ++i) {
        r->resourceLocks[i] = os_createLockingSemaphore(mm, "rlock");
        if (r->resourceLocks[i] == nullptr) {
            deleteSemaphores(r);
            mm->free(mm, r);
            return nullptr;
        }
    }
    return r;
}
