// The task loop of channels C and D until their event handling arrives: it
// takes the events of its wait set, records them and completes a waiting
// requester's handshake.
#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"
#include "src/utils/logging.h"

int ChannelCD::channel_process() {
    pell_printf("Launched Channel process\n");
    semGive(channelProcessReadySemaphore);
    for (;;) {
        uint32_t received = 0;
        channel_ev_receive(sensorPresent() ? CD_EVENTS_WITH_SENSOR : CD_EVENTS_WITHOUT_SENSOR, WAIT_FOREVER,
                           &received);
        standin_trace(std::string("CH") + char('A' + channel) + " events " + std::to_string(received));
        for (uint32_t bit = 1; bit != 0 && received != 0; bit <<= 1)
            if (received & bit) {
                received &= ~bit;
                channel_onEventComplete(bit);
            }
    }
}
