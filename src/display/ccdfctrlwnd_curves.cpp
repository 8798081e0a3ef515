// The two comparison curves of the CCDF graphs: the Gaussian curve (the
// CCDF of a noise-like signal) and the reference, a channel's CCDF saved
// earlier and redrawn against the present span, relative to its own
// average power.
#include <cmath>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/ccdfctrlwnd_parts.h"
#include "src/vrex_tabs/istate_table.h"

void ccdf_gaussCurve(int points) {
    CcdfWindowsState& shared = ccdfWindows();
    const CcdfLock lock(shared.ccdfgraphSem_gauss);
    const double step = double(shared.maxdB.load() / float(points));
    for (int i = 0; i < points; ++i) {
        const double x = i * step / 10.0;
        const double p = 100.0 * std::exp(-std::pow(10.0, x));
        shared.original_data_gauss[i] = float(p);
        const float percent = shared.original_data_gauss[i];
        shared.plot_data_gauss[i] = percent != 0.0f ? ccdf_height(percent, points) : 0;
    }
}

void ccdf_referenceCurve(int points) {
    CcdfWindowsState& shared = ccdfWindows();
    std::vector<float> xs(CCDF_REF_POINTS), xi(points);
    const CcdfLock lock(shared.ccdfgraphSem_ref);
    if (ccdfMeasurement.dbmToWatts == nullptr || ccdfMeasurement.interpolate == nullptr) return;
    const auto avgW = float(ccdfMeasurement.dbmToWatts(shared.SavedRefData.ref_data_avg));
    const auto pkW = float(ccdfMeasurement.dbmToWatts(shared.SavedRefData.ref_data_peak));
    for (float& v : shared.original_data_ref) v = 0.0f;
    float d = 0.0f;
    for (float& x : xs) {
        x = std::pow(10.0f, d / 10.0f) * avgW;
        d += shared.SavedRefData.ref_data_maxdB / 500.0f;
    }
    d = 0.0f;
    const float span = shared.maxdB.load();
    for (float& x : xi) {
        x = std::pow(10.0f, d / 10.0f) * avgW;
        d += span / float(points);
    }
    int last = -1;
    for (int i = 0; i < points; ++i)
        if (xi[i] < pkW) last = i;
    // The saved grid must rise for the interpolation: a save always has a
    // span and an average above zero.
    if (last >= 0 && shared.SavedRefData.ref_data_maxdB > 0.0f && avgW > 0.0f)
        ccdfMeasurement.interpolate(xs.data(), shared.SavedRefData.original_saveref_buff, CCDF_REF_POINTS, xi.data(),
                                    last + 1, shared.original_data_ref);
    for (int i = last + 1; i < points; ++i) shared.original_data_ref[i] = 0.0f;
    for (int i = 0; i < points; ++i)
        shared.plot_data_ref[i] =
            shared.original_data_ref[i] != 0.0f ? ccdf_height(shared.original_data_ref[i], points) : 0;
}

// The trace and table are fetched before the lock: the controller does not
// wait here, but it takes its own data lock.  The record is written whole
// under ccdfgraphSem_ref, so a resampling in DISP never sees half a save.
bool ccdf_saveReference(channel_t channel) {
    CcdfWindowsState& shared = ccdfWindows();
    const float span = shared.maxdB.load();
    std::vector<float> trace(CCDF_REF_POINTS);
    resultsTable_t table{};
    if (!ccdf_trace(channel, false, trace.data(), CCDF_REF_POINTS, span)) return false;
    if (!ccdf_table(channel, false, &table)) return false;
    {
        const CcdfLock lock(shared.ccdfgraphSem_ref);
        for (int i = 0; i < CCDF_REF_POINTS; ++i) shared.SavedRefData.original_saveref_buff[i] = trace[i];
        shared.SavedRefData.ref_data_peak = table.peakPower;
        shared.SavedRefData.ref_data_avg = table.avePowerDbm;
        shared.SavedRefData.ref_data_pkavg = table.peakPowerDb;
        shared.SavedRefData.ref_data_Msamplecounts = uint32_t(std::trunc(double(table.sampleCount) / 1000000.0));
        shared.SavedRefData.ref_data_maxdB = span;
    }
    shared.update_ref_trace = 1;
    IstSafeWriteBool(IST_ref_trace_status, 1, 0);
    return true;
}

void ccdf_copyReference(CCDFReferenceSavedData_t* out) {
    const CcdfLock lock(ccdfWindows().ccdfgraphSem_ref);
    *out = ccdfWindows().SavedRefData;
}
