// The information pages that take the measurement windows' place on the
// menus' request: the version page (model, serial number, firmware and
// board revisions), the page of the USB sensors on channels C and D, and
// the battery page with its charge scale, pointer, power source, run time
// and temperature, and the small charge indicator beside it.  All are made
// hidden with the display's objects; task DISP refreshes the battery page
// on the battery task's signal and when a pop-up goes.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bsp/nv_store.h"
#include "src/common/instrument_identity.h"
#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/display/velloch.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardBatteryCtrl.h"
#include "src/utils/logging.h"
#include "src/utils/version.h"

namespace {

constexpr FontId PAGE_FONT = 2;
constexpr PenId SEGMENT_FULL = 22, SEGMENT_LOW = 25, SEGMENT_EMPTY = TRANSPARENT_BG;
constexpr DcUnits LABEL_X = 10, VALUE_X = 130;
// The pointer's x for a charge of 0; display_updateBatteryScreen adds 2 for each percent, so 100
// stands at 223.
constexpr DcUnits NEEDLE_X = 23, NEEDLE_Y = 132;
constexpr const char* NEEDLE = "\\f7%";   // the pointer is the "%" glyph of font 7
constexpr int SERIAL_NUMBER_BYTES = 32;     // the NV store's field, not always terminated

Item text(DsWindow w, DcUnits x, DcUnits y, const char* s, AnchorPoint ref, AnchorPoint anchor) {
    return velloch_drawTextFont(w, x, y, s, ref, anchor, PAGE_FONT);
}
Item textLbLb(DsWindow w, DcUnits x, DcUnits y, const char* s) { return text(w, x, y, s, LEFT_BOTTOM, LEFT_BOTTOM); }

// Only the two values that display_showVersionInfo redraws keep their tags; the other rows are
// drawn once.
struct VersionPage {
    DsWindow window = 0;
    Item model = 0, serialNumber = 0;
};

// One USB sensor's block: its header, and model, serial number and
// firmware revision each with its label.
struct SensorBlock {
    // The labels' tags are kept too, because blankBlock wipes the labels together with the values.
    Item header = 0, modelLabel = 0, model = 0, serialLabel = 0, serial = 0, fwRevLabel = 0, fwRev = 0;
};
struct UsbSensorPage {
    DsWindow window = 0;
    SensorBlock sensor[2];   // channels C and D
};

struct BatteryPage {
    DsWindow window = 0, titleWindow = 0;
    Item title = 0, needle = 0, time = 0, activity = 0, temperature = 0;
    DsWindow indicator = 0;
    DsWindow segment[4] = {};
};

// The pages' tags, made by the FPAN task at start-up before any page is
// shown; afterwards only read (each page's items are drawn by one task).
VersionPage versionPage;
UsbSensorPage usbPage;
BatteryPage batteryPage;

// Gives an empty string when there is no manager, no such assembly or no version to be had, so the
// page shows a blank value in place of an error.
std::string hardwareVersion(HardwareManager::HardwareIndex index, int32_t id) {
    Hardware* h = hwManager != nullptr ? hwManager->GetHardware(index) : nullptr;
    std::string version;
    if (h == nullptr || !h->GetVersionString(version, id)) return "";
    return version;
}

// The build date and the build time to the minute.
std::string firmwareDate() {
    char date[32] = {}, time[32] = {};
    version_getDate(date);
    version_getTime(time);
    std::string t = time;
    // Cuts at the last colon: 14:05:33 becomes 14:05. A time without a colon is kept whole.
    const size_t colon = t.rfind(':');
    if (colon != std::string::npos) t.resize(colon);
    return std::string(date) + " " + t;
}

// The rows of a USB sensor's block, top to bottom, and what each shows.
struct SensorRow {
    DcUnits y[2];   // sensor C, sensor D
    const char* label;
    const char* placeholder;
};
// In this and the following rows sensor D stands 95 below sensor C, as do the headers.
constexpr SensorRow MODEL_ROW = {{189, 94}, "Model:", "  "};
constexpr SensorRow SERIAL_ROW = {{174, 79}, "Serial Number:", "  "};
constexpr SensorRow FW_REV_ROW = {{159, 64}, "Firmware Rev:", "          "};
constexpr DcUnits HEADER_Y[2] = {207, 112};
constexpr const char* HEADER_TEXT[2] = {"Sensor C:", "Sensor D:"};

// Overwrites every text of the block with spaces, so that a sensor which has gone leaves nothing
// of its identity on the page.
void blankBlock(SensorBlock& b, int s) {
    const std::string ten(10, ' '), fourteen(14, ' '), seventeen(17, ' ');
    velloch_reDrawText(b.header, ten.c_str());
    velloch_reDrawText(b.modelLabel, ten.c_str());
    velloch_reDrawText(b.model, ten.c_str());
    velloch_reDrawText(b.serialLabel, fourteen.c_str());
    velloch_reDrawText(b.serial, s == 0 ? fourteen.c_str() : ten.c_str());
    velloch_reDrawText(b.fwRevLabel, seventeen.c_str());
    velloch_reDrawText(b.fwRev, seventeen.c_str());
}

// Writes the labels again as well as the values, since an earlier blankBlock may have wiped them.
void fillBlock(SensorBlock& b, int s, const UsbSensorIdentity& id) {
    velloch_reDrawText(b.header, HEADER_TEXT[s]);
    velloch_reDrawText(b.modelLabel, MODEL_ROW.label);
    velloch_reDrawText(b.model, id.modelNumber.c_str());
    velloch_reDrawText(b.serialLabel, SERIAL_ROW.label);
    velloch_reDrawText(b.serial, id.serialNumber.c_str());
    velloch_reDrawText(b.fwRevLabel, FW_REV_ROW.label);
    velloch_reDrawText(b.fwRev, id.fwRevision.c_str());
}

// Uses the same y and anchors as the pointer's creation, so that only x changes.
void placeNeedle(DcUnits x) { velloch_place(batteryPage.needle, x, NEEDLE_Y, LEFT_BOTTOM, CENTER_BOTTOM); }

// The power source, the run time and the indicator from the battery's state.
void showPowerSource(MotherboardBatteryCtrl* b, uint16_t charge) {
    BatteryPage& p = batteryPage;
    // On AC power neither the run time nor the small indicator applies, so both are cleared before
    // the early return.
    if (b->IsACPresent()) {
        const bool idle = b->IsFullyChargedBattery() || b->IsChargeInhibited();
        velloch_reDrawText(p.activity, idle ? "Using AC power." : "Charging battery.");
        velloch_reDrawText(p.time, "");
        velloch_hide(p.indicator);
        return;
    }
    velloch_reDrawText(p.activity, "Using battery power.");
    uint16_t minutes = 0;
    if (b->getRunTime(minutes)) {
        // The longest line, with 65535 minutes, has 28 characters and fits.
        char line[48];
        std::snprintf(line, sizeof line, "Approx %d mins of charge.", int(minutes));
        velloch_reDrawText(p.time, line);
    } else {
        velloch_reDrawText(p.time, "Run-time not yet available.");
    }
    display_updateBatteryIndicator(charge);
}

const char* temperatureText(MotherboardBatteryCtrl* b) {
    uint16_t t = 0;
    if (!b->getCurrentTemperature(t)) return "Temperature not yet available.";
    // The reading is unsigned, so 0 is the lowest there is and counts as below range; 1 to 49 is
    // within it and 50 already above.
    if (t >= 50) return "Temperature:  Above rated temperature";
    if (t == 0) return "Temperature:  Below rated temperature";
    return "Temperature:  Within rated temperature";
}

void createBatteryScale(DsWindow w) {
    const DcUnits frame[] = {18, -105, 18, -131, 19, -131, 19, -105, 19, -114,
                             219, -114, 219, -105, 220, -105, 220, -131, 219, -131};
    velloch_drawLines(w, frame, 10);
    // Ten steps of 20 cover x from 19 to 219, that is 10 percent each at the pointer's 2 units per
    // percent.
    for (DcUnits x = 19; x <= 199; x = DcUnits(x + 20)) {
        const DcUnits mid = DcUnits(x + 10), next = DcUnits(x + 20);
        // One path draws a short mark in the middle and a long one at the end, going back to the
        // base line after each. The first step has its short mark at 29 and its long one at 39.
        const DcUnits tick[] = {x, -115, mid, -115, mid, -125, mid, -115, next, -115, next, -130, next, -115};
        velloch_drawLines(w, tick, 7);
    }
}

}  // namespace

