// Measurement objects as far as start-up uses them, until the channels and the
// calculation arrive: the INIT task with the channels, the calibrator, the
// recorder outputs, the calculation object and the USB-sensor attach routine.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "src/common/process.h"
#include "src/meas/channel.h"

void measurement_init_process();  // task INIT

#include "src/meas/calibrator.h"

enum { RECORDER_1 = 0, RECORDER_2 = 1 };
struct Recorder_Tag;
typedef struct Recorder_Tag RecorderInst_t;
struct Recorder_Tag {
    int which;
    void (*initialise)(RecorderInst_t* recorder);
};
RecorderInst_t* recorder_create(int which);

struct Calculate_Tag;
typedef struct Calculate_Tag CalculateInst_t;
struct Calculate_Tag {
    ProcessInst_t* process;  // runs task CALC
    void (*initialise)(CalculateInst_t* calc);
};
CalculateInst_t* calc_create();
int calc_processRun(void* calc);

void USBHostTmc488DevAttachmentNotify(uint16_t a, uint16_t b);
