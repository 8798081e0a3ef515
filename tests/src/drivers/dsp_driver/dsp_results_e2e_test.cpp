// The simulated DSP's results beyond the gates, end to end through the
// firmware's DSP interface on the simulated board (virtual clock): the
// display trace, fast mode, transition times and instants, video filter and
// averaging, the big trace, dorrit zero readings and the filter merge.
// Without a V2P table or corrections a sample's power is hiCode / 8192.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include "include/channel.h"
#include "tests/src/drivers/dsp_driver/engine_fixture.h"

namespace {

constexpr int kResHigh = 4096, kResLow = 100;
constexpr float kResHighP = kResHigh / 8192.0f, kResLowP = kResLow / 8192.0f;

class DspOutputsTest : public DspEngineTest {
protected:
    // Internal trigger on the rising edge; a capture of n samples with `pre`
    // before the trigger, auto-ranging off.
    void risingTrigger(uint32_t n, uint32_t pre) {
        ctrl_->triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_INT);
        ctrl_->triggerCtrl->SetTriggerLevels(2000, 2000, 2000, 2000, 1000, 1000, 1000, 1000);
        ctrl_->triggerCtrl->Run();
        ctrl_->acqCtrl->SetMeterAutoRange(false);
        ctrl_->acqCtrl->SetPreTrigCount(pre);
        ctrl_->acqCtrl->SetPostTrigCount(n - pre);
        dsp_->writeTriggerData(int32_t(pre), int32_t(n), 0, 0, 0.0f, 0);
    }
    void traceOver(uint32_t n, bool scaled, float top, float bottom) {
        dsp_->traceParams = {0, n, false, top, bottom, 200, 320, 0, scaled};
        dsp_->write_trace_params();
    }
    int completes_ = 0;
    void runOnce(int ticks = 3) {
        ASSERT_TRUE(ctrl_->hostToDSPCtrl->RegisterMeasCompleteClbk(counted, &completes_, nullptr, nullptr));
        ASSERT_TRUE(ctrl_->Run());
        kernelAdvance(uint32_t(ticks));
    }
};

DapInput resPulses(uint64_t period, uint64_t width) {
    return [period, width](uint64_t n) { return DapSample{int16_t(n % period < width ? kResHigh : kResLow), 0, 0}; };
}

TEST_F(DspOutputsTest, TraceRisingEdgeSitsAtTheTriggerPixel) {
    struct Case {
        uint32_t pre;
        int32_t pixel;   // pre x 320 / 100000
    };
    dapBoard(0)->setInput(resPulses(100000, 10000));
    for (const Case c : {Case{20000, 64}, Case{50000, 160}, Case{1000, 3}}) {
        SCOPED_TRACE(c.pre);
        risingTrigger(100000, c.pre);
        traceOver(100000, true, kResHighP, 0.0f);
        runOnce();
        std::vector<int32_t> points(320, -1);
        uint32_t tag = 0;
        dsp_->fetchDisplayTraceData(320, 200, points.data(), &tag, false);
        const int32_t low = int32_t(std::lround(kResLowP / kResHighP * 200));
        EXPECT_EQ(points[size_t(c.pixel)], 200);
        EXPECT_EQ(points[size_t(c.pixel - 1)], int32_t(std::lround(kResLowP / kResHighP * 200)));
        for (int32_t j = 0; j < 320; ++j) {
            // A pixel is the top when its samples meet the pulse.
            const int64_t a = int64_t(j) * 100000 / 320, b = int64_t(j + 1) * 100000 / 320;
            const bool top = a < int64_t(c.pre) + 10000 && b > int64_t(c.pre);
            EXPECT_EQ(points[size_t(j)], top ? 200 : low) << j;
        }
        EXPECT_GT(tag, 0u);
    }
}

TEST_F(DspOutputsTest, TraceInDbmOrUnscaledWatts) {
    dapBoard(0)->setInput([](uint64_t) { return DapSample{819, 0, 0}; });   // 0.1 of full scale
    dsp_->writeTriggerData(0, 1000, 0, 0, 0.0f, 0);
    dsp_->traceParams = {0, 1000, true, 30.0f, -10.0f, 400, 10, 0, true};
    dsp_->write_trace_params();
    runOnce();
    std::vector<int32_t> points(10, -1);
    uint32_t tag = 0;
    dsp_->fetchDisplayTraceData(10, 400, points.data(), &tag, false);
    const double dBm = 10.0 * std::log10(819.0 / 8192.0) + 30.0;   // about 20 dBm
    EXPECT_EQ(points[0], int32_t(std::lround((dBm + 10.0) / 40.0 * 400)));
    dsp_->traceParams.toBeScaled = false;
    dsp_->traceParams.dBmScaled = false;
    dsp_->write_trace_params();
    dsp_->fetchDisplayTraceData(10, 400, points.data(), &tag, false);
    EXPECT_EQ(std::bit_cast<float>(points[9]), 819.0f / 8192.0f);
}

