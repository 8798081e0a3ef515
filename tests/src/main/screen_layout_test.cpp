// Every screen a key opens, on the instrument booted in the test's process
// with a kesto head on A and a wexel head on B: each text inside its frame
// or window with one pixel clear, no two texts touching, none half covered
// by a window of its own screen, no sliver of one left beside a pop-up, the
// value boxes of a column in line.  DUO_SCREEN_KEEP names a folder to keep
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
#include "src/display/fonts/dsfonts.h"
#include "src/display/velloch/text.h"
#include "tests/src/main/boot_fixture.h"
#include "tests/src/display/screen_layout.h"

namespace {

class ScreenLayout : public BootFixture {
protected:
    void SetUp() override {
        BootFixture::SetUp();
        std::ofstream(stateDir_ + "/sensors.conf") << "[A]\nhead = kesto\npower = -10\n[B]\nhead = wexel\npower = -10\n";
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
};

// The panel's key codes.
constexpr int TOGGLE = 66, ZOOM = 67, SYSTEM = 68, CHANNEL = 69, TRIGGER = 70, MEAS_SETUP = 71, DISPLAY = 72;
constexpr int BACK = 73, SK1 = 74, SK2 = 75, SK3 = 76, SK4 = 77, PAGE = 78;
constexpr int FREQUENCY = 79, CALIBRATE = 80, DIGIT_5 = 84, SELECT = 95, DOWN = 97, PRESET = 98;

// The time a key is given to take effect on the screen (FPAN and DISP).
constexpr int KEY_TIME = 400;

// Key sequences from the measurement screen, each screen they open
// checked; `away` takes the screen away again (the System menu's back key
// returns to the first menu with the measurement windows).
struct Path {
    const char* name;
    std::vector<int> keys;
    std::vector<int> away = {SYSTEM, BACK};
};

const Path PATHS[] = {
    {"measurement windows", {}},
    {"system", {SYSTEM, PAGE}},
    {"remote interfaces", {SYSTEM, SK1, SK1, BACK, SK2, BACK, SK3, BACK, PAGE, SK1, BACK}},
    {"tables", {SYSTEM, SK2, SK1}},
    {"save", {SYSTEM, SK3, SK1}, {BACK, BACK, SYSTEM, BACK}},
    {"edit name", {SYSTEM, SK3, SK3}, {BACK, BACK, SYSTEM, BACK}},
    {"save and recall", {SYSTEM, SK3, SK1, SK1, SK3, SK2}, {BACK, BACK, SYSTEM, BACK}},
    {"error list", {SYSTEM, SK4}},
    {"service", {SYSTEM, PAGE, SK2, SK2, BACK, SK1, BACK, PAGE}},
    {"usb connection", {SYSTEM, SK1, PAGE, SK2}},
    {"meas config", {TOGGLE, SYSTEM, PAGE, SK4}},
    {"channel", {CHANNEL, SK1, SK2, BACK, SK3, BACK, SK4}},
    {"frequency entry", {CHANNEL, DOWN, DOWN, SELECT, DIGIT_5}, {BACK, BACK, SYSTEM, BACK}},
    {"trigger", {TRIGGER, SK2, BACK, SK3}},
    {"meas setup", {MEAS_SETUP, SK1}},
    {"display", {DISPLAY, SK1, BACK, SK2, BACK, SK3, SK4, BACK, PAGE}},
    {"zoom", {ZOOM, ZOOM, ZOOM}},
    {"triggered channel", {TRIGGER, SK3, SK2, BACK, DISPLAY, SK1, SK4, ZOOM, SK1, BACK, ZOOM, ZOOM}},
    {"frequency key", {FREQUENCY}, {BACK, SYSTEM, BACK}},
    {"calibrate", {CALIBRATE, SK1}},
    {"preset", {PRESET, DOWN}, {BACK, SYSTEM, BACK}},
};

TEST_F(ScreenLayout, EveryScreenAKeyOpensFitsItsTexts) {
    boot();
    kernelAdvance(20000);
    const char* keep = std::getenv("DUO_SCREEN_KEEP");
    for (const Path& p : PATHS) {
        for (size_t i = 0; i <= p.keys.size(); ++i) {
            if (i > 0) {
                panelSimPressKey(p.keys[i - 1]);
                kernelAdvance(KEY_TIME);
            }
            const std::string step = std::string(p.name) + " " + std::to_string(i);
            if (keep != nullptr) lcdSavePng(std::string(keep) + "/" + step + ".png");
            for (const std::string& f : layoutFaults(screenLayout(tagToPtr(fpWindows.rootWindow))))
                ADD_FAILURE() << step << ": " << f;
        }
        for (int k : p.away) {
            panelSimPressKey(k);
            kernelAdvance(KEY_TIME);
        }
    }
}

}  // namespace
