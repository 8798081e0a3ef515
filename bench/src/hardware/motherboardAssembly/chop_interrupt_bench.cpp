// Cost of one chopped CW interrupt through the firmware: the simulated
// motherboard raises it, the FPGA interrupt demultiplexer runs the
// motherboard assembly's handler, which reads the status and the two result
// words through channel A's CW control and hands the pair to the channel's
// CW processing.  BM_FirmwareChopInterrupt measures that path alone (the CW
// processing task held); BM_FirmwareChopAndProcessing adds the hand-over to
// tCWprocess and its processing of every chop, as the instrument runs.  Beside it, the bare callback alone in the same run ("of
// bare callback": the cost as a multiple of it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bsp/board_support.h"
#include "bsp/fpga_int.h"
#include "platform/board_host.h"
#include "platform/bus.h"
#include "platform/ext_irq.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/motherboard.h"
#include "platform/sys_lib.h"
#include "src/display/display_lock.h"
#include "src/hardware/framework/latch_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "include/cwProcessing.h"
#include "src/hardware/hardware_manager.h"
#include "include/channel.h"
#include "src/meas/mp.h"
#include "src/utils/logging.h"
#include "tests/support/dispatch_channel.h"

namespace {

double bareNs = 0;
// The bare callback: store the pair and count it.
struct BarePair {
    uint32_t low = 0, high = 0;
    uint64_t pairs = 0;
} barePair;
void storePair(uint32_t low, uint32_t high) {
    barePair.low = low;
    barePair.high = high;
    ++barePair.pairs;
}
void (*volatile bareCall)(uint32_t, uint32_t) = storePair;

void BM_BareChopCallback(benchmark::State& state) {
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) bareCall(1, 2);
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    bareNs = state.iterations() > 0 ? ns / static_cast<double>(state.iterations()) : 0;
    benchmark::DoNotOptimize(barePair.pairs);
}
BENCHMARK(BM_BareChopCallback);

void runChops(benchmark::State& state, bool withProcessing) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("duo_mbasm_bench_" + std::to_string(::getpid()));
    hostSetStateDir(dir.string());
    kernelInit(KernelClock::Virtual);
    SetV1PrintfLogThresholdLevel(logLevelFatal);
    boardHostReset();
    sysHwInitReset();
    sysHwInit();
    sysHwInit2();
    motherboardInstall();
    fpgaIntLibReset();
    displayLockCreate();
    // The CW processing and channel A's path, never destroyed, as in the
    // firmware (made before the hardware manager would find a motherboard).
    HardwareManager* earlier = hwManager;
    hwManager = nullptr;
    cwStuff = new cwProcessing;
    cwProcessingChannel& cw = *cwStuff->channel(CHANNEL_A);
    static DispatchChannel channel;
    channel.path = new MeasPath(nullptr, CHANNEL_A);
    hwManager = earlier;
    channelA = &channel;
    // Never destroyed, as in the firmware.
    auto* mb = new MotherboardAssembly(new LatchManager, MB_WINDOW);
    MotherboardCWCtrl* ctrl = mb->GetChannelACWCtrlHandle();
    ctrl->chopperInterruptEnable(true);
    ctrl->chopperEnable(true);
    if (!withProcessing) taskSuspend(taskNameToId("tCWprocess"));
    kernelAdvance(1);
    uint64_t first = cw.chopsReceived();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) kernelAdvance(1);   // 2 or 3 chops a tick
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    uint64_t chops = cw.chopsReceived() - first;
    state.SetItemsProcessed(static_cast<int64_t>(chops));
    if (chops > 0) {
        state.counters["ns per chop"] = ns / static_cast<double>(chops);
        if (bareNs > 0) state.counters["of bare callback"] = ns / static_cast<double>(chops) / bareNs;
    }
    ctrl->chopperEnable(false);
    channelA = nullptr;
    motherboardRemove();
    extIrqDisconnect(EXT_IRQ_MOTHERBOARD_FPGA);
    kernelShutdown();
    fpgaIntLibReset();
    os_nvRamWindowClose();
    std::filesystem::remove_all(dir);
}

void BM_FirmwareChopInterrupt(benchmark::State& state) { runChops(state, false); }
BENCHMARK(BM_FirmwareChopInterrupt);

void BM_FirmwareChopAndProcessing(benchmark::State& state) { runChops(state, true); }
BENCHMARK(BM_FirmwareChopAndProcessing);

}  // namespace

BENCHMARK_MAIN();
