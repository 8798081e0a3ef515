// The power statistics (CCDF) of the peak channels A and B: the results
// table, the probability of a level and the level of a probability, the
// curve as a block, the sample count and continuous gathering, and the two
// CCDF graph windows' traces, markers and stored reference.  The channel is
// PSTatistic's suffix; C and D hold no peak sensor and fail the sensor checks.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "platform/kernel.h"
#include "qzl/core/scpi_status.h"
#include "src/fpanel/fpanel_refresh.h"
#include "src/meas/ccdf_ctrl.h"
#include "src/meas/meas_state.h"
#include "src/meas/trigger.h"
#include "src/fpanel/fpanel.h"
#include "src/fpanel/fpanel_ceng.h"
#include "src/scpi/display_services.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/scpi_settings.h"
#include "src/scpi/sense_channel.h"
#include "src/scpi/task_buffers.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr double MIN_SAMPLES = 1e8;
constexpr double MAX_SAMPLES = 1e10;
constexpr float MAX_LEVEL_DB = 50.0f;
constexpr float MAX_PERCENT = 100.0f;
constexpr int EXPANDED_PIXELS = 200;
constexpr int FULL_GRAPH_PIXELS = 290;
constexpr int MARKER_PIXEL_OFFSET = 2;
constexpr int REF_POPUP_WAITS = 10;
constexpr int REF_POPUP_WAIT_MS = 200;
constexpr int CURVE_BYTES = CCDF_TRACEMAX_NUM_POINTS * 4;

// A window check failed: its text goes with a settings conflict.
Qzl_Happening conflict(const char* text) {
    if (hrScpiHandle != nullptr) hrScpiHandle->writeString(hrScpiHandle, HAP_SETTINGS_CONFLICT, "%s", text);
    return HAP_DUMMY_HAPPENING;
}

bool isDorrit(int c) { return sense_isTSeries(c, DORRIT); }
bool hasSensor(int c) {
    const sensor_t* s = sense_sensorType(c);
    return s != nullptr && s->series != NO_SENSOR;
}

// The channel PSTatistic names: hap_OK with *c set, or the suffix error.
Qzl_Happening channelOf(const Qzl_IntAlignStruct* subop, int* c) {
    *c = scpi_suffixIndex(subop);
    return scpi_isChannel(*c) ? hap_OK : HAP_HEADER_SUFFIX_OUT_OF_RANGE;
}

// The statistics are taken untriggered, at the normal or double rate, from a dorrit head.
Qzl_Happening statisticsCheck(int c) {
    if (!hasSensor(c) || !isDorrit(c)) return HAP_HARDWARE_MISSING;
    if (scpi_channelAtFastSpeed(channel_t(c))) return HAP_SETTINGS_CONFLICT;
    if (trigger_getAcquisitionMode(channel_t(c)) == ACQ_CONT_TRIG || scpi_isRealTrigSource(channel_t(c)))
        return HAP_SETTINGS_CONFLICT;
    return hap_OK;
}

Qzl_Happening sampleCheck(int c) {
    if (!isDorrit(c)) return HAP_HARDWARE_MISSING;
    if (trigger_getAcquisitionMode(channel_t(c)) != ACQ_FREE_RUN) return HAP_SETTINGS_CONFLICT;
    return hap_OK;
}

// The header's channel and its statistics checks: *ccdf the controller.
Qzl_Happening statisticsOf(const Qzl_IntAlignStruct* subop, CCDFCtrl** ccdf) {
    int c = 0;
    Qzl_Happening hap = channelOf(subop, &c);
    if (hap == hap_OK) hap = statisticsCheck(c);
    if (hap != hap_OK) return hap;
    ChannelAB* ch = sense_channelAB(c);
    *ccdf = ch != nullptr ? ch->ccdf : nullptr;
    return *ccdf != nullptr ? hap_OK : HAP_HARDWARE_MISSING;
}

MarkerCCDFWnd_Tag* marker() { return ccdfMarkerWindow(); }
bool expandedShown() {
    const MarkerCCDFWnd_Tag* m = marker();
    return m != nullptr && m->isVisible;
}
Qzl_Happening ccdfWindowCheck() { return ccdf_graphVisible() ? hap_OK : conflict("Requires CCDF window"); }
Qzl_Happening expandedWindowCheck() {
    return expandedShown() ? hap_OK : conflict("Requires CCDF expanded window");
}
Qzl_Happening referenceCheck() {
    return istReadBool(IST_ref_trace_status, 0) ? hap_OK : conflict("No reference trace saved");
}

