#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/sys_lib.h"
#include "qzl/core/istate.h"
#include "qzl/core/memmgr.h"
#include "src/common/standin_trace.h"
#include "src/utils/logging.h"
#include "src/hardware/hardware_manager.h"

void SecureEraseBoot();  // display core

HardwareManager* hwManager = nullptr;
MotherboardBatteryCtrl* battery = nullptr;
MotherboardBatteryEvents* batteryEvents = nullptr;
MotherboardTempCtrl* temperature = nullptr;
MotherboardTempEvents* temperatureEvents = nullptr;
bool hardwareSecureEraseRequested = false;

// The NV RAM counts as initialised once a boot has marked it; the first
// power-up starts the whole instrument state from its defaults.  The mark is
// the NV RAM's magic key: an NV RAM cut short has lost it.  The mark is
// written, as a whole and after the initialised NV RAM is out, so that no
// interruption leaves the mark without the state.
void MotherboardNvRAMCtrl::BootInit() {
    m_firstTime = sysNvRamMarked() && !os_nvRamWindowWasCut() ? 0 : 1;
    m_afterDownload = 0;
    if (m_firstTime == 1) {
        RestoreIstate();
        os_nvRamFlush();
        if (int refused = sysNvRamMark(); refused != 0)
            vantor1_printf(logLevelFault, "MotherboardNvRAMCtrl::BootInit() : mark not written (%s)\n",
                           std::strerror(refused));
    }
}

bool MotherboardNvRAMCtrl::RestoreIstate() {
    Is_Handle is = istateHandle;
    if (is == nullptr || is->init(is, nullptr, ISV_BY_GROUP) != hap_OK) {
        vantor1_printf(logLevelFault, "MotherboardNvRAMCtrl::RestoreIstate() : istate initialization failed\n");
        return false;
    }
    return true;
}

void* MotherboardNvRAMCtrl::GetNvRAMStartAddr() { return os_nvRamWindow(NVRAM_SIZE); }
bool MotherboardNvRAMCtrl::IsNvRamValid() { return GetNvRAMStartAddr() != nullptr; }

void MotherboardAssembly::SystemPowerOff() {
    m_poweredOff = true;
    standin_trace("SystemPowerOff");
}

void MotherboardFanDrv::EnableFan() { m_enabled = true; }
void MotherboardFanDrv::DisableFan() { m_enabled = false; }

void HostHwOptionsCtrl::UpdateVgaOutputState() { standin_trace("vga output state"); }

Hardware* HardwareManager::GetHardware(HardwareIndex index) {
    switch (index) {
    case HW_HOST_PROCESSOR_ASSEMBLY: return &m_host;
    case HW_MOTHERBOARD_ASSEMBLY: return &m_motherboard;
    default: return nullptr;
    }
}

void HardwareManager::UpdateAssemblyInfo() { standin_trace("UpdateAssemblyInfo"); }

MotherboardBatteryEvents::MotherboardBatteryEvents() {
    UpdateEventMasks(EVENT_BATT_OVER_CHARGED | EVENT_BATT_OVER_TEMP | EVENT_BATT_EMPTY |
                     EVENT_BATT_TEMP_HIGH_THRESHOLD | EVENT_BATT_TEMP_LOW_THRESHOLD);
    SetEventType(BATTERY_EVENTS_TYPE);
}

MotherboardTempEvents::MotherboardTempEvents() {
    UpdateEventMasks(EVENT_FAN_FAILED | EVENT_OVER_TEMP);
    SetEventType(FAN_EVENTS_TYPE);
}

void HardwareInit() {
    // Built once at power-on; built again, the new model replaces the old one.
    delete temperature;
    delete temperatureEvents;
    delete battery;
    delete batteryEvents;
    delete hwManager;
    hwManager = new HardwareManager;
    batteryEvents = new MotherboardBatteryEvents;
    battery = new MotherboardBatteryCtrl(batteryEvents);
    temperatureEvents = new MotherboardTempEvents;
    temperature = new MotherboardTempCtrl(temperatureEvents);
    if (hardwareSecureEraseRequested) SecureEraseBoot();
    standin_trace("HardwareInit");
}

Splash::Splash() : m_guard(semBCreate(SEM_Q_FIFO, SEM_FULL)) { standin_trace("Splash"); }
Splash::~Splash() { semDelete(m_guard); }

namespace {
void pit_initialise(PitInst_t* p) { p->started = false; }
void pit_start(PitInst_t* p) {
    p->started = true;
    standin_trace("pit start");
}
}  // namespace

PitInst_t* pit_create() {
    auto* p = new PitInst_t{pit_initialise, pit_start, false};
    return p;
}

void usbHostAttachOhci() { standin_trace("usb OHCI"); }
void usbHostAttachEhci() { standin_trace("usb EHCI"); }

void usbTmc448ClientThreadStart(void (*attach)(uint16_t, uint16_t)) {
    standin_trace(attach != nullptr ? "usb client started" : "usb client without routine");
}
