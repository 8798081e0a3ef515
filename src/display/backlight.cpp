/*
 * Decides whether the backlight and the LCD supply should be on, and passes changes to the front
 * panel driver. The setters record the wanted mode in the display object and the instrument state;
 * the two update functions compare the outcome with what was last applied and switch on a
 * difference. A key press runs both steps at once. display_installBacklight fills the slots and
 * start values and must come before display_initBacklight.
 */
#include "src/display/backlight.h"

#include <algorithm>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/fpanel/fp2proc.h"
#include "src/fpanel/keyboard/fpanelDrv.h"
#include "src/hardware/frontPanelIfaceAssembly/FrontPanelIfaceAssembly.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardBatteryCtrl.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr uint8_t MIN_INTENSITY = 15, MAX_INTENSITY = 100;
constexpr uint8_t STEP = 1, REPEAT_STEP = 5;
constexpr uint8_t DARK_AFTER_MINUTES = 10;

// Null while the hardware manager or the front panel assembly is missing; callers then skip the
// hardware but still keep their state.
FPanelDrvInst_t* panel() {
    if (hwManager == nullptr) return nullptr;
    auto* fp = static_cast<FrontPanelIfaceAssembly*>(hwManager->GetHardware(HardwareManager::HW_FRONT_PANEL_IFACE_ASSEMBLY));
    return fp == nullptr ? nullptr : fp->GetFPDrvHandle();
}

// Without a battery controller the meter counts as on mains (chosen).
bool onMains() { return battery == nullptr || battery->IsACPresent(); }

bool repeating(const DisplayInst_t* d) { return d->keyboard != nullptr && d->keyboard->autoRepeat; }

// The level is stored even when there is no panel to send it to.
void sendIntensity(DisplayInst_t* d) {
    IstSafeWriteUint8(IST_backlight_intensity, d->backlightIntensity, 0);
    if (FPanelDrvInst_t* drv = panel()) drv->displayDutyCycle(drv, d->backlightIntensity);
}

}  // namespace

// Mains power or the override wins over the mode. In timed mode the light is on at 9 minutes
// without a key and off at 10.
bool display_backlightIsOn(DisplayInst_t* d) {
    return onMains() || d->backlight_mode_override != 0 || d->backlightMode == BACKLIGHT_ON ||
           (d->backlightMode == BACKLIGHT_TIMED && d->mins_since_key_pressed < DARK_AFTER_MINUTES);
}

// Records the mode without switching anything; display_backlightUpdate has to follow.
bool display_backlightModeSet(DisplayInst_t* d, backlight_mode_t mode) {
    if (mode < BACKLIGHT_ON || mode > BACKLIGHT_TIMED) return false;
    d->backlightMode = mode;
    IstSafeWriteEnum(IST_backlight_mode, mode, 0);
    return true;
}

// Reads the state variable, not the object's field, and the two can differ after start-up with a
// stored "off".
backlight_mode_t display_backlightModeGet(DisplayInst_t*) {
    return backlight_mode_t(istReadEnum(IST_backlight_mode, 0, BACKLIGHT_ON));
}

bool display_backlightIntensitySet(DisplayInst_t* d, uint8_t level) {
    if (!display_backlightIsOn(d) || level < MIN_INTENSITY || level > MAX_INTENSITY) return false;
    d->backlightIntensity = level;
    sendIntensity(d);
    return true;
}

uint8_t display_backlightIntensityGet(DisplayInst_t*) {
    return istRead<Qzl_UInt8>(IST_backlight_intensity, 0, QZL_TYPE_U8, MAX_INTENSITY);
}

// The sum is made as an int and then capped: 98 with a repeating key gives 103, kept as 100. At
// the maximum the level is still sent again.
void display_backlightUp(DisplayInst_t* d) {
    if (!display_backlightIsOn(d)) return;
    if (d->backlightIntensity < MAX_INTENSITY)
        d->backlightIntensity = uint8_t(std::min<int>(MAX_INTENSITY, d->backlightIntensity + (repeating(d) ? REPEAT_STEP : STEP)));
    sendIntensity(d);
}

// The mirror of display_backlightUp: 17 less 5 gives 12, raised to 15.
void display_backlightDown(DisplayInst_t* d) {
    if (!display_backlightIsOn(d)) return;
    if (d->backlightIntensity > MIN_INTENSITY)
        d->backlightIntensity = uint8_t(std::max<int>(MIN_INTENSITY, d->backlightIntensity - (repeating(d) ? REPEAT_STEP : STEP)));
    sendIntensity(d);
}

