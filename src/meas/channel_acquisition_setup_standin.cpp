// Stand-ins of the set-ups that need the wexel V2P correction chain, the
// video filters and the peak-path zero and calibration (wexel and dorrit
// sensors are refused until they exist): each records that it was asked.
#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"

namespace {

void trace(const ChannelAB* c, const std::string& what) {
    standin_trace(std::string("CH") + char('A' + c->channel) + " " + what);
}

}  // namespace

void ChannelAB::channel_setup_for_WEXEL_CW(acquisitionMode_t, channel_initiation_mode_t) {
    trace(this, "setup_for_WEXEL_CW");
}
void ChannelAB::channel_setup_DSP_for_WEXEL_PEAK(acquisitionMode_t, channel_initiation_mode_t, doingPeakZero_t) {
    trace(this, "setup_DSP_for_WEXEL_PEAK");
}
void ChannelAB::doInitialDorritZeroCal() { trace(this, "doInitialDorritZeroCal"); }
void ChannelAB::doInitialWexelMeterGainRatioCal() { trace(this, "doInitialWexelMeterGainRatioCal"); }
void ChannelAB::loadMergedVideoFilters() { trace(this, "loadMergedVideoFilters"); }
