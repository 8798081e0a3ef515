// The trace display of the peak channels A and B, the CCDF collection mode
// and the cursors, and the perpetual gates, of which at most one gate of a
// channel is on.
#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "qzl/core/semeval.h"
#include "src/display/display.h"
#include "src/display/measwnd.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/ccdf_ctrl.h"
#include "src/meas/maths.h"
#include "src/meas/meas_state.h"
#include "src/meas/trace_unit.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/semeval_table.h"

namespace {

constexpr int TRACE_DIVISIONS = 10;
// A dB step is stored as the power of the same number of dBm: 5 dBm is 10^0.5 mW, or 0.00316 W.
constexpr Qzl_Float64 FIVE_DB_PER_DIVISION = 0.00316227766;
constexpr Qzl_Float64 DEFAULT_SPAN_DB = 50;

// The perpetual state of a gate: channel A's variables, else channel B's.
const Is_IdStruct* gateState(channel_t channel, int gate) {
    // The arrays hold the addresses of the identifiers, so each identifier is read at the call.
    // The gate is used as the index and must be 0 to 3.
    static const Is_IdStruct* const* const chA[4] = {&IST_perpetualGateStateOneChA, &IST_perpetualGateStateTwoChA,
                                                     &IST_perpetualGateStateThreeChA, &IST_perpetualGateStateFourChA};
    static const Is_IdStruct* const* const chB[4] = {&IST_perpetualGateStateOneChB, &IST_perpetualGateStateTwoChB,
                                                     &IST_perpetualGateStateThreeChB, &IST_perpetualGateStateFourChB};
    return channel == CHANNEL_A ? *chA[gate] : *chB[gate];
}

CCDFCtrl* ccdfOf(channel_t c) { return channels[c] != nullptr ? channels[c]->ccdf : nullptr; }

// The cursor of a trace control, set through the evaluator's function code
// numbered `fcode` as the cursor's active function would.
Qzl_Happening selectCursor(Se_FcodeNumber fcode, int cursor) {
    if (semevalHandle == nullptr) return hap_systemError;
    Qzl_IntAlignStruct level{};
    level.levelValues[0] = 1;
    Se_Parm parm{};
    parm.enumeration = {SE_DATA_ENUM, Qzl_GenericEnum(cursor)};
    // The request points at the level and parameter on this stack frame, so it is good only for
    // the evaluate call below.
    Se_FopN<1> fop{se_fcodeOfNumber(semevalHandle, fcode), SE_COMMAND, &level, 1, {&parm.op}};
    return semevalHandle->evaluate(semevalHandle, fop.fop(), nullptr, nullptr, 0);
}

void redrawTraceWindows(traceFeed_t feed) {
    if (display == nullptr) return;
    for (int w = 0; w < 4; ++w) {
        const MeasWndInst_t* m = display->meas_window[w];
        // Empty windows, windows of another type and those showing the other feed are passed over.
        if (m == nullptr || m->windowType != WND_TRACE || fpWindows.traceFeed[w] != feed) continue;
        display->updateWindowItem(display, window_t(w), FEED_STRING_UPDATE);
        display->updateWindowItem(display, window_t(w), TRACE_LIMITS_UPDATE);
    }
}

}  // namespace

TraceUnit fpanel_traceUnits(channel_t channel) { return readTraceUnit(channel, TraceUnit::watts); }

void fpanel_traceFeedChange(window_t window, traceFeed_t feed) {
    // Two elements serve the windows: 0 and 2 share element 0, 1 and 3 share element 1.
    const int element = window & 1;
    if (fpWindows.traceFeed[element] == feed) return;
    IstSafeWriteEnum(IST_disp_traceFeed, feed, element);
    // The copy must be changed before the redraw, which picks its windows by comparing this copy
    // with the feed.
    fpWindows.traceFeed[element] = feed;
    redrawTraceWindows(feed);
    display_traceFeedChangeRequest(window);
}

// The feed's number is taken as the channel's, from the element that belongs to the active window.
channel_t fpanel_traceFeedSelection() { return channel_t(fpWindows.traceFeed[fpWindows.active_window & 1]); }

Qzl_Happening fpanel_traceCtrlCursorChange(int cursor) { return selectCursor(FCODN_fcod_traceCtrlCursorNo, cursor); }

Qzl_Happening fpanel_CCDFtraceCtrlCursorChange(int cursor) {
    return selectCursor(FCODN_fcod_CCDFtraceCtrlCursorNo, cursor);
}

