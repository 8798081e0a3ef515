// The motherboard as a board of the hardware model, as far as start-up and
// the power manager use it: the NV RAM control, the fan, the power-off bit,
// and the battery and temperature monitors with their events.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/common/notifier.h"
#include "src/hardware/framework/hardware.h"
#include "src/hardware/framework/latch_manager.h"

class MotherboardNvRAMCtrl {
public:
    void BootInit();
    int IsFirstTimePowerUp() const { return m_firstTime; }
    int IsPowerUpAfterDownload() const { return m_afterDownload; }
    // The battery-backed NV RAM: the host's NV RAM window.
    void* GetNvRAMStartAddr();
    size_t GetNvRAMSize() const { return NVRAM_SIZE; }
    bool IsNvRamValid();
    // Every state item back to its default (a new or erased instrument).
    bool RestoreIstate();
    // Overwrites the whole NV RAM, reporting progress through `clbk`.
    bool SecureErase(void (*clbk)(const char* text));

    static constexpr size_t NVRAM_SIZE = 512 * 1024;

private:
    int m_firstTime = 0;
    int m_afterDownload = 0;
    bool m_erased = false;
};

// The motherboard FPGA's configuration flash.
class MotherboardFlashCtrl {
public:
    bool Update(const char* fileName, bool reEnableInterrupts);
};

class MotherboardFanDrv {
public:
    void EnableFan();
    void DisableFan();
    bool IsEnabled() const { return m_enabled; }

private:
    bool m_enabled = false;
};

class MotherboardBatteryEvents : public EventBase {
public:
    MotherboardBatteryEvents();
    const uint32_t EVENT_BATT_OVER_CHARGED = 0x1;
    const uint32_t EVENT_BATT_OVER_TEMP = 0x2;
    const uint32_t EVENT_BATT_EMPTY = 0x4;
    const uint32_t EVENT_BATT_TEMP_HIGH_THRESHOLD = 0x8;
    const uint32_t EVENT_BATT_TEMP_LOW_THRESHOLD = 0x10;
};

class MotherboardTempEvents : public EventBase {
public:
    MotherboardTempEvents();
    const uint32_t EVENT_FAN_FAILED = 0x1;
    const uint32_t EVENT_OVER_TEMP = 0x2;
};

class MotherboardBatteryCtrl : public NotifierBase {
public:
    explicit MotherboardBatteryCtrl(EventBase* events) : NotifierBase(events) {}
    void ShowInfo();
};

class MotherboardTempCtrl : public NotifierBase {
public:
    explicit MotherboardTempCtrl(EventBase* events) : NotifierBase(events) {}
};

class MotherboardAssembly : public Hardware {
public:
    enum HardwareStatus { HW_STATUS_GRAPHICS_ERROR = 0, HW_STATUS_SELF_TEST_FAIL = 1, HW_STATUS_OKAY = 2 };

    MotherboardAssembly(LatchManager* latchManager, uint32_t baseAddress);
    bool ReadInfo() override;
    HardwareStatus GetHardwareStatus() const { return m_status; }

    MotherboardNvRAMCtrl* GetNvRAMCtrlHandle() { return &m_nvram; }
    MotherboardFanDrv* GetFanDrvHandle() { return &m_fan; }
    MotherboardBatteryCtrl* GetBatteryCtrlHandle() { return &m_battery; }
    MotherboardFlashCtrl* GetFlashCtrlHandle() { return &m_flash; }
    MotherboardBatteryEvents* GetBatteryEvents() { return &m_batteryEvents; }
    MotherboardTempCtrl* GetTempCtrlHandle() { return &m_temperature; }
    MotherboardTempEvents* GetTempEvents() { return &m_temperatureEvents; }
    // Writes the power-off bit: the instrument switches off.
    void SystemPowerOff();
    bool IsPoweredOff() const { return m_poweredOff; }
    // The VGA output of the display controller.
    void EnableVgaOutput() { m_vgaOutput = true; }
    void DisableVgaOutput() { m_vgaOutput = false; }
    bool IsVgaOutputEnabled() const { return m_vgaOutput; }

private:
    HardwareStatus m_status = HW_STATUS_OKAY;
    MotherboardNvRAMCtrl m_nvram;
    MotherboardFlashCtrl m_flash;
    MotherboardFanDrv m_fan;
    MotherboardBatteryEvents m_batteryEvents;
    MotherboardBatteryCtrl m_battery{&m_batteryEvents};
    MotherboardTempEvents m_temperatureEvents;
    MotherboardTempCtrl m_temperature{&m_temperatureEvents};
    bool m_poweredOff = false;
    bool m_vgaOutput = false;
};

// The display controller fails to start at the next construction (tests of
// a meter whose motherboard is not registered).
extern bool motherboardGraphicsFails;
