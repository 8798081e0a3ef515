// The work of later layers that the channel task of A and B calls: zeroing
// and calibration, offset changes, V2P loading, automatic scaling and trigger
// level and the sensor temperature task.  Each records
// that it was asked; the sensor stays "no sensor".
#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"

namespace {

constexpr int TEMP_TASK_PRIORITY = 170, TEMP_TASK_STACK = 10000;

void trace(const ChannelAB* c, const std::string& what) {
    standin_trace(std::string("CH") + char('A' + c->channel) + " " + what);
}

int temperatureTask(long, long, long, long, long, long, long, long, long, long) {
    uint32_t got = 0;
    for (;;) eventReceive(TEMP_UPDATE_EVENT | TEMP_START_EVENT | TEMP_RESTART_EVENT, EVENTS_WAIT_ANY, WAIT_FOREVER, &got);
}

}  // namespace

void ChannelAB::channel_fetchDisplayTrace() { trace(this, "fetchDisplayTrace"); }
void ChannelAB::channel_doZero(bool peak) { trace(this, peak ? "doZero peak" : "doZero"); }
void ChannelAB::channel_doCalibrate() { trace(this, "doCalibrate"); }
void ChannelAB::doQuickDorritCalibrate() { trace(this, "doQuickDorritCalibrate"); }
void ChannelAB::adjustChannelOffsetDependantData() { trace(this, "adjustChannelOffsetDependantData"); }
void ChannelAB::channel_offAllGatesPerpetual() { trace(this, "offAllGatesPerpetual"); }
void ChannelAB::generateDorritV2P(bool quick) { trace(this, quick ? "generateDorritV2P quick" : "generateDorritV2P"); }
void channel_signalChATempUpdate(Qzl_UInt32) {}
void channel_signalChBTempUpdate(Qzl_UInt32) {}
void ChannelAB::channel_setUpAutoScaleParams() { trace(this, "setUpAutoScaleParams"); }
void ChannelAB::channel_setUpAutoLevelTriggering(Qzl_Float64, Qzl_Float64) { trace(this, "setUpAutoLevelTriggering"); }
void ChannelAB::channel_wexelPeakRefresh() { trace(this, "wexelPeakRefresh"); }
void ChannelAB::channel_dorritPeakRefresh() { trace(this, "dorritPeakRefresh"); }
void ChannelAB::channel_loadWexelCwV2P() { trace(this, "loadWexelCwV2P"); }
void ChannelAB::channel_dorritFrequencyBand() { trace(this, "dorritFrequencyBand"); }

int ChannelAB::channel_startUpdateProcess() {
    return taskSpawn(channel == CHANNEL_A ? "CHAU" : "CHBU", TEMP_TASK_PRIORITY, 0, TEMP_TASK_STACK, temperatureTask);
}
