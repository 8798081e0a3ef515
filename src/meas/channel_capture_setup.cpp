// The set-up of a peak channel's next capture: both peak channels' boards
// are stopped, the capture runs free or on a trigger, and for a triggered
// capture the window in samples is worked out (the board's pre- and
// post-trigger counts and capture size, aligned with the trigger through the
// board's pipeline and the video filter's length, and where the DSP finds
// the area of interest); then this channel starts and the other one is
// re-armed.  The two channels' set-ups are serialised by semTriggerSetupLock.
#include <cstdint>
#include <cstdlib>

#include "include/channel.h"
#include "src/display/display.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/meas/meas_state.h"
#include "src/meas/measbuffer.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr Qzl_GenericEnum TRIG_NORM = 0;
// The shortest capture windows in samples; captureWindow lengthens a shorter one at its end.
constexpr int32_t MIN_CAPTURE = 4000, FAST_MIN_CAPTURE = 230;
constexpr int32_t PIPELINE_SAMPLES = 10;
// Board pipeline alignment of an external trigger, slaved or not, and of a
// slave of the other channel (a dorrit sensor slaved to a wexel sensor
// lags most).
constexpr int32_t EXTERNAL_SLAVE_ALIGN = 5, EXTERNAL_ALIGN = -3, SLAVE_ALIGN = 8, DORRIT_ON_WEXEL_ALIGN = 50;
constexpr int32_t LARGEST_GOOD_CAPTURE = 2096000;

bool isTSeries(const struct sensor* s, sensor_type_t type) {
    return s != nullptr && s->type.series == T_SERIES && s->type.type == type;
}

bool hasSensor(const ChannelAB* c) { return c != nullptr && c->sensor != nullptr && c->sensor->type.series != NO_SENSOR; }

bool peakWithSensor(const ChannelAB* c) { return hasSensor(c) && c->mode == PEAK_MODE; }

