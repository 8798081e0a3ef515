// OS wrappers over the host kernel's semaphores, delay and clock.
#include "qzl/core/os_wrap.h"

#include "platform/kernel.h"

namespace {

OS_Return osResult(STATUS status) { return status == OK ? OS_OK : OS_FAIL; }

// -1 waits forever, 0 polls, anything else is a tick count.
int kernelTimeout(int32_t timeout) {
    if (timeout == -1) return WAIT_FOREVER;
    if (timeout == 0) return NO_WAIT;
    return timeout;
}

}  // namespace

OS_SignalStruct* os_createSignal(MemoryHandle mgr, OS_Pid, uint8_t) {
    auto* signal = static_cast<OS_SignalStruct*>(mgr->malloc(mgr, sizeof(OS_SignalStruct)));
    if (signal == nullptr) return nullptr;
    signal->signal_semaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    if (signal->signal_semaphore == nullptr) {
        mgr->free(mgr, signal);
        return nullptr;
    }
    return signal;
}

OS_Return os_deleteSignal(MemoryHandle mgr, OS_SignalStruct* signal) {
    OS_Return result = osResult(semDelete(signal->signal_semaphore));
    mgr->free(mgr, signal);
    return result;
}

OS_Return os_sendSignal(OS_SignalStruct* signal) { return osResult(semGive(signal->signal_semaphore)); }

OS_Return os_waitForSignal(OS_SignalStruct* signal, int32_t timeout) {
    return osResult(semTake(signal->signal_semaphore, kernelTimeout(timeout)));
}

OS_Return os_getSignalNoWait(OS_SignalStruct* signal) {
    return osResult(semTake(signal->signal_semaphore, NO_WAIT));
}

OS_SemaphoreStruct* os_createLockingSemaphore(MemoryHandle mgr, const char*) {
    auto* semaphore = static_cast<OS_SemaphoreStruct*>(mgr->malloc(mgr, sizeof(OS_SemaphoreStruct)));
    if (semaphore == nullptr) return nullptr;
    semaphore->mutex_semaphore = semMCreate(SEM_Q_FIFO);
    if (semaphore->mutex_semaphore == nullptr) {
        mgr->free(mgr, semaphore);
        return nullptr;
    }
    return semaphore;
}

OS_Return os_deleteSemaphore(MemoryHandle mgr, OS_SemaphoreStruct* semaphore) {
    OS_Return result = osResult(semDelete(semaphore->mutex_semaphore));
    mgr->free(mgr, semaphore);
    return result;
}

OS_Return os_lockSemaphore(OS_SemaphoreStruct* semaphore) {
    return osResult(semTake(semaphore->mutex_semaphore, WAIT_FOREVER));
}

OS_Return os_lockSemaphoreTimeout(OS_SemaphoreStruct* semaphore, int32_t timeout) {
    return osResult(semTake(semaphore->mutex_semaphore, kernelTimeout(timeout)));
}

OS_Return os_unlockSemaphore(OS_SemaphoreStruct* semaphore) {
    return osResult(semGive(semaphore->mutex_semaphore));
}

OS_Pid os_currentPid() { return static_cast<OS_Pid>(taskIdSelf()); }

OS_Return os_delay(uint32_t delay_ticks) { return osResult(taskDelay(static_cast<int>(delay_ticks))); }

uint32_t os_ticksPerSecond() { return static_cast<uint32_t>(sysClkRateGet()); }
