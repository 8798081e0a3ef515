// One announcement of the graph screens' 260-point trace with its marker on
// the framework-bound axes, and the flush after it, beside the flush of the
// unchanged screen in the same run (counter "x unchanged flush": the
// announcement with its flush as a multiple of the flush alone; counter
// "ms CPU": its host CPU time, to be below 2 ms, a fiftieth of the display
// task's cycle).
#include <benchmark/benchmark.h>

#include <ctime>

#include "tests/src/display/widgets/graph_screen_fixture.h"

namespace {

// The graph screen's test fixture, set up and taken down by hand.
class GraphBench : public GraphScreen {
public:
    void TestBody() override {}
    bool start() {
        SetUp();
        if (window == 0) return false;
        drawScreen();
        fill([](int i) { return i >= 80 && i < 180 ? 15.0 : 2.0; });
        markerX.set(100.0);
        flushSync();
        return markerY.get() == 15.0;
    }
    void stop() { TearDown(); }
    // The producer's change of one point and its one announcement.
    void announce(long n) {
        trace.setY(100, n % 2 == 0 ? 10.0 : 15.0);
        trace.notify();
    }
};

double cpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

double unchangedFlushNs = 0;

void BM_FlushUnchangedGraph(benchmark::State& state) {
    GraphBench bench;
    if (!bench.start()) {
        state.SkipWithError("the graph screen did not come up");
        return;
    }
    const double start = cpuNs();
    for (auto _ : state) flushSync();
    unchangedFlushNs = state.iterations() > 0 ? (cpuNs() - start) / double(state.iterations()) : 0;
    bench.stop();
}

void BM_AnnounceTraceAndFlush(benchmark::State& state) {
    GraphBench bench;
    if (!bench.start()) {
        state.SkipWithError("the graph screen did not come up");
        return;
    }
    long n = 0;
    const double start = cpuNs();
    for (auto _ : state) {
        bench.announce(n++);
        flushSync();
    }
    const double ns = state.iterations() > 0 ? (cpuNs() - start) / double(state.iterations()) : 0;
    if (unchangedFlushNs > 0) state.counters["x unchanged flush"] = ns / unchangedFlushNs;
    state.counters["ms CPU"] = ns / 1e6;
    bench.stop();
}

BENCHMARK(BM_FlushUnchangedGraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnnounceTraceAndFlush)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
