// The display-list lock.  Every drawing call of the display layer holds it,
// so a task that takes it sees the screen between two display updates (the
// screen-image readers) and draws without the display tasks drawing over it.
#pragma once

#include "platform/kernel.h"

// The lock itself (a priority-queued, inversion-safe mutex), made by
// displayLockCreate at the display's start, or by the first lockDisplay.
extern SEM_ID display_dl_sem;
// The task that took the lock last; 0 once it is given back.
extern TASK_ID display_dl_holder;

// Makes the lock (the display's start; a test after kernelInit).
void displayLockCreate();
// Takes the lock, waiting without a time-out, and records the caller.
void lockDisplay();
// Gives the lock back.
void unlockDisplay();
