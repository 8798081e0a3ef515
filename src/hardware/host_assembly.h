// The host processor board as a board of the hardware model, as far as
// start-up uses it: found as the PCI host bridge, its flash file system, the
// VGA output setting, and the product's serial and model numbers.
#pragma once

#include <string>

#include "src/hardware/framework/latch_manager.h"
#include "src/hardware/framework/pci_hardware.h"

class HostHwOptionsCtrl {
public:
    void UpdateVgaOutputState();
};

class HostProcessorAssembly : public PCIHardware {
public:
    enum HardwareStatus {
        HW_STATUS_NOT_PRESENT = 0,
        HW_STATUS_FPGA_LOAD_ERROR = 1,
        HW_STATUS_TFFS_ERROR = 2,
        HW_STATUS_SELF_TEST_FAIL = 3,
        HW_STATUS_OKAY = 4,
    };
    static constexpr uint16_t PCI_VENDOR_ID = 0x1014;
    static constexpr uint16_t PCI_DEVICE_ID = 0x0156;

    explicit HostProcessorAssembly(LatchManager* latchManager);
    bool ReadInfo() override;
    HardwareStatus GetHardwareStatus() const { return m_status; }
    bool CreateTFFS();
    HostHwOptionsCtrl* GetHostHwOptionsCtrlHandle() { return &m_options; }
    const char* GetSerialNumber() const { return m_serialNumber.c_str(); }
    const char* GetModelNumber() const { return m_modelNumber.c_str(); }

private:
    HardwareStatus m_status = HW_STATUS_NOT_PRESENT;
    HostHwOptionsCtrl m_options;
    std::string m_serialNumber;
    std::string m_modelNumber;
};
