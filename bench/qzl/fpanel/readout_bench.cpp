// The decimal text of a 4-digit reading by the readout formatter beside
// snprintf("%.4g") of the same value, in one run (counter "of snprintf":
// the formatter's cost as a multiple of snprintf's; the goal is at most 5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "qzl/core/casts.h"
#include "qzl/fpanel/fpformat.h"

namespace {

double snprintfNs = 0;
const double reading = -12.3456;

double nsPerCall(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ns / double(state.iterations()) : 0;
}

void BM_Snprintf4g(benchmark::State& state) {
    char out[FP2_READOUT_CHARS + 1];
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::snprintf(out, sizeof out, "%.4g", reading);
        benchmark::DoNotOptimize(out);
    }
    snprintfNs = nsPerCall(state, start);
}
BENCHMARK(BM_Snprintf4g);

void BM_BCDToNumStr4Digits(benchmark::State& state) {
    const Fp2_EngPrefixes prefixes{"afpnum kMGTPX", -6, 6};
    const Fp2_Format format{nullptr, 4, FP2_POWER_NONE, FP2_POWER_NONE, FP2_POWER_NONE, ' ', ' '};
    Qzl_BCD bcd{};
    scum_castF64ToBcd(&bcd, &reading, 0, 0);
    char out[FP2_READOUT_CHARS + 1];
    char prefix = ' ';
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        fp2_BCDToNumStr(prefixes, bcd, format, 0, out, &prefix, nullptr);
        benchmark::DoNotOptimize(out);
    }
    if (snprintfNs > 0) state.counters["of snprintf"] = nsPerCall(state, start) / snprintfNs;
}
BENCHMARK(BM_BCDToNumStr4Digits);

}  // namespace

BENCHMARK_MAIN();
