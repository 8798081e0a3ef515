#pragma once
// The preset panel on the display start-up makes, with stand-in channels A
// and B that hold a sensor record (none fitted until a test sets its type)
// and a trigger record whose state a test sets and which records the events
// it gets ("trigger A run", "trigger B stop") in the call trace, in
// order with what the screens' fakes note there.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/call_trace.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/display/display_task.h"
#include "tests/src/display/made_display.h"
#include "tests/src/vrex_tabs/panel_fixture.h"

class TraceChannels : public Panel {
protected:
    class StandInChannel : public Channel {
    public:
        explicit StandInChannel(channel_t c) : Channel(c) {}
        void resetInstanceVars(bool) override {}
        void dataValidChange(uint8_t) override {}
        int channel_process() override { return 0; }
        void channel_ev_receive(uint32_t, int, uint32_t*) override {}
    };

    void SetUp() override {
        Panel::SetUp();
        made = std::make_unique<MadeDisplay>();
        for (int c = 0; c < 2; ++c) {
            chans[c] = std::make_unique<StandInChannel>(channel_t(c));
            sensors[c].type = NO_SENSOR_ID;
            chans[c]->sensor = &sensors[c];
            triggers[c].channel = chans[c].get();
            triggers[c].event = recordEvent;
            triggers[c].trigger_state = TRIGGER_IDLE;
            chans[c]->trigger = &triggers[c];
            channels[c] = chans[c].get();
        }
        channelA = chans[0].get();
        channelB = chans[1].get();
        display_setMeasurement(nullptr, channels);   // as start-up hands them to the display
        callTrace_take();
    }
    void TearDown() override {
        display_setMeasurement(nullptr, nullptr);
        for (Channel*& c : channels) c = nullptr;
        channelA = channelB = nullptr;
        made.reset();
        Panel::TearDown();
    }

    // A head of `type` on channel c in `mode`.
    void fit(int c, sensor_t type, m_mode_t mode) {
        sensors[c].type = type;
        sensors[c].mode = mode;
    }
    // The call trace since the last call, the lines that begin with
    // one of the prefixes alone.
    static std::vector<std::string> recorded(std::initializer_list<const char*> prefixes) {
        std::vector<std::string> out;
        for (const std::string& line : callTrace_take())
            for (const char* p : prefixes)
                if (line.rfind(p, 0) == 0) {
                    out.push_back(line);
                    break;
                }
        return out;
    }

    std::unique_ptr<MadeDisplay> made;
    sensor sensors[2] = {};
    TriggerInst_t triggers[2] = {};
    std::unique_ptr<StandInChannel> chans[2];

private:
    static Qzl_Happening recordEvent(TriggerInst_t* self, trigger_event_t e) {
        const char name = self->channel->channel == CHANNEL_A ? 'A' : 'B';
        callTrace_note(std::string("trigger ") + name + (e == RUN ? " run" : e == STOP ? " stop" : " other"));
        return hap_OK;
    }
};

constexpr sensor_t kDorritPeakHead = {T_SERIES, DORRIT, STD, 5};
