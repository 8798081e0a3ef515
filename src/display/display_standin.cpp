#include "src/display/display.h"

#include <atomic>
#include <string>

#include "qzl/fpanel/fp2.h"
#include "src/common/standin_trace.h"
#include "src/display/display_task.h"
#include "src/meas/calculate.h"
#include "src/meas/window.h"

// What task DISP draws with the display: the pop-ups' questions to the
// front panel and the screens, and the updates not drawn yet.

// No active function is edited and no trace set-up screen shows yet.
bool display_editingTraceScaling(bool* scalePerDivision) {
    if (scalePerDivision != nullptr) *scalePerDivision = false;
    return false;
}
TraceSetupScreen_t display_currentTraceSetupScreen() { return NO_TRACE_SETUP_SCREEN; }



