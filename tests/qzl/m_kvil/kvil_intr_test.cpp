// Service requests and interrupts: handlers run on the session's delivery
// thread, the callback switch holds them back, and a handler still running
// when its session closes is safe.
#include "tests/qzl/m_kvil/kvil_fixture.h"

namespace {

// Handlers are plain function pointers without a context argument, so what they saw is collected
// at file scope.
struct Calls {
    std::vector<INST> srq;
    std::vector<long> reasons;
    long task = 0;
};
Calls calls;
SEM_ID holdHandler = nullptr;

// Notes the calling task as well, so a test can tell the delivery thread from its own.
void onSrq(INST id) {
    calls.srq.push_back(id);
    calls.task = taskIdSelf();
}
// Packs both arguments into one number: reason 16 with sec 0 is recorded as 1600.
void onIntr(INST, long reason, long sec) { calls.reasons.push_back(reason * 100 + sec); }
// Records the call first and then blocks, so a test can see that the handler has been entered
// before giving holdHandler.
void blockingSrq(INST id) {
    calls.srq.push_back(id);
    semTake(holdHandler, WAIT_FOREVER);
}

class KvilIntr : public KvilTest {
protected:
    void SetUp() override {
        KvilTest::SetUp();
        // The record outlives a test, so each one starts by emptying it.
        calls = {};
    }
    // The closes run in a task of their own because this task has to move the virtual clock while
    // they wait. Emptying the list afterwards keeps the base TearDown from closing the same ids
    // again.
    void TearDown() override {
        // Handlers are removed by closes that wait for the delivery threads.
        KvilTask closer;
        closer.fn = [this] {
            for (INST id : sessions) iclose(id);
        };
        closer.start();
        kernelRunUntilIdle();
        for (int i = 0; i < 1000 && !closer.done; ++i) kernelAdvance(ticksFor(100));
        EXPECT_TRUE(closer.done);
        sessions.clear();
        KvilTest::TearDown();
    }
    // Sets bit 0x10 through both calls and then lets the other tasks run, so on return a handler
    // has either been called or is being held back.
    void requestService() {
        inet_sen_set(s(), 0x10);
        inet_spoll_set(s(), 0x10);
        kernelRunUntilIdle();
    }
    // Runs `fn` in a library thread while the clock moves; its result.
    int inTask(std::function<int()> fn) {
        KvilTask t;
        // Stays -1 if fn never finishes, which no library call here is expected to return.
        int result = -1;
        t.fn = [&] { result = fn(); };
        t.start();
        kernelRunUntilIdle();
        // At most 1000 steps of 100 ms, so a call that hangs fails the check below instead of
        // stalling the test.
        for (int i = 0; i < 1000 && !t.done; ++i) kernelAdvance(ticksFor(100));
        EXPECT_TRUE(t.done);
        return result;
    }
};

TEST_F(KvilIntr, AServiceRequestCallsTheHandlerOnceOnTheDeliveryThread) {
    INST id = open("inst0");
    ASSERT_EQ(ionsrq(id, onSrq), 0);
    srqhandler_t h = nullptr;
    EXPECT_EQ(igetonsrq(id, &h), 0);
    EXPECT_EQ(h, onSrq);
    requestService();
    // Comparing the whole list checks the session id and also that there was exactly one call.
    EXPECT_EQ(calls.srq, std::vector<INST>{id});
    EXPECT_NE(calls.task, 0);
    EXPECT_NE(calls.task, taskIdSelf());
}

TEST_F(KvilIntr, WaitForAHandler) {
    INST id = open("inst0");
    ASSERT_EQ(ionsrq(id, onSrq), 0);
    KvilTask waiter;
    int result = -1;
    waiter.fn = [&] { result = iwaithdlr(1000); };
    waiter.start();
    kernelRunUntilIdle();
    EXPECT_FALSE(waiter.done);
    // The handler's call ends the wait without any advance of the clock, hence the result 0.
    requestService();
    ASSERT_TRUE(waiter.done);
    EXPECT_EQ(result, 0);
    KvilTask idle;
    idle.fn = [&] { result = iwaithdlr(500); };
    idle.start();
    kernelRunUntilIdle();
    // One tick beyond the 500 ms limit. No handler ran in that time, so the wait returns 18.
    kernelAdvance(ticksFor(500) + 1);
    ASSERT_TRUE(idle.done);
    EXPECT_EQ(result, 18);
}

TEST_F(KvilIntr, CallbacksOffHoldDeliveryBackUntilTheLastOn) {
    INST id = open("inst0");
    ASSERT_EQ(ionsrq(id, onSrq), 0);
    // An on without an earlier off is refused with 5. The switch counts: the two offs below need
    // two ons, and the first of them still delivers nothing.
    EXPECT_EQ(iintron(), 5);
    EXPECT_EQ(iintroff(), 0);
    EXPECT_EQ(iintroff(), 0);
    requestService();
    EXPECT_TRUE(calls.srq.empty());
    EXPECT_EQ(iintron(), 0);
    kernelRunUntilIdle();
    EXPECT_TRUE(calls.srq.empty());
    EXPECT_EQ(iintron(), 0);
    kernelRunUntilIdle();
    EXPECT_EQ(calls.srq, std::vector<INST>{id});
}

TEST_F(KvilIntr, RemovingTheLastHandlerStopsDeliveryAndANewOneStartsIt) {
    INST id = open("inst0");
    ASSERT_EQ(ionsrq(id, onSrq), 0);
    // Removing the handler goes through inTask so that the clock can move if the call waits for
    // the delivery thread.
    EXPECT_EQ(inTask([&] { return ionsrq(id, nullptr); }), 0);
    requestService();
    EXPECT_TRUE(calls.srq.empty());
    // The bit is still set from the request nobody handled. Clearing it makes the next
    // requestService set it anew.
    inet_spoll_clear(s(), 0x10);
    ASSERT_EQ(ionsrq(id, onSrq), 0);
    requestService();
    EXPECT_EQ(calls.srq, std::vector<INST>{id});
}

TEST_F(KvilIntr, InterfaceInterruptConditions) {
    INST intf = open("qvib7");
    INST dev = open("qvib7,13");
    ASSERT_EQ(ionintr(intf, onIntr), 0);
    // Condition 1 is refused on a device session and condition 4 on an interface session, both
    // with 8; condition 16 is accepted on the interface.
    EXPECT_EQ(isetintr(dev, 1, 1), 8);
    EXPECT_EQ(isetintr(intf, 4, 1), 8);
    ASSERT_EQ(isetintr(intf, 16, 1), 0);
    ASSERT_EQ(ionsrq(intf, onSrq), 0);
    requestService();  // one SRQ: both callbacks
    EXPECT_EQ(calls.srq, std::vector<INST>{intf});
    EXPECT_EQ(calls.reasons, std::vector<long>{1600});
    ASSERT_EQ(isetintr(intf, 0, 1), 0);  // clears every condition
    inet_spoll_clear(s(), 0x10);
    requestService();
    // The list has not grown: with the conditions cleared, the second request did not reach
    // onIntr.
    EXPECT_EQ(calls.reasons, std::vector<long>{1600});
    ASSERT_EQ(isetintr(intf, 16, 1), 0);
    // The library's own interface clear raises condition 16 too, which adds the second 1600.
    EXPECT_EQ(iclear(intf), 0);  // interface clear
    kernelRunUntilIdle();
    EXPECT_EQ(calls.reasons, (std::vector<long>{1600, 1600}));
}

TEST_F(KvilIntr, AHandlerBlockedAcrossTheCloseUsesNoFreedMemory) {
    holdHandler = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    INST id = open("inst0");
    ASSERT_EQ(ionsrq(id, blockingSrq), 0);
    requestService();
    ASSERT_EQ(calls.srq.size(), 1u);  // the handler waits
    // This test closes the session itself, so TearDown must not find the id in the list.
    std::erase(sessions, id);
    EXPECT_EQ(inTask([&] { return iclose(id); }), 0);  // gives up on the thread and closes
    // Given only after the close has returned, so blockingSrq resumes with its session gone. The
    // kernel then runs until the handler is out of the semaphore, and only after that is it
    // deleted.
    semGive(holdHandler);  // the handler returns after its session has gone
    kernelRunUntilIdle();
    semDelete(holdHandler);
}

TEST_F(KvilIntr, AnAbortFromAnotherThreadEndsAWaitingRead) {
    INST id = open("inst0");
    // 100 seconds, so that the abort and not the time-out is what ends the read.
    itimeout(id, 100000);
    query(id, "Q?\n", "");
    KvilTask reader;
    Read r;
    reader.fn = [&] {
        char buf[16];
        unsigned long actual = 0;
        // Takes the newline that ends the empty answer. Nothing is left for the next read, which
        // therefore waits.
        r.result = iread(id, buf, 1, &r.reason, &actual);  // the empty answer has only its terminator
        r.result = iread(id, buf, sizeof buf, &r.reason, &actual);
    };
    reader.start();
    kernelRunUntilIdle();
    ASSERT_FALSE(reader.done);
    EXPECT_EQ(iabort(id), 0);
    kernelRunUntilIdle();
    ASSERT_TRUE(reader.done);
    // 23 is the code whose text is "Externally aborted".
    EXPECT_EQ(r.result, 23);
}

}  // namespace

