// The bare baseline of a request/answer over the loopback: a TCP echo server
// on a host thread and one client that sends a line and reads it back.  A
// LAN benchmark runs it in the same run as what it measures, on its own or
// in turns with it.
#pragma once

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "bench/support/cores.h"
#include "tests/qzl/lan/lan_bench_harness.h"

namespace benchsupport {

// Everything up to and including the first line feed from `s`, the socket
// polled until it comes, as a fast client on a loopback waits; "<closed>"
// behind what came on end of stream or a failure.
inline std::string readLinePolling(int s, std::string& pending) {
    char chunk[4096];
    for (;;) {
        std::size_t at = pending.find('\n');
        if (at != std::string::npos) {
            std::string out = pending.substr(0, at + 1);
            pending.erase(0, at + 1);
            return out;
        }
        ssize_t got = ::recv(s, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            pending.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            std::string out = pending;
            pending.clear();
            return out + "<closed>";
        }
    }
}

// The echo server and its client; the server ends with the client.  The
// server's thread runs on `serverCore` (-1: where the scheduler puts it).
// With a `spin`, the server looks at its socket for that long after each
// answer before it sleeps in its receive, as the meter's raw socket does for
// a client that sends quickly.
class TcpEcho {
public:
    explicit TcpEcho(int serverCore = -1, std::chrono::microseconds spin = {}) : spin_(spin) {
        using namespace lanbench;
        sockaddr_in a;
        listener_ = listenOnLoopback(&a);
        server_ = std::thread([this, serverCore] {
            pinTo(serverCore);
            serve();
        });
        client_ = connectTo(ntohs(a.sin_port));
    }
    ~TcpEcho() {
        ::close(client_);
        server_.join();
        ::close(listener_);
    }
    TcpEcho(const TcpEcho&) = delete;
    TcpEcho& operator=(const TcpEcho&) = delete;

    // Sends `line` (ending in a line feed) and reads it back, in a blocking
    // receive or `polling` the socket without sleeping; false when it did
    // not come back as sent.
    bool roundTrip(const std::string& line, bool polling = false) {
        if (!lanbench::sendAll(client_, line)) return false;
        return (polling ? readLinePolling(client_, pending_) : lanbench::readUntil(client_, pending_, "\n")) == line;
    }

private:
    void serve() {
        int c = ::accept(listener_, nullptr, nullptr);
        int on = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char buf[4096];
        for (;;) {
            ssize_t n = receive(c, buf, sizeof buf);
            if (n <= 0 || !lanbench::sendAll(c, std::string(buf, static_cast<std::size_t>(n)))) break;
        }
        ::close(c);
    }

    ssize_t receive(int c, char* buf, std::size_t size) const {
        const auto end = std::chrono::steady_clock::now() + spin_;
        while (std::chrono::steady_clock::now() < end) {
            ssize_t n = ::recv(c, buf, size, MSG_DONTWAIT);
            if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return n;
        }
        return ::recv(c, buf, size, 0);
    }

    std::chrono::microseconds spin_;
    int listener_ = -1;
    int client_ = -1;
    std::string pending_;
    std::thread server_;
};

// Round trips of `line` (ending in a line feed) per second, as counter
// "round trips/s"; the rate also comes back for ratios.
inline double runBareTcpEcho(benchmark::State& state, const std::string& line) {
    TcpEcho echo;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!echo.roundTrip(line)) {
            state.SkipWithError("echo lost");
            break;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(state.iterations());
    state.counters["round trips/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate);
    return seconds > 0 ? static_cast<double>(state.iterations()) / seconds : 0.0;
}

}  // namespace benchsupport
