// The display-list lock.  Every call of the windowing layer holds it (it is
// recursive for its owner, so layer functions call one another under it),
// so a task that takes it sees the screen between two display updates (the
// screen-image readers) and draws or programs flash without the display
// tasks drawing over it.
#pragma once

#include "platform/kernel.h"

// The lock itself (a priority-queued, inversion-safe mutex), made by
// displayLockCreate at the display's start, or by the first lockDisplay.
extern SEM_ID display_dl_sem;
// The task that took the lock last; 0 once it is given back.
extern TASK_ID display_dl_holder;
// "L <function>" while a function holds the lock; its first character
// becomes 'U' when the lock is given back (what a stuck display waits on).
constexpr int LAST_FUNCTION_SIZE = 256;
extern char last_function[LAST_FUNCTION_SIZE];

// Makes the lock (the display's start; a test after kernelInit).
void displayLockCreate();
// Takes the lock, waiting without a time-out, and records the caller.
void lockDisplay();
// Gives the lock back.
void unlockDisplay();
// The same, recording `function` as the holder's name.
void lockDisplayAs(const char* function);

// Holds the lock for one scope under a function's name.  Giving it back is a
// switch point, where an ending task unwinds: the destructor may throw.
class DisplayListLock {
public:
    explicit DisplayListLock(const char* function) { lockDisplayAs(function); }
    ~DisplayListLock() noexcept(false) { unlockDisplay(); }
    DisplayListLock(const DisplayListLock&) = delete;
    DisplayListLock& operator=(const DisplayListLock&) = delete;
};
