// Channels A and B built on the hardware model and the instrument state
// (MeasFixture), with the subsystem's locks, and their tasks running on the
// virtual clock as start-up leaves them.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "include/channel.h"
#include "meas_fixture.h"
#include "platform/qv622x_law.h"
#include "platform/sensor_inputs.h"
#include "tests/support/call_trace.h"
#include "src/meas/maths.h"
#include "src/meas/measureproc.h"
#include "src/meas/qv622x_tables.h"
#include "src/meas/sensor.h"

class ChannelFixture : public MeasFixture {
protected:
    void SetUp() override {
        MeasFixture::SetUp();
        callTrace_take();
        channelProcessReadySemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        channelSensorReadSemaphore = semMCreate(SEM_Q_FIFO);
        semTriggerSetupLock = semMCreate(SEM_Q_FIFO);
        semChannelCalLock = semMCreate(SEM_Q_FIFO);
        pchipCreate();   // as start-up does: wexel and dorrit connections interpolate
        for (int c = 0; c < 2; ++c) {
            ab[c] = new ChannelAB(static_cast<channel_t>(c));
            keptObjects().push_back(ab[c]);
            channels[c] = ab[c];
        }
        channelA = ab[0];
        channelB = ab[1];
        sensorInputsInstall();
    }
    void TearDown() override {
        sensorInputsRemove();
        for (Channel*& c : channels) c = nullptr;
        MeasFixture::TearDown();
        callTrace_take();
    }
    // Starts the task of channel c as start-up does and waits until it loops.
    // Runs `op` in a task of the test's own (it stands for the channel task)
    // until it ends.
    void inTask(std::function<void()> op) {
        static std::function<void()>* current;
        static bool done;
        current = &op;
        done = false;
        taskSpawn("tTestCh", 125, 0, 20000, [](long, long, long, long, long, long, long, long, long, long) {
            (*current)();
            done = true;
            return 0;
        });
        kernelRunUntilIdle();
        while (!done) kernelAdvance(1);
    }
    void startTask(int c) {
        ab[c]->pid = activate_process(c == 0 ? "CHA" : "CHB", ab[c]);
        ab[c]->measCompleteSignalTaskId = ab[c]->pid;
        semTake(channelProcessReadySemaphore, WAIT_FOREVER);
    }
    // Plugs a simulated head (or "none") into channel c's connector.
    void plug(int c, const std::string& head, int connector = MB_FRONT_CONNECTOR) {
        SimChannelInput in = sensorInputsGet(c);
        in.head = head;
        in.connector = connector;
        sensorInputsSet(c, in);
    }
    // Handles a sensor change of channel c and lets the connection with its
    // settling and the mode set-up run on the virtual clock.
    std::vector<std::string> change(int c, uint32_t extraTicks = 0) {
        callTrace_take();
        eventSend(ab[c]->pid, SENSOR_CHANGE_EVENT);
        kernelRunUntilIdle();
        kernelAdvance(CONNECTION_TICKS + extraTicks);
        return callTrace_take();
    }
    // The record alone says a sensor of `type` is there (no head, no
    // connection).
    void fakeSensor(int c, sensor_type_t type) { ab[c]->sensor->setType(ab[c]->sensor, T_SERIES, type, STD); }
    // A Kesto head is connected to channel c and set up in CW mode.
    void present(int c) {
        plug(c, "kesto");
        change(c);
    }
    // A zero and a calibration of a Kesto head on the virtual clock: fixed
    // waits, the range calibration and the averaged results of both ranges.
    static constexpr uint32_t ZERO_AND_CAL_TICKS = 6000;
    static constexpr uint32_t CONNECTION_TICKS = 400;   // the EEPROM read, 2 s settling and the set-up
    // Sends the events at once and lets the channel tasks handle them.
    std::vector<std::string> send(int c, uint32_t events) {
        callTrace_take();
        eventSend(ab[c]->pid, events);
        kernelRunUntilIdle();
        return callTrace_take();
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
