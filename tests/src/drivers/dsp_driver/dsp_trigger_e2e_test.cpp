// Triggering of the simulated acquisition board, end to end through the
// firmware's trigger and acquisition controls, its DSP interface and control
// set (virtual clock): level crossings, hold-off, the external input, single
// captures, master and slave, the pre-trigger count, PAUSE / RESUME and the
// processing states.  Where the trigger landed is read from the gate results:
// without a V2P table or corrections a sample's power is hiCode / 8192.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "platform/board_host.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "tests/src/drivers/dsp_driver/engine_fixture.h"

namespace {

constexpr int kTrigHigh = 4096, kTrigLow = 100;   // pulse top and base, codes
constexpr float kTrigHighP = kTrigHigh / 8192.0f, kTrigLowP = kTrigLow / 8192.0f;

// A square pulse train on the board's absolute sample index.
DapInput trigPulses(uint64_t period, uint64_t width) {
    return [period, width](uint64_t n) { return DapSample{int16_t(n % period < width ? kTrigHigh : kTrigLow), 0, 0}; };
}

class DspTriggerTest : public DspEngineTest {
protected:
    // Levels between base and top for both sensor ranges and gain paths.
    void internalTrigger(_SysTriggerSlope slope, DAPAssemblyBase* set = nullptr) {
        set = set ? set : ctrl_;
        set->triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_INT);
        ASSERT_TRUE(set->triggerCtrl->SetSlope(slope));
        set->triggerCtrl->SetTriggerLevels(2000, 2000, 2000, 2000, 1000, 1000, 1000, 1000);
        set->triggerCtrl->Run();
    }
    // A capture of n samples with `pre` of them before the trigger, auto-ranging
    // on or off, and gate 1 on the two samples around the trigger.
    void capture(uint32_t n, uint32_t pre, bool autoRange, dspInterface* dsp = nullptr,
                 DAPAssemblyBase* set = nullptr) {
        dsp = dsp ? dsp : dsp_.get();
        set = set ? set : ctrl_;
        set->acqCtrl->SetMeterAutoRange(autoRange);
        set->acqCtrl->SetPreTrigCount(pre);
        set->acqCtrl->SetPostTrigCount(n - pre);
        dsp->writeTriggerData(int32_t(pre), int32_t(n), 0, 0, 0.0f, 0);
        dsp->writeMeasWindowData(0, pre - 1, pre + 1);
    }
    // Power just before and at the trigger sample.
    std::pair<float, float> aroundTrigger(dspInterface* dsp = nullptr) {
        dspInterface::dsp_peak_meas_t m{};
        (dsp ? dsp : dsp_.get())->fetch_peak_measurement(0, &m, false);
        return {m.startPower, m.stopPower};
    }
    int completes_ = 0;
    void countCompletes() {
        ASSERT_TRUE(ctrl_->hostToDSPCtrl->RegisterMeasCompleteClbk(counted, &completes_, nullptr, nullptr));
    }
};

TEST_F(DspTriggerTest, LevelCrossingWithEitherSlopeLandsAtThePreTriggerCount) {
    struct Case {
        const char* name;
        _SysTriggerSlope slope;
        bool autoRange;
        uint32_t pre;
        uint64_t edge;   // the trigger's place in the pulse period
        float before, at;
    };
    const Case cases[] = {
        {"rising, auto-ranging off", SYS_TRIG_SLOPE_POS, false, 1000, 0, kTrigLowP, kTrigHighP},
        {"falling, auto-ranging off", SYS_TRIG_SLOPE_NEG, false, 1000, 10000, kTrigHighP, kTrigLowP},
        {"rising, counts halved while auto-ranging", SYS_TRIG_SLOPE_POS, true, 2468, 0, kTrigLowP, kTrigHighP},
        {"falling, counts halved while auto-ranging", SYS_TRIG_SLOPE_NEG, true, 30000, 10000, kTrigHighP, kTrigLowP},
    };
    dapBoard(0)->setInput(trigPulses(100000, 10000));
    countCompletes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        internalTrigger(c.slope);
        capture(50000, c.pre, c.autoRange);
        const int before = completes_;
        ASSERT_TRUE(ctrl_->Run());
        kernelAdvance(3);
        ASSERT_EQ(completes_, before + 1);
        const std::vector<uint64_t> t = dapBoard(0)->triggerInstants();
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t.back() % 100000, c.edge);
        const auto [p0, p1] = aroundTrigger();
        EXPECT_EQ(p0, c.before);
        EXPECT_EQ(p1, c.at);
    }
}

