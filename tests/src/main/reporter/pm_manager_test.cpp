// The power manager on the virtual clock: what each battery, temperature and
// fan event records, shows and switches off, and when.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/motherboard.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "qzl/core/semeval.h"
#include "tests/support/call_trace.h"
#include "src/display/display.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/lan/lan_manager.h"
#include "src/main/main.h"
#include "src/main/pm_manager.h"
#include "src/qzl/qzl_manager.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/support/keep_hardware.h"
#include "tests/support/os_layers.h"
#include "tests/support/popup_requests.h"
#include "tests/support/temp_dir.h"

namespace {

// The task entry spawned in raise() is a lambda without captures, because taskSpawn takes a plain
// function; the notifier and the event therefore reach it through these two variables. raise()
// lets the task run before it returns, so the next call can't overwrite a pair that has not been
// read yet.
NotifierBase* raiser = nullptr;
uint32_t raised = 0;

// Each test gets its own hardware model, framework and power manager on a virtual clock. A test
// sets the bypass, raises an event, reads the recorded reason at once, then steps the clock to the
// tick before a deadline and over it. The clock runs at 100 ticks a second, so the thirty seconds
// before power-off are 3000 ticks.
class PowerManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        stateDir_ = makeTempDir("duo-power");
        hostSetStateDir(stateDir_);
        SetV1PrintfLogThresholdLevel(logLevelFatal);
        kernelInit(KernelClock::Virtual);
        motherboardInstall();
        lanManager = nullptr;
        display = nullptr;
        HardwareInit();
        // A failure here ends only SetUp; gtest then skips the test body but still runs TearDown,
        // with pm and mb still null.
        ASSERT_TRUE(QzlInit());
        pm = new PMManager;
        keptObjects().push_back(pm);
        mb = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
        // Drops the milestones recorded while the objects were built, so that a later empty trace
        // speaks for the event alone.
        callTrace_take();
    }
    void TearDown() override {
        // The power manager lives as long as the firmware; a power-down may
        // still wait in its monitor task.
        delete qzlManager;
        motherboardRemove();
        kernelShutdown();
        resetOsLayers();
        keepHardware();
        keptObjects().push_back(display);
        // These globals outlive the fixture, and the manager has just been deleted; clearing them
        // keeps the next test from starting with stale pointers.
        qzlManager = nullptr;
        istateHandle = nullptr;
        semevalHandle = nullptr;
        menuHandle = nullptr;
        os_nvRamWindowClose();
        std::filesystem::remove_all(stateDir_);
    }

    // The ASSERT leaves only this helper: a failed write marks the test as failed, but its body
    // runs on.
    void setBypass(bool on) {
        Qzl_Boolean b = on;
        ASSERT_EQ(istateHandle->safeWrite(istateHandle, IST_false_shutDown_bypass, &b, 0, QZL_TYPE_BOOLEAN), hap_OK);
    }
    Qzl_UInt16 shutdownEvent() {
        // The start value differs from 0, which the tests read as "no event recorded", so a read
        // that delivers nothing can't pass for that.
        Qzl_UInt16 v = 0xFFFF;
        istateHandle->safeRead(istateHandle, IST_record_shutdown_event, &v, 0, QZL_TYPE_U16);
        return v;
    }
    // Raises the event in a monitor task of its own, as the monitors do.
    void raise(NotifierBase* notifier, uint32_t event) {
        raiser = notifier;
        raised = event;
        // Taken before the task is spawned, so that tickGet() - start_ counts from the event
        // itself.
        start_ = tickGet();
        ASSERT_NE(taskSpawn("tMonitor", 100, 0, 8000, [](long, long, long, long, long, long, long, long, long, long) {
                      raiser->notify(raised);
                      return 0;
                  }),
                  ERROR);
        // Lets the monitor task run until it ends or waits, without moving the clock. The recorded
        // reason can therefore be checked right after raise(), and the ticks given to after() add
        // up exactly.
        kernelRunUntilIdle();
    }
    // The milestones so far, each with the ticks since the event.
    std::vector<std::string> after(uint32_t ticks) {
        // Taking the trace also empties it, so each call returns just what came since the last
        // take. Many tests ignore the result and use the call only to move time on.
        kernelAdvance(ticks);
        return callTrace_take();
    }
    // The motherboard saw its power-off bit written.
    bool off() const { return motherboardPowerOffs() > 0; }
    // The power-down notice came since the last look: its softkey menu shows
    // (put back to the initial menu for the next look).
    bool notice() {
        // Looking changes the menu: a second call straight after a true one returns false. Keep
        // the result if it is needed twice.
        const bool shown = menuHandle->getMenu(menuHandle) == MENU_batteryShutdownMenu;
        menuHandle->menu(menuHandle, MENU_initial_menu);
        return shown;
    }

    std::string stateDir_;
    PMManager* pm = nullptr;
    MotherboardAssembly* mb = nullptr;
    uint32_t start_ = 0;
};

