// Cost of the host kernel: a semaphore ping-pong between two tasks and a
// message-queue round trip, beside the same ping-pong on bare host threads;
// the calls a driver makes per register access, beside a bare host mutex.
#include "platform/board_host_map.h"
#include "platform/bus.h"
#include "platform/kernel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

SEM_ID ping, pong;
MSG_Q_ID request, reply;

int echoSem(long, long, long, long, long, long, long, long, long, long) {
    for (;;) {
        if (semTake(ping, WAIT_FOREVER) != OK) return 0;
        semGive(pong);
    }
}

int echoMsg(long, long, long, long, long, long, long, long, long, long) {
    char buf[16];
    for (;;) {
        int n = msgQReceive(request, buf, sizeof buf, WAIT_FOREVER);
        if (n == ERROR) return 0;
        msgQSend(reply, buf, (unsigned)n, WAIT_FOREVER, MSG_PRI_NORMAL);
    }
}

void BM_KernelSemPingPong(benchmark::State& state) {
    kernelInit(KernelClock::Real, 100);
    ping = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    pong = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    taskSpawn("tEcho", 90, 0, 4000, echoSem);
    for (auto _ : state) {
        semGive(ping);
        semTake(pong, WAIT_FOREVER);
    }
    kernelShutdown();
}
BENCHMARK(BM_KernelSemPingPong)->UseRealTime();

void BM_KernelMsgQRoundTrip(benchmark::State& state) {
    kernelInit(KernelClock::Real, 100);
    request = msgQCreate(4, 16, MSG_Q_FIFO);
    reply = msgQCreate(4, 16, MSG_Q_FIFO);
    taskSpawn("tEcho", 90, 0, 4000, echoMsg);
    char buf[16] = "ping";
    for (auto _ : state) {
        msgQSend(request, buf, 8, WAIT_FOREVER, MSG_PRI_NORMAL);
        msgQReceive(reply, buf, sizeof buf, WAIT_FOREVER);
    }
    kernelShutdown();
}
BENCHMARK(BM_KernelMsgQRoundTrip)->UseRealTime();

// The same ping-pong on two bare threads with a mutex and condition variables.
void BM_BareThreadPingPong(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cvPing, cvPong;
    bool pinged = false, ponged = false, stop = false;
    std::thread echo([&] {
        std::unique_lock<std::mutex> lk(m);
        for (;;) {
            cvPing.wait(lk, [&] { return pinged || stop; });
            if (stop) return;
            pinged = false;
            ponged = true;
            cvPong.notify_one();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> lk(m);
        pinged = true;
        cvPing.notify_one();
        cvPong.wait(lk, [&] { return ponged; });
        ponged = false;
    }
    {
        std::lock_guard<std::mutex> g(m);
        stop = true;
    }
    cvPing.notify_one();
    echo.join();
}
BENCHMARK(BM_BareThreadPingPong)->UseRealTime();

// What the firmware's drivers do most: an uncontended mutex taken and given
// by the task holding the CPU, a clock-rate read and one bus access, each
// beside a bare host mutex locked and unlocked in the same run ("of bare
// mutex": the cost as a multiple of it).
double bareMutexNs = 0;

double nsPerIteration(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ns / static_cast<double>(state.iterations()) : 0;
}

void reportAgainstBareMutex(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    double ns = nsPerIteration(state, start);
    if (bareMutexNs > 0) state.counters["of bare mutex"] = ns / bareMutexNs;
}

void BM_BareMutex(benchmark::State& state) {
    std::mutex m;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        m.lock();
        m.unlock();
    }
    bareMutexNs = nsPerIteration(state, start);
}
BENCHMARK(BM_BareMutex);

void BM_KernelMutexUncontended(benchmark::State& state) {
    kernelInit(KernelClock::Real, 100);
    SEM_ID m = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        semTake(m, WAIT_FOREVER);
        semGive(m);
    }
    reportAgainstBareMutex(state, start);
    kernelShutdown();
}
BENCHMARK(BM_KernelMutexUncontended);

void BM_SysClkRateGet(benchmark::State& state) {
    kernelInit(KernelClock::Real, 100);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(sysClkRateGet());
    reportAgainstBareMutex(state, start);
    kernelShutdown();
}
BENCHMARK(BM_SysClkRateGet);

void BM_BusRead8(benchmark::State& state) {
    kernelInit(KernelClock::Real, 100);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(busRead8(IIC0_BASE + IIC0_MDCNTL));
    reportAgainstBareMutex(state, start);
    kernelShutdown();
}
BENCHMARK(BM_BusRead8);

}  // namespace

BENCHMARK_MAIN();
