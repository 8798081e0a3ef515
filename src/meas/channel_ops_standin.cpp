// The work of later layers that the channel task of A and B calls: the
// display trace, the perpetual gates, automatic scaling and trigger level.  Each records
// that it was asked; the sensor stays "no sensor".
#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"

namespace {

void trace(const ChannelAB* c, const std::string& what) {
    standin_trace(std::string("CH") + char('A' + c->channel) + " " + what);
}

}  // namespace

void ChannelAB::channel_fetchDisplayTrace() { trace(this, "fetchDisplayTrace"); }
void ChannelAB::channel_offAllGatesPerpetual() { trace(this, "offAllGatesPerpetual"); }
void ChannelAB::channel_setUpAutoScaleParams() { trace(this, "setUpAutoScaleParams"); }
void ChannelAB::channel_setUpAutoLevelTriggering(Qzl_Float64, Qzl_Float64) { trace(this, "setUpAutoLevelTriggering"); }
