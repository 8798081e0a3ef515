// The screen layout, the front panel's CCDF settings and the CCDF graph
// windows as the DISPlay and CCDF handlers use them, until the display core,
// the measurement windows and the front-panel engine arrive: each records
// what it was asked (standin_trace) and keeps the state a query reads back;
// nothing is drawn.  The markers' power and percent stay where they were put
// (a display would read them off the curve at the marker's position).
#include <string>

#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "src/common/standin_trace.h"
#include "src/meas/ccdf_ctrl.h"
#include "src/meas/meas_state.h"
#include "src/scpi/display_services.h"
#include "src/scpi/sense_channel.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

std::string num(int v) { return std::to_string(v); }
CCDFReferenceSavedData_t reference{};

CCDFCtrl* ccdfOf(channel_t c) {
    ChannelAB* ch = sense_channelAB(c);
    return ch != nullptr ? ch->ccdf : nullptr;
}

bool& lineOf(int trace) {
    switch (trace) {
        case CCDF_TRACE_CHA: return ccdfMarkerWnd.trace.graph_chA_Visible;
        case CCDF_TRACE_CHB: return ccdfMarkerWnd.trace.graph_chB_Visible;
        case CCDF_TRACE_GAUSS: return ccdfMarkerWnd.trace.graph_gauss_Visible;
        default: return ccdfMarkerWnd.trace.graph_ref_Visible;
    }
}

}  // namespace

MarkerCCDFWnd_Tag ccdfMarkerWnd{};
FullGraphCCDFWnd_Tag ccdfFullWnd{};



void ccdfMarkerWnd_updateTraceCursor(int trace) { standin_trace("ccdf updateTraceCursor " + num(trace)); }

void ccdfMarkerWnd_updateTraceLine(int trace) {
    bool& line = lineOf(trace);
    line = !line;
    standin_trace("ccdf updateTraceLine " + num(trace));
}

bool ccdfMarkerWnd_statuscheckTraceLine(channel_t channel) {
    return channel == CHANNEL_A ? ccdfMarkerWnd.trace.graph_chA_Visible : ccdfMarkerWnd.trace.graph_chB_Visible;
}

// The channel's present statistics and curve become the reference.
void ccdfMarkerWnd_SaveReferenceTrace(channel_t channel) {
    standin_trace("ccdf SaveReferenceTrace " + num(channel));
    CCDFCtrl* ccdf = ccdfOf(channel);
    if (ccdf == nullptr) return;
    resultsTable_t table{};
    ccdf->getCDDFTableData(false, &table);
    reference.ref_data_peak = table.peakPower;
    reference.ref_data_avg = table.avePowerDbm;
    reference.ref_data_pkavg = table.peakPowerDb;
    reference.ref_data_maxdB = static_cast<float>(istReadF64(IST_CCDFtraceCtrl_scalediv, 0) * 1000.0);
    reference.ref_data_Msamplecounts = static_cast<uint32_t>(table.sampleCount / 1000000);
    ccdf->genCCDFTraceData(false, reference.original_saveref_buff, CCDF_REF_POINTS, reference.ref_data_maxdB);
    IstSafeWriteBool(IST_ref_trace_status, 1, 0);
}

void ccdfMarkerWnd_moveCursor(int code, int step) { standin_trace("ccdf moveCursor " + num(code) + " " + num(step)); }

void ccdfMarkerWnd_onMaxdB_Update(FullGraphCCDFWnd_Tag*, bool accept) {
    standin_trace("ccdf onMaxdB_Update " + num(accept));
    if (accept) ccdfMarkerWnd.acceptedScaleDiv = istReadF64(IST_CCDFtraceCtrl_scalediv, 0);
    if (ccdfMarkerWnd.acceptedScaleDiv >= 0.0)
        IstSafeWriteFloat64(IST_CCDFtraceCtrl_scalediv, ccdfMarkerWnd.acceptedScaleDiv, 0);
}

void ccdfMarkerWnd_FindPlacePosX(float percent, int marker) {
    standin_trace("ccdf FindPlacePosX " + std::to_string(percent) + " " + num(marker));
}

const CCDFReferenceSavedData_t* ccdfMarkerWnd_GetCCDFRefDataPtr() { return &reference; }

void ccdfFullWnd_moveCursor(int code, int step) { standin_trace("ccdf full moveCursor " + num(code) + " " + num(step)); }

void ccdfFullWnd_FindPlacePosX(float percent, int marker) {
    standin_trace("ccdf full FindPlacePosX " + std::to_string(percent) + " " + num(marker));
}

void ccdfMarkerWnd_SetTraceStatus(int runStop) {
    standin_trace("ccdf SetTraceStatus " + num(runStop));
    ccdfMarkerWnd.traceStatus = runStop;
}
void ccdfFullWnd_SetTraceStatus(int runStop) {
    standin_trace("ccdf full SetTraceStatus " + num(runStop));
    ccdfFullWnd.traceStatus = runStop;
}
