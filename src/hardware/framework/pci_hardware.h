// A board on the PCI bus: found by vendor id, device id and instance number,
// its base address registers mapped into the processor's address space, its
// interrupt line connected, enabled, disabled and cleared.
#pragma once

#include <cstdint>

#include "src/hardware/framework/hardware.h"

class PCIHardware : public Hardware {
public:
    enum BaseAddressRegister { BAR_0 = 0, BAR_1, BAR_2, BAR_3, BAR_4, BAR_5 };
    enum PCIBARSpaceType { BAR_SPACE_MEMORY = 0, BAR_SPACE_IO = 1 };
    struct PCIBARConfig {
        uint32_t addr;
        PCIBARSpaceType type;
    };
    struct PCIBaseAddressInfo {
        bool valid;
        uint32_t pciAddr;   // on the PCI bus
        uint32_t plbAddr;   // the same window seen by the processor
    };
    struct PCIDeviceInfo {
        bool autoConfig;    // the platform has assigned the BARs
        int16_t busNo, devNo, funcNo;
        uint16_t vendorID, deviceID;
        int32_t instNo;
        PCIBaseAddressInfo baseAddrInfo[6];
        uint8_t intLine;    // 0xFF: none
        uint8_t revisionID;
    };
    static constexpr uint8_t NO_INT_LINE = 0xFF;

    // A device the platform has configured.
    PCIHardware(uint16_t vendorId, uint16_t deviceId, int32_t instNo);
    // A device to be set up here with these BARs.
    PCIHardware(uint16_t vendorId, uint16_t deviceId, const PCIBARConfig* bars, uint8_t noOfBars, int32_t instNo);

    bool ShowInfo() override;
    bool WriteInfo(std::string infoStr) override;

    bool Initialise() { return true; }
    bool GetHardwarePresent() const { return hardwarePresent; }
    bool MapBAR(BaseAddressRegister bar);
    uint32_t GetPLBAddress(BaseAddressRegister bar) const { return pciDeviceInfo.baseAddrInfo[bar].plbAddr; }
    // Reads the line the device was given; only 26 to 29 are valid.
    bool GetInterruptLine();
    bool AddInterruptHandler(void (*handler)(long), long parameter);
    bool EnableInterrupt();
    bool DisableInterrupt();
    // Clears the line's latched bit in the interrupt controller.
    bool ClearInterrupt();
    const PCIDeviceInfo& DeviceInfo() const { return pciDeviceInfo; }

protected:
    bool FindHardware(int32_t instNo);
    bool Configure(const PCIBARConfig* bars, uint8_t noOfBars, int32_t instNo);

private:
    void InitInstance();
    void ReadRevision();
    bool configIn(int offset, uint8_t& v) const;
    bool configIn(int offset, uint32_t& v) const;

    PCIDeviceInfo pciDeviceInfo{};
    bool hardwarePresent = false;
};
