#include <cstring>

#include "platform/sys_lib.h"
#include "qzl/core/istate.h"
#include "src/common/standin_trace.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/utils/logging.h"

bool motherboardGraphicsFails = false;

// The NV RAM counts as initialised once a boot has marked it; the first
// power-up starts the whole instrument state from its defaults.  The mark is
// the NV RAM's magic key: an NV RAM cut short has lost it.  The mark is
// written, as a whole and after the initialised NV RAM is out, so that no
// interruption leaves the mark without the state.
void MotherboardNvRAMCtrl::BootInit() {
    m_firstTime = sysNvRamMarked() && !os_nvRamWindowWasCut() && !m_erased ? 0 : 1;
    m_erased = false;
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

void MotherboardFanDrv::EnableFan() { m_enabled = true; }
void MotherboardFanDrv::DisableFan() { m_enabled = false; }

MotherboardBatteryEvents::MotherboardBatteryEvents() {
    UpdateEventMasks(EVENT_BATT_OVER_CHARGED | EVENT_BATT_OVER_TEMP | EVENT_BATT_EMPTY |
                     EVENT_BATT_TEMP_HIGH_THRESHOLD | EVENT_BATT_TEMP_LOW_THRESHOLD);
    SetEventType(BATTERY_EVENTS_TYPE);
}

MotherboardTempEvents::MotherboardTempEvents() {
    UpdateEventMasks(EVENT_FAN_FAILED | EVENT_OVER_TEMP);
    SetEventType(FAN_EVENTS_TYPE);
}

MotherboardAssembly::MotherboardAssembly(LatchManager*, uint32_t) {
    infoValName = "Motherboard Assembly";
    if (motherboardGraphicsFails) {
        vantor1_printf(logLevelFault, "MotherboardAssembly::MotherboardAssembly(): InitGraphicsController() failed.\n");
        m_status = HW_STATUS_GRAPHICS_ERROR;
        return;
    }
    ReadInfo();
}

bool MotherboardAssembly::ReadInfo() {
    hardwareInfo.clear();
    hardwareInfo.push_back({infoAttrName, infoValName});
    return true;
}

void MotherboardAssembly::SystemPowerOff() {
    m_poweredOff = true;
    standin_trace("SystemPowerOff");
}

bool MotherboardNvRAMCtrl::SecureErase(void (*clbk)(const char* text)) {
    auto* window = static_cast<unsigned char*>(GetNvRAMStartAddr());
    if (window == nullptr) return false;
    for (unsigned char value : {0x00, 0xFF}) {
        std::memset(window, value, NVRAM_SIZE);
        m_erased = true;   // as a destroyed key: the next initialisation starts afresh
        if (clbk != nullptr) clbk(value == 0 ? "Secure erase in progress.\nProgramming non volatile\nRAM with all zeros\n100 percent complete.\n"
                                             : "Secure erase in progress.\nProgramming non volatile\n RAM with all ones\n100 percent complete.\n");
    }
    standin_trace("nvram secure erase");
    return true;
}

bool MotherboardFlashCtrl::Update(const char* fileName, bool) {
    standin_trace(std::string("mb flash update ") + (fileName != nullptr ? fileName : ""));
    return false;
}

void MotherboardBatteryCtrl::ShowInfo() { standin_trace("battery show info"); }
