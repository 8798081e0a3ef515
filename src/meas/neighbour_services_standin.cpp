#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"
#include "src/common/process_signals.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

std::string chan(channel_t c) { return std::string(1, char('A' + c)); }

}  // namespace

void display_destroySelfTestNotices() { standin_trace("destroy PROTO_MSG_1, PROTO_MSG_2"); }

TraceScreen_Tag tagsScreen = {false, CHANNEL_A};
TraceScreen_Tag gateTrigScreen = {false, CHANNEL_A};
void display_hideTraceScreen(TraceScreen_Tag* screen) {
    screen->isVisible = false;
    standin_trace(screen == &tagsScreen ? "hide tags screen" : "hide gate screen");
}
void gtcsWnd_updateScaleInfo(channel_t channel) { standin_trace("gate screen scale " + chan(channel)); }
void tagsWnd_show(channel_t channel) { standin_trace("show tags " + chan(channel)); }
void gtcsWnd_show(channel_t channel) { standin_trace("show gate screen " + chan(channel)); }

