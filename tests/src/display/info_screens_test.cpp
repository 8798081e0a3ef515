// The information pages in a fresh display tree: the version page with a
// serial number that fills its field, the USB sensors' page with one
// sensor and without one, and the battery page on the simulated
// motherboard's battery, refreshed by task DISP on the battery task's
// signal: the pointer by the charge, the segments of the indicator and the
// temperature texts, each against committed pictures or the pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bsp/board_support.h"
#include "bsp/nv_store.h"
#include "platform/board_host.h"
#include "platform/host_config.h"
#include "platform/lcd.h"
#include "platform/motherboard.h"
#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/display/pre_preset_state.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardBatteryCtrl.h"
#include "tests/src/display/golden_picture.h"
#include "tests/src/display/made_display.h"
#include "tests/src/display/popup_fixture.h"
#include "tests/support/keep_hardware.h"
#include "tests/support/scoped_global.h"

namespace {

constexpr int DISP_CYCLE = 10;          // ticks of task DISP
constexpr uint32_t MINUTE = 6000;  // ticks of the battery task

// The display as start-up makes it, on a powered-up host board in a fresh
// state folder (the NV store's).
class InfoScreens : public PopUps {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("duo_info_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        hostSetStateDir(dir_.string());
        PopUps::SetUp();
        sysHwInitReset();
        boardHostReset();
        sysHwInit();
        sysHwInit2();
        made_.emplace();
    }
    void TearDown() override {
        display_panelServices.usbSensorIdentity = nullptr;
        if (battery != nullptr) {
            battery = nullptr;
            motherboardRemove();
        }
        made_->forget();
        PopUps::TearDown();
        made_.reset();
        std::filesystem::remove_all(dir_);
    }
    // The battery of the simulated motherboard watched by its task, first
    // polled, with task DISP running.
    void startBattery(const MbConditions& c) {
        motherboardInstall();
        motherboardSetConditions(c);
        battery = new MotherboardBatteryCtrl(MB_SMBUS_BASE, &events_);
        keptObjects().push_back(battery);
        startDisplayTask();
        eventSend(battery_process_pid, MotherboardBatteryCtrl::BATTERY_QUERYSTART_EVENT);
        kernelAdvance(MINUTE / 2);
        display_showBatteryStatus();
        // The battery's pop-up goes; its clearing refreshes the page.
        restorePopUpArea();
        kernelAdvance(2 * DISP_CYCLE);
    }
    static MbConditions onBattery(int charge) {
        MbConditions c;
        c.ac = false;
        c.batteryCharge = charge;
        c.batteryRunTime = 185;
        c.batteryTemperature = 31;
        return c;
    }
    // The pointer's x: the middle of its ink in the rows above the scale.
    static int pointerX() {
        int low = 320, high = -1;
        for (int y = 75; y < 88; ++y)
            for (int x = 0; x < 236; ++x)
                if (lcdVisiblePixel(x, y) != 16) {
                    low = std::min(low, x);
                    high = std::max(high, x);
                }
        return high < 0 ? -1 : (low + high) / 2;
    }
    // The pens inside the indicator's four segments.
    static std::vector<int> segments() {
        std::vector<int> pens;
        for (int x : {6, 14, 22, 30}) pens.push_back(lcdVisiblePixel(x + 3, 232));
        return pens;
    }
    // The battery changed and a minute of the battery task passed: its
    // signal has reached task DISP, which redrew the page.
    static void nextMinute(void (*change)(MbConditions&)) {
        MbConditions c = motherboardConditions();
        change(c);
        motherboardSetConditions(c);
        kernelAdvance(MINUTE + 2 * DISP_CYCLE);
        flushSync();
    }
    // The rectangle (screen pixels, rows from the top) as palette indexes.
    static std::vector<uint8_t> area(int left, int top, int width, int height) {
        std::vector<uint8_t> a;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) a.push_back(lcdVisiblePixel(x, y));
        return a;
    }

    std::filesystem::path dir_;
    // No assembly is made here: the pages leave their revisions out.
    ScopedGlobal<HardwareManager*> noHardware_{hwManager, nullptr};
    std::optional<MadeDisplay> made_;
    MotherboardBatteryEvents events_;
};

// A serial number of the whole 32-byte field has no terminator in the
// store: the page shows it from a buffer one longer.  The firmware date's
// value is covered before the comparison (the build stamp changes with
// every commit).  Done, the screen is as before.
TEST_F(InfoScreens, TheVersionPage) {
    const char serial[] = "MY12345678-ABCDEFGHIJKLMNOPQRSTU";
    ASSERT_EQ(std::strlen(serial), 32u);
    ASSERT_EQ(kmcbNvProductSerialNumberWrite(serial, 32), 0);
    display_setDisplayFormat(fpWindows.displayFormat);   // as task DISP lays the screen out at its start
    flushSync();
    const std::vector<uint8_t> before = lcdVisibleImage();
    display_showVersionInfo();
    expectPicture("version_page", {130, 64, 130, 14});
    display_showVersionInfoDone();
    flushSync();
    EXPECT_EQ(lcdVisibleImage(), before);
}

UsbSensorIdentity sensorC() { return {true, "U2021XA-01", "MY00112233445566778X", "A1.02.0345"}; }

