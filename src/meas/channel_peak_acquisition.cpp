// The peak acquisition of channels A and B before a capture: stopping the
// board and the DSP, the video filter and averaging, which traces are
// generated, the area of interest the gates and traces cover, and the
// sample rate and decimation that thin the capture (by the board without a
// video filter, by the DSP behind one).
#include <algorithm>
#include <cfloat>
#include <cstdint>

#include "include/channel.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// Samples per second before decimation; a span in seconds times this rate gives the sample count
// that the decimation is worked out from.
constexpr int32_t WEXEL_BASE_RATE = 20000000, BASE_RATE = 100000000;
constexpr uint32_t DSP_IDLE = dspInterface::DSP_PEAK_INIT_OFF_STATE;
// Two waits for the DSP to go idle: 100 polls 1 us apart, about 0.1 ms, and after an Abort 40000
// polls 50 us apart, about 2 s, with the time of the reads on top.
constexpr int QUICK_POLLS = 100, ABORT_POLLS = 40000;
constexpr uint32_t QUICK_POLL_US = 1, ABORT_POLL_US = 50;
// One sample period at the matching base rate: 50 ns at 20 MHz and 10 ns at 100 MHz. A shorter
// gate might hold no sample, so it is switched off.
constexpr Qzl_Float64 WEXEL_SHORTEST_GATE = 5e-8, SHORTEST_GATE = 1e-8;
constexpr Qzl_Float64 EMPTY_AREA_END = 8e-8;
// The number of samples a capture is thinned towards; captures up to this size are not decimated.
constexpr uint32_t SWEET_SPOT = 100000, FAST_SWEET_SPOT = 240;

bool isTSeries(const struct sensor* s, sensor_type_t type) {
    return s != nullptr && s->type.series == T_SERIES && s->type.type == type;
}

// The bandwidth in hertz of each bwFilterFreq_t (BW_0KHZ has none).
constexpr double FILTER_HZ[] = {0, 30e3, 100e3, 300e3, 1.5e6, 5e6, 15e6, 50e6};

// The video bandwidths of the wexel models, by videoBW_t.
bwFilterFreq_t wexelFilter(wexelModel_t model, videoBW_t bw) {
    // The tables are indexed by bw directly, so the caller must have checked that it lies between
    // VIDEO_BW_OFF and VIDEO_BW_HIGH, as getBWFilterFreq does.
    static const bwFilterFreq_t narrow[] = {BW_0KHZ, BW_30KHZ, BW_100KHZ, BW_300KHZ};
    static const bwFilterFreq_t middle[] = {BW_0KHZ, BW_100KHZ, BW_300KHZ, BW_1500KHZ};
    static const bwFilterFreq_t wide[] = {BW_0KHZ, BW_300KHZ, BW_1500KHZ, BW_5000KHZ};
    switch (model) {
    case WEXEL_T4121A:
    case WEXEL_T4125A: return narrow[bw];
    case WEXEL_T4122A:
    case WEXEL_T4126A: return middle[bw];
    case WEXEL_T4123A:
    case WEXEL_T4127A: return wide[bw];
    // An unknown model reads as no bandwidth, and channel_setSampleRateAndDecimation then takes
    // the board's largest decimation as its limit.
    default: return BW_0KHZ;
    }
}

// A non-negative count of samples from a time span (truncated, 0 below).
uint32_t samplesIn(Qzl_Float64 seconds, int32_t rate) {
    const double n = seconds * rate;
    // Written as a negated test so that a NaN also gives 0. The next line saturates, because
    // converting a double beyond the range of uint32_t is undefined.
    if (!(n > 0)) return 0;
    return n >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(n);
}

void widen(Qzl_Float64 start, Qzl_Float64 end, Qzl_Float64* aoiStart, Qzl_Float64* aoiEnd) {
    if (start < *aoiStart) *aoiStart = start;
    if (end > *aoiEnd) *aoiEnd = end;
}

}  // namespace

