// The periodic interval timer: a 10 Hz software tick for the measurement
// channels, run by the task "10Hz proc", and the conversion of microsecond
// durations into system clock ticks.  One record, created and initialised by
// the main start-up and started once its processes run.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "qzl/core/qzl_types.h"

enum pit_mode_t { PIT_STOPPED = 0, PIT_RUNNING = 1 };

struct Pit_Tag;
typedef struct Pit_Tag PitInst_t;
typedef void (*pit_callout_t)(Qzl_UInt32 count);

struct Pit_Tag {
    Qzl_UInt16 period;             // microseconds per system clock tick
    Qzl_UInt16 ticks_per_second;   // system clock rate
    pit_mode_t mode;               // the last request
    Qzl_UInt32 intCount1;          // ticks delivered since start-up
    WDOG_ID wid;                   // not used
    void (*initialise)(PitInst_t* pit);
    void (*start)(PitInst_t* pit);
    void (*stop)(PitInst_t* pit);
    void (*disable_interrupt)(PitInst_t* pit);
    void (*enable_interrupt)(PitInst_t* pit);
    Qzl_UInt32 (*ticksPer_uS)(PitInst_t* pit, Qzl_UInt32 uS);
    pit_callout_t intCallout_chA;  // called each tick, channel A first
    pit_callout_t intCallout_chB;
    pit_callout_t intCallout_display;   // not called by the tick
    pit_callout_t nullCallout;     // for callers that switch a callout off
};

PitInst_t* pit_create();

extern PitInst_t* pit;
extern TASK_ID pit_taskID;
extern uint64_t startTime;               // time base at the start and end of the last tick interval
extern uint64_t endTime;
extern uint32_t currentTimerDuration;    // length of the last interval in nanoseconds
