#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/zero_cal_services.h"

namespace {

std::string chan(const ChannelAB* c) { return std::string(1, char('A' + c->channel)); }

}  // namespace

float peakStandinLRangeAver = 0.0f;
bool resetInProgress = false;

bool peak_basicZero(ChannelAB* c) {
    standin_trace("peak basicZero " + chan(c));
    return false;
}
void peak_generateActualZero(ChannelAB* c, bool temp) {
    standin_trace("peak generateActualZero " + chan(c) + (temp ? " temp" : ""));
}
bool peak_fetchRawMeasurement(ChannelAB* c, dspInterface::dsp_raw_meas_t* raw) {
    standin_trace("peak rawMeasurement " + chan(c));
    *raw = {};
    raw->LRangeAver = peakStandinLRangeAver;
    return true;
}
bool ccdf_isContinuousOn(CCDFCtrl* ccdf) { return ccdf != nullptr && ccdf->state == CCDF_RUNNING; }
void ccdf_enable(CCDFCtrl*, bool continuous) { standin_trace(std::string("ccdf enable ") + (continuous ? "1" : "0")); }
void qv651_zeroing_clear() { standin_trace("qv651 zeroing clear"); }
