/*
 * Supplies recorder and calculation objects whose initialisers only write a trace line, and a CALC
 * task body that reports itself ready and then discards the events it receives.
 */
#include <string>

#include "src/common/standin_trace.h"
#include "src/common/process_signals.h"
#include "src/meas/measureproc.h"

namespace {

void recorder_initialise(RecorderInst_t* r) { standin_trace("recorder " + std::to_string(r->which + 1)); }

void calc_initialise(CalculateInst_t*) { standin_trace("calc initialise"); }

}  // namespace

RecorderInst_t* recorder_create(int which) { return new RecorderInst_t{which, recorder_initialise}; }

CalculateInst_t* calc_create() {
    ProcessInst_t* proc = process_create();
    if (proc == nullptr) return nullptr;
    proc->run = calc_processRun;
    return new CalculateInst_t{proc, calc_initialise};
}

int calc_processRun(void*) {
    standin_trace("CALC running");
    // Must come before the endless loop, or a starter waiting for it would stay blocked.
    semGive(processReadySemaphore);
    uint32_t got = 0;
    for (;;) eventReceive(0xffffffffu, EVENTS_WAIT_ANY, WAIT_FOREVER, &got);
}