// The marker (0 or 1) of the MARKer suffix; -1 for any other.
int markerOf(const Qzl_IntAlignStruct* subop) {
    const int m = scpi_suffixIndex(subop, 1);
    return m == 0 || m == 1 ? m : -1;
}

// The read-outs of the window that shows the markers: the expanded one when
// visible (a window check has found one of the two shown).
const CCDFDataAtCursor_t* visibleCursors() {
    return expandedShown() ? marker()->cursors : ccdfFullWindow()->cursors_data;
}

// A curve of 501 floats as a block in the meter's big-endian order.
void curveBlock(const float* curve, Qzl_Block* block) {
    auto* out = reinterpret_cast<Qzl_UInt8*>(tmp_scpi_buff);
    for (int i = 0; i < CCDF_TRACEMAX_NUM_POINTS; ++i) {
        uint32_t bits = 0;
        std::memcpy(&bits, &curve[i], sizeof bits);
        for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<Qzl_UInt8>(bits >> (24 - 8 * b));
    }
    block->blockPtr = out;
    block->count = CURVE_BYTES;
}

// Marker m goes onto a trace of the expanded window, which must show it.
Qzl_Happening markerOnTrace(int marker, int trace, bool shown) {
    if (!shown) return conflict("Trace Not Present");
    fpanel_CCDFtraceCtrlCursorChange(marker);
    MarkerCCDFWnd_Tag* m = ::marker();
    m->updateTraceCursor(m, CCDFTrace_t(trace));
    return hap_OK;
}

bool lineShown(int trace) {
    MarkerCCDFWnd_Tag* m = marker();
    return m != nullptr && m->statuscheckTraceLine(m, CCDFTrace_t(trace));
}

// Shows or hides a trace line; a refusal leaves the state as the window shows it.
Qzl_Happening lineState(int trace, Qzl_Boolean on, Qzl_Happening check, const Is_IdStruct* item, int index) {
    if (check != hap_OK) {
        IstSafeWriteBool(item, lineShown(trace) ? 1 : 0, index);
        return check;
    }
    if ((on != 0) != lineShown(trace)) marker()->updateTraceLine(marker(), CCDFTrace_t(trace));
    return hap_OK;
}

// The trace's average, peak or peak-to-average: 0 while no result is ready.
enum tracePower_t { TRACE_AVERAGE, TRACE_PEAK, TRACE_PEAK_TO_AVERAGE };
Qzl_Happening tracePower(const Qzl_IntAlignStruct* subop, tracePower_t which, Qzl_Float32* out) {
    CCDFCtrl* ccdf = nullptr;
    Qzl_Happening hap = statisticsOf(subop, &ccdf);
    if (hap == hap_OK) hap = ccdfWindowCheck();
    if (hap != hap_OK) return hap;
    resultsTable_t t{};
    if (!ccdf->getCDDFTableData(false, &t)) {
        *out = 0.0f;
        return hap_OK;
    }
    *out = which == TRACE_AVERAGE ? t.avePowerDbm : which == TRACE_PEAK ? t.peakPower : t.peakPowerDb;
    return hap_OK;
}

Qzl_Happening refPower(float CCDFReferenceSavedData_t::* field, Qzl_Float32* out) {
    Qzl_Happening hap = ccdfWindowCheck();
    if (hap != hap_OK) return hap;
    CCDFReferenceSavedData_t ref{};
    ccdf_copyReference(&ref);
    *out = ref.*field;
    return hap_OK;
}

}  // namespace

Qzl_Happening ccdf_table_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data, Qzl_Float32* resp2data,
                           Qzl_Float32* resp3data, Qzl_Float32* resp4data, Qzl_Float32* resp5data,
                           Qzl_Float32* resp6data, Qzl_Float32* resp7data, Qzl_Float32* resp8data,
                           Qzl_Float32* resp9data, Qzl_Int32* resp10data) {
    CCDFCtrl* ccdf = nullptr;
    const Qzl_Happening hap = statisticsOf(subop, &ccdf);
    if (hap != hap_OK) return hap;
    resultsTable_t t{};
    if (!ccdf->getCDDFTableData(true, &t)) return HAP_DATA_CORRUPT_OR_STALE;
    *resp1data = t.avePowerDbm;
    *resp2data = t.prob_ave_per;
    *resp3data = t.prob_10_per;
    *resp4data = t.prob_1_per;
    *resp5data = t.prob_pt1_per;
    *resp6data = t.prob_pt01_per;
    *resp7data = t.prob_pt001_per;
    *resp8data = t.prob_pt0001_per;
    *resp9data = t.peakPowerDb;
    *resp10data = static_cast<Qzl_Int32>(static_cast<uint32_t>(t.sampleCount));
    return hap_OK;
}

