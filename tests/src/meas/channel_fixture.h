// Channels A and B built on the hardware model and the instrument state
// (MeasFixture), with the subsystem's locks, and their tasks running on the
// virtual clock as start-up leaves them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "include/channel.h"
#include "meas_fixture.h"
#include "src/common/standin_trace.h"
#include "src/meas/measureproc.h"
#include "src/meas/sensor.h"

class ChannelFixture : public MeasFixture {
protected:
    void SetUp() override {
        MeasFixture::SetUp();
        standin_traceTake();
        channelProcessReadySemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        channelSensorReadSemaphore = semMCreate(SEM_Q_FIFO);
        semTriggerSetupLock = semMCreate(SEM_Q_FIFO);
        semChannelCalLock = semMCreate(SEM_Q_FIFO);
        for (int c = 0; c < 2; ++c) {
            ab[c] = new ChannelAB(static_cast<channel_t>(c));
            keptObjects().push_back(ab[c]);
            channels[c] = ab[c];
        }
        channelA = ab[0];
        channelB = ab[1];
    }
    void TearDown() override {
        for (Channel*& c : channels) c = nullptr;
        MeasFixture::TearDown();
        standin_traceTake();
    }
    // Starts the task of channel c as start-up does and waits until it loops.
    void startTask(int c) {
        ab[c]->pid = activate_process(c == 0 ? "CHA" : "CHB", ab[c]);
        ab[c]->measCompleteSignalTaskId = ab[c]->pid;
        semTake(channelProcessReadySemaphore, WAIT_FOREVER);
    }
    // A sensor is connected: the sensor change leaves it in the record and
    // the task's next wait takes every event.
    void present(int c, sensor_type_t type = KESTO) {
        ab[c]->sensor->setType(ab[c]->sensor, T_SERIES, type, STD);
        if (ab[c]->pid != 0) send(c, SENSOR_CHANGE_EVENT);
    }
    // Sends the events at once and lets the channel tasks handle them.
    std::vector<std::string> send(int c, uint32_t events) {
        standin_traceTake();
        eventSend(ab[c]->pid, events);
        kernelRunUntilIdle();
        return standin_traceTake();
    }
    static bool has(const std::vector<std::string>& t, const std::string& s) {
        return std::find(t.begin(), t.end(), s) != t.end();
    }
    static long at(const std::vector<std::string>& t, const std::string& s) {
        auto it = std::find(t.begin(), t.end(), s);
        return it == t.end() ? -1 : it - t.begin();
    }

    ChannelAB* ab[2] = {};
};
