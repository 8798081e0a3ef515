// The optional USB host board: its host controller's OHCI function on PCI,
// whose revision register is named for the latch commands, the board's
// identity, and the four USB sensor clients (channels 0 to 3).  The host
// stack that runs the controller is attached by the start-up
// (usbHostAttachOhci, usbHostAttachEhci in platform/usb/usbd.h).
#pragma once

#include <cstdint>
#include <string>

#include "src/hardware/framework/address.h"
#include "src/hardware/framework/address_handle.h"
#include "src/hardware/framework/latch_manager.h"
#include "src/hardware/framework/pci_hardware.h"
#include "src/hardware/usbHostAssembly/USBHostTmc488Ctrl.h"

class USBHostAssembly : public PCIHardware {
public:
    enum HardwareStatus {
        HW_STATUS_OBJECT_CREATION_FAILED = 0,
        HW_STATUS_NOT_PRESENT = 1,
        HW_STATUS_SELF_TEST_FAIL = 2,
        HW_STATUS_OKAY = 3,
    };
    enum FwID { OHCI = 0, EHCI = 1 };
    enum Channel { ChanA = 0, ChanB = 1, ChanC = 2, ChanD = 3, NoOfChannels = 4 };
    static constexpr uint16_t PCI_VENDOR_ID = 0x1033;
    static constexpr uint16_t PCI_DEVICE_ID = 0x0035;

    explicit USBHostAssembly(LatchManager* latchManager);
    ~USBHostAssembly() override;

    bool ShowInfo() override;
    bool ReadInfo() override;
    bool WriteInfo(std::string infoStr) override;
    using Hardware::GetVersionString;   // with an identifier: none
    // The hardware revision text ("R16"): the version listing's entry.
    bool GetVersionString(std::string& version);
    void GetHWRevision(uint8_t& revision);
    void Lock();
    void Unlock();
    HardwareStatus GetHardwareStatus() const { return hardwareStatus; }
    bool CreateUSBTmc488Ctrl(int32_t index);
    USBHostTmc488Ctrl* GetUSBTmc488CtrlHandle(int32_t index);

private:
    void AddLatch(LatchManager* latchManager, const char* name, AddressHandle* handle);

    uint32_t ohciOpRegBaseAddr = 0;
    AddressHandle* Revision = nullptr;
    AddressHandle* Legacy = nullptr;
    [[maybe_unused]] int32_t channelNo = 0;   // not set
    HardwareStatus hardwareStatus = HW_STATUS_NOT_PRESENT;
    SEM_ID semHwLock = nullptr;   // the board's registers (Lock); nothing takes it yet
    USBHostTmc488Ctrl* usbAssemblyTmc488Ctrl[NoOfChannels] = {};
    std::string infoValHwRev;
    Address* hcRevision = nullptr;   // the register both fields live in
};
