// Cost of one capture of the simulated acquisition board: 200,000 samples of
// a pulse train through the FPGA model (gain path, correction) and the DSP
// engine (path corrections, V2P, an 80-tap video filter, four gates, a
// 320-point trace), beside a bare loop summing the same samples.  Reported:
// captures a second and the cost as a multiple of the bare loop.
#include "platform/dap_engine.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kSamples = 200000;

DapSample pulseTrain(uint64_t n) {
    const bool top = n % 100000 < 10000;   // 1 ms period, 100 us wide
    return DapSample{int16_t(top ? 4196 : 100), int16_t(top ? 138 : 23), 0};
}

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

DapEngine configuredEngine() {
    DapEngine e;
    e.take(0x100F, {1, bits(31.0f), 100, 20, 100, 20});   // path corrections
    std::vector<uint32_t> table;
    for (int r = 0; r < 2; ++r)
        for (int s = 0; s < 5; ++s)
            for (int i = 0; i < 65; ++i) {
                const double x = double(i) / 64.0 / std::pow(4.0, 4 - s);
                table.push_back(bits(float(0.01 * x * x)));
            }
    e.take(0x1014, table);
    e.take(0x101C, {1, 1, 80, 1, 0, 100000000, 0});   // the high filter, selected
    e.take(0x1021, std::vector<uint32_t>(80, uint32_t((1u << 31) / 80)));
    for (uint32_t g = 0; g < 4; ++g) e.take(0x1009 + g, {g * 40000, g * 40000 + 30000});
    e.take(0x1010, {0, kSamples, 0, 0, 0, 0, 0, 4});
    e.take(0x1011, {0, kSamples, 0, bits(0.01f), bits(0.0f), 200, 320, 1, 0});
    return e;
}

double bareNsPerCapture = 0;

void BM_BareSumOfTheSamples(benchmark::State& state) {
    const DapInput input = pulseTrain;
    int64_t sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (uint32_t i = 0; i < kSamples; ++i) sum += input(i).hiCode;
        benchmark::DoNotOptimize(sum);
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    bareNsPerCapture = ns / double(state.iterations());
}
BENCHMARK(BM_BareSumOfTheSamples)->Unit(benchmark::kMillisecond);

void BM_CaptureThroughFpgaAndEngine(benchmark::State& state) {
    DapEngine engine = configuredEngine();
    DapFpgaSettings fpga;
    fpga.autoRange = true;
    fpga.upSwitch = 8159;
    fpga.lowSwitch = 8158;
    const DapInput input = pulseTrain;
    uint32_t type = 0;
    std::vector<uint32_t> trace;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        engine.capture(input, 0, fpga);
        engine.answer(0x1036, {0, 320, 200}, &type, &trace);
        benchmark::DoNotOptimize(trace.data());
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    const double perCapture = ns / double(state.iterations());
    state.counters["captures/s"] = 1e9 / perCapture;
    if (bareNsPerCapture > 0) state.counters["of bare loop"] = perCapture / bareNsPerCapture;
}
BENCHMARK(BM_CaptureThroughFpgaAndEngine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
