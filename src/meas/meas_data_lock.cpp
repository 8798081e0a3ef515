/*
 * Keeps one priority-inheriting mutex behind an atomic handle, which each take and give loads and
 * tests for null before using it.
 */
#include "src/meas/meas_data_lock.h"

#include <atomic>

#include "platform/kernel.h"

namespace {

std::atomic<SEM_ID> dataLock{nullptr};   // the lock the header describes

}  // namespace

void measDataLockCreate() { dataLock.store(semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE | SEM_DELETE_SAFE)); }

void measDataLock() {
    SEM_ID s = dataLock.load();
    if (s != nullptr) semTake(s, WAIT_FOREVER);
}

void measDataUnlock() {
    SEM_ID s = dataLock.load();
    if (s != nullptr) semGive(s);
}
