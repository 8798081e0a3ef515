// Cost of the internal trigger's search over a wexel head's pulse train (0
// dBm, 1 ms period, 100 us wide: 20,000 samples of the board a period, 2,000
// of them in the pulse): 200,000 samples a round through the range follower
// and the comparator, in pieces of 4096 as the board searches, on a range
// line not driven and on one switching with the pulses.  Beside it, a bare
// loop that works out the same samples from their index and counts the
// rising edges past the same level, the least a search of every sample
// does.  Reported: samples a second and the cost as a multiple of the bare
// loop.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/dap_fpga.h"
#include "platform/dap_trigger.h"
#include "platform/ext_irq.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/motherboard.h"
#include "platform/sensor_inputs.h"
#include "platform/sys_lib.h"

namespace {

constexpr uint64_t kSamples = 200000;
constexpr uint64_t kPiece = 4096;

// The head on A, its front end's DACs as the set-up sets them, and the
// codes of its gap and its pulse top on the lower range.
struct Bench {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("duo_trigger_bench_" + std::to_string(::getpid()));
    SimSensorHead* head = nullptr;
    DapSample gap, top;

    Bench() {
        hostSetStateDir(dir.string());
        kernelInit(KernelClock::Virtual);
        motherboardInstall();
        sensorInputsInstall(false);
        SimChannelInput in;
        in.head = "wexel";
        in.input.dBm = 0;
        in.input.pulse = {1e-3, 100e-6};
        sensorInputsSet(0, in);
        head = sensorInputsHead(0);
        MbChannelOutputs o;
        o.meterLatch = 0x000A;   // the detector's input
        o.inputOffsetDac = 32500;
        o.highGainDac = 2100;
        o.lowGainDac = 900;
        head->peakFrontEnd().outputsChanged(o);
        top = head->peakSample(0, 0);
        gap = head->peakSample(10000, 0);
    }
    ~Bench() {
        sensorInputsRemove();
        motherboardRemove();
        extIrqDisconnect(EXT_IRQ_MOTHERBOARD_FPGA);
        kernelShutdown();
        os_nvRamWindowClose();
        std::filesystem::remove_all(dir);
    }
    // A rising edge on the high-gain path halfway between the gap and the top.
    int16_t level() const { return int16_t((int(gap.hiCode) + int(top.hiCode)) / 2); }
    DapFpgaSettings settings(bool switching) const {
        DapFpgaSettings s;
        s.autoRange = false;   // the high-gain path throughout
        s.runTrig = true;
        s.mode = DapTrigMode::Internal;
        for (int r = 0; r < 2; ++r) {
            s.level[r][0][0] = int16_t(level() + 1);
            s.level[r][0][1] = int16_t(level() - 1);
        }
        if (switching) {   // up with each pulse's top, down in each gap
            s.wexelOutput = s.wexelAuto = true;
            s.wexelUp = int16_t(top.loCode - 1);
            s.wexelDown = int16_t(gap.hiCode + 1);
            s.wexelPreToHigh = 2;
            s.wexelFreeze = 3;
            s.wexelHoldoff = 4;
        }
        return s;
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

double bareNsPerRound = 0;

void BM_BareEdgeCountOfThePulseTrain(benchmark::State& state) {
    const Bench& b = bench();
    const DapSample gap = b.gap, top = b.top;
    const int16_t level = b.level();
    uint64_t edges = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bool was = true;
        for (uint64_t n = 0; n < kSamples; ++n) {
            const DapSample s = (n * 5) % 100000 < 10000 ? top : gap;
            const bool above = s.hiCode > level;
            edges += above && !was;
            was = above;
        }
        benchmark::DoNotOptimize(edges);
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    bareNsPerRound = ns / double(state.iterations());
    state.counters["samples/s"] = 1e9 * double(kSamples) / bareNsPerRound;
}
BENCHMARK(BM_BareEdgeCountOfThePulseTrain)->Unit(benchmark::kMillisecond);

// Argument: 0 the range line not driven, 1 switching with the pulses.
void BM_TriggerSearchOverTheRangeFollower(benchmark::State& state) {
    Bench& b = bench();
    const DapFpgaSettings s = b.settings(state.range(0) != 0);
    DapRangeFollower follower(DapRangedBlockInput{b.head});
    const DapInput input = follower.input();
    uint64_t from = 0, triggers = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        follower.arm(from, s);
        DapComparator comparator(s, &input, from);
        const uint64_t end = from + kSamples;
        while (comparator.next() < end) {
            const std::optional<uint64_t> t = comparator.search(std::min(end, comparator.next() + kPiece) - 1);
            if (t) ++triggers;
        }
        from = end;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    const double perRound = ns / double(state.iterations());
    state.counters["samples/s"] = 1e9 * double(kSamples) / perRound;
    state.counters["triggers/round"] = double(triggers) / double(state.iterations());
    if (bareNsPerRound > 0) state.counters["of bare loop"] = perRound / bareNsPerRound;
}
BENCHMARK(BM_TriggerSearchOverTheRangeFollower)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
