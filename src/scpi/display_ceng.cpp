// The DISPlay commands: display on/off, the screen layout, each display
// window's format (refused where the traced channel cannot show it), the
// analog meter's limits, the measurements' resolution, the active
// measurement, a display window shown or hidden, and the channel a trace
// window shows.  Display window n is suffix n - 1 (0 upper, 1 lower); its
// measurement windows are n - 1 (top line) and n + 1 (bottom line).
#include <cstdio>

#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "src/fpanel/fpanel_refresh.h"
#include "src/display/display.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/trigger.h"
#include "src/fpanel/fpanel.h"
#include "src/scpi/display_services.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/scpi_settings.h"
#include "src/scpi/sense_channel.h"
#include "src/scpi/task_buffers.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr Qzl_Float64 METER_LIMIT_RATIO = 1.0023028502;   // 0.01 dB
constexpr int DISPLAY_WINDOWS = 2;

bool displayWindowOf(const Qzl_IntAlignStruct* subop, int* w) {
    *w = scpi_suffixIndex(subop);
    return *w >= 0 && *w < DISPLAY_WINDOWS;
}

// The display window a measurement window is drawn in.
int displayWindowOfMeas(int window) { return window % DISPLAY_WINDOWS; }
window_t activeWindow() { return window_t(istReadEnum(IST_active_window, 0)); }

// A peak head (wexel or dorrit) on the channel: HAP_HARDWARE_MISSING if not.
Qzl_Happening peakHeadCheck(channel_t c) {
    const sensor_t* s = sense_sensorType(c);
    if (s == nullptr || s->series != T_SERIES || (s->type != DORRIT && s->type != WEXEL)) return HAP_HARDWARE_MISSING;
    return hap_OK;
}

Qzl_Happening traceCheck(channel_t c) {
    Qzl_Happening hap = peakHeadCheck(c);
    if (hap != hap_OK) return hap;
    if (!scpi_channelInPeakMode(c)) return HAP_SETTINGS_CONFLICT;
    return scpi_isRealTrigSource(c) ? hap_OK : HAP_SETTINGS_CONFLICT;
}

Qzl_Happening ccdfTableCheck(channel_t c) {
    Qzl_Happening hap = peakHeadCheck(c);
    if (hap != hap_OK) return hap;
    if (!scpi_channelInPeakMode(c)) return HAP_SETTINGS_CONFLICT;
    return scpi_isRealTrigSource(c) ? HAP_SETTINGS_CONFLICT : hap_OK;
}

// The CCDF graph needs the windowed screen, no pop-up, and a free-running
// dorrit head below the fast rate on one of the two traced channels.
Qzl_Happening ccdfTraceCheck() {
    if (display_measWindowsHidden() || fpWindows.displayFormat != WINDOWED || popUpMgr->getActivePopUp(popUpMgr) != nullptr)
        return HAP_SETTINGS_CONFLICT;
    for (int w = 0; w < DISPLAY_WINDOWS; ++w) {
        const channel_t c = channel_t(fpWindows.traceFeed[w]);
        if (sense_isTSeries(c, DORRIT) && trigger_getAcquisitionMode(c) == ACQ_FREE_RUN && !scpi_channelAtFastSpeed(c))
            return hap_OK;
    }
    return HAP_SETTINGS_CONFLICT;
}

Qzl_Happening formatCheck(int w, windowFormat_t format) {
    const channel_t traced = channel_t(fpWindows.traceFeed[w]);
    switch (format) {
        case TRACE: return traceCheck(traced);
        case CCDF_TRACE: return ccdfTraceCheck();
        case CCDF_TABLE: return ccdfTableCheck(traced);
        default: return hap_OK;
    }
}

// The analog meters of display window w redraw their limits.
void redrawAnalogLimits(int w) {
    if (display == nullptr) return;
    for (int m : {w, w + DISPLAY_WINDOWS})
        if (display->meas_window[m] != nullptr && display->meas_window[m]->windowType == WND_ANALOG)
            display->updateWindowItem(display, window_t(m), ANALOG_LIMITS_UPDATE);
}

// Stores a measurement window's digits and applies them.
Qzl_Happening setResolution(window_t window, int digits) {
    IstSafeWriteUint16(IST_disp_wind_res_uint16, static_cast<Qzl_UInt16>(digits), window);
    Qzl_Happening hap = disp_wind_res_uint16_c_utils(window, &istateHandle, digits);
    if (hap == hap_OK) display_measurementUpdate(window, scpi_windowFunction(window));
    return hap;
}

}  // namespace

