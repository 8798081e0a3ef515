#include "sorrel/display/screens_lock.h"

#include <cstdint>

#include "platform/kernel.h"

namespace {

// A kernel mutex, so that a task waiting for it lets the others run; a new
// one for each run of the kernel (a run's end may leave it taken).
SEM_ID screensSem() {
    static SEM_ID sem = nullptr;
    static uint64_t session = 0;
    if (sem == nullptr || session != kernelSession()) {
        sem = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
        session = kernelSession();
    }
    return sem;
}
thread_local int depth = 0;   // the calling task's holds of the lock

void take() {
    if (depth++ == 0) semTake(screensSem(), WAIT_FOREVER);
}
void release() {
    if (--depth == 0) semGive(screensSem());
}

}  // namespace

ScreensLock::ScreensLock() { take(); }
ScreensLock::~ScreensLock() { release(); }

bool ScreensLock::tryTake() {
    if (depth == 0 && semTake(screensSem(), NO_WAIT) != OK) return false;
    ++depth;
    return true;
}

void ScreensLock::give() { release(); }

bool ScreensLock::held() { return depth > 0; }

ScreensLockReleased::ScreensLockReleased() : depth(::depth) {
    if (depth == 0) return;
    ::depth = 0;
    semGive(screensSem());
}

ScreensLockReleased::~ScreensLockReleased() {
    if (depth == 0) return;
    semTake(screensSem(), WAIT_FOREVER);
    ::depth = depth;
}
