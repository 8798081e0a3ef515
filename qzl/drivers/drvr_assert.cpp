/*
 * Counts failed driver checks in an atomic shared by the tasks, so simultaneous failures are all
 * counted, and prints each one to stderr.
 */
#include "qzl/drivers/drvr_assert.h"

#include <atomic>
#include <cstdio>

#include "platform/kernel.h"

namespace {
std::atomic<int> failures{0};
}

void drvr_assertFail(const char* expression, const char* file, int line) {
    failures++;
    const char* task = taskName(0);
    std::fprintf(stderr, "assertion failed: %s, task %s, file %s, line %d\n", expression, task ? task : "?", file,
                 line);
}

int drvr_assertCount() { return failures.load(); }
void drvr_assertCountReset() { failures = 0; }
