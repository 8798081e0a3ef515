// The 652/653 status under its lock: channel tasks, the calculation and the
// GPIB connection's parser changing it at the same time (side by side, as
// a demoted task runs beside the next) lose no bit, and the end of a zero
// with a talk request waiting never blocks the channel task.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "src/common/language_state.h"
#include "src/common/process_signals.h"
#include "src/yacc/driver_65x.h"
#include "src/yacc_tabs/actions_65x.h"
#include "src/yacc_tabs/status_653.h"

namespace {

constexpr int ROUNDS = 3000;

struct Reporter {
    status_65x_t set, clear;
    int done = 0;
};

// A channel task: its condition set and cleared, and set at the end.
void report(Reporter* r) {
    for (int i = 0; i < ROUNDS; ++i) {
        reportStatus_65x(r->set);
        reportStatus_65x(r->clear);
        reportStatus_65x(QV65x_MEAS_DONE);
    }
    reportStatus_65x(r->set);
    r->done = 1;
}

// The error queue's hook in the GPIB connection's parser task.
void reportErrors(int* done) {
    for (int i = 0; i < ROUNDS; ++i) {
        cmd_error_65x(dev_err);
        cmd_error_65x(cf);
    }
    *done = 1;
}

class StatusLock : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        std::memset(&record_, 0, sizeof record_);
        saved_ = qv65x;
        qv65x = &record_;
        languageState().currentLang = 4;
        languageState().Channel_Mode_65x = 2;
        remote_mess_avail = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    }
    void TearDown() override {
        kernelShutdown();
        remote_mess_avail = nullptr;
        qv65x = saved_;
        languageState().currentLang = 0;
    }
    static void spawn(const char* name, TASK_ENTRY entry, void* arg) {
        taskSpawn(name, 100, 0, 32768, entry, reinterpret_cast<long>(arg), 0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    lang_qv65x record_;
    lang_qv65x* saved_ = nullptr;
};

TEST_F(StatusLock, TasksChangingTheStatusAtOnceLoseNoBit) {
    Reporter a{QV65x_OVER_LIMIT_A, QV65x_OVER_LIMIT_CLR_A};
    Reporter b{QV65x_CHB_INPUT_OVERLOAD, QV65x_CHB_INPUT_OVLD_CLR};
    Reporter log{QV65x_LOG_ERROR, QV65x_LOG_ERROR_CLEAR};
    int errors = 0;
    testing::internal::CaptureStderr();  // the error trace lines
    {
        std::vector<std::jthread> side;
        for (Reporter* r : {&a, &b, &log}) side.emplace_back(report, r);
        side.emplace_back(reportErrors, &errors);
    }
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(a.done && b.done && log.done && errors);
    EXPECT_EQ(record_.tracking_reg[0], cond_a::OVER_LIMIT | cond_a::LOG_ERROR);
    EXPECT_EQ(record_.tracking_reg[1], cond_b::OVERLOAD);
    EXPECT_EQ(record_.status_reg & 0x1F, 0x01 | 0x04 | 0x08 | 0x10);
    EXPECT_EQ(record_.event_reg, 0x08);
    EXPECT_EQ(record_.status_message.entry_error_code, 50);
}

TEST_F(StatusLock, ZeroDoneWithATalkWaitingNeverBlocksTheChannel) {
    record_.tracking_reg[0] = cond_a::ZERO_CAL_RUNNING | cond_a::TALK_WAITS;
    record_.status_mask = 0x02;
    Reporter done{QV65x_ZERO_CAL_DONE, QV65x_ZERO_CAL_DONE};
    struct Once {
        static int task(long arg, long, long, long, long, long, long, long, long, long) {
            auto* r = reinterpret_cast<Reporter*>(arg);
            reportStatus_65x(r->set);
            r->done = 1;
            return 0;
        }
    };
    spawn("tChanA", &Once::task, &done);
    kernelRunUntilIdle();  // nobody takes remote_mess_avail meanwhile
    EXPECT_EQ(done.done, 1);
    EXPECT_EQ(semTake(remote_mess_avail, NO_WAIT), OK);  // the parser loop is woken
    EXPECT_EQ(parserQueueHead(), PARSER_TALK);           // to serve the talk request
    parserQueueRemove();
    EXPECT_EQ(record_.tracking_reg[0] & (cond_a::TALK_WAITS | cond_a::ZERO_CAL_RUNNING), 0u);
    EXPECT_EQ(record_.status_reg, 0x42);  // done, with service requested
}

}  // namespace
