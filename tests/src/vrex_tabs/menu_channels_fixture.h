#pragma once
// The instrument's control table on the engine, with four stand-in channels
// that hold a sensor record each (no sensor until a test sets its type) and
// whose tasks count the mode-change and autoscale events they receive, log
// and end at once the zero and calibration jobs they are given and answer
// the events the trigger module and the commands wait for: keys go in as
// the key loop reads them, and what they change is read back over the
// command set or from the state.  Channels A and B are measurement-board
// channels, as every A and B the firmware meets: the trigger module works
// on them as such.
#include <initializer_list>
#include <string>
#include <vector>

#include "include/channel.h"
#include "qzl/fpanel/fp2.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/keep_hardware.h"
#include "tests/support/key_stream.h"

class MenuChannels : public Connection {
protected:
    // What a stand-in channel's task received; written by its task, read once
    // the kernel is idle.
    struct ChannelLog {
        Channel* channel = nullptr;
        std::vector<std::string>* jobs = nullptr;   // "A zero", "B cal", ... in order
        int modeChanges = 0;
        int autoscales = 0;
        int triggerParams = 0;   // TRIGGER_PARAM_EVENTs
    };
    template <class Base>
    class EventChannel : public Base {
    public:
        explicit EventChannel(channel_t c) : Base(c) {
            this->eventHandshake.completionSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        }
        void resetInstanceVars(bool) override {}
        // Counted where the caller runs (the test's own task).
        void dataValidChange(uint8_t valid) override {
            if (valid == 0) ++invalidations;
        }
        int invalidations = 0;
        int channel_process() override { return 0; }
        void channel_ev_receive(uint32_t, int, uint32_t*) override {}
    };

    void SetUp() override {
        Connection::SetUp();
        for (int c = 0; c < 4; ++c) {
            Channel* ch = c < 2 ? static_cast<Channel*>(new EventChannel<ChannelAB>(channel_t(c)))
                                : static_cast<Channel*>(new EventChannel<Channel>(channel_t(c)));
            keptObjects().push_back(ch);   // a board channel's parts outlive the test's kernel
            if (ch->zeroCalCompleteSemaphore == nullptr) ch->zeroCalCompleteSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
            sensors[c].type = NO_SENSOR_ID;
            ch->sensor = &sensors[c];
            logs[c].channel = ch;
            logs[c].jobs = &jobs;
            chans[c] = &logs[c];
            ch->pid = taskSpawn("CHX", 125, 0, 8000, eventTask, reinterpret_cast<long>(&logs[c]));
            channels[c] = ch;
            // The trigger machine from the state, as the channel's reset at start-up sets it.
            if (ch->trigger != nullptr) ch->trigger->resetInstanceVars(ch->trigger);
        }
        channelA = channels[0];
        channelB = channels[1];
        kernelRunUntilIdle();
    }
    void TearDown() override {
        for (Channel*& c : channels) c = nullptr;
        channelA = channelB = nullptr;
        Connection::TearDown();  // ends the tasks first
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
    ChannelLog logs[4];
    ChannelLog* chans[4] = {};
    std::vector<std::string> jobs;

private:
    KeyStream keys_;
    // Counts the mode changes and autoscales, logs and ends the jobs, keeps
    // the waiting or continuous mode the trigger module sets, and answers
    // every event that is waited for, as a channel's task does.
    static int eventTask(long arg, long, long, long, long, long, long, long, long, long) {
        auto* log = reinterpret_cast<ChannelLog*>(arg);
        Channel* c = log->channel;
        for (;;) {
            uint32_t got = 0;
            eventReceive(~0u, EVENTS_WAIT_ANY, WAIT_FOREVER, &got);
            if (got & MODE_CHANGE_EVENT) ++log->modeChanges;
            if (got & AUTOSCALE_PARAM_EVENT) ++log->autoscales;
            if (got & TRIGGER_PARAM_EVENT) ++log->triggerParams;
            if (got & WAIT_MODE_EVENT) c->channel_init_mode = WAIT_MODE;
            if (got & CONTINUOUS_MODE_EVENT) c->channel_init_mode = CONTINUOUS_MODE;
            if (got & ZERO_AND_CAL_EVENT) {
                const bool zero = c->channelDoZeroCalCommand == CHAN_DO_ZERO_COMMAND;
                log->jobs->push_back(std::string(1, char('A' + c->channel)) + (zero ? " zero" : " cal"));
                semGive(c->zeroCalCompleteSemaphore);
            }
            for (uint32_t bit = 1; bit != 0; bit <<= 1)
                if (got & bit) c->channel_onEventComplete(bit);
        }
    }
};

constexpr sensor_t kDorritHead = {T_SERIES, DORRIT, STD, 5};
constexpr sensor_t kKestoHead = {T_SERIES, KESTO, STD, 0};
constexpr sensor_t kUsbHead = {Y_SERIES, NOT_KNOWN, STD, 0};
