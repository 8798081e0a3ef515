// What the server's own files share: the connection of a request task, the
// server-wide settings and the hooks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "qzl/webserver/http_server.h"

// One accepted connection: its socket, the bytes read ahead of the request
// parser, and the time (in ticks of the instrument's clock) by which the
// rest of its request must have come.  While its task waits for the client
// (for bytes of the request, or to take a piece of the reply) the
// connection may be given up for a newcomer: `waitingOn` says which, and
// `waitOrder` numbers the waits, so that the one begun first is given up
// first.  The daemon's pool owns the socket (http_daemon.cpp) and guards
// `waitingOn`, `waitOrder` and `reset`; the request task alone reads the
// buffer and writes the held reply.
enum class ClientWait { None, Input, Output };
struct HttpConnection {
    int sock = -1;
    int slot = -1;
    uint64_t deadline = 0;
    ClientWait waitingOn = ClientWait::None;
    uint64_t waitOrder = 0;
    bool reset = false;       // the client read nothing in time: closed with a reset, its unsent reply dropped
    char ahead[4096];
    int aheadStart = 0, aheadEnd = 0;
    // A reply held back (httpDelayReply): its bytes, sent whole at `replyAt`.
    bool holding = false;
    uint64_t replyAt = 0;
    std::string held;
};

// Server-wide settings, read by every task.
extern std::atomic<int> debugHttp;
void httpLogDebug(HttpLogWhere where, HttpRequestInfo* request, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void httpLogError(HttpLogWhere where, HttpRequestInfo* request, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Whether the first `n` bytes a client sent are its whole request as the
// request task reads it (line, header lines, a POST's body), or as much of
// it as is looked at before the connection is served (HTTP_REQUEST_AHEAD),
// or a request line the task answers from that line alone.
bool httpRequestArrived(const char* bytes, int n);
// The request of one connection, from its first byte to its close (http_request.cpp).
void handleHttpRequest(HttpConnection* connection);
// The pool's side of a connection (http_daemon.cpp): the connection ends.
void httpConnectionEnd(HttpConnection* connection);

// The SSI function of that name: the request's own first, then the server's.
const HttpHookItem* httpFindSSI(const HttpRequestInfo* request, const char* name);

// The connection's reply delayed by the page is handed to the daemon's
// timer task with its held bytes (http_daemon.cpp); the slot is free at once.
void httpConnectionDefer(HttpConnection* connection);
// The connection's task waits for its client (for input, or for it to take
// reply bytes): from now on it may be given up for a newcomer, and it is
// given up at once when a newcomer waits for it.  `None`: the wait is over,
// the client sent or took bytes.
void httpConnectionWaits(HttpConnection* connection, ClientWait on);
// The client took no reply bytes within HTTP_SEND_LIMIT_S: the connection
// ends with a reset.
void httpConnectionLate(HttpConnection* connection);

// Sends all bytes on the connection, or holds them for a delayed reply;
// false when the peer is gone or has not taken them within
// HTTP_SEND_LIMIT_S of the instrument's clock.
bool httpSocketSend(HttpConnection* connection, const char* data, int length);
// A slice of host time for one poll of a client: `instrumentMs` of the
// instrument's clock (shorter at a simulated pace above 1).
std::chrono::milliseconds httpClientWait(int instrumentMs);
// The tick of the instrument's clock `seconds` from now, and whether it has come.
uint64_t httpDeadline(int seconds);
bool httpTimeUp(uint64_t deadline);
