// The PNG screen image of the whole screen, beside the LCD stand-in's own PNG
// snapshot of the same screen in the same run ("of LCD snapshot": the cost
// as a multiple of it; the target is at most 1.5).  The screen shows the
// splash picture with both status lines written.
//
// Each image goes to a fresh output, as a screen-image request's does.  The
// instrument's heap never gives memory back; the host's allocator would trim
// and regrow its heap around the encoder's buffers on every image, which
// would be most of what is measured, so trimming is switched off for the run.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <vector>

#include "platform/display_hal.h"
#include "platform/lcd.h"
#include "src/fpanel/splash/PngImage.h"
#include "src/fpanel/splash/Splash.h"

namespace {

double snapshotNs = 0;

void paintSplash() {
    static bool painted = false;
    if (painted) return;
    dispHalReset();
    Splash splash;
    splash.Show();
    splash.UpdateStatusLine("Initializing hardware");
    splash.UpdateStatusLine1("Mounting flash disk: 100%");
    painted = true;
}

double nsPerIteration(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ns / static_cast<double>(state.iterations()) : 0;
}

void BM_LcdSnapshotPng(benchmark::State& state) {
    paintSplash();
    size_t size = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::vector<uint8_t> png;   // a fresh output for every image, as for PngImage
        if (!lcdSnapshotPng(png)) state.SkipWithError("snapshot failed");
        benchmark::DoNotOptimize(png.data());
        size = png.size();
    }
    snapshotNs = nsPerIteration(state, start);
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_LcdSnapshotPng)->Unit(benchmark::kMicrosecond);

void BM_PngImageGet(benchmark::State& state) {
    paintSplash();
    uint32_t size = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        MemoryIO io;
        if (!io.Open() || !PngImage().Get(&io, LCD_WIDTH, LCD_HEIGHT)) state.SkipWithError("PngImage::Get failed");
        size = io.GetFileSize();
        benchmark::DoNotOptimize(io.GetBuffer());
        io.Close();
    }
    double ns = nsPerIteration(state, start);
    if (snapshotNs > 0) state.counters["of LCD snapshot"] = ns / snapshotNs;
    state.counters["bytes"] = size;
}
BENCHMARK(BM_PngImageGet)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);   // the largest it takes
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