TEST_F(DspOutputsTest, TenFastModeMeasurementsArrive) {
    dapBoard(0)->setInput(resPulses(10000, 1000));
    risingTrigger(2000, 100);
    dsp_->writeMeasWindowData(0, 100, 1100);   // the pulse top
    dsp_->writePeakFastMeasBuffSize(10);
    dsp_->write_dspCaptureContinuousOn(true);
    runOnce(2);
    ASSERT_TRUE(ctrl_->Abort());
    kernelAdvance(1);
    EXPECT_GE(completes_, 1);
    std::vector<dspInterface::dsp_peak_fast_meas_t> fast(10, {-1, -1, -1});
    dsp_->fetch_peak_fast_buffer(10, fast.data());
    for (const auto& m : fast) {
        EXPECT_EQ(m.peak, kResHighP);
        EXPECT_EQ(m.ave, kResHighP);
        EXPECT_EQ(m.peakToAverage, 1.0f) << "a flat capture: peak and average equal";
    }
}

// A trapezoid: rising over `rise` samples, flat for 10000, falling over
// `fall`, base for the rest of the 100000-sample period.
DapInput trapezoid(uint64_t rise, uint64_t fall) {
    return [rise, fall](uint64_t n) {
        const double t = double(n % 100000);
        double f = 0.0;
        if (t < rise) f = t / double(rise);
        else if (t < rise + 10000) f = 1.0;
        else if (t < rise + 10000 + fall) f = 1.0 - (t - double(rise + 10000)) / double(fall);
        return DapSample{int16_t(std::lround(kResLow + f * (kResHigh - kResLow))), 0, 0};
    };
}

TEST_F(DspOutputsTest, TrapezoidRiseAndFallTimesWithinOneSample) {
    struct Case {
        uint64_t rise, fall;
    };
    for (const Case c : {Case{1000, 2000}, Case{50, 300}}) {
        SCOPED_TRACE(c.rise);
        dapBoard(0)->setInput(trapezoid(c.rise, c.fall));
        risingTrigger(40000, 5000);
        traceOver(40000, false, 1.0f, 0.0f);
        dsp_->write_trace_ref_values(10.0, 90.0, 50.0);
        runOnce();
        dspInterface::trasitionTimes_t t{};
        ASSERT_TRUE(dsp_->fetchTraceTransitionTimes(&t, 10e-9f));
        ASSERT_EQ(t.rising_found, 1);
        ASSERT_EQ(t.falling_found, 1);
        EXPECT_NEAR(t.aveRiseTime, 0.8 * double(c.rise) * 10e-9, 10e-9);
        EXPECT_NEAR(t.aveFallTime, 0.8 * double(c.fall) * 10e-9, 10e-9);
        EXPECT_FLOAT_EQ(t.upperAve, kResHighP);
        EXPECT_FLOAT_EQ(t.lowerAve, kResLowP);
        // The trigger: the first ramp sample at 2000 codes or more; the mid
        // crossing (the edge, in samples) half way up the ramp; the edge's
        // time its rise time; the duration between mid crossings.
        uint64_t k0 = 0;
        while (std::lround(kResLow + double(k0) / double(c.rise) * (kResHigh - kResLow)) < 2000) ++k0;
        EXPECT_NEAR(t.rise[0].edge, 5000.0 - double(k0) + 0.5 * double(c.rise), 1.0);
        EXPECT_FLOAT_EQ(t.rise[0].time, t.aveRiseTime);
        EXPECT_NEAR(t.pulseDuration[0], (10000 + 0.5 * double(c.rise + c.fall)) * 10e-9, 10e-9);
        EXPECT_EQ(t.captureSize, 40000.0f);
        EXPECT_GT(t.fall[0].tLower, t.fall[0].tUpper);   // the fall reaches the lower level last
        EXPECT_LT(t.rise[0].tLower, t.rise[0].tUpper);
    }
}

