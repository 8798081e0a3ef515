// Status reporting of channel, window and instrument events into the global
// status reporter, and the error-queue notification.
#include "src/scpi/bus_events.h"
#include "src/scpi/status_report.h"
#include "tests/src/scpi/connection_fixture.h"

namespace {

// Reports events by direct calls and reads the result from the global status reporter, not through
// commands. Conditions show what holds now, while events stay latched until they are read. SetUp
// empties the reporter's error queue, so a test finds only the entries it caused.
class StatusReport : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        g = hrScpiHandle;
        ASSERT_NE(g, nullptr);
        queue(g);
    }
    Qzl_UInt16 cond(HrScpi_Register reg) {
        Qzl_UInt16 v = 0;
        g->readCond(g, reg, &v);
        return v;
    }
    // Reading clears the register, so a second call shows only what was latched since the first.
    Qzl_UInt16 event(HrScpi_Register reg) {
        Qzl_UInt16 v = 0;
        g->readEvent(g, reg, &v);
        return v;
    }
    HrScpiHandle* g = nullptr;
};

TEST_F(StatusReport, ChannelEventsReachTheirChannelBits) {
    // The bit does not simply follow the channel number: a required zero is bit 5 for channel A
    // but bit 6 for D. A sensor error on channel C leaves the device register at 0, and an
    // overload goes to a register of its channel.
    struct Case {
        Qzl_Happening code;
        channel_t channel;
        HrScpi_Register reg;
        Qzl_UInt16 bits;
    } cases[] = {
        {STATUS_MEASURING_SET, CHANNEL_C, REG_STAT_OPER_MEAS_SUMM, 1 << 3},
        {STATUS_SENSOR_CONNECTED_SET, CHANNEL_D, REG_STAT_DEV, 1 << 8},
        {STATUS_SENSOR_ERROR_SET, CHANNEL_B, REG_STAT_DEV, 1 << 4},
        {STATUS_SENSOR_ERROR_SET, CHANNEL_C, REG_STAT_DEV, 0},
        {STATUS_ZERO_REQUIRED_SET, CHANNEL_A, REG_STAT_QUES_POW_SUMM, 1 << 5},
        {STATUS_ZERO_REQUIRED_SET, CHANNEL_D, REG_STAT_QUES_POW_SUMM, 1 << 6},
        {STATUS_OVERLOAD_SET, CHANNEL_B, REG_STAT_QUES_POW_CHANB, 1 << 2},
    };
    for (const Case& c : cases) {
        // Starts each case with a fresh connection. The bit that channel B's sensor error sets
        // would otherwise still stand when channel C's case expects 0.
        Connection::TearDown();
        Connection::SetUp();
        // The base SetUp is called, not this fixture's, so the pointer to the new reporter must be
        // fetched again.
        g = hrScpiHandle;
        status_report_channel(c.code, c.channel);
        EXPECT_EQ(cond(c.reg), c.bits) << c.code << " " << c.channel;
    }
}

TEST_F(StatusReport, CaptureBufferErrorOnlyForChannelsAAndB) {
    status_report_channel(STATUS_CAPTURE_BUFFER_ERROR, CHANNEL_C);
    EXPECT_TRUE(queue(g).empty());
    status_report_channel(STATUS_CAPTURE_BUFFER_ERROR, CHANNEL_B);
    std::vector<QueueEntry> q = queue(g);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].number, -221);
    EXPECT_NE(q[0].text.find("ChB capture buffer size too large"), std::string::npos);
}

TEST_F(StatusReport, ZeroAndCalErrorsLatchTheSameEvent) {
    status_report_channel(STATUS_ZERO_ERROR, CHANNEL_B);
    // This read also clears bit 2, so finding it again below proves that the calibration error
    // latched it anew.
    EXPECT_EQ(event(REG_STAT_QUES_CAL_SUMM), 1 << 2);
    status_report_channel(STATUS_CAL_ERROR, CHANNEL_B);
    EXPECT_EQ(event(REG_STAT_QUES_CAL_SUMM), 1 << 2);
}

