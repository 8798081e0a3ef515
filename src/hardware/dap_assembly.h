// The acquisition board of a channel as a board of the hardware model, as
// far as start-up uses it: found on PCI, the control set it gives its
// channel, and the dummy control set of a channel without a board.
#pragma once

#include <cstdint>

#include "src/hardware/framework/latch_manager.h"
#include "src/hardware/framework/pci_hardware.h"

class DAPAssemblyCtrl {
public:
    virtual ~DAPAssemblyCtrl() = default;
    virtual bool PreInitialise() = 0;
    virtual bool PostInitialise() = 0;
};

// A channel without a board: every operation succeeds, nothing is touched.
class DAPAssemblyCtrlDummy : public DAPAssemblyCtrl {
public:
    explicit DAPAssemblyCtrlDummy(int32_t chanNo) : m_chanNo(chanNo) {}
    bool PreInitialise() override { return true; }
    bool PostInitialise() override { return true; }
    int32_t Channel() const { return m_chanNo; }

private:
    int32_t m_chanNo;
};

class DAPAssembly : public PCIHardware {
public:
    enum HardwareStatus {
        HW_STATUS_OBJECT_CREATION_FAILED = 0,
        HW_STATUS_NOT_PRESENT = 1,
        HW_STATUS_SELF_TEST_FAIL = 2,
        HW_STATUS_OKAY = 3,
    };
    static constexpr uint16_t PCI_VENDOR_ID = 0x1E7D;
    static constexpr uint16_t PCI_DEVICE_ID = 0xDEAD;

    // Channel 0 takes the first board on PCI, every other channel the second.
    DAPAssembly(LatchManager* latchManager, int32_t chanNo);
    bool ReadInfo() override;
    HardwareStatus GetHardwareStatus() const { return m_status; }
    bool CreateDAPCtrl();
    DAPAssemblyCtrl* GetDAPCtrlHandle() { return m_ctrl; }

private:
    HardwareStatus m_status = HW_STATUS_NOT_PRESENT;
    int32_t m_chanNo;
    DAPAssemblyCtrl* m_ctrl = nullptr;   // lives as long as the firmware
};
