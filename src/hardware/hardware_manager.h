// The root of the hardware model: the registry of the boards (assemblies)
// that came up in working order, keyed by hardware index, and each channel's
// acquisition control set and USB sensor link.  The rest of the firmware
// reaches every board through the one manager in hwManager; a board that is
// not registered gives null.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "src/hardware/framework/hardware.h"
#include "src/hardware/framework/latch_manager.h"

class HostProcessorAssembly;
class DAPAssemblyBase;
class USBHostTmc488Ctrl;

class HardwareManager {
public:
    enum HardwareIndex {
        HW_HOST_PROCESSOR_ASSEMBLY = 0,
        HW_MOTHERBOARD_ASSEMBLY = 1,
        HW_FRONT_PANEL_IFACE_ASSEMBLY = 2,
        HW_DAP_ASSEMBLY_A = 3,
        HW_DAP_ASSEMBLY_B = 4,
        HW_DAP_ASSEMBLY_C = 5,
        HW_DAP_ASSEMBLY_D = 6,
        HW_USB_HOST_ASSEMBLY = 7,
    };
    enum Channel { ChanA = 0, ChanB = 1, ChanC = 2, ChanD = 3, NoOfChannels = 4 };
    using HardwareMapEntry = std::pair<HardwareIndex, Hardware*>;
    using HardwareMap = std::map<HardwareIndex, Hardware*>;
    using HardwareNames = std::vector<std::string>;

    // Creates every board and registers those whose status is okay.
    explicit HardwareManager(LatchManager* latchManager);
    HardwareManager(const HardwareManager&) = delete;
    HardwareManager& operator=(const HardwareManager&) = delete;

    // An index already registered keeps its first entry.
    void AddHardware(HardwareMapEntry entry);
    Hardware* GetHardware(HardwareIndex index) const;
    bool GetHardwarePresent(HardwareIndex index) const { return GetHardware(index) != nullptr; }
    bool GetHardwareNames(HardwareNames* names) const;
    bool GetValidHardware() const { return validHardware; }
    // Null for a channel outside 0 to 3.
    DAPAssemblyBase* GetDAPAssemblyCtrlHandle(int32_t chanNo) const;
    USBHostTmc488Ctrl* GetUSBHostAssemblyCtrlHandle(int32_t chanNo) const;

    // Over every registered board in index order; false when none is.
    bool SelfTest();
    bool ShowSelfTestInfo();
    bool ShowInfo();
    bool UpdateAssemblyInfo();
    void Reboot(int32_t startType);
    // The platform's reboot hook: the reboot of the manager in hwManager.
    static void RebootClbk(int startType);

    bool CreateHardwareCtrl();
    bool CreateDAPCtrl(int32_t chanNo);
    bool CreateUSBTmc488Ctrl(int32_t chanNo);
    // From the host processor board, registered or not (copies); empty
    // without one.
    std::string GetSerialNumber() const;
    std::string GetModelNumber() const;

private:
    template <class Assembly>
    void Register(Assembly* assembly, HardwareIndex index);

    DAPAssemblyBase* dapAssemblyCtrl[NoOfChannels];
    USBHostTmc488Ctrl* usbAssemblyTmc488Ctrl[NoOfChannels];
    HostProcessorAssembly* hostProcessorAssembly = nullptr;
    HardwareMap managedHardware;
    [[maybe_unused]] LatchManager* latchManager;   // handed to every board it makes
    bool validHardware = false;
    // Every board made, registered or not: none is ever destroyed (their
    // registers and handlers stay in use).
    std::vector<Hardware*> createdHardware;
};

extern HardwareManager* hwManager;
