// [SENSe[n]]:TRACe: the time base (start after the trigger, length, time per
// division), the vertical limits and the scale per division of a peak
// channel's trace, from SCPI and from the front panel.  The grid has ten
// divisions each way; the two limits are never closer than about 0.01 dB.
// A refused start, length or limit goes back to what the channel applies.
#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/tracectrlwnd.h"
#include "src/meas/maths.h"
#include "src/meas/meas_state.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/trace_unit.h"
#include "src/meas/trigger.h"
#include "src/scpi/bus_events.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/measure_support.h"
#include "src/scpi/trace_panel_services.h"
#include "src/scpi/trace_support.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr double DIVISIONS = 10.0;
constexpr double LIMIT_SPACING = 1.0023028502;  // about 0.01 dB

// The channel and the peak checks of every trace setting.
Qzl_Happening traceChannel(const Qzl_IntAlignStruct* subop, int* c) {
    const Qzl_Happening hap = trace_checkChannel(subop, c);
    return hap != hap_OK ? hap : trace_peakCheck(*c);
}

double lower(int c) { return istReadF64(IST_sens_trac_lim_low, c); }
double upper(int c) { return istReadF64(IST_sens_trac_lim_upp, c); }
double dB(double watts) { return cvtWattsToDbm(watts); }

// The first visible graphical trace screen moves its cursors to the time base
// of the channel it shows.
void redrawTimeBase() {
    if (display == nullptr) return;
    for (ScreenWndInst_t* s : {display->tagsWnd, display->gtcsWnd, display->fullTraceWnd}) {
        if (s == nullptr || !s->isVisible || s->moveCursorsTrigPoints == nullptr) continue;
        const traceData_t& t = scpi_channel(channel_t(s->channel))->traceData;
        s->moveCursorsTrigPoints(s, float(t.start), float(t.period));
        return;
    }
}

// Measurement windows 1 and 3 show the first trace feed, 2 and 4 the second.
void redrawLimits(int c) {
    if (display == nullptr || display->updateWindowItem == nullptr) return;
    for (int w = UPPER_WINDOW; w <= LOWER_BOTTOM_WINDOW; ++w) {
        const MeasWndInst_t* wnd = display->meas_window[w];
        if (wnd == nullptr || wnd->windowType != WND_TRACE || int(fpWindows.traceFeed[w % 2]) != c) continue;
        display->updateWindowItem(display, window_t(w), TRACE_LIMITS_UPDATE);
    }
}

// The scale per division the two limits give, encoded for the unit.
double scaleOfLimits(int c) {
    const double u = upper(c), l = lower(c);
    if (!traceUnitsLogarithmic(readTraceUnit(c))) return (u - l) / DIVISIONS;
    return cvtDbmToWatts((dB(u) - dB(l)) / DIVISIONS);
}

// After a limit or scale change: the screens and the channel follow.
void limitsApplied(int c, bool scaleLabels) {
    trace_applyToChannel(c);
    if (!scaleLabels) return;
    fullTraceWnd_updateScaleInfo(channel_t(c));
    gtcsWnd_updateScaleInfo(channel_t(c));
}

void gateScreenScale(int c) {
    const ScreenWndInst_t* s = display != nullptr ? display->gtcsWnd : nullptr;
    if (s != nullptr && s->isVisible && s->channel == c) gtcsWnd_updateScaleInfo(channel_t(c));
}

// The lower limit that keeps the upper one and the scale s (dB per division
// encoded as the power of that many dBm).
double lowerForScale(int c, double scale) { return cvtDbmToWatts(dB(upper(c)) - DIVISIONS * dB(scale)); }

// The end of a scale change: limits redrawn, the upper limit applied.
Qzl_Happening scaleApplied(int c) {
    redrawLimits(c);
    gateScreenScale(c);
    scpi_channel(c)->traceData.max = upper(c);
    trace_applyToChannel(c);
    return hap_OK;
}

// A refused setting goes back to what the channel applies (a channel not
// built yet has nothing applied: the stored value stays).
Qzl_Happening restored(int c, Qzl_Happening refusal, const Is_IdStruct* item, Qzl_Float64 traceData_t::*applied) {
    if (const Channel* ch = scpi_channel(c)) IstSafeWriteFloat64(item, ch->traceData.*applied, c);
    return refusal;
}

Qzl_Happening rangeChecked(double value, double min, double max) {
    if (value < min) return trace_reportRange(TRACE_LOWER_LIMIT_TEXT);
    if (value > max) return trace_reportRange(TRACE_UPPER_LIMIT_TEXT);
    return hap_OK;
}

}  // namespace

