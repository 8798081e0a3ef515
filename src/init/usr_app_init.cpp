// The operating system's application hook: runs when the system's own
// start-up is done and decides whether the application runs at all.
#include "platform/sys_lib.h"
#include "platform/kernel.h"
#include "src/main/main.h"
#include "src/utils/logging.h"

namespace {
constexpr int SYSTEM_CLOCK_RATE = 100;
constexpr int LOG_TASK_PRIORITY = 255;
constexpr uint32_t BOOT_FLAG_MAINTENANCE = 0x1000;
}  // namespace

void usrAppInit() {
    sysClkRateSet(SYSTEM_CLOCK_RATE);
    TASK_ID logTask = taskNameToId("tLogTask");
    if (logTask != ERROR) taskPrioritySet(logTask, LOG_TASK_PRIORITY);
    // A maintenance boot runs the system and its shell without the application.
    if ((sysBootFlags() & BOOT_FLAG_MAINTENANCE) == 0) starttheapp();
    else SetV1PrintfLogThresholdLevel(logLevelInfo);
}
