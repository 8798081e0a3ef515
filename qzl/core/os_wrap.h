// OS wrappers of the framework: signals (one-shot wake-ups between tasks),
// locking semaphores (mutual exclusion, nested takes by the owner), a delay in
// clock ticks and the tick rate.  Every wrapper that can fail returns
// OS_Return: OS_OK (0) or OS_FAIL (1, also for a time-out).  None logs.
//
// Timeouts are in clock ticks: -1 waits forever, 0 only polls, any other
// value waits at most that many ticks.
#pragma once

#include <cstdint>

#include "qzl/core/memmgr.h"

using OS_Return = uint8_t;
constexpr OS_Return OS_OK = 0;
constexpr OS_Return OS_FAIL = 1;

using OS_Pid = uint32_t;

struct Semaphore;  // the kernel's semaphore

struct OS_SignalStruct {
    Semaphore* signal_semaphore;   // signal only: binary, created empty, FIFO queueing
};
struct OS_SemaphoreStruct {
    Semaphore* mutex_semaphore;    // mutual exclusion, FIFO queueing
};
using OS_Signal = OS_SignalStruct*;
using OS_Semaphore = OS_SemaphoreStruct*;

// Signals: the cell comes from `mgr`; process_id and signum are not used.
OS_SignalStruct* os_createSignal(MemoryHandle mgr, OS_Pid process_id, uint8_t signum);
OS_Return os_deleteSignal(MemoryHandle mgr, OS_SignalStruct* signal);
OS_Return os_sendSignal(OS_SignalStruct* signal);
OS_Return os_waitForSignal(OS_SignalStruct* signal, int32_t timeout);
OS_Return os_getSignalNoWait(OS_SignalStruct* signal);

// Locking semaphores: the name is not used.
OS_SemaphoreStruct* os_createLockingSemaphore(MemoryHandle mgr, const char* name);
OS_Return os_deleteSemaphore(MemoryHandle mgr, OS_SemaphoreStruct* semaphore);
OS_Return os_lockSemaphore(OS_SemaphoreStruct* semaphore);
OS_Return os_lockSemaphoreTimeout(OS_SemaphoreStruct* semaphore, int32_t timeout);
OS_Return os_unlockSemaphore(OS_SemaphoreStruct* semaphore);

// The calling task's id (a host thread that is no task is adopted as one).
OS_Pid os_currentPid();

// Suspends the caller for delay_ticks ticks (0 yields the processor).
OS_Return os_delay(uint32_t delay_ticks);
uint32_t os_ticksPerSecond();
