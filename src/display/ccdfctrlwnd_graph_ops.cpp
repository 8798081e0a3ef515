/*
 * Puts CCDF levels, probabilities and statistics on the screen as text, and picks the shared
 * buffer of pixel heights that belongs to a trace. A window's updateTrace calls ccdf_cursorReadout
 * for a cursor's own values, then ccdf_statistics for those of the trace under the active cursor.
 * The display state comes from the ccdfWindows() record, which is read here without taking a lock,
 * so the caller has to hold ccdfWindowsSem.
 */
#include "src/display/ccdfctrlwnd_graph_ops.h"

#include <cstdio>
#include <initializer_list>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/meas/ccdf_ctrl.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

void millions(Item item, int count) {
    char text[24];
    std::snprintf(text, sizeof text, "%5iM", count);
    velloch_reDrawText(item, text);
}

}  // namespace

void ccdf_text(Item item, const char* format, double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, v);
    velloch_reDrawText(item, buffer);
}

void ccdf_dashes(std::initializer_list<Item> items) {
    for (Item i : items) velloch_reDrawText(i, "---");
}

// Hands out the shared buffer itself, not a copy. NO_TRACE also ends at the Gaussian heights,
// which is how a cursor without a trace can still be moved.
const int32_t* ccdf_heightsOf(CCDFTrace_t t) {
    CcdfWindowsState& shared = ccdfWindows();
    switch (t) {
    case CHANNEL_A_TRACE: return shared.plot_data_buff;
    case CHANNEL_B_TRACE: return shared.plot_data_buff_B;
    case REF_TRACE: return shared.plot_data_ref;
    default: return shared.plot_data_gauss;
    }
}

void ccdf_statisticsLabels(CCDFDataBtwnCursors_t& b, const char* avg, const char* pk, const char* pkAvg) {
    velloch_reDrawText(b.AvgLabel, avg);
    velloch_reDrawText(b.pkLabel, pk);
    velloch_reDrawText(b.pkAvgLabel, pkAvg);
}

void ccdf_restoreMeasurementWindows() {
    display_restoreMeasurementWindows();
    restore_previous_window_type();
    IstSafeWriteBool(IST_ccdf_chan_trace_status, 0, 0);
    IstSafeWriteBool(IST_ccdf_chan_trace_status, 0, 1);
}

void ccdf_cursorReadout(CCDFDataAtCursor_t& d, const float* percent, int column, int points) {
    // Column -3 stands for the curve's first point, so a column must not lie below it. With maxdB
    // 50 and 200 points, column 97 gives 50 / 200 * 100 = 25dB and reads percent[100].
    d.power_value = ccdfWindows().maxdB.load() / float(points) * float(column + 3);
    d.percent_value = percent[column + 3];
    ccdf_text(d.power, "%.2fdB", d.power_value);
    ccdf_text(d.percent, "%.4f%%", d.percent_value);
}

void ccdf_statistics(CCDFDataBtwnCursors_t& b, Item elapsed, Cursor_t cursor, Cursor_t active, int code,
                     bool isActive) {
    const CCDFReferenceSavedData_t& saved = ccdfWindows().SavedRefData;
    if (isActive) {
        const channel_t c = code == CHANNEL_B ? CHANNEL_B : CHANNEL_A;
        resultsTable_t t{};
        if (ccdf_table(c, false, &t)) {
            ccdf_text(b.avg, "%.2fdBm", t.avePowerDbm);
            ccdf_text(b.pk, "%.2fdBm", t.peakPower);
            ccdf_text(b.pkAvg, "%.2fdB", t.peakPowerDb);
            // Whole millions, rounded down: 2,700,000 samples show as 2M. The saved reference's
            // count is drawn undivided.
            millions(elapsed, int(uint32_t(t.sampleCount / 1000000)));
        } else {
            ccdf_dashes({b.avg, b.pk, b.pkAvg, elapsed});
        }
    } else if (cursor != active) {
        // Another cursor's refresh leaves the active cursor's statistics.
    } else if (code == CCDF_STATS_REF) {
        ccdf_text(b.avg, "%.2fdBm", saved.ref_data_avg);
        ccdf_text(b.pk, "%.2fdBm", saved.ref_data_peak);
        ccdf_text(b.pkAvg, "%.2fdB", saved.ref_data_pkavg);
        millions(elapsed, int(saved.ref_data_Msamplecounts));
    } else if (code == CCDF_STATS_GAUSS) {
        ccdf_dashes({b.avg, b.pk, b.pkAvg, elapsed});
    }
}