TEST_F(StatusReport, OverloadClearDropsEventsOnlyWithoutCondition) {
    status_report_channel(STATUS_OVERLOAD_SET, CHANNEL_A);
    status_report_channel(STATUS_OVERLOAD_CLR, CHANNEL_A);
    // With no condition left in the channel's register, clearing the overload also drops the event
    // it had latched.
    EXPECT_EQ(event(REG_STAT_QUES_POW_CHANA), 0);
    // With this second condition still set, the same set and clear must leave the events in place.
    g->write(g, HAP_STAT_QUES_POW_CHANA_ONE_COND_SET);  // another condition stays
    status_report_channel(STATUS_OVERLOAD_SET, CHANNEL_A);
    status_report_channel(STATUS_OVERLOAD_CLR, CHANNEL_A);
    EXPECT_NE(event(REG_STAT_QUES_POW_CHANA), 0);
}

TEST_F(StatusReport, WindowEvents) {
    status_report_window(HAP_DATA_CORRUPT_OR_STALE, LOWER_BOTTOM_WINDOW);
    EXPECT_EQ(event(REG_STAT_QUES_POW_SUMM), 1 << 8);
    status_report_window(STATUS_UPPER_LIMIT_FAIL_SET, LOWER_WINDOW);
    EXPECT_EQ(cond(REG_STAT_OPER_ULF_SUMM), 1 << 4);
    // A log error that is set and cleared leaves neither condition nor event behind, unlike an
    // ordinary latched event.
    status_report_window(STATUS_LOG_ERROR_SET, UPPER_WINDOW);
    status_report_window(STATUS_LOG_ERROR_CLR, UPPER_WINDOW);
    EXPECT_EQ(cond(REG_STAT_QUES_POW_UPPER), 0);
    EXPECT_EQ(event(REG_STAT_QUES_POW_UPPER), 0);
}

TEST_F(StatusReport, InstrumentEvents) {
    // Read for its side effect: it clears what start-up latched, so that operation complete alone
    // gives the value 1.
    event(REG_stdEventStatus);
    status_report(HAP_OPERATION_COMPLETE);
    EXPECT_EQ(event(REG_stdEventStatus), 1);
    status_report(STATUS_KEY_PRESSED);
    EXPECT_EQ(event(REG_STAT_DEV), 1 << 14);
    status_report(STATUS_SELF_TEST_FAIL);
    EXPECT_EQ(event(REG_STAT_QUES), 1 << 9);
}

TEST_F(StatusReport, ErrorNotificationFollowsTheQueue) {
    errorNotify(g, -113, nullptr);
    EXPECT_EQ(busEvents().interface_error, 1);
    // A repeated error keeps the flag at 1, for it is a state and not a count. Error number 0
    // takes it back.
    errorNotify(g, -113, nullptr);
    EXPECT_EQ(busEvents().interface_error, 1);
    errorNotify(g, 0, nullptr);
    EXPECT_EQ(busEvents().interface_error, 0);
}

}  // namespace

namespace {

using BusEvents = Connection;

TEST_F(BusEvents, ReturnToLocalSetsImmediateContinuousTriggering) {
    for (int ch = 0; ch < 2; ++ch) {
        // Both channels start from hold with continuous triggering off, the opposite of what
        // returning to local must leave.
        Qzl_GenericEnum hold = HOLD;
        Qzl_Boolean off = 0;
        is->safeWrite(is, IST_trig_source, &hold, ch, QZL_TYPE_ENUM);
        is->safeWrite(is, IST_init_continuous, &off, ch, QZL_TYPE_BOOLEAN);
    }
    qvib_returnToLocal();
    for (int ch = 0; ch < 2; ++ch) {
        // These start values differ from the expected ones, so a read that delivers nothing fails
        // the test.
        Qzl_GenericEnum source = -1;
        Qzl_Boolean continuous = 0;
        is->safeRead(is, IST_trig_source, &source, ch, QZL_TYPE_ENUM);
        is->safeRead(is, IST_init_continuous, &continuous, ch, QZL_TYPE_BOOLEAN);
        EXPECT_EQ(source, IMMEDIATE) << ch;
        EXPECT_EQ(continuous, 1) << ch;
    }
}

TEST_F(BusEvents, ServiceRequestAndRemoteBit) {
    // 0x40 is bit 6 of the status byte, the service request; a notification with 0 withdraws it.
    SRQCNotify(0x40, nullptr);
    EXPECT_EQ(busEvents().qvib_srq, 1);
    SRQCNotify(0, nullptr);
    EXPECT_EQ(busEvents().qvib_srq, 0);
    // The function judges the status word it is given: 0x80 counts as remote, the present status
    // does not.
    EXPECT_EQ(qvib_isRemote(0x80), 1);
    EXPECT_EQ(qvib_isRemote(qvib_getStatus()), 0);
}

}  // namespace