TEST_F(DspTriggerTest, TriggerRunBitOffMeansNoLevelTrigger) {
    dapBoard(0)->setInput(trigPulses(100000, 10000));
    countCompletes();
    internalTrigger(SYS_TRIG_SLOPE_POS);
    ctrl_->triggerCtrl->Stop();
    capture(1000, 10, false);
    ASSERT_TRUE(ctrl_->Run());
    kernelAdvance(10);
    EXPECT_EQ(completes_, 0);
    EXPECT_EQ(dsp_->read_processingState(), uint32_t(dspInterface::DSP_PEAK_WAITING_FOR_FPGA_INTERRUPT_STATE));
    ctrl_->triggerCtrl->Run();
    ASSERT_TRUE(ctrl_->Run());   // armed again with the run bit set
    kernelAdvance(3);
    EXPECT_EQ(completes_, 1);
}

TEST_F(DspTriggerTest, HoldOffSkipsPulsesCloserThanIt) {
    struct Case {
        double holdoff;
        uint64_t spacing;   // between consecutive triggers
    };
    // Pulses every 100 us; a capture and its processing take 25 us.
    const Case cases[] = {{0.0, 10000}, {150e-6, 20000}, {250e-6, 30000}};
    dapBoard(0)->setInput(trigPulses(10000, 2000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holdoff);
        internalTrigger(SYS_TRIG_SLOPE_POS);
        ASSERT_TRUE(ctrl_->triggerCtrl->SetHoldoffDuration(c.holdoff));
        capture(1000, 1, false);
        dsp_->write_dspCaptureContinuousOn(true);
        const std::vector<uint64_t> earlier = dapBoard(0)->triggerInstants();
        ASSERT_TRUE(ctrl_->Run());
        kernelAdvance(2);
        ASSERT_TRUE(ctrl_->Abort());
        std::vector<uint64_t> t;
        for (uint64_t v : dapBoard(0)->triggerInstants())
            if (earlier.empty() || v > earlier.back()) t.push_back(v);
        ASSERT_GE(t.size(), 4u);
        for (size_t i = t.size() - 3; i < t.size(); ++i) EXPECT_EQ(t[i] - t[i - 1], c.spacing) << i;
    }
}

TEST_F(DspTriggerTest, QualificationSkipsGlitchesAndThePulseTriggerFiresAtThePulseEnd) {
    struct Case {
        const char* name;
        uint32_t qual;
        bool pulse;
        std::vector<uint64_t> phases;   // where in the period triggers land
        uint32_t width;                 // pulse-width count after the run (0: not looked at)
    };
    // Each 1000 samples: a 3-sample glitch at 0, a 50-sample pulse at 500.
    const Case cases[] = {
        {"qualification 1 takes both", 1, false, {0, 500}, 0},
        {"qualification 5 skips the glitch", 5, false, {500}, 0},
        {"pulse trigger: the pulse's end", 5, true, {550}, 50},
        {"pulse trigger, qualification 1", 1, true, {3, 550}, 0},
    };
    dapBoard(0)->setInput([](uint64_t n) {
        const uint64_t p = n % 1000;
        return DapSample{int16_t(p < 3 || (p >= 500 && p < 550) ? kTrigHigh : kTrigLow), 0, 0};
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        internalTrigger(SYS_TRIG_SLOPE_POS);
        ASSERT_TRUE(ctrl_->acqCtrl->SetQualCount(c.qual));
        ctrl_->triggerCtrl->SetPulseTrigOn(c.pulse);
        capture(20, 1, false);
        dsp_->write_dspCaptureContinuousOn(true);
        const std::vector<uint64_t> earlier = dapBoard(0)->triggerInstants();
        ASSERT_TRUE(ctrl_->Run());
        kernelAdvance(1);
        ASSERT_TRUE(ctrl_->Abort());
        std::set<uint64_t> phases;
        for (uint64_t v : dapBoard(0)->triggerInstants())
            if (earlier.empty() || v > earlier.back()) phases.insert(v % 1000);
        EXPECT_EQ(phases, std::set<uint64_t>(c.phases.begin(), c.phases.end()));
        if (c.width != 0) {
            EXPECT_EQ(ctrl_->acqCtrl->GetPulseWidthCount(), c.width);
        }
    }
}

TEST_F(DspTriggerTest, ExternalInputEdgesAndLevels) {
    struct Case {
        const char* name;
        DAPTriggerCtrlBase::TriggerType type;
        _SysTriggerSlope slope;
        uint64_t phase;   // where in the line's period the trigger lands
    };
    // The line is high from 200 us to 500 us of each 500 us.
    const Case cases[] = {
        {"rising edge", DAPTriggerCtrlBase::TRIG_TYPE_EXT, SYS_TRIG_SLOPE_POS, 20000},
        {"falling edge", DAPTriggerCtrlBase::TRIG_TYPE_EXT, SYS_TRIG_SLOPE_NEG, 0},
    };
    dapSetExternalTrigger([](uint64_t n) { return n % 50000 >= 20000; });
    dapBoard(0)->setInput(nullptr);   // the input itself never crosses a level
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctrl_->triggerCtrl->SetType(c.type);
        ASSERT_TRUE(ctrl_->triggerCtrl->SetSlope(c.slope));
        ctrl_->triggerCtrl->Run();
        capture(1000, 100, false);
        const size_t seen = dapBoard(0)->triggerInstants().size();
        ASSERT_TRUE(ctrl_->Run());
        kernelAdvance(2);
        const std::vector<uint64_t> t = dapBoard(0)->triggerInstants();
        ASSERT_EQ(t.size(), seen + 1);
        EXPECT_EQ(t.back() % 50000, c.phase);
    }
    // Level: at the first sample the line is (or is not) high once armed.
    ctrl_->triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_EXT_LVL);
    ASSERT_TRUE(ctrl_->triggerCtrl->SetSlope(SYS_TRIG_SLOPE_POS));
    dapSetExternalTrigger([](uint64_t) { return true; });
    ASSERT_TRUE(ctrl_->Run());
    kernelAdvance(2);
    const uint64_t high = dapBoard(0)->triggerInstants().back();
    ASSERT_TRUE(ctrl_->triggerCtrl->SetSlope(SYS_TRIG_SLOPE_NEG));
    ASSERT_TRUE(ctrl_->Run());
    kernelAdvance(5);
    EXPECT_EQ(dapBoard(0)->triggerInstants().back(), high);   // never low: no trigger
}

