// Before a new acquisition a peak channel waits for its DSP to be idle,
// aborting the acquisition in progress; CW channels and continuous capture
// are left alone.
#include <string>

#include "sensor_head_fixture.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/utils/logging.h"
#include "tests/support/output_capture.h"
#include "tests/support/scoped_global.h"

namespace {

class DspReadyTest : public SensorHeadFixture {
protected:
    DspReadyTest() { dapBoards_ = true; }
    ChannelAB* a() { return static_cast<ChannelAB*>(ab[0]); }
    uint32_t state() { return a()->path->dsp->read_processingState(); }
    // An acquisition armed with the trigger stopped: the DSP waits for the
    // FPGA's interrupt.
    void armWithoutTrigger() {
        a()->path->dapAssemblyCtrl->triggerCtrl->Stop();
        ASSERT_TRUE(a()->path->dapAssemblyCtrl->Run());
        kernelAdvance(5);
    }
    // The debug lines are printed from the warning level on.
    std::string waitForIdle() {
        ScopedGlobal warnings(v1printfLogThresholdLevel, logLevelWarning);
        OutputCapture out;
        inTask([&] { a()->channel_makeSureDSPisReadyForNewInit(); });
        return out.log();
    }
};

TEST_F(DspReadyTest, ABusyPeakChannelIsAbortedUntilItsDspIsIdle) {
    a()->mode = PEAK_MODE;
    a()->path->dsp->peakContinousOn = false;
    armWithoutTrigger();
    ASSERT_NE(state(), 2u);
    const std::string log = waitForIdle();
    EXPECT_EQ(state(), 2u);
    EXPECT_NE(log.find("DSP Abort, DSP state = " + std::to_string(int(dspInterface::DSP_PEAK_WAITING_FOR_FPGA_INTERRUPT_STATE))),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("should be 2"), std::string::npos) << log;

    OutputCapture out;
    DSPState();
    EXPECT_EQ(out.log(), "CHA DSPState 2\nCHB DSPState " + std::to_string(ab[1]->path->dsp->read_processingState()) + "\n");
}

TEST_F(DspReadyTest, CwModeAndContinuousCaptureAreLeftRunning) {
    for (const bool peakWithContinuousCapture : {false, true}) {
        a()->mode = peakWithContinuousCapture ? PEAK_MODE : CW_MODE;
        a()->path->dsp->peakContinousOn = peakWithContinuousCapture;
        armWithoutTrigger();
        const uint32_t busy = state();
        ASSERT_NE(busy, 2u);
        EXPECT_EQ(waitForIdle(), "");
        EXPECT_EQ(state(), busy);
        a()->path->dapAssemblyCtrl->Abort();
        kernelAdvance(5);
    }
}

}  // namespace