Qzl_Happening ccdf_prob_q(Qzl_IntAlignStruct* subop, Qzl_Float32 par1data, Qzl_Float32* resp1data) {
    CCDFCtrl* ccdf = nullptr;
    const Qzl_Happening hap = statisticsOf(subop, &ccdf);
    if (hap != hap_OK) return hap;
    if (par1data < 0.0f || par1data > MAX_LEVEL_DB) return HAP_PARAMETER_ERROR;
    if (!ccdf->getProbabiltyMeasurement(true, par1data, resp1data)) return HAP_DATA_CORRUPT_OR_STALE;
    IstSafeWriteFloat64(IST_ccdf_xscaledB, par1data / 100.0, scpi_suffixIndex(subop));
    fpanel_updateChanges(FP2_ALL_CHANGES);
    fpanel_signalDisplay();
    return hap_OK;
}

Qzl_Happening ccdf_power_q(Qzl_IntAlignStruct* subop, Qzl_Float32 par1data, Qzl_Float32* resp1data) {
    CCDFCtrl* ccdf = nullptr;
    const Qzl_Happening hap = statisticsOf(subop, &ccdf);
    if (hap != hap_OK) return hap;
    if (par1data < 0.0f || par1data > MAX_PERCENT) return HAP_PARAMETER_ERROR;
    if (!ccdf->getPowerMeasurement(true, par1data, resp1data)) return HAP_DATA_CORRUPT_OR_STALE;
    IstSafeWriteFloat64(IST_ccdf_yscalePer, par1data / 100.0, scpi_suffixIndex(subop));
    fpanel_updateChanges(FP2_ALL_CHANGES);
    fpanel_signalDisplay();
    return hap_OK;
}

Qzl_Happening ccdf_trac_data_q(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    CCDFCtrl* ccdf = nullptr;
    const Qzl_Happening hap = statisticsOf(subop, &ccdf);
    if (hap != hap_OK) return hap;
    float curve[CCDF_TRACEMAX_NUM_POINTS] = {};
    const float maxDb = static_cast<float>(istReadF64(IST_ccdf_max, scpi_suffixIndex(subop)));
    if (!ccdf->genCCDFTraceData(true, curve, CCDF_TRACEMAX_NUM_POINTS, maxDb)) return HAP_DATA_CORRUPT_OR_STALE;
    curveBlock(curve, resp1data);
    return hap_OK;
}

Qzl_Happening ccdf_trac_data_max(Qzl_IntAlignStruct*, Qzl_Float32 istIndexed_ccdf_max) {
    IstSafeWriteFloat64(IST_CCDFtraceCtrl_scalediv, istIndexed_ccdf_max / 1000.0, 0);
    if (MarkerCCDFWnd_Tag* m = marker()) m->onMaxdB_Update(m, ccdfFullWindow(), true);
    return hap_OK;
}

Qzl_Happening ccdf_store_ref_c(Qzl_IntAlignStruct* subop) {
    CCDFCtrl* ccdf = nullptr;
    Qzl_Happening hap = statisticsOf(subop, &ccdf);
    if (hap == hap_OK) hap = expandedWindowCheck();
    if (hap != hap_OK) return hap;
    const channel_t c = channel_t(scpi_suffixIndex(subop));
    MarkerCCDFWnd_Tag* m = marker();
    if (!m->statuscheckTraceLine(m, CCDFTrace_t(c))) return hap_OK;
    m->SaveReferenceTrace(m, c);
    requestPopUp(ATTENTION_TITLE, c == CHANNEL_A ? "Saving ChA Trace\nas Reference Trace"
                                                 : "Saving ChB Trace\nas Reference Trace");
    for (int i = 0; i < REF_POPUP_WAITS; ++i) taskDelay(sysClkRateGet() * REF_POPUP_WAIT_MS / 1000);
    restorePopUpArea();
    return hap_OK;
}

Qzl_Happening ccdf_store_ref_q(Qzl_IntAlignStruct*, Qzl_Boolean* resp1data, Qzl_Boolean ist_ref_trace_status) {
    *resp1data = ist_ref_trace_status;
    return hap_OK;
}

Qzl_Happening ccdf_trac_ref_data_q(Qzl_IntAlignStruct*, Qzl_Float32* resp1data, Qzl_Block* resp2data) {
    Qzl_Happening hap = ccdfWindowCheck();
    if (hap == hap_OK) hap = referenceCheck();
    if (hap != hap_OK) return hap;
    CCDFReferenceSavedData_t ref{};
    ccdf_copyReference(&ref);
    *resp1data = ref.ref_data_maxdB;
    curveBlock(ref.original_saveref_buff, resp2data);
    return hap_OK;
}