namespace {

TEST_F(KvilIntr, ANinthQueuedEventIsDropped) {
    INST intf = open("qvib7");
    ASSERT_EQ(ionintr(intf, onIntr), 0);
    ASSERT_EQ(isetintr(intf, 16, 1), 0);
    ASSERT_EQ(iintroff(), 0);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(iclear(intf), 0);  // interface clear: one event each
        // Lets the delivery thread take the first event before the second arrives. It then waits
        // on the switch while events 2 to 9 fill the eight places, and the tenth finds none.
        kernelRunUntilIdle();
    }
    EXPECT_TRUE(calls.reasons.empty());
    ASSERT_EQ(iintron(), 0);
    kernelRunUntilIdle();
    EXPECT_EQ(calls.reasons.size(), 9u);  // one taken by the thread, eight queued
}

}  // namespace

namespace {

TEST_F(KvilIntr, AHandlerInstalledWhileCallbacksAreOffWaitsForOn) {
    INST id = open("inst0");
    ASSERT_EQ(iintroff(), 0);
    ASSERT_EQ(ionsrq(id, onSrq), 0);
    // Unlike the other callback switch test, the switch is already off when the handler is
    // installed, so a new delivery has to respect the earlier iintroff.
    requestService();
    EXPECT_TRUE(calls.srq.empty());
    ASSERT_EQ(iintron(), 0);
    kernelRunUntilIdle();
    EXPECT_EQ(calls.srq, std::vector<INST>{id});
}

}  // namespace
