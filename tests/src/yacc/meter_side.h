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

}  // namespace meter_side
