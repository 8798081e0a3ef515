// What the measurement calls of the layers above it, handed down by src/main
// at start-up (the screens' slot by their install, which src/main calls):
// one slot each.  A slot left null does nothing; the spawn is the kernel's
// until a test puts its own in.
#pragma once

#include "include/meas_types.h"
#include "platform/kernel.h"

struct MeasServices {
    // Ends the self test whose result menu is shown (src/bist's
    // SelfTestDone); the reset calls it first.
    void (*selfTestDone)() = nullptr;
    // Clears the input-settings screen's range bookkeeping of channels A and
    // B at a reset.
    void (*clearFreeRunRangeFlags)() = nullptr;
    // The power-on check of the real-time clock's battery (src/bist), which
    // the start-up runs once the channels are up.
    void (*rtcBatteryPowerOnCheck)() = nullptr;
    // The old-model emulation's check of a sensor newly connected on
    // `channel` (its "sensor not supported" pop-up).
    void (*oldModelSensorCheck)(channel_t channel) = nullptr;
    // The spawn the channel tasks go through (taskSpawn).
    TASK_ID (*spawn)(const char* name, int priority, int options, int stackSize, TASK_ENTRY entry,
                     long arg) = nullptr;
};
extern MeasServices meas_services;
