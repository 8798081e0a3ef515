// A channel as the motherboard's interrupt dispatch sees it: its task id and
// its measurement path, without a channel task of its own.
#pragma once

#include "include/channel.h"

class DispatchChannel : public Channel {
public:
    DispatchChannel() : Channel(CHANNEL_A) {}
    void resetInstanceVars(bool) override {}
    void dataValidChange(uint8_t) override {}
    int channel_process() override { return 0; }
    void channel_ev_receive(uint32_t, int, uint32_t*) override {}
};
