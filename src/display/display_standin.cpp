#include "src/display/display.h"

#include <atomic>
#include <string>

#include "qzl/fpanel/fp2.h"
#include "src/common/standin_trace.h"
#include "src/display/display_task.h"
#include "src/meas/calculate.h"
#include "src/meas/window.h"

// What task DISP draws with the display: the updates not drawn yet.

// ---- what task DISP's cycle calls -------------------------------------------------------------
// The screens, summaries, traces and gates are not drawn yet: the
// event-driven updates are recorded, the window results counted, and the
// periodic ones do nothing (a cycle records nothing of its own).

void display_doSorrelMeasurementUpdates() {}


namespace {
std::atomic<unsigned> frontPanelRefreshes{0};
}  // namespace

void display_frontPanelRefresh() { frontPanelRefreshes.fetch_add(1); }
unsigned display_frontPanelRefreshCount() { return frontPanelRefreshes.load(); }