TEST_F(DspTriggerTest, ExternalInputRoutedFromTheOtherChannelsTrigger) {
    // The motherboard routes channel A's trigger to the boards' trigger
    // input: B, triggered externally, captures at A's instants.
    auto* mb = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
    ASSERT_NE(mb, nullptr);
    mb->GetTrigCtrlHandle()->MADTrigInSelect(0);   // INTernal1: channel A
    DAPAssemblyBase* setB = hwManager->GetDAPAssemblyCtrlHandle(1);
    dspInterface dspB(setB, CHANNEL_B);
    dapBoard(0)->setInput(trigPulses(100000, 10000));
    dapSetExternalTrigger([](uint64_t n) { return n % 30000 == 0; });   // the rear input, not routed
    internalTrigger(SYS_TRIG_SLOPE_POS);
    setB->triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_EXT);
    setB->triggerCtrl->Run();
    capture(20000, 500, false);
    capture(20000, 500, false, &dspB, setB);
    ASSERT_TRUE(setB->Run());
    ASSERT_TRUE(ctrl_->Run());
    kernelAdvance(3);
    const auto a = dapBoard(0)->triggerInstants(), b = dapBoard(1)->triggerInstants();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b.back(), a.back());
    EXPECT_EQ(b.back() % 100000, 0u);
    mb->GetTrigCtrlHandle()->MADTrigInSelect(2);   // back to the rear input
}

TEST_F(DspTriggerTest, SingleModeGivesOneMeasurementCompletePerInit) {
    dapBoard(0)->setInput(trigPulses(100000, 10000));
    countCompletes();
    internalTrigger(SYS_TRIG_SLOPE_POS);
    capture(20000, 100, false);
    dsp_->write_dspCaptureContinuousOn(false);
    for (int init = 1; init <= 3; ++init) {
        ASSERT_TRUE(ctrl_->Run());
        kernelAdvance(10);   // ten pulses go by
        EXPECT_EQ(completes_, init);
        EXPECT_EQ(dsp_->read_processingState(), uint32_t(dspInterface::DSP_PEAK_INIT_OFF_STATE));
    }
}

// The host is slower than the captures: while it works between two ticks a
// continuous run's next capture completes and its measurement complete waits
// for the host; the single request then makes the capture in progress the
// last, and that one ends while the earlier completion still waits.  Both
// are signalled: after its single request the host has one more to come.
TEST_F(DspTriggerTest, TheLastCaptureIsSignalledWhileAnEarlierCompletionWaits) {
    dapBoard(0)->setInput(trigPulses(100000, 10000));   // a pulse every ms
    countCompletes();
    internalTrigger(SYS_TRIG_SLOPE_POS);
    capture(200, 10, false);
    auto hostWorks = [&] {   // 2 ms of the host's time, with a register read
        hostCpuConsume(2'000'000);
        dsp_->read_processingState();
    };
    dsp_->write_dspCaptureContinuousOn(true);
    ASSERT_TRUE(ctrl_->Run());
    kernelAdvance(1);
    const int taken = completes_;
    ASSERT_GE(taken, 1);
    hostWorks();
    dsp_->write_dspCaptureContinuousOn(false);
    hostWorks();
    kernelAdvance(3);
    EXPECT_EQ(completes_, taken + 2);
    EXPECT_EQ(dsp_->read_processingState(), uint32_t(dspInterface::DSP_PEAK_INIT_OFF_STATE));
}

