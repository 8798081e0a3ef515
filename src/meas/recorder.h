// The two recorder (analogue) outputs.  Each can follow one measurement
// window: every new result of that window is scaled between a minimum and a
// maximum power and written as a 12-bit code to the output's DAC; with
// auto-scaling the maximum follows the result in decade steps with
// hysteresis.  Made once at start-up; `recorders`[0] and [1].
#pragma once

#include <cstdint>

#include "include/channel.h"
#include "qzl/core/qzl_types.h"

class AddressHandle;
struct window_tag;

enum recorderType_t { RECORDER_1 = 0, RECORDER_2 = 1, NUMBER_OF_RECORDERS = 2 };
// What attachToWindow returns when the recorder followed no window.
constexpr int RECORDER_NO_WINDOW = 4;
constexpr Qzl_UInt16 RECORDER_FULL_SCALE = 4095;

struct Recorder_Tag;
typedef struct Recorder_Tag RecorderInst_t;
struct Recorder_Tag {
    recorderType_t recorderType;
    Qzl_Float64 maximum_w;
    Qzl_Float64 minimum_w;
    int8_t last_i;
    int8_t last_j;
    Qzl_Float64 outputRange_w;
    Qzl_Float64 minTerm_w;
    AddressHandle* output_addr;
    window_tag* window;
    void (*initialise)(RecorderInst_t* r);
    void (*reset)(RecorderInst_t* r);
    void (*output_w)(RecorderInst_t* r, Qzl_Float64 power);
    int (*attachToWindow)(RecorderInst_t* r, window_tag* w, Qzl_Boolean fromFrontPanel);
    void (*detachFromWindow)(RecorderInst_t* r, window_tag* w, Qzl_Boolean fromFrontPanel);
    Qzl_Boolean (*isWindowAttached)(RecorderInst_t* r, window_tag* w);
    void (*setToZero)(RecorderInst_t* r);
    Qzl_Boolean (*state)(RecorderInst_t* r);
};

extern RecorderInst_t* recorders[NUMBER_OF_RECORDERS];

RecorderInst_t* recorder_create(recorderType_t type);
void recorder_setMinimum_W(RecorderInst_t* r, Qzl_Float64 minimum);
void recorder_setMaximum_W(RecorderInst_t* r, Qzl_Float64 maximum);
Qzl_UInt16 recorder_scale_w(RecorderInst_t* r, Qzl_Float64 power);

// The fast buffered path: a reading of `channel` goes to the recorder of
// every window whose feed 1 it is.
union measBuff_t;
void calc_feedRecorders(Channel* channel, const measBuff_t* reading);
