// CALibration handlers: the job a command hands to the channel task, the
// query that waits for it (and stops waiting for a channel that never
// finishes), and the refusals.  Each channel has a stand-in task that ends
// the zero/cal jobs it receives, or holds them while the test keeps it busy.
#include <string>
#include <vector>

#include "src/common/process_signals.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/scpi/common_cmds.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/scpi/connection_fixture.h"

namespace {

class JobChannel : public Channel {
public:
    explicit JobChannel(channel_t c) : Channel(c) {}
    void resetInstanceVars(bool) override {}
    void dataValidChange(uint8_t) override {}
    int channel_process() override { return 0; }
    void channel_ev_receive(uint32_t, int, uint32_t*) override {}

    bool busy = false;  // holds its job until released
    bool fails = false;
    SEM_ID release = nullptr;
    std::vector<channelDoZeroCalCommand_t> jobs;
};

int jobTask(long arg, long, long, long, long, long, long, long, long, long) {
    auto* c = reinterpret_cast<JobChannel*>(arg);
    for (;;) {
        uint32_t got = 0;
        eventReceive(ZERO_AND_CAL_EVENT, EVENTS_WAIT_ANY, WAIT_FOREVER, &got);
        if (c->busy) semTake(c->release, WAIT_FOREVER);
        c->jobs.push_back(c->channelDoZeroCalCommand);
        c->calError = c->fails;
        semGive(c->zeroCalCompleteSemaphore);
    }
}

struct Query {
    int suffix;
    Qzl_Int16 answer = -1;
    Qzl_Happening result = hap_OK;
    bool returned = false;
};

int queryTask(long arg, long, long, long, long, long, long, long, long, long) {
    auto* q = reinterpret_cast<Query*>(arg);
    Qzl_IntAlignStruct subop[1] = {};
    subop[0].levelValues[0] = Qzl_Int16(q->suffix);
    q->result = call_all_q(subop, &q->answer, 4);
    q->returned = true;
    return 0;
}

class Calibrate : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        for (int c = 0; c < 2; ++c) {
            auto* ch = new JobChannel(channel_t(c));
            ch->zeroCalCompleteSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
            ch->release = semCCreate(SEM_Q_FIFO, 0);
            sensors[c].type = {T_SERIES, KESTO, STD, 0};
            ch->sensor = &sensors[c];
            ch->pid = taskSpawn(c == 0 ? "CHA" : "CHB", 125, 0, 8000, jobTask, reinterpret_cast<long>(ch));
            chans[c] = ch;
            channels[c] = ch;
        }
        kernelRunUntilIdle();
    }
    void TearDown() override {
        for (Channel*& c : channels) c = nullptr;
        Connection::TearDown();  // ends the tasks first
        for (JobChannel* c : chans) delete c;
    }
    Query* query(int suffix) {
        queries.push_back(std::make_unique<Query>(Query{suffix}));
        taskSpawn("tConn", 130, 0, 8000, queryTask, reinterpret_cast<long>(queries.back().get()));
        kernelRunUntilIdle();
        return queries.back().get();
    }
    static Qzl_IntAlignStruct* at(int suffix) {
        static Qzl_IntAlignStruct subop[1];
        subop[0].levelValues[0] = Qzl_Int16(suffix);
        return subop;
    }

    sensor sensors[2] = {};
    JobChannel* chans[2] = {};
    std::vector<std::unique_ptr<Query>> queries;
};

TEST_F(Calibrate, QueryAnswersOnceTheChannelHasFinished) {
    chans[1]->busy = true;
    Query* q = query(2);
    EXPECT_FALSE(q->returned);
    semGive(chans[1]->release);
    kernelRunUntilIdle();
    ASSERT_TRUE(q->returned);
    EXPECT_EQ(q->result, hap_OK);
    EXPECT_EQ(q->answer, 0);
    EXPECT_EQ(chans[1]->jobs, std::vector<channelDoZeroCalCommand_t>{CHAN_DO_ZERO_AND_CAL_COMMAND});

    chans[1]->busy = false;
    chans[1]->fails = true;
    q = query(2);
    ASSERT_TRUE(q->returned);
    EXPECT_EQ(q->answer, 1);
}

