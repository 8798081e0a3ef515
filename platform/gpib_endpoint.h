// The GPIB controller endpoint: a Unix stream socket through which one
// client at a time is the bus's system controller-in-charge.  Its line
// protocol is written in platform/gpib_bus.md.
#pragma once

#include <string>

// Makes the socket at `path` (mode 0600; a stale one is replaced) and
// serves it from a task of its own.  False, with the reason logged, when
// it cannot be made (a path too long for a socket address among them); the
// instrument runs on without it.
bool gpibEndpointStart(const std::string& path);
// Ends the service and removes the socket.
void gpibEndpointStop();

// One protocol line (without its line feed) carried out on the bus; the
// answer line without its line feed.  The endpoint's own entry, also for
// tests.
std::string gpibEndpointCommand(const std::string& line);