TEST_F(DspOutputsTest, TraceInstantsAreTheCrossingsOfTheLevelSent) {
    dapBoard(0)->setInput(resPulses(10000, 3000));
    risingTrigger(25000, 100);
    traceOver(25000, false, 1.0f, 0.0f);
    dsp_->write_trace_inst_values(0.25f);   // between base and top
    runOnce();
    float inst[10];
    std::fill(std::begin(inst), std::end(inst), -1.0f);
    ASSERT_TRUE(dsp_->fetchTraceInstant(inst, 1.0f));
    // Edges at 100, 3100, 10100, 13100, 20100, 23100 of the capture; the
    // crossing lies between the last sample before and the edge sample.
    const float level = 0.25f, t = (level - kResLowP) / (kResHighP - kResLowP);
    const float expected[6] = {99 + t, 3099 + (1 - t), 10099 + t, 13099 + (1 - t), 20099 + t, 23099 + (1 - t)};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(inst[i], expected[i], 4e-3) << i;
    for (int i = 6; i < 10; ++i) EXPECT_EQ(inst[i], -1.0f) << i;   // invalid: kept
}

TEST_F(DspOutputsTest, VideoFilterAndVideoAveraging) {
    // A 4-tap moving average turns the trigger's step into a ramp of four samples.
    static bandwidth_settings_t filter{};
    filter.no_of_coeffs = 4;
    filter.decimationRate = 1;
    for (int k = 0; k < 4; ++k) filter.coeff[k] = 1 << 29;
    dsp_->write_filter_coefficients(VIDEO_BW_HIGH, RANGE_LOWER, 0, 0, &filter, 100000000);
    dsp_->select_filter(VIDEO_BW_HIGH, true, 1);
    dapBoard(0)->setInput(resPulses(10000, 1000));
    risingTrigger(2000, 100);
    for (int g = 0; g < 4; ++g) dsp_->writeMeasWindowData(g, 99 + uint32_t(g), 101 + uint32_t(g));
    runOnce();
    for (int g = 0; g < 4; ++g) {
        dspInterface::dsp_peak_meas_t m{};
        dsp_->fetch_peak_measurement(int16_t(g), &m, false);
        EXPECT_NEAR(m.stopPower, kResLowP + (kResHighP - kResLowP) * float(g + 1) / 4.0f, 1e-6) << g;
    }
    dsp_->select_filter(VIDEO_BW_HIGH, false, 1);

    // Averaging by a quarter: the second capture moves a quarter of the way.
    int level = 1000;
    dapBoard(0)->setInput([&level](uint64_t) { return DapSample{int16_t(level), 0, 0}; });
    dsp_->writeTriggerData(0, 1000, 0, 0, 0.0f, 0);
    ctrl_->triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_IMM);
    dsp_->writeMeasWindowData(0, 0, 1000);
    dsp_->setVideoAverage(4);
    dsp_->write_dspCaptureContinuousOn(true);
    dapBoard(0)->settings().processingNsPerSample = 1000;   // a capture a millisecond
    ASSERT_TRUE(ctrl_->Run());
    kernelAdvance(1);
    level = 3000;
    kernelAdvance(1);
    ASSERT_TRUE(ctrl_->Abort());
    dspInterface::dsp_peak_meas_t m{};
    dsp_->fetch_peak_measurement(0, &m, false);
    // After k captures of 3000 following one of 1000: 3000 - 2000 x 0.75^k.
    const double x = (double(m.ave) * 8192.0 - 3000.0) / -2000.0;
    const double k = std::log(x) / std::log(0.75);
    EXPECT_NEAR(k, std::round(k), 1e-3);
    EXPECT_GE(std::round(k), 1.0);
}

TEST_F(DspOutputsTest, BigTraceComesInTransfersOfTheCapturesPowers) {
    dapBoard(0)->setInput([](uint64_t n) { return DapSample{int16_t(n % 7000), 0, 0}; });
    ctrl_->acqCtrl->SetMeterAutoRange(false);
    dsp_->writeTriggerData(0, 1000, 0, 0, 0.0f, 0);
    runOnce();
    std::vector<uint32_t> all;
    dspInterface::bigTraceParams_t params{1, 1000, 400};
    for (int part = 0; part < 3; ++part) {
        std::vector<uint32_t> data(400, 0xDEAD);
        ASSERT_TRUE(dsp_->fetchBigTrace(&params, data.data()));
        const size_t got = part < 2 ? 400 : 200;
        all.insert(all.end(), data.begin(), data.begin() + long(got));
        if (part == 2) {
            EXPECT_EQ(data[200], 0xDEADu);
        }
        params.first = 0;
    }
    ASSERT_EQ(all.size(), 1000u);
    const float first = std::bit_cast<float>(all[0]) * 8192.0f;
    for (size_t i = 1; i < all.size(); ++i) {
        const float code = std::bit_cast<float>(all[i]) * 8192.0f;
        const float step = code - first;
        EXPECT_TRUE(step == float(i) || step == float(i) - 7000.0f) << i;   // the ramp, wrapping
    }
}