Qzl_Happening ccdf_cont_c(Qzl_IntAlignStruct* subop, Qzl_Boolean par1data) {
    int c = 0;
    Qzl_Happening hap = channelOf(subop, &c);
    if (hap == hap_OK) hap = sampleCheck(c);
    if (hap != hap_OK) return hap;
    IstSafeWriteEnum(IST_sampleRefresh_select, par1data ? CONT_REFRESH : SINGLE_REFRESH, 0);
    return fpanel_sampleRefreshSelect(par1data ? CONT_REFRESH : SINGLE_REFRESH);
}

Qzl_Happening ccdf_cont_q(Qzl_IntAlignStruct* subop, Qzl_Boolean* resp1data, Qzl_GenericEnum ist_sampleRefresh_select) {
    int c = 0;
    Qzl_Happening hap = channelOf(subop, &c);
    if (hap == hap_OK) hap = sampleCheck(c);
    if (hap != hap_OK) return hap;
    *resp1data = ist_sampleRefresh_select == 1 ? 1 : 0;
    return hap_OK;
}

Qzl_Happening ccdf_count_c(Qzl_IntAlignStruct* subop, Is_Handle handle_istate, Qzl_Float64 par1data) {
    int c = 0;
    Qzl_Happening hap = channelOf(subop, &c);
    if (hap != hap_OK) return hap;
    if (!(par1data >= MIN_SAMPLES && par1data <= MAX_SAMPLES)) return hap_argOutOfRange;
    const Qzl_Float64 samples = std::trunc(par1data / MIN_SAMPLES) * MIN_SAMPLES;
    hap = sampleCheck(c);
    if (hap != hap_OK) return hap;
    IstSafeWriteFloat64(IST_sample_counts, samples, 0);
    return ccdf_sampleCounts_c(handle_istate);
}

Qzl_Happening ccdf_count_q(Qzl_IntAlignStruct* subop, Qzl_Float64* resp1data, Qzl_Float64 ist_sample_counts) {
    int c = 0;
    Qzl_Happening hap = channelOf(subop, &c);
    if (hap == hap_OK) hap = sampleCheck(c);
    if (hap != hap_OK) return hap;
    *resp1data = ist_sample_counts;
    return hap_OK;
}

Qzl_Happening ccdf_state_ref_c(Qzl_IntAlignStruct*, Qzl_Boolean ist_ref_trace_state) {
    Qzl_Happening check = expandedWindowCheck();
    if (check == hap_OK) check = referenceCheck();
    return lineState(REF_TRACE, ist_ref_trace_state, check, IST_ref_trace_state, 0);
}

Qzl_Happening ccdf_state_gauss_c(Qzl_IntAlignStruct*, Qzl_Boolean ist_gauss_trace_state) {
    return lineState(GAUSSIAN_TRACE, ist_gauss_trace_state, expandedWindowCheck(), IST_gauss_trace_state, 0);
}

Qzl_Happening ccdf_state_trace_channel_c(Qzl_IntAlignStruct* subop, Qzl_Boolean istIndexed_ccdf_chan_trace_status) {
    int c = 0;
    Qzl_Happening hap = channelOf(subop, &c);
    if (hap != hap_OK) return hap;
    Qzl_Happening check = hap_OK;
    if (!hasSensor(c)) check = HAP_HARDWARE_MISSING;
    else if (!isDorrit(c)) check = HAP_SETTINGS_CONFLICT;
    else check = expandedWindowCheck();
    return lineState(c, istIndexed_ccdf_chan_trace_status, check, IST_ccdf_chan_trace_status, c);
}

Qzl_Happening ccdf_trace_marker_c(Qzl_IntAlignStruct* subop) {
    int c = 0;
    Qzl_Happening hap = channelOf(subop, &c);
    if (hap == hap_OK && c > CHANNEL_B) hap = HAP_HARDWARE_MISSING;
    if (hap == hap_OK) hap = expandedWindowCheck();
    if (hap != hap_OK) return hap;
    return markerOnTrace(markerOf(subop), c, lineShown(c));
}

Qzl_Happening ccdf_ref_marker_c(Qzl_IntAlignStruct* subop) {
    Qzl_Happening hap = expandedWindowCheck();
    if (hap == hap_OK) hap = referenceCheck();
    if (hap != hap_OK) return hap;
    return markerOnTrace(markerOf(subop), REF_TRACE, lineShown(REF_TRACE));
}

