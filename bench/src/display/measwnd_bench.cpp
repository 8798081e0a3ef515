// Four numeric measurement windows' updateMeasurement with new readings and
// one flush, beside a bare baseline in the same run: four snprintf of the
// same readings, velloch_reDrawText of them and their units, and one flush
// (counter "of plain": the windows' pass as a multiple of it; the goal is at
// most 2).  The same pass, flush included, with unchanged readings (counter
// "of changed": as a share of the changed pass; the goal is at most a
// fifth: a flush that finds nothing changed draws nothing), and without
// the flush.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "src/display/display.h"
#include "src/display/measwnd.h"
#include "src/display/velloch.h"
#include "src/display/window_helpers.h"

namespace {

constexpr int WINDOWS = 4;
const double READINGS[2] = {1.0e-3, 1.1e-3};   // W: "  0.00" and "  0.41" dBm
const double READINGS_DBM[2] = {0.0, 0.41};
double plainNs = 0, changedNs = 0;

double nsPerIteration(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ns / double(state.iterations()) : 0;
}

MeasWndInst_t** windows() {
    static MeasWndInst_t* made[WINDOWS] = {};
    if (made[0] == nullptr) {
        fpWindows.rootWindow = 1;
        for (int w = 0; w < WINDOWS; ++w) {
            made[w] = dnumWnd_create();
            made[w]->initialise(made[w], window_t(w));
            made[w]->show(made[w], WND_SCR_MEASUREMENT);
            velloch_show(made[w]->parentWindow);
        }
    }
    return made;
}

struct PlainItems {
    Item reading[WINDOWS], units[WINDOWS];
};
const PlainItems& plainItems() {
    static PlainItems items{};
    if (items.reading[0] == 0) {
        const DsWindow w = velloch_createWindow(1, 0, 0, 320, 240);
        for (int i = 0; i < WINDOWS; ++i) {
            items.reading[i] = DrawUnitsFont(w, 77, 45 + 50 * i, "------", RIGHT_TOP, RIGHT_BOTTOM);
            items.units[i] = DrawCedFont(w, 75, 45 + 50 * i, "dBm", RIGHT_TOP, LEFT_BOTTOM);
        }
    }
    return items;
}

void BM_PlainTextsAndFlush(benchmark::State& state) {
    const PlainItems& items = plainItems();
    unsigned n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const double dbm = READINGS_DBM[++n & 1];
        for (int i = 0; i < WINDOWS; ++i) {
            char text[MEAS_TEXT_SIZE];
            std::snprintf(text, sizeof text, "%6.2f", dbm);
            velloch_reDrawText(items.reading[i], text);
            velloch_reDrawText(items.units[i], "dBm");
        }
        velloch_flushSync();
    }
    plainNs = nsPerIteration(state, start);
}
BENCHMARK(BM_PlainTextsAndFlush)->Unit(benchmark::kMicrosecond);

void BM_WindowsChangedAndFlush(benchmark::State& state) {
    MeasWndInst_t** made = windows();
    unsigned n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const double value = READINGS[++n & 1];
        for (int w = 0; w < WINDOWS; ++w) made[w]->updateMeasurement(made[w], value, false);
        velloch_flushSync();
    }
    changedNs = nsPerIteration(state, start);
    if (plainNs > 0) state.counters["of plain"] = changedNs / plainNs;
}
BENCHMARK(BM_WindowsChangedAndFlush)->Unit(benchmark::kMicrosecond);

void BM_WindowsUnchanged(benchmark::State& state) {
    MeasWndInst_t** made = windows();
    for (int w = 0; w < WINDOWS; ++w) made[w]->updateMeasurement(made[w], READINGS[0], false);
    velloch_flushSync();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int w = 0; w < WINDOWS; ++w) made[w]->updateMeasurement(made[w], READINGS[0], false);
        velloch_flushSync();
    }
    if (changedNs > 0) state.counters["of changed"] = nsPerIteration(state, start) / changedNs;
}
BENCHMARK(BM_WindowsUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The windows' own share: unchanged readings without the flush.
void BM_WindowsUnchangedNoFlush(benchmark::State& state) {
    MeasWndInst_t** made = windows();
    for (int w = 0; w < WINDOWS; ++w) made[w]->updateMeasurement(made[w], READINGS[0], false);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (int w = 0; w < WINDOWS; ++w) made[w]->updateMeasurement(made[w], READINGS[0], false);
    if (changedNs > 0) state.counters["of changed"] = nsPerIteration(state, start) / changedNs;
}
BENCHMARK(BM_WindowsUnchangedNoFlush)->Unit(benchmark::kMicrosecond);

}  // namespace
