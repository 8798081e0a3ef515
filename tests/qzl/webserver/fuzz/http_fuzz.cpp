// libFuzzer target of the HTTP server's input paths.  The first byte picks
// the path, the rest is its input:
//   0: a request as a client sends it (head and body), served whole through
//      a socket pair with the peer's end closed after it;
//   1: a form-argument text for extractValue;
//   2: page text through the SSI scanner.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "qzl/webserver/http_internal.h"
#include "qzl/webserver/http_registry.h"
#include "qzl/webserver/http_server.h"

namespace {

void echoPage(const char*, HttpRequestInfo* r, void*) {
    char value[64];
    extractValue(r->urlArgs, "a", value, sizeof value);
    const std::string shown = httpEscapeHtml(value);
    httpPrintf(r, "a=%s <!--#httpVersion-->", shown.c_str());
}

void drain(int sock) {
    char buffer[4096];
    while (::recv(sock, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

void serveRequest(const uint8_t* data, size_t size) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
    const int one = 1 << 20;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &one, sizeof one);
    ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &one, sizeof one);
    if (size > 0 && ::send(pair[1], data, size, MSG_NOSIGNAL) < 0) size = 0;
    ::shutdown(pair[1], SHUT_WR);
    auto* connection = new HttpConnection;
    connection->sock = pair[0];
    connection->deadline = httpDeadline(5);
    handleHttpRequest(connection);   // closes pair[0] and frees the connection
    drain(pair[1]);
    ::close(pair[1]);
}

void scanPage(const uint8_t* data, size_t size) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
    HttpRequestInfo request;
    std::memset(&request, 0, sizeof request);
    char url[] = "/page.html";
    request.url = request.originalUrl = url;
    request.inputSock = pair[0];
    request.majorVersion = 1;
    request.headerGenerated = 1;
    request.parseSSI = 1;
    request.request = HTTP_GET;
    const size_t half = size / 2;   // two writes: a directive may span them
    httpWrite(&request, reinterpret_cast<const char*>(data), int(half));
    drain(pair[1]);
    httpWrite(&request, reinterpret_cast<const char*>(data + half), int(size - half));
    httpFlush(&request);
    freeLocalSSI(&request);
    drain(pair[1]);
    ::close(pair[0]);
    ::close(pair[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = [] {
        registerHttpFunction("/echo", echoPage, HTTP_GET | HTTP_POST, nullptr);
        return true;
    }();
    (void)registered;
    if (size == 0 || size > 100000) return 0;
    const uint8_t path = data[0] % 3;
    ++data;
    --size;
    if (path == 0) {
        serveRequest(data, size);
    } else if (path == 1) {
        const std::string args(reinterpret_cast<const char*>(data), size);
        char out[32];
        extractValue(args.c_str(), "a", out, sizeof out);
        extractValue(args.c_str(), "", out, 1);
    } else {
        scanPage(data, size);
    }
    return 0;
}
