// Cost of one chopped CW interrupt through the firmware: the simulated
// motherboard raises it, the FPGA interrupt demultiplexer runs the
// motherboard assembly's handler, which reads the status and the two result
// words through channel A's CW control and hands the pair to the channel's
// CW processing.  Beside it, the bare callback alone in the same run ("of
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
#include "src/meas/channel.h"
#include "src/utils/logging.h"

namespace {

double bareNs = 0;
cwProcessingChannel bareChannel;
void (cwProcessingChannel::*volatile bareCall)(uint32_t, uint32_t) = &cwProcessingChannel::setRawCWChopData;

void BM_BareChopCallback(benchmark::State& state) {
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) (bareChannel.*bareCall)(1, 2);
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    bareNs = state.iterations() > 0 ? ns / static_cast<double>(state.iterations()) : 0;
    benchmark::DoNotOptimize(bareChannel.pairs);
}
BENCHMARK(BM_BareChopCallback);

void BM_FirmwareChopInterrupt(benchmark::State& state) {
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
    static cwProcessingChannel cw;
    static MeasPath path;
    static Channel channel;
    cw = cwProcessingChannel{};
    path.cwChanProcessing = &cw;
    channel.path = &path;
    channelA = &channel;
    // Never destroyed, as in the firmware.
    auto* mb = new MotherboardAssembly(new LatchManager, MB_WINDOW);
    MotherboardCWCtrl* ctrl = mb->GetChannelACWCtrlHandle();
    ctrl->chopperInterruptEnable(true);
    ctrl->chopperEnable(true);
    kernelAdvance(1);
    uint64_t first = cw.pairs;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) kernelAdvance(1);   // 2 or 3 chops a tick
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    uint64_t chops = cw.pairs - first;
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
BENCHMARK(BM_FirmwareChopInterrupt);

}  // namespace

BENCHMARK_MAIN();
