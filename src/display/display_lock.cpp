// The display-list lock.
#include "src/display/display_lock.h"

#include <cstring>

namespace {

SEM_ID display_dl_sem = nullptr;
TASK_ID display_dl_holder = 0;
char last_function[LAST_FUNCTION_SIZE] = "U";
uint32_t generation = 0;   // under display_dl_sem

// "L <function>", cut to the record: every call of the layer writes it, so
// a plain copy rather than a formatted print.
void recordHolder(const char* function) {
    constexpr std::size_t MARK = 2, ROOM = sizeof last_function - MARK - 1;
    const std::size_t n = strnlen(function, ROOM);
    last_function[0] = 'L';
    last_function[1] = ' ';
    std::memcpy(last_function + MARK, function, n);
    last_function[MARK + n] = 0;
}
}  // namespace

void displayLockCreate() { display_dl_sem = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE); }
TASK_ID displayLock_holder() { return display_dl_holder; }
const char* displayLock_lastFunction() { return last_function; }

uint32_t displayListGeneration() { return generation; }

namespace {
void take(const char* function) {
    if (display_dl_sem == nullptr) displayLockCreate();
    semTake(display_dl_sem, WAIT_FOREVER);
    display_dl_holder = taskIdSelf();
    recordHolder(function);
}
}  // namespace

void lockDisplayToFlush() { take("flushSync"); }

void lockDisplayAs(const char* function) {
    take(function);
    ++generation;
}

void lockDisplay() { lockDisplayAs("lockDisplay"); }

void unlockDisplayUnchanged() {
    last_function[0] = 'U';
    display_dl_holder = 0;
    semGive(display_dl_sem);
}

void unlockDisplay() {
    ++generation;
    unlockDisplayUnchanged();
}