// ---- time base ---------------------------------------------------------------------------------

Qzl_Happening sens_trac_offs_time_c(Qzl_IntAlignStruct* subop) {
    int c = 0;
    Qzl_Happening hap = trace_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    if ((hap = trace_peakCheck(c)) != hap_OK) return restored(c, hap, IST_sense_traceStart, &traceData_t::start);
    Channel* ch = scpi_channel(c);
    ch->traceData.start = istReadF64(IST_sense_traceStart, c);
    trace_applyToChannel(c);
    redrawTimeBase();
    return hap_OK;
}

Qzl_Happening sens_trac_offs_time_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_sense_traceStart,
                                    Qzl_Float64 ist_sense_traceStart_max, Qzl_Float64 ist_sense_traceStart_min) {
    *resp1data = scpi_valueOrLimit(fop, istIndexed_sense_traceStart, ist_sense_traceStart_min, ist_sense_traceStart_max);
    return hap_OK;
}

Qzl_Happening sens_trac_time_c(Qzl_IntAlignStruct* subop) {
    int c = 0;
    Qzl_Happening hap = trace_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    if ((hap = trace_peakCheck(c)) != hap_OK) return restored(c, hap, IST_sense_traceLength, &traceData_t::period);
    Channel* ch = scpi_channel(c);
    ch->traceData.period = istReadF64(IST_sense_traceLength, c);
    IstSafeWriteFloat64(IST_sense_traceXScaleDiv, ch->traceData.period / DIVISIONS, c);
    trace_applyToChannel(c);
    return hap_OK;
}

Qzl_Happening sens_trac_time_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_sense_traceLength,
                               Qzl_Float64 ist_sense_traceLength_max, Qzl_Float64 ist_sense_traceLength_min) {
    *resp1data =
        scpi_valueOrLimit(fop, istIndexed_sense_traceLength, ist_sense_traceLength_min, ist_sense_traceLength_max);
    return hap_OK;
}

// The front panel's time per division (already stored) sets the length.
Qzl_Happening sens_traceXScaleDiv_c(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_Float64 istIndexed_sense_traceXScaleDiv) {
    int c = 0;
    const Qzl_Happening hap = trace_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    IstSafeWriteFloat64(IST_sense_traceLength, DIVISIONS * istIndexed_sense_traceXScaleDiv, c);
    trace_applyToChannel(c);
    redrawTimeBase();
    return sens_trac_time_c(subop);
}

Qzl_Happening sens_traceXScaleDiv_bp_c(Qzl_Float64 par1data, Qzl_IntAlignStruct* subop, Is_Handle) {
    int c = 0;
    Qzl_Happening hap = traceChannel(subop, &c);
    if (hap != hap_OK) return hap;
    hap = rangeChecked(par1data, istReadF64(IST_sens_traceXScaleDivMin, c), istReadF64(IST_sens_traceXScaleDivMax, c));
    if (hap != hap_OK) return hap;
    IstSafeWriteFloat64(IST_sense_traceLength, DIVISIONS * par1data, c);
    trace_applyToChannel(c);
    redrawTimeBase();
    return sens_trac_time_c(subop);
}

Qzl_Happening sens_traceXScaleDiv_bp_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_sense_traceXScaleDiv,
                                       Qzl_Float64 istIndexed_sens_traceXScaleDivMax,
                                       Qzl_Float64 istIndexed_sens_traceXScaleDivMin) {
    *resp1data = scpi_valueOrLimit(fop, istIndexed_sense_traceXScaleDiv, istIndexed_sens_traceXScaleDivMin,
                                   istIndexed_sens_traceXScaleDivMax);
    return hap_OK;
}

// TRACe:AUToscale: the channel task sets the scale up; *OPC waits for it.
Qzl_Happening sens_trac_autoscale_c(Qzl_IntAlignStruct* subop) {
    int c = 0;
    const Qzl_Happening hap = trace_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    if (!trace_hasSensor(c) || !trace_isPeakSensor(c)) return HAP_HARDWARE_MISSING;
    if (trigger_getAcquisitionMode(channel_t(c)) == ACQ_FREE_RUN || trigger_getTriggerSource(channel_t(c)) == EXTernal)
        return HAP_SETTINGS_CONFLICT;
    Channel* ch = scpi_channel(c);
    scpi_operationPending(ch, 1);
    scpi_sendEventToChannel(ch, AUTOSCALE_PARAM_EVENT);
    return hap_OK;
}

// ---- limits ------------------------------------------------------------------------------------

