// The graphical screens as task FPAN makes them, on the instrument's control
// table and the display start-up makes: the LCD controller on, the fonts
// installed, the widgets drawing on the display, FPAN's windows, the
// coupling handed to the front-panel groups, the menu actions reaching the
// widgets' focus, and every screen and model made through the makers
// start-up hands FPAN.  Keys go in through the engine's key loop.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display_hal.h"
#include "platform/lcd.h"
#include "sorrel/basic/qzl_base_obj.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/panel_focus.h"
#include "src/display/lcd_driver.h"
#include "src/display/sorrelScreens/gate_control_screen.h"
#include "src/display/sorrelScreens/graphical_screens.h"
#include "src/display/sorrelScreens/sample_graphs.h"
#include "src/display/sorrelScreens/string_edit_screen.h"
#include "src/display/sorrelScreens/trace_control_screen.h"
#include "src/display/sorrelScreens/trigger_control_screen.h"
#include "src/display/velloch/display.h"
#include "src/display/widget_driver.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/fpan_windows.h"
#include "src/fpanel/screen_focus.h"
#include "tests/src/display/display_fixture.h"
#include "tests/src/display/made_display.h"
#include "tests/src/scpi/channels_fixture.h"
#include "tests/support/key_stream.h"
#include "tests/support/popup_requests.h"
#include "tests/support/source_dir.h"

inline constexpr LEX_CHAR kKey0 = 73, kKey1 = 74, kKey2 = 75, kKey3 = 76, kKey4 = 77, kKey5 = 78;
inline constexpr LEX_CHAR UP = 93, LEFT = 94, SELECT = 95, RIGHT = 96, DOWN = 97;

// A text item's characters, pen and background.
struct ShownText {
    std::string text;
    PenId pen, background;
    bool operator==(const ShownText&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const ShownText& s) {
    return o << '"' << s.text << "\" pen " << s.pen << " on " << s.background;
}

class GraphicalScreens : public ChannelsAB {
protected:
    void SetUp() override {
        dispHalReset();
        display_driver = &lcdc_driver;   // before the display is made on it
        ASSERT_EQ(InitGraphicsController(0), 0);
        ChannelsAB::SetUp();
        if (HasFatalFailure()) return;
        ensurePopUpManager();
        fp2Handle->instPresetInitialize(fp2Handle);
        made = std::make_unique<MadeDisplay>();
        fonts.emplace();
        setDisplayDriver(&widgetDisplayDriver());
        fp2_services.istateCoupling = doIstateCoupling;
        fpan_createWindows(fpWindows.rootWindow);
        screenFocus = &widgetScreenFocus();
        graphicalScreens_install();
        fpan_createScreens();
        clearCurrent();
    }
    void TearDown() override {
        clearCurrent();
        for (SampleScreen** s : {&testNameScreen, &sorrelGraph, &fullWidthTrace, &gateControlForm, &traceControlForm,
                                 &triggerControlForm}) {
            delete *s;
            *s = nullptr;
        }
        for (ScreenParams** m : {&fwTraceParams, &gateParameters, &traceParameters, &triggerParameters}) {
            delete *m;
            *m = nullptr;
        }
        forgetMade<IStringEditScreen, ISampleGraph, IFullWidthTraceParams, IFullWidthSampleGraph, IGateParams,
                   IGateControlScreen, ITraceParams, ITraceControlScreen, ITriggerParams, ITriggerControlScreen>();
        screenFocus = nullptr;
        fp2_services.istateCoupling = nullptr;
        setDisplayDriver(nullptr);
        fonts.reset();
        made.reset();
        ChannelsAB::TearDown();
        dispHalReset();
    }
    template <class... Made>
    static void forgetMade() {
        (FpanMade<Made>::forget(), ...);
    }
    static void clearCurrent() {
        pCurrentWindow = nullptr;
        pCurrentFormDisplay = nullptr;
        pCurrentEnumPopup = nullptr;
        pCurrentEventHandler = nullptr;
    }

    void press(std::initializer_list<LEX_CHAR> codes) {
        EXPECT_EQ(fp2Handle->parseInput(fp2Handle, keys.with(codes)), hap_EOF);
    }
    const Fp2_MenuData* top() { return menuHandle->getMenu(menuHandle); }
    // The active function the knob and keypad edit now.
    Fp2_AFPtr keypadAF() { return afHandle->getAFPtr(afHandle, 1); }

    static TriggerControlScreen& triggerScreen() { return *dynamic_cast<TriggerControlScreen*>(triggerControlForm); }
    static TraceControlScreen& traceScreen() { return *dynamic_cast<TraceControlScreen*>(traceControlForm); }
    static GateControlScreen& gateScreen() { return *dynamic_cast<GateControlScreen*>(gateControlForm); }
    static TriggerParams& triggerModel() { return *dynamic_cast<TriggerParams*>(triggerParameters); }
    static gateParams& gateModel() { return *dynamic_cast<gateParams*>(gateParameters); }

    // The working system shown by its key, on the gate control screen.
    void showWorkingSystem() {
        menuHandle->menu(menuHandle, MENU_sorrelTraceExamples);
        press({kKey3});
        ASSERT_EQ(top(), MENU_traceSystem);
    }
    void showTriggerScreen() {
        showWorkingSystem();
        press({kKey5});
    }
    void showTraceScreen() {
        showWorkingSystem();
        press({kKey4});
    }

    // The screen as a PNG, kept in the test's temporary folder under `name`
    // for a person to look at, and its pens as Pillow reads them.
    std::vector<uint8_t> screenPens(const std::string& name) {
        flushSync();
        std::vector<uint8_t> png;
        EXPECT_TRUE(lcdSnapshotPng(png));
        const std::string file = ::testing::TempDir() + name + "_" + std::to_string(::getpid()) + ".png";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
        const std::string command =
            "/usr/bin/python3 " + sourceDir() + "/tests/src/display/widgets/screen_pens.py " + file;
        std::vector<uint8_t> pens;
        FILE* p = ::popen(command.c_str(), "r");
        if (p == nullptr) return pens;
        uint8_t buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) pens.insert(pens.end(), buf, buf + n);
        EXPECT_EQ(::pclose(p), 0);
        EXPECT_EQ(pens.size(), 320u * 240u);
        return pens;
    }

    static ShownText shown(const CTextDisplay& t) {
        const Item i = const_cast<CTextDisplay&>(t).getTextTag();
        return {itemText(i), queryPen(i), queryBackground(i)};
    }

    KeyStream keys;
    std::unique_ptr<MadeDisplay> made;
    std::optional<InstalledFonts> fonts;
};