// A channel starts its continuous or triggered peak measurement without
// INIT and with its trigger's run bit cleared: the trigger stopped,
// continuous triggering on, the acquisition run, then the continuous
// request; the single request makes the capture in progress the last.
TEST_F(DspTriggerTest, TheChannelsContinuousStartMeasuresEachPulseUntilTheSingleRequest) {
    struct Case {
        const char* name;
        DAPTriggerCtrlBase::TriggerType type;
    } cases[] = {{"internal", DAPTriggerCtrlBase::TRIG_TYPE_INT}, {"external", DAPTriggerCtrlBase::TRIG_TYPE_EXT}};
    dapBoard(0)->setInput(trigPulses(100000, 10000));
    dapSetExternalTrigger([](uint64_t n) { return n % 100000 < 10000; });   // the source's line
    countCompletes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        internalTrigger(SYS_TRIG_SLOPE_POS);
        ctrl_->triggerCtrl->SetType(c.type);
        capture(20000, 100, false);
        ctrl_->triggerCtrl->Stop();
        ctrl_->triggerCtrl->SetContinuous(true);
        ctrl_->acqCtrl->Run();
        const int before = completes_;
        const std::vector<uint64_t> earlier = dapBoard(0)->triggerInstants();
        const uint64_t latest = earlier.empty() ? 0 : earlier.back();
        dsp_->write_dspCaptureContinuousOn(true);
        kernelAdvance(10);   // ten pulses go by
        EXPECT_GE(completes_, before + 5);
        const std::vector<uint64_t> t = dapBoard(0)->triggerInstants();
        ASSERT_FALSE(t.empty());
        EXPECT_GT(t.back(), latest);
        EXPECT_EQ(t.back() % 100000, 0u) << "each capture triggers at a pulse start";
        dsp_->write_dspCaptureContinuousOn(false);
        kernelAdvance(3);
        const int last = completes_;
        kernelAdvance(5);
        EXPECT_EQ(completes_, last);
        EXPECT_EQ(dsp_->read_processingState(), uint32_t(dspInterface::DSP_PEAK_INIT_OFF_STATE));
    }
}

TEST_F(DspTriggerTest, MasterAndSlaveCaptureTheSameInstant) {
    DAPAssemblyBase* setB = hwManager->GetDAPAssemblyCtrlHandle(1);
    ASSERT_NE(setB, nullptr);
    dspInterface dspB(setB, CHANNEL_B);
    // A sees the pulses; B's own input is a different train that would
    // trigger elsewhere.
    dapBoard(0)->setInput(trigPulses(100000, 10000));
    dapBoard(1)->setInput(trigPulses(70000, 5000));
    internalTrigger(SYS_TRIG_SLOPE_POS);
    ctrl_->triggerCtrl->SetTriggerMaster(true);
    setB->triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_SLAVE);
    setB->triggerCtrl->SetTriggerMaster(false);
    setB->triggerCtrl->Run();
    capture(20000, 500, false);
    capture(20000, 500, false, &dspB, setB);
    int completesB = 0;
    ASSERT_TRUE(setB->hostToDSPCtrl->RegisterMeasCompleteClbk(counted, &completesB, nullptr, nullptr));
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(setB->Run());
        ASSERT_TRUE(ctrl_->Run());
        kernelAdvance(3);
        const auto a = dapBoard(0)->triggerInstants(), b = dapBoard(1)->triggerInstants();
        ASSERT_FALSE(a.empty());
        ASSERT_EQ(b.size(), size_t(round + 1));
        EXPECT_EQ(b.back(), a.back());
        auto powerB = [](uint64_t n) { return n % 70000 < 5000 ? kTrigHighP : kTrigLowP; };
        EXPECT_EQ(aroundTrigger(&dspB), std::make_pair(powerB(a.back() - 1), powerB(a.back())));
    }
    EXPECT_EQ(completesB, 3);
    // Without a master the slave waits.
    ctrl_->triggerCtrl->SetTriggerMaster(false);
    ASSERT_TRUE(setB->Run());
    ASSERT_TRUE(ctrl_->Run());
    kernelAdvance(5);
    EXPECT_EQ(completesB, 3);
}

