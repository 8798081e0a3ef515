// Stand-in of the dorrit spline engine until it is built: binding records
// the channel.
#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"
#include "src/meas/dorrit_engine.h"

dorritEngine::dorritEngine() = default;

void dorritEngine::initialise(channel_t channel) {
    Channel* c = channels[channel];
    sensor = c != nullptr ? c->sensor : nullptr;
    standin_trace(std::string("dorritEngine initialise ") + char('A' + channel));
}