// With no sensor fitted the 100 MHz rate applies, since isTSeries is false for null.
int32_t ChannelAB::baseSampleRate() const { return isTSeries(sensor, WEXEL) ? WEXEL_BASE_RATE : BASE_RATE; }

// A DSP decimation of 0 (a filter whose largest decimation is 0, or no
// set-up yet) is taken as no decimation.
uint16_t ChannelAB::dspDecimationDivisor() const {
    return trigData.dsp_decimation_rate == 0 ? 1 : trigData.dsp_decimation_rate;
}

// Stops the sources first, then waits for the DSP to go idle, and drops a pending measurement
// event last, so that one posted while the stop was under way goes too. Outside peak mode, or
// without a board or DSP, the hardware steps are skipped and the event is still dropped.
void ChannelAB::channel_makeSureDSPandFPGAareStopped() {
    stopMeasInterrupt();
    DAPAssemblyBase* board = path->dapAssemblyCtrl;
    if (mode == PEAK_MODE && board != nullptr && path->dsp != nullptr) {
        board->triggerCtrl->Stop();
        board->acqCtrl->Stop();
        path->dsp->write_dspCaptureContinuousOn(false);
        uint32_t state = path->dsp->read_processingState();
        // The usual stop ends within this short wait. The board is aborted, and the long wait
        // entered, only if the DSP is still busy afterwards.
        for (int i = 0; state != DSP_IDLE && i < QUICK_POLLS; ++i) {
            micro_delay(QUICK_POLL_US);
            state = path->dsp->read_processingState();
        }
        if (state != DSP_IDLE) {
            board->Abort();
            for (int i = 0; state != DSP_IDLE && i < ABORT_POLLS; ++i) {
                micro_delay(ABORT_POLL_US);
                state = path->dsp->read_processingState();
            }
        }
        // A DSP that stays busy through both waits is only logged; the caller gets no result to
        // test.
        if (state != DSP_IDLE) vantor1_printf(logLevelWarning, "WARNING: DSP state is %d, should be 2!!!\n", int(state));
    }
    // Only the measurement goes: the task's other events (a trigger change a
    // remote client waits on) stay pending for its event loop.
    eventReceive(DSP_MEAS_EVENT, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, NO_WAIT, &tmp_events);
}

// Brings the DSP's video filter and averaging in line with the settings. A peak zero runs with
// both off, whatever the settings say.
void ChannelAB::channel_setup_DSP_PEAK_params(acquisitionMode_t acq, doingPeakZero_t peakZero) {
    vantor1_printf(logLevelWarning, "channel_setup_DSP_PEAK_params\n");
    dspInterface* dsp = path->dsp;
    if (peakZero == NOT_DOING_PEAK_ZERO) {
        const auto wanted = static_cast<videoBW_t>(istReadEnum(IST_sense_videoBW, channel, VIDEO_BW_OFF));
        // The old filter is switched off before the new one is selected, so a change of bandwidth
        // does not leave two enabled.
        if (wanted != peakData.videoBW_selected) {
            if (peakData.videoBW_selected != VIDEO_BW_OFF) dsp->select_filter(peakData.videoBW_selected, false, 1);
            peakData.videoBW_selected = wanted;
        }
        // The decimation used here is the one trigData holds at this moment;
        // channel_setSampleRateAndDecimation selects the filter again once it has worked out a new
        // one.
        if (peakData.videoBW_selected != VIDEO_BW_OFF)
            dsp->select_filter(peakData.videoBW_selected, true, trigData.dsp_decimation_rate);
    } else {
        // Recording the filter as off matters beyond this method: the sample rate set-up reads
        // this field to decide whether the board or the DSP decimates.
        peakData.videoBW_selected = VIDEO_BW_OFF;
        for (videoBW_t bw : {VIDEO_BW_LOW, VIDEO_BW_MEDIUM, VIDEO_BW_HIGH}) dsp->select_filter(bw, false, 1);
    }
    // The count stays 0, which is also what the DSP is given, unless this is a triggered
    // acquisition outside a peak zero with averaging switched on.
    peakData.video_AvgCount = 0;
    if (peakZero == NOT_DOING_PEAK_ZERO) {
        peakData.video_AvgState = istReadBool(IST_sense_videoAvgState, channel);
        if (acq != ACQ_FREE_RUN && peakData.video_AvgState)
            peakData.video_AvgCount = istReadU16(IST_sense_videoAvgCount, channel);
    }
    dsp->setVideoAverage(peakData.video_AvgCount);
}