void display_createVersionInfo(DisplayInst_t*) {
    VersionPage& p = versionPage;
    p.window = velloch_createWindow(fpWindows.rootWindow, 0, 0, 235, 181);
    char firmware[32] = {};
    version_getVersion(firmware);
    // The strings need names of their own: the rows below hold pointers into them until the loop
    // has drawn the values.
    const std::string date = firmwareDate();
    // The revisions are read once, here. If the hardware manager cannot answer yet, they stay
    // blank, as nothing redraws these items.
    const std::string hostFpga = hardwareVersion(HardwareManager::HW_HOST_PROCESSOR_ASSEMBLY, 2);
    const std::string board = hardwareVersion(HardwareManager::HW_MOTHERBOARD_ASSEMBLY, 1);
    const std::string midFpga = hardwareVersion(HardwareManager::HW_MOTHERBOARD_ASSEMBLY, 0);
    const struct {
        DcUnits y;
        const char* label;
        const char* value;
        Item* item;
    } rows[] = {
        {207, "Model Number:", "  ", &p.model},
        {192, "Serial Number:", "  ", &p.serialNumber},
        {174, "Firmware Rev:", firmware, nullptr},
        {159, "Firmware Date:", date.c_str(), nullptr},
        {144, "B9461 FPGA Rev:", hostFpga.c_str(), nullptr},
        {126, "Motherboard Rev:", board.c_str(), nullptr},
        {112, "MID FPGA Rev:", midFpga.c_str(), nullptr},
    };
    for (const auto& r : rows) {
        textLbLb(p.window, LABEL_X, r.y, r.label);
        const Item value = textLbLb(p.window, VALUE_X, r.y, r.value);
        // Rows without an item pointer are fixed text, and their tags are dropped.
        if (r.item != nullptr) *r.item = value;
    }
    velloch_hide(p.window);
}

