#pragma once
// The instrument's control table on the engine, with four stand-in channels
// that hold a sensor record each (no sensor until a test sets its type) and
// whose tasks count the mode-change and autoscale events they receive and
// answer a command that waits for the channel: keys go in as the
// key loop reads them, and what they change is read back over the command
// set or from the state.
#include <initializer_list>

#include "qzl/fpanel/fp2.h"
#include "src/meas/sensor.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/key_stream.h"

class MenuChannels : public Connection {
protected:
    class EventChannel : public Channel {
    public:
        explicit EventChannel(channel_t c) : Channel(c) {
            eventHandshake.completionSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        }
        void resetInstanceVars(bool) override {}
        void dataValidChange(uint8_t) override {}
        int channel_process() override { return 0; }
        void channel_ev_receive(uint32_t, int, uint32_t*) override {}
        int modeChanges = 0;   // written by its task, read once the kernel is idle
        int autoscales = 0;    // the same
    };

    void SetUp() override {
        Connection::SetUp();
        for (int c = 0; c < 4; ++c) {
            chans[c] = new EventChannel(channel_t(c));
            sensors[c].type = NO_SENSOR_ID;
            chans[c]->sensor = &sensors[c];
            chans[c]->pid = taskSpawn("CHX", 125, 0, 8000, eventTask, reinterpret_cast<long>(chans[c]));
            channels[c] = chans[c];
        }
        channelA = chans[0];
        channelB = chans[1];
        kernelRunUntilIdle();
    }
    void TearDown() override {
        for (Channel*& c : channels) c = nullptr;
        channelA = channelB = nullptr;
        Connection::TearDown();  // ends the tasks first
        for (EventChannel* c : chans) delete c;
    }
    void press(std::initializer_list<LEX_CHAR> codes) {
        EXPECT_EQ(fp2Handle->parseInput(fp2Handle, keys_.with(codes)), hap_EOF);
        kernelRunUntilIdle();
    }
    const Fp2_MenuData* top() { return menuHandle->getMenu(menuHandle); }

    using RetBody = void (*)(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t*, void*, void*, void*);
    static std::ptrdiff_t value(RetBody body) {
        std::ptrdiff_t r = 0;
        body(nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr);
        return r;
    }

    sensor sensors[4] = {};
    EventChannel* chans[4] = {};

private:
    KeyStream keys_;
    static int eventTask(long arg, long, long, long, long, long, long, long, long, long) {
        auto* c = reinterpret_cast<EventChannel*>(arg);
        for (;;) {
            uint32_t got = 0;
            eventReceive(MODE_CHANGE_EVENT | TRIGGER_PARAM_EVENT | AUTOSCALE_PARAM_EVENT, EVENTS_WAIT_ANY,
                         WAIT_FOREVER, &got);
            if ((got & MODE_CHANGE_EVENT) != 0) ++c->modeChanges;
            if ((got & AUTOSCALE_PARAM_EVENT) != 0) ++c->autoscales;
            // A command waiting for the channel is answered.
            for (const uint32_t e : {MODE_CHANGE_EVENT, TRIGGER_PARAM_EVENT})
                if ((got & e) != 0) c->channel_onEventComplete(e);
        }
    }
};

constexpr sensor_t kDorritHead = {T_SERIES, DORRIT, STD, 5};
constexpr sensor_t kKestoHead = {T_SERIES, KESTO, STD, 0};
constexpr sensor_t kUsbHead = {Y_SERIES, NOT_KNOWN, STD, 0};
