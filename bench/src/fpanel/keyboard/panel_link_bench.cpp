// One exchange with the front panel's processor: the driver's error-status
// query through the serial channel to the panel model and back, beside the
// same line and reply on a bare pseudo-terminal pair with an echo thread.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/panel_sim.h"
#include "src/fpanel/keyboard/fpanelDrv.h"

namespace {

// Mean cost of one bare round trip in nanoseconds, left here by BM_BarePtyRoundTrip for
// BM_DriverErrorStatusRoundTrip to divide by. Registration order runs the bare side first; if a
// filter leaves it out, this stays 0 and the ratio is not reported.
double bareNs = 0;

double nsPerIteration(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ns / static_cast<double>(state.iterations()) : 0;
}

// Takes one byte per read so that nothing beyond the newline is consumed. The newline is stored
// but no terminating zero is added; end of file, an error or max bytes without a newline give
// false.
bool readLine(int fd, char* buf, size_t max) {
    size_t got = 0;
    while (got < max) {
        ssize_t n = ::read(fd, buf + got, 1);
        if (n <= 0) return false;
        if (buf[got++] == '\n') return true;
    }
    return false;
}

void BM_BarePtyRoundTrip(benchmark::State& state) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(slave, &t);
    // Without raw mode the terminal would echo each reply back to the master, where the echo
    // thread would take it for another query.
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    std::thread echo([master] {
        char buf[64];
        while (readLine(master, buf, sizeof buf)) {
            if (buf[0] == 'q') return;
            // The literal is split because a hex escape would otherwise take in the following 0 as
            // a digit.
            static const char reply[] = "\xA3" "0\n";
            if (::write(master, reply, 3) != 3) return;
        }
    });
    char buf[64];
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (::write(slave, "\xA2\n", 2) != 2 || !readLine(slave, buf, sizeof buf)) state.SkipWithError("pty");
    }
    bareNs = nsPerIteration(state, start);
    if (::write(slave, "q\n", 2) != 2) state.SkipWithError("pty");
    // The thread still reads master until it sees the q line, so it must end before the
    // descriptors are closed.
    echo.join();
    ::close(slave);
    ::close(master);
}
// Wall time counts, since part of each exchange is spent waiting for another thread.
BENCHMARK(BM_BarePtyRoundTrip)->UseRealTime();

void BM_DriverErrorStatusRoundTrip(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("duo_panel_bench_" + std::to_string(::getpid()));
    hostSetStateDir(dir.string());
    kernelInit(KernelClock::Real, 100);
    sysClkRateSet(100);
    panelSimStart();
    FPanelDrvInst_t* drv = fpanelDrv_create();
    drv->initialise(drv, nullptr, 55);
    uint8_t status = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (drv->errorStatus(drv, &status) != FP_DRV_OK) state.SkipWithError("no reply");
    }
    double ns = nsPerIteration(state, start);
    if (bareNs > 0) state.counters["of bare pty"] = ns / bareNs;
    fpanelDrv_delete();
    kernelShutdown();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DriverErrorStatusRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
