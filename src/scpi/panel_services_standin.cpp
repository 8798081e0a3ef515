// The front panel's and the display's window services as the handlers use
// them, until those subsystems arrive: each records what it was asked; the
// units key stores the window's front-panel units, the hold stores the
// window's hold, and a new function is handed to the calculation.
#include "src/scpi/panel_services.h"

#include <string>

#include "include/ist_safe_write.h"
#include "src/common/standin_trace.h"
#include "src/vrex_tabs/istate_table.h"

namespace {
std::string num(int v) { return std::to_string(v); }
}  // namespace

void fpanel_unitsKeyPressed(fpUnits_t units, window_t window) {
    IstSafeWriteEnum(IST_fpUnits, units, window);
    standin_trace("unitsKeyPressed " + num(units) + " " + num(window));
}

void fpanel_checkForUnitsChange(window_t window, measMode_t newMode, measMode_t oldMode) {
    standin_trace("checkForUnitsChange " + num(window) + " " + num(newMode) + " " + num(oldMode));
}

void fpanel_limitsOff(const char* message) { standin_trace(std::string("limitsOff ") + message); }

void measHold_c(Is_Handle, measHold_t value, const Qzl_IntAlignStruct* subop) {
    int window = subop->levelValues[0] - 1;
    IstSafeWriteEnum(IST_meas_hold, value, window);
    standin_trace("measHold " + num(window) + " " + num(value));
}

void display_measSelectUpdateISTs(window_t window) { standin_trace("measSelect updateISTs " + num(window)); }

bool display_ccdfWindowVisible() { return false; }

void inputSettings_setFreeRunRangeFlag(channel_t channel, bool lowerRange) {
    standin_trace("freeRunRangeSetFlag " + num(channel) + " " + num(lowerRange));
}

void display_synchDispChannelOffset(channel_t channel) { standin_trace("synchDispChannelOffset " + num(channel)); }

