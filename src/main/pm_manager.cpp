// The power manager: battery, temperature and fan events.
#include "src/main/pm_manager.h"

#include "qzl/core/istate.h"
#include "qzl/core/os_wrap.h"
#include "qzl/core/scum.h"
#include "src/display/display.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/main/main.h"
#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

const char* const battHighText =
    "Battery operating above\nrated temperature. Power\noff instrument if high\ntemperature persists.";
const char* const battLowText =
    "Battery operating under\nrated temperature. Power\noff instrument if low\ntemperature persists.";
const char* const fanFailedText = "Fan has failed. Unit will\nbe powered down after\n2 minutes.";
const char* const overTempText = "Over temperature. Unit will\nbe powered down after\n2 minutes.";

// Bypass starts at 0 and stays so if the read leaves it untouched, and a missing state handle
// gives false, so without a stored bypass the shutdown goes ahead.
bool shutdownBypassed() {
    Qzl_Boolean bypass = 0;
    if (istateHandle == nullptr) return false;
    istateHandle->safeRead(istateHandle, IST_false_shutDown_bypass, &bypass, 0, QZL_TYPE_BOOLEAN);
    return bypass != 0;
}

}  // namespace

// The motherboard is looked up before the listener is attached, because an event may arrive from
// then on and powerOff needs mb. A monitor that does not exist is skipped, and its events never
// reach this object.
PMManager::PMManager() : mb(nullptr) {
    if (hwManager != nullptr)
        mb = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
    if (battery != nullptr && batteryEvents != nullptr) {
        battery->attach(batteryEvents->EVENT_BATT_OVER_CHARGED | batteryEvents->EVENT_BATT_OVER_TEMP |
                            batteryEvents->EVENT_BATT_EMPTY | batteryEvents->EVENT_BATT_TEMP_HIGH_THRESHOLD |
                            batteryEvents->EVENT_BATT_TEMP_LOW_THRESHOLD,
                        this);
    }
    if (temperature != nullptr && temperatureEvents != nullptr)
        temperature->attach(temperatureEvents->EVENT_FAN_FAILED | temperatureEvents->EVENT_OVER_TEMP, this);
    set_IStates_to_power_up_values();
}

// Detaching first keeps the monitors from calling a listener that is gone.
PMManager::~PMManager() {
    if (battery != nullptr) battery->detach(this);
    if (temperature != nullptr) temperature->detach(this);
}

// Blocks for 3000 ticks between the display's shutdown request and the power cut. Without a
// motherboard it returns with the power still on.
void PMManager::powerOff() {
    ShutdownDispRequest();
    os_delay(DISPLAY_SHUTDOWN_TICKS);
    if (mb != nullptr) mb->SystemPowerOff();
}

void PMManager::powerOffDelay(int ticks) {
    os_delay(static_cast<uint32_t>(ticks));
    powerOff();
}

// The pop-up is taken down after 500 ticks, before the long wait begins. With 12000 ticks passed
// in, power goes after 500 + 12000 + 3000 = 15500 ticks, or 155 s at 100 ticks a second.
void PMManager::powerOffDelayMsg(int ticks, const char* message) {
    requestPopUp(BATTERY_WARNING_ATTENTION_TITLE, message);
    os_delay(MESSAGE_TICKS);
    restorePopUpArea();
    os_delay(static_cast<uint32_t>(ticks));
    powerOff();
}

void PMManager::recordShutdownEvent(uint16_t reason) {
    if (istateHandle != nullptr)
        istateHandle->safeWrite(istateHandle, IST_record_shutdown_event, &reason, 0, QZL_TYPE_U16);
}

// Leaves the battery warning menu (its backlight override with it) for the
// shutdown menu, and shows the warning.
void PMManager::batteryTemperatureWarning(const char* message) {
    if (menuHandle != nullptr) {
        // The override count drops only when the warning menu is the one popped. A warning that
        // finds another menu showing leaves the count alone, so it is not lowered twice.
        if (menuHandle->getMenu(menuHandle) == MENU_batteryWarningTerminationMenu) {
            menuHandle->popMenu(menuHandle);
            if (display != nullptr) --display->backlight_mode_override;
        }
        menuHandle->menu(menuHandle, MENU_batteryShutdownTerminationMenu);
    }
    requestPopUp(BATTERY_WARNING_ATTENTION_TITLE, message);
}

// Event values are compared for equality, not tested as masks, so a value with two bits set
// matches no branch. The reason is recorded before the bypass is considered, so a bypassed
// shutdown still leaves its record.
void PMManager::eventOccurred(NotifierBase* notifier) {
    uint32_t event = notifier->GetEvent();
    EventType type = notifier->GetEventType();
    bool bypass = shutdownBypassed();
    if (type == BATTERY_EVENTS_TYPE && batteryEvents != nullptr) {
        if (event == batteryEvents->EVENT_BATT_OVER_TEMP) {
            recordShutdownEvent(SHUTDOWN_BATT_OVER_TEMP);
            // No pop-up here: the wait is 12000 + 3000 = 15000 ticks, 150 s in all.
            if (!bypass) powerOffDelay(OVERHEAT_DELAY_TICKS);
        } else if (event == batteryEvents->EVENT_BATT_EMPTY) {
            recordShutdownEvent(SHUTDOWN_BATT_EMPTY);
            if (!bypass) powerOff();
        } else if (event == batteryEvents->EVENT_BATT_TEMP_HIGH_THRESHOLD) {
            // The two threshold events only warn: they record no reason, start no power-down and
            // ignore the bypass.
            batteryTemperatureWarning(battHighText);
        } else if (event == batteryEvents->EVENT_BATT_TEMP_LOW_THRESHOLD) {
            batteryTemperatureWarning(battLowText);
        }
        // EVENT_BATT_OVER_CHARGED: nothing to do.
    } else if (type == FAN_EVENTS_TYPE && temperatureEvents != nullptr) {
        // Both events of this monitor show their text before the countdown, unlike the battery's.
        if (event == temperatureEvents->EVENT_FAN_FAILED) {
            recordShutdownEvent(SHUTDOWN_FAN_FAILED);
            if (!bypass) powerOffDelayMsg(OVERHEAT_DELAY_TICKS, fanFailedText);
        } else if (event == temperatureEvents->EVENT_OVER_TEMP) {
            recordShutdownEvent(SHUTDOWN_OVER_TEMP);
            if (!bypass) powerOffDelayMsg(OVERHEAT_DELAY_TICKS, overTempText);
        }
    }
}
