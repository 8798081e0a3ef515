// The update block reader: one 3.5 MiB block of a host main application read
// from a loopback socket into the host board manager's block buffer
// (programming excluded), beside a bare read of the same bytes from the same
// kind of socket.  The reader's rate is printed as a share of the bare one.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "qzl/drivers/lex_codes.h"
#include "qzl/drivers/stream.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"
#include "tests/src/hardware/hardware_fixture.h"
#include "tests/support/keep_hardware.h"

namespace {

constexpr int32_t kBlock = 0x380000;   // 3.5 MiB, 56 sectors

// A connected loopback pair; a sender thread writes `kBlock` bytes on each
// request.
struct Loopback {
    int rx = -1, tx = -1;
    Loopback() {
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        ::listen(listener, 1);
        tx = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(tx, reinterpret_cast<sockaddr*>(&a), sizeof a);
        rx = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    ~Loopback() {
        ::close(rx);
        ::close(tx);
    }
    std::thread send(const std::vector<uint8_t>& data) {
        return std::thread([this, &data] {
            for (size_t at = 0; at < data.size();) {
                ssize_t n = ::send(tx, data.data() + at, data.size() - at, 0);
                if (n <= 0) return;
                at += size_t(n);
            }
        });
    }
};

// The connection's stream over the socket, as a driver hands bytes to the
// parser: getBlock reads until the count is there.
struct SocketStream {
    STREAM head;
    STREAMVectors vectors{};
    int fd;
    explicit SocketStream(int f) : fd(f) {
        vectors.getChar = getChar;
        vectors.getBlock = getBlock;
        head.getChar = getChar;
        head.vectors = &vectors;
    }
    static int fdOf(STREAM* s) { return reinterpret_cast<SocketStream*>(s)->fd; }
    static LEX_CHAR getChar(STREAM* s) {
        uint8_t c;
        return ::recv(fdOf(s), &c, 1, 0) == 1 ? LEX_CHAR(c) : LEX_CHAR(LEX_EOF);
    }
    static Qzl_Int32 getBlock(STREAM* s, Qzl_UInt8* buffer, Qzl_Int32 count) {
        Qzl_Int32 got = 0;
        while (got < count) {
            ssize_t n = ::recv(fdOf(s), buffer + got, size_t(count - got), 0);
            if (n <= 0) break;
            got += Qzl_Int32(n);
        }
        return got;
    }
};

class Bench : public HardwareFixture {
public:
    void TestBody() override {}
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
};

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds to take one block from the socket with `read`, the sender writing
// it meanwhile.
template <typename Read>
double timedBlock(Loopback& link, const std::vector<uint8_t>& data, Read read) {
    std::thread sender = link.send(data);
    const auto start = std::chrono::steady_clock::now();
    SocketStream s(link.rx);
    read(&s.head);
    const double spent = seconds(start);
    sender.join();
    return spent;
}

// Both reads alternate in the same process and the same environment: the
// bare read into a buffer of its own, and the block reader into the host
// board manager's buffer.
void BM_UpdateBlockReader(benchmark::State& state) {
    Bench fixture;
    fixture.Start();
    {
        SetV1PrintfLogThresholdLevel(logLevelOFF);
        LatchManager& latches = *static_cast<LatchManager*>(keptObjects().emplace_back(new LatchManager));
        HostProcessorAssembly host(&latches);
        Loopback link;
        const std::vector<uint8_t> data(kBlock, 0xA5);
        std::vector<uint8_t> into(kBlock);
        double bare = 0, reader = 0;
        for (auto _ : state) {
            state.PauseTiming();
            host.UpdateDone(false);
            if (host.UpdateInit(HOST_PRIMARY_APP, kBlock, kBlock) != hap_OK) state.SkipWithError("UpdateInit refused");
            state.ResumeTiming();
            reader += timedBlock(link, data, [&host, &state](STREAM* s) {
                Scpi_BlockInput block{kBlock, false};
                if (host.BuildDefBlockImage(&block, s) != hap_OK) state.SkipWithError("block not taken");
            });
            state.PauseTiming();
            bare += timedBlock(link, data, [&into](STREAM* s) {
                benchmark::DoNotOptimize(SocketStream::getBlock(s, into.data(), kBlock));
            });
            state.ResumeTiming();
        }
        host.UpdateDone(false);
        if (reader > 0) state.counters["share of bare rate"] = bare / reader;
        state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
    }
    fixture.Stop();
}

BENCHMARK(BM_UpdateBlockReader)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
