// The automatic scale of a peak channel: after a pulse search, a time base
// on which a pulse fills about 45 % of the trace, gate 1 over the trace, a
// power axis from the largest power, a manual trigger level a quarter of the
// way up the pulse with no delay and a hold-off of 1.1 pulse widths; a
// channel slaved to this one gets the same time base.  The board's own
// trigger and acquisition settings are saved around the search and the
// capture is then set up again.
#include <cmath>

#include "include/channel.h"
#include "src/display/display.h"
#include "src/display/tracectrlwnd.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/meas/maths.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/trigger.h"
#include "src/scpi/bus_events.h"
#include "src/scpi/status_report.h"
#include "src/vrex_tabs/status_table.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr Qzl_GenericEnum TRIG_NORM = 0;
constexpr double PULSE_SHARE = 0.45, COUNT_SECONDS = 1e-8, HOLDOFF_FACTOR = 1.1;
constexpr int X_DIVISIONS = 10, DIVISIONS_BEFORE_TRIGGER = 5;
constexpr double AXIS_BOTTOM_W = 1e-8, AXIS_BOTTOM_DBM = -50.0, DB_PER_STEP = 10.0, LINEAR_SHARE = 9.0;
constexpr int Y_DIVISIONS = 10;
constexpr int FAILED_SEARCH_PAUSE_TICKS = 70;

void writeF64(const Is_IdStruct* id, int index, double v) {
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, id, &v, index, QZL_TYPE_F64);
}

trigger_source_t signalOf(const ChannelAB* c) { return c->channel == CHANNEL_A ? INTernal1 : INTernal2; }

// The trace's time base of channel c: start, length and per division.
struct TimeBase {
    double start, period, perDivision;
};

TimeBase timeBase(const ChannelAB* c, uint32_t pulseWidth) {
    const double span = double(pulseWidth) / PULSE_SHARE * COUNT_SECONDS;
    double perDivision = findNearestDivStep(span / X_DIVISIONS);
    const double largest = istReadF64(IST_sens_traceXScaleDivMax, c->channel);
    const double smallest = istReadF64(IST_sens_traceXScaleDivMin, c->channel);
    if (perDivision > largest) perDivision = largest;
    if (perDivision < smallest) perDivision = smallest;
    return {-DIVISIONS_BEFORE_TRIGGER * perDivision, X_DIVISIONS * perDivision, perDivision};
}

// The time base into channel c's state, and into its gate 1 unless the
// user has moved that gate.
void writeTimeBase(ChannelAB* c, const TimeBase& t) {
    writeF64(IST_sense_traceStart, c->channel, t.start);
    writeF64(IST_sense_traceLength, c->channel, t.period);
    writeF64(IST_sense_traceXScaleDiv, c->channel, t.perDivision);
    if (c->gate1changed) return;
    writeF64(IST_sense_timeGatingStart, c->channel * GATES, t.start);
    writeF64(IST_sense_timeGatingLength, c->channel * GATES, t.period);
}

// dB per division of a dBm axis from -50 dBm up past `topDbm` (a top that
// is no number keeps one dB, chosen).
double dbPerDivision(double topDbm) {
    const double steps = std::trunc((topDbm - AXIS_BOTTOM_DBM) / DB_PER_STEP);
    return (std::isfinite(steps) ? steps : 0.0) + 1.0;
}

// The power axis of channel c from its largest power.
void powerAxis(ChannelAB* c, double largest) {
    traceData_t& t = c->traceData;
    t.min = AXIS_BOTTOM_W;
    double yScale;
    if (traceUnitsLogarithmic(t.units)) {
        const double perDivision = dbPerDivision(cvtWattsToDbm(largest));
        t.max = cvtDbmToWatts(perDivision * DB_PER_STEP + AXIS_BOTTOM_DBM);
        yScale = cvtDbmToWatts(perDivision);
    } else {
        yScale = findNearestDivStep(largest / LINEAR_SHARE);
        t.max = Y_DIVISIONS * yScale + t.min;
    }
    writeF64(IST_sense_traceYScaleDiv, c->channel, yScale);
    writeF64(IST_sens_trac_lim_low, c->channel, t.min);
    writeF64(IST_sens_trac_lim_upp, c->channel, t.max);
}

void redrawTraceWindows(const ChannelAB* self, const ChannelAB* other) {
    for (const ChannelAB* c : {self, other}) {
        fullTraceWnd_updateScaleInfo(c->channel);
        gtcsWnd_updateScaleInfo(c->channel);
    }
    if (display != nullptr && fpWindows.displayFormat == WINDOWED) {
        for (int w = 0; w < 4; ++w) {
            MeasWndInst_t* m = display->meas_window[w];
            if (m != nullptr && m->windowType == WND_TRACE) traceWnd_setTraceLimits(w & 1);
        }
    }
    if (display == nullptr) return;
    for (ScreenWndInst_t* s : {display->gtcsWnd, display->tagsWnd, display->fullTraceWnd}) {
        if (s == nullptr || !s->isVisible) continue;
        s->show(s, self->channel);
        return;
    }
}