// An empty battery gets its notice at once, without the two minutes the temperature events allow.
// The unit is still on after 2999 ticks and off at tick 3000.
TEST_F(PowerManagerTest, EmptyBatteryShutsDownAfterThirtySeconds) {
    setBypass(false);
    raise(battery, batteryEvents->EVENT_BATT_EMPTY);
    EXPECT_EQ(shutdownEvent(), SHUTDOWN_BATT_EMPTY);
    EXPECT_TRUE(notice());
    after(2999);
    EXPECT_FALSE(off());
    after(1);
    EXPECT_TRUE(off());
}

TEST_F(PowerManagerTest, FanFailureWithTheBypassOnlyRecords) {
    setBypass(true);
    raise(temperature, temperatureEvents->EVENT_FAN_FAILED);
    EXPECT_EQ(shutdownEvent(), SHUTDOWN_FAN_FAILED);
    // 20000 ticks reach well past the 15500 that the whole fan sequence takes without the bypass,
    // so a shutdown that was merely delayed would show here.
    EXPECT_TRUE(after(20000).empty());
    EXPECT_FALSE(off());
}

// Counted from the event, the message shows at tick 0 and is cleared at 500, the power-down notice
// comes at 12500 and the power goes off at 15500.
TEST_F(PowerManagerTest, FanFailureShowsTheMessageThenPowersOffTwoAndAHalfMinutesLater) {
    ensurePopUpManager();
    setBypass(false);
    raise(temperature, temperatureEvents->EVENT_FAN_FAILED);
    EXPECT_EQ(shutdownEvent(), SHUTDOWN_FAN_FAILED);
    EXPECT_TRUE(callTrace_take().empty());
    EXPECT_EQ(takePopUpShows(),
              std::vector<std::string>{"popup 7 Fan has failed. Unit will\nbe powered down after\n2 minutes."});
    after(499);
    after(1);
    EXPECT_EQ(takePopUpRequests(), std::vector<std::string>{"clear"});
    after(11999);
    EXPECT_FALSE(notice());
    after(1);
    EXPECT_TRUE(notice());
    after(2999);
    EXPECT_FALSE(off());
    after(1);
    EXPECT_TRUE(off());
    // 500 for the message, 12000 until the notice and 3000 until power-off make 15500. The sum
    // holds only because raise() itself uses no ticks.
    EXPECT_EQ(tickGet() - start_, 15500u);
}

TEST_F(PowerManagerTest, RecordedReasonsWithTheBypass) {
    setBypass(true);
    const struct {
        NotifierBase* notifier;
        uint32_t event;
        Qzl_UInt16 reason;
    } cases[] = {
        {battery, batteryEvents->EVENT_BATT_OVER_TEMP, SHUTDOWN_BATT_OVER_TEMP},
        {battery, batteryEvents->EVENT_BATT_EMPTY, SHUTDOWN_BATT_EMPTY},
        {temperature, temperatureEvents->EVENT_FAN_FAILED, SHUTDOWN_FAN_FAILED},
        {temperature, temperatureEvents->EVENT_OVER_TEMP, SHUTDOWN_OVER_TEMP},
    };
    // The cases share one instrument, so each event must replace the reason left by the one before
    // it. The checks after the loop then cover shutdowns started by any of the four.
    for (const auto& c : cases) {
        raise(c.notifier, c.event);
        EXPECT_EQ(shutdownEvent(), c.reason);
    }
    EXPECT_TRUE(after(20000).empty());
    EXPECT_FALSE(notice());
    EXPECT_FALSE(off());
}

// The bypass is off, so it can't be what keeps the unit on: this event itself records no reason
// and starts no shutdown.
TEST_F(PowerManagerTest, BatteryOverChargeChangesNothing) {
    setBypass(false);
    raise(battery, batteryEvents->EVENT_BATT_OVER_CHARGED);
    EXPECT_EQ(shutdownEvent(), 0);
    EXPECT_TRUE(after(20000).empty());
    EXPECT_FALSE(off());
}

