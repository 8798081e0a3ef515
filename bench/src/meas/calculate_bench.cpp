// Channel results through task CALC: channel A publishes, and CALC
// recomputes the four windows that show A (maths, limits, the recorder
// output on window 1) and announces each, all on the kernel layer.  Beside
// it the same window maths called directly.  The counters show CALC's
// time as a multiple of the bare maths, and how many times faster CALC
// handles results than two channels at the fast rate produce them (one
// result per whole millisecond of a chop period each).
#include <benchmark/benchmark.h>

#include <chrono>

#include "tests/src/meas/calc_fixture.h"

namespace {

// 0x1B4 Hz chopping, 999 / chop frequency ms per fast result, two channels.
constexpr double CHOP_HZ = 0x1B4;
constexpr double FAST_RESULTS_PER_S = 2 * 1000.0 / static_cast<int>(999 / CHOP_HZ);

// The fixture of CALC's tests, started and stopped by hand.
class CalcBench : public CalcFixture {
public:
    void TestBody() override {}
    bool start() {
        SetUp();
        if (calculate == nullptr) return false;
        for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) {
            setFunction(w, FUNCTION_A);
            IstSafeWriteBool(IST_calc_lim_state, 1, w);
            setF64(IST_calc_lim_upp, w, 1.0);
            setF64(IST_calc_lim_low, w, 1e-6);
        }
        window(UPPER_WINDOW)->recorderOutputChange(window(UPPER_WINDOW), REC_OUT_1, false);
        resultHandled(CHANNEL_A, 1e-3);
        announced.clear();
        return true;
    }
    void stop() { TearDown(); }
    void publish(double watts) { resultHandled(CHANNEL_A, watts); }
    void bareMaths(double watts) {
        ab[CHANNEL_A]->cwMeas.cwData.average = watts;
        for (windowInst_t* w : calculate->windows) {
            w->doMaths(w);
            w->doLimits(w);
        }
    }
    size_t announcements() const { return announced.size(); }
};

double bareNs = 0;

double nsPerIteration(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ns / static_cast<double>(state.iterations()) : 0;
}

double wattsAt(long i) { return 1e-3 * (1.0 + 0.001 * static_cast<double>(i % 1000)); }

void BM_BareWindowMaths(benchmark::State& state) {
    CalcBench bench;
    if (!bench.start()) {
        state.SkipWithError("the calculation did not start");
        return;
    }
    long i = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) bench.bareMaths(wattsAt(i++));
    bareNs = nsPerIteration(state, start);
    bench.stop();
}

void BM_ResultThroughCalc(benchmark::State& state) {
    CalcBench bench;
    if (!bench.start()) {
        state.SkipWithError("the calculation did not start");
        return;
    }
    long i = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) bench.publish(wattsAt(i++));
    double ns = nsPerIteration(state, start);
    if (bench.announcements() != static_cast<size_t>(NUMBER_OF_WINDOWS) * static_cast<size_t>(i))
        state.SkipWithError("not every window announced every result");
    if (bareNs > 0) state.counters["x bare maths"] = ns / bareNs;
    if (ns > 0) state.counters["x fast production"] = 1e9 / ns / FAST_RESULTS_PER_S;
    bench.stop();
}

BENCHMARK(BM_BareWindowMaths)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResultThroughCalc)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
