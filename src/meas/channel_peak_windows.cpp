// Where the gates and the trace of a peak channel lie in the DSP's capture:
// each gate's window of samples, and the trace's first sample, span,
// vertical limits and the pixel of the trigger.
#include <cmath>
#include <cstdint>

#include "include/channel.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/trace_unit.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr double SMALLEST_LIMIT_W = 1e-50;
constexpr int16_t PIXEL_BEFORE_TRACE = -1, LAST_PIXEL = 1000;

// A double truncated towards zero into the Int32 range.
int32_t truncated(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// The capture sample of time t: a time within 0.01 sample below a sample
// boundary counts as that sample.
uint32_t sampleOf(Qzl_Float64 t, int32_t rate, int32_t captureOffset) {
    if (rate <= 0) return static_cast<uint32_t>(captureOffset + 1);
    const double nudge = t < 0 ? -0.99 / rate : 0.01 / rate;
    return static_cast<uint32_t>(truncated((t + nudge) * rate)) + static_cast<uint32_t>(captureOffset) + 1u;
}

float traceLimit(double watts, bool dBm) {
    if (!dBm) return static_cast<float>(watts);
    return static_cast<float>(10.0 * std::log10(watts < SMALLEST_LIMIT_W ? SMALLEST_LIMIT_W : watts) + 30.0);
}

int16_t triggerPixel(float x) {
    if (!(x >= 0) && !(x < 0)) return PIXEL_BEFORE_TRACE;
    const float pixel = x >= 0 ? std::floor(x + 0.5f) : std::floor(x - 0.5f);
    if (pixel < 0) return PIXEL_BEFORE_TRACE;
    if (pixel > LAST_PIXEL) return LAST_PIXEL;
    return static_cast<int16_t>(pixel);
}

}  // namespace

void ChannelAB::channel_setUpMeasurentWindows(int32_t captureOffset, int32_t captureSize, int, bool) {
    const int32_t rate = trigData.fpga_sample_rate;
    const uint16_t dspDecimation = dspDecimationDivisor();
    for (int g = 0; g < GATES; ++g) {
        gateData_t& gate = gateData[g];
        uint32_t start = sampleOf(gate.timeGatingStart, rate, captureOffset);
        uint32_t end = sampleOf(gate.timeGatingStart + gate.timeGatingLength, rate, captureOffset);
        if (end < start) end = start;
        if (end >= static_cast<uint32_t>(captureSize)) end = static_cast<uint32_t>(captureSize) - 1u;
        start /= dspDecimation;
        end /= dspDecimation;
        gate.gate_start_samp = start;
        gate.gate_end_samp = end;
        path->dsp->writeMeasWindowData(g, start, end);
    }
}

void ChannelAB::channel_setupTraceParams(int32_t dsp_buff_trig_offset, int32_t dsp_filter_offset) {
    dspInterface* dsp = path->dsp;
    if (!traceData.display_traceOn && !traceData.gpib_traceOn) {
        dsp->write_dspGenerateTraceOn(false);
        return;
    }
    dspInterface::traceParams_t& t = dsp->traceParams;
    traceData.min = istReadF64(IST_sens_trac_lim_low, channel);
    traceData.max = istReadF64(IST_sens_trac_lim_upp, channel);
    traceData.units = readTraceUnit(channel);
    t.dBmScaled = traceUnitsLogarithmic(traceData.units);
    t.top = traceLimit(traceData.max, t.dBmScaled);
    t.bottom = traceLimit(traceData.min, t.dBmScaled);

    const int32_t rate = trigData.fpga_sample_rate;
    const int32_t divisor = dspDecimationDivisor();
    t.start = static_cast<int32_t>(int64_t{truncated(rate * traceData.start)} + trigData.trig_dspCaptureOffset);
    const double span = rate * traceData.period;
    t.numberOfSamples = span > 0 ? static_cast<uint32_t>(truncated(span)) : 0;
    t.start /= divisor;
    t.numberOfSamples /= static_cast<uint32_t>(divisor);
    // A span shorter than one sample is traced as one sample (chosen).
    if (t.numberOfSamples == 0) t.numberOfSamples = 1;

    int32_t soffset = static_cast<int32_t>(path->dapAssemblyCtrl->acqCtrl->GetDSPSampleGain()) + dsp_buff_trig_offset +
                      (dsp_filter_offset >> 1);
    t.length = istReadI32(IST_sense_traceDispWidthPix, channel);
    t.height = istReadI32(IST_sense_traceDispHeightPix, channel);
    t.toBeScaled = true;
    traceData.pixelRatio = static_cast<float>(t.length) / static_cast<float>(t.numberOfSamples);
    soffset = soffset / divisor - t.start;
    {
        std::lock_guard<std::mutex> held(displayTraceLock);
        t.pixelTriggerOffset = triggerPixel(static_cast<float>(soffset) * traceData.pixelRatio);
    }
    vantor1_printf(logLevelWarning, "traceParams->pixelTriggerOffset %d soffset %d ratio %f \n",
                   int(t.pixelTriggerOffset), int(soffset), double(traceData.pixelRatio));
    dsp->write_dspGenerateTraceOn(traceData.display_traceOn);
    dsp->write_trace_params();
}
