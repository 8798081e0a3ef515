#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"
#include "src/meas/neighbour_services.h"

namespace {

std::string chan(const Channel* c) { return std::string(1, char('A' + c->channel)); }
std::string chan(channel_t c) { return std::string(1, char('A' + c)); }

void trigger_updateState(struct trigger* t) { standin_trace("trigger updateState " + chan(t->channel)); }

void trigger_resetInstanceVars(struct trigger* t) {
    t->state = TRIGGER_IDLE;
    t->runStopMeasDone = 0;
}

}  // namespace

bool usbHostOptionFitted = false;

struct trigger* trigger_create(Channel* channel) {
    auto* t = new ::trigger{};
    t->channel = channel;
    t->state = TRIGGER_IDLE;
    t->acquisitionMode = ACQ_FREE_RUN;
    t->source = IMMEDIATE;
    t->updateState = trigger_updateState;
    t->resetInstanceVars = trigger_resetInstanceVars;
    return t;
}
acquisitionMode_t trigger_getAcquisitionMode(struct trigger* t) { return t->acquisitionMode; }
trigger_source_t trigger_getTriggerSource(struct trigger* t) { return t->source; }

CCDFCtrl* ccdf_create(Channel* channel) { return new CCDFCtrl{channel, CCDF_OFF}; }
void ccdf_disableAcquisition(CCDFCtrl* ccdf) {
    ccdf->state = CCDF_STOPPED;
    standin_trace("ccdf disable " + chan(ccdf->channel));
}
void ccdf_setMaxAdc(CCDFCtrl* ccdf, uint16_t raw, bool upperMeterRange) {
    standin_trace("ccdf maxAdc " + chan(ccdf->channel) + " " + std::to_string(raw) + " " +
                  std::to_string(upperMeterRange));
}

void calc_measInProgressChange(channel_t channel, Qzl_Boolean state) {
    standin_trace("calc measInProgress " + chan(channel) + " " + std::to_string(state));
}
void calc_measValidChange(channel_t channel, Qzl_Boolean state) {
    standin_trace("calc measValid " + chan(channel) + " " + std::to_string(state));
}

void display_animateTriggerIcon(channel_t channel) { standin_trace("trigger icon " + chan(channel)); }
void display_destroySelfTestNotices() { standin_trace("destroy PROTO_MSG_1, PROTO_MSG_2"); }
bool display_usbHostOptionPresent() { return usbHostOptionFitted; }

void status_rtcBatteryPowerOnCheck() { standin_trace("RTC battery check"); }
void scpi_sensorMode(sensorMode_t mode, channel_t channel) {
    standin_trace("scpi_sensorMode " + std::to_string(mode) + " " + chan(channel));
}
bool scpi_isRealTrigSource(trigger_source_t source) {
    return source == INTernal || source == INTernal1 || source == INTernal2 || source == EXTernal;
}

void calc_feedRecorders(Channel*, const measBuff_t*) {}
