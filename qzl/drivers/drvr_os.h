// The drivers' OS layer: named, reference-counted mutexes, counting
// semaphores and auto-reset events, threads and sleeping, with times in
// milliseconds.  Objects created under one name are one object; the last
// close deletes it.  Results are driver error numbers: 0, 9 out of
// resources, 15 time-out, 17 I/O error.
#pragma once

#include <cstdint>

struct named_mutex;
struct named_csem;
struct named_event;

// Milliseconds to kernel ticks: 0 -> 0, -1 -> wait forever, above 10000000 ms
// -> 10000 s, else ms * rate / 1000 + 1.
int calculateTicks(std::int32_t timeoutMilliSec);

named_mutex* inet_createMutex(const char* mutexName, std::int32_t* errReturn);
std::int32_t inet_lockMutex(named_mutex* h, std::int32_t timeoutMilliSec);
std::int32_t inet_unlockMutex(named_mutex* h);
std::int32_t inet_closeMutex(named_mutex* h);

named_csem* inet_createSemaphore(std::int32_t initialCount, std::int32_t maxCount, const char* semName,
                                 std::int32_t* errReturn);
std::int32_t inet_waitSemaphore(named_csem* h, std::int32_t timeoutMilliSec);
std::int32_t inet_releaseSemaphore(named_csem* h, std::int32_t increment);
std::int32_t inet_closeSemaphore(named_csem* h);

named_event* inet_createEvent(const char* eventName, std::int32_t* errReturn);
std::int32_t inet_waitEvent(named_event* h, std::int32_t timeoutMilliSec);
std::int32_t inet_setEvent(named_event* h);
std::int32_t inet_closeEvent(named_event* h);
std::int32_t inet_testEvent(named_event* h);

// A thread at the caller's priority plus `priority` (lower numbers are more
// urgent); returns its id, 0 on failure.
long inet_createThread(void (*startRoutine)(void*), void* arg, int priority, int stackSize);
std::int32_t inet_closeThreadHandle(long threadId);
void inet_sleep(std::int32_t timeoutMilliSec);

// After the kernel was shut down and before it starts again (tests): forgets
// the lists and the list lock, whose kernel objects went with the kernel.
void inet_osLayerReset();

// Live objects of each kind (for checks).
int inet_mutexCount();
int inet_semaphoreCount();
int inet_eventCount();
