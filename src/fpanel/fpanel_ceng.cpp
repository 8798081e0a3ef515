// The command-engine callbacks of the front panel's own function codes.
#include "src/fpanel/fpanel_ceng.h"

#include <cstdio>

#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/tracectrlwnd.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/calculate.h"
#include "src/meas/ccdf_ctrl.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/usb_sensor_link.h"
#include "src/meas/window.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

// Watt entries below this are stored as exactly zero by linear_editing.
constexpr Qzl_Float64 SMALLEST_WATT_ENTRY = 1e-21;
constexpr std::size_t USB_COMMAND_SIZE = 1024;

// Suffixes count from 1 and indices from 0, so suffix 2 gives index 1. Without a suffix structure
// the index is 0. A suffix of 0 would give -1, which is why callers check the range before
// indexing.
int firstSubop(const Qzl_IntAlignStruct* subop) { return subop != nullptr ? subop->levelValues[0] - 1 : 0; }

// Gives null for an index out of range as well as for a window table or record that does not
// exist, so callers need just one test.
window_tag* windowRecord(int w) {
    return calculate != nullptr && w >= 0 && w < NUMBER_OF_WINDOWS ? calculate->windows[w] : nullptr;
}

bool validChannel(int c) { return c >= 0 && c < NUMBER_OF_CHANNELS; }

void fdoTableOnOff(channel_t c) {
    if (fdoTable != nullptr) fdoTable->tableOnOff(c);
}

// Shared by the eight gate callbacks below. Any state other than ON counts as OFF, and the result
// is OK whatever the toggle does.
Qzl_Happening perpetual(channel_t c, GateNo_t gate, Qzl_GenericEnum state) {
    fpanel_perpetualGatingToggle(c, gate, state == ON ? ON : OFF);
    return hap_OK;
}

// The feed modes after a new one: peak-to-average is set and cleared on both
// feeds of a two-feed window together.
void pairPeakToAverage(int window, int feed, Qzl_GenericEnum mode) {
    // Only functions above the single-feed ones have a second feed to keep in step; a window
    // without a record is left alone too.
    const window_tag* w = windowRecord(window);
    if (w == nullptr || w->measurementFunction <= END_SINGLE_FUNCTIONS) return;
    // Feed 0 pairs with 1 and 1 with 0. The stored modes lie two to a window, so window 1 with
    // other feed 1 is index 3.
    const int other = (feed + 1) % 2;
    const Qzl_GenericEnum otherMode = istReadEnum(IST_calc_measMode, window * 2 + other, AVERAGE);
    // Covers both directions. If the new mode is peak-to-average, the other feed joins it; if the
    // other feed was peak-to-average and the new mode is average, the other goes to average as
    // well. When neither is, the two feeds may differ and nothing is written.
    if (mode == PEAK_TO_AVERAGE || otherMode == PEAK_TO_AVERAGE)
        IstSafeWriteEnum(IST_calc_measMode, mode, window * 2 + other);
}

}  // namespace

void presetRequest_c() {}

void linear_editing(Qzl_Float64 value, Is_Handle) {
    // The comparison is strict, so an entry of exactly the smallest value stays, while negative
    // values become zero too. Larger entries are not written again.
    if (value < SMALLEST_WATT_ENTRY) IstSafeWriteFloat64(IST_linear_editing_value, 0.0, 0);
}

void tableOnOffChA() {
    if (cfTable != nullptr) cfTable->tableOnOff(CHANNEL_A);
}
void tableOnOffChB() {
    if (cfTable != nullptr) cfTable->tableOnOff(CHANNEL_B);
}
void FDOTableOnOffChA() { fdoTableOnOff(CHANNEL_A); }
void FDOTableOnOffChB() { fdoTableOnOff(CHANNEL_B); }
void FDOTableOnOffChC() { fdoTableOnOff(CHANNEL_C); }
void FDOTableOnOffChD() { fdoTableOnOff(CHANNEL_D); }

// The window's units hold the remote unit too (dBm, dBuW, dBW ...): a
// logarithmic key keeps a logarithmic unit the window has, so that a
// remote dB unit is not lost to dBm.
void fpUnits(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_GenericEnum units) {
    const int window = firstSubop(subop);
    switch (units) {
        case FP_DBM:
        case FP_DB:
            if (istReadEnum(IST_meas_units, window, DBM) == WATTS) IstSafeWriteEnum(IST_meas_units, DBM, window);
            break;
        case FP_WATTS:
        case FP_PERCENT: IstSafeWriteEnum(IST_meas_units, WATTS, window); break;
        default: handle_assert_error("fpUnits: units", __FILE__, __LINE__);
    }
}

void FDOUnits(Qzl_IntAlignStruct*, Is_Handle, Qzl_GenericEnum unit) { IstSafeWriteEnum(IST_FDO_OffsetUnit, unit, 0); }

