#include "src/fpanel/fp2proc.h"

#include "platform/kernel.h"
#include "src/common/standin_trace.h"
#include "src/display/display.h"
#include "src/common/process_signals.h"
#include "qzl/core/semeval.h"

namespace {
void keyboard_clearFifo(fp_Keyboard*) { standin_trace("keyboard clearFifo"); }
void keyboard_enable(fp_Keyboard*) { standin_trace("keyboard enable"); }
void keyboard_enablePreset(fp_Keyboard*) { standin_trace("keyboard enablePreset"); }
}  // namespace

fp_Keyboard* keyboard_create() { return new fp_Keyboard{keyboard_clearFifo, keyboard_enable, keyboard_enablePreset}; }

void fplp_process() {
    display = display_create();
    display->keyboard = keyboard_create();
    standin_trace("FPAN ready");
    semGive(processReadySemaphore);
    uint32_t got = 0;
    for (;;) eventReceive(0xffffffffu, EVENTS_WAIT_ANY, WAIT_FOREVER, &got);
}

// The front panel's own limit functions, which value blocks of the front-panel
// function codes name.  The entry engine that computes them is not built: a
// request that needs one fails, and no front-panel request is made yet.
Qzl_Happening fpanel_float64LowerLimit(void*, const void*, Is_Handle, Se_SubopIndex) { return hap_fail; }
Qzl_Happening fpanel_float64UpperLimit(void*, const void*, Is_Handle, Se_SubopIndex) { return hap_fail; }
Qzl_Happening fpanel_linearUpperLimit(void*, const void*, Is_Handle, Se_SubopIndex) { return hap_fail; }
Qzl_Happening fpanel_measModeLimitLow(void*, const void*, Is_Handle, Se_SubopIndex) { return hap_fail; }
Qzl_Happening fpanel_measModeLimitUp(void*, const void*, Is_Handle, Se_SubopIndex) { return hap_fail; }