// Sensor C with fields of their full sizes; no sensor on D: its block blank,
// also after it showed one.
TEST_F(InfoScreens, TheUsbSensorPage) {
    display_panelServices.usbSensorIdentity = [](int c) { return c == CHANNEL_C ? sensorC() : UsbSensorIdentity{}; };
    display_showUSBSensorVersionInfo();
    expectPicture("usb_sensor_page");
    const std::vector<uint8_t> shownWithoutD = lcdVisibleImage();
    display_panelServices.usbSensorIdentity = [](int c) {
        UsbSensorIdentity id = sensorC();
        if (c == CHANNEL_D) id.modelNumber = "U2049XA";
        return id;
    };
    display_showUSBSensorVersionInfo();
    flushSync();
    EXPECT_NE(lcdVisibleImage(), shownWithoutD);
    display_panelServices.usbSensorIdentity = [](int c) { return c == CHANNEL_C ? sensorC() : UsbSensorIdentity{}; };
    display_showUSBSensorVersionInfo();
    flushSync();
    EXPECT_EQ(lcdVisibleImage(), shownWithoutD);
}

// Charge 60 % on battery power with its run time, after the pop-up of the
// change to battery power went.
TEST_F(InfoScreens, TheBatteryPageOnBatteryPower) {
    startBattery(onBattery(60));
    expectPicture("battery_page");
}

// Each minute's reading reaches the page through task DISP: the pointer at
// 23 + 2 x the charge, the indicator's segments by the charge (the lowest
// in red alone), a charge of 0 leaving them as they were.
TEST_F(InfoScreens, ThePointerAndTheSegmentsFollowTheCharge) {
    constexpr int FULL = 22, RED = 25, EMPTY = 17;   // empty: transparent over the status line
    const struct {
        int charge, pointer;
        std::vector<int> segments;
    } cases[] = {
        {100, 223, {FULL, FULL, FULL, FULL}},   {76, 175, {FULL, FULL, FULL, FULL}},
        {75, 173, {FULL, FULL, FULL, EMPTY}},   {51, 125, {FULL, FULL, FULL, EMPTY}},
        {50, 123, {FULL, FULL, EMPTY, EMPTY}},  {26, 75, {FULL, FULL, EMPTY, EMPTY}},
        {25, 73, {RED, EMPTY, EMPTY, EMPTY}},   {1, 25, {RED, EMPTY, EMPTY, EMPTY}},
        {0, 23, {RED, EMPTY, EMPTY, EMPTY}},
    };
    startBattery(onBattery(100));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charge);
        static int charge;
        charge = c.charge;
        nextMinute([](MbConditions& m) { m.batteryCharge = charge; });
        EXPECT_EQ(pointerX(), c.pointer);
        EXPECT_EQ(segments(), c.segments);
    }
}

// The temperature line by the battery's reading: 49 and below within the
// rating, 50 and above over it, 0 below it.
TEST_F(InfoScreens, TheTemperatureLine) {
    startBattery(onBattery(60));
    std::map<int, std::vector<uint8_t>> line;
    for (int t : {31, 49, 50, 65, 0}) {
        static int temperature;
        temperature = t;
        nextMinute([](MbConditions& m) { m.batteryTemperature = temperature; });
        line[t] = area(0, 200, 236, 22);
    }
    EXPECT_EQ(line[49], line[31]);
    EXPECT_EQ(line[65], line[50]);
    EXPECT_NE(line[49], line[50]);
    EXPECT_NE(line[0], line[49]);
    EXPECT_NE(line[0], line[50]);
}

// Without a battery the page says so and the indicator is hidden.
TEST_F(InfoScreens, NoBatteryFitted) {
    startBattery(onBattery(60));
    const std::vector<uint8_t> indicator = area(0, 226, 45, 14), lines = area(0, 120, 236, 80);
    nextMinute([](MbConditions& m) { m.battery = false; });
    EXPECT_EQ(pointerX(), 23);
    EXPECT_NE(area(0, 226, 45, 14), indicator);
    EXPECT_NE(area(0, 120, 236, 80), lines);
}

// A page over the measurement windows is the full screen a Preset key
// hides: hidden, the screen is as with the windows hidden and no page; its
// end clears the record, and so does the display's initialisation.
TEST_F(InfoScreens, APageIsTheFullScreenAPresetHides) {
    display_panelServices.usbSensorIdentity = [](int c) { return c == CHANNEL_C ? sensorC() : UsbSensorIdentity{}; };
    display_setDisplayFormat(fpWindows.displayFormat);   // as task DISP lays the screen out at its start
    display_hideMeasurementWindows();
    flushSync();
    const std::vector<uint8_t> nothingShown = lcdVisibleImage();
    display_restoreMeasurementWindows();
    const struct {
        const char* page;
        void (*show)();
        void (*done)();
    } pages[] = {{"version", display_showVersionInfo, display_showVersionInfoDone},
                 {"USB sensors", display_showUSBSensorVersionInfo, display_showVersionInfoDone},
                 {"battery", display_showBatteryStatus, display_showBatteryStatusDone}};
    for (const auto& p : pages) {
        EXPECT_EQ(prePresetState.fullScreen, 0) << p.page;
        p.show();
        flushSync();
        const std::vector<uint8_t> shown = lcdVisibleImage();
        ASSERT_NE(prePresetState.fullScreen, 0) << p.page;
        velloch_hide(prePresetState.fullScreen);
        flushSync();
        EXPECT_NE(lcdVisibleImage(), shown) << p.page;
        if (p.show != display_showBatteryStatus) {   // the battery page's title stays
            EXPECT_EQ(lcdVisibleImage(), nothingShown) << p.page;
        }
        p.done();
        EXPECT_EQ(prePresetState.fullScreen, 0) << p.page;
    }

    display_showVersionInfo();
    static const Qzl_IntAlign sub = 3;
    prePresetState.afun = AFUN_anaMax;
    prePresetState.afunSubop[0] = sub;
    display_initialise(display);
    EXPECT_EQ(prePresetState.fullScreen, 0);
    EXPECT_EQ(prePresetState.afun, nullptr);
    EXPECT_EQ(prePresetState.afunSubop[0], 0);
    display_showVersionInfoDone();
}

}  // namespace
