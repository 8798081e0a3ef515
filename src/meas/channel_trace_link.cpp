// The channel's side of the trace windows: the trace's pixel size and the
// gate and cursor in the state, the pulse transitions of the last capture
// converted to trace positions and times, and gates placed on the pulse a
// share of its width inside its edges, once on request or after every
// measurement (perpetual gating).
#include <algorithm>
#include <cmath>

#include "include/channel.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr float MRES_POINTS = 1000.0f;
constexpr int MAX_EDGES = 10;
constexpr float LATER_CROSSING_UP = 0.99f, EDGE_ROUNDING = 0.5f;

int gateIndex(const Channel* c, int gate) { return c->channel * GATES + gate; }
bool isGate(int gate) { return gate >= 0 && gate < GATES; }

void writeI16(const Is_IdStruct* id, int index, int16_t v) {
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, id, &v, index, QZL_TYPE_I16);
}
void writeI32(const Is_IdStruct* id, int index, int32_t v) {
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, id, &v, index, QZL_TYPE_I32);
}
void writeF64(const Is_IdStruct* id, int index, double v) {
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, id, &v, index, QZL_TYPE_F64);
}

// The edges a record says it holds, no more than it has room for.
int edgeCount(int32_t found) { return std::clamp<int32_t>(found, 0, MAX_EDGES); }

// One edge from samples to trace points; `lowerFirst` when the edge crosses
// the lower level first (a rising edge): the earlier crossing is rounded
// down, the later one up.
void convertEdge(traceTransition_t& e, bool lowerFirst, float captureSize, float points, const traceData_t& trace) {
    const auto f = [&](float x) { return x / captureSize * points; };
    if (lowerFirst) {
        e.tLower = std::trunc(f(e.tLower));
        e.tUpper = std::trunc(f(e.tUpper) + LATER_CROSSING_UP);
    } else {
        e.tUpper = std::trunc(f(e.tUpper));
        e.tLower = std::trunc(f(e.tLower) + LATER_CROSSING_UP);
    }
    e.edgeTime = float(double(e.edge) / double(captureSize) * trace.period + trace.start);
    e.edge = std::trunc(f(e.edge) + EDGE_ROUNDING);
}

int16_t perpetualGate(const Channel* c) {
    return istRead<int16_t>(IST_sense_tracePerpetualGate, c->channel, QZL_TYPE_I16, 0);
}

}  // namespace

bool Channel::displayTraceParamsChange(int32_t widthPix, int32_t heightPix) {
    writeI32(IST_sense_traceDispWidthPix, channel, widthPix);
    writeI32(IST_sense_traceDispHeightPix, channel, heightPix);
    if (!traceData.display_traceOn) return false;
    if (pid != 0) eventSend(pid, TRACE_REMEAS_EVENT);
    return true;
}

void Channel::DisplayTraceCursorMove(int16_t gate, int16_t cursor) {
    writeI16(IST_sense_traceCurrentGate, channel, gate);
    writeI16(IST_sense_traceCurrentCursor, channel, cursor);
    if (pid != 0) eventSend(pid, GATE_PARAM_REMEAS_EVENT);
}

bool ChannelAB::CalculateTraceTransitionPoints(trace_type_t traceType, traceTransitionTimes_t* transitions) {
    *transitions = traceTransitionTimes;
    float points = 1.0f;
    switch (traceType) {
        case LRES: points = float(path->dsp->traceParams.length); break;
        case MRES: points = MRES_POINTS; break;
        case HRES: return true;
    }
    // A capture of no samples has no positions to convert (chosen: they are
    // left as the DSP gave them).
    const float size = transitions->captureSize;
    if (!(size > 0.0f)) return true;
    for (int i = 0; i < edgeCount(transitions->rising_found); ++i)
        convertEdge(transitions->rise[i], true, size, points, traceData);
    for (int i = 0; i < edgeCount(transitions->falling_found); ++i)
        convertEdge(transitions->fall[i], false, size, points, traceData);
    return true;
}

void ChannelAB::channel_fetchTraceTransitions() {
    // A sample rate of 0 (no capture set up yet) gives a period of 0 (chosen).
    const float rate = float(trigData.fpga_sample_rate);
    const float period = rate > 0.0f ? float(unsigned(trigData.dsp_decimation_rate)) / rate : 0.0f;
    path->dsp->fetchTraceTransitionTimes(&traceTransitionTimes, period);
    CalculateTraceTransitionPoints(LRES, &displayTraceTransitionTimes);
}

void ChannelAB::channel_fetchDisplayTrace() {
    dspInterface::traceParams_t& params = path->dsp->traceParams;
    params.length = istReadI32(IST_sense_traceDispWidthPix, channel, params.length);
    params.height = istReadI32(IST_sense_traceDispHeightPix, channel, params.height);
    fetchDisplayTraceLocked(params.length, params.height, true);
    CalculateTraceTransitionPoints(LRES, &displayTraceTransitionTimes);
}

