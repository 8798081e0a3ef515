/*
 * Traces the task's start, then suspends the calling task.
 */
#include "src/web/web_start.h"

#include "platform/kernel.h"
#include "src/common/standin_trace.h"

void WebStart() {
    standin_trace("tWebStart");
    taskSuspend(0);
}