Qzl_Happening sens_trac_lim_low_c(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_Float64 istIndexed_sens_trac_lim_low) {
    int c = 0;
    Qzl_Happening hap = trace_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    if ((hap = trace_peakCheck(c)) != hap_OK) return restored(c, hap, IST_sens_trac_lim_low, &traceData_t::min);
    Channel* ch = scpi_channel(c);
    const double l = istIndexed_sens_trac_lim_low;
    if (l >= upper(c)) IstSafeWriteFloat64(IST_sens_trac_lim_upp, l * LIMIT_SPACING, c);
    redrawLimits(c);
    ch->traceData.min = l;
    IstSafeWriteFloat64(IST_sense_traceYScaleDiv, scaleOfLimits(c), c);
    limitsApplied(c, true);
    return hap_OK;
}

Qzl_Happening sens_trac_lim_upp_c(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_Float64 istIndexed_sens_trac_lim_upp) {
    int c = 0;
    Qzl_Happening hap = trace_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    if ((hap = trace_peakCheck(c)) != hap_OK) return restored(c, hap, IST_sens_trac_lim_upp, &traceData_t::max);
    Channel* ch = scpi_channel(c);
    const double u = istIndexed_sens_trac_lim_upp;
    if (u <= lower(c)) IstSafeWriteFloat64(IST_sens_trac_lim_low, u / LIMIT_SPACING, c);
    IstSafeWriteFloat64(IST_sense_traceYScaleDiv, scaleOfLimits(c), c);
    redrawLimits(c);
    ch->traceData.max = u;
    limitsApplied(c, true);
    return hap_OK;
}

Qzl_Happening sens_trac_lim_low_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_sens_trac_lim_low,
                                  Qzl_Float64 ist_sens_trac_lim_low_max, Qzl_Float64 ist_sens_trac_lim_low_min) {
    *resp1data =
        scpi_valueOrLimit(fop, istIndexed_sens_trac_lim_low, ist_sens_trac_lim_low_min, ist_sens_trac_lim_low_max);
    return hap_OK;
}

Qzl_Happening sens_trac_lim_upp_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_sens_trac_lim_upp,
                                  Qzl_Float64 ist_sens_trac_lim_upp_max, Qzl_Float64 ist_sens_trac_lim_upp_min) {
    *resp1data =
        scpi_valueOrLimit(fop, istIndexed_sens_trac_lim_upp, ist_sens_trac_lim_upp_min, ist_sens_trac_lim_upp_max);
    return hap_OK;
}

// The front panel's lower limit (W units) keeps the scale: the upper limit
// moves.  A refusal puts the lower limit back (the stored value that was
// refused is the lower one).
Qzl_Happening sens_trac_lim_low_c_fp(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_Float64 istIndexed_sens_trac_lim_low) {
    int c = 0;
    Qzl_Happening hap = trace_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    if ((hap = trace_peakCheck(c)) != hap_OK) return restored(c, hap, IST_sens_trac_lim_low, &traceData_t::min);
    Channel* ch = scpi_channel(c);
    if (!traceUnitsLogarithmic(readTraceUnit(c))) {
        const double u = istIndexed_sens_trac_lim_low + DIVISIONS * istReadF64(IST_sense_traceYScaleDiv, c);
        IstSafeWriteFloat64(IST_sens_trac_lim_upp, u, c);
        vantor1_printf(logLevelDebug, "trace max: %f\n", u);
    } else {
        vantor1_printf(logLevelWarning, "trace lower limit entry in dB units\n");
    }
    redrawLimits(c);
    ch->traceData.max = upper(c);
    trace_applyToChannel(c);
    return hap_OK;
}

// The front panel's upper limit (DBM units) keeps the scale: the lower limit
// moves.
Qzl_Happening sens_trac_lim_upp_c_fp(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_Float64) {
    int c = 0;
    Qzl_Happening hap = trace_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    if ((hap = trace_peakCheck(c)) != hap_OK) return restored(c, hap, IST_sens_trac_lim_upp, &traceData_t::max);
    Channel* ch = scpi_channel(c);
    if (traceUnitsLogarithmic(readTraceUnit(c))) {
        const double l = lowerForScale(c, istReadF64(IST_sense_traceYScaleDiv, c));
        IstSafeWriteFloat64(IST_sens_trac_lim_low, l, c);
        vantor1_printf(logLevelDebug, "trace min: %f\n", l);
    } else {
        vantor1_printf(logLevelWarning, "trace upper limit entry in W units\n");
    }
    redrawLimits(c);
    ch->traceData.max = upper(c);
    trace_applyToChannel(c);
    return hap_OK;
}