void display_showVersionInfo() {
    VersionPage& p = versionPage;
    // A serial number that fills the field has no terminator of its own.
    char serial[SERIAL_NUMBER_BYTES + 1] = {};
    // On failure the buffer may hold part of a number, so it is emptied and the page still comes
    // up with a blank serial number.
    if (kmcbNvProductSerialNumberRead(serial, SERIAL_NUMBER_BYTES) == -1) {
        vantor1_printf(logLevelFault, "display_showVersionInfo: Product serial number EEPROM read failed.\n");
        serial[0] = '\0';
    }
    serial[SERIAL_NUMBER_BYTES] = '\0';
    // The measurement windows go before the page is shown; display_showVersionInfoDone does the
    // reverse, page first.
    display_hideMeasurementWindows(p.window);
    velloch_reDrawText(p.model, INSTRUMENT_MODEL);
    velloch_reDrawText(p.serialNumber, serial);
    velloch_show(p.window);
}

void display_createUSBSensorVersionInfo() {
    UsbSensorPage& p = usbPage;
    p.window = velloch_createWindow(fpWindows.rootWindow, 0, 0, 235, 181);
    for (int s = 0; s < 2; ++s) {
        SensorBlock& b = p.sensor[s];
        b.header = textLbLb(p.window, LABEL_X, HEADER_Y[s], HEADER_TEXT[s]);
        b.modelLabel = textLbLb(p.window, LABEL_X, MODEL_ROW.y[s], MODEL_ROW.label);
        b.model = textLbLb(p.window, VALUE_X, MODEL_ROW.y[s], MODEL_ROW.placeholder);
        b.serialLabel = textLbLb(p.window, LABEL_X, SERIAL_ROW.y[s], SERIAL_ROW.label);
        b.serial = textLbLb(p.window, VALUE_X, SERIAL_ROW.y[s], SERIAL_ROW.placeholder);
        b.fwRevLabel = textLbLb(p.window, LABEL_X, FW_REV_ROW.y[s], FW_REV_ROW.label);
        b.fwRev = textLbLb(p.window, VALUE_X, FW_REV_ROW.y[s], FW_REV_ROW.placeholder);
    }
    velloch_hide(p.window);
}

void display_showUSBSensorVersionInfo() {
    UsbSensorPage& p = usbPage;
    display_hideMeasurementWindows(p.window);
    const DisplayPanelServices& services = display_panelServices;
    for (int s = 0; s < 2; ++s) {
        // Relies on channel D's number following directly on channel C's.
        const int channel = CHANNEL_C + s;
        const UsbSensorIdentity id =
            services.usbSensorIdentity != nullptr ? services.usbSensorIdentity(channel) : UsbSensorIdentity{};
        // Both blocks are brought up to date before the window is shown, and each is either filled
        // or blanked, so no text of an earlier call remains.
        if (id.present) fillBlock(p.sensor[s], s, id);
        else blankBlock(p.sensor[s], s);
    }
    velloch_show(p.window);
}

// Ends either page: it hides both windows, whichever was up.
void display_showVersionInfoDone() {
    velloch_hide(versionPage.window);
    velloch_hide(usbPage.window);
    display_restoreMeasurementWindows();
}

