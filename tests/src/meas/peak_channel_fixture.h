// A wexel channel A in peak mode on the simulated acquisition board, as the
// peak set-up leaves it: full-rate captures of kCapture samples of the
// board's input, a pulse of period kCapture (high-gain codes on the fixed
// high-gain path, a code being 1/8192 "watt" without a V2P table), triggered
// internally at the pulse's start; four gates over the capture; averaging
// off.
#pragma once

#include <algorithm>

#include "channel_fixture.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/meas/filter.h"

inline constexpr uint32_t kCapture = 1000;
inline double watts(int code) { return double(float(code) / 8192.0f); }

class PeakChannelFixture : public ChannelFixture {
protected:
    PeakChannelFixture() { dapBoards_ = true; }
    void SetUp() override {
        ChannelFixture::SetUp();
        fakeSensor(0, WEXEL);
        a()->mode = PEAK_MODE;
        a()->channel_init_mode = WAIT_MODE;   // nothing published but by the test's reading
        a()->trigData.trig_source = INTernal1;
        a()->trigData.acquisitionMode = ACQ_CONT_TRIG;
        a()->wexelOffsetData.switch_point_lower_range = 1.0;
        for (measFilters_t& f : a()->measFilters) f.mainFilter->filter_type = f.miniFilter->filter_type = FILTER_FLOAT64;
        a()->clearMovingAverageFilters();
        a()->clearPeakHold();
        dapBoard(0)->setInput([this](uint64_t n) { return DapSample{level(n % kCapture), 0, 0}; });
        dsp()->writeTriggerData(0, kCapture, 0, 0, 0.0f, 0);
        board()->triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_INT);
        board()->acqCtrl->SetMeterAutoRange(false);
        board()->triggerCtrl->Run();
        for (int g = 0; g < GATES; ++g) gate(g, 0, kCapture);
        setBool(IST_sense_average_state, 0, false);
    }
    void TearDown() override {
        dapBoard(0)->setInput(nullptr);
        ChannelFixture::TearDown();
    }
    ChannelAB* a() { return ab[0]; }
    dspInterface* dsp() { return a()->path->dsp; }
    DAPAssemblyBase* board() { return a()->path->dapAssemblyCtrl; }
    void gate(int g, uint32_t start, uint32_t stop) {
        dsp()->writeMeasWindowData(g, start, stop);
        a()->gateData[g].timeGatingLength = stop > start ? 1e-6 : 0.0;
    }
    // The input within a capture: `top` for the first `width` samples, then
    // `base`.
    int16_t level(uint64_t i) const { return int16_t(i < width ? top : base); }
    void shape(int topCode, uint32_t topWidth, int baseCode) {
        top = topCode;
        width = topWidth;
        base = baseCode;
        const auto up = int16_t(baseCode + 1), low = int16_t(baseCode);
        board()->triggerCtrl->SetTriggerLevels(up, up, up, up, low, low, low, low);
    }
    // One capture of the input as it is, then the channel's reading of it.
    Qzl_Boolean captureAndMeasure() {
        dsp()->write_dspCaptureContinuousOn(false);
        EXPECT_TRUE(board()->Run());
        kernelAdvance(2);
        inTask([&] { a()->channel_doPeakMeasurement(); });
        return a()->lastMeasOverload;
    }
    const auto& shown(int g) { return a()->peakMeas[g].peakData; }
    // The board's display trace of the whole capture, in watts up to the
    // top code's, `height` rows high.
    dspInterface::traceParams_t& linearTrace(int topCode, int32_t height) {
        dspInterface::traceParams_t& t = dsp()->traceParams;
        t.start = 0;
        t.numberOfSamples = kCapture;
        t.dBmScaled = false;
        t.toBeScaled = true;
        t.top = float(watts(topCode));
        t.bottom = 0.0f;
        t.height = height;
        return t;
    }

    int top = 0, base = 0;
    uint32_t width = 0;
};

