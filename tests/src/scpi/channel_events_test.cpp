// Posting events to channel tasks: who waits, for how long, and that one
// request's completion never ends another's wait.  Each channel here has a
// stand-in task that completes the events it receives as a channel task
// does, or holds them while the test keeps it busy.
#include <string>
#include <vector>

#include "src/common/process_signals.h"
#include "src/meas/sensor.h"
#include "src/scpi/channel_events.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/src/scpi/recording_channel.h"

namespace {

// One request from a task of its own: what it asked and when it returned.
struct Request {
    Channel* channel;
    channel_event_t event;
    bool wait;
    bool returned = false;
};

int requestTask(long arg, long, long, long, long, long, long, long, long, long) {
    auto* r = reinterpret_cast<Request*>(arg);
    if (r->wait) {
        scpi_sendEventToChannelAndWait(r->channel, r->event);
    } else {
        scpi_sendEventToChannel(r->channel, r->event);
    }
    r->returned = true;
    return 0;
}

class ChannelEvents : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        scpiGuardSemaphore = semMCreate(SEM_Q_FIFO);
        for (int c = 0; c < NUMBER_OF_CHANNELS; ++c) {
            sensors[c].type = {c < 2 ? T_SERIES : Y_SERIES, KESTO, STD, 0};
            auto* ch = testChannelSpawn(channel_t(c), c < 2 ? (c == 0 ? "CHA" : "CHB") : (c == 2 ? "CHC" : "CHD"),
                                        &sensors[c]);
            chans[c] = ch;
            channels[c] = ch;
        }
        channelA = chans[0];
        channelB = chans[1];
        channelC = chans[2];
        channelD = chans[3];
        kernelRunUntilIdle();
    }
    void TearDown() override {
        for (Channel*& c : channels) c = nullptr;
        channelA = channelB = channelC = channelD = nullptr;
        Connection::TearDown();  // ends the tasks first
        for (TestChannel* c : chans) delete c;
        scpiGuardSemaphore = nullptr;
    }
    // A request in a task of its own, named `name` (priority of a parser
    // task); it runs at the next kernelRunUntilIdle.
    Request* spawn(Channel* ch, channel_event_t e, bool wait = true, const char* name = "tConn",
                   TASK_ID* task = nullptr) {
        requests.push_back(new Request{ch, e, wait});
        TASK_ID t = taskSpawn(name, 130, 0, 8000, requestTask,
                              reinterpret_cast<long>(requests.back()));
        if (task != nullptr) *task = t;
        return requests.back();
    }
    Request* start(Channel* ch, channel_event_t e, bool wait = true, const char* name = "tConn") {
        Request* r = spawn(ch, e, wait, name);
        kernelRunUntilIdle();
        return r;
    }
    // The busy channel task goes on with `events` of the events it holds.
    void finish(TestChannel* c, int events = 1) {
        for (int i = 0; i < events; ++i) semGive(c->release);
        kernelRunUntilIdle();
    }
    void seconds(int s) { kernelAdvance(uint32_t(s * sysClkRateGet())); }

    sensor sensors[NUMBER_OF_CHANNELS] = {};
    TestChannel* chans[NUMBER_OF_CHANNELS] = {};
    std::vector<Request*> requests;

public:
    ~ChannelEvents() override {
        for (Request* r : requests) delete r;
    }
};

TEST_F(ChannelEvents, AWaiterReturnsOnceTheChannelHasProcessedItsEvent) {
    chans[0]->busy = true;
    Request* r = start(chans[0], TRIGGER_PARAM_EVENT);
    EXPECT_FALSE(r->returned);
    finish(chans[0]);
    EXPECT_TRUE(r->returned);
    EXPECT_EQ(chans[0]->done, std::vector<uint32_t>{TRIGGER_PARAM_EVENT});
    EXPECT_EQ(chans[0]->eventHandshake.signalCompletion, 0);
}