// Half away from zero.
int32_t roundedSamples(int32_t rate, Qzl_Float64 t) {
    // At a rate of 100, 0.125 s is 12.5 samples and gives 13, and -0.125 s gives -13. The limits
    // are tested before the cast because converting a double outside the int32_t range is
    // undefined.
    const double x = rate * t + (t > 0 ? 0.5 : -0.5);
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// An odd sample moves one away from zero.
int32_t evenAwayFromZero(int32_t n) {
    // 7 becomes 8 and -7 becomes -8. The bit test also holds for negative odd numbers in two's
    // complement.
    if ((n & 1) == 0) return n;
    return n < 0 ? n - 1 : n + 1;
}

// The length of the selected video filter in samples (0 without one, or
// for a sensor without a bandwidth block of its own: chosen).
int32_t filterLength(const ChannelAB* c) {
    const videoBW_t bw = c->peakData.videoBW_selected;
    const struct sensor* s = c->sensor;
    if (bw < VIDEO_BW_LOW || bw > VIDEO_BW_HIGH || s == nullptr || s->type.series != T_SERIES) return 0;
    const auto& image = s->eepromRamImage.formatDependent;
    // The settings are indexed from 0 by bw - 1, which relies on VIDEO_BW_LOW being at least 1.
    if (s->type.eeprom_format == 4) return image.format4.bandwidth.setting[bw - 1].no_of_coeffs;
    if (s->type.eeprom_format == 5) return image.format5.bandwidth.setting[bw - 1].no_of_coeffs;
    return 0;
}

// The result is subtracted from the window's start, so a positive alignment begins the capture
// earlier and the -3 of an unslaved external trigger begins it later. An internal trigger that is
// not a slave needs no shift.
int32_t alignment(const ChannelAB* c) {
    const bool slave = c->trigData.trig_mode == FPGA_TRIG_SLAVE;
    if (c->trigData.trig_source == EXTernal) return slave ? EXTERNAL_SLAVE_ALIGN : EXTERNAL_ALIGN;
    if (!slave) return 0;
    const ChannelAB* other = c->otherChannel();
    return isTSeries(c->sensor, DORRIT) && other != nullptr && isTSeries(other->sensor, WEXEL) ? DORRIT_ON_WEXEL_ALIGN
                                                                                              : SLAVE_ALIGN;
}

// The triggered capture of the area of interest, in samples of the board.
struct Capture {
    int32_t start, end;         // first and last sample relative to the trigger
    // 0 when the capture can be described by plain counts before and after the trigger.
    int32_t wraps;              // passes of the circular buffer before the area
    int32_t size;
    // Differs from 0 only when wraps does; start is then 0, so the sum of both is still the area's
    // distance from the trigger.
    int32_t procOffset;         // the area's offset in the DSP's processing buffer
    uint32_t pre, post;         // the board's counts
    int32_t align;
};

Capture captureWindow(ChannelAB* c, Qzl_Float64 aoiStart, Qzl_Float64 aoiEnd, int32_t filterOffset) {
    DAPAcqCtrlBase* acq = c->path->dapAssemblyCtrl->acqCtrl;
    trigData_t& t = c->trigData;
    const int32_t rate = t.fpga_sample_rate;
    const int32_t minCapture = c->speed == S_FAST_SPEED ? FAST_MIN_CAPTURE : MIN_CAPTURE;
    const int32_t dspGain = static_cast<int32_t>(acq->GetDSPSampleGain());
    const int32_t spill = static_cast<int32_t>(acq->GetFPGAPostFillSpill());
    Capture w{};
    t.trig_FPGAsampleLoss = static_cast<int32_t>(acq->GetFPGASampleLoss());
    t.trig_delay_samp = static_cast<int32_t>(rate * t.trig_delay);
    w.start = roundedSamples(rate, aoiStart);
    w.end = roundedSamples(rate, aoiEnd);
    const int32_t dblQualCount = 2 * static_cast<int32_t>(acq->GetQualCount());
    w.start -= dblQualCount + t.trig_FPGAsampleLoss;
    w.align = alignment(c);
    w.start -= w.align + PIPELINE_SAMPLES;
    // The latest start a capture without wraps is given when its area begins soon after the
    // trigger. With a GetQualCount of 4 it is -18.
    int32_t minPreFill = -dblQualCount - PIPELINE_SAMPLES;
    if (minPreFill & 1) minPreFill -= 1;
    // The window grows by the full filter length at the front and by half of it at the back.
    w.start -= filterOffset;
    w.end += filterOffset >> 1;
    w.start += t.trig_delay_samp;
    w.end += t.trig_delay_samp;
    w.end += 1 + dspGain;
    if (static_cast<uint32_t>(w.end - w.start) < static_cast<uint32_t>(minCapture)) w.end = w.start + minCapture;
    w.start = evenAwayFromZero(w.start);
    w.end = evenAwayFromZero(w.end);
    if (w.end < 0) w.end = 0;
    if (w.start > minPreFill) {
        // An area starting closer to the trigger than its own length is captured from minPreFill
        // on, which enlarges the capture: 1000 to 5000 becomes -18 to 5000. An area further away
        // would waste the buffer, so the passes before it are counted instead.
        const int32_t size = w.end - w.start;
        if (size > w.start) w.start = minPreFill;
        else w.wraps = w.start / (size + spill);
    }
    w.size = w.end - w.start;
    t.trig_fpgaCaptureSize = w.size;
    t.trig_fpgaCaptureSize_secs = rate != 0 ? static_cast<float>(w.size) / static_cast<float>(rate) : 0.0f;
    if (w.wraps > 0) {
        // Example: start 10000, size 4000 and spill 16 make a pass of 4016 and 2 wraps. pre is 3 *
        // 4016 - 10000 = 2048 and post 14000, so the two together span three passes plus the
        // capture itself.
        const int32_t pass = w.size + spill;
        w.pre = static_cast<uint32_t>((w.wraps + 1) * pass - w.start);
        w.post = static_cast<uint32_t>(w.start + w.size);
        w.procOffset = w.start;
        w.start = 0;
        w.end = w.size;
    } else {
        w.end = w.start + w.size;
        w.procOffset = 0;
        w.pre = static_cast<uint32_t>(std::abs(w.start));
        w.post = static_cast<uint32_t>(std::abs(w.end));
    }
    // start and procOffset are subtracted together, so the formula holds with and without wraps.
    // In the example of the unwrapped capture it gives 10 + 40 + 1 = 51.
    t.trig_dspCaptureOffset = (filterOffset >> 1) + t.trig_delay_samp - w.start - w.procOffset + dspGain - w.align;
    return w;
}

void logSetUp(const ChannelAB* c, const Capture& w) {
    // Returning early spares the formatting work on each set-up when the log level is too low.
    if (v1printfLogThresholdLevel < logLevelInfo) return;
    const trigData_t& t = c->trigData;
    vantor1_printf(logLevelInfo, "CH%c acq %d source %d trig_mode %d pre %u post %u cap %d rate %d slope %d out %d\n",
                   char('A' + c->channel), int(t.acquisitionMode), int(t.trig_source), int(t.trig_mode), w.pre, w.post,
                   int(t.trig_fpgaCaptureSize), int(t.fpga_sample_rate), int(t.trig_slope), int(t.trig_output));
    vantor1_printf(logLevelInfo, "  hysteresis %g holdoff %g delay %g level %g auto %g DspFp %X %X\n",
                   t.trig_hysteresis, t.trig_holdoff, t.trig_delay, t.trig_level, c->autoData.trig_auto_level,
                   unsigned(t.trig_level_DspFp_l), unsigned(t.trig_level_DspFp_u));
    const trigLevelData_t& l = t.trigLevelData;
    vantor1_printf(logLevelInfo, "  codes pre %d %d %d %d post %d %d %d %d\n", l.pre_pow_V_sl_ml, l.pre_pow_V_sl_mu,
                   l.pre_pow_V_su_ml, l.pre_pow_V_su_mu, l.post_pow_V_sl_ml, l.post_pow_V_sl_mu, l.post_pow_V_su_ml,
                   l.post_pow_V_su_mu);
    for (int g = 0; g < GATES; ++g)
        vantor1_printf(logLevelInfo, "  gate %d %g + %g: %u..%u\n", g, c->gateData[g].timeGatingStart,
                       c->gateData[g].timeGatingLength, c->gateData[g].gate_start_samp, c->gateData[g].gate_end_samp);
}

// The CCDF of a dorrit channel measuring continuously collects again.
void startCCDF(ChannelAB* c) {
    const Qzl_Float64 samples = istReadF64(IST_sample_counts, 0);
    for (ChannelAB* each : {c, c->otherChannel()}) {
        if (each == nullptr || each->ccdf == nullptr || !isTSeries(each->sensor, DORRIT)) continue;
        const ccdf_state_t state = ccdf_getProcState(each->ccdf);
        // A collection in another state is left alone, so setting up one channel does not restart
        // the other's running CCDF.
        if (state != CCDF_UNINITIALSED && state != CCDF_STOPPED) continue;
        ccdf_enableCCDF(each->ccdf, true);
        // A count of 0 or less becomes 0, because casting a negative double to an unsigned type is
        // undefined.
        ccdf_setSampleSize(each->ccdf, samples > 0 ? static_cast<uint64_t>(samples) : 0);
    }
}

}  // namespace

