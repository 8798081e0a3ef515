// The meter on the other side of the emulation's bridge, in the emulation's
// tests: it records every SCPI message and answers a query with the reading
// it was given.
#pragma once

#include <string>
#include <vector>

namespace meter_side {

extern std::vector<std::string> sent;
extern std::string reading;   // the answer to every query
// Makes outBuf65x point at a buffer of the test's.
void attach();
void detach();
bool wasSent(const std::string& text);
// Spawns one of the meter's tasks (the management, talker or parser loop)
// running `entry`.
void spawn(const char* name, int priority, int stackSize, void (*entry)());

}  // namespace meter_side
