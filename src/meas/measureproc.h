// The measurement start-up (task INIT: CW processing, the four channels and
// their tasks), with the calibrator, the recorder outputs and the calculation
// object that start-up makes beside it.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "src/common/process.h"
#include "include/channel.h"
#include "include/cwProcessing.h"

void measurement_init_process();  // task INIT
// Registers the channels' handlers of the motherboard's interrupt sources
// (the chopper's CW pairs, sensor changes, over ranges of channels A and B);
// src/main does it at start-up, before the hardware is built.
void measurement_connectMotherboardInterrupts();
// The power-on check of the real-time clock's battery (src/bist), which the
// start-up runs once the channels are up; src/main hands it down.
extern void (*measurement_rtcBatteryPowerOnCheck)();
// Makes the four channels and checks the two measurement-board EEPROMs;
// returns the number of channels (4).
uint8_t determine_MB_config();
// Spawns the task of one channel; its id, or ERROR.
TASK_ID activate_process(const char* name, Channel* channel);
// The spawn the channel tasks go through (taskSpawn; tests replace it).
using MeasSpawnFunction = TASK_ID (*)(const char* name, int priority, int options, int stackSize, TASK_ENTRY entry,
                                      long arg);
extern MeasSpawnFunction measSpawn;

#include "src/meas/calibrator.h"

#include "src/meas/calculate.h"
#include "src/meas/recorder.h"

#include "src/meas/usb_sensor_link.h"   // USBHostTmc488DevAttachmentNotify