// A channel that never finishes no longer holds the connection for ever.
TEST_F(Calibrate, QueryWaitIsBounded) {
    chans[0]->busy = true;
    Query* q = query(1);
    kernelAdvance(2 * OPC_ZERO_CAL_TIMEOUT - 1);
    EXPECT_FALSE(q->returned);
    kernelAdvance(2);
    ASSERT_TRUE(q->returned);
    EXPECT_EQ(q->result, HAP_DUMMY_HAPPENING);
    EXPECT_EQ(errors(), std::vector<int>{-310});
}

TEST_F(Calibrate, CommandsHandTheirJobToTheChannel) {
    for (const char* command : {"CAL1", "CAL1:AUTO ONCE", "CAL1:ZERO:AUTO ONCE"}) {
        ask(command);
        EXPECT_EQ(errors(), std::vector<int>{}) << command;
        kernelRunUntilIdle();
    }
    EXPECT_EQ(chans[0]->jobs, (std::vector<channelDoZeroCalCommand_t>{
                                  CHAN_DO_ZERO_AND_CAL_COMMAND, CHAN_DO_CAL_COMMAND, CHAN_DO_ZERO_COMMAND}));
    // The peak-path zero goes ahead without a sensor, and waits for peak mode with one.
    sensors[1].type.series = NO_SENSOR;
    EXPECT_EQ(cal_zero_norm(at(2), 2, 4), hap_OK);
    kernelRunUntilIdle();
    EXPECT_EQ(chans[1]->jobs, std::vector<channelDoZeroCalCommand_t>{CHAN_DO_PEAK_ZERO_COMMAND});
    sensors[1].type = {T_SERIES, WEXEL, STD, 0};
    EXPECT_EQ(cal_zero_norm(at(2), 2, 4), HAP_SETTINGS_CONFLICT);
}

TEST_F(Calibrate, Refusals) {
    sensors[0].type = {QV622X, NOT_KNOWN, STD, 0};
    const struct {
        std::string message;
        std::vector<int> errors;
    } cases[] = {
        {"CAL1:AUTO ON", {-224}},
        {"CAL1:AUTO OFF", {}},
        {"CAL1:ZERO:AUTO ON", {-224}},
        {"CAL3", {-241}},            // no sensor on C
        {"CAL2:RCF 98 PCT", {-241}},  // a T-Series STD head keeps 100 %
        {"CAL1:ZERO:NORM:AUTO ONCE", {-241}},
    };
    for (const auto& c : cases) {
        ask(c.message);
        EXPECT_EQ(errors(), c.errors) << c.message;
    }
    EXPECT_EQ(istReadF64(IST_cal_rcf, CHANNEL_B), 1.0);
    // Suffixes the command table does not offer, as code may pass them.
    EXPECT_EQ(cal_all(at(5), 4), HAP_HEADER_SUFFIX_OUT_OF_RANGE);
    EXPECT_EQ(cal_rcal(at(3), 1), HAP_HEADER_SUFFIX_OUT_OF_RANGE);
    EXPECT_EQ(istReadBool(IST_cal_auto, CHANNEL_A), 0);
    kernelRunUntilIdle();
    EXPECT_EQ(chans[0]->jobs, std::vector<channelDoZeroCalCommand_t>{});
    // Channel A zeroes internally only.
    EXPECT_EQ(cal_zero_type_c(at(1), 1), hap_OK);
    Qzl_GenericEnum type = 1;
    EXPECT_EQ(cal_zero_type_q(at(1), &type), hap_OK);
    EXPECT_EQ(type, 0);
}

}  // namespace