void display_createBatteryStatus(DisplayInst_t*) {
    BatteryPage& p = batteryPage;
    p.window = velloch_createWindow(fpWindows.rootWindow, 0, 20, 240, 200);
    // The title strip is a window of its own at the end of the page: 187 plus its height of 13
    // makes the page's 200.
    p.titleWindow = velloch_createWindow(p.window, 0, 187, 240, 13);
    velloch_background(p.titleWindow, TRANSPARENT_BG);
    p.title = text(p.titleWindow, 0, 0, "  Battery Status  ", CENTER_TOP, CENTER_TOP);
    createBatteryScale(p.window);
    text(p.window, 0, 15, "(updated once per minute)", CENTER_TOP, CENTER_TOP);
    text(p.window, 22, 96, "Empty", LEFT_BOTTOM, LEFT_BOTTOM);
    text(p.window, 24, 96, "Full", RIGHT_BOTTOM, RIGHT_BOTTOM);
    p.needle = text(p.window, NEEDLE_X, NEEDLE_Y, NEEDLE, LEFT_BOTTOM, CENTER_BOTTOM);
    // Stands until the first display_updateBatteryScreen replaces it.
    p.time = text(p.window, 0, 65, "Battery not yet polled.", CENTER_BOTTOM, CENTER_BOTTOM);
    p.activity = text(p.window, 0, 45, "", CENTER_BOTTOM, CENTER_BOTTOM);
    p.temperature = text(p.window, 8, 15, "", LEFT_BOTTOM, LEFT_BOTTOM);
    // The indicator hangs on the root window, not on this page, so hiding the page does not hide
    // it.
    display_createBatteryIndicator();
    velloch_hide(p.window);
}

void display_createBatteryIndicator() {
    BatteryPage& p = batteryPage;
    p.indicator = velloch_createWindow(fpWindows.rootWindow, 0, 0, 45, 14);
    velloch_background(p.indicator, TRANSPARENT_BG);
    // A single path of nine points: the body from x 4 to 38, then the small terminal out to 42.
    const DcUnits outline[] = {38, -13, 4, -13, 4, -2, 38, -2, 38, -13, 38, -10, 42, -10, 42, -5, 38, -5};
    velloch_drawLines(p.indicator, outline, 9);
    // Segments 6 wide at a pitch of 8 leave 2 between them, and the last ends at 36, inside the
    // body's 38.
    const DcUnits x[4] = {6, 14, 22, 30};
    for (int s = 0; s < 4; ++s) {
        p.segment[s] = velloch_createWindow(p.indicator, x[s], 4, 6, 8);
        velloch_drawFrame(p.segment[s]);
        velloch_background(p.segment[s], SEGMENT_EMPTY);
    }
    velloch_hide(p.indicator);
}

void display_updateBatteryIndicator(int charge) {
    // A value out of range changes nothing, not even whether the indicator is shown.
    if (charge < 0 || charge > 100) return;
    // A charge of 0 keeps the segments' colours and only shows the indicator.
    if (charge > 0) {
        // The limits belong to the lower step: 75 lights three segments and 76 four, 25 lights one
        // and 26 two. A charge of 60 fills the first three and empties the fourth; a single
        // segment gets the low pen.
        const int full = charge > 75 ? 4 : charge > 50 ? 3 : charge > 25 ? 2 : 1;
        const PenId pen = full == 1 ? SEGMENT_LOW : SEGMENT_FULL;
        for (int s = 0; s < 4; ++s) velloch_background(batteryPage.segment[s], s < full ? pen : SEGMENT_EMPTY);
    }
    velloch_show(batteryPage.indicator);
}

void display_updateBatteryScreen() {
    BatteryPage& p = batteryPage;
    // One copy of the pointer, so that the null test and all later calls concern the same object.
    MotherboardBatteryCtrl* b = battery;
    // Before display_createBatteryStatus has run there are no items to draw on.
    if (p.window == 0) return;
    // The pointer is hidden while it moves and shown again at the end on both branches.
    velloch_hide(p.needle);
    // The null test must stand first, as the other two call through the pointer. An absent battery
    // and one that failed its self-test are shown alike, with the pointer back at 0.
    if (b == nullptr || !b->IsBatteryPresent() || !b->IsBatterySelfTestOK()) {
        placeNeedle(NEEDLE_X);
        velloch_reDrawText(p.time, "Battery not fitted.");
        velloch_reDrawText(p.activity, "");
        velloch_reDrawText(p.temperature, "");
        velloch_hide(p.indicator);
    } else {
        uint16_t charge = 0;
        const bool known = b->getCurrentCharge(charge);
        // A charge of 50 puts the pointer at 123. When the charge is unknown it stays where it
        // last stood.
        if (known) placeNeedle(DcUnits(std::trunc(NEEDLE_X + 2.0 * charge)));
        showPowerSource(b, known ? charge : 0);
        velloch_reDrawText(p.temperature, temperatureText(b));
    }
    velloch_reDrawText(p.needle, NEEDLE);
    velloch_show(p.needle);
}

// Draws no values itself: the page shows what the last display_updateBatteryScreen left there.
void display_showBatteryStatus() {
    display_hideMeasurementWindows(batteryPage.window);
    velloch_show(batteryPage.window);
    velloch_show(batteryPage.titleWindow);
}

void display_showBatteryStatusDone() {
    // The title window is shown and hidden by a call of its own, so the two functions must stay
    // paired.
    velloch_hide(batteryPage.titleWindow);
    velloch_hide(batteryPage.window);
    display_restoreMeasurementWindows();
}
