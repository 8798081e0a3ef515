// The work of one cycle of task DISP with every window changing: the four
// windows (both halves dual numeric) drawing their new readings, the
// channel summary and the flush to the screen, beside a bare memset of one
// 320 x 240 frame in the same run ("frame fills": the cycle's cost as a
// multiple of it; the target is at most 100).  Each run makes the display
// anew and leaves the fixture scene of the flush's benchmark behind.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/display_hal.h"
#include "platform/kernel.h"
#include "platform/lcd.h"
#include "qzl/core/istate.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scum.h"
#include "src/display/display.h"
#include "src/display/display_lock.h"
#include "src/display/display_task.h"
#include "src/display/lcd_driver.h"
#include "src/display/velloch.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/scene_fixture.h"

namespace {

double cycleFrameFillNs = 0;

double nsPerIteration(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ns / double(state.iterations()) : 0;
}

void BM_FrameMemsetBesideTheCycle(benchmark::State& state) {
    std::vector<uint8_t> frame(LCD_FRAME_BYTES);
    uint8_t pen = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memset(frame.data(), ++pen, frame.size());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    cycleFrameFillNs = nsPerIteration(state, start);
}
BENCHMARK(BM_FrameMemsetBesideTheCycle)->Unit(benchmark::kMicrosecond);

constexpr uint32_t ALL_WINDOWS =
    UPPER_WINDOW_MEAS_EVENT | LOWER_WINDOW_MEAS_EVENT | UPPER_BOTTOM_WINDOW_MEAS_EVENT | LOWER_BOTTOM_WINDOW_MEAS_EVENT;

// A new result in every window (in watts, a different reading each time).
void newResults(int n) {
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) {
        Qzl_Float64 watts = 1e-4 * (1 + (n + w) % 97) / 7.0;
        istateHandle->safeWriteAtomic(istateHandle, IST_final_measurement, &watts, w, QZL_TYPE_F64);
    }
}

// The instrument state at its defaults, as start-up opens it (once).
bool openState() {
    if (istateHandle != nullptr) return true;
    MemoryHandle mm = os_memMgrOpen(nullptr, nullptr, 0, 0);
    if (mm == nullptr) return false;
    Is_Handle is = is_open(mm, &inst_istate);
    if (is == nullptr) return false;
    for (const char* name : {"scumMemoryHandle", "nvramFPHandle", "nvramNonFPHandle", "ramFPHandle", "ramNonFPHandle"})
        if (is->registerHandle(is, name, mm) != hap_OK) return false;
    if (is->start(is) != hap_OK || is->init(is, nullptr, ISV_BY_GROUP) != hap_OK) return false;
    istateHandle = is;
    return true;
}

// The display as start-up makes it, both halves dual numeric, for one run;
// afterwards the other benchmarks' fixture scene is the tree again.
class CycleDisplay {
public:
    CycleDisplay() {
        display = made_ = display_create();
        for (int half : {0, 1}) display_setWindowFormat(half, DUAL_NUMERIC);
        velloch_flushSync();
    }
    ~CycleDisplay() {
        display_deleteWindows(made_);
        delete made_;
        display = nullptr;
        buildFixtureScene(resetDisplay(320, 240));
    }
    CycleDisplay(const CycleDisplay&) = delete;
    CycleDisplay& operator=(const CycleDisplay&) = delete;

private:
    DisplayInst_t* made_;
};

void BM_DisplayCycle(benchmark::State& state) {
    if (!openState()) {
        state.SkipWithError("no instrument state");
        return;
    }
    CycleDisplay cycle;
    int n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        newResults(++n);
        display_processEvents(ALL_WINDOWS);
        display_doTopLevelSummaryUpdate();
        velloch_flushSync();
        benchmark::DoNotOptimize(lcdMemory());
        benchmark::ClobberMemory();
    }
    const double ns = nsPerIteration(state, start);
    if (cycleFrameFillNs > 0) state.counters["frame fills"] = ns / cycleFrameFillNs;
}
BENCHMARK(BM_DisplayCycle)->Unit(benchmark::kMicrosecond);

}  // namespace
