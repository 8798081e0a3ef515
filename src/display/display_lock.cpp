// The display-list lock.
#include "src/display/display_lock.h"

#include <cstdio>

SEM_ID display_dl_sem = nullptr;
TASK_ID display_dl_holder = 0;
char last_function[LAST_FUNCTION_SIZE] = "U";

void displayLockCreate() { display_dl_sem = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE); }

void lockDisplayAs(const char* function) {
    if (display_dl_sem == nullptr) displayLockCreate();
    semTake(display_dl_sem, WAIT_FOREVER);
    display_dl_holder = taskIdSelf();
    std::snprintf(last_function, sizeof last_function, "L %s", function);
}

void lockDisplay() { lockDisplayAs("lockDisplay"); }

void unlockDisplay() {
    last_function[0] = 'U';
    display_dl_holder = 0;
    semGive(display_dl_sem);
}
