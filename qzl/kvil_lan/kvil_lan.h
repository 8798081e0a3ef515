// The RPC server of the instrument I/O library: VXI-11 (core, abort and
// interrupt programs) and the older LAN protocol on one TCP port, one service
// task per client.  The framework's VXI-11 remote object starts it when the
// LAN comes up and shuts it down when it goes.  Results are driver error
// numbers: 0, 6 not started, 9 no server thread, 29 started already.
#pragma once

#include <cstdint>

// Each argument of -1 takes its default: a client time-out of 0 means 120 s,
// 20 clients, 131072-byte reads (also the largest), bus address 21 of the
// emulated controller, no TCP keep-alive.
std::int32_t inet_start_VXI11_server(std::int32_t serverTimeout, std::int32_t maxServers, std::int32_t maxBufSize,
                                     std::int32_t controllerBusAddr, std::int32_t chk_clients_alive);
std::int32_t inet_shutdown_VXI11_server();

// The TCP port of the running server's core channel, 0 while none listens.
std::uint16_t inet_VXI11_serverPort();
