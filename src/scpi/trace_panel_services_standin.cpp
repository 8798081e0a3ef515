// The display services of the trace handlers until the display core and the
// screens arrive: the screens' calls are recorded (standin_trace).
#include <string>

#include "include/ist_safe_write.h"
#include "src/common/standin_trace.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/scpi/measure_support.h"
#include "src/scpi/trace_panel_services.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

std::string chan(channel_t c) { return std::string(1, char('A' + c)); }

}  // namespace

units_t acqTraceSetup_getUnits(channel_t channel) { return units_t(istReadEnum(IST_trac_unit, channel, DBM)); }
void sorrel_synchronizeSmallTraceSetupWindow(channel_t channel) {
    standin_trace("small trace setup " + chan(channel));
}

void traceScreen_moveCursorsTrigPoints(TraceScreen_Tag* screen, float start, float length) {
    const char* name = screen == &tagsScreen ? "tags" : screen == &gateTrigScreen ? "gate screen" : "full trace";
    standin_trace(std::string("move cursors ") + name + " " + std::to_string(start) + " " + std::to_string(length));
}
