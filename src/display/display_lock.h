// The display-list lock.  Every call of the windowing layer holds it (it is
// recursive for its owner, so layer functions call one another under it),
// so a task that takes it sees the screen between two display updates (the
// screen-image readers) and draws or programs flash without the display
// tasks drawing over it.
#pragma once

#include "platform/kernel.h"

// The lock (a priority-queued, inversion-safe mutex) is made by
// displayLockCreate at the display's start, or by the first lockDisplay.
constexpr int LAST_FUNCTION_SIZE = 256;
// The task that took the lock last; 0 once it is given back.
TASK_ID displayLock_holder();
// "L <function>" while a function holds the lock; its first character
// becomes 'U' when the lock is given back (what a stuck display waits on).
const char* displayLock_lastFunction();

// Makes the lock (the display's start; a test after kernelInit).
void displayLockCreate();
// Takes the lock, waiting without a time-out, and records the caller.
void lockDisplay();
// Gives the lock back.
void unlockDisplay();
// The same, recording `function` as the holder's name.
void lockDisplayAs(const char* function);

// A count under the lock that moves each time a holder other than the flush
// takes the lock and each time one gives it back: every change of the
// display list is made under the lock, so an equal count means the list is
// as it was.  Read by the lock's holder.
uint32_t displayListGeneration();
// The lock taken (and given back by unlockDisplayUnchanged) by the flush,
// which reads the list and moves no count.
void lockDisplayToFlush();
void unlockDisplayUnchanged();

// Holds the lock for one scope under a function's name.  Giving it back is a
// switch point, where an ending task unwinds: the destructor may throw.
class DisplayListLock {
public:
    explicit DisplayListLock(const char* function) { lockDisplayAs(function); }
    ~DisplayListLock() noexcept(false) { unlockDisplay(); }
    DisplayListLock(const DisplayListLock&) = delete;
    DisplayListLock& operator=(const DisplayListLock&) = delete;
};

// The flush's hold of the lock: the list is read, not changed.
class DisplayFlushLock {
public:
    DisplayFlushLock() { lockDisplayToFlush(); }
    ~DisplayFlushLock() noexcept(false) { unlockDisplayUnchanged(); }
    DisplayFlushLock(const DisplayFlushLock&) = delete;
    DisplayFlushLock& operator=(const DisplayFlushLock&) = delete;
};
