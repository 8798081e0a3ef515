// The display's backlight against the model of the panel's processor: the
// intensities it sends, the brightness keys, the timed mode on battery with
// the battery monitor counting the minutes, mains power and the power-down
// notice.
#include <string>
#include <vector>

#include "platform/motherboard.h"
#include "platform/panel_sim.h"
#include "src/display/backlight.h"
#include "src/display/display.h"
#include "src/fpanel/fp2proc.h"
#include "src/fpanel/keyboard/fpanelDrv.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardBatteryCtrl.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/src/scpi/panel_display.h"
#include "tests/src/scpi/service_boards.h"
#include "tests/support/popup_requests.h"

namespace {

// Sets intensities, key events, idle minutes and power conditions on the display, then checks the
// duty cycle and lit state that reached the simulated panel. panel() lets the kernel run until
// idle before it reads, because the lines to the panel are taken by tasks. Each test starts on
// battery, since mains power lights the backlight whatever its mode.
constexpr int BACKLIGHT_KEY_PRESS = 165, BACKLIGHT_PRESET_KEY = 0x62;

class PanelBacklight : public Connection {
protected:
    void installBoards() override {
        fpanelDrv_delete();   // one an earlier test's hardware made holds that kernel's objects
        serviceBoardsInstall();
        panelSimStart();
    }
    void removeBoards() override {
        // The driver goes before the boards it was made on.
        fpanelDrv_delete();
        serviceBoardsRemove();
    }
    void SetUp() override {
        Connection::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the set-up would go on with missing objects.
        if (HasFatalFailure()) return;
        ASSERT_NE(battery, nullptr);
        se->registerHandle(se, "hwManager", hwManager);
        panelDisplayCreate(heap);
        display->keyboard->enable(display->keyboard);         // as start-up does
        display->keyboard->enablePreset(display->keyboard);
        ensurePopUpManager();
        mains(false);
        display_initBacklight(display);
        kernelRunUntilIdle();
    }
    void TearDown() override {
        panelDisplayDelete();
        Connection::TearDown();
    }
    static void mains(bool on) {
        // The present conditions are read first so that only the mains flag changes. checkStatus()
        // then makes the battery monitor take the change at once.
        MbConditions c = motherboardConditions();
        c.ac = on;
        motherboardSetConditions(c);
        battery->checkStatus();
    }
    // What the panel's processor was last told, once it has taken the lines.
    static PanelSimView panel() {
        kernelRunUntilIdle();
        return panelSimView();
    }
    static std::vector<int> stored() { return keysStored(); }
};

TEST_F(PanelBacklight, IntensitiesOutsideFifteenToAHundredAreRefused) {
    struct Case {
        int level;
        bool accepted;
    };
    const Case cases[] = {{14, false}, {101, false}, {15, true}, {100, true}};
    for (const Case& c : cases) {
        // Starting each case from 50 makes a refusal visible: after 14 or 101 both the panel and
        // the getter must still say 50.
        display->backlightIntensitySet(display, 50);
        EXPECT_EQ(display->backlightIntensitySet(display, uint8_t(c.level)), c.accepted) << c.level;
        EXPECT_EQ(panel().dutyCycle, c.accepted ? c.level : 50) << c.level;
        EXPECT_EQ(display->backlightIntensityGet(display), c.accepted ? c.level : 50) << c.level;
    }
}

TEST_F(PanelBacklight, BrightnessKeysStepOneOrFiveWhileRepeatingAndStopAtTheEnds) {
    struct Case {
        int from;
        bool up, repeat;
        int to;
    };
    // A repeating key steps by five but is held at the limits: 98 + 5 would be 103 and gives 100,
    // and 17 - 5 would be 12 and gives 15.
    const Case cases[] = {
        {98, true, true, 100}, {98, true, false, 99}, {100, true, false, 100},
        {17, false, true, 15}, {17, false, false, 16}, {15, false, true, 15},
    };
    for (const Case& c : cases) {
        display->backlightIntensitySet(display, uint8_t(c.from));
        display->keyboard->autoRepeat = c.repeat;
        c.up ? display->backlightUp(display) : display->backlightDown(display);
        EXPECT_EQ(panel().dutyCycle, c.to) << c.from << (c.up ? " up" : " down");
    }
}

// Ten minutes without a key, as the battery monitor counts them, darken the
// timed backlight; the next key lights it and goes no further.
TEST_F(PanelBacklight, TimedModeOnBatteryGoesDarkAndTheWakingKeyIsDropped) {
    ask("SERV:BACK:MODE 2");
    EXPECT_TRUE(panel().backlight);
    for (int minute = 1; minute <= 10; ++minute) {
        // The counter is set by hand in place of the battery monitor, and backlightUpdate() acts
        // on it. Minutes 1 to 9 stay lit and minute 10 goes dark.
        display->mins_since_key_pressed = uint8_t(minute);
        display->backlightUpdate(display);
        EXPECT_EQ(panel().backlight, minute < 10) << minute;
    }
    // This key lights the panel and resets the minute count, but never reaches the keyboard
    // stream.
    fpanelDrvKeyEvent(BACKLIGHT_KEY_PRESS, BACKLIGHT_PRESET_KEY);
    EXPECT_TRUE(panel().backlight);
    EXPECT_EQ(display->mins_since_key_pressed, 0);
    EXPECT_TRUE(stored().empty());
    // The same key is stored now that the panel is lit, which shows that the first was dropped for
    // waking it and not for its code.
    fpanelDrvKeyEvent(BACKLIGHT_KEY_PRESS, BACKLIGHT_PRESET_KEY);
    EXPECT_EQ(stored(), std::vector<int>{BACKLIGHT_PRESET_KEY});
    EXPECT_TRUE(errors().empty());
}

TEST_F(PanelBacklight, OnMainsTheBacklightIsLitInEveryMode) {
    mains(true);
    for (backlight_mode_t mode : {BACKLIGHT_ON, BACKLIGHT_OFF, BACKLIGHT_TIMED}) {
        display->backlightMode = mode;
        // Ten idle minutes would darken the timed mode on battery, so this is the hardest case for
        // mains power to override.
        display->mins_since_key_pressed = 10;
        // backlightIsOn() gives the decision, and the panel shows that backlightUpdate() passed it
        // on.
        EXPECT_TRUE(display->backlightIsOn(display)) << mode;
        display->backlightUpdate(display);
        EXPECT_TRUE(panel().backlight) << mode;
    }
}

TEST_F(PanelBacklight, ThePowerDownNoticeKeepsItLit) {
    ask("SERV:BACK:MODE 1");
    // The panel is first shown to be dark, so the light after the request can only come from the
    // notice.
    display->backlightUpdate(display);
    EXPECT_FALSE(panel().backlight);
    ShutdownDispRequest();
    EXPECT_TRUE(panel().backlight);
    EXPECT_EQ(menuHandle->getMenu(menuHandle), MENU_batteryShutdownMenu);
    EXPECT_EQ(takePopUpShows(), std::vector<std::string>{"popup 7  Powering down \nin 30 seconds ..."});
}

}  // namespace
