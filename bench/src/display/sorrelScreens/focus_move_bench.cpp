// A focus move on the measurement set-up screen (feed 1's channel to the
// feed function and back, each with its flush) beside, in the same run, the
// same two fields' frames and texts redrawn with plain display-core calls
// and flushed (counter "x plain redraw": the move as a multiple of the
// plain redraw; at most 2 wanted).
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <optional>

#include "sorrel/display/display_globals.h"
#include "src/display/sorrelScreens/meas_setup_screen.h"
#include "src/fpanel/fpan_windows.h"
#include "src/meas/calculate.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/support/scoped_global.h"

namespace {

// The screen on the framework and display core, set up and taken down by
// hand.
class SetupBench : public WidgetsOnFramework {
public:
    void TestBody() override {}
    bool start() {
        SetUp();
        display_setMeasurement(&calculate, channels);
        window.emplace(measSetupWindow, createWindow(root, 1, 16, 236, 208));
        setAnchor(measSetupWindow, LEFT_TOP);
        params = std::make_unique<MeasSetupParameters>();
        params->open();
        screen = std::make_unique<MeasSetupScreen>(params.get());
        screen->showScreen();
        screen->m_feed1Chan.setFocus();
        flushSync();
        return pCurrentFormDisplay == &screen->m_feed1Chan;
    }
    void stop() {
        screen->hideScreen();
        screen.reset();
        params.reset();
        display_setMeasurement(nullptr, nullptr);
        window.reset();
        TearDown();
    }
    std::optional<ScopedGlobal<DsWindow>> window;
    std::unique_ptr<MeasSetupParameters> params;
    std::unique_ptr<MeasSetupScreen> screen;
};

double cpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

double plainNs = 0;

void BM_PlainRedrawOfTwoFields(benchmark::State& state) {
    SetupBench bench;
    if (!bench.start()) {
        state.SkipWithError("the screen did not come up");
        return;
    }
    CTextualObjFormDisplay* fields[] = {&bench.screen->m_feed1Chan, &bench.screen->m_feedFunc};
    long n = 0;
    const double start = cpuNs();
    for (auto _ : state) {
        const PenId pen = n++ % 2 == 0 ? PEN_YELLOW : PEN_WHITE;
        for (CTextualObjFormDisplay* f : fields) {
            background(f->frame.getWindowTag(), pen);
            background(f->value.getTextTag(), pen);
            reDrawText(f->value.getTextTag(), n % 2 == 0 ? "A" : "B");
        }
        flushSync();
    }
    plainNs = state.iterations() > 0 ? (cpuNs() - start) / double(state.iterations()) : 0;
    bench.stop();
}

void BM_FocusMove(benchmark::State& state) {
    SetupBench bench;
    if (!bench.start()) {
        state.SkipWithError("the screen did not come up");
        return;
    }
    long n = 0;
    const double start = cpuNs();
    for (auto _ : state) {
        callEventHandler(n++ % 2 == 0 ? FORM_EVENT_LEFT : FORM_EVENT_RIGHT);
        flushSync();
    }
    const double ns = state.iterations() > 0 ? (cpuNs() - start) / double(state.iterations()) : 0;
    if (plainNs > 0) state.counters["x plain redraw"] = ns / plainNs;
    bench.stop();
}

BENCHMARK(BM_PlainRedrawOfTwoFields)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FocusMove)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