bwFilterFreq_t ChannelAB::getBWFilterFreq() {
    const videoBW_t bw = peakData.videoBW_selected;
    // The range check protects the table lookups below, which use the selection as an index.
    if (bw < VIDEO_BW_OFF || bw > VIDEO_BW_HIGH || sensor == nullptr) return BW_0KHZ;
    if (isTSeries(sensor, DORRIT)) {
        static const bwFilterFreq_t dorrit[] = {BW_0KHZ, BW_5000KHZ, BW_15000KHZ, BW_50000KHZ};
        return dorrit[bw];
    }
    // Sensors other than a dorrit go by their wexel model, and an unlisted model gives BW_0KHZ.
    return wexelFilter(sensor->wexelModel, bw);
}

// Sets the flags that channel_determineAreaOfInterest and channel_setSampleRateAndDecimation read,
// so it has to run before them.
void ChannelAB::channel_determineTraceStatus() {
    traceData.display_traceOn = speed != S_FAST_SPEED;
    traceData.gpib_traceOn = istReadBool(IST_trac_stat, channel);
    traceData.traceDecimationOn = istReadBool(IST_trac_decimation_state, channel);
}

// Finds the smallest span, in seconds relative to the trigger, that covers the active gates and a
// wanted trace. A gate from 1 us to 3 us with a trace from -1 us to 4 us gives -1 us to 4 us. The
// trigger delay is not included; channel_setSampleRateAndDecimation adds it.
void ChannelAB::channel_determineAreaOfInterest(Qzl_Float64* aoi_start, Qzl_Float64* aoi_end) {
    const int gates = speed == S_FAST_SPEED ? 1 : GATES;
    const Qzl_Float64 shortest = isTSeries(sensor, WEXEL) ? WEXEL_SHORTEST_GATE : SHORTEST_GATE;
    *aoi_start = DBL_MAX;
    *aoi_end = DBL_MIN;   // the smallest positive value: the area reaches the trigger
    for (int g = 0; g < gates; ++g) {
        gateData_t& gate = gateData[g];
        // The gate settings lie channel by channel in one table, so gate g of the second channel
        // is at GATES + g.
        gate.timeGatingStart = istReadF64(IST_sense_timeGatingStart, channel * GATES + g);
        gate.timeGatingLength = istReadF64(IST_sense_timeGatingLength, channel * GATES + g);
        // A length of 0 is the mark of an unused gate: measureGates shows no result for it. The
        // start is cleared with it so that no stale window remains.
        if (gate.timeGatingLength < shortest) {
            gate.timeGatingStart = gate.timeGatingLength = 0;
            continue;
        }
        widen(gate.timeGatingStart, gate.timeGatingStart + gate.timeGatingLength, aoi_start, aoi_end);
    }
    // At the fastest speed just gate 0 is measured, so the others are marked unused here.
    for (int g = gates; g < GATES; ++g) gateData[g].timeGatingStart = gateData[g].timeGatingLength = 0;
    if (traceData.display_traceOn || traceData.gpib_traceOn) {
        traceData.start = istReadF64(IST_sense_traceStart, channel);
        traceData.period = istReadF64(IST_sense_traceLength, channel);
        widen(traceData.start, traceData.start + traceData.period, aoi_start, aoi_end);
    }
    // The start still at its initial value means that neither a gate nor a trace widened the area;
    // a short stretch after the trigger is captured instead.
    if (*aoi_start == DBL_MAX) {
        *aoi_start = 0;
        *aoi_end = EMPTY_AREA_END;
    }
}

