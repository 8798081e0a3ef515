// The waiting-for-trigger condition of a channel as STATus:OPERation:TRIGger
// reports it while the channel's trigger state machine arms and completes a
// single-shot measurement.
#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/scpi/bus_events.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/keep_hardware.h"

namespace {

class TriggerStatus : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        a_ = new ChannelAB(CHANNEL_A);
        keptObjects().push_back(a_);
        channels[CHANNEL_A] = a_;
        a_->sensor->setType(a_->sensor, T_SERIES, KESTO, STD);
        IstSafeWriteBool(IST_init_continuous, 0, CHANNEL_A);
        IstSafeWriteEnum(IST_trig_source, T_SOURCE_BUS, CHANNEL_A);
        a_->trigger->resetInstanceVars(a_->trigger);
    }
    void TearDown() override {
        channels[CHANNEL_A] = nullptr;
        scpi_operationPending(nullptr, 0);
        Connection::TearDown();
    }
    ChannelAB* a_ = nullptr;
};

// The channel task steps the machine after the triggered measurement: back
// in idle the channel waits for nothing, and *OPC sees no pending operation.
TEST_F(TriggerStatus, WaitingEndsWithTheTriggeredMeasurement) {
    EXPECT_EQ(number("STAT:OPER:TRIG:COND?"), 0);
    ASSERT_EQ(InitImm(CHANNEL_A), hap_OK);
    EXPECT_NE(number("STAT:OPER:TRIG:COND?"), 0);
    EXPECT_EQ(busEvents().noOperationsPending, 0);
    ASSERT_EQ(TrigImm(CHANNEL_A), hap_OK);
    a_->trigger->updateState(a_->trigger);
    EXPECT_EQ(a_->trigger->trigger_state, TRIGGER_IDLE);
    EXPECT_EQ(number("STAT:OPER:TRIG:COND?"), 0);
    EXPECT_EQ(busEvents().noOperationsPending, 1);
}

}  // namespace

namespace {

// The group execute trigger of a *DDT naming channel A: the waiting channel
// is triggered and its completion goes to the triggering task; with nothing
// waiting the refusal is queued and the completion request withdrawn.
TEST_F(TriggerStatus, GroupExecuteTriggerOfChannelA) {
    IstSafeWriteBool(IST_getDoTrg, 0, 0);
    IstSafeWriteBool(IST_getDoTrigger, 1, CHANNEL_A);
    ASSERT_EQ(InitImm(CHANNEL_A), hap_OK);
    GETNotify();
    EXPECT_EQ(a_->trigger->next_state, TRIGGER_IDLE);
    EXPECT_EQ(a_->signalCompletionTaskId, taskIdSelf());
    EXPECT_EQ(a_->measurement_in_progress, 1);
    a_->trigger->updateState(a_->trigger);
    GETNotify();   // idle now: nothing waits
    EXPECT_EQ(a_->signalCompletionTaskId, 0);
    EXPECT_EQ(errors(hrScpiHandle), std::vector<int>{-211});
}

}  // namespace
