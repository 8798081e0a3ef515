// One refresh of the CCDF marker graph with a new channel trace (201
// points fetched, 200 heights, the graph redrawn, the cursor's marker and
// read-outs, one flush), beside a bare baseline in the same run: the same
// 201-point trace made, its 200 heights put into a plain Y-graph with
// velloch_reDrawSubGraph, a 4-point marker drawn again and one flush
// (counter "of plain": the graph's refresh as a multiple of it; the goal is
// at most 2).  A refresh that finds no new trace, without the flush, which
// draws the whole list whatever changed (counter "of changed": as a share
// of the refresh with new data; the goal is at most a fifth).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "include/channel.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/velloch.h"
#include "src/meas/sensor.h"

namespace {

double plainNs = 0, changedNs = 0;
bool newData = true;
unsigned round_ = 0;

double nsPerIteration(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ns / double(state.iterations()) : 0;
}

// A trace a little different each round, as a running measurement gives.
void makeTrace(float* out, int n, float maxDb) {
    const float shift = float(++round_ % 8) * 0.01f;
    for (int i = 0; i < n; ++i) {
        const float dB = float(i) * maxDb / float(n - 1) + shift;
        out[i] = float(100.0 * std::exp(-std::pow(10.0, dB / 10.0)));
    }
}

class BenchChannel : public Channel {
public:
    BenchChannel() : Channel(CHANNEL_A) {}
    void resetInstanceVars(bool) override {}
    void dataValidChange(uint8_t) override {}
    int channel_process() override { return 0; }
    void channel_ev_receive(uint32_t, int, uint32_t*) override {}
};

MarkerCCDFWnd_Tag* markerGraph() {
    static MarkerCCDFWnd_Tag* made = nullptr;
    if (made != nullptr) return made;
    static BenchChannel channel;
    static sensor head{};
    static Channel* table[4] = {&channel, nullptr, nullptr, nullptr};
    head.type.series = T_SERIES;
    head.type.type = DORRIT;
    head.type.subtype = STD;
    channel.sensor = &head;
    static int tag = 0;
    channel.ccdf = reinterpret_cast<CCDFCtrl*>(&tag);   // never followed: the services below answer
    display_setMeasurement(nullptr, table);
    ccdfMeasurement.trace = [](CCDFCtrl*, bool, float* out, int n, float maxDb) {
        if (!newData) return false;
        makeTrace(out, n, maxDb);
        return true;
    };
    ccdfMeasurement.table = [](CCDFCtrl*, bool, resultsTable_t* out) {
        *out = resultsTable_t{};
        return true;
    };
    fpWindows.rootWindow = 1;
    made = static_cast<MarkerCCDFWnd_Tag*>(MarkerCCDFWnd_create());
    made->initialise(made);
    made->showWnd(made, nullptr, CHANNEL_A);
    return made;
}

struct Plain {
    Item graph = 0, marker = 0;
    DsWindow window = 0;
};
Plain& plain() {
    static Plain p;
    if (p.window == 0) {
        p.window = velloch_createWindow(1, 30, 90, 200, 120);
        p.graph = velloch_drawGraphY(p.window, nullptr, CCDF_MARKER_POINTS);
    }
    return p;
}

void BM_PlainGraphAndFlush(benchmark::State& state) {
    Plain& p = plain();
    float trace[CCDF_MARKER_POINTS + 1];
    UserUnits heights[CCDF_MARKER_POINTS];
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        makeTrace(trace, CCDF_MARKER_POINTS + 1, 50.0f);
        for (int i = 0; i < CCDF_MARKER_POINTS; ++i)
            heights[i] = trace[i] != 0.0f ? UserUnits(std::trunc(20.0 * std::log10(double(trace[i])) + 80.0)) : 0;
        velloch_reDrawSubGraph(p.graph, heights, 0, CCDF_MARKER_POINTS);
        const DcUnits y = DcUnits(heights[100] < 0 ? 0 : heights[100]);
        const DcUnits tri[8] = {97, DcUnits(-y - 4), 103, DcUnits(-y - 4), 100, DcUnits(-y - 1), 97, DcUnits(-y - 4)};
        if (p.marker != 0) velloch_destroyObject(p.marker);
        p.marker = velloch_drawLines(p.window, tri, 4);
        velloch_flushSync();
    }
    plainNs = nsPerIteration(state, start);
}
BENCHMARK(BM_PlainGraphAndFlush)->Unit(benchmark::kMicrosecond);

void BM_MarkerGraphRefreshAndFlush(benchmark::State& state) {
    MarkerCCDFWnd_Tag* m = markerGraph();
    newData = true;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        m->updateMeasurement(m);
        velloch_flushSync();
    }
    changedNs = nsPerIteration(state, start);
    if (plainNs > 0) state.counters["of plain"] = changedNs / plainNs;
}
BENCHMARK(BM_MarkerGraphRefreshAndFlush)->Unit(benchmark::kMicrosecond);

void BM_MarkerGraphNoNewTrace(benchmark::State& state) {
    MarkerCCDFWnd_Tag* m = markerGraph();
    newData = false;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) m->updateMeasurement(m);
    newData = true;
    if (changedNs > 0) state.counters["of changed"] = nsPerIteration(state, start) / changedNs;
}
BENCHMARK(BM_MarkerGraphNoNewTrace)->Unit(benchmark::kMicrosecond);

}  // namespace
