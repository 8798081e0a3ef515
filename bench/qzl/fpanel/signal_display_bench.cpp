// The display signal with nothing pending, which the display task sends in
// every cycle, beside a bare take and give of the same two recursive locks
// it takes, in one run (counter "of bare locks": the signal's cost as a
// multiple of the bare pair; the goal is at most 3).
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/kernel.h"
#include "qzl/fpanel/fp2.h"
#include "tests/support/installed_fpanel.h"

namespace {

double bareNs = 0;

Fp2_Handle engine() {
    static Fp2_Handle fp = [] {
        kernelInit(KernelClock::Virtual);
        return fp2_open(os_memMgrOpen(nullptr, nullptr, 0, 0), installedFpanel(), 1, nullptr);
    }();
    return fp;
}

double nsPerCall(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ns / double(state.iterations()) : 0;
}

void BM_BareLockPair(benchmark::State& state) {
    Fp2_Handle fp = engine();
    OS_SemaphoreStruct* info = fp->signalDisplayInfoLock;
    OS_SemaphoreStruct* running = fp->signalDisplayRunningLock;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        os_lockSemaphore(info);
        os_lockSemaphore(running);
        os_unlockSemaphore(running);
        os_unlockSemaphore(info);
    }
    bareNs = nsPerCall(state, start);
}
BENCHMARK(BM_BareLockPair);

void BM_SignalDisplayNothingPending(benchmark::State& state) {
    Fp2_Handle fp = engine();
    fp->updateChanges(fp, FP2_CLEAR_CHANGES);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) fp->signalDisplay(fp);
    if (bareNs > 0) state.counters["of bare locks"] = nsPerCall(state, start) / bareNs;
}
BENCHMARK(BM_SignalDisplayNothingPending);

}  // namespace