// The panel is told only of a change.
void display_backlightUpdate(DisplayInst_t* d) {
    const bool lit = display_backlightIsOn(d);
    if (lit == d->backlight_is_on) return;
    FPanelDrvInst_t* drv = panel();
    if (drv != nullptr) lit ? drv->backlightOn(drv) : drv->backlightOff(drv);
    d->backlight_is_on = lit;
    d->backlight_switched = false;
}

// The override keeps the LCD supplied whatever the display mode says.
bool display_displayIsOn(DisplayInst_t* d) { return d->backlight_mode_override != 0 || d->displayMode != 0; }

bool display_displayModeSet(DisplayInst_t* d, bool on) {
    d->displayMode = on ? 1 : 0;
    IstSafeWriteBool(IST_disp_enab, on ? 1 : 0, 0);
    return true;
}

bool display_displayModeGet(DisplayInst_t* d) { return d->displayMode != 0; }

void display_displayModeUpdate(DisplayInst_t* d) {
    const bool on = display_displayIsOn(d);
    if (on == d->display_is_on) return;
    FPanelDrvInst_t* drv = panel();
    if (drv != nullptr) on ? drv->lcdVccOn(drv) : drv->lcdVccOff(drv);
    d->display_is_on = on;
}

bool display_Keypress(DisplayInst_t* d) {
    d->key_pressed_this_min = true;
    // Taken before anything is switched, so the caller learns whether the key was pressed on a
    // dark screen.
    const bool wasDark = !(display_backlightIsOn(d) && display_displayIsOn(d));
    // Off turns into on, not timed. In timed mode the count is cleared here once it has reached
    // 10; below that the press is just noted in key_pressed_this_min.
    if (d->backlightMode == BACKLIGHT_OFF) display_backlightModeSet(d, BACKLIGHT_ON);
    else if (d->backlightMode == BACKLIGHT_TIMED && d->mins_since_key_pressed > DARK_AFTER_MINUTES - 1)
        d->mins_since_key_pressed = 0;
    if (d->displayMode == 0) display_displayModeSet(d, true);
    display_displayModeUpdate(d);
    display_backlightUpdate(d);
    return wasDark;
}

// The meter never starts dark: a stored "off" is taken as on (the state
// variable keeps it).
void display_initBacklight(DisplayInst_t* d) {
    d->backlight_mode_override = 0;
    d->backlight_switched = false;
    // Both flags start as off so that the updates below see a change and send it to the panel.
    d->backlight_is_on = false;
    d->display_is_on = false;
    const auto stored = backlight_mode_t(istReadEnum(IST_backlight_mode, 0, BACKLIGHT_ON));
    d->backlightMode = stored == BACKLIGHT_OFF ? BACKLIGHT_ON : stored;
    display_displayModeSet(d, true);
    display_backlightUpdate(d);
    display_displayModeUpdate(d);
    // Comes last because a level is refused while the backlight is dark. A stored level outside 15
    // to 100 is refused too and leaves the object's level as it was.
    display_backlightIntensitySet(d, istRead<Qzl_UInt8>(IST_backlight_intensity, 0, QZL_TYPE_U8, MAX_INTENSITY));
}

void display_installBacklight(DisplayInst_t* d) {
    d->backlightIsOn = display_backlightIsOn;
    // The lambdas adapt functions whose result or argument type differs from the slot's; the
    // result of the mode setter is dropped here.
    d->backlightModeSet = [](DisplayInst_t* x, backlight_mode_t mode) { display_backlightModeSet(x, mode); };
    d->backlightModeGet = display_backlightModeGet;
    d->backlightIntensitySet = display_backlightIntensitySet;
    d->backlightIntensityGet = display_backlightIntensityGet;
    d->backlightUp = display_backlightUp;
    d->backlightDown = display_backlightDown;
    d->backlightUpdate = display_backlightUpdate;
    d->displayModeSet = [](DisplayInst_t* x, int mode) { display_displayModeSet(x, mode != 0); };
    d->displayModeGet = [](DisplayInst_t* x) { return display_displayModeGet(x) ? 1 : 0; };
    d->displayModeUpdate = display_displayModeUpdate;
    d->backlightIntensity = MAX_INTENSITY;
    d->backlightMode = BACKLIGHT_TIMED;
    d->displayMode = 1;
}
