// Stand-ins of the trace display link that the peak measurement calls: the
// transitions of the last capture for the display and the perpetual gate.
// Each records that it was asked.
#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"

void ChannelAB::channel_fetchTraceTransitions() {
    standin_trace(std::string("CH") + char('A' + channel) + " fetchTraceTransitions");
}
void ChannelAB::channel_perpetualAutoGate() {
    standin_trace(std::string("CH") + char('A' + channel) + " perpetualAutoGate");
}
