// Every screen a key opens, on the instrument booted in the test's process
// with the heads each test plugs in (a kesto head on A and a wexel head on
// B; a wexel head on a pulse train for the trace windows and the peak
// channel's set-up screens; a dorrit head for the CCDF windows): each text inside its frame or window with one pixel
// clear, no two texts touching, none half covered by a window of its own
// screen or the soft keys, no sliver of one left beside a pop-up or a
// choice list, the value boxes of a column in line; each path left by the
// screens' own back keys, after which the measurement windows and the
// channel summary are back.  DUO_SCREEN_KEEP names a folder to keep
// each screen in as PNG for a person to look at.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dap_board.h"
#include "platform/factory_identity.h"
#include "platform/lcd.h"
#include "platform/sensor_inputs.h"
#include "platform/usb/usb_host_board.h"
#include "platform/usbdev/sx2_chip.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/popup_enum_display.h"
#include "src/display/fonts/dsfonts.h"
#include "src/display/popupmgr.h"
#include "src/display/velloch/text.h"
#include "tests/src/main/boot_fixture.h"
#include "tests/src/display/screen_layout.h"

namespace {

// The panel's key codes.
constexpr int TOGGLE = 66, ZOOM = 67, SYSTEM = 68, CHANNEL = 69, TRIGGER = 70, MEAS_SETUP = 71, DISPLAY = 72;
constexpr int BACK = 73, SK1 = 74, SK2 = 75, SK3 = 76, SK4 = 77, PAGE = 78;
constexpr int FREQUENCY = 79, CALIBRATE = 80, DIGIT_5 = 84, SELECT = 95, DOWN = 97, PRESET = 98;

// The time a key is given to take effect on the screen (FPAN and DISP).
constexpr int KEY_TIME = 400;

// Key sequences from the measurement screen, each screen they open
// checked; `away` leaves the screens again as a user does, by the back key
// of each screen in turn, after which the measurement windows and the
// channel summary beside them are back.
struct Path {
    const char* name;
    std::vector<int> keys;
    std::vector<int> away = {BACK};
};

class ScreenLayout : public BootFixture {
protected:
    void SetUp() override {
        BootFixture::SetUp();
        // The serial number the boot code leaves a fresh meter with.
        FactoryIdentity identity;
        std::string why;
        ASSERT_TRUE(factoryIdentityRead(&identity, &why)) << why;
        factoryIdentityWrite(boardEeprom(), identity);
        dapBoardsInstall(2);
        sx2ChipInstall();
        sensorInputsInstall(true);
        usbHostBoardInstall();
    }
    void TearDown() override {
        sensorInputsRemove();
        sx2ChipRemove();
        dapBoardsRemove();
        BootFixture::TearDown();
    }

    // The screen's layout, with the choice list a form has open over its
    // fields as a pop-up, and the soft keys and status lines beside every
    // screen.
    static ScreenLayoutModel shownLayout() {
        std::vector<const DsNode*> popUps;
        if (const auto* list = dynamic_cast<const CVellochPopupEnumObjDialog*>(pCurrentEnumPopup.get());
            list != nullptr && list->getDialogBox() != 0)
            popUps.push_back(tagToPtr(list->getDialogBox()));
        std::vector<const DsNode*> fixed;
        for (DsWindow w : {fpWindows.softkeysWindow, fpWindows.summaryWindow, fpWindows.statusWindow,
                           fpWindows.statusWindowBottom, fpWindows.statusWindowSideTop, fpWindows.statusWindowSideBottom})
            if (w != 0) fixed.push_back(tagToPtr(w));
        return screenLayout(tagToPtr(fpWindows.rootWindow), popUps, fixed);
    }

