// Queries per second of one raw-socket client (send "*IDN?", read the
// answer) through the server, transport, driver core and a scripted parser
// task, beside the round trips per second of a bare TCP echo on the same
// loopback: the limit of the path.
#include <benchmark/benchmark.h>

#include "bench/support/tcp_echo.h"
#include "tests/qzl/lan/lan_bench_harness.h"

using namespace lanbench;

namespace {

const std::string query = "*IDN?\n";

void BM_RawSocketQuery(benchmark::State& state) {
    int savedOffset = hostPortOffset();
    hostSetPortOffset(freePortOffset());
    kernelInit(KernelClock::Real, 150);
    Lab lab;
    lab.events = semCCreate(SEM_Q_FIFO, 0);
    lab.raw.lab = &lab;
    Qzl_Int32 err = 0;
    lab.rawServer = inet_open_sockets_server(-1, -1, 1, nullptr, onConnect, &lab.raw, &err);
    if (!lab.rawServer) {
        state.SkipWithError("the raw-socket server did not open");
    } else {
        const std::string expected = std::string(IDN) + "\n";
        {
            KernelBlockingScope hostIo;
            int s = connectTo(hostPort(TELSOCK_RAW_PORT));
            std::string pending;
            for (auto _ : state) {
                if (!sendAll(s, query) || readUntil(s, pending, "\n") != expected) {
                    state.SkipWithError("wrong answer");
                    break;
                }
            }
            ::close(s);
        }
        waitFor(lab, [&] { return lab.parsersRunning == 0; });
        inet_close_sockets_server(lab.rawServer);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["queries/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
    kernelShutdown();
    inet_osLayerReset();
    for (Connection* c : lab.connections) delete c;
    hostSetPortOffset(savedOffset);
}
BENCHMARK(BM_RawSocketQuery)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BareTcpEcho(benchmark::State& state) { benchsupport::runBareTcpEcho(state, query); }
BENCHMARK(BM_BareTcpEcho)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
