#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"
#include "src/common/process_signals.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/vrex_tabs/istate_table.h"

void traceWnd_setTraceLimits(int traceWindow) { standin_trace("trace limits " + std::to_string(traceWindow)); }
