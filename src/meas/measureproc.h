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
// Makes the four channels and checks the two measurement-board EEPROMs;
// returns the number of channels (4).
uint8_t determine_MB_config();
// Spawns the task of one channel (through meas_services.spawn); its id, or
// ERROR.
TASK_ID activate_process(const char* name, Channel* channel);

#include "src/meas/calibrator.h"

#include "src/meas/calculate.h"
#include "src/meas/recorder.h"

#include "src/meas/usb_sensor_link.h"   // USBHostTmc488DevAttachmentNotify
