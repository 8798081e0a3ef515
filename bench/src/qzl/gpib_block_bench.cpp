// A 1 MiB definite-length block to the parser (DIAG:UPD:BLOC? with no
// update begun: the block is read whole and dropped), from the in-process
// GPIB controller through the chip, driver and GPIB connection, beside the
// same message through the raw-socket transport of the same instrument in
// the same run.  The GPIB rate is printed as a share of the socket's.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tests/support/gpib_instrument.h"

namespace {

// The block size has seven decimal digits (1048576), and the 7 in blockMessage's header states
// that count. A size with another number of digits needs that header changed too.
constexpr size_t kBlock = 1 << 20;
constexpr int kRawPort = 5025;

// Builds the header #71048576 and then exactly that many payload bytes, A to Z over and over, so
// no newline occurs inside the block.
std::string blockMessage() {
    std::string m = "DIAG:UPD:BLOC? #7" + std::to_string(kBlock);
    for (size_t i = 0; i < kBlock; ++i) m.push_back(static_cast<char>('A' + i % 26));
    return m;
}

// The *OPC? after the block makes the timing cover its handling as well as its transfer: success
// needs the +1 reply, and a read that finished with End.
bool gpibBlock(GpibController& bus, int address, const std::string& message) {
    if (!bus.write(address, message, true, 60000)) return false;
    if (!bus.write(address, "*OPC?", true, 60000)) return false;
    GpibRead r = bus.read(address, 256, 60000);
    return r.end == GpibEnd::End && r.data.find("+1\n") != std::string::npos;
}

int rawClient() {
    KernelBlockingScope hostIo;
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    a.sin_port = htons(static_cast<uint16_t>(hostPort(kRawPort)));
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

bool rawBlock(int s, const std::string& message) {
    KernelBlockingScope hostIo;
    // Here a newline ends each message, and block and query go out as one stream.
    std::string all = message + "\n*OPC?\n";
    // A send may accept only part of the data, so at moves on by what was taken. MSG_NOSIGNAL
    // turns a closed peer into an error return instead of a signal that would end the process.
    for (size_t at = 0; at < all.size();) {
        ssize_t n = ::send(s, all.data() + at, all.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += size_t(n);
    }
    std::string got;
    char buf[256];
    // The reply may arrive in pieces, so the search covers everything received so far.
    while (got.find("+1\n") == std::string::npos) {
        ssize_t n = ::recv(s, buf, sizeof buf, 0);
        if (n <= 0) return false;
        got.append(buf, size_t(n));
    }
    return true;
}

void BM_BlockGpibBesideRawSocket(benchmark::State& state) {
    GpibInstrument& inst = GpibInstrument::get();
    if (!inst.ok) {
        state.SkipWithError("the instrument did not start");
        return;
    }
    const std::string message = blockMessage();
    GpibController bus;
    int s = rawClient();
    if (s < 0) {
        state.SkipWithError("no raw-socket connection");
        return;
    }
    double gpibSeconds = 0, rawSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        bool g = gpibBlock(bus, inst.gpibAddress, message);
        auto t1 = std::chrono::steady_clock::now();
        bool r = rawBlock(s, message);
        auto t2 = std::chrono::steady_clock::now();
        if (!g || !r) {
            state.SkipWithError(g ? "the raw socket did not answer" : "GPIB did not answer");
            // Leaving here keeps the times of a failed round out of both sums.
            break;
        }
        gpibSeconds += std::chrono::duration<double>(t1 - t0).count();
        rawSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    {
        KernelBlockingScope hostIo;
        ::close(s);
    }
    const double mib = double(state.iterations()) * double(kBlock) / double(1 << 20);
    if (gpibSeconds > 0 && rawSeconds > 0) {
        state.counters["gpib_MiB/s"] = mib / gpibSeconds;
        state.counters["raw_MiB/s"] = mib / rawSeconds;
        // The amount of data cancels out of the two rates, leaving the inverse ratio of the times:
        // 0.03 s raw against 1.5 s over GPIB gives 0.02.
        state.counters["gpib/raw"] = rawSeconds / gpibSeconds;
        std::printf("GPIB block rate: %.4f of the raw socket's (goal: at least 0.02)\n", rawSeconds / gpibSeconds);
    }
}
// A fixed count of three rounds spares the trial runs that would otherwise search for an iteration
// count, each moving more megabytes and printing the rate line again.
BENCHMARK(BM_BlockGpibBesideRawSocket)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
