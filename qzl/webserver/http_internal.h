// What the server's own files share: the connection of a request task, the
// server-wide settings and the hooks.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "qzl/webserver/http_server.h"

// One accepted connection: its socket, the bytes read ahead of the request
// parser, and the time by which its request, head and body, must have
// arrived.  The daemon's pool owns the socket (http_daemon.cpp); the
// request task alone reads the buffer.
struct HttpConnection {
    int sock = -1;
    int slot = -1;
    std::chrono::steady_clock::time_point deadline;
    bool inputDone = false;   // head and body read: no longer given up for a newer connection
    char ahead[4096];
    int aheadStart = 0, aheadEnd = 0;
};

// Server-wide settings, read by every task.
extern std::atomic<int> debugHttp;
void httpLogDebug(HttpLogWhere where, HttpRequestInfo* request, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void httpLogError(HttpLogWhere where, HttpRequestInfo* request, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The request of one connection, from its first byte to its close (http_request.cpp).
void handleHttpRequest(HttpConnection* connection);
// The pool's side of a connection (http_daemon.cpp): the request has been
// read whole (the connection is no longer given up for a newer one); the
// connection ends.
void httpConnectionInputDone(HttpConnection* connection);
void httpConnectionEnd(HttpConnection* connection);

// The SSI function of that name: the request's own first, then the server's.
const HttpHookItem* httpFindSSI(const HttpRequestInfo* request, const char* name);

// Sends all bytes on the socket; false when the peer is gone.
bool httpSocketSend(int sock, const char* data, int length);
// A wait for a client, in the host's time: `seconds` of the instrument's
// clock (shorter at a simulated pace above 1).
std::chrono::milliseconds httpClientWait(int seconds);