void installTrigger(ChannelAB* c, double level, uint32_t pulseWidth) {
    trigData_t& t = c->trigData;
    t.trig_level_auto = TRIG_NORM;
    t.trig_level = level;
    t.trig_delay = 0.0;
    t.trig_holdoff = double(float(double(pulseWidth) * COUNT_SECONDS * HOLDOFF_FACTOR));
    istWriteEnum(IST_trig_level_auto, 0, t.trig_level_auto);
    writeF64(IST_trig_level, 0, t.trig_level);
    writeF64(IST_trig_delay, 0, t.trig_delay);
    writeF64(IST_trig_holdoff, 0, t.trig_holdoff);
    c->autoData.auto_delay_done = 1;
}

void setUpCapture(ChannelAB* c) {
    c->channel_setUpPeakTriggerParams(trigger_getAcquisitionMode(c->channel), NOT_DOING_PEAK_ZERO,
                                      c->channel_init_mode);
}

}  // namespace

Qzl_Float64 findNearestDivStep(Qzl_Float64 x) {
    if (!(x > 0.0) || !std::isfinite(x)) return 0.0;
    const double e = std::log10(x);
    const double exponent = e >= 0.0 ? std::trunc(e) : std::trunc(e - 1.0);
    const double unit = std::pow(10.0, exponent);
    const double m = x / unit;
    if (m >= 5.0) return std::pow(10.0, exponent + 1.0);
    if (m >= 2.0) return 5.0 * unit;
    return 2.0 * unit;
}

void ChannelAB::channel_pushTrigAcqSettings() {
    DAPTriggerCtrlBase* trig = path->dapAssemblyCtrl->triggerCtrl;
    DAPAcqCtrlBase* acq = path->dapAssemblyCtrl->acqCtrl;
    trigAcqSave_t& s = trigAcqSaveSt;
    s.trigType = trig->GetType();
    s.decimation = acq->GetDecimation();
    s.autoRange = acq->GetMeterAutoRange();
    s.holdoff = float(trig->GetHoldoffDuration());
    s.fpgaGainOffs = acq->GetGainOffsetCorrEnable();
    s.continous = path->dsp->peakContinousOn;
    s.master = trig->GetTriggerMaster();
    s.qualCount = acq->GetQualCount();
}

void ChannelAB::channel_popTrigAcqSettings() {
    DAPTriggerCtrlBase* trig = path->dapAssemblyCtrl->triggerCtrl;
    DAPAcqCtrlBase* acq = path->dapAssemblyCtrl->acqCtrl;
    const trigAcqSave_t& s = trigAcqSaveSt;
    trig->SetType(s.trigType);
    acq->SetDecimation(s.decimation, false);
    acq->SetMeterAutoRange(s.autoRange != 0);
    trig->SetHoldoffDuration(s.holdoff);
    acq->EnableGainOffsetCorr(s.fpgaGainOffs != 0);
    trig->SetContinuous(s.continous != 0);
    trig->SetTriggerMaster(s.master != 0);
    acq->SetQualCount(s.qualCount);
}

void ChannelAB::channel_setUpAutoScaleParams() {
    Qzl_Boolean otherSourceChanged = 0;
    channel_pushTrigAcqSettings();
    DisplayClearCondition(AUTO_SCALE_ERROR_MESSAGE, channel);
    DisplaySetCondition(AUTO_SCALE_MESSAGE, channel);

    uint32_t pulseWidth = 0;
    Qzl_Float64 level = 0;
    float peak[4] = {}, min[4] = {};
    ChannelAB* other = otherChannel();
    if (!channel_findPulse(&pulseWidth, &level, peak, min, &otherSourceChanged)) {
        DisplaySetCondition(AUTO_SCALE_ERROR_MESSAGE, channel);
        vantor1_printf(logLevelFault, "Capture failed timeout\n");
        taskDelay(FAILED_SEARCH_PAUSE_TICKS);
    } else {
        const TimeBase t = timeBase(this, pulseWidth);
        traceData.start = t.start;
        traceData.period = t.period;
        writeTimeBase(this, t);
        trigger_acquisitionModeChange(channel, ACQ_CONT_TRIG);
        channel_offAllGatesPerpetual();
        if (otherSourceChanged) {
            other->trigData.trig_source = signalOf(this);
            istWriteEnum(IST_trig_source, channel, trigData.trig_source);
            istWriteEnum(IST_trig_source, other->channel, other->trigData.trig_source);
        } else {
            trigData.trig_source = static_cast<trigger_source_t>(istReadEnum(IST_trig_source, channel));
            other->trigData.trig_source = static_cast<trigger_source_t>(istReadEnum(IST_trig_source, other->channel));
        }
        other->channel_setUpTriggerMode(false);
        const bool slave = other->trigData.trig_mode == FPGA_TRIG_SLAVE;
        if (slave) {
            other->channel_offAllGatesPerpetual();
            writeTimeBase(other, t);
        }
        powerAxis(this, peak[channel]);
        if (slave) powerAxis(other, peak[other->channel]);
        redrawTraceWindows(this, other);
        installTrigger(this, level, pulseWidth);
    }
    channel_popTrigAcqSettings();

    semTake(semChannelCalLock, WAIT_FOREVER);
    setUpCapture(this);
    if (other->trigData.trig_mode == FPGA_TRIG_SLAVE) setUpCapture(other);
    semGive(semChannelCalLock);

    DisplayClearCondition(AUTO_SCALE_MESSAGE, channel);
    scpi_operationPending(this, 0);
    if (busEvents().setOPC && busEvents().noOperationsPending) {
        status_report(HAP_OPERATION_COMPLETE);
        busEvents().setOPC = 0;
    }
}