TEST_F(ChannelEvents, CallersThatMustNotBlockOnlyPost) {
    for (TestChannel* c : chans) c->busy = true;
    sensors[1].type.series = NO_SENSOR;
    chans[3]->sensor = nullptr;
    EXPECT_TRUE(start(chans[0], TRIGGER_PARAM_EVENT, true, "FPAN")->returned) << "front panel";
    EXPECT_TRUE(start(chans[1], TRIGGER_PARAM_EVENT)->returned) << "sensor series NO_SENSOR";
    EXPECT_TRUE(start(chans[3], TRIGGER_PARAM_EVENT)->returned) << "no sensor record";
    // Channel C's task posts to A.
    TASK_ID task = 0;
    Request* r = spawn(chans[0], TRIGGER_PARAM_EVENT, true, "tChanC", &task);
    TASK_ID realC = chans[2]->pid;
    chans[2]->pid = task;
    kernelRunUntilIdle();
    EXPECT_TRUE(r->returned) << "channel task";
    chans[2]->pid = realC;
    // Every post reached its channel.
    finish(chans[0], 2);
    EXPECT_EQ(chans[0]->done, std::vector<uint32_t>(2, TRIGGER_PARAM_EVENT));
    EXPECT_EQ(chans[1]->done.size(), 0u);  // still held by the busy task
    finish(chans[1]);
    EXPECT_EQ(chans[1]->done, std::vector<uint32_t>{TRIGGER_PARAM_EVENT});
}

TEST_F(ChannelEvents, AnEarlierCompletionDoesNotReleaseANewWaiter) {
    chans[0]->busy = true;
    semGive(chans[0]->eventHandshake.completionSemaphore);  // left over from an earlier request
    Request* r = start(chans[0], RANGE_CHANGE_EVENT);
    EXPECT_FALSE(r->returned);
    finish(chans[0]);
    EXPECT_TRUE(r->returned);
}

TEST_F(ChannelEvents, TwoConnectionsAreServedInTurn) {
    chans[0]->busy = true;
    Request* first = start(chans[0], TRIGGER_PARAM_EVENT, true, "tConn1");
    Request* second = start(chans[1], TRIGGER_PARAM_EVENT, true, "tConn2");
    EXPECT_FALSE(first->returned);
    EXPECT_FALSE(second->returned);  // waits for the first to end
    EXPECT_TRUE(chans[1]->done.empty());
    finish(chans[0]);
    EXPECT_TRUE(first->returned);
    EXPECT_TRUE(second->returned);
    EXPECT_EQ(chans[1]->done, std::vector<uint32_t>{TRIGGER_PARAM_EVENT});
}

TEST_F(ChannelEvents, ZeroAndCalibrateWaitsForTheJobExceptOnAUsbSensor) {
    chans[0]->busy = true;
    chans[2]->busy = true;
    semGive(chans[0]->zeroCalCompleteSemaphore);  // an earlier job's completion
    Request* a = start(chans[0], ZERO_AND_CAL_EVENT, false);
    Request* c = start(chans[2], ZERO_AND_CAL_EVENT, false);
    EXPECT_FALSE(a->returned);
    EXPECT_TRUE(c->returned);
    finish(chans[0]);
    EXPECT_TRUE(a->returned);
    // Other events are only posted.
    EXPECT_TRUE(start(chans[0], TRIGGER_EVENT, false)->returned);
}

TEST_F(ChannelEvents, AChannelThatDoesNotAnswerEndsTheWaitWithASystemError) {
    queue();
    chans[0]->busy = true;
    Request* first = start(chans[0], TRIGGER_PARAM_EVENT, true, "tConn1");
    seconds(SCPI_CHANNEL_ANSWER_SECONDS - 1);
    EXPECT_FALSE(first->returned);
    seconds(1);
    EXPECT_TRUE(first->returned);
    std::vector<QueueEntry> q = queue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].number, -310);
    EXPECT_NE(q[0].text.find("Channel A"), std::string::npos) << q[0].text;
    EXPECT_NE(q[0].text.find("0x2000"), std::string::npos) << q[0].text;
    // The guard is free again: other channels are served at once.
    EXPECT_TRUE(start(chans[1], TRIGGER_PARAM_EVENT)->returned);
    // While A still owes its answer, a new request to it fails at once.
    Request* owed = start(chans[0], TRIGGER_PARAM_EVENT, true, "tConn2");
    EXPECT_TRUE(owed->returned);
    EXPECT_EQ(errors(), std::vector<int>{-310});
    // A answers the first request late; that answer must not end the next
    // request's wait before A has processed the next request's event.
    finish(chans[0]);
    EXPECT_EQ(chans[0]->done, std::vector<uint32_t>{TRIGGER_PARAM_EVENT});
    Request* next = start(chans[0], TRIGGER_PARAM_EVENT, true, "tConn3");
    EXPECT_FALSE(next->returned);
    finish(chans[0]);
    EXPECT_TRUE(next->returned);
    EXPECT_EQ(chans[0]->done.size(), 2u);
    EXPECT_EQ(errors(), std::vector<int>{});
}

}  // namespace
