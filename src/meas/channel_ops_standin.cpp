// The work of later layers that the channel task of A and B calls: the
// wexel and dorrit peak refreshes, wexel CW V2P loading and the dorrit
// frequency band.  Each records
// that it was asked; the sensor stays "no sensor".
#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"

namespace {

void trace(const ChannelAB* c, const std::string& what) {
    standin_trace(std::string("CH") + char('A' + c->channel) + " " + what);
}

}  // namespace

void ChannelAB::channel_wexelPeakRefresh() { trace(this, "wexelPeakRefresh"); }
void ChannelAB::channel_dorritPeakRefresh() { trace(this, "dorritPeakRefresh"); }
void ChannelAB::channel_loadWexelCwV2P() { trace(this, "loadWexelCwV2P"); }
void ChannelAB::channel_dorritFrequencyBand() { trace(this, "dorritFrequencyBand"); }
