// The display-list lock.
#include "src/display/display_lock.h"

#include <mutex>

SEM_ID display_dl_sem = nullptr;
TASK_ID display_dl_holder = 0;

namespace {

// The kernel deletes every semaphore when a session ends (tests run many
// sessions in one process): the lock is made again in each session.  Only
// semMCreate, which never switches tasks, runs under the host mutex.
SEM_ID displayLock() {
    static std::mutex making;
    static uint64_t madeIn = 0;
    std::lock_guard<std::mutex> guard(making);
    uint64_t session = kernelSession();
    if (display_dl_sem == nullptr || madeIn != session) {
        display_dl_sem = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
        madeIn = session;
    }
    return display_dl_sem;
}

}  // namespace

void lockDisplay() {
    semTake(displayLock(), WAIT_FOREVER);
    display_dl_holder = taskIdSelf();
}

void unlockDisplay() {
    display_dl_holder = 0;
    semGive(displayLock());
}
