// The USB host board as a board of the hardware model, as far as start-up
// uses it: found on PCI, and the USB sensor link of each channel; the USB
// host stack's controller attachment and its USBTMC client thread.
#pragma once

#include <cstdint>

#include "src/hardware/framework/latch_manager.h"
#include "src/hardware/framework/pci_hardware.h"

class USBHostAssembly;

class USBHostTmc488Ctrl {
public:
    USBHostTmc488Ctrl(USBHostAssembly* assembly, int32_t index) : m_assembly(assembly), m_index(index) {}
    int32_t Index() const { return m_index; }
    USBHostAssembly* Assembly() const { return m_assembly; }

private:
    USBHostAssembly* m_assembly;
    int32_t m_index;
};

class USBHostAssembly : public PCIHardware {
public:
    enum HardwareStatus {
        HW_STATUS_OBJECT_CREATION_FAILED = 0,
        HW_STATUS_NOT_PRESENT = 1,
        HW_STATUS_SELF_TEST_FAIL = 2,
        HW_STATUS_OKAY = 3,
    };
    static constexpr uint16_t PCI_VENDOR_ID = 0x1033;
    static constexpr uint16_t PCI_DEVICE_ID = 0x0035;

    explicit USBHostAssembly(LatchManager* latchManager);
    bool ReadInfo() override;
    using Hardware::GetVersionString;
    // The controller's revision, for the version listing.
    bool GetVersionString(std::string& version);
    HardwareStatus GetHardwareStatus() const { return m_status; }
    bool CreateUSBTmc488Ctrl(int32_t index);
    USBHostTmc488Ctrl* GetUSBTmc488CtrlHandle(int32_t index);

private:
    HardwareStatus m_status = HW_STATUS_NOT_PRESENT;
    USBHostTmc488Ctrl* m_ctrl[4] = {};   // live as long as the firmware
};

// The USB host stack: controller drivers and the USBTMC class driver's client.
void usbHostAttachOhci();
void usbHostAttachEhci();
void usbTmc448ClientThreadStart(void (*attach)(uint16_t, uint16_t));
