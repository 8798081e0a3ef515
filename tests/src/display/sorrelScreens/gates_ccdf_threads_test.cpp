// The text gates and small CCDF screens kept in step from two tasks at once:
// a parser changes what they show while the display task draws them and
// (the CCDF screen) writes the table's new results.  Nothing races (the
// sanitizer's run) and no text is ever read torn.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "src/display/sorrelScreens/small_ccdf_screen.h"
#include "src/display/sorrelScreens/text_gates_screen.h"
#include "src/fpanel/fpan_windows.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/support/scoped_global.h"

namespace {

using GatesCcdfThreads = WidgetsOnFramework;

// The display task's side: draws (and refreshes) until told to stop.
struct DisplaySide {
    // Set by the test's thread and polled by the display task, hence atomic; torn is counted up
    // from both sides.
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    SEM_ID ended = nullptr;
    void (*cycle)(DisplaySide*) = nullptr;
    void* screen = nullptr;
    void* params = nullptr;
};

// The struct's address travels as a long argument of taskSpawn, so a long has to be able to hold a
// pointer. The stop flag is looked at before each cycle, and the delay lets other tasks run in
// between.
int displayTask(long a, long, long, long, long, long, long, long, long, long) {
    auto* r = reinterpret_cast<DisplaySide*>(a);
    while (!r->done.load()) {
        r->cycle(r);
        taskDelay(1);
    }
    // The task's last use of the struct: once this is given, the test may let it and the screen
    // go.
    semGive(r->ended);
    return 0;
}

// The cycle and whatever it reads must be set before this call, and the struct has to outlive the
// task. The semaphore is made first, and empty, so that the take in stopDisplay waits for the
// task's give.
void runDisplay(DisplaySide& run) {
    run.ended = semBCreate(0, SEM_EMPTY);
    taskSpawn("tDispDraw", 110, 0, 40000, displayTask, reinterpret_cast<long>(&run));
}

// Returns only after the task has left its loop, so the caller then has the screen to itself.
// Deleting the semaphore before the take would pull it from under the task's give.
void stopDisplay(DisplaySide& run) {
    run.done.store(true);
    semTake(run.ended, WAIT_FOREVER);
    semDelete(run.ended);
}

TEST_F(GatesCcdfThreads, AParserChangesTheGatesWhileTheDisplayDraws) {
    peakBoth();
    ScopedGlobal<DsWindow> window(textualGatesSetupWindow, createWindow(root, 1, 16, 236, 208));
    TextGatesParamCollection params;
    params.open();
    TextGatesSetupScreen screen(&params);
    screen.showScreen();
    DisplaySide run;
    run.screen = &screen;
    run.cycle = [](DisplaySide* r) { static_cast<TextGatesSetupScreen*>(r->screen)->synchronizeScreen(); };
    runDisplay(run);
    // The last round sends 1e-4 * 30 = 3e-3 for SWE3, the length read back at index 2 below.
    for (int i = 0; i < 30; ++i) {
        ask("SENS1:SWE2:OFFS:TIME " + std::to_string(1e-5 * (i + 1)));
        ask("SENS1:SWE3:TIME " + std::to_string(1e-4 * (i + 1)));
    }
    stopDisplay(run);
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_DOUBLE_EQ(readF64(IST_sense_timeGatingLength, 2), 3e-3);
    screen.hideScreen();
}

// The controllers' answers, constant: a torn text is one not among them.
const std::set<std::string> kTexts{"", ": --- ", ": 1.500 dB", ": 20.000 %", ":    12M ", ":     3M "};

TEST_F(GatesCcdfThreads, APointChangedWhileTheTableReportsResults) {
    // The first two answers store their value and then yield true through the comma operator.
    ScopedGlobal<SmallCcdfAnswers> answers(
        smallCcdfAnswers,
        SmallCcdfAnswers{[](CCDFCtrl*, bool, float, float* dB) { return *dB = 1.5f, true; },
                         [](CCDFCtrl*, bool, float, float* pct) { return *pct = 20.0f, true; },
                         [](CCDFCtrl*, bool, resultsTable_t* out) {
                             out->TotalSamples = 12000000;
                             out->sampleCount = 3000000;
                             return true;
                         }});
    ScopedGlobal<DsWindow> window(smallCCDFWindow, createWindow(root, 2, 17, 116, 60));
    SmallCCDFParamCollection params;
    params.open();
    SmallCCDFScreen screen(&params);
    screen.showScreen();
    DisplaySide run;
    run.screen = &screen;
    run.params = &params;
    run.cycle = [](DisplaySide* r) {
        auto* s = static_cast<SmallCCDFScreen*>(r->screen);
        auto* p = static_cast<SmallCCDFParamCollection*>(r->params);
        s->updatescreen(CHANNEL_A);
        s->synchronizeScreen();
        // The task only counts; the test's thread checks the sum once, after the task has stopped.
        for (auto* t : {&p->display_dB_param, &p->display_per_param, &p->display_sample_param,
                        &p->display_elapsed_param})
            if (kTexts.count(t->getString()) == 0) r->torn.fetch_add(1);
    };
    runDisplay(run);
    for (int i = 0; i < 200; ++i) {
        const double point = 0.001 * (i + 1);
        // Even rounds write IST_ccdf_yscalePer and odd ones IST_ccdf_xscaledB: 0.001 goes to the
        // first, 0.002 to the second, and so on up to 0.2.
        is->safeWrite(is, i % 2 ? IST_ccdf_xscaledB : IST_ccdf_yscalePer, &point, CHANNEL_A, QZL_TYPE_F64);
        for (auto* t : {&params.display_dB_param, &params.display_per_param})
            if (kTexts.count(t->getString()) == 0) run.torn.fetch_add(1);
    }
    stopDisplay(run);
    EXPECT_EQ(run.torn.load(), 0);
    // One more update from the test's own thread, so the text checked doesn't depend on how many
    // cycles the task got through.
    screen.updatescreen(CHANNEL_A);
    EXPECT_EQ(params.display_sample_param.text(CHANNEL_A), ":    12M ");
    screen.hideScreen();
}

}  // namespace