// Chooses how far to thin a capture of the given area and which side does it. The filter selection
// and trace flags must be up to date, and the board must be present.
void ChannelAB::channel_setSampleRateAndDecimation(Qzl_Float64 aoi_start, Qzl_Float64 aoi_end) {
    DAPAcqCtrlBase* acq = path->dapAssemblyCtrl->acqCtrl;
    const bool filterOn = peakData.videoBW_selected != VIDEO_BW_OFF;
    const int32_t base = baseSampleRate();
    // A remote trace with decimation switched off needs the full rate, so both decimations are
    // turned off however long the capture gets.
    if (traceData.gpib_traceOn && !traceData.traceDecimationOn) {
        trigData.fpga_decimation_rate = 0;
        trigData.fpga_sample_rate = base;
        acq->SetDecimation(0, false);
        trigData.dsp_decimation_rate = 1;
        if (filterOn) path->dsp->select_filter(peakData.videoBW_selected, true, 1);
    } else {
        const uint32_t sweetSpot = speed == S_FAST_SPEED ? FAST_SWEET_SPOT : SWEET_SPOT;
        aoi_start += trigData.trig_delay;
        aoi_end += trigData.trig_delay;
        Qzl_Float64 aoi_size = aoi_end - aoi_start;
        // An area longer than its distance from the trigger is counted from the trigger: 1 us to 5
        // us becomes 0 to 5 us. One from 5 us to 6 us keeps its size of 1 us.
        if (aoi_start > 0 && aoi_size > aoi_start) {
            aoi_start = 0;
            aoi_size = aoi_end;
        }
        // An area that ends before the trigger is counted up to it: -5 us to -2 us has a size of 5
        // us.
        if (aoi_end < 0) {
            aoi_end = 0;
            aoi_size = -aoi_start;
        }
        const uint32_t samples = samplesIn(aoi_size, base);
        // At 100 MHz an area of 10 ms is 1000000 samples, and with a target of 100000 the
        // decimation is 10.
        const uint32_t decimation = samples > sweetSpot ? samples / sweetSpot : 0;
        if (!filterOn) {
            const uint16_t d = static_cast<uint16_t>(std::min<uint32_t>(decimation, acq->GetMaxDecimation()));
            trigData.dsp_decimation_rate = 1;
            trigData.fpga_decimation_rate = d;
            // The board's figure is the number of samples dropped between kept ones, hence the +
            // 1: a decimation of 10 keeps one sample in 11, about 9.09 MHz from 100 MHz.
            trigData.fpga_sample_rate = base / (d + 1);
            acq->SetDecimation(d, false);
        } else {
            const bwFilterFreq_t bw = getBWFilterFreq();
            // The thinned rate must stay at twice the filter's bandwidth or more, or the signal
            // would alias. At 20 MHz a 5 MHz filter allows a factor of 2. BW_0KHZ is taken apart
            // because its bandwidth of 0 would be a divisor.
            const uint32_t largest = bw == BW_0KHZ ? acq->GetMaxDecimation()
                                                   : static_cast<uint32_t>(base / (2 * FILTER_HZ[bw]));
            // A filter that allows no decimation at all keeps every sample.
            const uint32_t limit = std::max<uint32_t>(largest, 1);
            // The DSP's figure is a factor, where 1 keeps every sample, so the board's 10
            // corresponds to 11 here.
            trigData.dsp_decimation_rate = static_cast<uint16_t>(std::min(decimation + 1, limit));
            trigData.fpga_decimation_rate = 0;
            trigData.fpga_sample_rate = base;
            acq->SetDecimation(0, false);
            path->dsp->select_filter(peakData.videoBW_selected, true, trigData.dsp_decimation_rate);
        }
    }
    // The DSP is told the board's decimation in both branches, including when it is 0.
    path->dsp->write_fpgaDecimationRate(trigData.fpga_decimation_rate);
}

void ChannelAB::channel_setSensorMeterRangeHoldoff(int32_t) {
    vantor1_printf(logLevelWarning, "TODO setSenseRangeHoldoffTime\n");
}
