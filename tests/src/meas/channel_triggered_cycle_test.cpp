// The triggered measurement cycle of peak channels on the simulated
// acquisition boards: how many captures a cycle takes, the automatic delay
// that applies once, two channels that trigger each other, and a head pulled
// while the cycle waits.
#include <functional>
#include <vector>

#include "peak_channel_fixture.h"
#include "src/meas/measureproc.h"

namespace {

class TriggeredCycleTest : public PeakChannelFixture {
protected:
    void SetUp() override {
        PeakChannelFixture::SetUp();
        shape(4000, 100, 1000);
        setDelay(0);
    }
    void setDelay(Qzl_GenericEnum delay, int channel = 0) {
        is_->safeWrite(is_, IST_trig_delay_auto, &delay, channel, QZL_TYPE_ENUM);
    }
    Qzl_GenericEnum delay() {
        Qzl_GenericEnum d = 99;
        is_->safeRead(is_, IST_trig_delay_auto, &d, 0, QZL_TYPE_ENUM);
        return d;
    }
    // Runs the cycles of the channels in `which` in tasks of their own (the
    // measurements complete to those tasks); true when all ended within
    // `ticks`.
    bool trigger(std::vector<int> which, uint32_t ticks = 500, std::function<void()> meanwhile = nullptr) {
        static ChannelAB* running[2];
        static int done;
        done = 0;
        for (int c : which) {
            running[c] = ab[c];
            taskSpawn(c == 0 ? "tTestCycA" : "tTestCycB", 125, 0, 20000,
                      [](long c, long, long, long, long, long, long, long, long, long) {
                          ChannelAB* ch = running[c];
                          ch->pid = taskIdSelf();
                          ch->measCompleteSignalTaskId = ch->pid;
                          ch->channel_doTrigger();
                          ++done;
                          return 0;
                      },
                      c);
        }
        kernelRunUntilIdle();
        // The cycles wait for their captures: the trigger run and the boards'
        // INIT, as the capture set-up gives them (the simulated DSP arms
        // captures on the INIT alone).
        for (int c : which) {
            ab[c]->path->dapAssemblyCtrl->triggerCtrl->Run();
            EXPECT_TRUE(ab[c]->path->dapAssemblyCtrl->Run());
        }
        if (meanwhile) meanwhile();
        for (uint32_t t = 0; t < ticks && done < int(which.size()); ++t) kernelAdvance(1);
        return done == int(which.size());
    }
};

TEST_F(TriggeredCycleTest, CapturesPerCycleAndTheOnceDelay) {
    a()->peakData.video_AvgState = 1;
    a()->peakData.video_AvgCount = 3;
    struct Case {
        const char* name;
        Qzl_GenericEnum delay;
        int16_t captures;
        Qzl_GenericEnum delayAfter;
    };
    const Case cases[] = {
        {"delay once: the video average of 3", 2, 3, 0},
        {"then off: one capture", 0, 1, 0},
        {"delay on: the video average again", 1, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setDelay(c.delay);
        a()->peakTriggerCaptureCount = 0;
        ASSERT_TRUE(trigger({0}));
        EXPECT_EQ(a()->peakTriggerCaptureCount, c.captures);
        EXPECT_EQ(delay(), c.delayAfter);
        EXPECT_TRUE(a()->dataValid);
        EXPECT_TRUE(a()->dataAvailable);
        EXPECT_FALSE(a()->doingTriggeredMeasurement);
        EXPECT_EQ(a()->channel_init_mode, WAIT_MODE);
        EXPECT_NEAR(a()->peakMeas[0].peakData.peak, watts(4000), 1e-6);
    }
}

// Averaging over 8 captures: the board captures continuously until two
// captures remain, then the single request makes the capture under way the
// last.  Each of the channel's measurements asks the DSP for its results, so
// that last capture ends while the channel is still busy with the one
// before; the cycle still gets its eighth measurement and ends.
TEST_F(TriggeredCycleTest, AveragingOverEightCapturesEndsWithTheLastCapture) {
    setBool(IST_sense_average_state, 0, true);
    for (measFilters_t& f : a()->measFilters) f.mainFilter->change_length(f.mainFilter, 8);
    setDelay(1);
    ASSERT_TRUE(trigger({0}, 500));
    EXPECT_EQ(a()->measFilters[0].mainFilter->ma_count, 8);
    EXPECT_EQ(a()->peakTriggerCaptureCount, 8);
    EXPECT_FALSE(a()->path->dsp->peakContinousOn);
    EXPECT_TRUE(a()->dataValid);
    EXPECT_EQ(a()->channel_init_mode, WAIT_MODE);
    EXPECT_NEAR(a()->peakMeas[0].peakData.peak, watts(4000), 1e-6);
    EXPECT_NEAR(a()->peakMeas[0].peakData.average, watts(4000) * 100 / kCapture + watts(1000) * 0.9, 1e-6);
}

TEST_F(TriggeredCycleTest, AnImmediateTriggerTakesOneCaptureEvenWithAveraging) {
    a()->peakData.video_AvgState = 1;
    a()->peakData.video_AvgCount = 3;
    setDelay(1);
    a()->triggerImmediate = 1;
    ASSERT_TRUE(trigger({0}));
    EXPECT_EQ(a()->peakTriggerCaptureCount, 1);
    EXPECT_FALSE(a()->triggerImmediate);
    EXPECT_TRUE(a()->dataValid);
}

TEST_F(TriggeredCycleTest, AHeadPulledWhileTheCycleWaitsLeavesTheDataInvalid) {
    shape(0, 0, 1000);   // a flat input never triggers: the cycle waits
    a()->dataValid = 1;
    ASSERT_TRUE(trigger({0}, 50, [&] { eventSend(a()->pid, SENSOR_CHANGE_EVENT); }));
    EXPECT_FALSE(a()->dataValid);
    EXPECT_FALSE(a()->dataAvailable);
    EXPECT_FALSE(a()->doingTriggeredMeasurement);
    EXPECT_EQ(a()->channel_init_mode, WAIT_MODE);
}

TEST_F(TriggeredCycleTest, LinkedChannelsBothCompleteWhicheverNeedsMoreCaptures) {
    fakeSensor(1, WEXEL);
    ChannelAB* b = ab[1];
    b->mode = PEAK_MODE;
    b->trigData = a()->trigData;
    setBool(IST_sense_average_state, 1, false);
    b->gateData[0].timeGatingLength = 1e-6;
    dspInterface* bDsp = b->path->dsp;
    bDsp->writeTriggerData(0, kCapture, 0, 0, 0.0f, 0);
    bDsp->writeMeasWindowData(0, 0, kCapture);
    b->path->dapAssemblyCtrl->triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_IMM);
    b->path->dapAssemblyCtrl->acqCtrl->SetMeterAutoRange(false);
    dapBoard(1)->setInput([](uint64_t) { return DapSample{2000, 0, 0}; });
    b->trigData.trig_mode = FPGA_TRIG_SLAVE;
    a()->trigData.trig_mode = FPGA_TRIG_INTERNAL;
    for (const int moreOnA : {1, 0}) {
        SCOPED_TRACE(moreOnA ? "A averages 3 captures, B takes one" : "B averages 3 captures, A takes one");
        setDelay(moreOnA, 0);
        setDelay(!moreOnA, 1);
        a()->peakData = {VIDEO_BW_OFF, 1, uint16_t(moreOnA ? 3 : 0)};
        b->peakData = {VIDEO_BW_OFF, 1, uint16_t(moreOnA ? 0 : 3)};
        ASSERT_TRUE(trigger({0, 1}, 500));
        EXPECT_EQ(a()->peakTriggerCaptureCount, moreOnA ? 3 : 1);
        EXPECT_EQ(b->peakTriggerCaptureCount, moreOnA ? 1 : 3);
        for (ChannelAB* ch : {a(), b}) {
            EXPECT_TRUE(ch->dataValid) << ch->channel;
            EXPECT_EQ(ch->channel_init_mode, WAIT_MODE) << ch->channel;
        }
        EXPECT_NEAR(b->peakMeas[0].peakData.peak, watts(2000), 1e-6);
    }
    dapBoard(1)->setInput(nullptr);
}

}  // namespace
