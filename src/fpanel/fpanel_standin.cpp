#include "src/fpanel/fpanel_standin.h"

#include "platform/kernel.h"
#include "src/common/standin_trace.h"
#include "src/display/display_standin.h"
#include "src/main/main.h"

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