// Stops the boards, takes the trigger settings into trigData, sets up either a free-running or a
// triggered capture, and starts the boards again. The lock is held from before the first stop
// until both channels are running, so an early return added in between would block the next set-up
// of either channel.
void ChannelAB::channel_setUpPeakTriggerParams(acquisitionMode_t acq, doingPeakZero_t peakZero,
                                               channel_initiation_mode_t initMode) {
    semTake(semTriggerSetupLock, WAIT_FOREVER);
    ChannelAB* other = otherChannel();
    channel_makeSureDSPandFPGAareStopped();
    // The same condition decides about the restart at the end of the function; the two must agree,
    // or the other channel would be left stopped.
    if (peakWithSensor(other)) other->channel_makeSureDSPandFPGAareStopped();
    if (!quickDorritCal) clearPeakHold();
    path->enableDorritAutoZero(isTSeries(sensor, DORRIT) && dorritAutoZeroEnabled);
    trigData.trig_level_auto = istReadEnum(IST_trig_level_auto, 0);
    trigData.trig_source = trigger_getTriggerSource(channel);
    trigData.acquisitionMode = acq;
    autoData.do_trigger_loss_monitoring = 0;
    // The fast buffer gets a size only for ordinary fast measurements; a peak zero in fast speed
    // writes 0 like the other speeds.
    if (speed == S_FAST_SPEED && peakZero == NOT_DOING_PEAK_ZERO) {
        trigData.fmode_trig_count = istReadU16(IST_trig_count, channel, trigData.fmode_trig_count);
        path->dsp->writePeakFastMeasBuffSize(trigData.fmode_trig_count);
        if (fastMeasBuffer != nullptr) fastMeasBuffer->initialise(fastMeasBuffer);
    } else {
        path->dsp->writePeakFastMeasBuffSize(0);
    }
    channel_setup_DSP_PEAK_params(acq, peakZero);
    const int32_t filterOffset = filterLength(this);

    // A source that is not a real trigger is run free as well, whatever acquisition mode was asked
    // for.
    if (acq == ACQ_FREE_RUN || !scpi_isRealTrigSource(trigData.trig_source)) {
        channel_setUpFreeRunAcq(filterOffset);
        if (path->SensorAutoRangeEnabled()) changeSensorRange(sensor->range);
        else channel_setup_DSP_interrupts_and_running(initMode);
        if (peakZero == NOT_DOING_PEAK_ZERO && initMode == CONTINUOUS_MODE && speed != S_FAST_SPEED &&
            isTSeries(sensor, DORRIT))
            startCCDF(this);
    } else {
        if (isTSeries(sensor, WEXEL) && rangeHoldState == RANGE_AUTO) {
            // A wexel sensor is held in its upper range for a triggered capture.
            rangeHoldState = RANGE_UPPER;
            // The held range is written to the member, the stored setting and the sensor alike, so
            // that they agree. This function does not go back to RANGE_AUTO afterwards.
            istWriteEnum(IST_range_setting, channel, RANGE_UPPER);
            sensor->changeRange(sensor, RANGE_UPPER);
        } else if (rangeHoldState == RANGE_AUTO && !path->SensorAutoRangeEnabled()) {
            path->EnableSensorAutoRange();
        }
        channel_determineTraceStatus();
        Qzl_Float64 aoiStart = 0, aoiEnd = 0;
        channel_determineAreaOfInterest(&aoiStart, &aoiEnd);
        trigData.trig_delay = istReadF64(IST_trig_delay, 0);

        const trigger_source_t source = trigData.trig_source;
        // An external trigger counts as the channel's own here but is excluded below, so the
        // automatic level is worked out only for a channel that triggers on its own signal. A
        // slave of the other channel keeps its level.
        const channel_t sourceChannel = source == EXTernal ? channel : source == INTernal1 ? CHANNEL_A : CHANNEL_B;
        if (trigData.trig_level_auto != TRIG_NORM && source != EXTernal && sourceChannel == channel)
            channel_setUpAutoLevelTriggering(aoiStart, aoiEnd);
        else
            vantor1_printf(logLevelWarning, "No New Auto Level trig_level_auto %d, init_mode %d, trig_auto_level %g\n",
                           int(trigData.trig_level_auto), int(initMode), autoData.trig_auto_level);
        channel_setUpTrigger(false);
        // Has to precede captureWindow, which converts seconds to samples with
        // trigData.fpga_sample_rate.
        channel_setSampleRateAndDecimation(aoiStart, aoiEnd);

        // Besides the returned counts, this fills trig_fpgaCaptureSize and trig_dspCaptureOffset,
        // which the board, DSP, gate and display steps below read from trigData.
        const Capture w = captureWindow(this, aoiStart, aoiEnd, filterOffset);
        DAPAcqCtrlBase* board = path->dapAssemblyCtrl->acqCtrl;
        board->SetPreTrigCount(w.pre);
        board->SetPostTrigCount(w.post);
        board->SetAcqSize(static_cast<uint32_t>(trigData.trig_fpgaCaptureSize), 0);
        channel_setSensorMeterRangeHoldoff(trigData.trig_fpgaCaptureSize);

        const uint16_t divisor = dspDecimationDivisor();
        const bool noPreTrigger =
            trigData.trig_dspCaptureOffset - trigData.trig_delay_samp < 0 || speed == S_FAST_SPEED;
        // The DSP gets its counts in decimated samples: pre 40 and size 4000 with a divisor of 4
        // become 10 and 1000. A value of -1 is passed when there is no pre-trigger part to use.
        const int32_t dspPre = noPreTrigger ? -1 : static_cast<int32_t>(w.pre / divisor);
        path->dsp->writeTriggerData(dspPre, trigData.trig_fpgaCaptureSize / divisor, trigData.trig_level_DspFp_l,
                                    trigData.trig_level_DspFp_u, static_cast<float>(autoData.trig_auto_level),
                                    trigData.trig_slope);
        path->dsp->writeTriggerMode(trigData.trig_mode, trigData.trig_source);

        channel_setUpMeasurentWindows(trigData.trig_dspCaptureOffset, trigData.trig_fpgaCaptureSize, false, true);
        // With wraps the trace begins after the trigger, so its pre-trigger count is negative: an
        // area at 10000 with no alignment gives -10000.
        const int32_t tracePreTrigger = w.wraps > 0 ? -w.procOffset - w.align : static_cast<int32_t>(w.pre) - w.align;
        channel_setupTraceParams(tracePreTrigger, filterOffset);
        logSetUp(this, w);
        channel_setup_DSP_interrupts_and_running(initMode);
    }

    // A capture above the limit is reported on the display but not refused.
    if (trigData.trig_fpgaCaptureSize > LARGEST_GOOD_CAPTURE) DisplaySetCondition(CAP_BUFF_ERROR, channel);
    else DisplayClearCondition(CAP_BUFF_ERROR, channel);
    if (peakWithSensor(other)) {
        // The other channel was stopped above, so its trigger mode is written again before it
        // restarts, in its own initiation mode and not in this channel's.
        other->path->dsp->writeTriggerMode(other->trigData.trig_mode, other->trigData.trig_source);
        other->channel_setup_DSP_interrupts_and_running(other->channel_init_mode);
    }
    semGive(semTriggerSetupLock);
}