// The old mode is the one the window record still holds: it takes the new
// modes only when told of the change at the end.
void measMode_c(Is_Handle, Qzl_GenericEnum mode, Qzl_IntAlignStruct* subop) {
    const int window = firstSubop(subop);
    const int feed = subop != nullptr ? subop->levelValues[1] - 1 : 0;
    // The second suffix level picks the feed, 1 or 2. Anything else ends here, before a mode is
    // written or the window record is told.
    if (feed < 0 || feed > 1) return;
    pairPeakToAverage(window, feed, mode);
    const window_t active = fpWindows.active_window;
    window_tag* record = windowRecord(active);
    // Must be read before measModeChange below, or the old and new modes would be the same and the
    // units check would see no change. Average stands in when there is no record.
    const measMode_t old = record != nullptr ? record->feed[feed].measMode : AVERAGE;
    fpanel_checkForUnitsChange(active, measMode_t(mode), old);
    if (record != nullptr) record->measModeChange(record);
}

// The hold value is stored first and the window record told afterwards, so the record's handler
// can already read the new value. Without a record the value is still stored.
void measHold_c(Is_Handle, Qzl_GenericEnum value, Qzl_IntAlignStruct* subop) {
    const int window = firstSubop(subop);
    IstSafeWriteEnum(IST_meas_hold, value, window);
    if (window_tag* w = windowRecord(window)) w->measHoldChange(w);
}

