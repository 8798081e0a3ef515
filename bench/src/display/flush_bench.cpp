// A flush of the display tree (the interpreter drawing the whole list into
// the hidden frame, then the swap) of the tests' fixture scene, beside a bare
// memset of one 320 x 240 frame in the same run ("frame fills": the flush's
// cost as a multiple of it; the target is at most 25).  Each round hands out
// the display memory's address, through which it could have been written,
// so every flush draws.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/display_hal.h"
#include "platform/kernel.h"
#include "platform/lcd.h"
#include "src/display/display_lock.h"
#include "src/display/lcd_driver.h"
#include "src/display/velloch/display.h"
#include "tests/src/display/scene_fixture.h"

namespace {

double frameFillNs = 0;

double nsPerIteration(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ns / double(state.iterations()) : 0;
}

void BM_FrameMemset(benchmark::State& state) {
    std::vector<uint8_t> frame(LCD_FRAME_BYTES);
    uint8_t pen = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memset(frame.data(), ++pen, frame.size());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    frameFillNs = nsPerIteration(state, start);
}
BENCHMARK(BM_FrameMemset)->Unit(benchmark::kMicrosecond);

void BM_FlushFixtureScene(benchmark::State& state) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        flushSync();
        benchmark::DoNotOptimize(lcdMemory());
        benchmark::ClobberMemory();
    }
    const double ns = nsPerIteration(state, start);
    if (frameFillNs > 0) state.counters["frame fills"] = ns / frameFillNs;
}
BENCHMARK(BM_FlushFixtureScene)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    dispHalReset();
    kernelInit(KernelClock::Virtual);
    displayLockCreate();
    if (InitGraphicsController(0) != 0) return 1;
    powerOnDisplay();
    buildFixtureScene(resetDisplay(320, 240));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kernelShutdown();
    return 0;
}