Qzl_Happening disp_enab(Qzl_Boolean ist_disp_enab) {
    if (display != nullptr) {
        display->displayModeSet(display, ist_disp_enab ? 1 : 0);
        display->displayModeUpdate(display);
    }
    return hap_OK;
}

Qzl_Happening disp_screen_format_c(Qzl_GenericEnum ist_displayFormat) {
    display_setDisplayFormat(displayFormat_t(ist_displayFormat));
    return hap_OK;
}

Qzl_Happening disp_screen_format_q(Qzl_GenericEnum* resp1data, Qzl_GenericEnum ist_displayFormat) {
    *resp1data = ist_displayFormat;
    return hap_OK;
}

Qzl_Happening disp_wind_form_q(Qzl_GenericEnum* resp1data, Qzl_GenericEnum istIndexed_disp_wind_form) {
    *resp1data = istIndexed_disp_wind_form;
    return hap_OK;
}

Qzl_Happening disp_wind_form(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_GenericEnum istIndexed_disp_wind_form) {
    int w = 0;
    if (!displayWindowOf(subop, &w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    windowFormat_t format = windowFormat_t(istIndexed_disp_wind_form);
    const Qzl_Happening hap = formatCheck(w, format);
    if (hap != hap_OK) {
        IstSafeWriteEnum(IST_disp_wind_form, fpWindows.windowFormat[w], w);
        return hap;
    }
    if (format == DIGITAL) {
        format = SINGLE_NUMERIC;
        IstSafeWriteEnum(IST_disp_wind_form, SINGLE_NUMERIC, w);
    }
    if (fpWindows.displayFormat == WINDOWED) {
        if (fpWindows.windowFormat[w] != format) display_setWindowFormat(w, format);
        return hap_OK;
    }
    // Expanded or full screen: the layout keeps the format until the screen is windowed again.
    const window_t active = activeWindow();
    const window_t selected = window_t(istReadEnum(IST_disp_selected_meas, w, w));
    if (fpWindows.windowFormat[w] == DUAL_NUMERIC && format != DUAL_NUMERIC && displayWindowOfMeas(active) == w &&
        active != selected)
        display_setActiveWindow(active, selected);
    fpWindows.windowFormat[w] = format;
    return hap_OK;
}

Qzl_Happening disp_wind_met_low_c(Qzl_IntAlignStruct* subop, Qzl_Float64, Is_Handle,
                                  Qzl_Float64 istIndexed_disp_wind_met_low) {
    int w = 0;
    if (!displayWindowOf(subop, &w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (istIndexed_disp_wind_met_low >= istReadF64(IST_disp_wind_met_upp, w))
        IstSafeWriteFloat64(IST_disp_wind_met_upp, istIndexed_disp_wind_met_low * METER_LIMIT_RATIO, w);
    redrawAnalogLimits(w);
    return hap_OK;
}

Qzl_Happening disp_wind_met_upp_c(Qzl_IntAlignStruct* subop, Qzl_Float64, Is_Handle,
                                  Qzl_Float64 istIndexed_disp_wind_met_upp) {
    int w = 0;
    if (!displayWindowOf(subop, &w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (istIndexed_disp_wind_met_upp <= istReadF64(IST_disp_wind_met_low, w))
        IstSafeWriteFloat64(IST_disp_wind_met_low, istIndexed_disp_wind_met_upp / METER_LIMIT_RATIO, w);
    redrawAnalogLimits(w);
    return hap_OK;
}

Qzl_Happening disp_wind_met_low_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_disp_wind_met_low,
                                  Qzl_Float64 ist_disp_wind_met_low_max, Qzl_Float64 ist_disp_wind_met_low_min) {
    *resp1data = scpi_valueOrLimit(fop, istIndexed_disp_wind_met_low, ist_disp_wind_met_low_min,
                                   ist_disp_wind_met_low_max);
    return hap_OK;
}

Qzl_Happening disp_wind_met_upp_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_disp_wind_met_upp,
                                  Qzl_Float64 ist_disp_wind_met_upp_max, Qzl_Float64 ist_disp_wind_met_upp_min) {
    *resp1data = scpi_valueOrLimit(fop, istIndexed_disp_wind_met_upp, ist_disp_wind_met_upp_min,
                                   ist_disp_wind_met_upp_max);
    return hap_OK;
}

Qzl_Happening disp_wind_res_uint16_c(Qzl_IntAlignStruct* subop, Is_Handle,
                                     Qzl_UInt16 istIndexed_disp_subop_conv_uint16) {
    return setResolution(scpi_2x2subopcodeToWindow(subop), istIndexed_disp_subop_conv_uint16);
}

Qzl_Happening disp_wind_res_uint16_q(Qzl_UInt16* resp1data, Se_Fop* fop, Qzl_IntAlignStruct* subop, Is_Handle,
                                     Qzl_UInt16 ist_disp_wind_res_uint16_max, Qzl_UInt16 ist_disp_wind_res_uint16_min) {
    const window_t window = scpi_2x2subopcodeToWindow(subop);
    Qzl_UInt16 digits = 0;
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, IST_disp_wind_res_uint16, &digits, window, QZL_TYPE_U16);
    *resp1data = scpi_valueOrLimit(fop, digits, ist_disp_wind_res_uint16_min, ist_disp_wind_res_uint16_max);
    return hap_OK;
}

Qzl_Happening disp_wind_res(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_GenericEnum istIndexed_disp_wind_res) {
    const int window = scpi_suffixIndex(subop);
    if (!scpi_isWindow(window)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    return setResolution(window_t(window), istIndexed_disp_wind_res + 1);
}

Qzl_Happening disp_wind_res_q(Qzl_GenericEnum* resp1data, Se_Fop* fop, Qzl_GenericEnum istIndexed_disp_wind_res,
                              Qzl_GenericEnum ist_disp_wind_res_max, Qzl_GenericEnum ist_disp_wind_res_min) {
    *resp1data = scpi_valueOrLimit(fop, istIndexed_disp_wind_res, ist_disp_wind_res_min, ist_disp_wind_res_max);
    return hap_OK;
}

Qzl_Happening disp_wind_sel(Qzl_IntAlignStruct* subop, Is_Handle) {
    const window_t window = scpi_2x2subopcodeToWindow(subop);
    const window_t active = activeWindow();
    if (window == active) return hap_OK;
    display_setActiveWindow(active, window);
    fpanel_updateChanges(FP2_ALL_CHANGES);
    fpanel_signalDisplay();
    fpanel_setAnalogMaxSuffix(int(istReadEnum(IST_fpUnits, window)));
    return hap_OK;
}

Qzl_Happening disp_wind_sel_q(Qzl_IntAlignStruct* subop, Qzl_Boolean* resp1data) {
    *resp1data = scpi_2x2subopcodeToWindow(subop) == activeWindow() ? 1 : 0;
    return hap_OK;
}

Qzl_Happening disp_wind_stat(Qzl_IntAlignStruct* subop, Qzl_Boolean par1data, Qzl_GenericEnum ist_displayFormat) {
    int w = 0;
    if (!displayWindowOf(subop, &w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    const displayFormat_t screen = displayFormat_t(ist_displayFormat);
    const window_t active = activeWindow();
    if (!par1data) {
        if (displayWindowOfMeas(active) == w) {
            const int other = DISPLAY_WINDOWS - 1 - w;
            window_t next = window_t(other);
            if (screen == WINDOWED && fpWindows.windowFormat[other] == DUAL_NUMERIC)
                next = window_t(istReadEnum(IST_disp_selected_meas, other, other));
            display_setActiveWindow(active, next);
        }
        if (screen != EXPANDED) display_setDisplayFormat(EXPANDED);
    } else if (screen != WINDOWED && displayWindowOfMeas(active) != w) {
        display_setDisplayFormat(WINDOWED);
    }
    return hap_OK;
}

Qzl_Happening disp_wind_trace_feed_c(Is_Handle, Qzl_IntAlignStruct* subop, char* par1data) {
    int w = 0;
    if (!displayWindowOf(subop, &w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    traceFeed_t feed = TRACE_FEED_CHA;
    Qzl_Happening hap = scpi_traceFeedExpr(par1data != nullptr ? par1data : "", &feed);
    if (hap != hap_OK) return hap;
    hap = peakHeadCheck(channel_t(feed));
    if (hap != hap_OK) return hap;
    if (!scpi_channelInPeakMode(channel_t(feed))) return HAP_SETTINGS_CONFLICT;
    fpanel_traceFeedChange(window_t(w), feed);
    return hap_OK;
}

Qzl_Happening disp_wind_trace_feed_q(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_Block* resp1data) {
    int w = 0;
    if (!displayWindowOf(subop, &w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    const int n = std::snprintf(scpi_resp_str, STANDARD_TMP_SCPI_BUFF_SIZE, "\"%s\"",
                                scpi_getTraceFeedExpr(fpWindows.traceFeed[w]));
    resp1data->blockPtr = reinterpret_cast<Qzl_UInt8*>(scpi_resp_str);
    resp1data->count = n;
    return hap_OK;
}