// The fetch takes kernel calls (the board's exchange): the lock is held only
// for the copies before and after it.  A fetch that fails leaves the trace.
void ChannelAB::fetchDisplayTraceLocked(int32_t length, int32_t height, bool remeasure) {
    // The trace buffer holds DISPLAY_TRACE_POINTS columns: a wider trace is
    // cut to it.
    const int32_t columns = std::clamp<int32_t>(length, 0, DISPLAY_TRACE_POINTS);
    int32_t fetched[DISPLAY_TRACE_POINTS];
    uint32_t tag = 0;
    {
        std::lock_guard<std::mutex> held(displayTraceLock);
        std::copy_n(displayTraceData, DISPLAY_TRACE_POINTS, fetched);
        tag = displayTraceTag;
    }
    path->dsp->fetchDisplayTraceData(uint16_t(columns), uint16_t(std::max<int32_t>(height, 0)), fetched, &tag,
                                     remeasure);
    std::lock_guard<std::mutex> held(displayTraceLock);
    std::copy_n(fetched, DISPLAY_TRACE_POINTS, displayTraceData);
    displayTraceTag = tag;
}

int16_t ChannelAB::displayTriggerPixel() const {
    if (path == nullptr || path->dsp == nullptr) return 0;
    std::lock_guard<std::mutex> held(displayTraceLock);
    return path->dsp->traceParams.pixelTriggerOffset;
}

bool ChannelAB::channel_setAutoGate(int16_t currGate) {
    if (!isGate(currGate)) return false;
    const int index = gateIndex(this, currGate);
    const double m1 = istReadF64(IST_marker1_ref, index) / 100.0;
    const double m2 = istReadF64(IST_marker2_ref, index) / 100.0;
    const traceTransitionTimes_t& t = displayTraceTransitionTimes;
    if (t.rising_found <= 0 || t.falling_found <= 0) return false;
    const traceTransition_t& rise = t.rise[0];
    const traceTransition_t* fall = &t.fall[0];
    if (fall->edgeTime < rise.edgeTime) {   // the capture begins inside a pulse
        if (t.falling_found <= 1) return false;
        fall = &t.fall[1];
    }
    const double w = t.pulseDuration[0];
    const double gateStart = double(rise.edgeTime) + w * m1;
    const double gateEnd = double(fall->edgeTime) - w * m2;
    writeF64(IST_sense_timeGatingStart, index, gateStart);
    writeF64(IST_sense_timeGatingLength, index, gateEnd - gateStart);
    return true;
}

bool ChannelAB::channel_autoGateOnce(int16_t gateNo) {
    if (perpetualAutoGateOn && gateNo == perpetualGate(this)) return false;
    if (!isGate(gateNo)) return false;
    writeI16(IST_sense_traceCurrentGate, channel, gateNo);
    const bool placed = channel_setAutoGate(gateNo);
    if (pid != 0) eventSend(pid, GATE_PARAM_REMEAS_EVENT);
    return placed;
}

void ChannelAB::channel_togglePerpetualGating(Qzl_Boolean start, int16_t gate) {
    perpetualAutoGateOn = start;
    writeI16(IST_sense_tracePerpetualGate, channel, gate);
}

void ChannelAB::channel_perpetualAutoGate() {
    const int16_t g = perpetualGate(this);
    if (!isGate(g)) return;
    channel_setAutoGate(g);
    gateData[g].timeGatingStart = istReadF64(IST_sense_timeGatingStart, gateIndex(this, g));
    gateData[g].timeGatingLength = istReadF64(IST_sense_timeGatingLength, gateIndex(this, g));
    channel_setUpMeasurentWindows(trigData.trig_dspCaptureOffset, trigData.trig_fpgaCaptureSize, 0, true);
}

void ChannelAB::channel_offAllGatesPerpetual() {
    if (!perpetualAutoGateOn) return;
    perpetualAutoGateOn = 0;
    const Is_IdStruct* const perChannel[2][GATES] = {
        {IST_perpetualGateStateOneChA, IST_perpetualGateStateTwoChA, IST_perpetualGateStateThreeChA,
         IST_perpetualGateStateFourChA},
        {IST_perpetualGateStateOneChB, IST_perpetualGateStateTwoChB, IST_perpetualGateStateThreeChB,
         IST_perpetualGateStateFourChB}};
    if (channel != CHANNEL_A && channel != CHANNEL_B) return;
    for (const Is_IdStruct* state : perChannel[channel]) istWriteEnum(state, 0, 0);
}
