// The host processor board as a board of the hardware model: found as the
// processor's PCI host bridge, it holds the board's and the product's
// identity in the NV store, the GPIB address, the boot records the boot code
// reads, the boot-time on-chip RAM test result, the version texts, the host
// FPGA, the flash file system, the VGA output state and the update of the
// three host images in the boot flash.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bsp/board_support.h"
#include "src/hardware/framework/latch_manager.h"
#include "src/hardware/framework/pci_hardware.h"
#include "src/hardware/framework/update_manager.h"
#include "src/hardware/hostProcessorAssembly/HostHwOptionsCtrl.h"
#include "src/hardware/hostProcessorAssembly/HostPUBCtrl.h"
#include "src/hardware/hostProcessorAssembly/tffs.h"

class HostProcessorAssembly : public PCIHardware, public UpdateManager {
public:
    enum HardwareStatus {
        HW_STATUS_NOT_PRESENT = 0,
        HW_STATUS_FPGA_LOAD_ERROR = 1,
        HW_STATUS_TFFS_ERROR = 2,
        HW_STATUS_SELF_TEST_FAIL = 3,
        HW_STATUS_OKAY = 4,
    };
    enum FwID { APP = 0, QZL = 1, PUB_FPGA = 2 };

    struct AssemblyInfo {
        uint32_t signature;
        uint8_t version;
        char name[41];
        char partNumber[12];
    };
    struct AssemblyInfoRO {
        char serialNum[33];
        uint32_t hwRev;   // not used
    };
    struct ProductInfo {
        char model[41];
        char serialNumber[33];
        char friendly_name[41];
    };

    static constexpr uint16_t PCI_VENDOR_ID = 0x1014;
    static constexpr uint16_t PCI_DEVICE_ID = 0x0156;
    static constexpr uint32_t ASSEMBLY_INFO_SIG = 0x494E464F;   // "INFO"
    static constexpr uint8_t ASSEMBLY_INFO_VER = 3;
    static constexpr int ASSEMBLY_INFO_NUM_VALUES = 2;
    static constexpr int ASSEMBLY_INFO_NAME_SIZE = 40;
    static constexpr int ASSEMBLY_INFO_PART_NUM_SIZE = 11;
    static constexpr int PRODUCT_INFO_NUM_VALUES = 2;
    static constexpr int PRODUCT_INFO_MODEL_SIZE = 40;
    static constexpr int PRODUCT_INFO_SER_NUM_SIZE = 32;
    static constexpr int ASSEMBLY_INFO_RECORD_SIZE = 60;   // bytes of the stored record
    static constexpr const char* emptyIdnCStr =
        "USE DIAG:HW:INFO HOSTPROC,<info> TO PROGRAM INFO FOR HOST PROCESSOR ASSEMBLY";

    // Host images in the boot flash.
    static constexpr uint32_t SECTOR_SIZE = 0x10000;
    static constexpr uint32_t PRIMARY_APP_START = 0xFF800000;
    static constexpr uint32_t PRIMARY_APP_ROOM = 0x3E0000;
    static constexpr uint32_t RECOVERY_APP_START = 0xFFBE0000;
    static constexpr uint32_t RECOVERY_APP_ROOM = 0x3D0000;
    static constexpr uint32_t BOOTROM_START = 0xFFFB0000;
    static constexpr uint32_t BOOTROM_ROOM = 0x40000;
    static constexpr int PROGRAM_ATTEMPTS = 5;

    explicit HostProcessorAssembly(LatchManager* latchManager);
    ~HostProcessorAssembly() override = default;

    bool SelfTest() override;
    bool ShowInfo() override;
    bool ReadInfo() override;
    bool WriteInfo(std::string infoStr) override;
    bool GetVersionString(std::string& version, int32_t id) override;
    using Hardware::Reboot;
    // Restarts the processor at once (normal start); does not return.
    void Reboot();

    bool CreateTFFS();
    TFFS* Tffs() { return tffs; }
    HostHwOptionsCtrl* GetHostHwOptionsCtrlHandle() { return hostHwOptionCtrl.get(); }
    HardwareStatus GetHardwareStatus() const { return hardwareStatus; }
    uint32_t GetAppFlashBaseAddr() const { return PRIMARY_APP_START; }
    bool UsbPresent() const { return systemInfo.boardRev >= 2 && systemInfo.usbPresent != 0; }

    bool GetIdn(const char*& idnCStr) const;
    bool GetProductName(const char*& productNameCStr) const;
    // Copies: each caller owns its text.
    std::string GetProductSerialNumber() const;
    std::string GetProductModelNumber() const;

    bool ReadGPIBAddress(uint8_t* addr);
    bool WriteGPIBAddress(uint8_t addr);
    bool WriteBootValid();
    bool WriteBootMode(uint8_t mode);
    bool ReadBootVector(uint8_t num, uint8_t* priority, uint32_t* offset);
    bool WriteBootVector(uint8_t num, uint8_t priority, uint32_t offset);
    void SelfTestInfo(uint32_t* info);

    // Host image update (the image is collected whole and checked before the
    // first sector is erased).
    Qzl_Happening UpdateInit(DiagUpdateImage image, int32_t blkSize, int32_t appSize) override;
    Qzl_Happening UpdateBlock(int32_t* percentDone) override;
    bool UpdateDone(bool success) override;
    int32_t GetSectorSize() override { return int32_t(SECTOR_SIZE); }

    // State of the update, for the diagnostic commands and tests.
    int32_t AppSectors() const { return appSectors; }
    int32_t SectorCount() const { return sectorCount; }
    uint32_t PrimaryAppEndAddr() const { return primaryAppEndAddr; }

private:
    static uint32_t ReadRamSummaryWord();
    Qzl_Happening EndUpdate(Qzl_Happening result);
    bool ImageAcceptable() const;
    bool ProgramSector(const uint8_t* source);
    bool ProgramImage(int32_t* percentDone);

    std::unique_ptr<HostPUBCtrl> hostPUBCtrl;
    TFFS* tffs = nullptr;
    std::unique_ptr<HostHwOptionsCtrl> hostHwOptionCtrl;
    HardwareStatus hardwareStatus = HW_STATUS_NOT_PRESENT;
    AssemblyInfo assemblyInfo{};
    AssemblyInfoRO assemblyInfoRO{};
    ProductInfo productInfo{};
    std::string idnStr;
    std::string productNameStr;
    SYS_INFO systemInfo{};

    int32_t blockSize = 0;
    uint32_t recoveryAppStartAddr = RECOVERY_APP_START;
    uint32_t primaryAppEndAddr = PRIMARY_APP_START;
    int32_t sectorCount = 0;
    int32_t appSectors = 0;
    uint32_t imagePriority = 0;
    uint32_t imageStartAddr = 0;
    uint32_t sectorAddr = 0;
    DiagUpdateImage updImage = HOST_PRIMARY_APP;
    // The image being collected: appSize bytes announced, received so far,
    // in a buffer of whole sectors (0xFF beyond the image).
    std::unique_ptr<uint8_t[]> imageBuffer;
    uint32_t imageSize = 0;
    uint32_t imageReceived = 0;
    bool imageProgrammed = false;   // every sector programmed and verified
};
