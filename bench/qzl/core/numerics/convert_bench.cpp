// The units engine on its commonest path: a reading in watts to dBm for a
// response, and a dBm parameter to watts for the state.
#include <benchmark/benchmark.h>

#include "qzl/core/memmgr.h"
#include "qzl/core/scum.h"
#include "src/vrex_tabs/sud_table.h"

namespace {

// Times the units converter's convert call on one double per pass, in each direction and as a
// round trip. Every benchmark builds its own Engine before the timed loop, so opening the memory
// manager and the converter stays outside the measurement. Arguments run destination first: output
// and input pointers, then the output's type and unit, then the input's type and unit.
struct Engine {
    Engine() : mem(os_memMgrOpen("bench", nullptr, 0, 0)), h(scum_open(mem, inst_scum)) {}
    ~Engine() {
        h->close(h);
        mem->close(mem);
    }
    // Must stay declared before h: members are initialised in declaration order, and h is opened
    // on mem.
    MemoryHandle mem;
    Scum_Handle* h;
};

void BM_ConvertWattToDbm(benchmark::State& state) {
    Engine e;
    double in = 0.0012345, out = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e.h->convert(e.h, &out, &in, QZL_TYPE_F64, sud_v1dBm, QZL_TYPE_F64, sud_v1Watt));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ConvertWattToDbm);

void BM_ConvertDbmToWatt(benchmark::State& state) {
    Engine e;
    double in = -23.5, out = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e.h->convert(e.h, &out, &in, QZL_TYPE_F64, sud_v1Watt, QZL_TYPE_F64, sud_v1dBm));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ConvertDbmToWatt);

void BM_ConvertDbmRoundTrip(benchmark::State& state) {
    Engine e;
    double dbm = 7.25, w = 0.0;
    for (auto _ : state) {
        e.h->convert(e.h, &w, &dbm, QZL_TYPE_F64, sud_v1Watt, QZL_TYPE_F64, sud_v1dBm);
        // The result is the next pass's input, so any rounding error of the two conversions
        // carries over from pass to pass.
        e.h->convert(e.h, &dbm, &w, QZL_TYPE_F64, sud_v1dBm, QZL_TYPE_F64, sud_v1Watt);
        benchmark::DoNotOptimize(dbm);
    }
}
BENCHMARK(BM_ConvertDbmRoundTrip);

}  // namespace

BENCHMARK_MAIN();