// The dorrit zero readings are the FPGA's auto-zero window's mean codes, in
// 2^-27 of full scale: the input's own samples, or what the head gives while
// the trigger logic's zero signal is asserted when it has such an input.
TEST_F(DspOutputsTest, DorritZeroReadingsAreTheAutoZeroWindowsMeanCodes) {
    constexpr int32_t UNIT = 1 << 13;   // a code
    dapBoard(0)->setInput([](uint64_t n) { return DapSample{int16_t(1234 + (n % 2)), int16_t(-56), 0}; });
    dsp_->writeTriggerData(0, 1000, 0, 0, 0.0f, 0);
    ctrl_->acqCtrl->enableDorritAutoZero(10, 400);
    int32_t hi = -1, lo = -1;
    runOnce();
    dsp_->fetchDorritZero(&hi, &lo);
    EXPECT_EQ(hi, 0);   // zeroing off: nothing measured
    EXPECT_EQ(lo, 0);
    dsp_->write_dspDorritZeroOn(true);
    runOnce();
    runOnce();   // the first capture's window has passed
    dsp_->fetchDorritZero(&hi, &lo);
    EXPECT_EQ(hi, 1235 * UNIT);   // 1234.5 rounded away from zero
    EXPECT_EQ(lo, -56 * UNIT);
    dapBoard(0)->setAutoZeroInput([](uint64_t) { return DapSample{int16_t(-300), int16_t(-10), 0}; });
    runOnce();
    runOnce();
    dsp_->fetchDorritZero(&hi, &lo);
    EXPECT_EQ(hi, -300 * UNIT);
    EXPECT_EQ(lo, -10 * UNIT);
}

TEST_F(DspOutputsTest, FilterMergeGivesUnitDcGain) {
    static bandwidth_settings_t filter{};
    filter.no_of_coeffs = 80;
    filter.decimationRate = 1;
    for (int k = 0; k < 80; ++k) filter.coeff[k] = (k + 1) * 100000;
    dsp_->write_filter_coefficients(VIDEO_BW_MEDIUM, RANGE_UPPER, 0, 0, &filter, 100000000);
    std::vector<int32_t> merged(80, 0);
    dsp_->fetchMergedCoefficients(VIDEO_BW_MEDIUM, RANGE_UPPER, 80, merged.data());
    const int64_t sum = std::accumulate(merged.begin(), merged.end(), int64_t(0));
    EXPECT_NEAR(double(sum), 2147483647.0, 80.0);
    EXPECT_LT(merged[0], merged[79]);   // the shape kept
    std::vector<int32_t> test(8, 0);
    dsp_->fetchMergedCoefficients(VIDEO_BW_OFF, RANGE_LOWER, 8, test.data());
    EXPECT_EQ(std::accumulate(test.begin(), test.end(), int64_t(0)), int64_t(1) << 31);
}

TEST_F(DspOutputsTest, BigTraceShowsItsProcessingState) {
    dsp_->writeTriggerData(0, 100000, 0, 0, 0.0f, 0);
    runOnce();
    auto msg = std::make_unique<DAPMsg>(DAPMsg::HOST_MSG_BIG_TRACE_REQ, 3);
    msg->data[0] = 1, msg->data[1] = 100000, msg->data[2] = 100000;
    ASSERT_TRUE(ctrl_->hostToDSPCtrl->SendMessage(std::move(msg)));
    EXPECT_EQ(dsp_->read_processingState(), uint32_t(dspInterface::DSP_PEAK_BIG_TRACE_STATE));
    kernelAdvance(5);
    EXPECT_EQ(dsp_->read_processingState(), uint32_t(dspInterface::DSP_PEAK_INIT_OFF_STATE));
    std::unique_ptr<DAPMsg> reply;   // the reply is the test's to take
    ASSERT_TRUE(ctrl_->hostToDSPCtrl->ReceiveMessage(reply));
    ASSERT_NE(reply.get(), nullptr);
    EXPECT_EQ(reply->size, 100000u);
}

}  // namespace
