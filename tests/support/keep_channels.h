// The measurement objects a start-up made (channels, CW processing) stay
// reachable and are never freed, like the firmware's; the globals are
// cleared for the next start-up.
#pragma once

#include "include/channel.h"
#include "include/cwProcessing.h"
#include "tests/support/keep_hardware.h"

inline void keepChannels() {
    for (Channel*& c : channels) {
        if (c != nullptr) keptObjects().push_back(c);
        c = nullptr;
    }
    channelA = channelB = channelC = channelD = nullptr;
    if (cwStuff != nullptr) keptObjects().push_back(cwStuff);
    cwStuff = nullptr;
}
