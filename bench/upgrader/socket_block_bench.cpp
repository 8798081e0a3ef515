// An image block of 4 MiB written through pmupgrade's I/O library on a
// SOCKET resource in 4096-byte pieces (as the upload writes it), in turns
// with a bare send loop of the same pieces to the same loopback sink: the
// counter "of bare send" is the library's rate as a share of the bare
// loop's (the goal is at least 0.8).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "upgrader/visa.h"

using namespace visa;

namespace {

constexpr std::size_t BLOCK = 4 << 20;
constexpr std::size_t PIECE = 4096;

// Reads every connection to its end, each on a thread of its own.
class Sink {
public:
    Sink() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        ::listen(listener_, 4);
        thread_ = std::thread([this] { drain(); });
    }
    ~Sink() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
        for (auto& t : readers_) t.join();
    }
    uint16_t port() const { return port_; }

private:
    void drain() {
        for (;;) {
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            readers_.emplace_back([fd] {
                std::vector<char> buf(1 << 16);
                while (::recv(fd, buf.data(), buf.size(), 0) > 0) {
                }
                ::close(fd);
            });
        }
    }

    int listener_;
    uint16_t port_;
    std::thread thread_;
    std::vector<std::thread> readers_;  // touched by thread_ alone until it is joined
};

int bare_connect(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SocketBlock(benchmark::State& state) {
    Sink sink;
    std::vector<uint8_t> block(BLOCK, 0x5A);
    configure({{}, {}, "/tmp"});
    ViSession rm = VI_NULL, vi = VI_NULL;
    viOpenDefaultRM(&rm);
    std::string resource = "TCPIP0::127.0.0.1::" + std::to_string(sink.port()) + "::SOCKET";
    if (viOpen(rm, resource.c_str(), VI_NO_LOCK, 0, &vi) < VI_SUCCESS) {
        state.SkipWithError("viOpen failed");
        return;
    }
    int bare = bare_connect(sink.port());
    double layer_s = 0, bare_s = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < BLOCK; at += PIECE) {
            ViUInt32 written = 0;
            viWrite(vi, block.data() + at, PIECE, &written);
        }
        layer_s += seconds_since(start);
        start = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < BLOCK; at += PIECE)
            for (std::size_t sent = 0; sent < PIECE;) {
                ssize_t n = ::send(bare, block.data() + at + sent, PIECE - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
        bare_s += seconds_since(start);
    }
    ::close(bare);
    viClose(vi);
    viClose(rm);
    double mib = double(state.iterations()) * BLOCK / (1 << 20);
    state.counters["MiB/s"] = mib / layer_s;
    state.counters["bare MiB/s"] = mib / bare_s;
    state.counters["of bare send"] = bare_s / layer_s;
}

BENCHMARK(BM_SocketBlock)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
