// A full redraw of the second System menu (its title and labels, drawn by
// the callouts into the display's items) beside the evaluator queries its
// two setting labels make, asked directly of the active functions, in one
// run (counter "of direct queries": the redraw's cost as a multiple of the
// queries'; the goal is at most 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

#include "platform/display_hal.h"
#include "src/display/display_lock.h"
#include "src/display/lcd_driver.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "tests/src/display/display_fixture.h"
#include "tests/src/display/made_display.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/key_stream.h"

namespace {

// The whole instrument in process (the tests' fixture, started by hand) with
// the display as start-up makes it, the second System page shown.
class Instrument : public Connection {
public:
    Instrument() {
        SetUp();
        if (fp2Handle == nullptr) return;
        dispHalReset();
        displayLockCreate();
        display_driver = &lcdc_driver;
        if (InitGraphicsController(0) != 0) return;
        fonts_.emplace();
        made_.emplace();
        fp2Handle->parseInput(fp2Handle, keys_.with({68, 78}));
        ok_ = menuHandle->getMenu(menuHandle) == MENU_System2;
    }
    ~Instrument() override {
        made_.reset();
        fonts_.reset();
        if (fp2Handle != nullptr) TearDown();
    }
    void TestBody() override {}
    bool ok() const { return ok_; }

private:
    KeyStream keys_;
    std::optional<InstalledFonts> fonts_;
    std::optional<MadeDisplay> made_;
    bool ok_ = false;
};

Instrument* instrument = nullptr;
double directNs = 0;

double nsPerIteration(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ns / double(state.iterations()) : 0;
}

void BM_DirectQueries(benchmark::State& state) {
    if (instrument == nullptr || !instrument->ok()) {
        state.SkipWithError("no instrument");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(afHandle->getEnum(afHandle, AFUN_powerRef, &fp2_useTables));
        benchmark::DoNotOptimize(afHandle->getEnum(afHandle, AFUN_mustCalOnOff, &fp2_useTables));
    }
    directNs = nsPerIteration(state, start);
}
BENCHMARK(BM_DirectQueries);

void BM_FullRedraw(benchmark::State& state) {
    if (instrument == nullptr || !instrument->ok()) {
        state.SkipWithError("no instrument");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        fp2Handle->updateChanges(fp2Handle, FP2_MENU_CHANGE);
        menuHandle->menuUpdate(menuHandle, 0);
    }
    if (directNs > 0) state.counters["of direct queries"] = nsPerIteration(state, start) / directNs;
}
BENCHMARK(BM_FullRedraw);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    instrument = new Instrument;
    benchmark::RunSpecifiedBenchmarks();
    delete instrument;
    instrument = nullptr;
    benchmark::Shutdown();
    return 0;
}
