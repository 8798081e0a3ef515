// The bare baseline of a request/answer over the loopback: a TCP echo server
// on a host thread and one client that sends a line and reads it back.  A
// LAN benchmark runs it in the same run as what it measures.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/qzl/lan/lan_bench_harness.h"

namespace benchsupport {

// Round trips of `line` (ending in a line feed) per second, as counter
// "round trips/s"; the rate also comes back for ratios.
inline double runBareTcpEcho(benchmark::State& state, const std::string& line) {
    using namespace lanbench;
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    ::listen(listener, 1);
    std::thread echo([listener] {
        int c = ::accept(listener, nullptr, nullptr);
        int on = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char buf[4096];
        for (;;) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0 || !sendAll(c, std::string(buf, static_cast<std::size_t>(n)))) break;
        }
        ::close(c);
    });
    int s = connectTo(ntohs(a.sin_port));
    std::string pending;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!sendAll(s, line) || readUntil(s, pending, "\n") != line) {
            state.SkipWithError("echo lost");
            break;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(s);
    echo.join();
    ::close(listener);
    state.SetItemsProcessed(state.iterations());
    state.counters["round trips/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate);
    return seconds > 0 ? static_cast<double>(state.iterations()) / seconds : 0.0;
}

}  // namespace benchsupport