// ---- vertical scale ----------------------------------------------------------------------------

Qzl_Happening sens_traceYScaleDiv_c(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_Float64 istIndexed_sense_traceYScaleDiv) {
    int c = 0;
    const Qzl_Happening hap = traceChannel(subop, &c);
    if (hap != hap_OK) return hap;
    const double s = istIndexed_sense_traceYScaleDiv;
    if (!traceUnitsLogarithmic(acqTraceSetup_getUnits(channel_t(c))))
        IstSafeWriteFloat64(IST_sens_trac_lim_upp, lower(c) + DIVISIONS * s, c);
    else
        IstSafeWriteFloat64(IST_sens_trac_lim_low, lowerForScale(c, s), c);
    return scaleApplied(c);
}

// TRACe:Y:SCALe:PDIV: watts per division, or dB per division in dB units.
// A value out of range is reported with its text and changes nothing; the
// channel is brought up to date all the same.
Qzl_Happening sens_traceYScaleDiv_bp_c(Qzl_Float64 par1data, Qzl_IntAlignStruct* subop, Is_Handle) {
    int c = 0;
    const Qzl_Happening hap = traceChannel(subop, &c);
    if (hap != hap_OK) return hap;
    if (!traceUnitsLogarithmic(acqTraceSetup_getUnits(channel_t(c)))) {
        if (rangeChecked(par1data, istReadF64(IST_sens_traceYScaleDivWattsMin, 0),
                         istReadF64(IST_sens_traceYScaleDivWattsMax, 0)) == hap_OK) {
            IstSafeWriteFloat64(IST_sense_traceYScaleDiv, par1data, c);
            IstSafeWriteFloat64(IST_sens_trac_lim_upp, lower(c) + DIVISIONS * par1data, c);
        }
    } else {
        const double encoded = cvtDbmToWatts(par1data);
        if (rangeChecked(encoded, istReadF64(IST_sens_traceYScaleDivdBmMin, 0),
                         istReadF64(IST_sens_traceYScaleDivdBmMax, 0)) == hap_OK) {
            IstSafeWriteFloat64(IST_sense_traceYScaleDiv, encoded, c);
            IstSafeWriteFloat64(IST_sens_trac_lim_low, cvtDbmToWatts(dB(upper(c)) - DIVISIONS * par1data), c);
        }
    }
    return scaleApplied(c);
}

Qzl_Happening sens_traceYScaleDiv_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 istIndexed_sense_traceYScaleDiv,
                                    Qzl_Float64 ist_sens_traceYScaleDivWattsMax,
                                    Qzl_Float64 ist_sens_traceYScaleDivWattsMin,
                                    Qzl_Float64 ist_sens_traceYScaleDivdBmMax,
                                    Qzl_Float64 ist_sens_traceYScaleDivdBmMin) {
    const bool watts = !traceUnitsLogarithmic(fpanel_traceUnits(fpanel_inputSettingsCh()));
    *resp1data = scpi_valueOrLimit(fop, istIndexed_sense_traceYScaleDiv,
                                   watts ? ist_sens_traceYScaleDivWattsMin : ist_sens_traceYScaleDivdBmMin,
                                   watts ? ist_sens_traceYScaleDivWattsMax : ist_sens_traceYScaleDivdBmMax);
    return hap_OK;
}

Qzl_Happening sens_traceYScaleDiv_bp_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_IntAlignStruct* subop,
                                       Qzl_Float64 istIndexed_sense_traceYScaleDiv,
                                       Qzl_Float64 ist_sens_traceYScaleDivWattsMax,
                                       Qzl_Float64 ist_sens_traceYScaleDivWattsMin,
                                       Qzl_Float64 ist_sens_traceYScaleDivdBmMax,
                                       Qzl_Float64 ist_sens_traceYScaleDivdBmMin) {
    int c = 0;
    const Qzl_Happening hap = trace_checkChannel(subop, &c);
    if (hap != hap_OK) return hap;
    const bool watts = !traceUnitsLogarithmic(readTraceUnit(c));
    const double present = watts ? istIndexed_sense_traceYScaleDiv : cvtWattsToDbm(istIndexed_sense_traceYScaleDiv);
    *resp1data = scpi_valueOrLimit(fop, present,
                                   watts ? ist_sens_traceYScaleDivWattsMin : ist_sens_traceYScaleDivdBmMin,
                                   watts ? ist_sens_traceYScaleDivWattsMax : ist_sens_traceYScaleDivdBmMax);
    return hap_OK;
}