    // Boots with `sensors` as the state folder's sensors.conf, gives the
    // heads time to come and checks every screen of each path.
    template <size_t N>
    void checkPaths(const char* sensors, const Path (&paths)[N]) {
        std::ofstream(stateDir_ + "/sensors.conf") << sensors;
        boot();
        kernelAdvance(20000);
        const char* keep = std::getenv("DUO_SCREEN_KEEP");
        for (const Path& p : paths) {
            for (size_t i = 0; i <= p.keys.size(); ++i) {
                if (i > 0) {
                    panelSimPressKey(p.keys[i - 1]);
                    kernelAdvance(KEY_TIME);
                }
                const std::string step = std::string(p.name) + " " + std::to_string(i);
                if (keep != nullptr) lcdSavePng(std::string(keep) + "/" + step + ".png");
                for (const std::string& f : layoutFaults(shownLayout()))
                    ADD_FAILURE() << step << ": " << f;
            }
            for (int k : p.away) {
                panelSimPressKey(k);
                kernelAdvance(KEY_TIME);
            }
            expectMeasurementScreen(p.name);
        }
    }

    // The first menu, no pop-up or choice list, the measurement windows and
    // the channel summary in the soft keys' place.
    static void expectMeasurementScreen(const char* path) {
        EXPECT_EQ(menuHandle->getMenu(menuHandle), MENU_initial_menu) << path << ": the first menu";
        EXPECT_EQ(popUpMgr->getActivePopUp(popUpMgr), nullptr) << path << ": a pop-up left";
        EXPECT_EQ(pCurrentEnumPopup, nullptr) << path << ": a choice list left";
        EXPECT_TRUE(fpWindows.measWindowsVisible) << path << ": the measurement windows";
        EXPECT_TRUE(shownNode(tagToPtr(fpWindows.summaryWindow))) << path << ": the channel summary";
        EXPECT_FALSE(shownNode(tagToPtr(fpWindows.softkeysWindow))) << path << ": the soft keys";
    }
};

const Path PATHS[] = {
    {"measurement windows", {}, {}},
    {"system", {SYSTEM, PAGE}},
    {"remote interfaces", {SYSTEM, SK1, SK1, BACK, SK2, BACK, SK3, BACK, PAGE, SK1, BACK}, {BACK, BACK}},
    {"tables", {SYSTEM, SK2, SK1}, {BACK, BACK, BACK}},
    {"save", {SYSTEM, SK3, SK1}, {BACK, BACK, BACK}},
    {"edit name", {SYSTEM, SK3, SK3}, {BACK, BACK, BACK}},
    {"save and recall", {SYSTEM, SK3, SK1, SK1, SK3, SK2}, {BACK, BACK, BACK}},
    {"error list", {SYSTEM, SK4}, {BACK, BACK}},
    {"service", {SYSTEM, PAGE, SK2, SK2, BACK, SK1, BACK, PAGE}, {BACK, BACK}},
    {"usb connection", {SYSTEM, SK1, PAGE, SK2}, {BACK, BACK, BACK}},
    {"meas config", {TOGGLE, SYSTEM, PAGE, SK4}},
    {"channel", {CHANNEL, SK1, SK2, BACK, SK3, BACK, SK4}, {BACK, BACK}},
    {"frequency entry", {CHANNEL, DOWN, DOWN, SELECT, DIGIT_5}, {BACK, BACK}},
    {"trigger", {TRIGGER, SK2, BACK, SK3}, {BACK, BACK}},
    {"meas setup", {MEAS_SETUP, SK1}},
    {"display", {DISPLAY, SK1, BACK, SK2, BACK, SK3, SK4, BACK, PAGE}, {}},
    {"zoom", {ZOOM, ZOOM, ZOOM}, {}},
    {"triggered channel", {TRIGGER, SK3, SK2, BACK, DISPLAY, SK1, SK4, ZOOM, SK1, BACK, ZOOM, ZOOM}, {}},
    {"frequency key", {FREQUENCY}, {}},
    {"calibrate", {CALIBRATE, SK1}, {BACK, BACK}},
    {"preset", {PRESET, DOWN}},
    {"cal tables", {SYSTEM, SK2, SK1, SK1, DOWN, DOWN, SK1, DOWN, DOWN, SELECT},
     {BACK, BACK, BACK, BACK, BACK, BACK}},
};

TEST_F(ScreenLayout, EveryScreenAKeyOpensFitsItsTexts) {
    checkPaths("[A]\nhead = kesto\npower = -10\n[B]\nhead = wexel\npower = -10\n", PATHS);
}

// A wexel head on a pulse train on A, which a trigger gives the trace
// windows.
constexpr const char* WEXEL_PULSE_A =
    "[A]\nhead = wexel\npower = 0\nfrequency = 1e9\npulse_period = 1e-3\npulse_width = 1e-4\n";

// The channel's continuous trigger and the trace display type, then the
// Gate Ctrl window (its gate, marker and trigger delay keys and entry) and
// the Trace Ctrl window from it (its form walked, an entry, the auto scale).
const Path GATE_CTRL_PATHS[] = {
    {"trigger", {TRIGGER, SK2, SK2}},
    {"trace", {DISPLAY, SK1, SK4}},
    {"gate ctrl", {ZOOM, SK1, SK2, SK3, BACK, SK2, SK4, DOWN, DOWN, DOWN, SELECT, BACK, SK2, SK4}},
};

TEST_F(ScreenLayout, EveryGateCtrlScreenAKeyOpensFitsItsTexts) { checkPaths(WEXEL_PULSE_A, GATE_CTRL_PATHS); }

// The full-screen trace, auto scaled in the Trace Ctrl window, and its keys;
// a boot of its own, as a trace shown costs several times the simulated
// time of the other screens.
const Path FULL_TRACE_PATHS[] = {
    {"trigger", {TRIGGER, SK2, SK2}},
    {"trace", {DISPLAY, SK1, SK4}},
    {"full trace", {ZOOM, SK4, SK2, SK4, ZOOM, SK1, SK2, SK3, SK4, PAGE}, {BACK, BACK}},
};

TEST_F(ScreenLayout, EveryFullTraceScreenAKeyOpensFitsItsTexts) { checkPaths(WEXEL_PULSE_A, FULL_TRACE_PATHS); }

// The channel's mode list, the peak channel's Trace Setup and Gate Setup
// screens and the Meas Config screen, with an entry each.
const Path PEAK_SETUP_PATHS[] = {
    {"channel mode", {CHANNEL, SELECT, DOWN, DOWN, SELECT, DOWN, SELECT, SELECT}},
    {"trace setup", {CHANNEL, SK3, DOWN, SELECT, BACK, DOWN, DOWN, SELECT}, {BACK, BACK, BACK}},
    {"gates setup", {CHANNEL, SK2, DOWN, SELECT}, {BACK, BACK, BACK}},
    {"meas config", {SYSTEM, PAGE, SK4, DOWN, DOWN, SELECT}, {BACK, BACK, BACK}},
};

TEST_F(ScreenLayout, EveryPeakSetupScreenAKeyOpensFitsItsTexts) { checkPaths(WEXEL_PULSE_A, PEAK_SETUP_PATHS); }

// With a dorrit head running free on A, which gives the CCDF windows: the
// table windowed, expanded and full screen, the trace's marker window with
// its keys and the full-screen graph with its keys.
const Path CCDF_PATHS[] = {
    {"ccdf table", {DISPLAY, SK1, PAGE, SK1, ZOOM, ZOOM, ZOOM}},
    {"ccdf trace", {DISPLAY, SK1, PAGE, SK2, ZOOM, SK1, SK2, SK3, SK4, PAGE, ZOOM, SK1, SK2, SK3, SK4},
     {BACK, BACK, BACK}},
};

TEST_F(ScreenLayout, EveryCcdfScreenAKeyOpensFitsItsTexts) {
    checkPaths("[A]\nhead = dorrit\npower = 0\nfrequency = 1e9\n", CCDF_PATHS);
}

}  // namespace
