// The listening Unix stream sockets of the state folder's endpoints.
#pragma once

#include <string>

// Makes a listening socket at `path` (mode 0600; a stale one is replaced)
// for the endpoint `what` ("GPIB controller", ...).  -1, with the reason
// logged, when it cannot be made, a path too long for a socket address
// among them.
int unixListenerMake(const std::string& path, const char* what);
