// Showing the input settings screen (hidden again between, each show with
// its flush) beside, in the same run, its window put back and its frames,
// labels and values drawn again with plain display-core calls and one flush
// (counter "x plain draw": the show as a multiple of the plain draw; at
// most 2 wanted).  Only the show and the plain draw are timed, not the
// hides between.  Where the time is too noisy (a loaded machine),
// count_instructions.py counts the same two in instructions under callgrind.
#include <benchmark/benchmark.h>

#include <ctime>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "sorrel/display/display_driver.h"
#include "sorrel/display/display_globals.h"
#include "src/display/sorrelScreens/input_settings_screen.h"
#include "src/fpanel/fpan_windows.h"
#include "src/meas/calculate.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/support/scoped_global.h"

namespace {

class InputSettingsBench : public WidgetsOnFramework {
public:
    void TestBody() override {}
    bool start() {
        SetUp();
        display_setMeasurement(&calculate, channels);
        window.emplace(inputSettingsWindow, createWindow(root, 1, 16, 236, 208));
        setAnchor(inputSettingsWindow, LEFT_TOP);
        params = std::make_unique<InputSettingsParamCollection>();
        params->open();
        screen = std::make_unique<InputSettingsScreen>(params.get());
        instance.emplace(inputSettingsScreen, screen.get());
        screen->showScreen();
        flushSync();
        return isCurrentWindow(screen.get());
    }
    void stop() {
        screen->hideScreen();
        instance.reset();
        screen.reset();
        params.reset();
        display_setMeasurement(nullptr, nullptr);
        window.reset();
        TearDown();
    }
    // The screen's text items with their texts, and its frames.
    struct Text {
        CTextDisplay* item;
        const char* text;
    };
    std::vector<Text> texts() {
        InputSettingsScreen& s = *screen;
        std::vector<CTextDisplay*> all{&s.screenTitle, &s.sensorBoxTitle, &s.channelBoxTitle,
                                       &s.channelStepDetectCheck.label, &s.channelVideoAvgCheck.label};
        for (CTextualObjDisplay* f : std::initializer_list<CTextualObjDisplay*>{
                 &s.sensorModeValue, &s.sensorRangeValue, &s.channelFrequency, &s.channelFilter,
                 &s.channelFilterValue, &s.channelVideoAvgValueEnum, &s.channelVideoBW}) {
            all.push_back(&f->label);
            all.push_back(&f->value);
        }
        std::vector<Text> t;
        for (CTextDisplay* d : all) t.push_back({d, d->getText() != nullptr ? d->getText() : " "});
        return t;
    }
    std::vector<Item> frames() {
        InputSettingsScreen& s = *screen;
        return {s.sensorModeValue.frame.getWindowTag(), s.sensorRangeValue.frame.getWindowTag(),
                s.channelFrequency.frame.getWindowTag(), s.channelFilter.frame.getWindowTag(),
                s.channelFilterValue.frame.getWindowTag(), s.channelVideoAvgValueEnum.frame.getWindowTag(),
                s.channelVideoBW.frame.getWindowTag(), s.channelStepDetectCheck.checkBox.getWindowTag(),
                s.channelVideoAvgCheck.checkBox.getWindowTag()};
    }
    DsWindow rootWindow() const { return root; }
    std::optional<ScopedGlobal<DsWindow>> window;
    std::unique_ptr<InputSettingsParamCollection> params;
    std::unique_ptr<InputSettingsScreen> screen;
    std::optional<ScopedGlobal<InputSettingsScreen*>> instance;
};

double cpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

double plainNs = 0;

// The two timed parts, each a function of its own that is never inlined, so
// that callgrind can count them by name (count_instructions.py).
[[gnu::noinline]] void plainDrawOnce(DsWindow plain, const std::vector<InputSettingsBench::Text>& texts,
                                     const std::vector<Item>& frames, const Item (&lines)[2],
                                     std::vector<Item>& items) {
    DisplayDriver& d = widgetDisplay();
    d.show(plain);
    d.raise(plain);
    d.background(plain, PEN_LIGHT_GREY);
    for (Item f : frames) d.background(f, PEN_WHITE);
    for (Item l : lines) d.pen(l, PEN_GREY);
    for (size_t i = 0; i < texts.size(); ++i) {
        CTextDisplay& t = *texts[i].item;
        d.destroyObject(items[i]);
        items[i] = d.drawTextFont(plain, t.getX(), t.getY(), texts[i].text, LEFT_TOP, t.getObjAnchor(), t.getFont());
        d.background(items[i], PEN_LIGHT_GREY);
        d.pen(items[i], t.getTextColor());
    }
    flushSync();
}

[[gnu::noinline]] void showOnce(InputSettingsScreen& screen) {
    screen.showScreen();
    flushSync();
}

void BM_PlainDrawOfTheScreen(benchmark::State& state) {
    InputSettingsBench bench;
    if (!bench.start()) {
        state.SkipWithError("the screen did not come up");
        return;
    }
    const std::vector<InputSettingsBench::Text> texts = bench.texts();
    const std::vector<Item> frames = bench.frames();
    const Item lines[] = {bench.screen->sensorBoxLines, bench.screen->channelBoxLines};
    // The texts drawn anew in a window of the screen's place, as the widgets
    // draw theirs: each item made again with its font and pens.
    bench.screen->hideScreen();
    const DsWindow plain = createWindow(bench.rootWindow(), 1, 16, 236, 208);
    setAnchor(plain, LEFT_TOP);
    std::vector<Item> items(texts.size(), 0);
    double ns = 0;
    for (auto _ : state) {
        widgetDisplay().hide(plain);
        flushSync();
        const double start = cpuNs();
        plainDrawOnce(plain, texts, frames, lines, items);
        ns += cpuNs() - start;
    }
    plainNs = state.iterations() > 0 ? ns / double(state.iterations()) : 0;
    bench.stop();
}

void BM_ShowInputSettings(benchmark::State& state) {
    InputSettingsBench bench;
    if (!bench.start()) {
        state.SkipWithError("the screen did not come up");
        return;
    }
    double ns = 0;
    for (auto _ : state) {
        bench.screen->hideScreen();
        flushSync();
        const double start = cpuNs();
        showOnce(*bench.screen);
        ns += cpuNs() - start;
    }
    if (plainNs > 0 && state.iterations() > 0) state.counters["x plain draw"] = ns / double(state.iterations()) / plainNs;
    bench.stop();
}

BENCHMARK(BM_PlainDrawOfTheScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowInputSettings)->Unit(benchmark::kMicrosecond);

}  // namespace
