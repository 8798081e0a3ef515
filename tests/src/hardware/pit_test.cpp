// The 10 Hz tick on the virtual clock: when it ticks, in which order its
// callouts run, and the conversion of microseconds into clock ticks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/hardware/pit.h"
#include "tests/src/hardware/hardware_fixture.h"

namespace {

// "A 3 @20": callout A with count 3 at clock tick 20; "B 3": callout B.  Only
// A reads the clock (a second read before a kernel call would wait for the
// next tick).
std::vector<std::string> calls;

void calloutA(Qzl_UInt32 count) { calls.push_back("A " + std::to_string(count) + " @" + std::to_string(tickGet())); }
void calloutB(Qzl_UInt32 count) { calls.push_back("B " + std::to_string(count)); }

class PitTest : public HardwareFixture {
protected:
    void SetUp() override {
        HardwareFixture::SetUp();
        calls.clear();
        p_ = pit_create();
        ASSERT_NE(p_, nullptr);
        pit = p_;
        p_->initialise(p_);
        p_->intCallout_chA = calloutA;
        p_->intCallout_chB = calloutB;
        kernelRunUntilIdle();
    }
    void TearDown() override {
        pit = nullptr;
        HardwareFixture::TearDown();
        delete p_;
    }
    std::vector<std::string> take() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
    PitInst_t* p_ = nullptr;
};

TEST_F(PitTest, MicrosecondsBecomeClockTicks) {
    EXPECT_EQ(p_->ticks_per_second, 100);
    EXPECT_EQ(p_->period, 10000);
    const struct {
        Qzl_UInt32 uS, ticks;
    } cases[] = {{0, 2}, {5000, 2}, {10000, 2}, {10001, 1}, {50000, 5}, {800000, 80}};
    for (const auto& c : cases) EXPECT_EQ(p_->ticksPer_uS(p_, c.uS), c.ticks) << c.uS;

    PitInst_t* fresh = pit_create();   // before initialise: from the clock rate, no division by zero
    EXPECT_EQ(fresh->ticksPer_uS(fresh, 50000), 5u);
    delete fresh;
}

TEST_F(PitTest, TicksAtOnceOnStartThenEveryTenTicksUntilStopped) {
    kernelAdvance(7);
    EXPECT_TRUE(take().empty());   // created stopped
    EXPECT_EQ(p_->mode, PIT_STOPPED);
    p_->start(p_);
    EXPECT_EQ(p_->mode, PIT_RUNNING);
    kernelRunUntilIdle();
    EXPECT_EQ(take(), (std::vector<std::string>{"A 1 @7", "B 1"}));
    kernelAdvance(25);
    EXPECT_EQ(take(), (std::vector<std::string>{"A 2 @17", "B 2", "A 3 @27", "B 3"}));
    // 10 ticks of 10 ms in nanoseconds, and the little processor time the tick took
    EXPECT_GE(currentTimerDuration, 100000000u);
    EXPECT_LT(currentTimerDuration, 100100000u);

    p_->start(p_);   // a start while running restarts the interval
    kernelRunUntilIdle();
    kernelAdvance(10);
    EXPECT_EQ(take(), (std::vector<std::string>{"A 4 @32", "B 4", "A 5 @42", "B 5"}));

    p_->disable_interrupt(p_);
    EXPECT_EQ(p_->mode, PIT_STOPPED);
    kernelAdvance(100);
    EXPECT_TRUE(take().empty());
    p_->enable_interrupt(p_);
    kernelRunUntilIdle();
    EXPECT_EQ(take(), (std::vector<std::string>{"A 6 @142", "B 6"}));
    EXPECT_EQ(p_->intCount1, 6u);
}

TEST_F(PitTest, CalloutsCanBeSwitchedOff) {
    p_->intCallout_chA = p_->nullCallout;
    p_->start(p_);
    kernelRunUntilIdle();
    EXPECT_EQ(take(), (std::vector<std::string>{"B 1"}));
    EXPECT_EQ(taskNameToId("10Hz proc"), pit_taskID);
    int priority = 0;
    taskPriorityGet(pit_taskID, &priority);
    EXPECT_EQ(priority, 100);
}

}  // namespace
