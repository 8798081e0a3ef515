// Two long measurement-path service tests on the virtual clock, each
// iteration one whole test through its handler: the attenuator-in CW
// linearity (DIAG:BIST:CW:LIN:AIN, channel A on the range calibrator) and
// the peak linearity (SERV:BIST:PEAK1:LIN on a bare peak front end).  Each
// reports the instrument seconds it took per wall second; beside them the
// idle instrument on the same fixture, its virtual clock advanced over the
// same instrument time with no test waiting, and each test's ratio to it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/bist/path_test_fixture.h"

namespace {

class PathServiceBench : public PathTestFixture {
public:
    void TestBody() override {}
    void start() { SetUp(); }
    void stop() { TearDown(); }
    void plugPeakFrontEnd() { peakFrontEnd(0); }
    Qzl_Happening run(Qzl_Happening (*test)(Qzl_IntAlignStruct*)) {
        Qzl_Int16 a[1] = {1};
        Qzl_Happening hap = hap_fail;
        inTask([&] { hap = test(levels(a)); });
        return hap;
    }
};

Qzl_Happening peakLinearityDefault(Qzl_IntAlignStruct* subop) { return peakLinearity(subop, 0); }

struct Timing {
    uint64_t ticks = 0;   // instrument time
    double wall = 0;      // seconds
    Qzl_Happening hap = hap_OK;   // the first failed test's
};

// Runs the test once per iteration and adds up its instrument and wall time.
void timeTest(benchmark::State& state, PathServiceBench& bench, Qzl_Happening (*test)(Qzl_IntAlignStruct*), Timing& t) {
    for (auto _ : state) {
        const uint64_t ticks = tickGet64();
        const auto start = std::chrono::steady_clock::now();
        const Qzl_Happening hap = bench.run(test);
        t.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        t.ticks += tickGet64() - ticks;
        if (hap != hap_OK && t.hap == hap_OK) t.hap = hap;
    }
}

// The idle instrument over `ticks` of its clock: the channel tasks, the
// boards and the kernel's own cost with no test waiting on them.
double idleWall(uint64_t ticks) {
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t left = ticks; left > 0;) {
        const uint32_t step = static_cast<uint32_t>(left < 100000 ? left : 100000);
        kernelAdvance(step);
        left -= step;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename Prepare>
void benchTest(benchmark::State& state, Qzl_Happening (*test)(Qzl_IntAlignStruct*), Prepare prepare) {
    PathServiceBench bench;
    bench.start();
    prepare(bench);
    Timing t;
    timeTest(state, bench, test, t);
    const double instrument = static_cast<double>(t.ticks) / static_cast<double>(sysClkRateGet());
    const double perWall = t.wall > 0 ? instrument / t.wall : 0;
    if (t.hap != hap_OK) {
        // A failed test is no measure of the whole test: the figure of the
        // part that ran goes with the error.
        const std::string why = "the test failed with happening " + std::to_string(int(t.hap)) + " after " +
                                std::to_string(instrument) + " instrument s, " + std::to_string(perWall) +
                                " instrument s per wall s";
        state.SkipWithError(why.c_str());
    } else {
        const double idlePerWall = instrument / idleWall(t.ticks);
        state.counters["instrument_s"] = instrument / static_cast<double>(state.iterations());
        state.counters["instrument_s_per_wall_s"] = perWall;
        state.counters["idle_instrument_s_per_wall_s"] = idlePerWall;
        state.counters["test_to_idle"] = perWall / idlePerWall;
    }
    bench.stop();
}

void BM_CwLinearityAttenuatorIn(benchmark::State& state) {
    benchTest(state, cwLinearityAttnIn, [](PathServiceBench&) {});
}

void BM_PeakLinearity(benchmark::State& state) {
    benchTest(state, peakLinearityDefault, [](PathServiceBench& b) { b.plugPeakFrontEnd(); });
}

BENCHMARK(BM_CwLinearityAttenuatorIn)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakLinearity)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