// The fan sequence without its 500 ticks of message: the notice comes at 12000 and the power goes
// off at 15000.
TEST_F(PowerManagerTest, BatteryOverTemperaturePowersOffAfterTwoMinutesWithoutMessage) {
    setBypass(false);
    raise(battery, batteryEvents->EVENT_BATT_OVER_TEMP);
    EXPECT_EQ(shutdownEvent(), SHUTDOWN_BATT_OVER_TEMP);
    EXPECT_TRUE(after(11999).empty());
    EXPECT_FALSE(notice());
    after(1);
    EXPECT_TRUE(notice());
    after(3000);
    EXPECT_TRUE(off());
}

TEST_F(PowerManagerTest, BatteryTemperatureWarningLeavesTheWarningMenu) {
    ensurePopUpManager();
    // SetUp leaves the display null, and this test needs one whose backlight override can be
    // watched. The override starts at 2 so that the change to 1 is visible.
    display = display_create();
    display->backlight_mode_override = 2;
    menuHandle->menu(menuHandle, MENU_batteryWarningTerminationMenu);
    raise(battery, batteryEvents->EVENT_BATT_TEMP_HIGH_THRESHOLD);
    EXPECT_EQ(menuHandle->getMenu(menuHandle), MENU_batteryShutdownTerminationMenu);
    EXPECT_EQ(display->backlight_mode_override, 1);
    // Leaving the warning menu takes the old warning down before the new one.
    EXPECT_EQ(takePopUpRequests(), (std::vector<std::string>{"clear", "popup 7 Battery operating above\nrated temperature. "
                                                              "Power\noff instrument if high\ntemperature persists."}));
    // From another menu: nothing to leave, the override stays.
    raise(battery, batteryEvents->EVENT_BATT_TEMP_LOW_THRESHOLD);
    EXPECT_EQ(display->backlight_mode_override, 1);
    EXPECT_EQ(shutdownEvent(), 0);
    EXPECT_FALSE(off());
}

// The constructor sets the power-up values on the real state vector.
TEST_F(PowerManagerTest, PowerUpValuesTurnSingleTriggerIntoContinuous) {
    // Mode 0 becomes mode 1 when the source is 0, 1, 2 or 6, which is kept. With source 3 or 4 it
    // becomes mode 2 with source 5. Both ways set the continuous flag. Modes 1 and 2 stay as they
    // are and the flag stays 0.
    const struct {
        Qzl_GenericEnum mode, source, newMode, newSource;
        Qzl_Boolean continuous;
    } cases[] = {
        {0, 0, 1, 0, 1}, {0, 1, 1, 1, 1}, {0, 2, 1, 2, 1}, {0, 6, 1, 6, 1},
        {0, 3, 2, 5, 1}, {0, 4, 2, 5, 1}, {1, 3, 1, 3, 0}, {2, 0, 2, 0, 0},
    };
    Is_Handle is = istateHandle;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " source " << c.source);
        for (int ch = 0; ch < 4; ++ch) {
            Qzl_GenericEnum m = c.mode, s = c.source;
            Qzl_Boolean f = 0;
            is->safeWrite(is, IST_acquisitionMode, &m, ch, QZL_TYPE_ENUM);
            is->safeWrite(is, IST_trig_source, &s, ch, QZL_TYPE_ENUM);
            is->safeWrite(is, IST_init_continuous, &f, ch, QZL_TYPE_BOOLEAN);
        }
        set_IStates_to_power_up_values();
        for (int ch = 0; ch < 4; ++ch) {
            // Start values found nowhere in the table, so a read that fails can't match an
            // expected value by chance.
            Qzl_GenericEnum m = -1, s = -1;
            Qzl_Boolean f = 9;
            is->safeRead(is, IST_acquisitionMode, &m, ch, QZL_TYPE_ENUM);
            is->safeRead(is, IST_trig_source, &s, ch, QZL_TYPE_ENUM);
            is->safeRead(is, IST_init_continuous, &f, ch, QZL_TYPE_BOOLEAN);
            EXPECT_EQ(m, c.newMode);
            EXPECT_EQ(s, c.newSource);
            EXPECT_EQ(f, c.continuous);
        }
    }
    Qzl_Int32 address = 0;
    // The address is set on the manager, and the state item must read 7 once the power-up values
    // have run.
    qzlManager->SetGpibAddress(7);
    set_IStates_to_power_up_values();
    is->safeRead(is, IST_qvibAddress, &address, 0, QZL_TYPE_I32);
    EXPECT_EQ(address, 7);
}

}  // namespace