// The argument is not used: the mode is read from the instrument state, so that must be written
// before this call. Anything but a single refresh counts as continuous, and a channel without CCDF
// control is skipped.
Qzl_Happening fpanel_sampleRefreshSelect(SampleRefresh_t) {
    const bool continuous = istReadEnum(IST_sampleRefresh_select, 0) != SINGLE_REFRESH;
    for (channel_t c : {CHANNEL_A, CHANNEL_B})
        if (CCDFCtrl* ccdf = ccdfOf(c)) ccdf->setContinuous(continuous);
    return hap_OK;
}

GateNo_t fpanel_gateSel() { return GateNo_t(istReadEnum(IST_traceCtrl_gateNoEnum, 0, GATE_1)); }

Qzl_Boolean fpanel_isAnyPerpetualGateStateActive() {
    const channel_t channel = fpanel_inputSettingsCh();
    for (int g = GATE_1; g <= GATE_4; ++g)
        if (istReadEnum(gateState(channel, g), 0) == ON) return true;
    return false;
}

// Gate 4 is the answer both when it is on and when no gate is, so ask
// fpanel_isAnyPerpetualGateStateActive first where that matters.
GateNo_t fpanel_activePerpetualGateState() {
    const channel_t channel = fpanel_inputSettingsCh();
    for (int g = GATE_1; g < GATE_4; ++g)
        if (istReadEnum(gateState(channel, g), 0) == ON) return GateNo_t(g);
    return GATE_4;
}

void fpanel_perpetualGatingSetGates(channel_t channel, GateNo_t newGate, OnOff_t perpetualGateState) {
    if (newGate < GATE_1 || newGate > GATE_4) return;
    // The other gates go off before the new one goes on, so two are not on even for a moment.
    // Switching a gate off leaves the others alone.
    if (perpetualGateState == ON)
        for (int g = GATE_1; g <= GATE_4; ++g)
            if (g != newGate) IstSafeWriteEnum(gateState(channel, g), OFF, 0);
    IstSafeWriteEnum(gateState(channel, newGate), perpetualGateState, 0);
}

void fpanel_perpetualGatingToggle(channel_t channel, GateNo_t newGate, OnOff_t perpetualGateState) {
    // The state is written first, so the display finds the new gates when it is told.
    fpanel_perpetualGatingSetGates(channel, newGate, perpetualGateState);
    display_perpetualGatingToggle(channel, newGate, perpetualGateState);
}

// The acquisition trace set-up screen's reference and scale fields follow
// these writes through its collection, which watches the three variables.
void fpanel_synchronizeTraceScaleFields(channel_t channel) {
    const Qzl_Float64 max = istReadF64(IST_sens_trac_lim_upp, channel);
    Qzl_Float64 min = istReadF64(IST_sens_trac_lim_low, channel);
    Qzl_Float64 scale = 0;
    if (!traceUnitsLogarithmic(fpanel_traceUnits(channel))) {
        scale = (max - min) / TRACE_DIVISIONS;
        pell_printf("1 scaleDiv (watts): %f\n", scale);
        const Qzl_Float64 height = scale * TRACE_DIVISIONS;
        // For limits of 10.05 and 0.05 W the scale is 1 W, the height 10 W and the lower limit
        // 0.05 W. That is under a tenth of a division, so the trace is moved to run from 0 to 10
        // W.
        min = max - height;
        if (min < scale * 0.1) {
            min = 0;
            IstSafeWriteFloat64(IST_sens_trac_lim_upp, height, channel);
        }
        IstSafeWriteFloat64(IST_sens_trac_lim_low, min, channel);
    } else {
        const Qzl_Float64 maxDbm = cvtWattsToDbm(max);
        // Zero watts has no value in dBm, so it must be caught before the conversion below.
        if (min == 0.0) {
            scale = FIVE_DB_PER_DIVISION;
            // Ten divisions of 5 dB make the 50 dB span: an upper limit of 1 W, or 30 dBm, gives a
            // lower one of -20 dBm, or 0.00001 W.
            IstSafeWriteFloat64(IST_sens_trac_lim_low, cvtDbmToWatts(maxDbm - DEFAULT_SPAN_DB), channel);
        } else {
            // The span is divided in dB and then stored as watts: 30 dBm down to -70 dBm is 10 dB
            // a division, kept as 0.01 W.
            scale = cvtDbmToWatts((maxDbm - cvtWattsToDbm(min)) / TRACE_DIVISIONS);
        }
    }
    IstSafeWriteFloat64(IST_sense_traceYScaleDiv, scale, channel);
}
