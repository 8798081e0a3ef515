/*
 * Writes the figures beside the CCDF graphs: a cursor's level and probability are derived from its
 * column, and the statistics and elapsed fields are filled from a channel's live table, the saved
 * reference or dashes.
 */
#include "src/display/ccdfctrlwnd_refresh.h"

#include <cstdio>
#include <initializer_list>

#include "src/meas/ccdf_ctrl.h"

namespace {

void text(Item item, const char* format, double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, v);
    velloch_reDrawText(item, buffer);
}

void millions(Item item, int count) {
    char text[24];
    std::snprintf(text, sizeof text, "%5iM", count);
    velloch_reDrawText(item, text);
}

void dashes(std::initializer_list<Item> items) {
    for (Item i : items) velloch_reDrawText(i, "---");
}

}  // namespace

// Cursor columns start at -3, so column + 3 is both the index into percent and the number of steps
// from 0 dB. With maxdB 20, 200 points and column 47 the level is 20 / 200 * 50 = 5.00 dB.
void ccdf_cursorReadout(CCDFDataAtCursor_t& d, const float* percent, int column, int points) {
    d.power_value = ccdfWindows().maxdB.load() / float(points) * float(column + 3);
    d.percent_value = percent[column + 3];
    text(d.power, "%.2fdB", d.power_value);
    text(d.percent, "%.4f%%", d.percent_value);
}

void ccdf_statistics(CCDFDataBtwnCursors_t& b, Item elapsed, Cursor_t cursor, Cursor_t active, int code,
                     bool isActive) {
    const CCDFReferenceSavedData_t& saved = ccdfWindows().SavedRefData;
    if (isActive) {
        const channel_t c = code == CHANNEL_B ? CHANNEL_B : CHANNEL_A;
        resultsTable_t t{};
        // Asked with wait false; when no table comes back, dashes replace the old figures.
        if (ccdf_table(c, false, &t)) {
            text(b.avg, "%.2fdBm", t.avePowerDbm);
            text(b.pk, "%.2fdBm", t.peakPower);
            text(b.pkAvg, "%.2fdB", t.peakPowerDb);
            // Integer division drops the remainder, so 2,999,999 samples show as 2M.
            millions(elapsed, int(uint32_t(t.sampleCount / 1000000)));
        } else {
            dashes({b.avg, b.pk, b.pkAvg, elapsed});
        }
    } else if (cursor != active) {
        // Another cursor's refresh leaves the active cursor's statistics.
    } else if (code == CCDF_STATS_REF) {
        text(b.avg, "%.2fdBm", saved.ref_data_avg);
        text(b.pk, "%.2fdBm", saved.ref_data_peak);
        text(b.pkAvg, "%.2fdB", saved.ref_data_pkavg);
        millions(elapsed, int(saved.ref_data_Msamplecounts));
    } else if (code == CCDF_STATS_GAUSS) {
        dashes({b.avg, b.pk, b.pkAvg, elapsed});
    }
}
