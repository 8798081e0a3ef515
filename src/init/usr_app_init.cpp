// The operating system's application hook: runs when the system's own
// start-up is done and decides whether the application runs at all.
#include "platform/sys_lib.h"
#include "platform/kernel.h"
#include "src/hardware/hostProcessorAssembly/tffs.h"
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
    // A maintenance boot runs the system and its shell without the
    // application; the shell's file commands find the flash file system
    // mounted.  Otherwise the host board mounts it while the hardware starts
    // (a blank flash is formatted then, with its progress on the splash
    // screen).
    if ((sysBootFlags() & BOOT_FLAG_MAINTENANCE) == 0) {
        starttheapp();
        return;
    }
    SetV1PrintfLogThresholdLevel(logLevelInfo);
    if (TFFS* tffs = TFFS::Create("/tffs"); tffs == nullptr || !tffs->Initialize())
        vantor1_printf(logLevelFault, "usrAppInit: the flash file system could not be mounted\n");
}
