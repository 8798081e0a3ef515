// The detector function of a channel (average only, or the peak path), the
// video bandwidth of its acquisition and the video averaging of its peak
// acquisition; and the words settings are sent to a USB sensor with.  The
// channel task applies bandwidth and averaging; its peak control data says
// what it applied, and a refused setting goes back to that.
#include <cstdio>
#include <cstring>

#include "include/ist_safe_write.h"
#include "qzl/core/scpi_status.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/meas/usb_sensor_link.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/measure_sequence.h"
#include "src/scpi/measure_support.h"
#include "src/scpi/panel_services.h"
#include "src/scpi/scpi_settings.h"
#include "src/scpi/trigger_support.h"
#include "src/scpi/usb_words.h"
#include "src/qzl/qzl_manager.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "src/fpanel/fpanel_refresh.h"

namespace {

// Kept in ascending order: roundedCount takes the first entry not below the asked count, so an
// entry out of order would give a wrong rounding.
constexpr Qzl_UInt16 averagingCounts[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
constexpr float LONGEST_FILTERED_CAPTURE_SECS = 0.2f;  // a triggered capture this long takes no filter
constexpr int TRACE_WINDOWS = 2;
constexpr int FEEDS = 2;

// Stores the index before testing it, so a caller can still log the refused number; nothing may be
// looked up with it when the result is false.
bool checkedChannel(const Qzl_IntAlignStruct* subop, int* c) {
    *c = scpi_suffixIndex(subop);
    if (scpi_isChannel(*c)) return true;
    vantor1_printf(logLevelDebug, "INVALID channel number!!!! Channel num: %i\n", *c);
    return false;
}

// Points into the channel's own sensor record, so the result is null without a channel or sensor
// and must not be kept once that record may change.
const sensor_t* sensorOf(int c) {
    const Channel* ch = scpi_channel(c);
    return ch != nullptr && ch->sensor != nullptr ? &ch->sensor->type : nullptr;
}

// Two cases count as no sensor: the record is absent, or it is there with the series NO_SENSOR.
bool noSensor(int c) { return sensorOf(c) == nullptr || sensorOf(c)->series == NO_SENSOR; }

// The series is compared as well as the type, so an equal type number in another series does not
// match.
bool isType(int c, sensor_type_t type) {
    const sensor_t* s = sensorOf(c);
    return s != nullptr && s->series == T_SERIES && s->type == type;
}

bool isPeakSensor(int c) { return isType(c, DORRIT) || isType(c, WEXEL); }

// Bandwidth and averaging need a peak sensor measuring in peak mode.
Qzl_Happening peakChannelCheck(int c) {
    // This test must stay first: it holds only where a channel and a sensor record exist, which is
    // what lets the next line use scpi_channel(c) without a null test.
    if (!isPeakSensor(c)) return HAP_HARDWARE_MISSING;
    if (scpi_channel(c)->mode == CW_MODE) return HAP_SETTINGS_CONFLICT;
    return hap_OK;
}

bool signalTriggered(int c) { return scpi_isRealTrigSource(trigger_getTriggerSource(channel_t(c))); }

// Waits for the channel task, so the state items it is to act on have to be written before this
// call.
void post(int c) { scpi_sendEventToChannelAndWait(scpi_channel(c), TRIGGER_PARAM_EVENT); }

// ---- detector function ---------------------------------------------------------------------------

Qzl_Happening detectorChecks(int c, Qzl_GenericEnum mode) {
    // The order of the tests decides the answer. A dorrit knows the peak path alone, so any other
    // function is missing hardware; an absent sensor is reported next; a peak request to another
    // sensor is a conflict of settings.
    if (isType(c, DORRIT) && mode != SENS_PEAK) return HAP_HARDWARE_MISSING;
    if (noSensor(c)) return HAP_HARDWARE_MISSING;
    if (mode == SENS_PEAK && !isPeakSensor(c)) return HAP_SETTINGS_CONFLICT;
    // The channel can be used here without a null test because noSensor has already turned away a
    // channel without a record.
    if (scpi_channel(c)->speed != NORMAL_SPEED) return HAP_SETTINGS_CONFLICT;
    return hap_OK;
}

Qzl_Happening usbDetector(int c, Qzl_GenericEnum mode) {
    // A USB sensor is taken to average only. The peak path is refused here, before anything is
    // sent.
    if (mode != SENS_CW) return HAP_SETTINGS_CONFLICT;
    char text[48];
    std::snprintf(text, sizeof text, "%s %s", "SENS:DET:FUNC", scpi_usb_eval_sensor_mode(mode));
    Qzl_Happening hap = scpi_usb_sensor_send(c, text, 0);
    // Written only once the sensor has accepted the command, so after a failed exchange the item
    // still shows the former function.
    if (hap == hap_OK) IstSafeWriteEnum(IST_sense_sensorMode, mode, c);
    return hap;
}

// Average only: the channel runs free, without video averaging or trace,
// and every window feed it gives measures the average.
Qzl_Happening toAverage(int c, Is_Handle handle) {
    // Only a channel triggered by a signal is moved to free run; other trigger sources keep their
    // acquisition mode.
    if (signalTriggered(c)) trigger_acquisitionModeChange(channel_t(c), ACQ_FREE_RUN);
    scpi_videoAvgState(channel_t(c), 0);
    scpi_traceState(channel_t(c), false);
    Qzl_Happening hap = hap_OK;
    char expr[32];
    std::snprintf(expr, sizeof expr, "%s", scpi_getFeedExpr(AVERAGE, 0));
    for (int w = UPPER_WINDOW; w <= LOWER_BOTTOM_WINDOW; ++w) {
        for (int f = 0; f < FEEDS; ++f) {
            const feedData_t feed = scpi_windowFeed(window_t(w), windowFeed_t(f));
            // Feeds of other channels, and those already measuring the average, are left alone, so
            // a window showing both channels changes only its own part.
            if (int(feed.channel) != c || feed.measMode == AVERAGE) continue;
            Qzl_IntAlignStruct levels[2] = {};
            // Window and feed are counted from 0 here but are header suffixes, counted from 1, in
            // the handler: the second feed, f = 1, is passed as 2.
            levels[0].levelValues[0] = Qzl_Int16(w + 1);
            levels[1].levelValues[0] = Qzl_Int16(f + 1);
            // The feed is changed through the handler of its own command, with the global state
            // handle standing in when the caller has none.
            hap = calc_feed_c(levels, handle != nullptr ? handle : istateHandle, expr);
        }
    }
    // A trace needs the peak path, so the trace windows fed by this channel are taken down; those
    // of the other channel stay.
    for (int w = 0; w < TRACE_WINDOWS; ++w)
        if (int(fpWindows.traceFeed[w]) == c) display_removeTraceWindow(w);
    return hap;
}

Qzl_Happening toNormal(int c, Is_Handle handle, Qzl_IntAlignStruct* subop) {
    // Duty cycle correction and the peak path exclude each other. The item must be cleared before
    // the call below, which reads it again: were it still on, SENS_PEAK would make that handler
    // answer HAP_SETTINGS_CONFLICT.
    IstSafeWriteBool(IST_sense_corr_dcycle_state, 0, c);
    const Qzl_GenericEnum speed = istReadEnum(IST_sense_speed, c);
    return sense_corr_dcycle_state_c(handle, speed, SENS_PEAK, subop);
}

// ---- video bandwidth and averaging -------------------------------------------------------------

void restoreBandwidth(int c) { IstSafeWriteEnum(IST_sense_videoBW, scpi_channel(c)->peakData.videoBW_selected, c); }

// The count rounded up to a power of two, or down when the front panel steps
// it down.
Qzl_UInt16 roundedCount(Qzl_UInt16 count, bool stepDown) {
    // Examples: 100 becomes 128, or 64 when stepping down; 64 stays 64. A count of 0 becomes 1 in
    // both directions, since the first entry has none below it.
    for (size_t i = 0; i < std::size(averagingCounts); ++i) {
        if (averagingCounts[i] == count) return count;
        if (averagingCounts[i] > count) return stepDown && i > 0 ? averagingCounts[i - 1] : averagingCounts[i];
    }
    // Reached only by a count above 256, which is handed back as it came.
    return count;
}

}  // namespace

// ---- words for USB sensors ----------------------------------------------------------------------

const char* scpi_usb_eval_se_datatype(Se_DataType type) {
    // The word for a setting: whatever is neither minimum nor maximum is sent as DEF, so a caller
    // with a number must format it itself, as usbValue does.
    return type == SE_DATA_MIN ? "MIN" : type == SE_DATA_MAX ? "MAX" : "DEF";
}
const char* scpi_usb_eval_se_datatype_query(Se_DataType type) {
    // The leading space belongs to the word because it is put straight after the question mark:
    // "SENS:CORR:DCYC?" turns into "SENS:CORR:DCYC? MIN", and with the empty word it stays a plain
    // query.
    return type == SE_DATA_MIN ? " MIN" : type == SE_DATA_MAX ? " MAX" : "";
}
const char* scpi_usb_eval_sensor_mode(Qzl_GenericEnum mode) { return mode == SENS_PEAK ? "NORM" : "AVER"; }
const char* scpi_usb_eval_measurement_speed(Qzl_GenericEnum speed) {
    // Speeds other than 1 and 2 are sent as NORM.
    switch (speed) {
        case 1: return "DOUB";
        case 2: return "FAST";
        default: return "NORM";
    }
}

// ---- [SENSe[n]]:DETector:FUNCtion ----------------------------------------------------------------

Qzl_Happening sense_sensorMode_c(Qzl_GenericEnum par1data, Is_Handle handle_istate, Qzl_IntAlignStruct* subop) {
    // Changes the function in a fixed order: checks, then what the new function excludes, then the
    // state items, then the panel, and the channel task last. An early refusal therefore leaves
    // every setting as it was.
    int c = 0;
    const bool valid = checkedChannel(subop, &c);
    vantor1_printf(logLevelDebug, "Sensor Mode C: chan_num: %i, otherChan: %i\n", c, c == CHANNEL_A ? 1 : 0);
    if (!valid) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    Qzl_Happening hap = detectorChecks(c, par1data);
    if (hap != hap_OK) return hap;
    // Comes before the test for an unchanged function, so a USB sensor is sent the command even if
    // the stored item already agrees.
    if (scpi_hasUsbSensor(c)) return usbDetector(c, par1data);
    // Repeating the present function has no side effects: trigger mode, feeds and traces stay, and
    // the channel task is not disturbed.
    if (istReadEnum(IST_sense_sensorMode, c) == par1data) return hap_OK;
    hap = par1data == SENS_CW ? toAverage(c, handle_istate) : toNormal(c, handle_istate, subop);
    IstSafeWriteEnum(IST_sense_sensorMode, par1data, c);
    // Of the sensors the checks let through, the wexel alone can have either function, so its last
    // choice is kept in an item of its own.
    if (isType(c, WEXEL)) IstSafeWriteEnum(IST_sense_lastWexelMode, par1data, c);
    infoWindowUpdate(IST_sense_sensorMode);
    infoWindowUpdate(IST_calc_measMode);
    // Sent after both mode items are written, and whatever hap holds: the result of the switch
    // only goes back to the caller.
    scpi_sendEventToChannelAndWait(scpi_channel(c), MODE_CHANGE_EVENT);
    return hap;
}

Qzl_Happening sense_sensorMode_q(Qzl_GenericEnum* resp1data, Qzl_IntAlignStruct* subop,
                                 Qzl_GenericEnum istIndexed_sense_sensorMode) {
    int c = 0;
    // The stored function is the answer for A and B; for a USB sensor it is replaced below by what
    // the sensor reports.
    if (!checkedChannel(subop, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istIndexed_sense_sensorMode;
    if (!scpi_hasUsbSensor(c)) return hap_OK;
    char answer[USB_SCPI_ANSWER_SIZE] = "";
    Qzl_Happening hap = scpi_usb_sensor_send(c, "SENS:DET:FUNC?", 1, SCPI_USB_SETTING_MS, USB_QZL_BLOCK, answer);
    if (hap != hap_OK) return hap;
    // Four letters are compared, so a longer form of the word or a line end after it still
    // matches.
    if (std::strncmp(answer, "AVER", 4) == 0) *resp1data = SENS_CW;
    else if (std::strncmp(answer, "NORM", 4) == 0) *resp1data = SENS_PEAK;
    // chosen: an unknown answer is reported as a fault of the exchange
    else if (hrScpiHandle != nullptr) {
        // The fault is queued here with its own text, and the caller gets HAP_DUMMY_HAPPENING
        // rather than hap_systemError.
        hrScpiHandle->writeString(hrScpiHandle, hap_systemError, "Unknown detector function from the USB sensor");
        return HAP_DUMMY_HAPPENING;
    }
    return hap_OK;
}

// ---- [SENSe[n]]:BANDwidth|BWIDth:VIDeo[:STATe] ---------------------------------------------------

Qzl_Happening sense_videoBW_c(Is_Handle, Qzl_GenericEnum istIndexed_sense_videoBW, Qzl_IntAlignStruct* subop) {
    // The new bandwidth is already in its state item on entry. The handler only decides whether it
    // may stay: a refusal writes back the bandwidth the channel task last applied.
    int c = 0;
    if (!checkedChannel(subop, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    const Qzl_Happening check = peakChannelCheck(c);
    if (check != hap_OK) {
        // The check also fails for a channel without a record, and then there is no applied
        // bandwidth to go back to.
        if (scpi_channel(c) != nullptr) restoreBandwidth(c);
        return check;
    }
    const Channel* ch = scpi_channel(c);
    // Tested only when the filter goes from off to on under a signal trigger: a capture of 0.25 s
    // is refused, one of 0.1 s passes. Switching from one bandwidth to another, or to off, is not
    // held up by the capture length.
    if (istIndexed_sense_videoBW != VIDEO_BW_OFF && ch->peakData.videoBW_selected == VIDEO_BW_OFF &&
        signalTriggered(c) && ch->trigData.trig_fpgaCaptureSize_secs >= LONGEST_FILTERED_CAPTURE_SECS) {
        restoreBandwidth(c);
        return HAP_SETTINGS_CONFLICT;
    }
    post(c);
    // Off is not remembered, so that sense_videoBWState_c finds a real bandwidth to return to when
    // the filter is turned on again.
    if (istIndexed_sense_videoBW != VIDEO_BW_OFF) IstSafeWriteEnum(IST_sense_lastVideoBW, istIndexed_sense_videoBW, c);
    return hap_OK;
}

Qzl_Happening sense_videoBW_q(Qzl_GenericEnum* resp1data, Qzl_GenericEnum istIndexed_sense_videoBW) {
    *resp1data = istIndexed_sense_videoBW;
    return hap_OK;
}

Qzl_Happening sense_videoBWState_c(Qzl_IntAlignStruct* subop, Is_Handle handle_istate, Qzl_Boolean par1data,
                                   Qzl_GenericEnum istIndexed_sense_videoBW,
                                   Qzl_GenericEnum istIndexed_sense_lastVideoBW) {
    if (par1data != 0 && par1data != 1) return hap_illegalParmValue;
    int c = 0;
    if (!checkedChannel(subop, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    Qzl_GenericEnum bandwidth;
    // Only a true change goes on. Turning off a filter that is off, or on one that is on, ends
    // here without an event to the channel task.
    if (!par1data && istIndexed_sense_videoBW != VIDEO_BW_OFF) bandwidth = VIDEO_BW_OFF;
    else if (par1data && istIndexed_sense_videoBW == VIDEO_BW_OFF) bandwidth = istIndexed_sense_lastVideoBW;
    else return hap_OK;
    // The item is written first because sense_videoBW_c expects the value in place and touches the
    // item only to restore it.
    IstSafeWriteEnum(IST_sense_videoBW, bandwidth, c);
    return sense_videoBW_c(handle_istate, bandwidth, subop);
}

Qzl_Happening sense_videoBWState_q(Qzl_Boolean* resp1data, Qzl_GenericEnum istIndexed_sense_videoBW) {
    *resp1data = istIndexed_sense_videoBW != VIDEO_BW_OFF;
    return hap_OK;
}

// ---- [SENSe[n]]:AVERage2:COUNt and [:STATe] --------------------------------------------------------

Qzl_Happening sense_videoAvgCount_c(Qzl_IntAlignStruct* subop, Is_Handle handle_istate,
                                    Qzl_UInt16 istIndexed_sense_videoAvgCount,
                                    Qzl_Boolean istIndexed_sense_videoAvgState) {
    vantor1_printf(logLevelDebug, "CENG call for vid avg count\n");
    int c = 0;
    if (!checkedChannel(subop, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    // May be null; peakChannelCheck refuses such a channel, so below its block ch can be used
    // directly.
    Channel* ch = scpi_channel(c);
    const Qzl_Happening check = peakChannelCheck(c);
    if (check != hap_OK) {
        if (ch != nullptr) IstSafeWriteUint16(IST_sense_videoAvgCount, ch->peakData.video_AvgCount, c);
        return check;
    }
    // Without this the panel could not step down: from an applied 64 it asks for 63, which would
    // round up to 64 again. With it 63 becomes 32, while 65 still becomes 128.
    const bool stepDown =
        fpanel_videoAvgCountActive() && istIndexed_sense_videoAvgCount < ch->peakData.video_AvgCount;
    const Qzl_UInt16 count = roundedCount(istIndexed_sense_videoAvgCount, stepDown);
    // The item already holds the asked count and is rewritten only where rounding changed it.
    if (count != istIndexed_sense_videoAvgCount) IstSafeWriteUint16(IST_sense_videoAvgCount, count, c);
    Qzl_Happening hap = hap_OK;
    if (!istIndexed_sense_videoAvgState) {
        // Setting a count also turns averaging on. The state is stored before the call because
        // that handler ignores its Boolean argument; if it refuses, it puts the applied state
        // back.
        IstSafeWriteBool(IST_sense_videoAvgState, 1, c);
        hap = sense_videoAvgState_c(subop, handle_istate, 1);
    }
    // The count is handed over even if averaging could not be turned on; hap still reports that
    // refusal.
    post(c);
    return hap;
}

Qzl_Happening sense_videoAvgState_c(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_Boolean) {
    int c = 0;
    if (!checkedChannel(subop, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    Qzl_Happening hap = peakChannelCheck(c);
    // A free-running acquisition refuses the command whether averaging is being turned on or off,
    // since the wanted value is not looked at.
    if (hap == hap_OK && trigger_getAcquisitionMode(channel_t(c)) == ACQ_FREE_RUN) hap = HAP_SETTINGS_CONFLICT;
    if (hap == hap_OK) {
        post(c);
        return hap_OK;
    }
    vantor1_printf(logLevelDebug, "Restoring previous value\n");
    // The refused value is already stored, so the state the channel task last applied replaces it;
    // without a channel record there is none.
    if (Channel* ch = scpi_channel(c)) IstSafeWriteBool(IST_sense_videoAvgState, ch->peakData.video_AvgState, c);
    return hap;
}