Qzl_Happening filterMode_c(Qzl_IntAlignStruct* subop, Is_Handle is, Qzl_GenericEnum mode, Qzl_GenericEnum speed) {
    const int channel = firstSubop(subop);
    pell_printf("filter Mode C: channel: %i\n", channel);
    // Checked before any write, so a bad channel suffix leaves the filter settings untouched.
    if (!validChannel(channel)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    // Automatic and manual both switch averaging on and differ only in the automatic-count flag,
    // which is 1 for the first and 0 for the second.
    if (mode == FILTER_AUTO || mode == FILTER_MAN) {
        const Qzl_Boolean autoCount = mode == FILTER_AUTO;
        IstSafeWriteBool(IST_sense_average_count_auto, autoCount, channel);
        IstSafeWriteBool(IST_sense_average_state, 1, channel);
        Qzl_Happening hap = sense_average_count_auto(subop, autoCount, is, speed);
        pell_printf("Filter mode 1\n");
        // The second handler runs only if the first succeeded, so the caller gets the first
        // failure. The two stored values written above are not taken back in that case.
        if (hap == hap_OK) {
            hap = sense_average_state(subop, is, autoCount, speed);
            pell_printf("Filter mode 2\n");
        }
        return hap;
    }
    if (mode == FILTER_OFF) {
        // Read, not written: switching the filter off keeps the stored choice between automatic
        // and manual count.
        const Qzl_Boolean autoCount = istReadBool(IST_sense_average_count_auto, channel);
        IstSafeWriteBool(IST_sense_average_state, 0, channel);
        const Qzl_Happening hap = sense_average_state(subop, is, autoCount, speed);
        pell_printf("Filter mode 3\n");
        return hap;
    }
    handle_assert_error("filterMode_c: mode", __FILE__, __LINE__);
    return HAP_SETTINGS_CONFLICT;
}

Qzl_Happening rangeSetting_c(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_GenericEnum range, Qzl_GenericEnum) {
    const int channel = firstSubop(subop);
    if (!validChannel(channel)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    const Channel* ch = channels[channel];
    // Only sensors of this series take the range as a command. For others, or with no sensor on
    // the channel, the request succeeds without doing anything.
    if (ch == nullptr || ch->sensor == nullptr || ch->sensor->type.series != Y_SERIES) return hap_OK;
    char command[USB_COMMAND_SIZE];
    switch (range) {
        case RANGE_AUTO: std::snprintf(command, sizeof command, "%s ON", "SENS:POW:AC:RANG:AUTO"); break;
        case RANGE_LOWER:
        // The sensor's range number is one less than the enum value, so the enum's order and
        // numbering are part of the command.
        case RANGE_UPPER: std::snprintf(command, sizeof command, "%s %d", "SENS:POW:AC:RANG", int(range) - 1); break;
        default: handle_assert_error("rangeSetting_c: range", __FILE__, __LINE__); return HAP_SETTINGS_CONFLICT;
    }
    return scpi_usb_sensor_send(channel, command, 0);
}

Qzl_Happening traceFeed_c(Qzl_IntAlignStruct* subop, Qzl_GenericEnum feed) {
    const int window = firstSubop(subop);
    // A window or feed outside the accepted ranges is ignored and still reported as OK. The check
    // also keeps the two casts below within range.
    if (window < 0 || window > 1 || feed < TRACE_FEED_CHA || feed > TRACE_FEED_CHD) return hap_OK;
    fpanel_traceFeedChange(window_t(window), traceFeed_t(feed));
    return hap_OK;
}

// The gate number (1 to 4) stored, and the tags window or else the
// trace-control window shows that gate.
Qzl_Happening traceCtrl_gateNoEnum_c(Is_Handle, Qzl_GenericEnum gate) {
    const int number = int(gate) + 1;
    // Stored even when there is no display, so the gate choice does not depend on a window being
    // open.
    IstSafeWriteUint8(IST_traceCtrl_gateNo, Qzl_UInt8(number), 0);
    if (display == nullptr) return hap_OK;
    // When both windows are visible, only the tags window is told.
    if (display->tagsWnd != nullptr && display->tagsWnd->isVisible) tagsWnd_changeGate(display->tagsWnd, number);
    else if (display->gtcsWnd != nullptr && display->gtcsWnd->isVisible) gtcsWnd_changeGate(display->gtcsWnd, number);
    return hap_OK;
}

// The tags window's editing mode and active cursor follow the stored ones.
Qzl_Happening traceCtrl_editingMode_c(Qzl_GenericEnum mode) {
    // Any mode other than trigger delay is taken as cursor mode.
    if (display != nullptr) tagsWnd_changeMode(display->tagsWnd, mode == TRIG_DELAY_MODE ? TRIG_DELAY_MODE : CURSOR_MODE);
    return hap_OK;
}
Qzl_Happening traceCtrl_cursorNo_c(Qzl_GenericEnum cursor) {
    ScreenWndInst_t* s = display != nullptr ? display->tagsWnd : nullptr;
    // Any value other than the second cursor selects the first. The window's own function pointer
    // does the change, so a window without one is skipped.
    if (s != nullptr && s->changeCursor != nullptr) s->changeCursor(s, cursor == CURSOR_2 ? CURSOR_2 : CURSOR_1);
    return hap_OK;
}
// The CCDF graphs' active cursor follows the marker number.
Qzl_Happening CCDFtraceCtrl_cursorNo_c(Qzl_GenericEnum cursor) {
    if (display == nullptr) return hap_OK;
    // Both CCDF screens are told whether visible or not, each skipped if it is missing or has no
    // cursor function. Unlike in the tags window, the number is passed on unchanged.
    for (ScreenWndInst_t* s : {display->ccdfMarkerScreen, display->ccdfFullScreen})
        if (s != nullptr && s->changeCursor != nullptr) s->changeCursor(s, int(cursor));
    return hap_OK;
}

Qzl_Happening ccdf_sampleCounts_c(Is_Handle) {
    // The count is stored as a floating-point number; the cast drops any fraction, so 1000.9
    // becomes 1000.
    const auto samples = static_cast<uint64_t>(istReadF64(IST_sample_counts, 0));
    // One stored sample count serves both channels, and a channel without CCDF statistics is
    // passed over.
    for (channel_t c : {CHANNEL_A, CHANNEL_B})
        if (channels[c] != nullptr && channels[c]->ccdf != nullptr) channels[c]->ccdf->setSampleSize(samples);
    return hap_OK;
}

Qzl_Happening sampleRefresh_select_c(Qzl_GenericEnum select) {
    return fpanel_sampleRefreshSelect(SampleRefresh_t(select));
}

// One callback for each pair of channel and gate, because the callback receives only the new state
// and the pair has to be fixed in the function itself.
Qzl_Happening perpetualGatingToggleOneChA_c(Qzl_GenericEnum s) { return perpetual(CHANNEL_A, GATE_1, s); }
Qzl_Happening perpetualGatingToggleTwoChA_c(Qzl_GenericEnum s) { return perpetual(CHANNEL_A, GATE_2, s); }
Qzl_Happening perpetualGatingToggleThreeChA_c(Qzl_GenericEnum s) { return perpetual(CHANNEL_A, GATE_3, s); }
Qzl_Happening perpetualGatingToggleFourChA_c(Qzl_GenericEnum s) { return perpetual(CHANNEL_A, GATE_4, s); }
Qzl_Happening perpetualGatingToggleOneChB_c(Qzl_GenericEnum s) { return perpetual(CHANNEL_B, GATE_1, s); }
Qzl_Happening perpetualGatingToggleTwoChB_c(Qzl_GenericEnum s) { return perpetual(CHANNEL_B, GATE_2, s); }
Qzl_Happening perpetualGatingToggleThreeChB_c(Qzl_GenericEnum s) { return perpetual(CHANNEL_B, GATE_3, s); }
Qzl_Happening perpetualGatingToggleFourChB_c(Qzl_GenericEnum s) { return perpetual(CHANNEL_B, GATE_4, s); }

void fpanel_warmStartToggle(Qzl_Boolean warm) { display_warmStartToggle(warm); }

Qzl_Happening warmStartToggle_c(Is_Handle, Qzl_Boolean warm, Qzl_IntAlignStruct*) {
    fpanel_warmStartToggle(warm);
    return hap_OK;
}
