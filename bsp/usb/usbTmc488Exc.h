// The USB sensor path's exception report: once the first USB sensor object
// exists, a task that takes a processor exception has its call stack and
// registers printed on the console, and the system restarts a second later.
#pragma once

#include "platform/exc_lib.h"

// Adds UsbTmc488ExceptionHandler to the kernel's exception hooks, once.
STATUS createUsbTmc488ExceptionHandling();
void UsbTmc488ExceptionHandler(TASK_ID task, int vecNum, const EXC_INFO* info);
