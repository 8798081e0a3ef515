// The input settings screen kept in step from three tasks at once: the
// front panel walks its fields and toggles its channel, the display checks
// its sensor and a parser changes what it shows (filter, counts, range,
// frequency).  Nothing races (the sanitizer's run) and the screen ends on
// the state the parser left.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/kernel.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/screens_lock.h"
#include "src/display/display.h"
#include "src/display/sorrelScreens/input_settings_screen.h"
#include "src/fpanel/fpan_windows.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/support/scoped_global.h"

namespace {

class InputSettingsThreads : public WidgetsOnFramework {};

TEST_F(InputSettingsThreads, KeysSensorChecksAndAParserAtOnce) {
    display_setMeasurement(&calculate, channels);
    ScopedGlobal<DsWindow> window(inputSettingsWindow, createWindow(root, 1, 16, 236, 208));
    channels[CHANNEL_B]->sensor->setType(channels[CHANNEL_B]->sensor, T_SERIES, WEXEL, STD);
    peak(CHANNEL_B);
    writeEnum(IST_inputSettingsChannel, 0);
    InputSettingsParamCollection params;
    params.open();
    auto screen = std::make_unique<InputSettingsScreen>(&params);
    ScopedGlobal<InputSettingsScreen*> instance(inputSettingsScreen, screen.get());
    screen->showScreen();

    struct Run {
        InputSettingsScreen* screen;
        std::atomic<bool> done{false};
        SEM_ID fpanEnded = nullptr, dispEnded = nullptr;
    } run{screen.get()};
    run.fpanEnded = semBCreate(0, SEM_EMPTY);
    run.dispEnded = semBCreate(0, SEM_EMPTY);
    // The front panel: down through the fields, and now and then the
    // channel toggle, each key under the screens lock as its road holds it.
    auto fpan = [](long a, long, long, long, long, long, long, long, long, long) -> int {
        auto* r = reinterpret_cast<Run*>(a);
        for (int i = 0; i < 60; ++i) {
            {
                ScreensLock held;
                if (i % 15 == 14) r->screen->channelToggle().onSelectKeyPress();
                else if (CFormKeyHandler* f = pCurrentFormDisplay) f->onNavDownKeyPress();
            }
            taskDelay(0);
        }
        semGive(r->fpanEnded);
        return 0;
    };
    auto disp = [](long a, long, long, long, long, long, long, long, long, long) -> int {
        auto* r = reinterpret_cast<Run*>(a);
        while (!r->done.load()) {
            r->screen->checkForSensor();
            taskDelay(1);
        }
        semGive(r->dispEnded);
        return 0;
    };
    taskSpawn("tFpanKeys", 100, 0, 40000, fpan, reinterpret_cast<long>(&run));
    taskSpawn("tDispCheck", 110, 0, 40000, disp, reinterpret_cast<long>(&run));
    for (int i = 0; i < 20; ++i) {
        const std::string c = std::to_string(1 + i % 2);
        ask("SENS" + c + ":AVER:COUN:AUTO " + (i % 2 == 0 ? "OFF" : "ON"));
        ask("SENS" + c + ":AVER2:COUN " + std::to_string(1 << (i % 9)));
        ask("SENS" + c + ":POW:AC:RANG:AUTO " + (i % 3 == 0 ? "OFF" : "ON"));
        ask("SENS" + c + ":FREQ " + std::to_string(100 + i) + "MHZ");
    }
    semTake(run.fpanEnded, WAIT_FOREVER);
    run.done.store(true);
    semTake(run.dispEnded, WAIT_FOREVER);
    EXPECT_EQ(ask("SENS2:FREQ?"), "+1.19000000E+008");
    screen->synchronizeParameters();
    EXPECT_EQ(params.channelFrequencyParam.get(2), 119e6) << "the collection reads B's frequency";
    screen->hideScreen();
    screen.reset();
    display_setMeasurement(nullptr, nullptr);
}

}  // namespace
