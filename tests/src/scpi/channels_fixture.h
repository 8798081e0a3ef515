// A connection with channels A and B present, each holding a kesto head in
// CW mode at the normal rate; the call trace starts empty.
#pragma once

#include <string>

#include "include/channel.h"
#include "tests/support/call_trace.h"
#include "src/meas/sensor.h"
#include "src/scpi/panel_services.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/keep_hardware.h"

// Set-up and tear-down nest inside those of Connection: the channels are built once the framework
// is open, and the global array lets go of them before it closes.
class ChannelsAB : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
            auto* ch = new ChannelAB(c);
            // TearDown only clears the array and deletes nothing, so this list is what still holds
            // the pointer afterwards.
            keptObjects().push_back(ch);
            channels[c] = ch;
            ch->sensor->setType(ch->sensor, T_SERIES, KESTO, STD);
        }
        // Drops whatever building the channels and setting the sensor types traced, so a test sees
        // only its own calls.
        callTrace_take();
    }
    void TearDown() override {
        channels[CHANNEL_A] = channels[CHANNEL_B] = nullptr;
        Connection::TearDown();
    }
    void fast(channel_t c) { writeEnum(IST_sense_speed, S_FAST_SPEED, c); }
    void peak(channel_t c) { channels[c]->mode = PEAK_MODE; }
    Qzl_GenericEnum readEnum(const Is_IdStruct* item, int index = 0) {
        Qzl_GenericEnum v = 0;
        is->safeRead(is, item, &v, index, QZL_TYPE_ENUM);
        return v;
    }
    Qzl_Boolean readBool(const Is_IdStruct* item, int index = 0) {
        Qzl_Boolean v = 0;
        is->safeRead(is, item, &v, index, QZL_TYPE_BOOLEAN);
        return v;
    }
    // Taking the trace empties it, even when the milestone is missing: a second call sees only
    // what was traced since the first, so two milestones of one action can't be checked by two
    // calls.
    bool traced(const std::string& milestone) {
        for (const std::string& s : callTrace_take())
            if (s == milestone) return true;
        return false;
    }
};
