// The display-list lock.
#include "src/display/display_lock.h"

SEM_ID display_dl_sem = nullptr;
TASK_ID display_dl_holder = 0;

void displayLockCreate() { display_dl_sem = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE); }

void lockDisplay() {
    if (display_dl_sem == nullptr) displayLockCreate();
    semTake(display_dl_sem, WAIT_FOREVER);
    display_dl_holder = taskIdSelf();
}

void unlockDisplay() {
    display_dl_holder = 0;
    semGive(display_dl_sem);
}
