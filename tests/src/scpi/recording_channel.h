// A stand-in channel task for the tests of what is posted to channels: it
// completes the events it receives as a channel task does, in order, and
// records them; while `busy` it holds each event until `release` is given.
#pragma once

#include <cstdint>
#include <vector>

#include "include/channel.h"
#include "platform/kernel.h"

class TestChannel : public Channel {
public:
    explicit TestChannel(channel_t c) : Channel(c) {}
    void resetInstanceVars(bool) override {}
    void dataValidChange(uint8_t) override {}
    int channel_process() override { return 0; }
    void channel_ev_receive(uint32_t, int, uint32_t*) override {}

    bool busy = false;          // holds the events it receives until released
    SEM_ID release = nullptr;
    std::vector<uint32_t> done;  // events processed, in order
};

inline int testChannelTask(long arg, long, long, long, long, long, long, long, long, long) {
    auto* c = reinterpret_cast<TestChannel*>(arg);
    for (;;) {
        uint32_t got = 0;
        eventReceive(ALL_CHANNEL_EVENTS, EVENTS_WAIT_ANY, WAIT_FOREVER, &got);
        for (uint32_t bit = 1; bit <= AUTOSCALE_PARAM_EVENT; bit <<= 1) {
            if ((got & bit) == 0) continue;
            if (c->busy) semTake(c->release, WAIT_FOREVER);
            c->done.push_back(bit);
            if (bit == ZERO_AND_CAL_EVENT) semGive(c->zeroCalCompleteSemaphore);
            c->channel_onEventComplete(bit);
        }
    }
}

// A channel of `c` with its semaphores and its task `name` (priority of a
// channel task), holding `record` as its sensor.
inline TestChannel* testChannelSpawn(channel_t c, const char* name, sensor* record) {
    auto* ch = new TestChannel(c);
    ch->eventHandshake.completionSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    ch->zeroCalCompleteSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    ch->release = semCCreate(SEM_Q_FIFO, 0);
    ch->sensor = record;
    ch->pid = taskSpawn(name, 125, 0, 8000, testChannelTask, reinterpret_cast<long>(ch));
    return ch;
}
