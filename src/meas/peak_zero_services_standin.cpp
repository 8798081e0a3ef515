// Stand-ins of what the peak-path zero uses of the zeroing and the dorrit
// temperature corrections: each records that it was
// asked; the bad-zero test finds every zero good and the corrections leave
// the table as it is.
#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"
#include "src/meas/dorrit_temperature.h"

namespace {

void trace(const ChannelAB* c, const std::string& what) {
    standin_trace(std::string("CH") + char('A' + c->channel) + " " + what);
}

}  // namespace

Qzl_Boolean ChannelAB::channel_checkForBadZero(Qzl_Int32 zero) {
    trace(this, "checkForBadZero " + std::to_string(zero));
    return 0;
}
void generateDorritZeroTCcorrection(struct sensor*, Format5_V2P_table*, float) {
    standin_trace("generateDorritZeroTCcorrection");
}
void generateDorritAutoZeroErrorcorrection(struct sensor*, Format5_V2P_table*, float) {
    standin_trace("generateDorritAutoZeroErrorcorrection");
}
