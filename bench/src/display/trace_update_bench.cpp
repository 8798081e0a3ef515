// The full-trace window's update with a new trace (the 320-point graph
// redrawn, the cursors placed, the gate panels' powers and times, one
// flush), beside a bare baseline in the same run: the same 320 points put
// into a plain Y-graph with velloch_reDrawSubGraph, two cursor lines
// placed, the eight panel texts formatted and redrawn, and one flush
// (counter "of plain": the window's update as a multiple of it; the goal is
// at most 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "include/channel.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/panel_services.h"
#include "src/display/trace_readings.h"
#include "src/display/tracectrlwnd.h"
#include "src/display/velloch.h"
#include "src/display/window_helpers.h"

namespace {

// A trace is 320 points, one per column of the plain graph; makeTrace's levels, 20 and 150, both
// stay below the height of 170.
constexpr int POINTS = 320, HEIGHT = 170;
// Set by the plain benchmark and read by the full-trace one; it stays 0 when the plain one was
// filtered out, and then no ratio is reported.
double plainNs = 0;
// Counts the traces made by both benchmarks together, so the pattern carries on from one to the
// other instead of starting again.
unsigned round_ = 0;

// Call it straight after the loop: the wall time since start is divided by the finished
// iterations, and 0 comes back when there were none.
double nsPerIteration(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ns / double(state.iterations()) : 0;
}

// A pulse train a little shifted each round, as a running capture gives.
void makeTrace(int32_t* out) {
    // Round 1 gives shift 1: points 0 to 14 are high, 15 to 62 low, and 63 starts the next pulse.
    // The pattern repeats after eight rounds, but two successive traces always differ, so no
    // update is handed the trace it had before.
    const int shift = int(++round_ % 8);
    for (int i = 0; i < POINTS; ++i) out[i] = ((i + shift) % 64) < 16 ? 150 : 20;
}

class BenchChannel : public ChannelAB {
public:
    BenchChannel() : ChannelAB(CHANNEL_A) {}
    void dataValidChange(uint8_t) override {}
};

// Builds the one channel on the first call and keeps it for the whole run. The peakChannel hook
// answers with it whatever channel is asked for; made is already set by then, so that nested call
// returns at once.
BenchChannel& channel() {
    static BenchChannel* made = nullptr;
    if (made != nullptr) return *made;
    made = new BenchChannel;
    static Channel* table[4] = {made, nullptr, nullptr, nullptr};
    display_setMeasurement(nullptr, table);
    display_panelServices.peakChannel = [](channel_t) -> const ChannelAB* { return &channel(); };
    made->traceData.start = 0;
    made->traceData.period = 100e-6;
    made->traceData.units = TraceUnit::dBm;
    // The gate runs from 10 to 30 microseconds of a 100 microsecond trace, which over 320 points
    // is columns 32 and 96, where the plain benchmark puts its cursors.
    made->gateData[0].timeGatingStart = 10e-6;
    made->gateData[0].timeGatingLength = 20e-6;
    made->peakMeas[0].peakData.average = 1e-3;
    made->peakMeas[0].peakData.peak = 2e-3;
    made->peakMeas[0].peakData.peakToAvg = 2.0;
    made->peakMeas[0].peakData.startPower = 1.5e-3;
    made->peakMeas[0].peakData.stopPower = 0.5e-3;
    made->displayTraceTag = 490;
    made->dataValid = 1;
    return *made;
}

// The channel is set up before the window is created, and the first drawing is flushed here, so
// neither falls into the timed loop.
ScreenWndInst_t* fullTrace() {
    static ScreenWndInst_t* made = nullptr;
    if (made != nullptr) return made;
    fpWindows.rootWindow = 1;
    (void)channel();
    made = fullTraceWnd_create();
    made->initialise(made);
    made->show(made, CHANNEL_A);
    velloch_flushSync();
    return made;
}

struct PlainItems {
    DsWindow graphWindow, cursors[2];
    // Texts 0 to 2 hold the times, 3 to 7 the powers.
    Item graph, texts[8];
};
const PlainItems& plainItems() {
    static PlainItems items{};
    // A graph item other than 0 marks the set as already built.
    if (items.graph != 0) return items;
    const DsWindow w = velloch_createWindow(1, 0, 16, POINTS, 208);
    items.graphWindow = velloch_createWindow(w, 0, 40, POINTS, HEIGHT);
    const int32_t zeros[POINTS] = {};
    items.graph = velloch_drawGraphY(items.graphWindow, zeros, POINTS);
    for (DsWindow& c : items.cursors) c = velloch_createWindow(items.graphWindow, 0, 0, 1, HEIGHT);
    for (int i = 0; i < 8; ++i) items.texts[i] = DrawSkeyFontLtLt(w, 12 + 40 * i, 182, "------");
    return items;
}

void BM_PlainGraphCursorsAndPanels(benchmark::State& state) {
    const PlainItems& items = plainItems();
    int32_t trace[POINTS];
    const peak_measurements_t& m = channel().peakMeas[0];
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        makeTrace(trace);
        velloch_reDrawSubGraph(items.graph, trace, 0, POINTS);
        // makeTrace has just raised round_, so the cursors move one column every pass, between 32
        // and 33 and between 96 and 97.
        velloch_place(items.cursors[0], DcUnits(32 + round_ % 2), 0, LEFT_TOP, LEFT_TOP);
        velloch_place(items.cursors[1], DcUnits(96 + round_ % 2), 0, LEFT_TOP, LEFT_TOP);
        char text[TRACE_TEXT_SIZE];
        const float times[3] = {10e-6f, 30e-6f, 20e-6f};
        for (int i = 0; i < 3; ++i) {
            formatTimeReading(times[i], text, sizeof text);
            velloch_reDrawText(items.texts[i], text);
        }
        const double powers[5] = {m.peakData.startPower, m.peakData.stopPower, m.peakData.average, m.peakData.peak,
                                  m.peakData.peakToAvg};
        for (int i = 0; i < 5; ++i) {
            // The first four values are powers in watts shown as dBm; the last is a plain ratio,
            // shown in dB.
            formatPowerReading(powers[i], i < 4 ? TraceReadingUnit::dBm : TraceReadingUnit::dB, text, sizeof text);
            velloch_reDrawText(items.texts[3 + i], text);
        }
        velloch_flushSync();
    }
    plainNs = nsPerIteration(state, start);
}
// Registered ahead of the full-trace benchmark, which needs plainNs from this one.
BENCHMARK(BM_PlainGraphCursorsAndPanels)->Unit(benchmark::kMicrosecond);

void BM_FullTraceUpdate(benchmark::State& state) {
    ScreenWndInst_t* full = fullTrace();
    BenchChannel& c = channel();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // updateTrace is given no trace, so the new points must be in the channel before it is
        // called.
        makeTrace(c.displayTraceData);
        full->updateTrace(full);
        velloch_flushSync();
    }
    const double ns = nsPerIteration(state, start);
    if (plainNs > 0) state.counters["of plain"] = ns / plainNs;
}
BENCHMARK(BM_FullTraceUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
