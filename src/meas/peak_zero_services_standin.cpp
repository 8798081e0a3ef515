// Stand-in of what the peak-path zero uses of the zeroing: it records that
// it was asked, and the bad-zero test finds every zero good.
#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"

namespace {

void trace(const ChannelAB* c, const std::string& what) {
    standin_trace(std::string("CH") + char('A' + c->channel) + " " + what);
}

}  // namespace

Qzl_Boolean ChannelAB::channel_checkForBadZero(Qzl_Int32 zero) {
    trace(this, "checkForBadZero " + std::to_string(zero));
    return 0;
}
