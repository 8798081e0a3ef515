/*
 * Builds the hardware model at start-up and publishes the motherboard's battery and temperature
 * handles as globals. The latch manager comes first, because the hardware manager is constructed
 * with it. Code using the globals must allow for null, which they are before HardwareInit and
 * whenever there is no motherboard.
 */
#include "src/hardware/hardware_init.h"

#include <new>
#include <vector>

#include "src/hardware/frontPanelIfaceAssembly/FrontPanelIfaceAssembly.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardBatteryCtrl.h"

bool SecureEraseBoot();  // display core

MotherboardBatteryCtrl* battery = nullptr;
MotherboardBatteryEvents* batteryEvents = nullptr;
MotherboardTempCtrl* temperature = nullptr;
MotherboardTempEvents* temperatureEvents = nullptr;

void battery_setAccess(bool on) {
    if (battery != nullptr) battery->enable_battery_access = on;
}

namespace {

// A model built again (a test's second start-up) leaves the earlier one in
// place: nothing of a model is ever destroyed.
void keepEarlierModel() {
    // The vector is itself never destroyed, so the kept pointers stay reachable even during
    // program exit.
    static std::vector<void*>& kept = *new std::vector<void*>;
    if (hwManager != nullptr) kept.push_back(hwManager);
    if (latchManager != nullptr) kept.push_back(latchManager);
    // Cleared so that a build that stops early leaves no handle into the previous model.
    battery = nullptr;
    batteryEvents = nullptr;
    temperature = nullptr;
    temperatureEvents = nullptr;
}

}  // namespace

bool HardwareInit() {
    keepEarlierModel();
    latchManager = new (std::nothrow) LatchManager;
    if (latchManager == nullptr) return false;
    hwManager = new (std::nothrow) HardwareManager(latchManager);
    if (hwManager == nullptr) return false;
    hwManager->CreateHardwareCtrl();

    auto* frontPanel =
        static_cast<FrontPanelIfaceAssembly*>(hwManager->GetHardware(HardwareManager::HW_FRONT_PANEL_IFACE_ASSEMBLY));
    if (frontPanel != nullptr && frontPanel->GetFPDrvHandle() != nullptr) {
        FPanelDrvInst_t* fpDrv = frontPanel->GetFPDrvHandle();
        uint8_t eraseRequested = 0;   // stays 0 when the panel does not answer
        fpDrv->secureErase(fpDrv, &eraseRequested);
        // Runs before the motherboard handles are published, so battery and temperature are still
        // null during the erase.
        if (eraseRequested != 0) SecureEraseBoot();
    }

    auto* motherboard =
        static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
    if (motherboard != nullptr) {
        battery = motherboard->GetBatteryCtrlHandle();
        batteryEvents = motherboard->GetBatteryEventsHandle();
        temperature = motherboard->GetTempCtrlHandle();
        temperatureEvents = motherboard->GetTempEventsHandle();
    }
    return true;
}
