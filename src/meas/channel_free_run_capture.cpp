// The free-running captures of a peak channel: the capture of a measurement
// without a trigger signal (free run, bus, hold or immediate), and the
// full-rate capture of a given size that the peak-path zero and the wexel
// gain calibration take.  Gate 0 covers the capture; the other gates are off.
#include <cstdint>

#include "include/channel.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr uint16_t FREE_RUN_DECIMATION = 255;
constexpr int32_t NORMAL_CAPTURE = 16000, DOUBLE_CAPTURE = 8000, FAST_CAPTURE = 200;
// The fast mode's free-running captures are spaced so that about 400 x
// count of them fit in a second, up to 39 triggers a buffer.
constexpr uint32_t FAST_SPACING_PER_SECOND = 400;
constexpr uint16_t LARGEST_SPACED_COUNT = 39;

// The capture of a speed, or -1 for a speed that does not exist.
int32_t captureOfSpeed(measurement_speed_t speed) {
    switch (speed) {
    case NORMAL_SPEED: return NORMAL_CAPTURE;
    case DOUBLE_SPEED: return DOUBLE_CAPTURE;
    case S_FAST_SPEED: return FAST_CAPTURE;
    default: return -1;
    }
}

// The board's counts before and after the (immediate) trigger, its capture
// size and the DSP's free-running trigger.
void programFreeRunCapture(ChannelAB* c, int32_t capture) {
    DAPAcqCtrlBase* acq = c->path->dapAssemblyCtrl->acqCtrl;
    dspInterface* dsp = c->path->dsp;
    acq->SetPreTrigCount(static_cast<uint32_t>(capture / 2));
    acq->SetPostTrigCount(static_cast<uint32_t>(capture / 2));
    acq->SetAcqSize(static_cast<uint32_t>(capture), 0);
    dsp->writeTriggerData(0, capture, 0, 0, 0.0f, 0);
    dsp->writeTriggerMode(FPGA_TRIG_FREE_RUN, IMMEDIATE);
}

// Gate 0 on over the window [first, last], gates 1 to 3 off.
void gatesForWholeCapture(ChannelAB* c, Qzl_Float64 gate0Length, uint32_t first, uint32_t last) {
    for (int g = 0; g < GATES; ++g) {
        gateData_t& gate = c->gateData[g];
        gate.timeGatingLength = g == 0 ? gate0Length : 0;
        gate.gate_start_samp = g == 0 ? first : 1;
        gate.gate_end_samp = g == 0 ? last : 1;
        c->path->dsp->writeMeasWindowData(g, gate.gate_start_samp, gate.gate_end_samp);
    }
}

}  // namespace

void ChannelAB::channel_setUpFreeRunAcq(int32_t dsp_filter_offset) {
    DAPAcqCtrlBase* acq = path->dapAssemblyCtrl->acqCtrl;
    bool randomDecimation = true;
    trigData.trig_holdoff_samp = 0;
    channel_setUpTrigger(true);

    const int32_t diagSize = istReadI32(IST_diagPeakSampleSize, 0);
    int32_t capture = diagSize;
    if (diagSize != 0) {
        trigData.fpga_decimation_rate = 0;
        trigData.dsp_decimation_rate = 1;
        vantor1_printf(logLevelWarning, "   ^^^ channel_setUpFreeRunAcq: sample Size changed = %d \n", int(diagSize));
    } else {
        capture = captureOfSpeed(speed);
        if (capture < 0) {
            handle_assert_error("measurement speed", __FILE__, __LINE__);
            return;
        }
        const bool filterOn = peakData.videoBW_selected != VIDEO_BW_OFF;
        trigData.fpga_decimation_rate = filterOn ? 0 : FREE_RUN_DECIMATION;
        trigData.dsp_decimation_rate = 1;
        if (filterOn) randomDecimation = false;
    }
    trigData.trig_dspFreeRunCaptureSize = capture;
    acq->SetDecimation(trigData.fpga_decimation_rate, randomDecimation);
    trigData.fpga_sample_rate = baseSampleRate() / (trigData.fpga_decimation_rate + 1);

    // A count of 0 (none read yet) spaces the captures as a count of 1.
    const uint32_t count = trigData.fmode_trig_count == 0 ? 1u : trigData.fmode_trig_count;
    trigData.fast_mode_free_run_holdoff =
        speed == S_FAST_SPEED && count <= LARGEST_SPACED_COUNT
            ? static_cast<uint32_t>(trigData.fpga_sample_rate) / (FAST_SPACING_PER_SECOND * count)
            : 0;
    capture += static_cast<int32_t>(trigData.fast_mode_free_run_holdoff);
    capture += static_cast<int32_t>(acq->GetFPGASampleLoss());
    trigData.trig_fpgaCaptureSize = capture;
    channel_setSensorMeterRangeHoldoff(capture);
    programFreeRunCapture(this, capture);
    vantor1_printf(logLevelWarning, "FREE_RUN setup: dsp_filter_offset=%d, cap size=%d\n", int(dsp_filter_offset),
                   int(trigData.trig_fpgaCaptureSize));
    gatesForWholeCapture(this, static_cast<Qzl_Float64>(capture),
                         acq->GetFPGASampleLoss() + static_cast<uint32_t>(dsp_filter_offset),
                         static_cast<uint32_t>(capture - (dsp_filter_offset >> 1) - 1));
    traceData.display_traceOn = 0;
    path->dsp->write_dspGenerateTraceOn(false);
}

void ChannelAB::channel_setUpDSPcaptureSizeForPeakZero(int32_t gateOffset, uint32_t captureSize) {
    trigData.trig_holdoff_samp = 0;
    channel_setUpTrigger(true);
    trigData.fpga_decimation_rate = 0;
    trigData.trig_dspFreeRunCaptureSize = static_cast<int32_t>(captureSize);
    path->dapAssemblyCtrl->acqCtrl->SetDecimation(0, false);
    trigData.fpga_sample_rate = baseSampleRate();
    channel_setSensorMeterRangeHoldoff(static_cast<int32_t>(captureSize));
    programFreeRunCapture(this, static_cast<int32_t>(captureSize));
    gatesForWholeCapture(this, static_cast<Qzl_Float64>(captureSize - 1u), static_cast<uint32_t>(gateOffset),
                         captureSize - 1u);
}
