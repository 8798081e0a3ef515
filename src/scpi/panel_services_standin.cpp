// The display's window services as the handlers use them, until the display
// core arrives: each records what it was asked.
#include "src/scpi/panel_services.h"

#include <string>

#include "include/ist_safe_write.h"
#include "src/common/standin_trace.h"
#include "src/vrex_tabs/istate_table.h"

namespace {
std::string num(int v) { return std::to_string(v); }
}  // namespace


void inputSettings_setFreeRunRangeFlag(channel_t channel, bool lowerRange) {
    standin_trace("freeRunRangeSetFlag " + num(channel) + " " + num(lowerRange));
}


