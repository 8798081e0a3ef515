// The work of other layers that the task of channels C and D calls:
// zeroing.  It records that it was asked.
#include <string>

#include "include/channel.h"
#include "src/common/standin_trace.h"

void ChannelCD::channel_doZero() { standin_trace(std::string("CH") + char('A' + channel) + " doZero"); }
