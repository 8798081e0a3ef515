// *OPC? and *WAI waiting for channel operations, device clear and the limits
// of every wait, on the virtual clock.
#include "include/channel.h"
#include "src/scpi/bus_events.h"
#include "src/scpi/common_cmds.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/keep_hardware.h"

namespace {

class OperationComplete : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        queue(hrScpiHandle);
        a_ = new ChannelAB(CHANNEL_A);   // its completions: measurement 1, zero/cal 8
        keptObjects().push_back(a_);
        channels[CHANNEL_A] = a_;
    }
    void TearDown() override {
        channels[CHANNEL_A] = nullptr;
        scpi_operationPending(nullptr, 0);
        Connection::TearDown();
    }
    // Runs *OPC? in a parser-like task of its own.
    TASK_ID startQuery() {
        answer = -1;
        done = false;
        TASK_ID t = taskSpawn("tOpc", 100, 0, 20000, &run,
                              reinterpret_cast<long>(this), 0, 0, 0, 0, 0, 0, 0, 0, 0);
        kernelRunUntilIdle();
        return t;
    }
    static int run(long self, long, long, long, long, long, long, long, long, long) {
        auto* f = reinterpret_cast<OperationComplete*>(self);
        opc_q(&f->answer, istateHandle);
        f->done = true;
        return 0;
    }
    void setTrigSource(Qzl_GenericEnum v) { is->safeWrite(is, IST_trig_source, &v, 0, QZL_TYPE_ENUM); }

    ChannelAB* a_ = nullptr;
    Qzl_Int8 answer = -1;
    volatile bool done = false;
};

// A pending measurement is a deadlock only under a source that needs a bus
// command (BUS, HOLD): *OPC? then answers at once with -214.  Under
// IMMediate and the signal sources the trigger comes by itself, and the
// query waits for the measurement without an error.
TEST_F(OperationComplete, WaitsForTheMeasurementUnlessOnlyABusCommandCouldTriggerIt) {
    const struct {
        trigger_source_t source;
        bool deadlock;
    } cases[] = {{HOLD, true}, {T_SOURCE_BUS, true}, {IMMEDIATE, false},
                 {INTernal1, false}, {INTernal2, false}, {EXTernal, false}, {INTernal, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.source));
        setTrigSource(c.source);
        scpi_operationPending(a_, 1);
        TASK_ID t = startQuery();
        EXPECT_EQ(done, c.deadlock);
        if (!c.deadlock) {
            eventSend(t, a_->measCompleteSignal);
            kernelRunUntilIdle();
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(a_->signalCompletionTaskId, 0);
        EXPECT_EQ(errors(hrScpiHandle), c.deadlock ? std::vector<int>{-214} : std::vector<int>{});
        scpi_operationPending(a_, 0);
    }
}

TEST_F(OperationComplete, ZeroThatNeverEndsTimesOutWithSystemError) {
    a_->zeroing = 1;
    scpi_operationPending(a_, 1);
    startQuery();
    kernelAdvance(OPC_ZERO_CAL_TIMEOUT - 1);
    EXPECT_FALSE(done);
    kernelAdvance(2);
    EXPECT_TRUE(done);
    EXPECT_EQ(answer, 1);
    std::vector<QueueEntry> q = queue(hrScpiHandle);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].number, -310);
    EXPECT_NE(q[0].text.find("zero/cal ChA"), std::string::npos);
}

TEST_F(OperationComplete, AutoScaleWaitIsLimited) {
    a_->autoScaling = 1;
    scpi_operationPending(a_, 1);
    startQuery();
    kernelAdvance(OPC_AUTOSCALE_TIMEOUT + 4);
    EXPECT_TRUE(done);
    std::vector<QueueEntry> q = queue(hrScpiHandle);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].number, -310);
}

TEST_F(OperationComplete, DeviceClearWakesTheWaiterAndClearsPending) {
    a_->zeroing = 1;
    scpi_operationPending(a_, 1);
    startQuery();
    EXPECT_FALSE(done);
    DCASNotify();
    kernelRunUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_EQ(busEvents().noOperationsPending, 1);
    EXPECT_EQ(a_->zeroCalCompleteSignalTaskId, 0);
    EXPECT_TRUE(errors(hrScpiHandle).empty());
}

TEST_F(OperationComplete, DeviceClearWithoutWaiterSendsNothing) {
    a_->measurement_in_progress = 1;
    DCASNotify();
    EXPECT_EQ(a_->abortMeasurement, 1);
    EXPECT_EQ(busEvents().noOperationsPending, 1);
}

}  // namespace
