/*
 * Once hooked in, the handler reports a faulting task while its registers can still be read, then
 * waits one second of clock ticks and reboots.
 */
#include "bsp/usb/usbTmc488Exc.h"

#include "platform/iolib.h"
#include "platform/sys_lib.h"

STATUS createUsbTmc488ExceptionHandling() { return excHookAdd(UsbTmc488ExceptionHandler); }

void UsbTmc488ExceptionHandler(TASK_ID task, int, const EXC_INFO*) {
    REG_SET regs;
    if (taskRegsGet(task, &regs) == OK) {
        trcStack(&regs, nullptr, task);
        taskRegsShow(task);
    } else {
        stdPrintf(1, "bootExcHandler: exception caught but no valid task.\n");
    }
    taskDelay(sysClkRateGet());
    reboot(1);
}
