// One simulated second of a CW channel: a kesto head at -10 dBm on channel
// A chops 436 times, each word pair goes into the CW processing
// (setRawCWChopData, processChop), and each of the 20 results of the second
// runs the channel's measurement pipeline.  BM_DirectSecond calls all of it
// on one task with the CW and channel tasks held; beside it the head alone,
// the chop processing alone, and the same second through the instrument's
// tasks on the virtual clock (the kernel's cost).  Each reports simulated
// seconds per wall second ("sim s per s").
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include "platform/sensor_head.h"
#include "platform/sensor_inputs.h"
#include "tests/src/meas/kesto_pipeline_fixture.h"

namespace {

constexpr int CHOPS_PER_SECOND = 436;
constexpr int RESULTS_PER_SECOND = 20;
constexpr uint64_t TIME_BASE_HZ = 25000000;   // the processor time base, 40 ns a count

class PipelineBench : public KestoPipelineFixture {
public:
    void TestBody() override {}
    void start() { SetUp(); }
    void stop() { TearDown(); }
    ChannelAB* channelA() { return ab[0]; }
    // Channel A's head as the motherboard sees it.
    void words(uint64_t chop, uint32_t& low, uint32_t& high) {
        sensorInputsHead(MB_CHANNEL_A)->cwWords(chop, low, high);
    }
    void run(std::function<void()> op) { inTask(std::move(op)); }
};

void report(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (s > 0) state.counters["sim s per s"] = static_cast<double>(state.iterations()) / s;
}

// The CW and channel tasks held, so that only the benchmark's own task
// touches channel A's CW processing.
void holdTasks(PipelineBench& bench) {
    taskSuspend(taskNameToId("tCWprocess"));
    taskSuspend(bench.channelA()->pid);
}

void BM_HeadAlone(benchmark::State& state) {
    PipelineBench bench;
    bench.start();
    holdTasks(bench);
    uint64_t chop = 1u << 20;
    uint32_t low = 0, high = 0, sum = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < CHOPS_PER_SECOND; ++i) {
            bench.words(chop++, low, high);
            sum += low ^ high;
        }
    }
    benchmark::DoNotOptimize(sum);
    report(state, start);
    bench.stop();
}

// One second of chops at the time base's spacing; `result` runs at the end
// of every result period.
template <typename Words, typename Result>
void second(cwProcessingChannel* cw, uint64_t& now, Words words, Result result) {
    const uint64_t chopCounts = TIME_BASE_HZ / CHOPS_PER_SECOND;
    const uint64_t periodCounts = TIME_BASE_HZ / RESULTS_PER_SECOND;
    for (int i = 0; i < CHOPS_PER_SECOND; ++i) {
        uint32_t low = 0, high = 0;
        words(i, low, high);
        uint64_t before = now / periodCounts;
        now += chopCounts;
        cw->setRawCWChopData(low, high);
        cw->processChop(now);
        if (now / periodCounts != before) result();
    }
}

void BM_ChopProcessingAlone(benchmark::State& state) {
    PipelineBench bench;
    bench.start();
    holdTasks(bench);
    cwProcessingChannel* cw = cwStuff->channel(CHANNEL_A);
    cw->restartTimer(0);
    uint64_t now = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bench.run([&] {
            second(cw, now, [](int i, uint32_t& low, uint32_t& high) { low = 0x01000000u + i, high = 0x10000000u; },
                   [] {});
        });
    }
    report(state, start);
    bench.stop();
}

void BM_DirectSecond(benchmark::State& state) {
    PipelineBench bench;
    bench.start();
    // Two seconds through the tasks first: the head's range is chosen, so
    // no range switch (which waits for the held CW task) comes later.
    kernelAdvance(2 * static_cast<uint32_t>(sysClkRateGet()));
    holdTasks(bench);
    cwProcessingChannel* cw = cwStuff->channel(CHANNEL_A);
    cw->restartTimer(0);
    ChannelAB* a = bench.channelA();
    uint64_t now = 0, chop = 1u << 20;
    long results = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bench.run([&] {
            second(cw, now, [&](int, uint32_t& low, uint32_t& high) { bench.words(chop++, low, high); },
                   [&] {
                       a->channel_doMeasurement();
                       ++results;
                   });
        });
    }
    report(state, start);
    if (results < static_cast<long>(state.iterations()) * (RESULTS_PER_SECOND - 1))
        state.SkipWithError("the pipeline ran fewer than 20 results a second");
    double dBm = dBmOf(a->cwMeas.cwData.average);
    state.counters["dBm"] = dBm;
    bench.stop();
}

void BM_SecondThroughTasks(benchmark::State& state) {
    PipelineBench bench;
    bench.start();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) kernelAdvance(static_cast<uint32_t>(sysClkRateGet()));
    report(state, start);
    state.counters["dBm"] = dBmOf(bench.channelA()->cwMeas.cwData.average);
    bench.stop();
}

BENCHMARK(BM_HeadAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChopProcessingAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectSecond)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SecondThroughTasks)->Unit(benchmark::kMicrosecond);

}  // namespace