TEST_F(DspTriggerTest, PauseHoldsTheCaptureUntilResume) {
    dapBoard(0)->setInput(trigPulses(100000, 10000));
    countCompletes();
    internalTrigger(SYS_TRIG_SLOPE_POS);
    capture(1000, 10, false);
    dsp_->write_dspCaptureContinuousOn(false);
    ASSERT_TRUE(ctrl_->Run());
    ASSERT_TRUE(ctrl_->Pause());
    kernelAdvance(10);
    EXPECT_EQ(completes_, 0);
    EXPECT_EQ(dsp_->read_processingState(), uint32_t(dspInterface::DSP_PEAK_INIT_ON_PRE_VID_AVG_LOOP_STATE));
    ASSERT_TRUE(ctrl_->Resume());
    kernelAdvance(3);
    EXPECT_EQ(completes_, 1);
}

TEST_F(DspTriggerTest, CapturedOnceThePostTriggerSamplesAreIn) {
    // A pulse every 10 ms; 5 ms of post-trigger samples.
    dapBoard(0)->setInput(trigPulses(1000000, 10000));
    internalTrigger(SYS_TRIG_SLOPE_POS);
    capture(500000, 10, false);
    ASSERT_TRUE(ctrl_->Run());
    EXPECT_EQ(ctrl_->acqCtrl->ReadPostTrigDone(), 0);   // waiting for the trigger
    // The pulse comes within 10 ms, the capture is in 5 ms later.
    kernelAdvance(3);
    EXPECT_EQ(ctrl_->acqCtrl->ReadPostTrigDone(), 1);
    ASSERT_TRUE(ctrl_->Abort());
    EXPECT_EQ(ctrl_->acqCtrl->ReadPostTrigDone(), 0);
}

// A head that samples slower than the board's 10 ns counts its samples
// afresh: the trigger of the last capture at 10 ns a sample does not hold
// the next capture back, which triggers on the new head's next pulse.
TEST_F(DspTriggerTest, ASlowerSamplePeriodTriggersOnTheNewHeadsNextPulse) {
    dapBoard(0)->setInput(trigPulses(100000, 10000));
    countCompletes();
    internalTrigger(SYS_TRIG_SLOPE_POS);
    capture(20000, 100, false);
    dsp_->write_dspCaptureContinuousOn(false);
    kernelAdvance(50);   // the last trigger half a second in
    ASSERT_TRUE(ctrl_->Run());
    kernelAdvance(2);
    ASSERT_EQ(completes_, 1);
    dapBoard(0)->setInput(trigPulses(20000, 2000));   // 1 ms at 50 ns a sample
    dapBoard(0)->setSamplePeriodNs(50);
    ASSERT_TRUE(ctrl_->Run());
    kernelAdvance(2);
    EXPECT_EQ(completes_, 2);
    const std::vector<uint64_t> t = dapBoard(0)->triggerInstants();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back() % 20000, 0u);
}

TEST_F(DspTriggerTest, ProcessingStatesFollowTheCaptureOnTheClock) {
    // 1 ms capture, 10 ms moving it, 20 ms measuring it.
    dapBoard(0)->settings().transferNsPerSample = 100;
    dapBoard(0)->settings().processingNsPerSample = 200;
    countCompletes();
    EXPECT_EQ(dsp_->read_processingState(), uint32_t(dspInterface::DSP_PEAK_POST_SETUP_PRE_LOOP_STATE));
    dsp_->writeTriggerData(0, 100000, 0, 0, 0.0f, 0);
    dsp_->write_dspCaptureContinuousOn(false);
    ASSERT_TRUE(ctrl_->Run());
    std::vector<uint32_t> states;
    for (int tick = 0; tick < 5; ++tick) {
        states.push_back(dsp_->read_processingState());
        kernelAdvance(1);
    }
    states.push_back(dsp_->read_processingState());
    using S = dspInterface;
    const std::vector<uint32_t> expected = {S::DSP_PEAK_WAITING_FOR_FPGA_INTERRUPT_STATE, S::DSP_PEAK_CAPTURE_TRANSFER_STATE,
                                            S::DSP_PEAK_MEASUREMENT_PROCESSING_STATE, S::DSP_PEAK_MEASUREMENT_PROCESSING_STATE,
                                            S::DSP_PEAK_INIT_OFF_STATE, S::DSP_PEAK_INIT_OFF_STATE};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(completes_, 1);
}

}  // namespace