Qzl_Happening ccdf_gauss_marker_c(Qzl_IntAlignStruct* subop) {
    const Qzl_Happening hap = expandedWindowCheck();
    if (hap != hap_OK) return hap;
    return markerOnTrace(markerOf(subop), GAUSSIAN_TRACE, lineShown(GAUSSIAN_TRACE));
}

Qzl_Happening ccdf_marker_data_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data, Qzl_Float32* resp2data) {
    const Qzl_Happening hap = ccdfWindowCheck();
    if (hap != hap_OK) return hap;
    const int m = markerOf(subop);
    *resp1data = m < 0 ? 0.0f : visibleCursors()[m].power_value.load();
    *resp2data = m < 0 ? 0.0f : visibleCursors()[m].percent_value.load();
    return hap_OK;
}

Qzl_Happening ccdf_marker_delta_q(Qzl_IntAlignStruct*, Qzl_Float32* resp1data, Qzl_Float32* resp2data) {
    const Qzl_Happening hap = ccdfWindowCheck();
    if (hap != hap_OK) return hap;
    const CCDFDataAtCursor_t* cursors = visibleCursors();
    *resp1data = cursors[1].power_value - cursors[0].power_value;
    *resp2data = std::fabs(cursors[1].percent_value - cursors[0].percent_value);
    return hap_OK;
}

Qzl_Happening ccdf_marker_posXdB_c(Qzl_IntAlignStruct* subop, Qzl_Float32 ist_ccdf_marker_posXdB) {
    Qzl_Happening hap = ccdfWindowCheck();
    if (hap != hap_OK) return hap;
    const double maximum = istReadF64(IST_CCDFtraceCtrl_scalediv, 0) * 1000.0;
    const double x = ist_ccdf_marker_posXdB;
    if (x > maximum) return HAP_PARAMETER_ERROR;
    const int m = markerOf(subop) < 0 ? 0 : markerOf(subop);
    fpanel_CCDFtraceCtrlCursorChange(m);
    const bool expanded = expandedShown();
    const double step = maximum / (expanded ? EXPANDED_PIXELS : FULL_GRAPH_PIXELS);
    const auto pixel = static_cast<int16_t>(static_cast<int>(std::trunc(x / step)) - MARKER_PIXEL_OFFSET);
    if (expanded) {
        MarkerCCDFWnd_Tag* w = marker();
        w->trace->cursors[m].position_x = pixel;
        w->moveCursorWnd(w, CCDF_KEY_LEFT, false);
    } else {
        FullGraphCCDFWnd_Tag* w = ccdfFullWindow();
        w->cursors[m].position_x = pixel;
        w->moveCursorWnd(w, CCDF_KEY_LEFT, false);
    }
    return hap_OK;
}

Qzl_Happening ccdf_marker_posY_c(Qzl_IntAlignStruct* subop, Qzl_Float32 ist_ccdf_marker_posY) {
    Qzl_Happening hap = ccdfWindowCheck();
    if (hap != hap_OK) return hap;
    if (ist_ccdf_marker_posY < 0.0f || ist_ccdf_marker_posY > MAX_PERCENT) return HAP_PARAMETER_ERROR;
    const int m = markerOf(subop) < 0 ? 0 : markerOf(subop);
    fpanel_CCDFtraceCtrlCursorChange(m);
    const auto cursor = m == 1 ? CURSOR_2 : CURSOR_1;
    if (expandedShown()) marker()->FindPlacePosX(marker(), ist_ccdf_marker_posY, cursor);
    else ccdfFullWindow()->FindPlacePosX(ccdfFullWindow(), ist_ccdf_marker_posY, cursor);
    return hap_OK;
}

Qzl_Happening ccdf_trace_power_avg_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data) {
    return tracePower(subop, TRACE_AVERAGE, resp1data);
}
Qzl_Happening ccdf_trace_power_peak_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data) {
    return tracePower(subop, TRACE_PEAK, resp1data);
}
Qzl_Happening ccdf_trace_power_peakavg_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data) {
    return tracePower(subop, TRACE_PEAK_TO_AVERAGE, resp1data);
}

Qzl_Happening ccdf_ref_power_avg_q(Qzl_IntAlignStruct*, Qzl_Float32* resp1data) {
    return refPower(&CCDFReferenceSavedData_t::ref_data_avg, resp1data);
}
Qzl_Happening ccdf_ref_power_peak_q(Qzl_IntAlignStruct*, Qzl_Float32* resp1data) {
    return refPower(&CCDFReferenceSavedData_t::ref_data_peak, resp1data);
}
Qzl_Happening ccdf_ref_power_peakavg_q(Qzl_IntAlignStruct*, Qzl_Float32* resp1data) {
    return refPower(&CCDFReferenceSavedData_t::ref_data_pkavg, resp1data);
}
