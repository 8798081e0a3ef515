// Cost of one chopped CW interrupt on the simulated motherboard: the model
// makes the chop and raises the interrupt, the handler reads the status and
// the two result words and calls the channel's callback.  Beside it, the bare
// callback alone in the same run ("of bare callback": the cost as a multiple
// of it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/bus.h"
#include "platform/ext_irq.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/motherboard.h"
#include "platform/sys_lib.h"

namespace {

volatile uint64_t sink;
double bareNs = 0;

__attribute__((noinline)) void chopCallback(uint32_t low, uint32_t high) { sink = sink + low + high; }
void (*volatile callback)(uint32_t, uint32_t) = chopCallback;

void handler(long) {
    uint16_t s;
    while ((s = busRead16(MB_WINDOW + mbreg::INT_STATUS)) != 0) {
        if (s & MB_INT_CHOP_A)
            callback(busRead32(MB_WINDOW + mbreg::CW_RESULT_A), busRead32(MB_WINDOW + mbreg::CW_RESULT_A + 4));
    }
}

void BM_BareChopCallback(benchmark::State& state) {
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) callback(1, 2);
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    bareNs = state.iterations() > 0 ? ns / static_cast<double>(state.iterations()) : 0;
}
BENCHMARK(BM_BareChopCallback);

void BM_MotherboardChopInterrupt(benchmark::State& state) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("duo_mb_bench_" + std::to_string(::getpid()));
    hostSetStateDir(dir.string());
    kernelInit(KernelClock::Virtual);
    motherboardInstall();
    extIrqConnect(EXT_IRQ_MOTHERBOARD_FPGA, handler, 0);
    busWrite16(MB_HOST_FPGA + 0x0A, 4);
    busWrite16(MB_HOST_FPGA + 0x06, 4);
    busWrite16(MB_WINDOW + mbreg::INT_STATUS, MB_INT_CHOP_A);
    busWrite16(MB_WINDOW + mbreg::CHOPPER_CTRL_A, 5);
    kernelAdvance(1);
    uint64_t first = motherboardChops(MB_CHANNEL_A);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) kernelAdvance(1);   // 4 or 5 chops a tick
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    uint64_t chops = motherboardChops(MB_CHANNEL_A) - first;
    state.SetItemsProcessed(static_cast<int64_t>(chops));
    if (chops > 0) {
        state.counters["ns per chop"] = ns / static_cast<double>(chops);
        if (bareNs > 0) state.counters["of bare callback"] = ns / static_cast<double>(chops) / bareNs;
    }
    extIrqDisconnect(EXT_IRQ_MOTHERBOARD_FPGA);
    motherboardRemove();
    kernelShutdown();
    os_nvRamWindowClose();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MotherboardChopInterrupt);

}  // namespace

BENCHMARK_MAIN();
