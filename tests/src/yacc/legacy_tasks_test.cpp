// The "65x Management" and "TADS" tasks between the 652/653 bus layer and
// the parser loop: the GPIB driver in its old-model mode, the simulated chip
// and a controller on one side, and on the other a parser loop that only
// takes the requests it is handed (or none, while it is busy).
#include <string>
#include <vector>

#include "qzl/core/scum.h"
#include "src/meas/remote_interface.h"
#include "tests/src/yacc/driver_65x_fixture.h"
#include "tests/support/instrument_state.h"

namespace {

std::vector<int> handled;   // the request-list heads the parser loop took

// In place of the parser loop: takes what it is handed, as parsed at once.
int parserLoop(long, long, long, long, long, long, long, long, long, long) {
    while (semTake(remote_mess_avail, WAIT_FOREVER) == OK) {
        lang_qv65x* r = qv65x;
        int head = parserQueueHead();
        handled.push_back(head);
        parserQueueRemove();
        if (head == PARSER_MESSAGE) {
            rdf_Holdoff_Release();
            semGive(command_processed_sem);
            r->cmdIn = 0;
        }
        semGive(remote_mess_processed);
    }
    return 0;
}

class LegacyTasks : public Driver65xTest {
protected:
    void SetUp() override {
        Driver65xTest::SetUp();
        remote_mess_avail = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        remote_mess_processed = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        command_processed_sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        TADS_received_sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        handled.clear();
        taskSpawn("65x Management", 128, 0, 16384, entry<LEGACY_process>, 0);
        taskSpawn("TADS", 135, 0, 16384, entry<TADS_process>, 0);
    }
    void TearDown() override {
        Driver65xTest::TearDown();
        for (SEM_ID* s : {&remote_mess_avail, &remote_mess_processed, &command_processed_sem, &TADS_received_sem}) {
            semDelete(*s);
            *s = nullptr;
        }
    }
    template <void (*task)()>
    static int entry(long, long, long, long, long, long, long, long, long, long) {
        task();
        return 0;
    }
    static void startParser() { taskSpawn("tParser", 127, 0, 16384, parserLoop, 0); }
};

// A talk address after a query whose response is loaded sends that
// response and asks the parser for nothing; without one it asks the
// parser for a reading (its talk event), and the response state is reset.
TEST_F(LegacyTasks, ATalkAnswersAQueryOrAsksForAReading) {
    startParser();
    qv65x->query = 2;   // the query waits for its talk address
    output_qvib("+2.0E-03\n");
    EXPECT_EQ(qv65x->last_output, 6);
    GpibRead r = bus.read(kMeter, 100, 2000);
    EXPECT_EQ(r.data, "+2.0E-03\n");
    kernelRunUntilIdle();
    EXPECT_TRUE(handled.empty()) << "the query's response asks for nothing";
    EXPECT_EQ(qv65x->fetch, 5);

    bus.read(kMeter, 100, 200);   // nothing loaded
    kernelRunUntilIdle();
    EXPECT_EQ(handled, std::vector<int>{PARSER_TALK});
    EXPECT_EQ(qv65x->fetch, 4);
    EXPECT_EQ(qv65x->query, 3);
    EXPECT_EQ(qv65x->last_output, 7);
}

// While the parser loop is busy a message is handed over once: after 5000
// ticks the management task waits once more, and after another 5000 it
// gives up, says so and takes the next request.
TEST_F(LegacyTasks, AMessageWhileTheParserIsBusyIsHandedOverOnce) {
    testing::internal::CaptureStderr();
    // The line feed keeps its holdoff until the message is parsed: the
    // controller's wait for it is short.
    bus.write(kMeter, "FETCH?\n", true, 100);
    kernelRunUntilIdle();
    ASSERT_EQ(parserQueueHead(), PARSER_MESSAGE);
    kernelAdvance(4980);
    EXPECT_EQ(qv65x->parserProcessList[1], 0) << "handed over once so far";
    kernelAdvance(40);
    EXPECT_EQ(qv65x->parserProcessList[1], 0) << "not handed over again";
    EXPECT_EQ(legacyBus().legacy_mess_avail_state, 1) << "still waiting";
    kernelAdvance(5000);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error:2'nd retry FAILED while waiting DATA_INPUT remote_mess_processed"), std::string::npos)
        << err;
    EXPECT_EQ(legacyBus().legacy_mess_avail_state, 0) << "the request is done with";
}

// A message the parser loop takes late, between the two waits, is taken
// once: nothing of it is left queued for a second parse.
TEST_F(LegacyTasks, AMessageTakenLateIsTakenOnce) {
    bus.write(kMeter, "FETCH?\n", true, 100);
    kernelRunUntilIdle();
    kernelAdvance(6000);
    startParser();
    kernelRunUntilIdle();
    EXPECT_EQ(handled, std::vector<int>{PARSER_MESSAGE});
    EXPECT_EQ(parserQueueHead(), 0) << "queued once";
    EXPECT_EQ(legacyBus().legacy_mess_avail_state, 0);
}

// A talk address the parser never answers is signalled to the talker task
// twice, 20000 ticks apart (each time it asks the parser for a reading);
// then the management task says so and resets the response state.
TEST_F(LegacyTasks, AnUnansweredTalkIsSignalledTwice) {
    testing::internal::CaptureStderr();
    bus.read(kMeter, 100, 20);   // two ticks
    kernelAdvance(19970);
    EXPECT_EQ(qv65x->fetch, 4) << "the talker task took the first signal";
    EXPECT_EQ(parserQueueHead(), PARSER_TALK);
    EXPECT_EQ(qv65x->parserProcessList[1], 0);
    qv65x->fetch = 5;
    kernelAdvance(60);
    EXPECT_EQ(qv65x->fetch, 4) << "and the second";
    EXPECT_EQ(qv65x->parserProcessList[1], PARSER_TALK);
    kernelAdvance(20000);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error:2'nd retry FAILED while waiting DATA_QUERY remote_mess_processed"), std::string::npos)
        << err;
    EXPECT_EQ(qv65x->query, 3);
    EXPECT_EQ(qv65x->last_output, 7);
}

// A burst of messages on another interface while 653 runs: the management
// task shows the GPIB-only notice once (1 s), and every GPIB message after
// it reaches the parser; none is dropped from a queue full of notices.
TEST_F(LegacyTasks, ABurstOnAnotherInterfaceDropsNoGpibMessage) {
    MemoryHandle mm = nullptr;
    Is_Handle is = nullptr;
    ASSERT_NO_FATAL_FAILURE(openDefaultInstrumentState(mm, is));
    Qzl_GenericEnum lang = 4;
    is->safeWrite(is, IST_lang_mode, &lang, 0, QZL_TYPE_ENUM);
    languageState().stat_scpi_init = 0;
    legacy_notice_pending = false;
    startParser();
    for (int i = 0; i < 3 * LEGACY_MESS_MAX; ++i) set_interface(SOCKET);   // a LAN client's burst
    for (const char* message : {"ap\n", "bp\n", "ae\n"})
        EXPECT_TRUE(bus.write(kMeter, message, true, 3000)) << message << ": " << bus.error();
    kernelAdvance(200);
    EXPECT_EQ(handled, std::vector<int>(3, PARSER_MESSAGE));
    EXPECT_FALSE(legacy_notice_pending) << "the notice is done with";
    set_interface(GPIB);
    istateHandle = nullptr;
    is->close(is);
    mm->close(mm);
}

}  // namespace
