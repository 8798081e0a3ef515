// Hardware model as far as start-up uses it, until the hardware framework and
// the motherboard arrive: the registry of assemblies, the NV RAM control, the
// fan driver, the host options, the battery and temperature monitors, the
// splash screen, the 10 Hz tick and the USB host attachment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/common/notifier.h"

class Hardware {
public:
    virtual ~Hardware() = default;
};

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

    static constexpr size_t NVRAM_SIZE = 512 * 1024;

private:
    int m_firstTime = 0;
    int m_afterDownload = 0;
};

class MotherboardFanDrv {
public:
    void EnableFan();
    void DisableFan();
    bool IsEnabled() const { return m_enabled; }

private:
    bool m_enabled = false;
};

class MotherboardAssembly : public Hardware {
public:
    MotherboardNvRAMCtrl* GetNvRAMCtrlHandle() { return &m_nvram; }
    MotherboardFanDrv* GetFanDrvHandle() { return &m_fan; }
    // Writes the power-off bit: the instrument switches off.
    void SystemPowerOff();
    bool IsPoweredOff() const { return m_poweredOff; }

private:
    MotherboardNvRAMCtrl m_nvram;
    MotherboardFanDrv m_fan;
    bool m_poweredOff = false;
};

class HostHwOptionsCtrl {
public:
    void UpdateVgaOutputState();
};

class HostProcessorAssembly : public Hardware {
public:
    HostHwOptionsCtrl* GetHostHwOptionsCtrlHandle() { return &m_options; }

private:
    HostHwOptionsCtrl m_options;
};

class HardwareManager {
public:
    enum HardwareIndex {
        HW_HOST_PROCESSOR_ASSEMBLY = 0,
        HW_MOTHERBOARD_ASSEMBLY = 1,
        HW_FRONT_PANEL_INTERFACE_ASSEMBLY = 2,
    };
    Hardware* GetHardware(HardwareIndex index);
    void UpdateAssemblyInfo();

private:
    HostProcessorAssembly m_host;
    MotherboardAssembly m_motherboard;
};

extern HardwareManager* hwManager;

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
};

class MotherboardTempCtrl : public NotifierBase {
public:
    explicit MotherboardTempCtrl(EventBase* events) : NotifierBase(events) {}
};

extern MotherboardBatteryCtrl* battery;
extern MotherboardBatteryEvents* batteryEvents;
extern MotherboardTempCtrl* temperature;
extern MotherboardTempEvents* temperatureEvents;

// Builds the hardware model; runs the boot-time secure erase when requested.
void HardwareInit();
extern bool hardwareSecureEraseRequested;  // the front panel's request at boot

class Splash {
public:
    Splash();
    ~Splash();

private:
    SEM_ID m_guard;
};

// The 10 Hz tick.
struct Pit_Tag;
typedef struct Pit_Tag PitInst_t;
struct Pit_Tag {
    void (*initialise)(PitInst_t* pit);
    void (*start)(PitInst_t* pit);
    bool started;
};
PitInst_t* pit_create();

// USB host: controller drivers and the USBTMC client.
void usbHostAttachOhci();
void usbHostAttachEhci();
void usbTmc448ClientThreadStart(void (*attach)(uint16_t, uint16_t));
