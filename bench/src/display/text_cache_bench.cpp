// The text cache: velloch_reDrawText of an unchanged 20-character reading,
// of one that changes every call, and a bare crc_update of the string, in
// one run (counter "of a change": the unchanged call's cost as a share of
// the changed one; the goal is at most a tenth).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "src/display/crc.h"
#include "src/display/fonts/dsfonts.h"
#include "src/display/velloch.h"

namespace {

const char* READINGS[2] = {"  -12.345 dBm  CH A ", "  -12.346 dBm  CH A "};
double changedNs = 0;

Item readingItem() {
    display_cacheFonts(0);
    static Item item = 0;
    if (item == 0) {
        const DsWindow w = velloch_createWindow(1, 0, 0, 320, 40);
        item = velloch_drawTextFont(w, 0, 0, READINGS[0], LEFT_TOP, LEFT_TOP, 3);
    }
    return item;
}

double nsPerCall(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ns / double(state.iterations()) : 0;
}

void BM_ReDrawTextChanged(benchmark::State& state) {
    const Item item = readingItem();
    unsigned i = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(velloch_reDrawText(item, READINGS[++i & 1]));
    changedNs = nsPerCall(state, start);
}
BENCHMARK(BM_ReDrawTextChanged);

void BM_ReDrawTextUnchanged(benchmark::State& state) {
    const Item item = readingItem();
    velloch_reDrawText(item, READINGS[0]);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(velloch_reDrawText(item, READINGS[0]));
    if (changedNs > 0) state.counters["of a change"] = nsPerCall(state, start) / changedNs;
}
BENCHMARK(BM_ReDrawTextUnchanged);

void BM_CrcOfTheReading(benchmark::State& state) {
    const auto length = int16_t(std::strlen(READINGS[0]));
    for (auto _ : state) benchmark::DoNotOptimize(crc_update(0xFFFF, READINGS[0], length));
}
BENCHMARK(BM_CrcOfTheReading);

}  // namespace
